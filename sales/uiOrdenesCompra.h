// "Ordenes de Compra": the articles whose current stock has fallen below
// their minimum, each with the quantity that brings it back to its maximum,
// with the article search, the count label and a printout. It reads plu.f and
// stock.f and writes nothing; an article without a stock record is never
// listed.
#ifndef QVX_SALES_UIORDENESCOMPRA_H
#define QVX_SALES_UIORDENESCOMPRA_H

#include "sales/uiStockList.h"

class uiOrdenesCompra : public uiStockList
{
public:
    uiOrdenesCompra();
    ~uiOrdenesCompra() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(code);
            add(description);
            add(quantity);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> code;
        Gtk::TreeModelColumn<Glib::ustring> description;
        Gtk::TreeModelColumn<double> quantity;  // to buy: Max - Pos
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    // A line of the printout (texts in the Windows character set).
    static std::string FormatLine(const std::string& code, const std::string& description,
                                  const std::string& quantity);

private:
    // The article search, and a stock below the minimum.
    bool Shows(const PLU& article, const SearchFilter& filter) const override;
    void FillRow(RowValues& row, const PLU& article) override;
    void SetupColumns();
    void OnPrint() override;

    ModelColumns columns;
    // What Shows found to buy of the article it let through, for FillRow:
    // each article is looked up in stock.f once.
    mutable double toBuy = 0;
};

#endif
