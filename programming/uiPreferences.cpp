#include "programming/uiPreferences.h"

#include <cstdio>

#include "base/TextConversion.h"
#include "store/StartupSettings.h"
#include "ui/WidgetHelpers.h"

namespace
{

using P = PreferenceId;

// The flags in the order the form shows them, with their fields.
struct FlagLine
{
    P id;
    bool GeneralPreferencesRecord::*field;
};
const FlagLine FlagLines[uiPreferences::FlagCount] = {
    {P::NormalizeAmounts, &GeneralPreferencesRecord::NormalizeAmounts},
    {P::BottleReturnWarning, &GeneralPreferencesRecord::BottleReturnWarning},
    {P::SubtotalOnCustomerDisplay, &GeneralPreferencesRecord::SubtotalOnCustomerDisplay},
    {P::CheckDrawer, &GeneralPreferencesRecord::CheckDrawer},
    {P::CheckPaper, &GeneralPreferencesRecord::CheckPaper},
    {P::CustomerDisplay, &GeneralPreferencesRecord::CustomerDisplay},
    {P::FloatingCashier, &GeneralPreferencesRecord::FloatingCashier},
    {P::AccumulateItems, &GeneralPreferencesRecord::AccumulateItems},
};

// How the register takes a customer typed in by hand, in alphabetical order.
const struct
{
    const char* text;
    uint32_t code;
} CustomerEntryChoices[] = {
    {"pero no guardarlo", 'T'},
    {"s\xA2lo si ya existe", 'S'},  // sólo
    {"y guardarlo", 'D'},
};

const char* Label(P id)
{
    return PreferenceVariableOf(id).label;
}

}  // namespace

uiPreferences::uiPreferences(const Date& exampleDay)
    : uiPreferenceForm("Preferencias en el punto de venta"),
      weight("Peso"),
      price("Precio"),
      summerTime(OemToUtf8(Label(P::SummerTime)))
{
    // Weighable articles: the prefix and what their code carries.
    Gtk::VBox& weighable = AddFrame("Opciones de pesables");
    SetUpSpin(weighPrefix, 0, 99, 0);
    AddRow(weighable, Label(P::WeighPrefix), weighPrefix);
    Gtk::RadioButton::Group group = weight.get_group();
    price.set_group(group);
    Gtk::HBox* radios = Gtk::manage(new Gtk::HBox(false, 5));
    radios->pack_start(weight, Gtk::PACK_SHRINK);
    radios->pack_start(price, Gtk::PACK_SHRINK);
    weighable.pack_start(*radios, Gtk::PACK_SHRINK);

    // Password (never shown in the clear), stub copies, void description.
    SetUpSpin(password, 0, 999999999, 0);
    password.set_visibility(false);
    AddRow(Fields(), Label(P::ProgrammingPassword), password);
    SetUpSpin(stubCopies, 1, 5, 1);
    AddRow(Fields(), Label(P::StubCopies), stubCopies);
    AddRow(Fields(), Label(P::VoidDescription), voidDescription);

    // The flags, each on its own line.
    for (unsigned i = 0; i < FlagCount; ++i) {
        flags[i].set_label(OemToUtf8(Label(FlagLines[i].id)));
        Fields().pack_start(flags[i], Gtk::PACK_SHRINK);
    }

    // Customers typed in by hand.
    for (const auto& choice : CustomerEntryChoices)
        customerEntry.Add(OemToUtf8(choice.text), choice.code);
    AddRow(Fields(), Label(P::CustomerEntryMode), customerEntry);

    // Date: each format as it writes the example day, its name beside it,
    // so formats that write a day alike are still told apart.
    Gtk::VBox& date = AddFrame("Opciones de fecha");
    for (unsigned format = 1; format <= 8; ++format) {
        char text[256];
        exampleDay.Format(text, sizeof text, format);
        char shown[300];
        std::snprintf(shown, sizeof shown, "%s (%s)", text, DateFormatNameOf(format));
        dateFormat.Add(OemToUtf8(shown), format);
    }
    AddRow(date, Label(P::DateFormatName), dateFormat);
    date.pack_start(summerTime, Gtk::PACK_SHRINK);
    ShowHeld();

    // What "Aceptar" stores, in this order, from the cache it has just set.
    Bind(P::WeighPrefix, [] { return PreferenceText(P::WeighPrefix, int(GeneralPreferences.WeighPrefix)); });
    Bind(P::WeighCode, [] { return std::string(WeighCodeWord(GeneralPreferences.WeighCodeIsWeight)); });
    Bind(P::ProgrammingPassword,
         [] { return PreferenceText(P::ProgrammingPassword, int(GeneralPreferences.ProgrammingPassword)); });
    for (P id : {P::NormalizeAmounts, P::BottleReturnWarning, P::SubtotalOnCustomerDisplay, P::CheckDrawer,
                 P::CheckPaper, P::CustomerDisplay, P::FloatingCashier})
        for (const FlagLine& line : FlagLines)
            if (line.id == id)
                Bind(id, [line] { return PreferenceText(line.id, GeneralPreferences.*line.field); });
    Bind(P::StubCopies, [] { return PreferenceText(P::StubCopies, int(GeneralPreferences.StubCopies)); });
    Bind(P::VoidDescription, [] { return std::string(GeneralPreferences.VoidDescription); });
    Bind(P::CustomerEntryMode, [] { return std::string(CustomerEntryWord(GeneralPreferences.CustomerEntryMode)); });
    Bind(P::AccumulateItems, [] { return PreferenceText(P::AccumulateItems, GeneralPreferences.AccumulateItems); });
    Bind(P::DateFormatName, [] {
        const char* name = DateFormatNameOf(DateFormat);
        return std::string(name != nullptr ? name : PreferenceVariableOf(P::DateFormatName).defaultText);
    });
    Bind(P::SummerTime, [] { return PreferenceText(P::SummerTime, UseSummerTime); });

    show_all_children();
}

