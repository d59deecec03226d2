/*
 * A grid editor for cashier records built on uiTableEditor<Cajero>. The constructor sets up the
 * columns and buttons and loads the rows; FillRow and KeyOfRow map records to rows and back by
 * Numero; the cell handlers check typed values before EditCell, MoveRecord or WriteRecord store
 * them. The key column always shows HiddenKey and its entry hides what is typed, so a cashier's
 * Clave is written but never shown.
 */
#include "editors/uiCajeros.h"

#include <cstdio>

#include <gtkmm/entry.h>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Programación de Cajeros
const TableEditorLayout CajerosLayout = {"Programaci\xA2" "n de Cajeros", 320, 480, false, true, nullptr};
const EditorWords CajerosWords = {"cajero", "actualizar"};

constexpr uint32_t LastCajeroNumber = 0xFFFF;    // Numero is 16 bits
constexpr uint32_t LastKey = 0xFFFFFFFF;  // Clave is 32 bits

}  // namespace

const char* const uiCajeros::HiddenKey = "****";

uiCajeros::uiCajeros()
    : uiTableEditor<Cajero>(CajerosLayout, CajerosWords),
      numberColumn(OemToUtf8("N\xA3" "mero"), store, columns.number),  // Número
      nameColumn("Nombre", store, columns.name),
      keyColumn("Clave", store, columns.key),
      acceptButton("_Aceptar", true),
      deleteButton("_Borrar", true),
      newButton("_Nuevo", true)
{
    UseColumns(columns);
    SetupColumns();
    // The columns are in place before Load fills rows through FillRow.
    Load("");

    SetButtons({&newButton, &deleteButton, &acceptButton});
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiCajeros::OnAccept));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiCajeros::OnDelete));
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiCajeros::OnNew));
}

uiCajeros::~uiCajeros() = default;

void uiCajeros::SetupColumns()
{
    numberColumn.AlignRight();
    view.append_column(numberColumn);
    // Sized to "65535", the widest number a cashier can have.
    FitColumnTo(view, numberColumn, {std::to_string(LastCajeroNumber)});
    numberColumn.signal_changed.connect(sigc::mem_fun(*this, &uiCajeros::OnNumberEdited));
    view.append_column(nameColumn);
    // Sized to a name that fills Nombre, less its terminating byte.
    FitColumnTo(view, nameColumn, {FullFieldText(sizeof(Cajero::Nombre) - 1)});
    nameColumn.signal_changed.connect(sigc::mem_fun(*this, &uiCajeros::OnNameEdited));
    // The key is typed as into a password entry, and its cell shows the same
    // mask for every key.
    keyColumn.AlignRight();
    view.append_column(keyColumn);
    FitColumnTo(view, keyColumn, {HiddenKey});
    keyColumn.signal_changed.connect(sigc::mem_fun(*this, &uiCajeros::OnKeyEdited));
    // The cast reaches the text renderer's editing signal, which OnKeyEditingStarted uses to mask
    // the entry.
    static_cast<Gtk::CellRendererText*>(keyColumn.get_first_cell_renderer())
        ->signal_editing_started()
        .connect(sigc::mem_fun(*this, &uiCajeros::OnKeyEditingStarted));
    AppendFiller(columns.filler);
}

void uiCajeros::FillRow(RowValues& row, const Cajero& record)
{
    row[columns.number] = numberColumn.FromUnsigned(record.Numero);
    row[columns.name] = ShownText(record.Nombre);
    // The row holds the mask, never Clave; KeyOfRow finds the record by number alone.
    row[columns.key] = HiddenKey;
}

Cajero uiCajeros::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    Cajero key{};
    key.Numero = static_cast<uint16_t>(numberColumn.ToUnsigned(row[columns.number]));
    return key;
}

std::string uiCajeros::KeyText(const Cajero& record) const
{
    return std::to_string(record.Numero);
}

