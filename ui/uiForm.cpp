/*
 * Builds a form window that cannot be resized: a vertical box with the fields' box at the top and
 * the button row packed at the end. Subclasses fill the fields through AddRow and AddFrame, which
 * create managed widgets that belong to the boxes they are packed into. When the form is shown,
 * every entry with a length limit is fitted to that limit before the window opens. "Aceptar" runs
 * the subclass's Accept and closes only when it returns true, while "Cancelar" closes at once.
 */
#include "ui/uiForm.h"

#include <gtkmm/entry.h>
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
    // Managed widgets are deleted with the container they are packed into, so the row and its
    // label need no owner here.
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

namespace
{

// Every entry that takes at most so many characters is wide enough to show
// that many, the widest a record's field holds.
void FitLimitedEntries(Gtk::Container& container)
{
    for (Gtk::Widget* child : container.get_children()) {
        Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(child);
        if (entry != nullptr && entry->get_max_length() > 0)
            FitEntryTo(*entry, FullFieldText(static_cast<size_t>(entry->get_max_length())));
        if (Gtk::Container* inner = dynamic_cast<Gtk::Container*>(child))
            FitLimitedEntries(*inner);
    }
}

}  // namespace

void uiForm::on_show()
{
    // The entries are fitted before OpenLargeEnough and the base on_show run, so both work with
    // the fitted widths.
    FitLimitedEntries(*this);
    OpenLargeEnough(*this, 0, 0);
    uiWindow::on_show();
}

void uiForm::OnAccept()
{
    if (Accept())
        Close();
}
