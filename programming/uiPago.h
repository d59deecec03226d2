// "Programación de medio de pago": one payment medium of pagos.f, the one a
// register key points to: its description, the most it takes and the most
// change it gives, the medium the change is taken from, and whether change
// and a subtotal are compulsory.
#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinbutton.h>

#include "programming/uiRecordForm.h"
#include "store/Records.h"
#include "ui/uiChoiceCombo.h"

class uiPago : public uiRecordForm<Pago>
{
public:
    explicit uiPago(int number);
    ~uiPago() override;

    Gtk::Entry& DescriptionEntry() { return description; }
    Gtk::SpinButton& MaximumPaymentSpin() { return maximumPayment; }
    Gtk::SpinButton& MaximumChangeSpin() { return maximumChange; }
    uiChoiceCombo& ChangeMediumCombo() { return changeMedium; }
    Gtk::CheckButton& ChangeCompulsoryButton() { return changeCompulsory; }
    Gtk::CheckButton& SubtotalCompulsoryButton() { return subtotalCompulsory; }

private:
    bool ReadFields(Pago& edited) override;

    // Lists every stored medium under its stored description, and the medium
    // itself under the description being typed while pagos.f lacks it; the
    // medium chosen stays chosen.
    void FillChangeMedia();

    Gtk::Entry description;
    Gtk::SpinButton maximumPayment;
    Gtk::SpinButton maximumChange;
    uiChoiceCombo changeMedium;
    Gtk::CheckButton changeCompulsory;
    Gtk::CheckButton subtotalCompulsory;
};
