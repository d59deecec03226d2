// "Preferencias en el punto de venta": the general point-of-sale settings
// (prefs.f section 0 but the mode key) and the registers' date settings
// (section 1). The form shows the process-wide GeneralPreferences, DateFormat
// and UseSummerTime; "Aceptar" sets them from the widgets, so they follow at
// once, and stores every variable whose stored text changed. When prefs.f
// refuses a value or may not have it on the disk, they are read from prefs.f
// again.
#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/spinbutton.h>

#include "base/DateTime.h"
#include "programming/uiPreferenceForm.h"
#include "ui/uiChoiceCombo.h"

class uiPreferences : public uiPreferenceForm
{
public:
    // The date-format list shows each format as it writes the day given,
    // today unless said otherwise.
    explicit uiPreferences(const Date& exampleDay = Today());
    ~uiPreferences() override;

    Gtk::SpinButton& WeighPrefixSpin() { return weighPrefix; }
    Gtk::RadioButton& WeightButton() { return weight; }
    Gtk::RadioButton& PriceButton() { return price; }
    Gtk::SpinButton& PasswordSpin() { return password; }
    Gtk::SpinButton& StubCopiesSpin() { return stubCopies; }
    Gtk::Entry& VoidDescriptionEntry() { return voidDescription; }
    // The eight flags in the order shown.
    Gtk::CheckButton& FlagButton(unsigned index) { return flags[index]; }
    uiChoiceCombo& CustomerEntryCombo() { return customerEntry; }
    uiChoiceCombo& DateFormatCombo() { return dateFormat; }
    Gtk::CheckButton& SummerTimeButton() { return summerTime; }

    static constexpr unsigned FlagCount = 8;

private:
    bool BeforeStore() override;
    void ShowStored() override;
    // The widgets from the process-wide values.
    void ShowHeld();

    Gtk::SpinButton weighPrefix;
    Gtk::RadioButton weight;
    Gtk::RadioButton price;
    Gtk::SpinButton password;
    Gtk::SpinButton stubCopies;
    Gtk::Entry voidDescription;
    Gtk::CheckButton flags[FlagCount];
    uiChoiceCombo customerEntry;
    uiChoiceCombo dateFormat;
    Gtk::CheckButton summerTime;
};
