// "Consolidación de acumulados": the family accumulators received from the
// registers, by register, cashier, family and subfamily; "_Recibir" receives
// chosen registers into their folders, "C_onfirmar y hacer Z" closes their Z
// and books what they closed into cfams.f, "_Imprimir" prints the tree. The
// work itself (folders, receptions, Z closes) is FamilyConsolidation's.
#ifndef QVX_SALES_UICONSOLIDACIONFAMILIAS_H
#define QVX_SALES_UICONSOLIDACIONFAMILIAS_H

#include "sales/FamilyConsolidation.h"
#include "sales/uiReceivedSalesWindow.h"

#include <gdkmm/color.h>
#include <gtkmm/treestore.h>

class uiConsolidacionFamilias : public uiReceivedSalesWindow
{
public:
    uiConsolidacionFamilias();

    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(Caja);
            add(Cajero);
            add(Familia);
            add(SubFamilia);
            add(Cantidad);
            add(Monto);
            add(foreground);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> Caja;  // texts in UTF-8
        Gtk::TreeModelColumn<Glib::ustring> Cajero;
        Gtk::TreeModelColumn<Glib::ustring> Familia;
        Gtk::TreeModelColumn<Glib::ustring> SubFamilia;
        Gtk::TreeModelColumn<double> Cantidad;
        Gtk::TreeModelColumn<double> Monto;
        Gtk::TreeModelColumn<Gdk::Color> foreground;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };

    // Reads the received folders again and shows them.
    void Load();
    void Refresh();
    void ShowStatus(unsigned node, uint32_t z);
    static void LinkStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

    void OnReceive() override;
    // Closes the Z of the received registers and books what they closed.
    void OnConfirm() override;
    void OnPrint() override;

    // A line of the printout, its column titles too (texts in the Windows
    // character set).
    static std::string FormatLine(const std::string& caja, const std::string& cajero, const std::string& familia,
                                  const std::string& subfamilia, const std::string& cantidad,
                                  const std::string& monto);

    const ReceivedData& Received() const { return received; }
    const ModelColumns& Columns() const { return columns; }

private:
    void SetupColumns();
    void AddMessageRow(unsigned node, const std::string& kind, const std::string& message);

    Glib::RefPtr<Gtk::TreeStore> model;
    ModelColumns columns;
    Gdk::Color white, black, blue;

    ReceivedData received;
};

// The register of a row's "Caja" text: its leading number, as "%u".
std::string CajaLabel(const std::string& text);
// The text of a register: "%u (Z #%u)", or "%u" for Z number 0.
std::string CajaLabel(unsigned node, uint32_t z);

#endif
