#include "programming/uiPreferenceForm.h"

uiPreferenceForm::uiPreferenceForm(const char* title)
    : uiForm(title)
{
}

uiPreferenceForm::~uiPreferenceForm() = default;

void uiPreferenceForm::Bind(PreferenceId id, std::function<std::string()> storedText)
{
    bindings.push_back(Binding{id, std::move(storedText)});
}

void uiPreferenceForm::BindFlag(PreferenceId id, Gtk::ToggleButton& button)
{
    Bind(id, [id, &button]() { return PreferenceText(id, button.get_active()); });
}

void uiPreferenceForm::BindAmount(PreferenceId id, Gtk::SpinButton& spin)
{
    Bind(id, [id, &spin]() { return PreferenceText(id, Numerics::Amount(spin.get_value())); });
}

bool uiPreferenceForm::Accept()
{
    if (!BeforeStore())
        return false;
    // The settings the form changed go to the disk in one flush of prefs.f.
    for (const Binding& binding : bindings)
        StoreChangedPreference(preferences, binding.id, binding.storedText(), EditFlush::Later);
    preferences.Flush();
    AfterStore();
    return true;
}
