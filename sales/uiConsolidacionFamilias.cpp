/*
 * Shows the family accumulators received from the registers as a four-level tree (register,
 * cashier, family, subfamily), and drives receiving, confirming and printing them. The received
 * map is filled from the folders by Load and added to by receptions, and it is the one source
 * Refresh rebuilds the tree from. Message rows are appended after each rebuild. LinkStatus is
 * static so it can be handed on as a plain function; it reaches the dialog through
 * FamilyStatusDialog, the global that the constructor passes to the base window. OnPrint reads the
 * tree back, not the received map.
 */
#include "sales/uiConsolidacionFamilias.h"

#include "base/TextConversion.h"
#include "link/uiChooseNodes.h"
#include "sales/SectionNames.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportListing.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// The dialog the link's progress texts go to.
uiReceivedSalesWindow* FamilyStatusDialog = nullptr;

const char* const FamilyWindowTitle = "Consolidaci\xA2" "n de acumulados";  // Consolidación

// A numeric column shown with its decimals ("%.3f" of a quantity, "%.2f" of
// an amount) and coloured by the row.
void AppendColouredNumberColumn(Gtk::TreeView& view, const char* title, const Gtk::TreeModelColumn<double>& value,
                                const Gtk::TreeModelColumn<Gdk::Color>& colour, int decimals)
{
    // Gtk::manage gives the column and renderer to the view, which frees them.
    Gtk::TreeViewColumn* column = Gtk::manage(new Gtk::TreeViewColumn(title));
    Gtk::CellRendererText* cell = Gtk::manage(new Gtk::CellRendererText);
    cell->property_xalign() = 1.0;
    column->pack_start(*cell, true);
    column->add_attribute(cell->property_foreground_gdk(), colour);
    // The model column is captured by reference, so it must outlive the view; the callers pass
    // members of the window. Two decimals turn 15.5 into "15.50".
    column->set_cell_data_func(*cell, [cell, &value, decimals](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>((*row)[value]));
        cell->property_text() = text;
    });
    view.append_column(*column);
}

}  // namespace

// Node 4 with Z 17 gives "4 (Z #17)"; with Z 0 it gives just "4".
std::string CajaLabel(unsigned node, uint32_t z)
{
    char text[32];
    if (z != 0)
        std::snprintf(text, sizeof text, "%u (Z #%u)", node, static_cast<unsigned>(z));
    else
        std::snprintf(text, sizeof text, "%u", node);
    return text;
}

std::string CajaLabel(const std::string& text)
{
    char number[16];
    // Only the leading digits are read: "4 (Z #17)" gives "4", and text with no leading number
    // gives "0".
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10)));
    return number;
}

uiConsolidacionFamilias::uiConsolidacionFamilias()
    : uiReceivedSalesWindow(FamilyWindowTitle, "C_onfirmar y hacer Z", Gtk::SELECTION_NONE, FamilyStatusDialog),
      white("white"),
      black("black"),
      blue("blue")
{
    model = Gtk::TreeStore::create(columns);
    treeView.set_model(model);
    SetupColumns();

    // cfams.f is opened (or recovered) now, with its warnings; it is used
    // by name later, since a consolidation replaces it.
    GetDataFile<ConsolidadoFamilias>(true);
    // The tree is filled at once from whatever the folders already hold.
    Load();
}

void uiConsolidacionFamilias::SetupColumns()
{
    AppendTextColumn("Caja", columns.Caja, 1.0);
    AppendTextColumn("Cajero", columns.Cajero, 1.0);
    AppendTextColumn("Familia", columns.Familia, 0.0);
    AppendTextColumn("SubFamilia", columns.SubFamilia, 0.0);
    AppendColouredNumberColumn(treeView, "Cantidad", columns.Cantidad, columns.foreground, 3);
    AppendColouredNumberColumn(treeView, "Monto", columns.Monto, columns.foreground, 2);
    AppendTextColumn("", columns.filler, 0.0);
}

void uiConsolidacionFamilias::Load()
{
    LoadReceivedFolders(received);
    Refresh();
}

