// "Búsqueda de Artículos": picks an article of plu.f by part of its code or
// description. It only reads: the caller finds the chosen code in
// SelectedCode, empty when nothing was chosen.
#pragma once

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiGridColumns.h"

class uiSearchPLU : public uiRecordList<PLU>
{
public:
    uiSearchPLU();
    ~uiSearchPLU() override;

    // The decimal code of the article accepted with "_Aceptar".
    Glib::ustring SelectedCode;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(code);
            add(description);
            add(price);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> code;
        Gtk::TreeModelColumn<Glib::ustring> description;
        Gtk::TreeModelColumn<Numerics::uiAmount> price;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

private:
    void FillRow(RowValues& row, const PLU& record) override;
    bool Shows(const PLU& record, const SearchFilter& filter) const override;

    void SetupColumns();
    void OnAccept();
    void OnCancel();

    ModelColumns columns;
    // Nothing listens to it: an edit there stays in its cell.
    uiAmountColumn priceColumn;
    Gtk::Button cancelButton;
    Gtk::Button acceptButton;
};
