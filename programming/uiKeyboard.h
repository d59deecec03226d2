// "Programación de Teclado": the register's keyboard as a grid of its keys,
// each showing how it is programmed; clicking a key opens its programming.
// Opening the window gives every key of the layout its record in keyboard.f,
// writing and journalling those that are missing, flushed once: a failure is
// said in one box, the keys then showing what the file holds. "Usar llave de
// modo" is stored with "Aceptar".
#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/table.h>

#include "store/DataFile.h"
#include "store/Preferences.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "ui/uiWindow.h"

class EditRun;

class uiKeyboard : public uiWindow
{
public:
    uiKeyboard();
    ~uiKeyboard() override;

    // One key of the grid. A programmable key holds a copy of its record and
    // shows its physical code, its parameter's description and the letters it
    // types (or its function in program mode); a numeric-pad key shows its
    // legend and cannot be clicked.
    class Button : public Gtk::Button
    {
    public:
        explicit Button(const KeyPrg& key);
        explicit Button(const Glib::ustring& legend);
        ~Button() override;

        // Sets the labels from the held record.
        void Refresh();
        // Holds and shows the key as keyboard.f holds it; one that cannot
        // be read is said and keeps what it shows.
        void ShowStored();
        // The same, unsaid: false when the key cannot be read, its cause in
        // the last-error record.
        bool ReadStored();

        const KeyPrg& Key() const { return key; }
        Gtk::Label& CodeLabel() { return code; }
        Gtk::Label& DescriptionLabel() { return description; }
        Gtk::Label& LetterLabel() { return letters; }

    protected:
        // Runs the key's programming, then shows the key as keyboard.f holds
        // it, whether the programming was accepted or not.
        void on_clicked() override;

    private:
        KeyPrg key{};
        Gtk::VBox box;
        Gtk::Label code;
        Gtk::Label description;
        Gtk::Label letters;
    };

    // The key of that physical code; null when the grid has none.
    Button* KeyButton(unsigned physical);
    // The numeric-pad key with that legend; null when the grid has none.
    Button* PadButton(const Glib::ustring& legend);
    Gtk::CheckButton& ModeKeyButton() { return modeKey; }
    Gtk::Button& AcceptButton() { return accept; }

private:
    // The key's record as keyboard.f holds it; a missing one is written as
    // given and journalled, an edit of the run given, flushed once they all
    // are. False leaves the key out: the record could not be written, or, for
    // a key that shows its record, not read.
    bool RecordOf(KeyPrg& key, const KeyPrg& missing, bool needsRecord, EditRun& given);
    void OnAccept();

    Gtk::Table grid;
    Gtk::VBox box;
    Gtk::Button accept;
    Gtk::HSeparator separator;
    Gtk::CheckButton modeKey;
    Gtk::HButtonBox buttons;
    DataFile<KeyPrg>& file;
    dbPreferences preferences;
    Updates journal;
};
