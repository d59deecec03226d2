/*
 * Builds the department editor on the table-editor kit. The constructor sets up a number column
 * and four editable columns, reads the IVA choices from iva.f, loads the records and wires three
 * buttons. Each cell handler writes one field through EditCell, and every lambda accepts the
 * change. highest follows the top department number through RowAdded, RecordDeleted and OnNew, and
 * OnNew takes the next free number above it, up to 65535.
 */
#include "editors/uiDepartamentos.h"

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/FirstRecords.h"
#include "ui/WidgetHelpers.h"

namespace
{

const TableEditorLayout DepartamentosLayout = {"Programaci\xA2" "n de Departamentos", 320, 480, false, false,  // Programación
                                  nullptr};
const EditorWords DepartamentosWords = {"departamento", "actualizar"};

constexpr uint32_t LastDepartamentoNumber = 0xFFFF;  // Numero is 16 bits

}  // namespace

uiDepartamentos::uiDepartamentos()
    : uiTableEditor<Departamento>(DepartamentosLayout, DepartamentosWords),
      descriptionColumn(OemToUtf8("Descripci\xA2" "n"), store, columns.description),  // Descripción
      bottleColumn("Envase?", store, columns.bottle),
      ivaColumn("IVA", store, columns.iva),
      internalTaxColumn("% Imp. Interno", store, columns.internalTax),
      newButton("_Nueva", true),
      deleteButton("_Borrar", true),
      acceptButton("_Aceptar", true),
      ivaFile(GetDataFile<IVA>(true))
{
    // FillIvaChoices must run before Load because FillRow shows each rate through ivaColumn's
    // choices and defaultIva.
    UseColumns(columns);
    SetupColumns();
    FillIvaChoices();
    Load("");

    SetButtons({&newButton, &deleteButton, &acceptButton});
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiDepartamentos::OnNew));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiDepartamentos::OnDelete));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiDepartamentos::OnAccept));
}

uiDepartamentos::~uiDepartamentos() = default;

void uiDepartamentos::SetupColumns()
{
    AppendNumberColumn(OemToUtf8("N\xA3" "mero"), columns.number);  // Número
    // Column 0 is the number column just appended; 65535 is its widest value.
    FitColumnTo(view, *view.get_column(0), {std::to_string(LastDepartamentoNumber)});
    view.append_column(descriptionColumn);
    FitColumnTo(view, descriptionColumn, {FullFieldText(sizeof(Departamento::Descripcion) - 1)});
    descriptionColumn.signal_changed.connect(sigc::mem_fun(*this, &uiDepartamentos::OnDescriptionEdited));
    view.append_column(bottleColumn);
    bottleColumn.signal_changed.connect(sigc::mem_fun(*this, &uiDepartamentos::OnBottleToggled));
    view.append_column(ivaColumn);
    // Sized to the text for 100 %, the widest rate.
    FitColumnTo(view, ivaColumn, {PercentText(100.0)});
    ivaColumn.signal_changed.connect(sigc::mem_fun(*this, &uiDepartamentos::OnIvaEdited));
    view.append_column(internalTaxColumn);
    FitColumnTo(view, internalTaxColumn, {PercentText(100.0)});
    internalTaxColumn.signal_changed.connect(sigc::mem_fun(*this, &uiDepartamentos::OnInternalTaxEdited));
    AppendFiller(columns.filler);
}

void uiDepartamentos::FillIvaChoices()
{
    ivaColumn.Clear();
    // The choices are what iva.f holds: none when it refused its first rate.
    uint8_t firstRate = 0;
    EnsureFirstRate(journal, firstRate);
    // Reading starts from the first record whatever the file's position was.
    ivaFile->Seek(0);
    const uint32_t count = ivaFile->GetCount();
    for (uint32_t n = 0; n < count; ++n) {
        IVA rate{};
        // A failed read stops the loop and keeps the choices read so far.
        if (!ivaFile->ReadRecord(rate)) {
            ShowWarning("Error leyendo IVA");
            break;
        }
        // defaultIva takes the first record's code; if iva.f has no records, it keeps its previous
        // value.
        if (n == 0)
            defaultIva = rate.Codigo;
        ivaColumn.Append(PercentText(rate.Valor), rate.Codigo);
    }
}