uiPreferences::~uiPreferences() = default;

void uiPreferences::ShowHeld()
{
    const GeneralPreferencesRecord& general = GeneralPreferences;
    weighPrefix.set_value(general.WeighPrefix);
    (general.WeighCodeIsWeight ? weight : price).set_active(true);
    password.set_value(general.ProgrammingPassword);
    stubCopies.set_value(general.StubCopies);
    voidDescription.set_text(OemToUtf8(general.VoidDescription));
    for (unsigned i = 0; i < FlagCount; ++i)
        flags[i].set_active(general.*FlagLines[i].field);
    customerEntry.Select(general.CustomerEntryMode);
    if (!dateFormat.Select(DateFormat))
        dateFormat.Select(3);
    summerTime.set_active(UseSummerTime);
}

void uiPreferences::ShowStored()
{
    LoadGeneralPreferences();
    LoadDateFormat();
    ShowHeld();
}

bool uiPreferences::BeforeStore()
{
    // The widgets into the cache and the date globals, which the rest of the
    // run then sees.
    GeneralPreferencesRecord& general = GeneralPreferences;
    general.WeighPrefix = static_cast<uint32_t>(weighPrefix.get_value_as_int());
    general.WeighCodeIsWeight = weight.get_active();
    general.ProgrammingPassword = static_cast<uint32_t>(password.get_value_as_int());
    general.StubCopies = static_cast<uint32_t>(stubCopies.get_value_as_int());
    for (unsigned i = 0; i < FlagCount; ++i)
        general.*FlagLines[i].field = flags[i].get_active();
    general.CustomerEntryMode = customerEntry.Value(general.CustomerEntryMode);
    // Cut to 40 characters, copied verbatim (a '%' is just a character).
    std::snprintf(general.VoidDescription, sizeof general.VoidDescription, "%s",
                  Utf8ToOem(voidDescription.get_text()).c_str());
    DateFormat = dateFormat.Value(DateFormat);
    UseSummerTime = summerTime.get_active();
    return true;
}
