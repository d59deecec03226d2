#include "ui/WidgetHelpers.h"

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
