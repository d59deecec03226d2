// "Programación de Artículos": the articles of plu.f that the registers sell,
// with code, description, department, flags, price, IVA classes and internal
// tax changed in place, a search over code and description with a count of
// the articles shown, and a printed listing of them.
#pragma once

#include <cstdint>
#include <string>

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiComboColumn.h"
#include "ui/uiGridColumns.h"

// The bits of PLU::Flags. The bottle links set and clear the first two; the
// article editor shows and toggles the others.
namespace PLUFlag
{
constexpr uint32_t Bottle = 1;      // the article is a returnable bottle
constexpr uint32_t HasBottle = 2;   // the article is linked to a bottle
constexpr uint32_t OpenPrice = 4;
constexpr uint32_t Fractional = 8;
constexpr uint32_t Disabled = 16;
constexpr uint32_t FixedTax = 32;   // ImpInterno is an amount, not a percentage
constexpr uint32_t OpenDescription = 64;
}  // namespace PLUFlag

class uiPLU : public uiTableEditor<PLU>
{
public:
    uiPLU();
    ~uiPLU() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(code);
            add(description);
            add(openDescription);
            add(price);
            add(openPrice);
            add(department);
            add(iva);
            add(ivaA);
            add(internalTax);
            add(fixedTax);
            add(fractional);
            add(disabled);
            add(filler);
        }
        Gtk::TreeModelColumn<Glib::ustring> code;
        Gtk::TreeModelColumn<Glib::ustring> description;
        Gtk::TreeModelColumn<bool> openDescription;
        Gtk::TreeModelColumn<Numerics::uiAmount> price;
        Gtk::TreeModelColumn<bool> openPrice;
        Gtk::TreeModelColumn<Glib::ustring> department;  // the choices' texts
        Gtk::TreeModelColumn<Glib::ustring> iva;
        Gtk::TreeModelColumn<Glib::ustring> ivaA;
        Gtk::TreeModelColumn<double> internalTax;
        Gtk::TreeModelColumn<bool> fixedTax;
        Gtk::TreeModelColumn<bool> fractional;
        Gtk::TreeModelColumn<bool> disabled;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    // The search of the article editor and of the article search: the code
    // text for a filter of digits, the description for any filter.
    static bool MatchesFilter(const PLU& record, const SearchFilter& filter);

    // The highest price a cell takes: what the listing's 10 characters show.
    static constexpr double MaxPrice = 9999999.99;

private:
    void FillRow(RowValues& row, const PLU& record) override;
    PLU KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const PLU& record) const override;
    bool Shows(const PLU& record, const SearchFilter& filter) const override;
    void RowAdded(const PLU& record) override;
    void ShowNewFailure(const PLU& record) override;

    void EnsureDefaults();
    void SetupColumns();
    void FillCombos();

    void OnNew();
    void OnPrint();
    void OnCodeEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnDescriptionEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);
    void OnPriceEdited(const Glib::ustring& path, const Numerics::uiAmount& oldAmount,
                       Numerics::uiAmount& newAmount);
    void OnInternalTaxEdited(const Glib::ustring& path, double oldValue, double& newValue);
    void OnDepartmentEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                            const unsigned& oldNumber, const unsigned& newNumber);
    void OnIvaEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                     const unsigned& oldCode, const unsigned& newCode);
    void OnIvaAEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                      const unsigned& oldCode, const unsigned& newCode);
    // The five check boxes: "Abierta", "Abierto", "Fijo", "Fracc" and
    // "Desact", each over its bit.
    void OnFlagToggled(const Glib::ustring& path, bool& state, uint32_t bit);

    // One line of the listing: code, description, price, department, IVA,
    // IVA A and internal tax, each cut to its width (90 characters).
    static std::string PrintLine(const std::string& code, const std::string& description,
                                 const std::string& price, const std::string& department,
                                 const std::string& iva, const std::string& ivaA, const std::string& tax);
    std::string ListingLine(const Gtk::TreeModel::Row& row) const;

    DataFile<IVA>* ivaFile;
    DataFile<Departamento>* departmentFile;
    // New articles take the code after the highest one listed so far.
    uint64_t highestCode = 0;
    uint8_t defaultIva = 0;
    uint16_t defaultDepartment = 1;

    ModelColumns columns;
    uiTextColumn codeColumn;
    uiTextColumn descriptionColumn;
    uiBoolColumn openDescriptionColumn;
    uiAmountColumn priceColumn;
    uiBoolColumn openPriceColumn;
    uiComboColumn<unsigned> departmentColumn;
    uiComboColumn<unsigned> ivaColumn;
    uiComboColumn<unsigned> ivaAColumn;
    uiDoubleColumn internalTaxColumn;
    uiBoolColumn fixedTaxColumn;
    uiBoolColumn fractionalColumn;
    uiBoolColumn disabledColumn;
    Gtk::Button newButton;
    Gtk::Button deleteButton;
    Gtk::Button printButton;
    Gtk::Button acceptButton;
};
