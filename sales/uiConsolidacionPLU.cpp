/*
 * Shows the article accumulators received from the registers as a two-level tree, each register
 * above its articles, ending in a grand-total row, and drives receiving, confirming and printing
 * them. Load rereads the folders into received, clears the model and calls Refresh, which only
 * appends. OnReceive clears the model itself, so the message rows added during its loop stay above
 * the rebuilt rows. LinkStatus is static and reaches the dialog through ArticleStatusDialog, the
 * global given to the base window.
 */
#include "sales/uiConsolidacionPLU.h"

#include "base/Errors.h"
#include "base/Numerics.h"
#include "base/TextConversion.h"
#include "link/uiChooseNodes.h"
#include "sales/SectionNames.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportListing.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

namespace {

// The dialog the link's progress texts go to.
uiReceivedSalesWindow* ArticleStatusDialog = nullptr;

const char* const ArticleWindowTitle = "Consolidaci\xA2" "n de acumulados de art\xA1" "culos";  // Consolidación, artículos

// Quantity text for the printout, with three decimals: 2.5 gives "2.500".
std::string ReceivedQuantityText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string ReceivedAmountText(double value)
{
    return Numerics::Amount(value).ToString().raw();
}

// A numeric column shown with its decimals ("%.3f" of a quantity, "%.2f" of
// an amount).
void AppendNumberColumn(Gtk::TreeView& view, const char* title, const Gtk::TreeModelColumn<double>& value,
                        int decimals)
{
    // Like the family window's number column without the colour; the view owns the managed column
    // and renderer.
    Gtk::TreeViewColumn* column = Gtk::manage(new Gtk::TreeViewColumn(title));
    Gtk::CellRendererText* cell = Gtk::manage(new Gtk::CellRendererText);
    cell->property_xalign() = 1.0;
    column->pack_start(*cell, true);
    // The model column is captured by reference and must outlive the view; the callers pass
    // members of the window.
    column->set_cell_data_func(*cell, [cell, &value, decimals](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>((*row)[value]));
        cell->property_text() = text;
    });
    view.append_column(*column);
}

}  // namespace

uiConsolidacionPLU::uiConsolidacionPLU()
    : uiReceivedSalesWindow(ArticleWindowTitle, "C_onfirmar y borrar en caja", Gtk::SELECTION_SINGLE,
                            ArticleStatusDialog)
{
    model = Gtk::TreeStore::create(columns);
    treeView.set_model(model);
    SetupColumns();

    // cplu.f and stock.f are opened (or recovered) now, with their warnings;
    // the consolidation takes them from the registry when it writes them.
    GetDataFile<ConsolidadoPLU>(true);
    GetDataFile<StockPLU>(true);

    // What earlier runs received and did not book is kept in its folders.
    Load();
}

void uiConsolidacionPLU::SetupColumns()
{
    AppendTextColumn("Caja", columns.Caja, 1.0);
    AppendTextColumn(OemToUtf8("N\xA3" "mero"), columns.Numero, 1.0);               // Número
    AppendTextColumn(OemToUtf8("Descripci\xA2" "n"), columns.Descripcion, 0.0);     // Descripción
    AppendNumberColumn(treeView, "Cantidad", columns.Cantidad, 3);
    AppendNumberColumn(treeView, "Monto", columns.Monto, 2);
    AppendTextColumn("", columns.filler, 0.0);
}

void uiConsolidacionPLU::Load()
{
    LoadArticleFolders(received);
    // Refresh only appends, so the model is cleared first; calling Refresh alone would duplicate
    // the rows.
    model->clear();
    Refresh();
}

void uiConsolidacionPLU::Refresh()
{
    // Grand totals over every register shown.
    Numerics::Quantity totalQuantity(0);
    Numerics::Amount totalAmount(0);
    for (const auto& item : received) {
        const ReceivedArticles& entry = item.second;
        const char* kind = nullptr;
        const std::string problem = ArticleFolderProblem(entry, kind);
        // Registers with neither sales nor a problem get no row.
        if (entry.sales.empty() && problem.empty())
            continue;

        // The register; one that is not confirmed as it stands says why.
        const Glib::ustring caja = std::to_string(item.first);
        Gtk::TreeRow top = *model->append();
        top[columns.Caja] = caja;
        // A register with a problem shows its kind in the Numero column and the reason in
        // Descripcion.
        top[columns.Numero] = problem.empty() ? OemToUtf8("Todos los art\xA1" "culos") : Glib::ustring(kind);
        top[columns.Descripcion] = OemToUtf8(problem);

        // Its articles, in the order of their codes' text.
        Numerics::Quantity quantity(0);
        Numerics::Amount amount(0);
        // Codes sort as text, so "10" comes before "9".
        for (const auto& article : entry.sales) {
            Gtk::TreeRow row = *model->append(top.children());
            row[columns.Caja] = caja;
            row[columns.Numero] = article.first;
            // An article missing from the PLU records shows the not-found text.
            row[columns.Descripcion] = ArticleDescription(article.first);
            row[columns.Cantidad] = article.second.quantity.Value();
            row[columns.Monto] = article.second.amount.Value();
            quantity += article.second.quantity;
            amount += article.second.amount;
        }
        // Register totals: articles of 2.000/10.00 and 1.500/5.50 give 3.500/15.50, which also add
        // into the grand total.
        top[columns.Cantidad] = quantity.Value();
        top[columns.Monto] = amount.Value();
        totalQuantity += quantity;
        totalAmount += amount;
    }
    // The total row is always added, with zeros when no register is shown.
    Gtk::TreeRow total = *model->append();
    total[columns.Caja] = "Total";
    total[columns.Cantidad] = totalQuantity.Value();
    total[columns.Monto] = totalAmount.Value();
}

