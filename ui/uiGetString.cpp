/*
 * A modal prompt window with the label, a one-line entry and "Cancelar" and "Aceptar" stacked
 * vertically. "Aceptar", or Enter in the entry, copies the entry's text into the result and
 * closes. "Cancelar" empties the result and closes. AskString runs the dialog modally and reads
 * the result before the dialog is destroyed on return.
 */
#include "ui/uiGetString.h"

#include "base/TextConversion.h"

uiGetString::uiGetString(const Glib::ustring& prompt, bool hidden)
    : box(false, 5), label(prompt), ok("Aceptar"), cancel("Cancelar")
{
    set_title("Ingreso de datos");
    if (hidden) {
        entry.set_invisible_char('*');
        entry.set_visibility(false);
    }
    SetWidgetFont(label, 10, false, false);
    set_border_width(5);

    // Prompt, entry, and the buttons under them.
    box.pack_start(label, Gtk::PACK_SHRINK);
    box.pack_start(entry, Gtk::PACK_SHRINK);
    box.pack_start(buttons, Gtk::PACK_SHRINK);
    buttons.set_layout(Gtk::BUTTONBOX_END);
    buttons.set_spacing(5);
    buttons.add(cancel);
    buttons.add(ok);
    add(box);

    // Enter in the entry acts as "Aceptar".
    entry.set_activates_default(true);
    ok.set_can_default(true);
    ok.grab_default();

    ok.signal_clicked().connect(sigc::mem_fun(*this, &uiGetString::OnOk));
    cancel.signal_clicked().connect(sigc::mem_fun(*this, &uiGetString::OnCancel));
}

void uiGetString::OnOk()
{
    result = entry.get_text();
    Close();
}

void uiGetString::OnCancel()
{
    result.clear();
    Close();
}

Glib::ustring AskString(const Glib::ustring& prompt, bool hidden)
{
    // The prompt arrives in code page 850 and is converted here, because the dialog's label takes
    // UTF-8.
    uiGetString dialog(OemToUtf8(prompt), hidden);
    dialog.Run(true);
    return dialog.Result();
}
