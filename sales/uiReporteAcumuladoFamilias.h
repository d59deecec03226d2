// "Reporte de Acumulados de Familias": the sales by family and subfamily of
// a date range, from cfams.f, by date, by cashier or consolidated, shown in
// the report viewer.
#ifndef QVX_SALES_UIREPORTEACUMULADOFAMILIAS_H
#define QVX_SALES_UIREPORTEACUMULADOFAMILIAS_H

#include "sales/uiAccumulatedReportSetup.h"

#include <gtkmm/radiobutton.h>

class uiReporteAcumuladoFamilias : public uiAccumulatedReportSetup
{
public:
    uiReporteAcumuladoFamilias();
    ~uiReporteAcumuladoFamilias() override;

    void OnAccept();
    void OnByDateToggled();

private:
    Gtk::HBox groupingBox;
    Gtk::RadioButton byCashierButton;
    Gtk::RadioButton byDateButton;
};

#endif
