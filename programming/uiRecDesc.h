// "Programación de recargos/descuentos": one surcharge or discount of
// recdesc.f, the one a register key points to: its description, its fixed
// and its highest percentage, whether it is a surcharge or a discount, and
// whether a document takes only one.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/spinbutton.h>

#include "programming/uiRecordForm.h"
#include "store/Records.h"

class uiRecDesc : public uiRecordForm<RecargoDescuento>
{
public:
    explicit uiRecDesc(int recordNumber);
    ~uiRecDesc() override;

    // Signo as stored: 1 a surcharge, 255 a discount; read as a signed byte,
    // anything below 1 is a discount.
    enum : uint8_t { Surcharge = 1, Discount = 255 };

    Gtk::Entry& DescriptionEntry() { return description; }
    Gtk::SpinButton& FixedPercentSpin() { return fixedPercent; }
    Gtk::SpinButton& MaximumPercentSpin() { return maximumPercent; }
    Gtk::RadioButton& SurchargeButton() { return surcharge; }
    Gtk::RadioButton& DiscountButton() { return discount; }
    Gtk::CheckButton& OnlyOneButton() { return onlyOne; }

private:
    bool ReadFields(RecargoDescuento& edited) override;

    Gtk::Entry description;
    Gtk::SpinButton fixedPercent;
    Gtk::SpinButton maximumPercent;
    Gtk::CheckButton onlyOne;
    Gtk::HBox signRow;
    Gtk::RadioButton surcharge;
    Gtk::RadioButton discount;
};
