/*
 * Holds what both stock windows share: a list of plu.f articles whose rows pair each article with
 * its stock.f record. It also holds the two leading article columns, the filter taken from the
 * article editor, and the print and accept buttons that a subclass wires up by calling
 * SetUpButtons.
 */
#include "sales/uiStockList.h"

#include "base/TextConversion.h"
#include "editors/uiPLU.h"

namespace
{

TableEditorLayout ListLayout(const char* title)
{
    return TableEditorLayout{title, 800, 500, true, false, "art\xA1" "culo"};  // artículo
}

const EditorWords Words = {"art\xA1" "culo", "actualizar"};

}  // namespace

uiStockList::uiStockList(const char* title)
    : uiRecordList<PLU>(ListLayout(title), Words),
      stockFile(GetDataFile<StockPLU>(true)),
      printButton("_Imprimir", true),
      acceptButton("_Aceptar", true)
{
}

uiStockList::~uiStockList() = default;

void uiStockList::AppendArticleColumns(const Gtk::TreeModelColumn<Glib::ustring>& code,
                                       const Gtk::TreeModelColumn<Glib::ustring>& description)
{
    const int codeColumn = view.append_column(OemToUtf8("N\xA3" "mero"), code);  // Número
    // append_column returns the new column count, so count minus one is the code column's index;
    // its cells are aligned to the right.
    view.get_column(codeColumn - 1)->get_first_cell_renderer()->property_xalign() = 1.0;
    view.append_column(OemToUtf8("Descripci\xA2" "n"), description);  // Descripción
}

std::string uiStockList::CodeText(const PLU& article)
{
    char code[ArticleCodeTextSize];
    article.GetCodeText(code);
    return code;
}

bool uiStockList::Shows(const PLU& article, const SearchFilter& filter) const
{
    return uiPLU::MatchesFilter(article, filter);
}

RecordLookup uiStockList::StockOf(const ArticleCode& code, StockPLU& stock) const
{
    // The record is reset to the code with zeros before the lookup, so a missing record comes back
    // blank.
    stock = StockPLU(code);
    return LookUpRecord(*stockFile, stock);
}

void uiStockList::SetUpButtons()
{
    SetButtons({&printButton, &acceptButton});
    printButton.signal_clicked().connect(sigc::mem_fun(*this, &uiStockList::OnPrint));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiStockList::OnAccept));
}
