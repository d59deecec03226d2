/*
 * Builds the window every grid editor shares and the helpers that fill its list. RowValues
 * collects a row's cells as GValues, then stores them in one list-store call. A load fills a fresh
 * store while the view shows nothing (BeginLoading/EndLoading). The whole list kept for the empty
 * filter is watched for any row change. Printing walks the rows shown.
 */
#include "editors/uiTableEditor.h"

#include <cstdio>

#include <gdk/gdkkeysyms.h>
#include <gdkmm/color.h>

#include "base/TextConversion.h"
#include "ui/ReportListing.h"
#include "ui/WidgetHelpers.h"

uiTableEditorFrame::uiTableEditorFrame(const TableEditorLayout& layout)
    : box(false, 5),
      searchRow(false, 5),
      searchButton("B_uscar", true),
      bottomRow(false, 5),
      countNoun(layout.countNoun),
      openWidth(layout.width),
      openHeight(layout.height)
{
    set_title(OemToUtf8(layout.title));
    set_border_width(5);
    set_default_size(layout.width, layout.height);
    if (layout.maximised)
        maximize();
    add(box);

    // Search row: entry and button, above the list.
    if (countNoun != nullptr || layout.searchWithoutCount) {
        searchRow.pack_start(searchEntry, Gtk::PACK_EXPAND_WIDGET);
        searchRow.pack_start(searchButton, Gtk::PACK_SHRINK);
        box.pack_start(searchRow, Gtk::PACK_SHRINK);
        searchButton.signal_clicked().connect(sigc::mem_fun(*this, &uiTableEditorFrame::OnSearch));
        searchEntry.signal_key_release_event().connect(sigc::mem_fun(*this, &uiTableEditorFrame::OnSearchKey),
                                                      false);
    }

    // The list, taking the spare height.
    PackScrolledList(box, scroller);
    scroller.add(view);
    view.set_rules_hint(true);
    view.set_enable_search(layout.typeAheadSearch);
    view.get_selection()->set_mode(Gtk::SELECTION_SINGLE);

    // Buttons at the bottom, with the count label at their left when there
    // is a search.
    if (countNoun != nullptr) {
        countLabel.modify_fg(Gtk::STATE_NORMAL, Gdk::Color("dark red"));
        bottomRow.pack_start(countLabel, Gtk::PACK_SHRINK);
        bottomRow.pack_start(buttonRow, Gtk::PACK_EXPAND_WIDGET);
        box.pack_start(bottomRow, Gtk::PACK_SHRINK);
    } else {
        box.pack_start(buttonRow, Gtk::PACK_SHRINK);
    }
}

uiTableEditorFrame::~uiTableEditorFrame() = default;

RowValues::~RowValues()
{
    // Each GValue was initialised in Take, so each is unset exactly once here, releasing whatever
    // it holds.
    for (GValue& value : values)
        g_value_unset(&value);
}

void RowValues::Take(int column, const Glib::ValueBase& value)
{
    // The cell's value goes into a GValue of its own type, so the caller's temporary can go.
    // columns and values grow together and stay index-matched.
    GValue copy = G_VALUE_INIT;
    g_value_init(&copy, G_VALUE_TYPE(value.gobj()));
    g_value_copy(value.gobj(), &copy);
    columns.push_back(column);
    values.push_back(copy);
}

Gtk::TreeModel::iterator RowValues::AppendTo(const Glib::RefPtr<Gtk::ListStore>& store)
{
    GtkTreeIter row;
    // Position -1 appends. The row is inserted with every cell already set, in one call rather
    // than one set per cell.
    gtk_list_store_insert_with_valuesv(store->gobj(), &row, -1, columns.data(), values.data(),
                                       static_cast<gint>(values.size()));
    return Gtk::TreeModel::iterator(GTK_TREE_MODEL(store->gobj()), &row);
}

void RowValues::InsertInto(const Glib::RefPtr<Gtk::ListStore>& store, int position)
{
    GtkTreeIter row;
    gtk_list_store_insert_with_valuesv(store->gobj(), &row, position, columns.data(), values.data(),
                                       static_cast<gint>(values.size()));
}

void RowValues::WriteTo(const Glib::RefPtr<Gtk::ListStore>& store, const Gtk::TreeModel::iterator& row)
{
    // The iterator is copied because the C call takes a non-const GtkTreeIter.
    GtkTreeIter iter = *row.gobj();
    gtk_list_store_set_valuesv(store->gobj(), &iter, columns.data(), values.data(),
                               static_cast<gint>(values.size()));
}

void uiTableEditorFrame::UseColumns(const Gtk::TreeModelColumnRecord& columns)
{
    // BeginLoading rebuilds the store from this record, so UseColumns must run before any load.
    columnRecord = &columns;
    store = Gtk::ListStore::create(columns);
    view.set_model(store);
}