void uiConsolidacionPLU::ShowStatus(unsigned node)
{
    // Node 0 clears the label.
    registerLabel.set_text(node == 0 ? std::string() : "Caja " + std::to_string(node));
}

void uiConsolidacionPLU::LinkStatus(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowLinkStatus(ArticleStatusDialog, format, args);
    va_end(args);
}

void uiConsolidacionPLU::AddMessageRow(unsigned node, const char* kind, const std::string& message)
{
    Gtk::TreeRow row = *model->append();
    row[columns.Caja] = std::to_string(node);
    // Message rows carry only texts; their number columns stay unset.
    row[columns.Numero] = kind;
    row[columns.Descripcion] = OemToUtf8(message);
}

void uiConsolidacionPLU::OnReceive()
{
    // The registers; none chosen changes nothing.
    std::set<unsigned> chosen;
    {
        uiChooseNodes chooser(false);
        chooser.Run(true);
        chosen = chooser.ChosenNodes;
    }
    // No register chosen leaves everything as it was.
    if (chosen.empty())
        return;

    // The folders are reread so that receptions add to what the folders hold.
    LoadArticleFolders(received);
    model->clear();
    BeginBusy(keepSensitive);

    // Register by register; what one says comes first in the tree.
    for (unsigned node : chosen) {
        ShowStatus(node);
        // What arrives is added into received; the tree is rebuilt only after the loop.
        const ArticleReception outcome = ReceiveArticles(node, &uiConsolidacionPLU::LinkStatus, received);
        // A folder that could not be created gets a box and no row.
        if (!outcome.uncreatedFolder.empty())
            ShowInfo("No se pudo crear %s", outcome.uncreatedFolder.c_str());
        else if (!outcome.message.empty())
            AddMessageRow(node, outcome.error ? "Error" : "Advertencia", outcome.message);
    }

    ShowStatus(0);
    // The rebuilt rows go below the message rows added in the loop.
    Refresh();
    EndBusy(keepSensitive);
}

void uiConsolidacionPLU::OnConfirm()
{
    BeginBusy(keepSensitive);
    // The callback shows each register as ConfirmArticles reaches it.
    const std::map<unsigned, ArticleResult> results =
        ConfirmArticles(received, [this](unsigned node) { ShowStatus(node); }, &uiConsolidacionPLU::LinkStatus);
    ShowStatus(0);

    // No results means nothing to book; the tree is left as it is.
    if (results.empty()) {
        ShowInfo("No hay nodos para consolidar");
        EndBusy(keepSensitive);
        return;
    }
    std::string summary;
    bool stockChanged = false;
    for (const auto& result : results) {
        // One line per register, in node order, for example "Caja 3: " followed by its text.
        summary += "Caja " + std::to_string(result.first) + ": " + result.second.text + "\n";
        stockChanged = stockChanged || result.second.stockChanged;
    }
    // The stock note is added once if any register changed stock.
    if (stockChanged)
        summary += "Stock actualizado.";
    // Busy ends before the summary box is shown.
    EndBusy(keepSensitive);
    ShowInfo("%s", summary.c_str());

    // The registers booked leave the tree; the others stay as their folders say.
    Load();
}

std::string uiConsolidacionPLU::FormatLine(const std::string& caja, const std::string& numero,
                                           const std::string& descripcion, const std::string& cantidad,
                                           const std::string& monto)
{
    // Header and body lines share these five fields so the columns line up.
    return FormatListingLine(
        {{caja, 5, true}, {numero, 15, true}, {descripcion, 23, false}, {cantidad, 12, true}, {monto, 12, true}});
}

void uiConsolidacionPLU::OnPrint()
{
    // The watch cursor is restored on both paths, whether the listing begins or not.
    SetWatchCursor(*this);
    ReportListing listing("Acumulados de Art\xA1" "culos",  // Artículos
                          FormatLine("Caja", OemToAnsi("N\xA3" "mero").raw(), OemToAnsi("Descripci\xA2" "n").raw(),
                                     "Cantidad", "Monto"));
    if (listing.Begin("Corvana: Consolidacion de Articulos")) {
        // Each register's articles, then its total; the last row is the
        // grand total.
        for (const Gtk::TreeRow& top : model->children()) {
            for (const Gtk::TreeRow& row : top.children())
                listing.Line(FormatLine(AnsiOf(row[columns.Caja]), AnsiOf(row[columns.Numero]),
                                        AnsiOf(row[columns.Descripcion]), ReceivedQuantityText(row[columns.Cantidad]),
                                        ReceivedAmountText(row[columns.Monto])));
            // A top row with an empty Numero, such as the grand total, prints no "Total" label;
            // register rows print theirs with the register's totals.
            const Glib::ustring numero = top[columns.Numero];
            listing.TotalLine(FormatLine(AnsiOf(top[columns.Caja]), numero.empty() ? "" : "Total", "",
                                         ReceivedQuantityText(top[columns.Cantidad]),
                                         ReceivedAmountText(top[columns.Monto])));
        }
        listing.End();
    }
    SetNormalCursor(*this);
}
