// The shape of the preference forms: the form's widgets show the values, and
// "Aceptar" stores, through dbPreferences and in a fixed order, every value
// bound to a key whose stored text changed; a value prefs.f already holds is
// neither written nor journalled again, and prefs.f is flushed once. What
// fails is said once for the form (a refused value in the store's warning,
// then a journal or flush failure in one box); the other values are still
// stored and the form closes all the same, after showing what prefs.f holds
// when it refused a value or may not have them on the disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtkmm/spinbutton.h>
#include <gtkmm/togglebutton.h>

#include "store/PreferenceVariables.h"
#include "store/Preferences.h"
#include "ui/uiForm.h"

class uiPreferenceForm : public uiForm
{
public:
    explicit uiPreferenceForm(const char* title);
    ~uiPreferenceForm() override;

protected:
    // Stores the value that storedText gives at accept, in the order bound.
    void Bind(PreferenceId id, std::function<std::string()> storedText);
    void BindFlag(PreferenceId id, Gtk::ToggleButton& button);
    void BindAmount(PreferenceId id, Gtk::SpinButton& spin);

    // Runs before anything is stored; false keeps the form open, storing
    // nothing.
    virtual bool BeforeStore() { return true; }
    // Runs after the stores, before the form closes.
    virtual void AfterStore() {}
    // Shows what prefs.f holds, and sets from it what the program keeps of
    // the form's values.
    virtual void ShowStored() = 0;

    dbPreferences preferences;

private:
    bool Accept() override;

    struct Binding
    {
        PreferenceId id;
        std::function<std::string()> storedText;
    };
    std::vector<Binding> bindings;
};
