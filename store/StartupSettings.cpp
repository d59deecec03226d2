#include "store/StartupSettings.h"

#include "base/DateTime.h"
#include "base/FileSystem.h"
#include "base/IniFile.h"
#include "store/Catalogue.h"
#include "store/Preferences.h"
#include "ui/MessageBoxes.h"
#include "ui/Printer.h"

#include <cctype>
#include <cstring>

GeneralPreferencesRecord GeneralPreferences;
bool UseSummerTime = false;
std::string ApplicationFolder;

namespace {

constexpr int HostSettingsCode = 19;  // "host.a" among the file names
constexpr uint32_t BuiltInProgrammingPassword = 9361;

// Sections of prefs.f read here.
constexpr int GeneralSection = 0;
constexpr int DateSection = 1;

char UpperAt(const char* text, size_t at)
{
    if (std::strlen(text) <= at)
        return '\0';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
}

}  // namespace

uint32_t DefaultProgrammingPassword()
{
    // A setting of the installation; never shown or logged.
    int value = HostSettings.GetInt("Programming", "DefaultPassword",
                                    static_cast<int>(BuiltInProgrammingPassword));
    return value < 0 ? BuiltInProgrammingPassword : static_cast<uint32_t>(value);
}

void LoadStartupSettings()
{
    // 1. A folder that cannot be told leaves host.a relative to it.
    ApplicationFolder = CurrentDirectory();
    std::string folder = ApplicationFolder.empty() ? std::string(".") : ApplicationFolder;

    // 2.
    const char* hostName = FilecodeNames[HostSettingsCode];
    if (!HostSettings.Load(folder + "/" + hostName))
        FatalError("Can't open %s", hostName);

    // 3-4.
    LoadDateFormat();
    LoadGeneralPreferences();

    // 5.
    ReportPrinter.SetMargins(400, 200);
}

void LoadDateFormat()
{
    dbPreferences preferences;

    // 1-2. Exact, case-sensitive names; anything else is format 3.
    char name[128];
    preferences.GetText(DateSection, 0, "MMMDDYYYY", name, sizeof name);
    DateFormat = 3;
    for (const DateFormatName& format : DateFormatNames) {
        if (std::strcmp(name, format.name) == 0) {
            DateFormat = format.format;
            break;
        }
    }

    // 3.
    UseSummerTime = preferences.GetBool(DateSection, 1, false);
}

void LoadGeneralPreferences()
{
    dbPreferences preferences;
    GeneralPreferencesRecord& general = GeneralPreferences;
    char text[20];

    general.WeighablePrefix = static_cast<uint32_t>(preferences.GetInt(GeneralSection, 0, 23));
    // "Peso" against "Precio": the second letter tells.
    preferences.GetText(GeneralSection, 1, "Precio", text, 10);
    general.WeighableHoldsWeight = UpperAt(text, 1) == 'E';
    general.ProgrammingPassword = static_cast<uint32_t>(preferences.GetInt(
        GeneralSection, 2, static_cast<int>(DefaultProgrammingPassword())));
    general.NormalizeAmounts = preferences.GetBool(GeneralSection, 3, true);
    general.VoucherCopies = static_cast<uint32_t>(preferences.GetInt(GeneralSection, 6, 1));
    general.BottleReturnWarning = preferences.GetBool(GeneralSection, 7, true);
    general.SubtotalOnCustomerDisplay = preferences.GetBool(GeneralSection, 9, false);
    general.CheckDrawer = preferences.GetBool(GeneralSection, 10, false);
    general.CheckPaper = preferences.GetBool(GeneralSection, 14, true);
    general.UseCustomerDisplay = preferences.GetBool(GeneralSection, 12, false);
    general.FloatingCashier = preferences.GetBool(GeneralSection, 13, false);
    general.UseModeKey = preferences.GetBool(GeneralSection, 11, false);

    // "Estáticos" gives S, "Temporarios" T, anything else D.
    preferences.GetText(GeneralSection, 4, "Din\xA0" "micos", text, sizeof text);  // Dinámicos
    char mode = UpperAt(text, 0);
    general.NewCustomerMode = mode == 'E' ? 'S' : mode == 'T' ? 'T' : 'D';

    general.AccumulateArticles = preferences.GetBool(GeneralSection, 5, true);
    preferences.GetText(GeneralSection, 8, "", general.VoidDescription,
                        sizeof general.VoidDescription);
}