// "_Nuevo": the lowest number from 1 up that no cashier has.
void uiCajeros::OnNew()
{
    uint32_t number = 0;
    auto keyOf = [](uint32_t n) {
        Cajero key{};
        key.Numero = static_cast<uint16_t>(n);
        return key;
    };
    // Searches 1 to 65535, so "_Nuevo" never offers 0.
    if (!FreeNumber(1, LastCajeroNumber, keyOf, number)) {
        ShowNoFreeNumber(LastCajeroNumber);
        return;
    }
    Cajero record = keyOf(number);
    std::snprintf(record.Nombre, sizeof record.Nombre, "Cajero %u", number);
    // The new cashier's key is its number: number 3 gives "Cajero 3" with key 3.
    record.Clave = number;
    AddNewRecord(record);
}

// Renumbering: the cashier is written under its new number, then its old
// number is deleted, so the registers lose the old one too.
void uiCajeros::OnNumberEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // 1-2. A number of the field's range, shown without leading zeros.
    uint32_t number = 0;
    if (!ReadWholeNumber(newText, LastCajeroNumber, number)) {
        newText = oldText;
        return;
    }
    newText = numberColumn.FromUnsigned(number);
    // Compares the normalised text, so typing "007" over "7" changes nothing.
    if (newText.raw() == oldText.raw())
        return;

    // 3. The new number must be free.
    Cajero moved{};
    moved.Numero = static_cast<uint16_t>(number);
    if (!KeyIsFree(moved, [] { ShowWarning("Ese cajero ya existe"); })) {
        newText = oldText;
        return;
    }

    // 4-5. The old cashier lends its name and key to the new number.
    Cajero old{};
    old.Numero = static_cast<uint16_t>(numberColumn.ToUnsigned(oldText));
    // The old number in code page 850, the form the warning texts take.
    const std::string oldOem = Utf8ToOem(oldText).raw();
    switch (Find(old)) {
    case Lookup::Found:
        moved = old;
        moved.Numero = static_cast<uint16_t>(number);
        // Every other field is carried over; if the move fails the cell goes back to the old
        // number.
        if (!MoveRecord(path, old, moved))
            newText = oldText;
        return;
    case Lookup::Missing:
        ShowWarning("No se pudo encontrar anterior cajero %s", oldOem.c_str());
        // The old record is absent, so the new number gets a record with only Numero set and a
        // zeroed name and key.
        if (!WriteRecord(moved))
            newText = oldText;
        return;
    case Lookup::Unreadable:
        break;
    }
    // Nothing made of empty fields takes the place of a cashier on file.
    const ErrorRecord& error = LastErrorRecord();
    ShowWarning("No se pudo leer anterior cajero %s: (%s: %s)", oldOem.c_str(), error.context, error.text);
    // Nothing is written and the cell keeps the old number.
    newText = oldText;
}

void uiCajeros::OnNameEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // Cut to the field's capacity less its terminating byte, counted in characters; StoreText then
    // stores it in code page 850.
    newText = CutText(newText, sizeof(Cajero::Nombre) - 1);
    if (newText.raw() == oldText.raw())
        return;
    EditCell(path, oldText, newText, [&](Cajero& record) {
        StoreText(record.Nombre, newText);
        return true;
    });
}

void uiCajeros::OnKeyEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    uint32_t key = 0;
    // Any 32-bit value is a key; an unreadable one leaves the cell as it was.
    if (!ReadWholeNumber(newText, LastKey, key)) {
        newText = oldText;
        return;
    }
    // Every accepted key shows the same mask, so the typed digits never stay in the cell.
    newText = HiddenKey;
    EditCell(path, oldText, newText, [&](Cajero& record) {
        record.Clave = key;
        return true;
    });
}

void uiCajeros::OnKeyEditingStarted(Gtk::CellEditable* editable, const Glib::ustring&)
{
    // Only an Entry can hide its text; any other editable is left as it is.
    if (Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(editable))
        entry->set_visibility(false);
}
