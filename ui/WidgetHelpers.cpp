#include "ui/WidgetHelpers.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/scrollbar.h>
#include <pangomm/layout.h>

#include "base/Numerics.h"

namespace
{

// What a window manager's title bar takes besides the title: the icon and
// the buttons.
constexpr int TitleBarAllowance = 120;

int TextWidth(Gtk::Widget& widget, const Glib::ustring& text, bool bold)
{
    Glib::RefPtr<Pango::Layout> layout = widget.create_pango_layout(text);
    if (bold) {
        Pango::FontDescription font = widget.get_style()->get_font();
        font.set_weight(Pango::WEIGHT_BOLD);
        layout->set_font_description(font);
    }
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return width;
}

// The height a list's header and its rows take: from the list's own
// request with and without its header; a list without rows measures a line
// of its font.
void ListHeights(Gtk::TreeView& list, int& header, int& row)
{
    const int rows = list.get_model() ? static_cast<int>(list.get_model()->children().size()) : 0;
    const bool headers = list.get_headers_visible();
    list.set_headers_visible(true);
    const int whole = list.size_request().height;
    list.set_headers_visible(false);
    const int bare = list.size_request().height;
    list.set_headers_visible(headers);
    header = whole - bare;
    if (rows > 0) {
        row = bare / rows;
        return;
    }
    Glib::RefPtr<Pango::Layout> layout = list.create_pango_layout("\xC3\x81g");  // Ág
    int width = 0;
    layout->get_pixel_size(width, row);
    row += 6;  // the cell's padding and the rows' separator
}

}  // namespace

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

void OpenLargeEnough(Gtk::Window& window, int width, int height, Gtk::TreeView* list, int rows)
{
    if (Gtk::Widget* child = window.get_child())
        child->show_all();
    Gtk::Requisition need = window.size_request();

    // A scrolled window asks for little of its own: the list's columns and
    // first rows, with the frame and a vertical scroll bar, are added.
    Gtk::ScrolledWindow* scroller = list ? dynamic_cast<Gtk::ScrolledWindow*>(list->get_parent()) : nullptr;
    if (scroller != nullptr) {
        const Gtk::Requisition shown = scroller->size_request();
        int header = 0, row = 0;
        ListHeights(*list, header, row);
        const bool framed = scroller->get_shadow_type() != Gtk::SHADOW_NONE;
        const int frameX = framed ? 2 * scroller->get_style()->get_xthickness() : 0;
        const int frameY = framed ? 2 * scroller->get_style()->get_ythickness() : 0;
        gint spacing = 0;
        gtk_widget_style_get(GTK_WIDGET(scroller->gobj()), "scrollbar-spacing", &spacing, nullptr);
        const int bar = scroller->get_vscrollbar()->size_request().width + spacing;
        need.width += std::max(0, list->size_request().width + frameX + bar - shown.width);
        need.height += std::max(0, header + rows * row + frameY - shown.height);
    }

    width = std::max({width, need.width, TextWidth(window, window.get_title(), true) + TitleBarAllowance});
    height = std::max(height, need.height);
    if (window.get_resizable())
        window.set_default_size(width, height);
    else
        window.set_size_request(width, height);
}

void FitColumnTo(Gtk::TreeView& list, Gtk::TreeViewColumn& column, const std::vector<Glib::ustring>& texts)
{
    int widest = 0;
    for (const Glib::ustring& text : texts)
        widest = std::max(widest, TextWidth(list, text, false));
    // The cell's padding on both sides, and room between the columns.
    column.set_min_width(std::max(column.get_min_width(), widest + 12));
}
