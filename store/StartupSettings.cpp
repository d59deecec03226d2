/*
 * Loads the settings the program needs at start into shared globals: the application folder, the
 * host.a settings, the date format, the summer-time flag, the general point-of-sale preferences
 * and the report printer's margins. LoadStartupSettings runs the steps in order. HostSettings is
 * filled first, and a failure there ends the program before any later step runs. LoadDateFormat
 * and LoadGeneralPreferences each read through their own dbPreferences object.
 * DefaultProgrammingPassword reads HostSettings, so it gives the installation's value only after
 * host.a has loaded.
 */
#include "store/StartupSettings.h"

#include "base/DateTime.h"
#include "base/FileSystem.h"
#include "base/IniFile.h"
#include "store/Catalogue.h"
#include "store/PreferenceVariables.h"
#include "store/Preferences.h"
#include "ui/MessageBoxes.h"
#include "ui/Printer.h"

#include <cstdio>

GeneralPreferencesRecord GeneralPreferences;
bool UseSummerTime = false;
std::string ApplicationFolder;

namespace {

using P = PreferenceId;

constexpr int HostSettingsCode = 19;  // "host.a" among the file names
constexpr uint32_t BuiltInProgrammingPassword = 9361;

}  // namespace

uint32_t DefaultProgrammingPassword()
{
    // A setting of the installation; never shown or logged.
    int value = HostSettings.GetInt("Programming", "DefaultPassword",
                                    static_cast<int>(BuiltInProgrammingPassword));
    // A negative setting falls back to the built-in value instead of wrapping to a huge unsigned
    // number; for example, -5 gives the built-in value and 1234 gives 1234.
    return value < 0 ? BuiltInProgrammingPassword : static_cast<uint32_t>(value);
}

void LoadStartupSettings()
{
    // 1. A folder that cannot be told leaves host.a relative to it.
    ApplicationFolder = CurrentDirectory();
    // With an empty folder the path becomes "./" followed by the host file name.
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
    const std::string name = ReadPreferenceText(preferences, PreferenceId::DateFormatName);
    const unsigned format = DateFormatOfName(name.c_str());
    // A result of 0 means the name was not recognised.
    DateFormat = format != 0 ? format : 3;

    // 3.
    UseSummerTime = ReadPreferenceFlag(preferences, PreferenceId::SummerTime);
}

void LoadGeneralPreferences()
{
    dbPreferences preferences;
    GeneralPreferencesRecord& general = GeneralPreferences;
    // The cast makes a negative stored integer a large unsigned value; for example, -1 becomes
    // 4294967295.
    auto number = [&](P id) { return static_cast<uint32_t>(ReadPreferenceInteger(preferences, id)); };
    auto flag = [&](P id) { return ReadPreferenceFlag(preferences, id); };

    general.WeighPrefix = number(P::WeighPrefix);
    general.WeighCodeIsWeight = WeighCodeIsWeight(ReadPreferenceText(preferences, P::WeighCode).c_str());
    general.ProgrammingPassword = number(P::ProgrammingPassword);
    general.NormalizeAmounts = flag(P::NormalizeAmounts);
    general.StubCopies = number(P::StubCopies);
    general.BottleReturnWarning = flag(P::BottleReturnWarning);
    general.SubtotalOnCustomerDisplay = flag(P::SubtotalOnCustomerDisplay);
    general.CheckDrawer = flag(P::CheckDrawer);
    general.CheckPaper = flag(P::CheckPaper);
    general.CustomerDisplay = flag(P::CustomerDisplay);
    general.FloatingCashier = flag(P::FloatingCashier);
    general.ModeKey = flag(P::ModeKey);
    general.CustomerEntryMode =
        CustomerEntryCode(ReadPreferenceText(preferences, P::CustomerEntryMode).c_str());
    general.AccumulateItems = flag(P::AccumulateItems);
    // Copying through "%s" cuts a longer description to 40 characters and always ends it with a
    // NUL, and the text is never read as a format.
    std::snprintf(general.VoidDescription, sizeof general.VoidDescription, "%s",
                  ReadPreferenceText(preferences, P::VoidDescription).c_str());
}