void uiConsolidacionFamilias::Refresh()
{
    // Each refresh starts from an empty model, so any message rows go too.
    model->clear();
    for (const auto& item : received) {
        const ReceivedZ& entry = item.second;
        const char* kind = nullptr;
        // kind is used only when the problem text is not empty.
        const std::string problem = EntryProblem(entry, kind);
        // A register with a problem but no sales still gets its row, so the reason is seen.
        if (entry.sales.empty() && problem.empty())
            continue;  // received without sales: nothing to show

        // 1. The register; one that is not closed as it stands says why.
        const Glib::ustring caja = CajaLabel(item.first.caja, item.first.Z);
        Gtk::TreeRow top = *model->append();
        top[columns.Caja] = caja;
        // With a problem, the Cajero column shows its kind and Familia shows the problem converted
        // from code page 850; kind goes in as it is.
        top[columns.Cajero] = problem.empty() ? "Todos los cajeros" : kind;
        top[columns.Familia] = problem.empty() ? "Todas las familias" : OemToUtf8(problem);
        top[columns.SubFamilia] = "Todas las subfamilias";
        // The colours bind only to the two number columns: white on register and cashier rows,
        // whose numbers are never set, blue on family totals and black on subfamily values.
        top[columns.foreground] = white;

        for (const auto& cashier : entry.sales) {
            // 2.
            const Glib::ustring name = CashierName(static_cast<int>(cashier.first));
            Gtk::TreeRow cashierRow = *model->append(top.children());
            cashierRow[columns.Caja] = caja;
            cashierRow[columns.Cajero] = name;
            cashierRow[columns.Familia] = "Todas las familias";
            cashierRow[columns.SubFamilia] = "Todas las subfamilias";
            cashierRow[columns.foreground] = white;

            for (const auto& family : cashier.second) {
                // 3.
                const Glib::ustring section = SectionName(family.first);
                Gtk::TreeRow familyRow = *model->append(cashierRow.children());
                familyRow[columns.Caja] = caja;
                familyRow[columns.Cajero] = name;
                familyRow[columns.Familia] = section;
                familyRow[columns.SubFamilia] = "Todas las subfamilias";
                familyRow[columns.foreground] = blue;

                // 4.
                Numerics::Quantity quantity(0);
                // Family totals are summed here: subfamilies of 2.000/10.00 and 1.500/5.50 give
                // 3.500/15.50.
                Numerics::Amount amount(0);
                for (const auto& subfamily : family.second) {
                    Gtk::TreeRow row = *model->append(familyRow.children());
                    row[columns.Caja] = caja;
                    row[columns.Cajero] = name;
                    row[columns.Familia] = section;
                    row[columns.SubFamilia] =
                        SectionItemName(static_cast<unsigned>(family.first), static_cast<int>(subfamily.first));
                    row[columns.Cantidad] = subfamily.second.quantity.Value();
                    row[columns.Monto] = subfamily.second.amount.Value();
                    row[columns.foreground] = black;
                    quantity += subfamily.second.quantity;
                    amount += subfamily.second.amount;
                }
                // The totals are written after the loop, since the family row was appended before
                // its subfamilies were summed.
                familyRow[columns.Cantidad] = quantity.Value();
                familyRow[columns.Monto] = amount.Value();
            }
        }
    }
}

void uiConsolidacionFamilias::ShowStatus(unsigned node, uint32_t z)
{
    // Node 0 clears the label; the callers pass it when a pass ends.
    registerLabel.set_text(node == 0 ? std::string() : CajaLabel(node, z));
}

void uiConsolidacionFamilias::LinkStatus(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments go on as a va_list to the shared helper, together with FamilyStatusDialog.
    ShowLinkStatus(FamilyStatusDialog, format, args);
    va_end(args);
}

void uiConsolidacionFamilias::AddMessageRow(unsigned node, const std::string& kind,
                                             const std::string& message)
{
    Gtk::TreeRow row = *model->append();
    // Z 0 makes the label just the node number.
    row[columns.Caja] = CajaLabel(node, 0);
    row[columns.Cajero] = kind;
    row[columns.Familia] = OemToUtf8(message);
    row[columns.foreground] = white;
}

void uiConsolidacionFamilias::OnReceive()
{
    // 1. The registers.
    std::set<unsigned> chosen;
    {
        uiChooseNodes chooser(false);
        // The chooser is destroyed at the end of this block, before any reception starts.
        chooser.Run(true);
        chosen = chooser.ChosenNodes;
    }
    // No register chosen leaves the received data and the tree untouched.
    if (chosen.empty())
        return;

    // 2-3.
    Load();
    // Load rereads the folders before receiving, so receptions add to what the folders hold.
    // Messages are kept by node, one per register, in node order.
    std::map<unsigned, std::string> messages;
    BeginBusy(keepSensitive);

    // 4. Register by register.
    for (unsigned node : chosen) {
        ShowStatus(node, 0);
        // The reception adds what it gets into received; the tree is not touched until the loop
        // ends.
        const ReceiveOutcome outcome = ReceiveRegister(node, &uiConsolidacionFamilias::LinkStatus, received);
        // A folder that could not be created is reported at once, and that register's message, if
        // any, is dropped.
        if (!outcome.uncreatedFolder.empty())
            ShowInfo("No se pudo crear %s", outcome.uncreatedFolder.c_str());
        else if (!outcome.message.empty())
            messages[node] = outcome.message;
    }

    // 5-6. The tree, then a row for each register that said something.
    ShowStatus(0, 0);
    // Refresh clears the model, so message rows must be added after it or they would be lost.
    Refresh();
    // Only "No hay nuevas ventas" and NotTargetText count as warnings; every other message is
    // shown as an error.
    for (const auto& message : messages)
        AddMessageRow(message.first,
                      message.second == "No hay nuevas ventas" || message.second == NotTargetText ? "Advertencia"
                                                                                                 : "Error",
                      message.second);

    // 7.
    EndBusy(keepSensitive);
}

