// "Programación de departamentos": one department of dtos.f, the one a
// register key points to: its description, whether it takes back returnable
// bottles, its IVA rate (one of iva.f) and its internal-tax percentage.
#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinbutton.h>

#include "programming/uiRecordForm.h"
#include "store/Records.h"
#include "ui/uiChoiceCombo.h"

class uiDepartamento : public uiRecordForm<Departamento>
{
public:
    explicit uiDepartamento(int department);
    ~uiDepartamento() override;

    Gtk::Entry& DescriptionEntry() { return description; }
    Gtk::CheckButton& BottleReturnButton() { return bottleReturn; }
    uiChoiceCombo& RateCombo() { return rate; }
    Gtk::SpinButton& InternalTaxSpin() { return internalTax; }

private:
    // Without a rate chosen, a stored department keeps its own; a new one
    // needs one.
    bool ReadFields(Departamento& edited) override;

    Gtk::Entry description;
    Gtk::CheckButton bottleReturn;
    uiChoiceCombo rate;
    Gtk::SpinButton internalTax;
};
