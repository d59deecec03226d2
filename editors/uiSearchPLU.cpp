/*
 * The article search dialog: a read-only list of the plu.f records with code, description and
 * price, narrowed by the same filter the article editor uses (uiPLU::MatchesFilter). It is filled
 * once when built. "_Aceptar" copies the selected row's code text into SelectedCode and closes,
 * while "_Cancelar" closes without touching it.
 */
#include "editors/uiSearchPLU.h"

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/uiPLU.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Búsqueda de Artículos
const TableEditorLayout SearchPLULayout = {"B\xA3squeda de Art\xA1" "culos", 640, 480, false, true, "art\xA1" "culo"};
const EditorWords SearchPLUWords = {"art\xA1" "culo", "actualizar"};

}  // namespace

uiSearchPLU::uiSearchPLU()
    : uiRecordList<PLU>(SearchPLULayout, SearchPLUWords),
      priceColumn("Precio", store, columns.price),
      cancelButton("_Cancelar", true),
      acceptButton("_Aceptar", true)
{
    // The store is made here, so this must come before the columns are appended and before Load
    // fills it. Load with the empty filter lists every record and keeps that list as the whole
    // list.
    UseColumns(columns);
    SetupColumns();
    Load("");

    SetButtons({&cancelButton, &acceptButton});
    cancelButton.signal_clicked().connect(sigc::mem_fun(*this, &uiSearchPLU::OnCancel));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiSearchPLU::OnAccept));
}

uiSearchPLU::~uiSearchPLU() = default;

void uiSearchPLU::SetupColumns()
{
    // append_column returns the new number of columns, so code - 1 is the index of the column just
    // added.
    const int code = view.append_column(OemToUtf8("C\xA2" "digo"), columns.code);  // Código
    view.get_column(code - 1)->get_first_cell_renderer()->property_xalign() = 1.0;
    FitColumnTo(view, *view.get_column(code - 1), {std::to_string(MaxArticleCode)});
    const int description = view.append_column(OemToUtf8("Descripci\xA2" "n"), columns.description);  // Descripción
    // Wide enough for a description that fills the field but for its last byte.
    FitColumnTo(view, *view.get_column(description - 1), {FullFieldText(sizeof(PLU::Descripcion) - 1)});
    view.append_column(priceColumn);
    // The price column is sized to the text of the highest price a cell takes.
    FitColumnTo(view, priceColumn, {Numerics::Amount(uiPLU::MaxPrice).ToString()});
    AppendFiller(columns.filler);
}

void uiSearchPLU::FillRow(RowValues& row, const PLU& record)
{
    char code[ArticleCodeTextSize];
    record.GetCodeText(code);
    row[columns.code] = Glib::ustring(code);
    row[columns.description] = ShownText(record.Descripcion);
    row[columns.price] = Numerics::uiAmount(record.Precio);
}

bool uiSearchPLU::Shows(const PLU& record, const SearchFilter& filter) const
{
    return uiPLU::MatchesFilter(record, filter);
}

void uiSearchPLU::OnAccept()
{
    Gtk::TreeModel::iterator row = SelectedRow();
    // With no row selected, the dialog stays open and SelectedCode keeps its value.
    if (!row)
        return;
    SelectedCode = (*row)[columns.code];
    Close();
}

void uiSearchPLU::OnCancel()
{
    Close();
}