void uiConsolidacionFamilias::OnConfirm()
{
    // 1.
    BeginBusy(keepSensitive);

    // 2. Every received Z in key order.
    const std::map<CajaZ, ResultadoZ> results = ConfirmZ(
        received,
        [](unsigned node) {
            // ConfirmZ calls this with a node number, and the yes-or-no answer goes back to it.
            return AskYesNo("La caja %u no tiene ventas, desea realizar un nuevo cierre fiscal de todas maneras?",
                            node);
        },
        [this](const CajaZ& key) { ShowStatus(key.caja, key.Z); },
        &uiConsolidacionFamilias::LinkStatus);

    // 3-4.
    ShowStatus(0, 0);
    // The summary gets one line per result. closedNow gathers one bit for each register that
    // closed in this run, and booked becomes true if any result is ok.
    std::string summary;
    NodeMask closedNow = 0;
    bool booked = false;
    for (const auto& result : results) {
        char line[512];
        // Results come in CajaZ key order, for example "Caja 3, Z 12: " followed by the result
        // text; a line is cut at 511 characters.
        std::snprintf(line, sizeof line, "Caja %u, Z %u: %s\n", static_cast<unsigned>(result.first.caja),
                      static_cast<unsigned>(result.first.Z), result.second.text.c_str());
        summary += line;
        if (result.second.closedNow)
            closedNow |= NodeBit(result.first.caja);
        booked = booked || result.second.ok;
    }

    // 5-6.
    if (summary.empty()) {
        // An empty summary means ConfirmZ gave no results.
        ShowInfo("No hay nodos para consolidar");
    } else {
        // The summary is shown in a single box. Syncing the clocks is offered afterwards only when
        // a result was booked and at least one register closed now.
        ShowInfo("%s", summary.c_str());
        // With nothing booked the method returns here, skipping the clock offer and the reload, so
        // the tree stays as it was.
        if (!booked) {
            EndBusy(keepSensitive);
            return;
        }
        // 7. The clocks of the registers that closed now.
        if (closedNow != 0 &&
            AskYesNo("Desea sincronizar la fecha y la hora de las cajas exitosas con esta PC?"))
            SynchronizeDateTime(closedNow, &uiConsolidacionFamilias::LinkStatus);
    }

    // 8-9.
    Load();
    EndBusy(keepSensitive);
}

std::string uiConsolidacionFamilias::FormatLine(const std::string& caja, const std::string& cajero,
                                                const std::string& familia, const std::string& subfamilia,
                                                const std::string& cantidad, const std::string& monto)
{
    // Header and body lines share these six fields, so the columns line up.
    return FormatListingLine({{caja, 5, true},
                              {cajero, 30, false},
                              {familia, 16, false},
                              {subfamilia, 15, false},
                              {cantidad, 12, true},
                              {monto, 12, true}});
}

void uiConsolidacionFamilias::OnPrint()
{
    // 1-2. The document and its first page.
    ReportListing listing("Acumulados de Caja",
                          FormatLine("Caja", "Cajero", "Familia", "SubFamilia", "Cantidad", "Monto"));
    // If the listing cannot begin, nothing is printed.
    if (!listing.Begin("Corvana: Consolidacion de Familias"))
        return;

    // 3. Every subfamily row, then its family's bold total and a rule; the
    // rows of registers and cashiers print nothing of their own.
    auto quantityText = [](double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", value);
        return std::string(text);
    };
    // Quantities get three decimals here; amounts use Numerics::Amount's own text.
    auto amountText = [](double value) { return Numerics::Amount(value).ToString().raw(); };
    // The walk goes three levels down; a top row without children, such as a message row, prints
    // nothing.
    for (const Gtk::TreeRow& top : model->children()) {
        for (const Gtk::TreeRow& cashier : top.children()) {
            for (const Gtk::TreeRow& family : cashier.children()) {
                // The Caja text "4 (Z #17)" prints as "4".
                const std::string caja = CajaLabel(Glib::ustring(family[columns.Caja]).raw());
                const std::string cajero = AnsiOf(family[columns.Cajero]);
                const std::string familia = AnsiOf(family[columns.Familia]);
                for (const Gtk::TreeRow& row : family.children())
                    listing.Line(FormatLine(caja, cajero, familia, AnsiOf(row[columns.SubFamilia]),
                                            quantityText(row[columns.Cantidad]), amountText(row[columns.Monto])));
                // Each family ends with its total line, labelled "Total" in the SubFamilia column.
                listing.TotalLine(FormatLine(caja, cajero, familia, "Total", quantityText(family[columns.Cantidad]),
                                             amountText(family[columns.Monto])));
            }
        }
    }

    // 4.
    listing.End();
}
