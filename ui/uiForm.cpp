#include "ui/uiForm.h"

#include <gtkmm/frame.h>

#include "base/TextConversion.h"
#include "ui/WidgetHelpers.h"

uiForm::uiForm(const char* title)
    : box(false, 5),
      fields(false, 5),
      cancel("Cancelar"),
      accept("Aceptar")
{
    set_title(OemToUtf8(title));
    set_border_width(5);
    set_resizable(false);

    // The fields over the button row.
    add(box);
    box.pack_start(fields, Gtk::PACK_SHRINK);
    FillButtonRow(buttons, {&cancel, &accept});
    box.pack_end(buttons, Gtk::PACK_SHRINK);

    cancel.signal_clicked().connect(sigc::mem_fun(*this, &uiWindow::Close));
    accept.signal_clicked().connect(sigc::mem_fun(*this, &uiForm::OnAccept));
}

uiForm::~uiForm() = default;

void uiForm::AddRow(Gtk::Box& into, const char* label, Gtk::Widget& control)
{
    Gtk::HBox* row = Gtk::manage(new Gtk::HBox(false, 5));
    FillRow(*row, *Gtk::manage(new Gtk::Label(OemToUtf8(label))), control);
    into.pack_start(*row, Gtk::PACK_SHRINK);
}

Gtk::VBox& uiForm::AddFrame(const char* title)
{
    Gtk::Frame* frame = Gtk::manage(new Gtk::Frame(OemToUtf8(title)));
    Gtk::VBox* inside = Gtk::manage(new Gtk::VBox(false, 5));
    inside->set_border_width(5);
    frame->add(*inside);
    fields.pack_start(*frame, Gtk::PACK_SHRINK);
    return *inside;
}

void uiForm::OnAccept()
{
    if (Accept())
        Close();
}
