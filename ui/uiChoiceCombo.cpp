/*
 * Keeps the choices as (shown text, value) pairs in list order. The entry's text is the only
 * record of what is chosen: Select writes a choice's text into it, and Value finds the choice back
 * by that text. Add and Clear refill the drop-down from Texts each time.
 */
#include "ui/uiChoiceCombo.h"

#include <gtkmm/entry.h>

#include "ui/WidgetHelpers.h"

uiChoiceCombo::uiChoiceCombo()
{
    set_value_in_list(true, false);
    get_entry()->set_editable(false);
}

uiChoiceCombo::~uiChoiceCombo() = default;

Glib::ustring uiChoiceCombo::Add(const Glib::ustring& text, unsigned value)
{
    Glib::ustring shown = text;
    for (const auto& choice : choices)
        if (choice.first == shown) {
            // A repeated text gets its 1-based place in the list. For example, adding "Caja" as
            // the third choice when "Caja" is already listed shows "Caja (3)".
            shown = text + " (" + Glib::ustring::format(choices.size() + 1) + ")";
            break;
        }
    choices.emplace_back(shown, value);
    set_popdown_strings(Texts());
    // The entry shows the widest choice whole.
    FitEntryTo(*get_entry(), shown);
    // Filling the list shows its first text; nothing is chosen until Select.
    get_entry()->set_text("");
    return shown;
}

void uiChoiceCombo::Clear()
{
    choices.clear();
    set_popdown_strings(Texts());
    get_entry()->set_text("");
}

bool uiChoiceCombo::Select(unsigned value)
{
    for (const auto& choice : choices)
        if (choice.second == value) {
            get_entry()->set_text(choice.first);
            return true;
        }
    get_entry()->set_text("");
    return false;
}

unsigned uiChoiceCombo::Value(unsigned fallback) const
{
    const Glib::ustring shown = get_entry()->get_text();
    for (const auto& choice : choices)
        if (choice.first == shown)
            return choice.second;
    return fallback;
}

std::vector<Glib::ustring> uiChoiceCombo::Texts() const
{
    std::vector<Glib::ustring> texts;
    for (const auto& choice : choices)
        texts.push_back(choice.first);
    return texts;
}