void uiTableEditorFrame::AppendFiller(const Gtk::TreeModelColumn<Glib::ustring>& filler)
{
    view.append_column("", filler);
}

void uiTableEditorFrame::UseFixedHeightRows()
{
    for (Gtk::TreeViewColumn* column : view.get_columns()) {
        // Fixed-height mode needs every column to use fixed sizing, so each column is first fitted
        // to its own width.
        FitColumnTo(view, *column, {});
        column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    }
    view.set_fixed_height_mode(true);
}

void uiTableEditorFrame::AppendNumberColumn(const Glib::ustring& title,
                                            const Gtk::TreeModelColumn<unsigned>& number)
{
    int columns = view.append_column(title, number);
    view.get_column(columns - 1)->get_first_cell_renderer()->property_xalign() = 1.0;
}

void uiTableEditorFrame::SetButtons(std::initializer_list<Gtk::Button*> buttons)
{
    FillButtonRow(buttonRow, buttons);
}

Gtk::TreeModel::iterator uiTableEditorFrame::SelectedRow()
{
    return view.get_selection()->get_selected();
}

void uiTableEditorFrame::ShowRow(const Gtk::TreeModel::iterator& row)
{
    Gtk::TreePath path = store->get_path(row);
    view.scroll_to_row(path);
    view.get_selection()->select(row);
}

void uiTableEditorFrame::ShowCount(uint32_t shown, uint32_t total)
{
    if (countNoun == nullptr)
        return;
    char text[100];
    // For example, 2 shown of 7 gives "2 <noun>s de 7.", while 0 and 1 take no "s". A longer text
    // is cut to the buffer.
    std::snprintf(text, sizeof text, "%u %s%s de %u.", shown, countNoun, shown > 1 ? "s" : "", total);
    countLabel.set_text(OemToUtf8(text));
}

void uiTableEditorFrame::BeginLoading()
{
    SetWatchCursor(*this);
    // A view over the store would follow every row added one by one, and a
    // store dropped whole is gone faster than one emptied row by row.
    view.unset_model();
    // Any store dropped here stays alive while wholeList still holds it.
    store = Gtk::ListStore::create(*columnRecord);
}

void uiTableEditorFrame::EndLoading()
{
    view.set_model(store);
    SetNormalCursor(*this);
}

void uiTableEditorFrame::KeepWholeList(Glib::RefPtr<Gtk::ListStore> list, uint64_t changes)
{
    // The previous list's watches are disconnected and the touched flag is cleared before the new
    // list is watched.
    ForgetWholeList();
    wholeList = list;
    wholeListChanges = changes;
    // sigc::hide drops each signal's arguments (path, iterator, new order), so one lambda serves
    // all four signals.
    auto touched = [this]() { wholeListTouched = true; };
    wholeListWatches = {
        list->signal_row_changed().connect(sigc::hide(sigc::hide(touched))),
        list->signal_row_inserted().connect(sigc::hide(sigc::hide(touched))),
        list->signal_row_deleted().connect(sigc::hide(touched)),
        list->signal_rows_reordered().connect(sigc::hide(sigc::hide(sigc::hide(touched)))),
    };
}

void uiTableEditorFrame::ForgetWholeList()
{
    for (sigc::connection& watch : wholeListWatches)
        watch.disconnect();
    wholeListWatches.clear();
    wholeListTouched = false;
    wholeList.reset();
}

void uiTableEditorFrame::ShowWholeList(uint32_t total)
{
    // The model is unset and set again so the view takes the kept list afresh, as after a load.
    view.unset_model();
    store = wholeList;
    view.set_model(store);
    ShowCount(static_cast<uint32_t>(store->children().size()), total);
}

void uiTableEditorFrame::OnSearch()
{
    Search(searchEntry.get_text());
}

bool uiTableEditorFrame::OnSearchKey(GdkEventKey* event)
{
    // Returning false lets the entry handle the key as well.
    if (event->keyval == GDK_Return || event->keyval == GDK_KP_Enter)
        OnSearch();
    return false;
}

void uiTableEditorFrame::OnAccept()
{
    Close();
}

void uiTableEditorFrame::on_show()
{
    // The size is set before the base show, so the window opens at it.
    OpenLargeEnough(*this, openWidth, openHeight, &view);
    uiWindow::on_show();
}

void uiTableEditorFrame::PrintListing(const ListingLayout& layout,
                                      const std::function<std::string(const Gtk::TreeModel::Row&)>& lineOf)
{
    ReportListing listing(layout.title, layout.headings);
    // A document that cannot start prints nothing.
    if (!listing.Begin(layout.documentName))
        return;
    // Only the rows in the store are printed, in store order: the current search's rows, not the
    // whole file.
    for (const Gtk::TreeModel::Row& row : store->children())
        listing.Line(lineOf(row));
    listing.End();
}
