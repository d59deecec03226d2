// The shape of the preference forms: the form's widgets show the values, and
// "Aceptar" stores, through dbPreferences and in a fixed order, every value
// bound to a key whose stored text changed; a value prefs.f already holds is
// neither written nor journalled again. A store that fails has shown its
// warning; the others still run and the form closes all the same.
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
