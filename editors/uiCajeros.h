// "Programación de Cajeros": the registers' cashiers of cajeros.f, with
// number, name and key changed in place. Changing the number renumbers the
// cashier; the key is never shown in clear.
#pragma once

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiGridColumns.h"

class uiCajeros : public uiTableEditor<Cajero>
{
public:
    uiCajeros();
    ~uiCajeros() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(number);
            add(name);
            add(key);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> number;
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<Glib::ustring> key;  // the mask, never the key
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    // What the "Clave" cell shows of every key.
    static const char* const HiddenKey;

private:
    void FillRow(RowValues& row, const Cajero& record) override;
    Cajero KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const Cajero& record) const override;

    void SetupColumns();
    void OnNew();
    void OnNumberEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnNameEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnKeyEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnKeyEditingStarted(Gtk::CellEditable* editable, const Glib::ustring& path);

    ModelColumns columns;
    uiTextColumn numberColumn;
    uiTextColumn nameColumn;
    uiTextColumn keyColumn;
    Gtk::Button acceptButton;
    Gtk::Button deleteButton;
    Gtk::Button newButton;
};
