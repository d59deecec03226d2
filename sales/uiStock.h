// "Valores de Stock": the minimum, maximum and current stock of every article
// of plu.f, held in stock.f and changed in place; each accepted value is
// written at once, an article without a stock record gets one with its first
// accepted value; one whose flush fails is said, the row showing what stock.f
// holds. A minimum or maximum that is negative, or that would put
// the minimum above the maximum, is refused, and so is a value that is no
// finite number; the current stock may go below zero.
#ifndef QVX_SALES_UISTOCK_H
#define QVX_SALES_UISTOCK_H

#include "sales/uiStockList.h"
#include "ui/uiGridColumns.h"

#include <functional>

class uiStock : public uiStockList
{
public:
    uiStock();
    ~uiStock() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(code);
            add(description);
            add(minimum);
            add(maximum);
            add(current);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> code;
        Gtk::TreeModelColumn<Glib::ustring> description;
        Gtk::TreeModelColumn<double> minimum;
        Gtk::TreeModelColumn<double> maximum;
        Gtk::TreeModelColumn<double> current;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    // A line of the printout (texts in the Windows character set).
    static std::string FormatLine(const std::string& code, const std::string& description,
                                  const std::string& minimum, const std::string& maximum,
                                  const std::string& current);

private:
    void FillRow(RowValues& row, const PLU& article) override;
    void SetupColumns();

    // The article's stock as its row shows it: an article without a stock
    // record, or whose record cannot be read, shows zeros; an edit reads the
    // record again.
    StockPLU ShownStock(const ArticleCode& code) const;

    void OnMinEdited(const Glib::ustring& path, double oldValue, double& newValue);
    void OnMaxEdited(const Glib::ustring& path, double oldValue, double& newValue);
    void OnCurrentEdited(const Glib::ustring& path, double oldValue, double& newValue);
    // The edit of one value of the row's stock record as stored: allowed
    // judges the value against the record (false refuses it), and the record
    // is written with it. Any refusal puts the old value back in the cell; a
    // record written whose flush fails is said, and the row shows what
    // stock.f holds.
    void EditStock(const Glib::ustring& path, double oldValue, double& newValue, double StockPLU::*value,
                   const std::function<bool(const StockPLU& stock, double value)>& allowed);
    bool GetRowStock(const Glib::ustring& path, StockPLU& stock);
    // Writes the record and flushes stock.f, saying what failed.
    enum class Put { Done, Refused, NotFlushed };
    Put PutStock(const StockPLU& stock);
    void OnPrint() override;

    ModelColumns columns;
    uiDoubleColumn minimumColumn;
    uiDoubleColumn maximumColumn;
    uiDoubleColumn currentColumn;
};

#endif
