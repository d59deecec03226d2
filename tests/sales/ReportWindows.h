// Reading what the report viewer shows and running a report setup the way a
// user does: choose, "_Aceptar", read the viewer, "_Cerrar".
#pragma once

#include "SalesReportData.h"

#include "sales/uiReporteAcum.h"
#include "support/GuiTest.h"
#include "ui/uiDate.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <string>
#include <vector>

namespace salesreport {

const char* const ViewerTitle = "Reporte de acumulados";

// One row of the viewer's tree, with its depth (0 for a group).
struct ShownRow {
    int depth = 0;
    std::string group, name, detail;
    double quantity = 0, amount = 0;
    std::string colour;  // "#rrrrggggbbbb", or "" when none is set
};

struct ShownReport {
    bool shown = false;
    Gtk::Window* parent = nullptr;    // the viewer's transient parent
    std::vector<std::string> titles;  // of the view's columns
    std::vector<ShownRow> rows;       // depth first, in the tree's order
};

inline std::string ColourOf(const Gtk::TreeModel::Row& row, int column)
{
    GdkColor* colour = nullptr;
    GtkTreeIter iter = *row.gobj();
    gtk_tree_model_get(GTK_TREE_MODEL(row->get_model_gobject()), &iter, column, &colour, -1);
    if (colour == nullptr)
        return "";
    char text[16];
    std::snprintf(text, sizeof text, "#%04x%04x%04x", colour->red, colour->green, colour->blue);
    gdk_color_free(colour);
    return text;
}

inline void ReadRows(const Gtk::TreeModel::Children& rows, int depth, std::vector<ShownRow>& shown)
{
    uiReporteAcum::ModelColumns columns;
    for (const Gtk::TreeModel::Row& row : rows) {
        ShownRow s;
        s.depth = depth;
        s.group = Glib::ustring(row[columns.group]).raw();
        s.name = Glib::ustring(row[columns.name]).raw();
        s.detail = Glib::ustring(row[columns.detail]).raw();
        s.quantity = row[columns.quantity];
        s.amount = row[columns.amount];
        s.colour = ColourOf(row, columns.colour.index());
        shown.push_back(s);
        ReadRows(row.children(), depth + 1, shown);
    }
}

inline ShownReport ReadViewer(Gtk::Window& viewer)
{
    ShownReport report;
    report.shown = true;
    report.parent = viewer.get_transient_for();
    Gtk::TreeView* view = gui::FindWidgets<Gtk::TreeView>(viewer).at(0);
    for (Gtk::TreeViewColumn* column : view->get_columns())
        report.titles.push_back(column->get_title().raw());
    ReadRows(view->get_model()->children(), 0, report.rows);
    return report;
}

inline Gtk::Widget* FindLabelled(Gtk::Container& window, const std::string& label)
{
    for (Gtk::Button* button : gui::FindWidgets<Gtk::Button>(window))
        if (button->get_label() == label)
            return button;
    return nullptr;
}

// The setup's choices: its range, "Por cajeros" or not, "Consolidado".
struct Choice {
    Date from, to;
    bool byCashier = false;
    bool consolidated = false;
};

inline void Choose(Gtk::Window& setup, const Choice& choice)
{
    std::vector<uiDate*> dates = gui::FindWidgets<uiDate>(setup);
    dates.at(0)->SetDate(choice.from);
    dates.at(1)->SetDate(choice.to);
    if (choice.consolidated)
        dynamic_cast<Gtk::CheckButton*>(FindLabelled(setup, "Consolidado"))->set_active(true);
    if (choice.byCashier)
        dynamic_cast<Gtk::RadioButton*>(FindLabelled(setup, "Por cajeros"))->set_active(true);
}

// Runs the setup modally: the choices, "_Aceptar", then the viewer is read
// and closed with "_Cerrar", which ends the setup's run too.
inline ShownReport RunReport(uiWindow& setup, const Choice& choice)
{
    ShownReport report;
    gui::Script script;
    script.When(
        "the setup", [&]() { return setup.get_visible(); },
        [&]() {
            Choose(setup, choice);
            gui::FindButton(setup, "_Aceptar")->clicked();
        });
    script.When(
        "the viewer", []() { return gui::FindWindow(ViewerTitle) != nullptr; },
        [&]() {
            Gtk::Window* viewer = gui::FindWindow(ViewerTitle);
            report = ReadViewer(*viewer);
            gui::FindButton(*viewer, "_Cerrar")->clicked();
        });
    setup.Run(true);
    EXPECT_TRUE(script.Finished());
    return report;
}

}  // namespace salesreport
