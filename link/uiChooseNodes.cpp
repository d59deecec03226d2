/*
 * Builds the register-choosing dialog: 32 check buttons in an 8 by 4 table, with the host's own
 * node disabled and the current target registers ticked. In single mode, OnToggled keeps at most
 * one button ticked by unticking the others, and the unticking flag stops it from reacting to its
 * own changes. OnAccept collects the enabled, ticked buttons into ChosenNodes and closes only when
 * their count suits the mode. OnCancel closes with ChosenNodes empty.
 */
#include "link/uiChooseNodes.h"

#include <cstdio>
#include <cstdlib>

#include "base/IniFile.h"
#include "base/TextConversion.h"
#include "store/TargetNodes.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

NodeButtonTable::NodeButtonTable() : Gtk::Table(8, 4, true)
{
    for (unsigned column = 0; column < 4; ++column)
        for (unsigned row = 0; row < 8; ++row) {
            // Buttons are stored at index node - 1, so Button(node) finds them whatever order they
            // were made in; for example, row 2, column 1 is node 10.
            const unsigned node = row * 4 + column + 1;
            char label[16];
            std::snprintf(label, sizeof label, "%u", node);
            buttons[node - 1] = Gtk::manage(new Gtk::CheckButton(label));
            attach(*buttons[node - 1], column, column + 1, row, row + 1, Gtk::FILL | Gtk::EXPAND,
                   Gtk::FILL | Gtk::EXPAND, 0, 0);
        }
}

unsigned NodeButtonTable::NodeOf(const Gtk::CheckButton& button)
{
    // strtoul stops at the first non-digit, so a label "7 (offline)" still gives 7; a label with
    // no leading digits gives 0.
    return static_cast<unsigned>(std::strtoul(button.get_label().c_str(), nullptr, 10));
}

uiChooseNodes::uiChooseNodes(bool singleChoice)
    : single(singleChoice), box(false, 5), cancel("_Cancelar", true), accept("_Aceptar", true)
{
    set_title(OemToUtf8("Selecci\xA2" "n de Nodos"));  // Selección
    set_border_width(5);
    set_resizable(false);

    // Register buttons: the host node can never be chosen. In single mode only
    // the register the caller would take starts ticked, so what the user sees
    // is what "_Aceptar" hands back.
    const unsigned host = static_cast<unsigned>(HostSettings.GetInt("Communications", "Node", 32));
    const std::set<unsigned> targets = ReadTargetNodes();
    bool ticked = false;
    for (unsigned node = 1; node <= 32; ++node) {
        Gtk::CheckButton& button = table.Button(node);
        const bool target = targets.count(node) != 0;
        if (node == host) {
            button.set_sensitive(false);
            // The host button stays disabled, so OnAccept skips it even when it is shown ticked.
            button.set_active(target && !single);
            continue;
        }
        // In single mode only the first target is ticked; for example, targets {3, 9} tick 3
        // alone.
        if (target && !(single && ticked)) {
            button.set_active(true);
            ticked = true;
        }
        // The host button gets no toggled handler.
        button.signal_toggled().connect(
            sigc::bind(sigc::mem_fun(*this, &uiChooseNodes::OnToggled), &button));
    }

    // Frame with the table, then the buttons.
    frame.set_label("Lista de cajas");
    frame.add(table);
    box.pack_start(frame, Gtk::PACK_SHRINK);
    FillButtonRow(buttons, {&cancel, &accept});
    box.pack_start(buttons, Gtk::PACK_SHRINK);
    add(box);

    accept.signal_clicked().connect(sigc::mem_fun(*this, &uiChooseNodes::OnAccept));
    cancel.signal_clicked().connect(sigc::mem_fun(*this, &uiChooseNodes::OnCancel));

    // Wide enough for its title.
    OpenLargeEnough(*this, 0, 0);
}

// Single mode: ticking a register unticks every other one; unticking leaves
// none ticked.
void uiChooseNodes::OnToggled(Gtk::CheckButton* button)
{
    if (!single || unticking || !button->get_active())
        return;
    // Each set_active(false) below fires that button's toggled signal; this flag makes those
    // nested calls return at once.
    unticking = true;
    for (unsigned node = 1; node <= 32; ++node) {
        Gtk::CheckButton& other = table.Button(node);
        if (&other != button && other.get_active())
            other.set_active(false);
    }
    unticking = false;
}

void uiChooseNodes::OnAccept()
{
    ChosenNodes.clear();
    for (unsigned node = 1; node <= 32; ++node) {
        Gtk::CheckButton& button = table.Button(node);
        if (button.is_sensitive() && button.get_active())
            ChosenNodes.insert(NodeButtonTable::NodeOf(button));
    }
    if (ChosenNodes.empty()) {
        ShowError("Ha de seleccionarse al menos un nodo");
        return;
    }
    if (single && ChosenNodes.size() > 1) {
        // Cleared so that a later close by other means leaves ChosenNodes empty.
        ChosenNodes.clear();
        ShowError("Ha de seleccionarse un solo nodo");
        return;
    }
    Close();
}

void uiChooseNodes::OnCancel()
{
    ChosenNodes.clear();
    Close();
}
