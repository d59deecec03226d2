// "Programación de IVA": the IVA rates of iva.f, each a number and a
// percentage that is changed in place.
#pragma once

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiGridColumns.h"

class uiIVA : public uiTableEditor<IVA>
{
public:
    uiIVA();
    ~uiIVA() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(number);
            add(percent);
            add(filler);
        }
        Gtk::TreeModelColumn<unsigned> number;
        Gtk::TreeModelColumn<Glib::ustring> percent;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

private:
    void FillRow(RowValues& row, const IVA& record) override;
    IVA KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const IVA& record) const override;
    void RowAdded(const IVA& record) override;
    // The number and the rate are all a rate holds: the record is the row's.
    bool ReadRowRecord(const Glib::ustring& path, IVA& record) override;

    void SetupColumns();
    void OnNew();
    void OnPercentEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);

    ModelColumns columns;
    uiTextColumn percentColumn;
    Gtk::Button newButton;
    Gtk::Button deleteButton;
    Gtk::Button acceptButton;
    // The highest rate number listed or tried; never lowered.
    uint32_t highest = 0;
};
