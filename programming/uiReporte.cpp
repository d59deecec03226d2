/*
 * Edits reportes.f as a table through uiTableEditor: ModelColumns holds the number, the name,
 * twelve flag columns and a filler. FillRow maps each record into a row through ReportFlagColumns
 * and FieldOf, and each cell edit goes through EditCell with a lambda that sets the same field, so
 * that one table keeps cells and fields matched. RowAdded tracks the highest number loaded, from
 * which OnNew picks the next free number.
 */
#include "programming/uiReporte.h"

#include <cstdio>
#include <cstring>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Programación de Reportes
const TableEditorLayout ReporteLayout = {"Programaci\xA2" "n de Reportes", 800, 500, true, true, nullptr};
const EditorWords ReporteWords = {"reporte", "actualizar"};

// Bounds the numbers OnNew hands out and sets the width of the number column.
constexpr uint32_t LastReporteNumber = 0xFFFF;  // Numero is 16 bits

// The check-box columns left to right: title and the field they set.
enum : int { EachPlu = -1, TotalsOnly = -2 };  // else the Familias index
// The order of this table is the order of the columns. A field is either one of the two layout
// bytes or a Familias index, and the indexes are not in column order: for example, column 6,
// "Anul. Canc.", sets Familias[9].
const struct
{
    const char* title;
    int field;
} ReportFlagColumns[uiReporte::FlagColumns] = {
    {"Cada PLU", EachPlu}, {"s/Detalles", TotalsOnly}, {"PLU", 0},     {"Pago", 1},
    {"Dtos", 2},           {"Anul.", 3},               {"Anul. Canc.", 9}, {"Envases", 8},
    {"Cancel.", 4},        {"Rec/Desc", 5},            {"RC", 6},      {"PD", 7},
};

// Returns a reference, so one mapping serves both reading a row (FillRow) and writing a toggle
// (OnFlagToggled).
uint8_t& FieldOf(OpcionesReporte& record, int field)
{
    if (field == EachPlu)
        return record.PLUsIndivid;
    if (field == TotalsOnly)
        return record.SoloTotales;
    return record.Familias[field];
}

// A zeroed record with only its number set; it is the lookup key for rows and for FreeNumber.
OpcionesReporte KeyOf(uint32_t number)
{
    OpcionesReporte key{};
    key.Numero = static_cast<uint16_t>(number);
    return key;
}

}  // namespace

uiReporte::ModelColumns::ModelColumns()
{
    add(number);
    add(name);
    for (Gtk::TreeModelColumn<bool>& flag : flags)
        add(flag);
    add(filler);
}

uiReporte::ModelColumns::~ModelColumns() = default;

uiReporte::uiReporte()
    : uiTableEditor<OpcionesReporte>(ReporteLayout, ReporteWords),
      nameColumn("Nombre", store, columns.name),
      acceptButton("_Aceptar", true),
      deleteButton("_Borrar", true),
      newButton("_Nueva", true)
{
    UseColumns(columns);
    SetupColumns();
    Load("");

    SetButtons({&newButton, &deleteButton, &acceptButton});
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporte::OnAccept));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporte::OnDelete));
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporte::OnNew));
}

uiReporte::~uiReporte() = default;

void uiReporte::SetupColumns()
{
    AppendNumberColumn(OemToUtf8("N\xA3" "mero"), columns.number);  // Número
    // Wide enough for "65535".
    FitColumnTo(view, *view.get_column(0), {std::to_string(LastReporteNumber)});
    view.append_column(nameColumn);
    FitColumnTo(view, nameColumn, {FullFieldText(sizeof(OpcionesReporte::Nombre) - 1)});
    nameColumn.signal_changed.connect(sigc::mem_fun(*this, &uiReporte::OnNameEdited));
    for (unsigned column = 0; column < FlagColumns; ++column) {
        flagColumns[column].reset(new uiBoolColumn(ReportFlagColumns[column].title, store, columns.flags[column]));
        view.append_column(*flagColumns[column]);
        flagColumns[column]->signal_changed.connect(
            sigc::bind(sigc::mem_fun(*this, &uiReporte::OnFlagToggled), column));
    }
    AppendFiller(columns.filler);
}

void uiReporte::FillRow(RowValues& row, const OpcionesReporte& record)
{
    row[columns.number] = record.Numero;
    row[columns.name] = ShownText(record.Nombre);
    // FieldOf takes a non-const record, so the flags are read from a copy.
    OpcionesReporte copy = record;
    for (unsigned column = 0; column < FlagColumns; ++column)
        row[columns.flags[column]] = FieldOf(copy, ReportFlagColumns[column].field) != 0;
}

OpcionesReporte uiReporte::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    return KeyOf(row[columns.number]);
}

std::string uiReporte::KeyText(const OpcionesReporte& record) const
{
    return std::to_string(record.Numero);
}

std::string uiReporte::WrittenName(const OpcionesReporte& record) const
{
    // Nombre may fill its array with no terminator; strnlen keeps the name within it.
    return std::string(record.Nombre, strnlen(record.Nombre, sizeof record.Nombre));
}

std::string uiReporte::QuestionName(const Gtk::TreeModel::Row& row) const
{
    return Utf8ToOem(row[columns.name]).raw();
}

void uiReporte::RowAdded(const OpcionesReporte& record)
{
    if (record.Numero > highest)
        highest = record.Numero;
}

// "_Nueva": the first free number after the highest shown, never past the
// 16-bit field and never over a report on file; journalled at once.
void uiReporte::OnNew()
{
    uint32_t number = 0;
    // The first test keeps highest + 1 from passing 0xFFFF. For example, with highest 3, the
    // search runs from 4 to 65535; with highest 65535, nothing is searched and no free number is
    // reported.
    if (highest >= LastReporteNumber || !FreeNumber(highest + 1, LastReporteNumber, KeyOf, number)) {
        ShowNoFreeNumber(LastReporteNumber);
        return;
    }
    // A number tried is used up, whether or not the report can be written.
    highest = number;
    OpcionesReporte record = KeyOf(number);
    // For example, "Reporte #4"; snprintf cuts the name to fit Nombre.
    std::snprintf(record.Nombre, sizeof record.Nombre, "Reporte #%u", number);
    AddNewRecord(record);
}

void uiReporte::OnNameEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // Cut to the field less its terminator; a name that is unchanged after the cut writes nothing.
    newText = CutText(newText, sizeof(OpcionesReporte::Nombre) - 1);
    if (newText.raw() == oldText.raw())
        return;
    EditCell(path, oldText, newText, [&](OpcionesReporte& record) {
        StoreText(record.Nombre, newText);
        return true;
    });
}

void uiReporte::OnFlagToggled(const Glib::ustring& path, bool& state, unsigned column)
{
    // state already holds the toggled value, so shown is the value before the click, given to
    // EditCell as the old value.
    const bool shown = !state;
    EditCell(path, shown, state, [&](OpcionesReporte& record) {
        FieldOf(record, ReportFlagColumns[column].field) = state ? 1 : 0;
        return true;
    });
}
