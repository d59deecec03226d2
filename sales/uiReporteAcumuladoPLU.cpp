/*
 * Sets up the accumulated articles report: accepting reads the date range and the consolidated
 * choice, sums cplu.f over that range into per-group article totals, and hands them to the report
 * viewer.
 */
#include "sales/uiReporteAcumuladoPLU.h"

#include "sales/uiReporteAcum.h"

uiReporteAcumuladoPLU::uiReporteAcumuladoPLU()
    : uiAccumulatedReportSetup("Reporte de Acumulados de Art\xA1" "culos")  // Artículos
{
    PackRows(nullptr);
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporteAcumuladoPLU::OnAccept));
}

uiReporteAcumuladoPLU::~uiReporteAcumuladoPLU() = default;

void uiReporteAcumuladoPLU::OnAccept()
{
    Date from, to;
    if (!ReadRange(from, to))
        return;
    const bool consolidated = consolidatedCheck.get_active();

    // The sums; the file is closed again before the viewer shows them.
    ArticleTotalsByGroup totals;
    {
        DataFile<ConsolidadoPLU> file;
        if (!OpenFile(file, "cplu.f"))
            return;
        ScanProgress progress = BeginScan();
        // A file that will not open or a scan that fails returns here, so the viewer is not shown
        // and the window stays open.
        if (!EndScan(SumArticleTotals(file, from, to, consolidated, totals, progress), "cplu.f"))
            return;
    }

    uiReporteAcum viewer(totals, from, to, consolidated);
    viewer.Run(true);
    Close();
}
