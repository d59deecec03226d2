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
    return Numerics::Amount(Numerics::ParseNumber(PreferenceVariableOf(id).defaultText));
}

}  // namespace

uiFiscalConfig::uiFiscalConfig()
    : uiPreferenceForm("Preferencias de controlador fiscal")
{
    // The three limits: two decimals, stepping by 1 and 10.
    const struct
    {
        P id;
        Gtk::SpinButton* spin;
    } limits[] = {
        {P::LimitWithCustomerData, &withCustomerData},
        {P::LimitWithoutCustomerData, &withoutCustomerData},
        {P::LimitFinalConsumer, &finalConsumer},
    };
    for (const auto& limit : limits) {
        SetUpSpin(*limit.spin, 0, 999999999, ReadPreferenceAmount(preferences, limit.id).Value(), 2, 1, 10);
        AddRow(Fields(), PreferenceVariableOf(limit.id).label, *limit.spin);
    }

    // The printing options.
    const struct
    {
        P id;
        Gtk::CheckButton* button;
    } options[] = {
        {P::PrintChange, &printChange},
        {P::PrintOptionalLegends, &printLegends},
        {P::ReprintAfterPowerFailure, &reprint},
    };
    for (const auto& option : options) {
        option.button->set_label(OemToUtf8(PreferenceVariableOf(option.id).label));
        option.button->set_active(ReadPreferenceFlag(preferences, option.id));
        Fields().pack_start(*option.button, Gtk::PACK_SHRINK);
    }

    // What "Aceptar" stores, in this order.
    BindAmount(P::LimitWithCustomerData, withCustomerData);
    BindAmount(P::LimitWithoutCustomerData, withoutCustomerData);
    BindAmount(P::LimitFinalConsumer, finalConsumer);
    BindFlag(P::PrintChange, printChange);
    BindFlag(P::PrintOptionalLegends, printLegends);
    BindFlag(P::ReprintAfterPowerFailure, reprint);

    show_all_children();
}

uiFiscalConfig::~uiFiscalConfig() = default;

bool uiFiscalConfig::BeforeStore()
{
    // Limits away from their defaults, changed now or before, are confirmed.
    const bool awayFromDefaults =
        Numerics::Amount(withCustomerData.get_value()) != DefaultLimit(P::LimitWithCustomerData) ||
        Numerics::Amount(withoutCustomerData.get_value()) != DefaultLimit(P::LimitWithoutCustomerData) ||
        Numerics::Amount(finalConsumer.get_value()) != DefaultLimit(P::LimitFinalConsumer);
    return !awayFromDefaults || AskYesNo("%s", LimitsQuestion);
}

void uiFiscalConfig::AfterStore()
{
    ShowWarning("%s", NextZReminder);
}
