/*
 * Builds the keyboard grid from KeyLayout. A place with a physical code becomes a programmable
 * Button that holds its keyboard.f record. A place without one becomes an insensitive legend
 * button, but a single-character legend still gets a record that types that character in program
 * mode. Missing records are written and journalled with their flush deferred, collected in one
 * EditRun, and flushed and reported once. If that flush fails, every programmable button rereads
 * its record. The mode-key check is read from the preferences on opening and stored only by
 * "Aceptar". KeyButton and PadButton tell the two kinds of button apart by their sensitivity.
 */
#include "programming/uiKeyboard.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/RecordLookup.h"
#include "programming/PreferenceEdit.h"
#include "programming/KeyLayout.h"
#include "programming/KeyTokens.h"
#include "programming/uiKey.h"
#include "store/Catalogue.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/PreferenceVariables.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

namespace
{

// The longest description a key shows whole; a longer one keeps its first
// characters and "...".
constexpr size_t ShownDescription = 10;

}  // namespace

uiKeyboard::uiKeyboard()
    : grid(KeyboardRows, KeyboardColumns, true),
      box(false, 10),
      accept("Aceptar"),
      modeKey("Usar llave de modo"),
      file(*GetDataFile<KeyPrg>(true))
{
    set_title(OemToUtf8("Programaci\xA2n de Teclado"));  // Programación
    set_border_width(5);
    set_default_size(640, 480);
    add(box);

    // The grid over the mode key, then "Aceptar".
    box.pack_start(grid, Gtk::PACK_EXPAND_WIDGET);
    box.pack_start(separator, Gtk::PACK_EXPAND_WIDGET);
    box.pack_start(modeKey, Gtk::PACK_EXPAND_WIDGET);
    box.pack_start(buttons, Gtk::PACK_SHRINK);
    FillButtonRow(buttons, {&accept});
    accept.signal_clicked().connect(sigc::mem_fun(*this, &uiKeyboard::OnAccept));

    // Any nonzero stored value checks the box.
    modeKey.set_active(ReadPreferenceInteger(preferences, PreferenceId::ModeKey) != 0);

    // The keys, each with its record; the numeric pad types its digits.
    EditRun given;
    for (const KeyPlace& place : KeyLayout) {
        Button* button = nullptr;
        // A code of 0 marks a numeric-pad place.
        if (place.code != 0) {
            KeyPrg key{};
            key.Physical = static_cast<uint8_t>(place.code);
            // The missing record is the zeroed key carrying only its physical code. With
            // needsRecord true, a key whose record cannot be read or written is left out of the
            // grid.
            if (!RecordOf(key, key, true, given))
                continue;
            button = Gtk::manage(new Button(key));
        } else {
            // A one-character legend such as "7" becomes physical code '7', with the letter
            // program token and Alphanumeric "7". A longer legend gets no record at all.
            if (std::strlen(place.label) == 1) {
                KeyPrg key{};
                key.Physical = static_cast<uint8_t>(place.label[0]);
                KeyPrg typing = key;
                typing.PrgToken = LetterProgramToken;
                std::strcpy(typing.Alphanumeric, place.label);
                // With needsRecord false, an unreadable record still keeps the pad button; only a
                // failed write drops it.
                if (!RecordOf(key, typing, false, given))
                    continue;
            }
            button = Gtk::manage(new Button(Glib::ustring(place.label)));
        }
        // The layout gives the column span left to right and the row span top to bottom.
        grid.attach(*button, place.left, place.right, place.top, place.bottom);
    }
    // The records given to the keys that lacked one, on the disk at once;
    // said once. Keys whose records may not be on the disk show what the file
    // holds; those that cannot be read back are said once too.
    if (!given.Flushed(file.GetName(), file.Flush())) {
        std::optional<ErrorRecord> unread;
        for (Gtk::Widget* child : grid.get_children()) {
            Button* key = dynamic_cast<Button*>(child);
            // ReadStored is evaluated before the `unread` test, so every programmable key is
            // reread, but only the first failure is kept for the single box. Pad buttons are
            // skipped because they are insensitive.
            if (key != nullptr && key->get_sensitive() && !key->ReadStored() && !unread)
                unread = LastErrorRecord();
        }
        if (unread)
            ShowError("No se pudo leer tecla: (%s: %s)", unread->context, unread->text);
    }
    given.Say("las teclas");

    show_all_children();
}

uiKeyboard::~uiKeyboard() = default;

