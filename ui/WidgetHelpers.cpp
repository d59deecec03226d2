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

// How wide the text of an entry is that has no width in characters.
constexpr int DefaultEntryWidth = 150;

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

    // A scrolled window asks for little of its own: for the window's measure
    // it asks for a while for the list's columns and first rows, with the
    // frame and a vertical scroll bar, beside whatever else the window holds.
    Gtk::ScrolledWindow* scroller = list ? dynamic_cast<Gtk::ScrolledWindow*>(list->get_parent()) : nullptr;
    if (scroller != nullptr) {
        int header = 0, row = 0;
        ListHeights(*list, header, row);
        const bool framed = scroller->get_shadow_type() != Gtk::SHADOW_NONE;
        const int frameX = framed ? 2 * scroller->get_style()->get_xthickness() : 0;
        const int frameY = framed ? 2 * scroller->get_style()->get_ythickness() : 0;
        gint spacing = 0;
        gtk_widget_style_get(GTK_WIDGET(scroller->gobj()), "scrollbar-spacing", &spacing, nullptr);
        const int bar = scroller->get_vscrollbar()->size_request().width + spacing;
        int ownWidth = -1, ownHeight = -1;
        scroller->get_size_request(ownWidth, ownHeight);
        scroller->set_size_request(std::max(ownWidth, list->size_request().width + frameX + bar),
                                   std::max(ownHeight, header + rows * row + frameY));
        need = window.size_request();
        scroller->set_size_request(ownWidth, ownHeight);
    }

    width = std::max({width, need.width, TextWidth(window, window.get_title(), true) + TitleBarAllowance});
    height = std::max(height, need.height);
    if (window.get_resizable())
        window.set_default_size(std::min(width, window.get_screen()->get_width()), height);
    else
        window.set_size_request(width, height);
}

void FitColumnTo(Gtk::TreeView& list, Gtk::TreeViewColumn& column, const std::vector<Glib::ustring>& texts)
{
    int widest = 0;
    // The cell's padding on both sides, and room between the columns.
    for (const Glib::ustring& text : texts)
        widest = std::max(widest, TextWidth(list, text, false) + 12);
    // A column of fixed width gives its heading no more than that width.
    if (GtkWidget* heading = column.gobj()->button) {
        GtkRequisition asks = {0, 0};
        gtk_widget_size_request(heading, &asks);
        widest = std::max(widest, asks.width);
    }
    column.set_min_width(std::max(column.get_min_width(), widest));
}

void FitEntryTo(Gtk::Entry& entry, const Glib::ustring& text)
{
    // An entry asks for room for that many of its font's average
    // characters; without a number, for 150 pixels.
    Glib::RefPtr<Pango::Context> context = entry.get_pango_context();
    const Pango::FontMetrics metrics = context->get_metrics(entry.get_style()->get_font(), context->get_language());
    const int average = std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width());
    const int pixels = (average + PANGO_SCALE - 1) / PANGO_SCALE;
    const int width = TextWidth(entry, text, false);
    const int characters = (width + pixels - 1) / pixels;
    if (entry.get_width_chars() < 0 ? width > DefaultEntryWidth : characters > entry.get_width_chars())
        entry.set_width_chars(characters);
}

Glib::ustring FullFieldText(size_t characters)
{
    static const char Capitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (size_t n = 0; n < characters; ++n)
        text += Capitals[n % (sizeof Capitals - 1)];
    return text;
}
