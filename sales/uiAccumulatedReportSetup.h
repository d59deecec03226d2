// What the two accumulated-sales report setups share: the date range,
// "Consolidado", the progress bar with "_Aceptar" and "_Cancelar", and the
// steps of a run (check the range, open the file, scan it busy with
// progress, then the viewer). Each setup adds its file, its grouping and its
// viewer.
#ifndef QVX_SALES_UIACCUMULATEDREPORTSETUP_H
#define QVX_SALES_UIACCUMULATEDREPORTSETUP_H

#include "sales/AccumulatedTotals.h"
#include "ui/uiDate.h"
#include "ui/uiWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/progressbar.h>

class uiAccumulatedReportSetup : public uiWindow
{
protected:
    // The title is code page 850.
    explicit uiAccumulatedReportSetup(const char* title);
    ~uiAccumulatedReportSetup() override;

    // Packs the rows top to bottom: the dates, the grouping row when there
    // is one, "Consolidado", then the progress bar and the buttons.
    void PackRows(Gtk::Widget* grouping);

    // The range of the date entries; false, after telling the user, when
    // "Hasta" is before "Desde".
    bool ReadRange(Date& from, Date& to);
    // Opens the consolidated file for a run: false after "No hay acumulados"
    // (no file) or the reason the file cannot be read.
    template <class T>
    bool OpenFile(DataFile<T>& file, const char* name)
    {
        return Opened(OpenConsolidated(file, name), name);
    }
    // Busy from here to EndScan, the progress bar fed by the scan.
    ScanProgress BeginScan();
    // "OK" on the bar and the dialog usable again; false, after telling the
    // user, when the scan could not read the file.
    bool EndScan(bool read, const char* name);

    // Widgets, in the order of construction.
    Gtk::VBox mainBox;
    uiDate fromDate;
    uiDate toDate;
    Gtk::CheckButton consolidatedCheck;
    Gtk::HBox bottomBox;
    Gtk::ProgressBar progressBar;
    Gtk::HButtonBox buttonBox;
    Gtk::Button acceptButton;
    Gtk::Button cancelButton;

private:
    bool Opened(ReportFileState state, const char* name);
    void ShowProgress(uint32_t read, uint32_t count, PackedDate date);
};

#endif
