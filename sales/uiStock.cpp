/*
 * Fills the stock values grid from stock.f and writes each accepted cell edit straight back to it.
 * Every edit handler goes through EditStock. EditStock reads the row's record again, judges the
 * typed value against the stored one, then writes and flushes the record through PutStock; after a
 * failed flush it refreshes the whole row from stock.f. FillRow builds rows from ShownStock, and
 * the printout runs the rows shown through FormatLine.
 */
#include "sales/uiStock.h"

#include "base/TextConversion.h"
#include "editors/BottleLinks.h"
#include "editors/EditOutcome.h"
#include "editors/EditorInput.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportListing.h"

#include <cmath>
#include <cstdio>

namespace
{

// Three decimals for the printout, e.g. 2.5 prints as 2.500; snprintf cuts any longer text to the
// buffer.
std::string ValueText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

uiStock::uiStock()
    : uiStockList("Valores de Stock"),
      minimumColumn(OemToUtf8("Stock M\xA1nimo"), store, columns.minimum),   // Mínimo
      maximumColumn(OemToUtf8("Stock M\xA0ximo"), store, columns.maximum),   // Máximo
      currentColumn("Stock Actual", store, columns.current)
{
    UseColumns(columns);
    SetupColumns();
    Load("");
    SetUpButtons();
}

uiStock::~uiStock() = default;

void uiStock::SetupColumns()
{
    AppendArticleColumns(columns.code, columns.description);
    view.append_column(minimumColumn);
    view.append_column(maximumColumn);
    view.append_column(currentColumn);
    AppendFiller(columns.filler);
    // Each editable column reports an edit with the old value and a writable new value; the
    // handlers set that new value back when they refuse or change it.
    minimumColumn.signal_changed.connect(sigc::mem_fun(*this, &uiStock::OnMinEdited));
    maximumColumn.signal_changed.connect(sigc::mem_fun(*this, &uiStock::OnMaxEdited));
    currentColumn.signal_changed.connect(sigc::mem_fun(*this, &uiStock::OnCurrentEdited));
}

StockPLU uiStock::ShownStock(const ArticleCode& code) const
{
    StockPLU stock;
    // Anything but Found, an unreadable record included, resets to a fresh record of the code, so
    // no partly read values reach the row.
    if (StockOf(code, stock) != RecordLookup::Found)
        stock = StockPLU(code);
    return stock;
}

void uiStock::FillRow(RowValues& row, const PLU& article)
{
    const StockPLU stock = ShownStock(article.Codigo);
    row[columns.code] = Glib::ustring(CodeText(article));
    row[columns.description] = ShownText(article.Descripcion);
    row[columns.minimum] = stock.Min;
    row[columns.maximum] = stock.Max;
    row[columns.current] = stock.Pos;
}

// ---- edits

bool uiStock::GetRowStock(const Glib::ustring& path, StockPLU& stock)
{
    Gtk::TreeModel::iterator row = store->get_iter(path);
    if (!row)
        return false;
    // Only the code comes from the row; the stock values are read from stock.f.
    const PLU article(Glib::ustring((*row)[columns.code]).c_str());
    // A missing record also goes on: it comes back as zeros with the code, so the first accepted
    // value creates it.
    if (StockOf(article.Codigo, stock) != RecordLookup::Unreadable)
        return true;
    // Nothing made of zeros is written over a record that is there.
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo leer %s: (%s: %s)", ArticleName(article.Codigo).c_str(), error.context, error.text);
    return false;
}

// A value shown stored is on the disk: one flush of stock.f per edit.
uiStock::Put uiStock::PutStock(const StockPLU& stock)
{
    const std::string article = ArticleName(stock.Codigo);
    if (!stockFile->Write(stock)) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo actualizar %s: (%s: %s)", article.c_str(), error.context, error.text);
        return Put::Refused;
    }
    if (stockFile->Flush())
        return Put::Done;
    // Not journalled: the box says the flush alone.
    SayEditOutcome(JournalledEdit::NotFlushed, article, FileName<StockPLU>());
    return Put::NotFlushed;
}

