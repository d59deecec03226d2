#include "programming/uiPreferenceForm.h"

#include "programming/PreferenceEdit.h"

namespace
{

// What a box names the form's values by.
const char* const PreferenceFormValues = "las preferencias";

}  // namespace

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
    // The settings the form changed go to the disk in one flush of prefs.f,
    // and what failed is said once for the form.
    EditRun stored;
    for (const Binding& binding : bindings)
        stored.Add(StoreChangedPreference(preferences, binding.id, binding.storedText(), EditFlush::Later),
                   PreferenceFormValues, FileName<Preference>());
    const bool flushed = stored.Flushed(FileName<Preference>(), preferences.Flush());
    const bool refused = stored.Refused();
    if (refused)
        SayPreferenceEdit(JournalledEdit::NotMade, PreferenceFormValues);
    // What the form shows, and what the program keeps of it, follow prefs.f.
    if (refused || !flushed)
        ShowStored();
    stored.Say(PreferenceFormValues);
    AfterStore();
    return true;
}
