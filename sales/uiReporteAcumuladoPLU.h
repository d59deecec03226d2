// "Reporte de Acumulados de Artículos": the sales by article of a date
// range, from cplu.f, by date or consolidated, shown in the report viewer.
#ifndef QVX_SALES_UIREPORTEACUMULADOPLU_H
#define QVX_SALES_UIREPORTEACUMULADOPLU_H

#include "sales/uiAccumulatedReportSetup.h"

class uiReporteAcumuladoPLU : public uiAccumulatedReportSetup
{
public:
    uiReporteAcumuladoPLU();
    ~uiReporteAcumuladoPLU() override;

    void OnAccept();
};

#endif
