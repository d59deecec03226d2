// "Programación de Reportes": the reports the registers print (reportes.f),
// one row each with its name, its two layout options and the ten sections it
// contains. Each change is written and journalled at once; a change the file
// refuses is not journalled and its cell shows the stored value again. A new
// report is journalled when it is made.
#pragma once

#include <memory>

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiGridColumns.h"

class uiReporte : public uiTableEditor<OpcionesReporte>
{
public:
    uiReporte();
    ~uiReporte() override;

    // The check-box columns, left to right.
    static constexpr unsigned FlagColumns = 12;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns();
        ~ModelColumns() override;
        Gtk::TreeModelColumn<unsigned> number;
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<bool> flags[FlagColumns];
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    uiTextColumn& NameColumn() { return nameColumn; }
    uiBoolColumn& FlagColumn(unsigned column) { return *flagColumns[column]; }
    Gtk::Button& AcceptButton() { return acceptButton; }
    Gtk::Button& DeleteButton() { return deleteButton; }
    Gtk::Button& NewButton() { return newButton; }

private:
    void FillRow(RowValues& row, const OpcionesReporte& record) override;
    OpcionesReporte KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const OpcionesReporte& record) const override;
    std::string WrittenName(const OpcionesReporte& record) const override;
    std::string QuestionName(const Gtk::TreeModel::Row& row) const override;
    void RowAdded(const OpcionesReporte& record) override;

    void SetupColumns();
    void OnNew();
    void OnNameEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnFlagToggled(const Glib::ustring& path, bool& state, unsigned column);

    ModelColumns columns;
    uiTextColumn nameColumn;
    std::unique_ptr<uiBoolColumn> flagColumns[FlagColumns];
    Gtk::Button acceptButton;
    Gtk::Button deleteButton;
    Gtk::Button newButton;
    // The highest report number shown in this run; new reports come after it.
    uint32_t highest = 0;
};
