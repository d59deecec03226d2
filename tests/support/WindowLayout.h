// What a window shows of less than it holds once GTK has laid it out at the
// size it opens with: a widget given less room than it asks for, a list
// column narrower than its heading or than the widest cell it shows, a list
// that must be scrolled sideways to reach a column (unless the window spans
// the screen already), a title wider than the window's title bar shows.
// Each fault is one line naming the part, what it needs and what it has.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include "support/GuiTest.h"

namespace layout
{

// What a title bar takes besides the title: the icon and the buttons.
constexpr int TitleBarButtons = 100;

inline std::string NameOf(Gtk::Widget& widget)
{
    std::string name = G_OBJECT_TYPE_NAME(widget.gobj());
    if (Gtk::Label* label = dynamic_cast<Gtk::Label*>(&widget))
        name += " \"" + label->get_text().raw() + "\"";
    else if (Gtk::Button* button = dynamic_cast<Gtk::Button*>(&widget))
        name += " \"" + button->get_label().raw() + "\"";
    else if (Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(&widget))
        name += " \"" + entry->get_text().raw() + "\"";
    return name;
}

inline std::string Shortage(const std::string& what, int needs, int has)
{
    return what + ": needs " + std::to_string(needs) + " px, has " + std::to_string(has);
}

// The width the column's heading and its cells ask for: its header button,
// and every row's cells as the view measures them, with the room the view
// leaves between columns.
inline int ColumnNeeds(Gtk::TreeView& view, Gtk::TreeViewColumn& column)
{
    GtkRequisition heading = {0, 0};
    if (GtkWidget* button = column.gobj()->button)
        gtk_widget_get_child_requisition(button, &heading);
    int needs = view.get_headers_visible() ? heading.width : 0;
    gint separator = 0;
    gtk_widget_style_get(GTK_WIDGET(view.gobj()), "horizontal-separator", &separator, nullptr);
    Glib::RefPtr<Gtk::TreeModel> model = view.get_model();
    if (!model)
        return needs;
    for (const Gtk::TreeModel::Row& row : model->children()) {
        column.cell_set_cell_data(model, row, false, false);
        gint width = 0;
        gtk_tree_view_column_cell_get_size(column.gobj(), nullptr, nullptr, nullptr, &width, nullptr);
        needs = std::max(needs, width + separator);
    }
    return needs;
}

// An entry's text wider than the part of the entry that shows it.
inline void CheckEntryText(Gtk::Entry& entry, std::vector<std::string>& faults)
{
    Glib::RefPtr<Gdk::Window> text = entry.get_text_window();
    if (!text || entry.get_text().empty())
        return;
    int shownWidth = 0, shownHeight = 0;
    text->get_size(shownWidth, shownHeight);
    const GtkBorder* border = gtk_entry_get_inner_border(entry.gobj());
    const int inner = border != nullptr ? border->left + border->right : 4;
    int width = 0, height = 0;
    entry.get_layout()->get_pixel_size(width, height);
    if (width + inner > shownWidth)
        faults.push_back(Shortage(NameOf(entry) + " text", width + inner, shownWidth));
}

// Every part of the shown window that shows less than it holds.
inline std::vector<std::string> CutParts(Gtk::Window& window)
{
    gui::Settle();
    std::vector<std::string> faults;
    const std::string title = window.get_title().raw();

    const int titleNeeds = gui::BoldTitleWidth(window) + TitleBarButtons;
    if (window.get_width() < titleNeeds)
        faults.push_back(Shortage("title \"" + title + "\"", titleNeeds, window.get_width()));
    const bool spansScreen = window.get_width() >= window.get_screen()->get_width();

    for (Gtk::Widget* widget : gui::FindWidgets<Gtk::Widget>(window)) {
        if (!widget->is_drawable())
            continue;
        const Gtk::Allocation has = widget->get_allocation();
        GtkRequisition asks = {0, 0};
        gtk_widget_get_child_requisition(widget->gobj(), &asks);
        Gtk::ScrolledWindow* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget->get_parent());
        if (scroller != nullptr) {
            // A list scrolls down through its rows, but sideways only when
            // the window could not be made wider.
            const Gtk::Adjustment* across = scroller->get_hadjustment();
            if (!spansScreen && across->get_upper() > across->get_page_size())
                faults.push_back(Shortage(NameOf(*widget) + " shown without scrolling sideways",
                                          static_cast<int>(across->get_upper()),
                                          static_cast<int>(across->get_page_size())));
        } else {
            if (has.get_width() < asks.width)
                faults.push_back(Shortage(NameOf(*widget) + " width", asks.width, has.get_width()));
            if (has.get_height() < asks.height)
                faults.push_back(Shortage(NameOf(*widget) + " height", asks.height, has.get_height()));
        }
        if (Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(widget))
            CheckEntryText(*entry, faults);
        if (Gtk::TreeView* view = dynamic_cast<Gtk::TreeView*>(widget))
            for (Gtk::TreeViewColumn* column : view->get_columns()) {
                if (!column->get_visible())
                    continue;
                const int needs = ColumnNeeds(*view, *column);
                if (column->get_width() < needs)
                    faults.push_back(Shortage("column \"" + column->get_title().raw() + "\"", needs,
                                              column->get_width()));
            }
    }
    for (std::string& fault : faults)
        fault = title + ": " + fault;
    return faults;
}

}  // namespace layout
