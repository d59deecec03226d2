#include "ui/WidgetHelpers.h"

#include "base/Numerics.h"

void FillButtonRow(Gtk::ButtonBox& row, std::initializer_list<Gtk::Button*> buttons)
{
    row.set_layout(Gtk::BUTTONBOX_END);
    row.set_spacing(5);
    for (Gtk::Button* button : buttons)
        row.add(*button);
}

void PackScrolledList(Gtk::Box& box, Gtk::ScrolledWindow& scroller)
{
    scroller.set_shadow_type(Gtk::SHADOW_ETCHED_IN);
    scroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    box.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);
}

void FillRow(Gtk::HBox& row, Gtk::Label& label, Gtk::Widget& control)
{
    label.set_alignment(0.0, 0.5);
    row.pack_start(label, Gtk::PACK_EXPAND_WIDGET);
    row.pack_start(control, Gtk::PACK_SHRINK);
}

void SetUpSpin(Gtk::SpinButton& spin, double lowest, double highest, double value,
               unsigned digits, double step, double page)
{
    spin.set_digits(digits);
    spin.set_numeric(true);
    spin.set_increments(step, page);
    spin.set_range(lowest, highest);
    spin.set_value(value);
}

double ShownValue(Gtk::SpinButton& spin)
{
    spin.update();
    return real(spin.get_value(), true, static_cast<int>(spin.get_digits())).Rounded();
}
