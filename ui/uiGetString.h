// A small modal dialog that asks for one line of text.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "ui/uiWindow.h"

class uiGetString : public uiWindow
{
public:
    // The prompt is UTF-8; hidden shows every typed character as '*'.
    uiGetString(const Glib::ustring& prompt, bool hidden);

    // What was accepted (UTF-8); empty after a cancel or a close.
    const Glib::ustring& Result() const { return result; }

private:
    void OnOk();
    void OnCancel();

    Glib::ustring result;
    Gtk::VBox box;
    Gtk::Label label;
    Gtk::Entry entry;
    Gtk::Button ok;
    Gtk::Button cancel;
    Gtk::HButtonBox buttons;
};

// Asks with a code-page-850 prompt and returns the typed text in UTF-8, as the
// entry holds it; empty when the user cancels or closes the dialog.
Glib::ustring AskString(const Glib::ustring& prompt, bool hidden);