void uiDepartamentos::FillRow(RowValues& row, const Departamento& record)
{
    row[columns.number] = record.Numero;
    row[columns.description] = ShownText(record.Descripcion);
    row[columns.bottle] = record.EsEnvase != 0;
    row[columns.iva] = ivaColumn.TextOf(record.IVA, defaultIva);
    row[columns.internalTax] = PercentText(record.ImpuestoInterno);
}

Departamento uiDepartamentos::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    Departamento key{};
    // The cell holds an unsigned copied from Numero, so narrowing it back to uint16_t loses
    // nothing.
    key.Numero = static_cast<uint16_t>(static_cast<unsigned>(row[columns.number]));
    return key;
}

std::string uiDepartamentos::KeyText(const Departamento& record) const
{
    return std::to_string(record.Numero);
}

void uiDepartamentos::RowAdded(const Departamento& record)
{
    if (record.Numero > highest)
        highest = record.Numero;
}

// Deleting the highest department gives its number to the next "_Nueva".
void uiDepartamentos::RecordDeleted(const Departamento& key, EditRun&)
{
    // With departments 1 to 7, deleting 7 makes highest 6 and the next _Nueva tries 7 again;
    // deleting 5 leaves highest at 7.
    if (key.Numero == highest)
        highest = key.Numero - 1u;
}

// "_Nueva": the next number above the highest. A number past the last one
// would wrap onto a stored department.
void uiDepartamentos::OnNew()
{
    uint32_t number = 0;
    auto keyOf = [](uint32_t n) {
        Departamento key{};
        key.Numero = static_cast<uint16_t>(n);
        return key;
    };
    if (!FreeNumber(highest + 1, LastDepartamentoNumber, keyOf, number)) {
        ShowNoFreeNumber(LastDepartamentoNumber);
        return;
    }
    // Stored so that the next press searches above this number.
    highest = number;
    Departamento record = keyOf(number);
    StoreText(record.Descripcion, "Nuevo");
    // The rate its row shows: iva.f need not hold a rate 0.
    record.IVA = static_cast<uint8_t>(defaultIva);
    AddNewRecord(record);
}

void uiDepartamentos::OnDescriptionEdited(const Glib::ustring& path, const Glib::ustring& oldText,
                                          Glib::ustring& newText)
{
    // The text is cut to the description field's length; unchanged text ends at the comparison
    // without a write.
    newText = CutText(newText, sizeof(Departamento::Descripcion) - 1);
    if (newText.raw() == oldText.raw())
        return;
    EditCell(path, oldText, newText, [&](Departamento& record) {
        StoreText(record.Descripcion, newText);
        return true;
    });
}

void uiDepartamentos::OnBottleToggled(const Glib::ustring& path, bool& state)
{
    // state is the toggled value, so !state is the value before the flip.
    EditCell(path, !state, state, [&](Departamento& record) {
        record.EsEnvase = state ? 1 : 0;
        return true;
    });
}

void uiDepartamentos::OnIvaEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                                  const unsigned&, const unsigned& newCode)
{
    EditCell(path, oldText, newText, [&](Departamento& record) {
        // newCode is one of iva.f's Codigo values, narrowed to the 8-bit field.
        record.IVA = static_cast<uint8_t>(newCode);
        return true;
    });
}

void uiDepartamentos::OnInternalTaxEdited(const Glib::ustring& path, const Glib::ustring& oldText,
                                          Glib::ustring& newText)
{
    double value = 0;
    // Text that ReadPercent refuses puts the old cell text back.
    if (!ReadPercent(newText, value)) {
        newText = oldText;
        return;
    }
    // The cell shows the value as PercentText formats it, the same as FillRow shows it.
    newText = PercentText(value);
    EditCell(path, oldText, newText, [&](Departamento& record) {
        record.ImpuestoInterno = value;
        return true;
    });
}