void uiStock::EditStock(const Glib::ustring& path, double oldValue, double& newValue, double StockPLU::*value,
                        const std::function<bool(const StockPLU& stock, double value)>& allowed)
{
    StockPLU stock;
    // A NaN or infinite value, a row that is gone or unreadable, or a value that allowed rejects
    // each puts the old value back without writing.
    if (!std::isfinite(newValue) || !GetRowStock(path, stock) || !allowed(stock, newValue)) {
        newValue = oldValue;
        return;
    }
    // The member pointer picks which of Min, Max or Pos takes the value; the other two keep what
    // was read from the disk.
    stock.*value = newValue;
    switch (PutStock(stock)) {
    case Put::Done:
        return;
    case Put::Refused:
        newValue = oldValue;
        return;
    case Put::NotFlushed:
        break;
    }
    // The row shows what stock.f holds, which may not be what was typed.
    const StockPLU stored = ShownStock(stock.Codigo);
    Gtk::TreeModel::Row row = *store->get_iter(path);
    row[columns.minimum] = stored.Min;
    row[columns.maximum] = stored.Max;
    row[columns.current] = stored.Pos;
    // newValue is what the grid keeps in the edited cell, so it takes the value read back rather
    // than the one typed.
    newValue = stored.*value;
}

// The values compared are those stored, not the other cells of the row.
void uiStock::OnMinEdited(const Glib::ustring& path, double oldValue, double& newValue)
{
    // With a stored maximum of 10, a minimum of 12 or -1 is refused and 10 is taken.
    EditStock(path, oldValue, newValue, &StockPLU::Min,
              [](const StockPLU& stock, double value) { return value >= 0 && value <= stock.Max; });
}

void uiStock::OnMaxEdited(const Glib::ustring& path, double oldValue, double& newValue)
{
    // A maximum equal to the stored minimum is accepted, as is a minimum equal to the maximum.
    EditStock(path, oldValue, newValue, &StockPLU::Max,
              [](const StockPLU& stock, double value) { return value >= 0 && value >= stock.Min; });
}

void uiStock::OnCurrentEdited(const Glib::ustring& path, double oldValue, double& newValue)
{
    // Any finite current stock is accepted, a negative one included.
    EditStock(path, oldValue, newValue, &StockPLU::Pos, [](const StockPLU&, double) { return true; });
}

// ---- printout

std::string uiStock::FormatLine(const std::string& code, const std::string& description, const std::string& minimum,
                                const std::string& maximum, const std::string& current)
{
    // Fixed widths of 15, 23 and three times 10 characters keep the heading and the row lines in
    // the same columns, since both come from this function.
    return FormatListingLine(
        {{code, 15, true}, {description, 23, false}, {minimum, 10, true}, {maximum, 10, true}, {current, 10, true}});
}

void uiStock::OnPrint()
{
    // The heading texts are in code page 850 and are converted to the Windows set, like every row
    // line.
    const ListingLayout listing = {
        "Corvana: Listado de Stock", "Reporte de Stock",
        FormatLine(OemToAnsi("C\xA2" "digo").raw(), OemToAnsi("Descripci\xA2" "n").raw(),  // Código, Descripción
                   OemToAnsi("M\xA1nimo").raw(), OemToAnsi("M\xA0ximo").raw(),             // Mínimo, Máximo
                   OemToAnsi("Posici\xA2" "n").raw())};                                    // Posición
    // For each row, the code text goes as it is, the description from UTF-8 to the Windows set,
    // and the three values through ValueText.
    PrintListing(listing, [this](const Gtk::TreeModel::Row& row) {
        return FormatLine(Glib::ustring(row[columns.code]).raw(), Utf8ToAnsi(row[columns.description]).raw(),
                          ValueText(row[columns.minimum]), ValueText(row[columns.maximum]),
                          ValueText(row[columns.current]));
    });
}
