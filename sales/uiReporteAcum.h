// The window "Reporte de acumulados": the totals of an accumulated-sales
// report as a tree (group, then section and item, or article), with names
// from the lookups, and their printout. Built complete from the totals a
// report setup summed; it changes nothing and reads no record file itself.
#ifndef QVX_SALES_UIREPORTEACUM_H
#define QVX_SALES_UIREPORTEACUM_H

#include "base/DateTime.h"
#include "sales/AccumulatedTotals.h"
#include "ui/uiWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <string>

class uiReporteAcum : public uiWindow
{
public:
    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(group);
            add(name);
            add(detail);
            add(quantity);
            add(amount);
            add(colour);
            add(filler);
        }
        ~ModelColumns() override = default;

        Gtk::TreeModelColumn<Glib::ustring> group;
        // Families: the section, "Todas las familias"; articles: the code,
        // "Todos los artículos".
        Gtk::TreeModelColumn<Glib::ustring> name;
        // Families: the item, "Todas las subfamilias"; articles: the
        // description, or empty.
        Gtk::TreeModelColumn<Glib::ustring> detail;
        Gtk::TreeModelColumn<double> quantity;
        Gtk::TreeModelColumn<double> amount;
        Gtk::TreeModelColumn<Gdk::Color> colour;  // of the two number columns
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };

    // The family report: by date or by cashier, or consolidated over the
    // range (by date only).
    uiReporteAcum(bool byDate, const FamilyTotalsByGroup& totals, const Date& from, const Date& to,
                  bool consolidated);
    // The article report: by date, or consolidated.
    uiReporteAcum(const ArticleTotalsByGroup& totals, const Date& from, const Date& to, bool consolidated);
    ~uiReporteAcum() override;

    // The text of a group: its date ("5 Marzo, 2024") or its cashier's name;
    // empty in a consolidated report, which neither shows nor prints it.
    Glib::ustring GroupText(uint32_t group) const;
    static Glib::ustring DateText(PackedDate date);

    // One print line of the five texts (Windows character set), in the
    // report's columns; its length is kept for the rules.
    std::string FormatLine(const std::string& group, const std::string& name, const std::string& detail,
                           const std::string& quantity, const std::string& amount);

    void OnPrint();

private:
    void Setup();
    void SetupColumns(const Glib::ustring& first, const Glib::ustring& second, const Glib::ustring& third);
    void AppendNumberColumn(const Glib::ustring& title, const Gtk::TreeModelColumn<double>& column,
                            const Glib::ustring& format);
    Gtk::TreeModel::Row PrependRow(const Gtk::TreeModel::Row* parent);
    void FillFamilies(const FamilyTotalsByGroup& totals);
    void FillArticles(const ArticleTotalsByGroup& totals);
    // Under the page header: the subtitle with the range.
    void PrintSubtitle();
    std::string ColumnTitles();
    // One line of a row's texts and numbers.
    std::string RowLine(const Gtk::TreeModel::Row& row, const std::string& detail);

    // Widgets, in the order of construction.
    Gtk::VBox mainBox;
    Gtk::ScrolledWindow scrolledWindow;
    Gtk::TreeView treeView;
    Gtk::HButtonBox buttonBox;
    Gtk::Button closeButton;
    Gtk::Button printButton;
    ModelColumns columns;
    Glib::RefPtr<Gtk::TreeStore> model;
    Gdk::Color white, black, blue;

    // The report's mode.
    bool byDate;
    bool articles;
    bool consolidated;
    Date from, to;

    // Printing: the length of the last formatted line.
    size_t lineLength = 0;
};

#endif
