// "Selección de Nodos": the registers for one operation, as 32 check buttons
// with the back-office's own node disabled. In single mode the operation takes
// exactly one register; in multiple mode any number of them.
#ifndef QVX_LINK_UICHOOSENODES_H
#define QVX_LINK_UICHOOSENODES_H

#include <set>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/frame.h>
#include <gtkmm/table.h>

#include "ui/uiWindow.h"

// The 32 node check buttons of the dialogs that show registers, in a table of
// 8 rows by 4 columns: row r, column c is node r * 4 + c + 1. The buttons are
// made column by column, each column top to bottom, and labelled "%u".
class NodeButtonTable : public Gtk::Table
{
public:
    NodeButtonTable();

    // The button of node 1..32.
    Gtk::CheckButton& Button(unsigned node) { return *buttons[node - 1]; }
    // The node a button stands for: its label's leading digits, which stay
    // when a dialog writes more after them.
    static unsigned NodeOf(const Gtk::CheckButton& button);

private:
    Gtk::CheckButton* buttons[32];
};

class uiChooseNodes : public uiWindow
{
public:
    explicit uiChooseNodes(bool single);

    // Filled by "_Aceptar"; empty when the user cancelled or closed the dialog.
    std::set<unsigned> ChosenNodes;

    Gtk::Button& AcceptButton() { return accept; }
    Gtk::Button& CancelButton() { return cancel; }
    NodeButtonTable& Nodes() { return table; }

private:
    void OnAccept();
    void OnCancel();
    void OnToggled(Gtk::CheckButton* button);

    bool single;
    bool unticking = false;  // OnToggled is unticking the others
    Gtk::VBox box;
    Gtk::Frame frame;
    NodeButtonTable table;
    Gtk::HButtonBox buttons;
    Gtk::Button cancel;
    Gtk::Button accept;
};

#endif
