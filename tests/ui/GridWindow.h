// A window with a grid of every column kind over one list store, built the
// way the program's editors build theirs: columns first, then the store.
#pragma once

#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>

#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/uiComboColumn.h"
#include "ui/uiGridColumns.h"
#include "ui/uiWindow.h"

// Declares one column of each kind for the grid, and the order of the add calls fixes the model's
// column numbers: flag 0, text 1, amount 2, number 3, choice 4. The fields are built before this
// body runs, so each add gets a built column.
struct GridRecord : public Gtk::TreeModelColumnRecord
{
    GridRecord()
    {
        add(flag);
        add(text);
        add(amount);
        add(number);
        add(choice);
    }
    Gtk::TreeModelColumn<bool> flag;
    Gtk::TreeModelColumn<Glib::ustring> text;
    Gtk::TreeModelColumn<Numerics::uiAmount> amount;
    Gtk::TreeModelColumn<double> number;
    Gtk::TreeModelColumn<Glib::ustring> choice;
};

// Plain values for one row. Amount is a double that the constructor wraps in Numerics::uiAmount,
// and text and choice are C strings stored as Glib::ustring.
struct GridRow
{
    bool flag;
    const char* text;
    double amount;
    double number;
    const char* choice;
};

class GridWindow
{
public:
    explicit GridWindow(const std::vector<GridRow>& rows)
    {
        // The store exists only from here on, after every column member has already been built
        // with `store` still empty.
        store = Gtk::ListStore::create(record);
        for (const GridRow& values : rows) {
            Gtk::TreeModel::Row row = *store->append();
            row[record.flag] = values.flag;
            row[record.text] = values.text;
            row[record.amount] = Numerics::uiAmount(values.amount);
            row[record.number] = values.number;
            row[record.choice] = values.choice;
        }
        // The columns are appended after the model is set, and in the same order as GridRecord
        // adds its columns.
        view.set_model(store);
        view.append_column(flagColumn);
        view.append_column(textColumn);
        view.append_column(amountColumn);
        view.append_column(numberColumn);
        view.append_column(choiceColumn);
        window.add(view);
        window.set_default_size(600, 200);
        window.Run(false);
        gui::WaitForRows(view, textColumn);
    }
    // Closing in the destructor ends each test's window with the object, even when an assertion
    // returns early.
    ~GridWindow() { window.Close(); }

    // Index counts from 0 in the order of the rows given to the constructor, and must be less than
    // their number.
    Gtk::TreeModel::Row Row(int index) { return store->children()[index]; }
    Glib::ustring Text(int index) { return Row(index)[record.text]; }
    // Unwraps the stored uiAmount to the double the tests compare with GridRow::amount.
    double Amount(int index) { return Numerics::uiAmount(Row(index)[record.amount]).amount.Value(); }
    double Number(int index) { return Row(index)[record.number]; }
    bool Flag(int index) { return Row(index)[record.flag]; }
    Glib::ustring Choice(int index) { return Row(index)[record.choice]; }

    // Declared before the columns because members are built in declaration order, and each column
    // takes one of record's fields.
    GridRecord record;
    Glib::RefPtr<Gtk::ListStore> store;
    uiBoolColumn flagColumn{"Desact", store, record.flag};
    uiTextColumn textColumn{"Descripci\xC3\xB3n", store, record.text};
    uiAmountColumn amountColumn{"Precio", store, record.amount};
    uiDoubleColumn numberColumn{"Cantidad", store, record.number};
    uiComboColumn<char> choiceColumn{"Tipo", store, record.choice};
    uiWindow window;
    Gtk::TreeView view;
};
