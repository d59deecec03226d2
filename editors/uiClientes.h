// "Programación de Clientes": the customers of clientes.f that the registers
// can name on their invoices: document and its type, IVA responsibility, name
// (razón social) and two address lines, each change checked against the
// fiscal rules (CUIT/CUIL check digit among them) before it is written; a
// search over document and name with a count of the customers shown, and a
// printed listing of them.
#pragma once

#include <cstdint>
#include <string>

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiComboColumn.h"
#include "ui/uiGridColumns.h"

class uiClientes : public uiTableEditor<Customer>
{
public:
    uiClientes();
    ~uiClientes() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(document);
            add(docType);
            add(responsibility);
            add(name);
            add(address1);
            add(address2);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> document;
        Gtk::TreeModelColumn<Glib::ustring> docType;         // the choices' texts
        Gtk::TreeModelColumn<Glib::ustring> responsibility;
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<Glib::ustring> address1;
        Gtk::TreeModelColumn<Glib::ustring> address2;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    // Eleven digits whose check digit (the last) is right: weighted 5, 4, 3,
    // 2, 7, 6, 5, 4, 3, 2, 1, they add up to a multiple of 11.
    static bool IsValidCuit(const std::string& text);
    // Only the digits 0 to 9 (the empty text too).
    static bool IsAllDigits(const std::string& text);
    // Empty or blanks only.
    static bool IsBlank(const std::string& text);

    // The most digits a document holds.
    static constexpr size_t DocumentDigits = sizeof(Customer::ID) - 1;

private:
    void FillRow(RowValues& row, const Customer& record) override;
    Customer KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const Customer& record) const override;
    std::string QuestionName(const Gtk::TreeModel::Row& row) const override;
    bool Shows(const Customer& record, const SearchFilter& filter) const override;
    void RowAdded(const Customer& record) override;

    void SetupColumns();
    void FillCombos();

    // The record as the fiscal rules want it, the document type or the
    // responsibility set where the rules imply them; false, after the first
    // rule's message, when a rule refuses it.
    bool Validate(Customer& record);
    // A cell edit whose change is checked by Validate; the choice cells of a
    // written row then show the codes written.
    bool EditCustomer(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                      const std::function<void(Customer&)>& change, Customer& written);
    void ShowCodes(const Glib::ustring& path, const Customer& record);
    Glib::ustring DocTypeText(const Customer& record) const;
    Glib::ustring ResponsibilityText(const Customer& record) const;

    void OnNew();
    void OnPrint();
    void OnDocumentEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnDocTypeEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                         const Customer::Documents& oldType, const Customer::Documents& newType);
    void OnIvaResponsibilityEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                                   const Customer::TipoCliente& oldType, const Customer::TipoCliente& newType);
    // The name and the two address lines.
    void OnTextEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                      char* (*field)(Customer&));

    static std::string PrintLine(const std::string& document, const std::string& type,
                                 const std::string& responsibility, const std::string& name);

    // New customers take the number after the highest document of up to
    // seven digits listed so far.
    uint32_t highestDocument = 0;

    ModelColumns columns;
    uiTextColumn documentColumn;
    uiComboColumn<Customer::Documents> docTypeColumn;
    uiComboColumn<Customer::TipoCliente> responsibilityColumn;
    uiTextColumn nameColumn;
    uiTextColumn address1Column;
    uiTextColumn address2Column;
    Gtk::Button newButton;
    Gtk::Button deleteButton;
    Gtk::Button printButton;
    Gtk::Button acceptButton;
};
