// The shape of every form that edits a copy of one record or of a set of
// preferences: its fields one under another, then "Cancelar" and "Aceptar" at
// the bottom right. Nothing is stored before "Aceptar", which runs Accept and
// closes the form when it says so; "Cancelar" and the window's close button
// close it and store nothing.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>

#include "ui/uiWindow.h"

class uiForm : public uiWindow
{
public:
    // The title in code page 850. The form has border 5 and cannot be resized.
    explicit uiForm(const char* title);
    ~uiForm() override;

    Gtk::Button& AcceptButton() { return accept; }
    Gtk::Button& CancelButton() { return cancel; }

protected:
    // Stores what the form shows; true closes the form, false keeps it open
    // with its values as edited.
    virtual bool Accept() = 0;

    // The fields' box (vertical, spacing 5), above the buttons; every member
    // at its natural height.
    Gtk::VBox& Fields() { return fields; }
    // A row of the box: the label (code page 850) taking the spare width,
    // then the control; the row is packed at its natural height.
    void AddRow(Gtk::Box& box, const char* label, Gtk::Widget& control);
    // A labelled frame packed into the fields, holding a vertical box (border
    // 5, spacing 5) that is returned for its members.
    Gtk::VBox& AddFrame(const char* title);

    // Opens wide enough for its title as well as for its fields, every
    // entry of limited length wide enough for as many characters.
    void on_show() override;

private:
    void OnAccept();

    Gtk::VBox box;
    Gtk::VBox fields;
    Gtk::HButtonBox buttons;
    Gtk::Button cancel;
    Gtk::Button accept;
};
