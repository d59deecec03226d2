// "Consolidación de acumulados de artículos": the article accumulators
// received from the registers, by register and article; "_Recibir" receives
// chosen registers into their folders, "C_onfirmar y borrar en caja" empties
// them and books their sales into cplu.f and stock.f, "_Imprimir" prints the
// tree. The work itself (folders, receptions, emptying and booking) is
// ArticleConsolidation's.
#ifndef QVX_SALES_UICONSOLIDACIONPLU_H
#define QVX_SALES_UICONSOLIDACIONPLU_H

#include "sales/ArticleConsolidation.h"
#include "sales/uiReceivedSalesWindow.h"

#include <gtkmm/treestore.h>

#include <string>

class uiConsolidacionPLU : public uiReceivedSalesWindow
{
public:
    uiConsolidacionPLU();

    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(Caja);
            add(Numero);
            add(Descripcion);
            add(Cantidad);
            add(Monto);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> Caja;  // texts in UTF-8
        Gtk::TreeModelColumn<Glib::ustring> Numero;
        Gtk::TreeModelColumn<Glib::ustring> Descripcion;
        Gtk::TreeModelColumn<double> Cantidad;
        Gtk::TreeModelColumn<double> Monto;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };

    // Reads the received folders again and shows them.
    void Load();
    // Appends the rows of the received data and the "Total" row.
    void Refresh();
    void ShowStatus(unsigned node);
    static void LinkStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

    void OnReceive() override;
    void OnConfirm() override;
    void OnPrint() override;

    // A line of the printout (texts in the Windows character set).
    std::string FormatLine(const std::string& caja, const std::string& numero, const std::string& descripcion,
                           const std::string& cantidad, const std::string& monto);

    const ReceivedArticleData& Received() const { return received; }
    const ModelColumns& Columns() const { return columns; }

private:
    void SetupColumns();
    void AddMessageRow(unsigned node, const char* kind, const std::string& message);

    Glib::RefPtr<Gtk::TreeStore> model;
    ModelColumns columns;

    ReceivedArticleData received;
};

#endif
