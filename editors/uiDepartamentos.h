// "Programación de Departamentos": the registers' departments of dtos.f, with
// description, bottle flag, IVA rate (one of iva.f) and internal tax changed
// in place.
#pragma once

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiComboColumn.h"
#include "ui/uiGridColumns.h"

class uiDepartamentos : public uiTableEditor<Departamento>
{
public:
    uiDepartamentos();
    ~uiDepartamentos() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(number);
            add(description);
            add(bottle);
            add(iva);
            add(internalTax);
            add(filler);
        }
        Gtk::TreeModelColumn<unsigned> number;
        Gtk::TreeModelColumn<Glib::ustring> description;
        Gtk::TreeModelColumn<bool> bottle;
        Gtk::TreeModelColumn<Glib::ustring> iva;  // the rate's choice text
        Gtk::TreeModelColumn<Glib::ustring> internalTax;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

private:
    void FillRow(RowValues& row, const Departamento& record) override;
    Departamento KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const Departamento& record) const override;
    void RowAdded(const Departamento& record) override;
    void RecordDeleted(const Departamento& key, EditRun& deletion) override;

    void SetupColumns();
    // The IVA column's choices, one per rate of iva.f; an empty iva.f first
    // gets the rate 0 at 21 %.
    void FillIvaChoices();
    void OnNew();
    void OnDescriptionEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnBottleToggled(const Glib::ustring& path, bool& state);
    void OnIvaEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                     const unsigned& oldCode, const unsigned& newCode);
    void OnInternalTaxEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);

    ModelColumns columns;
    uiTextColumn descriptionColumn;
    uiBoolColumn bottleColumn;
    uiComboColumn<unsigned> ivaColumn;
    uiTextColumn internalTaxColumn;
    Gtk::Button newButton;
    Gtk::Button deleteButton;
    Gtk::Button acceptButton;
    DataFile<IVA>* ivaFile;
    // The highest department number listed or tried.
    uint32_t highest = 0;
    // The rate shown for a department whose rate iva.f lacks, and the one a
    // new department takes: its first one.
    unsigned defaultIva = 0;
};
