/*
 * Sets up and opens the family report. The user picks grouping by cashier or by date, and by date
 * may check consolidated; OnAccept reads the date range, sums the family totals of cfams.f for the
 * chosen grouping and shows them in a uiReporteAcum viewer, then closes this window once the
 * viewer returns.
 */
#include "sales/uiReporteAcumuladoFamilias.h"

#include "sales/uiReporteAcum.h"

uiReporteAcumuladoFamilias::uiReporteAcumuladoFamilias()
    : uiAccumulatedReportSetup("Reporte de Acumulados de Familias"),
      groupingBox(false, 0),
      byCashierButton("Por cajeros"),
      byDateButton("Por fechas")
{
    // Grouping row: one group of two choices, the default on the right.
    Gtk::RadioButton::Group group = byCashierButton.get_group();
    // Joining byDateButton to byCashierButton's group makes the two choices exclusive.
    byDateButton.set_group(group);
    groupingBox.set_border_width(5);
    groupingBox.pack_start(byCashierButton, Gtk::PACK_SHRINK);
    groupingBox.pack_start(byDateButton, Gtk::PACK_SHRINK);
    // The toggled handler is connected only further down, so this first choice does not run it.
    byDateButton.set_active(true);
    PackRows(&groupingBox);

    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporteAcumuladoFamilias::OnAccept));
    byDateButton.signal_toggled().connect(sigc::mem_fun(*this, &uiReporteAcumuladoFamilias::OnByDateToggled));
}

uiReporteAcumuladoFamilias::~uiReporteAcumuladoFamilias() = default;

void uiReporteAcumuladoFamilias::OnByDateToggled()
{
    // A check made before choosing cashiers stays, greyed and ignored.
    consolidatedCheck.set_sensitive(byDateButton.get_active());
}

void uiReporteAcumuladoFamilias::OnAccept()
{
    Date from, to;
    if (!ReadRange(from, to))
        return;
    const bool byDate = byDateButton.get_active();
    // The check counts only when grouping by date; choosing cashiers gives ByCashier whatever the
    // check shows.
    const bool consolidated = byDate && consolidatedCheck.get_active();
    const FamilyGrouping grouping =
        !byDate ? FamilyGrouping::ByCashier : consolidated ? FamilyGrouping::Consolidated : FamilyGrouping::ByDate;

    // The sums; the file is closed again before the viewer shows them.
    FamilyTotalsByGroup totals;
    {
        DataFile<ConsolidadoFamilias> file;
        if (!OpenFile(file, "cfams.f"))
            return;
        ScanProgress progress = BeginScan();
        // If the sum fails or is stopped, the method returns without a viewer and this window
        // stays open.
        if (!EndScan(SumFamilyTotals(file, from, to, grouping, totals, progress), "cfams.f"))
            return;
    }

    // The viewer lives only while Run executes; this window is closed after it returns.
    uiReporteAcum viewer(byDate, totals, from, to, consolidated);
    viewer.Run(true);
    Close();
}
