// Tree-view columns through which the user edits a cell of a list store in
// place. When an edit ends each column emits its own signal_changed with the
// row's path (in text form), the old and the new value, the new value by
// reference so that handlers can correct or refuse it; only then is the new
// value, as the handlers left it, stored in the row found again by its path.
//
// A column holds references to its owner's list-store handle and model
// column: the owner keeps both alive as long as the column, and may create
// the store after constructing the column (the handle is read only when an
// edit ends). Titles are UTF-8.
#pragma once

#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeviewcolumn.h>

#include "base/Numerics.h"

// Stores the value in the row that now has the path, if any row has it.
template <typename Value>
void StoreInRowAt(const Glib::RefPtr<Gtk::ListStore>& model, const Glib::ustring& path,
                  const Gtk::TreeModelColumn<Value>& column, const Value& value)
{
    if (!model)
        return;
    Gtk::TreeModel::iterator row = model->get_iter(path);
    if (row)
        (*row)[column] = value;
}

// A number typed into a cell: read as Numerics::ParseNumber reads it, with a
// decimal comma taken for the point ("1,5" is 1.5), as Spanish keyboards
// give it; the first point or comma is the decimal mark, there are no
// thousands separators. Whatever follows the number is ignored, and a text
// that does not begin with one reads 0. Cells show numbers with a point.
double ParseTypedNumber(const Glib::ustring& text);

// The same number, when the text begins with one (after blanks and a sign);
// false for a text that does not ("abc", "", "-"), which no numeric cell
// stores.
bool ReadTypedNumber(const Glib::ustring& text, double& value);

// The steps every column drawn as editable text takes when it is built: the
// title, the renderer packed to expand and editable, its cell-data function
// and its editing-started and edited handlers.
void SetUpEditableText(Gtk::TreeViewColumn& column, Gtk::CellRendererText& renderer,
                       const Glib::ustring& title,
                       const Gtk::TreeViewColumn::SlotCellData& cellData,
                       const sigc::slot<void, Gtk::CellEditable*, const Glib::ustring&>& started,
                       const sigc::slot<void, const Glib::ustring&, const Glib::ustring&>& edited);

// Takes the column out of the tree view that shows it, if any. Every column
// here does so as it is destroyed: an editor's columns go before the view of
// the window they belong to, which would otherwise go on drawing them, with
// renderers that are gone, until it is destroyed itself.
void LeaveTreeView(Gtk::TreeViewColumn& column);

// A check box; every toggle emits the new state.
class uiBoolColumn : public Gtk::TreeViewColumn
{
public:
    uiBoolColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                 Gtk::TreeModelColumn<bool>& column);
    ~uiBoolColumn() override;

    // (path, new state)
    sigc::signal<void, const Glib::ustring&, bool&> signal_changed;

private:
    void OnCellData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row);
    void OnToggled(const Glib::ustring& path);

    Glib::RefPtr<Gtk::ListStore>& model;
    Gtk::TreeModelColumn<bool>& modelColumn;
    Gtk::CellRendererToggle renderer;
};

// A text; emits only when the confirmed text differs from the cell's.
class uiTextColumn : public Gtk::TreeViewColumn
{
public:
    uiTextColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                 Gtk::TreeModelColumn<Glib::ustring>& column);
    ~uiTextColumn() override;

    void SetEditable(bool editable);
    void AlignRight();
    // Decimal text of a number, and a typed text back to a number: leading
    // blanks, a sign and digits up to the first other character; 0 without
    // digits. A negative number wraps as unsigned; beyond the int range the
    // value stops at its limit.
    Glib::ustring FromUnsigned(unsigned value) const;
    unsigned ToUnsigned(const Glib::ustring& text) const;

    // (path, old text, new text)
    sigc::signal<void, const Glib::ustring&, const Glib::ustring&, Glib::ustring&> signal_changed;

private:
    void OnCellData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row);
    void OnEditingStarted(Gtk::CellEditable* editable, const Glib::ustring& path);
    void OnEdited(const Glib::ustring& path, const Glib::ustring& text);

    Glib::RefPtr<Gtk::ListStore>& model;
    Gtk::TreeModelColumn<Glib::ustring>& modelColumn;
    Gtk::CellRendererText renderer;
    Glib::ustring startText;
};

// A money amount with 2 decimals; emits only when the confirmed amount
// differs from the cell's beyond the amount's tolerance. A text that is no
// number reaches the handlers as a NaN, as a typed "nan" does, so that they
// refuse it as they refuse any value out of their range; it is never stored,
// and without a handler to put a number the old amount stays.
class uiAmountColumn : public Gtk::TreeViewColumn
{
public:
    uiAmountColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                   Gtk::TreeModelColumn<Numerics::uiAmount>& column);
    ~uiAmountColumn() override;

    // (path, old amount, new amount)
    sigc::signal<void, const Glib::ustring&, const Numerics::uiAmount&, Numerics::uiAmount&> signal_changed;

private:
    void OnCellData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row);
    void OnEditingStarted(Gtk::CellEditable* editable, const Glib::ustring& path);
    void OnEdited(const Glib::ustring& path, const Glib::ustring& text);

    Glib::RefPtr<Gtk::ListStore>& model;
    Gtk::TreeModelColumn<Numerics::uiAmount>& modelColumn;
    Gtk::CellRendererText renderer;
    Numerics::uiAmount startValue;
};

// A plain number shown with 6 decimals; emits only when the confirmed value
// differs exactly from the shown one (a NaN always differs). A text that is
// no number reaches the handlers as a NaN and is never stored, as in the
// amount column.
class uiDoubleColumn : public Gtk::TreeViewColumn
{
public:
    uiDoubleColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                   Gtk::TreeModelColumn<double>& column);
    ~uiDoubleColumn() override;

    // The cell's text: "%.6f", or 6 decimals of mantissa for a magnitude too
    // large for the cell's 72 characters.
    static Glib::ustring Format(double value);

    // (path, old value, new value)
    sigc::signal<void, const Glib::ustring&, double, double&> signal_changed;

private:
    void OnCellData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row);
    void OnEditingStarted(Gtk::CellEditable* editable, const Glib::ustring& path);
    void OnEdited(const Glib::ustring& path, const Glib::ustring& text);

    Glib::RefPtr<Gtk::ListStore>& model;
    Gtk::TreeModelColumn<double>& modelColumn;
    Gtk::CellRendererText renderer;
    double startValue = 0;
};
