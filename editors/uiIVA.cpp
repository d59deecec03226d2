/*
 * Edits the IVA rate records in a table editor, each row showing a rate's one-byte number and its
 * percentage; only the percentage cell is editable. RowAdded keeps the highest number seen, and
 * "_Nuevo" searches for a free number above it. A percentage edit is parsed, shown again in
 * PercentText form and written through EditCell, which gets its record from ReadRowRecord, built
 * from the row's number alone because number and rate are the whole record.
 */
#include "editors/uiIVA.h"

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

namespace
{

const TableEditorLayout IVALayout = {"Programaci\xA2" "n de IVA", 150, 200, false, false, nullptr};  // Programación
const EditorWords IVAWords = {"IVA", "escribir"};

constexpr uint32_t LastIVACode = 0xFF;  // Codigo is one byte

}  // namespace

uiIVA::uiIVA()
    : uiTableEditor<IVA>(IVALayout, IVAWords),
      percentColumn("Porcentaje", store, columns.percent),
      newButton("_Nuevo", true),
      deleteButton("_Borrar", true),
      acceptButton("_Aceptar", true)
{
    UseColumns(columns);
    SetupColumns();
    Load("");

    SetButtons({&newButton, &deleteButton, &acceptButton});
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiIVA::OnNew));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiIVA::OnDelete));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiIVA::OnAccept));
}

uiIVA::~uiIVA() = default;

void uiIVA::SetupColumns()
{
    AppendNumberColumn(OemToUtf8("N\xA3" "mero"), columns.number);  // Número
    // Sized for the widest number a rate can have, "255".
    FitColumnTo(view, *view.get_column(0), {std::to_string(LastIVACode)});
    percentColumn.AlignRight();
    view.append_column(percentColumn);
    // Sized for the text of a 100 percent rate.
    FitColumnTo(view, percentColumn, {PercentText(100.0)});
    percentColumn.signal_changed.connect(sigc::mem_fun(*this, &uiIVA::OnPercentEdited));
    AppendFiller(columns.filler);
}

void uiIVA::FillRow(RowValues& row, const IVA& record)
{
    row[columns.number] = record.Codigo;
    row[columns.percent] = PercentText(record.Valor);
}

IVA uiIVA::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    IVA key{};
    // The column holds an unsigned number, narrowed back to the record's one-byte code.
    key.Codigo = static_cast<uint8_t>(static_cast<unsigned>(row[columns.number]));
    return key;
}

std::string uiIVA::KeyText(const IVA& record) const
{
    return std::to_string(record.Codigo);
}

void uiIVA::RowAdded(const IVA& record)
{
    // Only raised, so after loading it holds the largest number on file.
    if (record.Codigo > highest)
        highest = record.Codigo;
}

bool uiIVA::ReadRowRecord(const Glib::ustring& path, IVA& record)
{
    Gtk::TreeModel::iterator row = store->get_iter(path);
    if (!row)
        return false;
    record = KeyOfRow(*row);
    return true;
}

// "_Nuevo": the next number above the highest, at 0 %. A number past the
// last one would wrap onto a stored rate.
void uiIVA::OnNew()
{
    uint32_t number = 0;
    auto keyOf = [](uint32_t n) {
        IVA key{};
        key.Codigo = static_cast<uint8_t>(n);
        return key;
    };
    // With rates 0, 1 and 5 listed, highest is 5 and the search starts at 6 rather than at the gap
    // at 2.
    if (!FreeNumber(highest + 1, LastIVACode, keyOf, number)) {
        ShowNoFreeNumber(LastIVACode);
        return;
    }
    // Raised at once so that a second "_Nuevo" starts past the number just taken.
    highest = number;
    AddNewRecord(keyOf(number));
}

void uiIVA::OnPercentEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    double value = 0;
    // Text that is no percentage puts the old cell text back and writes nothing.
    if (!ReadPercent(newText, value)) {
        newText = oldText;
        return;
    }
    // The cell shows the parsed value in the same form as the rows loaded from the file.
    newText = PercentText(value);
    EditCell(path, oldText, newText, [&](IVA& record) {
        record.Valor = value;
        return true;
    });
}
