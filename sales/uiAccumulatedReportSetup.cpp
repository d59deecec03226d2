/*
 * Base for the accumulated-sales report dialogs. The constructor builds the fixed widgets and
 * connects only Cancel. A subclass then calls PackRows once and runs a report as ReadRange, then
 * OpenFile (which reports through Opened), then BeginScan, the scan itself and EndScan. BeginScan
 * and EndScan must come in pairs, since each one toggles the busy state of the same widget set.
 */
#include "sales/uiAccumulatedReportSetup.h"

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

#include <cstdio>

uiAccumulatedReportSetup::uiAccumulatedReportSetup(const char* title)
    : mainBox(false, 5),
      fromDate("Desde: ", Today()),
      toDate("Hasta: ", Today()),
      consolidatedCheck("Consolidado"),
      bottomBox(false, 5),
      acceptButton("_Aceptar", true),
      cancelButton("_Cancelar", true)
{
    // Window: the natural size of its rows.
    set_title(OemToUtf8(title));
    set_border_width(5);
    add(mainBox);

    // Bottom row: the progress bar, then the buttons taking the rest.
    bottomBox.pack_start(progressBar, Gtk::PACK_SHRINK);
    bottomBox.pack_start(buttonBox, Gtk::PACK_EXPAND_WIDGET);
    FillButtonRow(buttonBox, {&acceptButton, &cancelButton});
    progressBar.set_fraction(0);

    cancelButton.signal_clicked().connect(sigc::mem_fun(*this, &uiAccumulatedReportSetup::Close));
}

uiAccumulatedReportSetup::~uiAccumulatedReportSetup() = default;

// GTK lets a widget have only one parent, so call this once.
void uiAccumulatedReportSetup::PackRows(Gtk::Widget* grouping)
{
    mainBox.pack_start(fromDate, Gtk::PACK_SHRINK);
    mainBox.pack_start(toDate, Gtk::PACK_SHRINK);
    if (grouping != nullptr)
        mainBox.pack_start(*grouping, Gtk::PACK_SHRINK);
    mainBox.pack_start(consolidatedCheck, Gtk::PACK_SHRINK);
    mainBox.pack_start(bottomBox, Gtk::PACK_SHRINK);
}

bool uiAccumulatedReportSetup::ReadRange(Date& from, Date& to)
{
    from = fromDate.GetDate();
    to = toDate.GetDate();
    // Equal dates pass, giving a one-day range.
    if (from > to) {
        ShowError("La fecha \"Hasta\" es anterior a la fecha \"Desde\"");
        return false;
    }
    return true;
}

bool uiAccumulatedReportSetup::Opened(ReportFileState state, const char* name)
{
    // Any state other than Missing and Damaged lets the run go on.
    if (state == ReportFileState::Missing) {
        ShowError("No hay acumulados");
        return false;
    }
    if (state == ReportFileState::Damaged) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo leer %s: (%s: %s)", name, error.context, error.text);
        return false;
    }
    return true;
}

ScanProgress uiAccumulatedReportSetup::BeginScan()
{
    BeginBusy(uiWidgetSet());
    // The callback holds this, so it must not be called after the dialog is gone.
    return [this](uint32_t read, uint32_t count, PackedDate date) { ShowProgress(read, count, date); };
}

void uiAccumulatedReportSetup::ShowProgress(uint32_t read, uint32_t count, PackedDate date)
{
    char day[64] = "";
    Date(date).Format(day, sizeof day, 3);
    char text[96];
    // The product is taken in 64 bits so that large files cannot overflow it: 50,000,000 read of
    // 100,000,000 gives 5,000,000,000 / 100,000,000 = 50%.
    std::snprintf(text, sizeof text, "%u%% (%s)", static_cast<unsigned>(uint64_t(100) * read / count), day);
    progressBar.set_text(OemToUtf8(text));
    progressBar.set_fraction(static_cast<double>(read) / count);
    FlushEvents();
}

bool uiAccumulatedReportSetup::EndScan(bool read, const char* name)
{
    progressBar.set_text(read ? "OK" : "");
    // Busy ends before any error box, so the dialog is usable again either way.
    EndBusy(uiWidgetSet());
    if (!read) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo leer %s: (%s: %s)", name, error.context, error.text);
    }
    return read;
}
