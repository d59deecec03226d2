/*
 * Lists the articles whose stock record shows a position below their minimum, each with the
 * quantity that brings it back to its maximum. Shows filters each article and stores that quantity
 * in toBuy, and FillRow copies it into the row, so toBuy holds the value of the last article Shows
 * let through. OnPrint walks the shown rows and prints each through FormatLine.
 */
#include "sales/uiOrdenesCompra.h"

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "ui/ReportListing.h"
#include "ui/uiGridColumns.h"

#include <cstdio>

uiOrdenesCompra::uiOrdenesCompra()
    : uiStockList("Ordenes de Compra")
{
    UseColumns(columns);
    SetupColumns();
    Load("");
    SetUpButtons();
}

uiOrdenesCompra::~uiOrdenesCompra() = default;

void uiOrdenesCompra::SetupColumns()
{
    AppendArticleColumns(columns.code, columns.description);
    // "Compra": read only, six decimals.
    Gtk::TreeViewColumn* column = Gtk::manage(new Gtk::TreeViewColumn("Compra"));
    Gtk::CellRendererText* cell = Gtk::manage(new Gtk::CellRendererText);
    cell->property_xalign() = 1.0;
    column->pack_start(*cell, true);
    // The quantity is formatted by uiDoubleColumn::Format each time the cell is drawn, so the
    // stored double keeps its full value for the printout.
    column->set_cell_data_func(*cell, [this, cell](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) {
        cell->property_text() = uiDoubleColumn::Format((*row)[columns.quantity]);
    });
    view.append_column(*column);
    AppendFiller(columns.filler);
}

bool uiOrdenesCompra::Shows(const PLU& article, const SearchFilter& filter) const
{
    if (!uiStockList::Shows(article, filter))
        return false;
    // Strictly below: a stock at its minimum needs nothing.
    StockPLU stock;
    if (StockOf(article.Codigo, stock) != RecordLookup::Found || !(stock.Pos < stock.Min))
        return false;
    // Set inside a const method through the mutable member; for example Pos 3, Min 5, Max 20 gives
    // 17 to buy, while Pos 5 with Min 5 is rejected on the line above.
    toBuy = stock.Max - stock.Pos;
    return true;
}

void uiOrdenesCompra::FillRow(RowValues& row, const PLU& article)
{
    row[columns.code] = Glib::ustring(CodeText(article));
    row[columns.description] = ShownText(article.Descripcion);
    row[columns.quantity] = toBuy;
}

std::string uiOrdenesCompra::FormatLine(const std::string& code, const std::string& description,
                                        const std::string& quantity)
{
    // The code and the quantity are right-aligned, the description left-aligned, in widths of 15,
    // 23 and 10.
    return FormatListingLine({{code, 15, true}, {description, 23, false}, {quantity, 10, true}});
}

void uiOrdenesCompra::OnPrint()
{
    const ListingLayout listing = {
        "Corvana: Ordenes de Compra", "Ordenes de Compra",
        FormatLine(OemToAnsi("C\xA2" "digo").raw(), OemToAnsi("Descripci\xA2" "n").raw(), "Compra")};
    PrintListing(listing, [this](const Gtk::TreeModel::Row& row) {
        char quantity[64];
        // The printout shows three decimals of the stored double, whatever the screen's format
        // shows.
        std::snprintf(quantity, sizeof quantity, "%.3f", static_cast<double>(row[columns.quantity]));
        // The description is converted from UTF-8 for the printer, while the code's bytes are
        // passed as they stand.
        return FormatLine(Glib::ustring(row[columns.code]).raw(), Utf8ToAnsi(row[columns.description]).raw(),
                          quantity);
    });
}
