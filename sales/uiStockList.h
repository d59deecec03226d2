// What the stock values editor and the purchase orders share: the articles
// of plu.f in code order, picked by the article search (the code text for a
// search of digits, the description for any search) and counted in the label
// "%u artículo%s de %u.", each with its stock record of stock.f; "_Imprimir"
// prints the rows shown and "_Aceptar" closes. stock.f is never journalled.
#ifndef QVX_SALES_UISTOCKLIST_H
#define QVX_SALES_UISTOCKLIST_H

#include "editors/RecordLookup.h"
#include "editors/uiTableEditor.h"
#include "store/Records.h"

#include <gtkmm/button.h>

#include <string>

class uiStockList : public uiRecordList<PLU>
{
public:
    ~uiStockList() override;

protected:
    // A maximised window of that title (code page 850).
    explicit uiStockList(const char* title);

    // The code and description columns, the first two of both windows.
    void AppendArticleColumns(const Gtk::TreeModelColumn<Glib::ustring>& code,
                              const Gtk::TreeModelColumn<Glib::ustring>& description);
    // The code and the description of a row as a listing prints them.
    static std::string CodeText(const PLU& article);

    bool Shows(const PLU& article, const SearchFilter& filter) const override;

    // The article's stock record: when it has none, one of its code with
    // every value 0.
    RecordLookup StockOf(const ArticleCode& code, StockPLU& stock) const;

    // "_Imprimir", then "_Aceptar", which closes the window.
    void SetUpButtons();
    virtual void OnPrint() = 0;

    DataFile<StockPLU>* stockFile;
    Gtk::Button printButton;
    Gtk::Button acceptButton;
};

#endif