bool uiKeyboard::RecordOf(KeyPrg& key, const KeyPrg& missing, bool needsRecord, EditRun& given)
{
    // Found leaves the stored record in `key`; Unreadable drops only a key that must show its
    // record; Missing falls through and creates the record.
    switch (LookUpRecord(file, key)) {
    case RecordLookup::Found:
        return true;
    case RecordLookup::Unreadable:
        return !needsRecord;
    case RecordLookup::Missing:
        break;
    }
    key = missing;
    char name[16];
    std::snprintf(name, sizeof name, "tecla %02xh", key.Physical);
    // The record is written now but flushed later, by the single flush in the constructor; Add
    // decides whether the key stays in the grid.
    return given.Add(JournalAndWrite(file, journal, key, EditFlush::Later), name, file.GetName());
}

uiKeyboard::Button* uiKeyboard::KeyButton(unsigned physical)
{
    for (Gtk::Widget* child : grid.get_children()) {
        Button* key = dynamic_cast<Button*>(child);
        // Only sensitive buttons hold records; the first one with that code is returned.
        if (key != nullptr && key->get_sensitive() && key->Key().Physical == physical)
            return key;
    }
    return nullptr;
}

uiKeyboard::Button* uiKeyboard::PadButton(const Glib::ustring& legend)
{
    for (Gtk::Widget* child : grid.get_children()) {
        Button* key = dynamic_cast<Button*>(child);
        // Pad buttons are the insensitive ones, matched on their legend text.
        if (key != nullptr && !key->get_sensitive() && key->DescriptionLabel().get_text() == legend)
            return key;
    }
    return nullptr;
}

void uiKeyboard::OnAccept()
{
    // A store that fails is said; the window closes all the same.
    SayPreferenceEdit(StoreChangedPreference(preferences, PreferenceId::ModeKey,
                                             PreferenceText(PreferenceId::ModeKey, modeKey.get_active())),
                      "la llave de modo");
    // The window closes even when the store above failed.
    Close();
}

// ---- the keys

uiKeyboard::Button::Button(const KeyPrg& record)
    : key(record),
      box(false, 1)
{
    box.set_border_width(3);
    // The three labels are stacked: code on the left, description centred, letters on the right.
    for (Gtk::Label* label : {&code, &description, &letters})
        box.pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    code.set_alignment(0.0, 0.5);
    description.set_alignment(0.5, 0.5);
    letters.set_alignment(1.0, 0.5);
    SetWidgetFont(code, 8, false, false);
    SetWidgetFont(description, 8, false, false);
    add(box);
    Refresh();
}

// This button keeps the zeroed default record and has no code or letter labels.
uiKeyboard::Button::Button(const Glib::ustring& legend)
{
    description.set_text(legend);
    description.set_alignment(0.5, 0.5);
    SetWidgetFont(description, 8, true, false);
    add(description);
    // Insensitivity is what marks a pad key for KeyButton, PadButton and the rereading loop in the
    // constructor.
    set_sensitive(false);
}

uiKeyboard::Button::~Button() = default;

void uiKeyboard::Button::Refresh()
{
    char physical[8];
    std::snprintf(physical, sizeof physical, "%02xh", key.Physical);
    code.set_text(physical);

    Glib::ustring text = SubTokenDescription(key);
    // Characters are counted, not bytes; a 15-character description shows its first 7 characters
    // plus "...", which is 10 in all.
    if (text.size() > ShownDescription)
        text = text.substr(0, ShownDescription - 3) + "...";
    description.set_text(text);

    // A key that types letters shows them, a single space being shown as "[Espacio]"; otherwise it
    // shows the name of its program-mode function.
    if (key.Alphanumeric[0] != '\0') {
        letters.set_text(key.Alphanumeric[0] == ' ' ? Glib::ustring("[Espacio]") : ShownText(key.Alphanumeric));
        SetWidgetFont(letters, 9, true, false);
    } else {
        letters.set_text(TokenName(ProgramTokenNames, key.PrgToken));
        SetWidgetFont(letters, 9, false, true);
    }
}

void uiKeyboard::Button::ShowStored()
{
    if (!ReadStored()) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo leer tecla: (%s: %s)", error.context, error.text);
    }
}

bool uiKeyboard::Button::ReadStored()
{
    // A copy is looked up, so a failed read leaves the held record and the labels unchanged.
    KeyPrg stored = key;
    if (LookUpRecord(*GetDataFile<KeyPrg>(true), stored) != RecordLookup::Found)
        return false;
    key = stored;
    Refresh();
    return true;
}

void uiKeyboard::Button::on_clicked()
{
    // The dialog works on a copy; the key then rereads keyboard.f whatever the dialog's outcome
    // was.
    uiKey programming(key);
    programming.Run(true);
    ShowStored();
}
