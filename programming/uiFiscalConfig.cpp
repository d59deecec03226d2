/*
 * Lays out three limit spins and three printing-option checks, fills them from prefs.f through
 * ShowStored, then binds each one to its preference for storing. Limits and Options return the
 * same id–widget pairs, in the same order, for layout, showing and binding, so a widget can never
 * be bound to another widget's preference. On accept, BeforeStore may ask for confirmation of
 * non-default limits, and AfterStore always shows the reminder about the next Z.
 */
#include "programming/uiFiscalConfig.h"

#include "base/TextConversion.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

namespace
{

using P = PreferenceId;

const char* const LimitsQuestion =
    "Los l\xA1mites para documentos A/BC/Tique est\xA0n dictados por reglamentaci\xA2n de AFIP.\n"  // límites, están, reglamentación
    "Est\xA0 seguro que desea cambiarlos?";                                                         // Está
const char* const NextZReminder = "Estos cambios no tendr\xA0n efecto hasta la pr\xA2xima Z";  // tendrán, próxima

// The limit's default, as a register without the record uses it.
Numerics::Amount DefaultLimit(P id)
{
    // The default text is parsed into an Amount at each call, so it is compared on the same
    // footing as the spins' values.
    return Numerics::Amount(Numerics::ParseNumber(PreferenceVariableOf(id).defaultText));
}

}  // namespace

uiFiscalConfig::uiFiscalConfig()
    : uiPreferenceForm("Preferencias de controlador fiscal")
{
    // The three limits: two decimals, stepping by 1 and 10.
    for (const auto& [id, spin] : Limits()) {
        // Each limit spin runs from 0 to 999999999 with two decimals; it starts at 0 until
        // ShowStored puts in the stored value.
        SetUpSpin(*spin, 0, 999999999, 0, 2, 1, 10);
        AddRow(Fields(), PreferenceVariableOf(id).label, *spin);
    }

    // The printing options.
    for (const auto& [id, button] : Options()) {
        button->set_label(OemToUtf8(PreferenceVariableOf(id).label));
        Fields().pack_start(*button, Gtk::PACK_SHRINK);
    }
    // The widgets show the stored values before the bindings are made.
    ShowStored();

    // What "Aceptar" stores, in this order.
    for (const auto& [id, spin] : Limits())
        BindAmount(id, *spin);
    for (const auto& [id, button] : Options())
        BindFlag(id, *button);

    show_all_children();
}

uiFiscalConfig::~uiFiscalConfig() = default;

std::vector<std::pair<PreferenceId, Gtk::SpinButton*>> uiFiscalConfig::Limits()
{
    return {{P::LimitWithCustomerData, &withCustomerData},
            {P::LimitWithoutCustomerData, &withoutCustomerData},
            {P::LimitFinalConsumer, &finalConsumer}};
}

std::vector<std::pair<PreferenceId, Gtk::CheckButton*>> uiFiscalConfig::Options()
{
    return {{P::PrintChange, &printChange},
            {P::PrintOptionalLegends, &printLegends},
            {P::ReprintAfterPowerFailure, &reprint}};
}

void uiFiscalConfig::ShowStored()
{
    for (const auto& [id, spin] : Limits())
        spin->set_value(ReadPreferenceAmount(preferences, id).Value());
    for (const auto& [id, button] : Options())
        button->set_active(ReadPreferenceFlag(preferences, id));
}

bool uiFiscalConfig::BeforeStore()
{
    // Limits away from their defaults, changed now or before, are confirmed.
    const bool awayFromDefaults =
        Numerics::Amount(withCustomerData.get_value()) != DefaultLimit(P::LimitWithCustomerData) ||
        Numerics::Amount(withoutCustomerData.get_value()) != DefaultLimit(P::LimitWithoutCustomerData) ||
        Numerics::Amount(finalConsumer.get_value()) != DefaultLimit(P::LimitFinalConsumer);
    // Returns false only when some limit differs from its default and the user answers no.
    return !awayFromDefaults || AskYesNo("%s", LimitsQuestion);
}

void uiFiscalConfig::AfterStore()
{
    // Shown after every store, whether or not anything was changed.
    ShowWarning("%s", NextZReminder);
}
