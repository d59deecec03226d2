// "Preferencias de controlador fiscal": the amount limits of the three kinds
// of ticket and the printing options of the registers' fiscal controller
// (prefs.f section 5). Limits away from the tax authority's defaults need a
// confirmation; every accept ends with the reminder that the registers apply
// the changes after their next Z close.
#pragma once

#include <utility>
#include <vector>

#include <gtkmm/checkbutton.h>
#include <gtkmm/spinbutton.h>

#include "programming/uiPreferenceForm.h"

class uiFiscalConfig : public uiPreferenceForm
{
public:
    uiFiscalConfig();
    ~uiFiscalConfig() override;

    Gtk::SpinButton& WithCustomerDataSpin() { return withCustomerData; }
    Gtk::SpinButton& WithoutCustomerDataSpin() { return withoutCustomerData; }
    Gtk::SpinButton& FinalConsumerSpin() { return finalConsumer; }
    Gtk::CheckButton& PrintChangeButton() { return printChange; }
    Gtk::CheckButton& PrintLegendsButton() { return printLegends; }
    Gtk::CheckButton& ReprintButton() { return reprint; }

private:
    bool BeforeStore() override;
    void AfterStore() override;
    void ShowStored() override;

    // The limits and the printing options with their keys, in the order
    // shown.
    std::vector<std::pair<PreferenceId, Gtk::SpinButton*>> Limits();
    std::vector<std::pair<PreferenceId, Gtk::CheckButton*>> Options();

    Gtk::SpinButton withCustomerData;
    Gtk::SpinButton withoutCustomerData;
    Gtk::SpinButton finalConsumer;
    Gtk::CheckButton printChange;
    Gtk::CheckButton printLegends;
    Gtk::CheckButton reprint;
};
