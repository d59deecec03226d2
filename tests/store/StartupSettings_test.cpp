// Start-up settings from a real host.a and prefs.f in the working folder.
#include "store/StartupSettings.h"

#include "base/DateTime.h"
#include "base/IniFile.h"
#include "support/CaptureOutput.h"
#include "support/PreferenceFiles.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every field of the general preferences, to compare whole records.
std::string Describe(const GeneralPreferencesRecord& g)
{
    // One line per record lets a single EXPECT_EQ show every differing field; snprintf truncates
    // rather than overflowing past 512 bytes.
    char text[512];
    std::snprintf(text, sizeof text,
                  "prefix %u weight %d password %u normalize %d copies %u bottles %d subtotal %d "
                  "drawer %d paper %d display %d floating %d modekey %d mode %c accumulate %d "
                  "void '%s'",
                  g.WeighPrefix, g.WeighCodeIsWeight, g.ProgrammingPassword,
                  g.NormalizeAmounts, g.StubCopies, g.BottleReturnWarning,
                  g.SubtotalOnCustomerDisplay, g.CheckDrawer, g.CheckPaper, g.CustomerDisplay,
                  g.FloatingCashier, g.ModeKey, static_cast<char>(g.CustomerEntryMode),
                  g.AccumulateItems, g.VoidDescription);
    return text;
}

// Members are built before SetUp, so host.a lands in folder, which the tests treat as the working
// folder. A Node of 32 is enough for LoadStartupSettings to proceed; without host.a the program
// exits, as the death test shows.
class StartupSettings : public ::testing::Test {
protected:
    void SetUp() override { WriteFileBytes("host.a", "[Communications]\nNode=32\n"); }
    DatafileFolder folder;
    // errors collects what loading writes, so a test can require that nothing was reported.
    CaptureOutput errors{2};
};

}  // namespace

TEST_F(StartupSettings, DefaultsOfAnEmptyPrefsFile)
{
    WriteFileBytes("prefs.f", PrefsFile({}));
    GeneralPreferences.WeighPrefix = 77;  // nothing survives from before
    // Summer time is also preset to show the load sets it back to false.
    UseSummerTime = true;
    LoadStartupSettings();

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(ApplicationFolder, here);
    EXPECT_EQ(HostSettings.GetInt("Communications", "Node", 0), 32);
    EXPECT_EQ(DateFormat, 3u);
    EXPECT_FALSE(UseSummerTime);
    // With an empty prefs.f every field comes from its default, for example prefix 23 and password
    // 9361.
    EXPECT_EQ(Describe(GeneralPreferences),
              "prefix 23 weight 0 password 9361 normalize 1 copies 1 bottles 1 subtotal 0 "
              "drawer 0 paper 1 display 0 floating 0 modekey 0 mode D accumulate 1 void ''");
    EXPECT_EQ(errors.Text(), "");
}

TEST_F(StartupSettings, ValuesFromPrefsFile)
{
    // The section 0 entries are out of order (14, 12, 13, 11 ...), so values are found by section
    // and index, not by position in the file.
    WriteFileBytes("prefs.f",
                   PrefsFile({Pref(0, 0, "42"), Pref(0, 1, "Peso"), Pref(0, 2, "123456789"),
                              Pref(0, 3, "No"), Pref(0, 6, "3"), Pref(0, 7, "0"), Pref(0, 9, "S\xA1"),
                              Pref(0, 10, "1"), Pref(0, 14, "No"), Pref(0, 12, "Y"),
                              Pref(0, 13, "T"), Pref(0, 11, "s"), Pref(0, 4, "Temporarios"),
                              Pref(0, 5, "F"), Pref(0, 8, "Anulado"), Pref(1, 0, "DDMMYYYY"),
                              Pref(1, 1, "S\xA1")}));
    LoadStartupSettings();
    // "DDMMYYYY" gives format 6, and entry (1, 1) turns summer time on.
    EXPECT_EQ(DateFormat, 6u);
    EXPECT_TRUE(UseSummerTime);
    EXPECT_EQ(Describe(GeneralPreferences),
              "prefix 42 weight 1 password 123456789 normalize 0 copies 3 bottles 0 subtotal 1 "
              "drawer 1 paper 0 display 1 floating 1 modekey 1 mode T accumulate 0 "
              "void 'Anulado'");
}

TEST_F(StartupSettings, ParseRules)
{
    // Only the 40 'a's are expected back, so the void description is cut to 40 characters.
    const std::string sixty = std::string(40, 'a') + std::string(20, 'b');
    // Date format names match exactly, so small letters fall back to 3. "Peso" and "Temporarios"
    // match in any case. A single "P" is not enough, and an unknown entry mode gives 'D'.
    const struct {
        const char* name;
        std::vector<Preference> prefs;
        const char* hostExtra;
        unsigned dateFormat;
        bool weight;
        char mode;
        std::string voidDescription;
        uint32_t password;
    } cases[] = {
        {"date format by its exact name", {Pref(1, 0, "YYMMDD")}, "", 1, false, 'D', "", 9361},
        {"a name in small letters matches none", {Pref(1, 0, "ddmmyyyy")}, "", 3, false, 'D', "",
         9361},
        {"Peso in capitals", {Pref(0, 1, "PESO")}, "", 3, true, 'D', "", 9361},
        {"Precio", {Pref(0, 1, "Precio")}, "", 3, false, 'D', "", 9361},
        {"one character", {Pref(0, 1, "P")}, "", 3, false, 'D', "", 9361},
        {"Estaticos", {Pref(0, 4, "Est\xA0ticos")}, "", 3, false, 'S', "", 9361},
        {"temporarios in small letters", {Pref(0, 4, "temporarios")}, "", 3, false, 'T', "", 9361},
        {"any other text", {Pref(0, 4, "Otros")}, "", 3, false, 'D', "", 9361},
        {"a void description of 60 characters", {Pref(0, 8, sixty)}, "", 3, false, 'D',
         std::string(40, 'a'), 9361},
        {"the password's default from host.a", {}, "[Programming]\nDefaultPassword=4711\n", 3,
         false, 'D', "", 4711},
        {"a stored password wins", {Pref(0, 2, "1111")},
         "[Programming]\nDefaultPassword=4711\n", 3, false, 'D', "", 1111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, host.a and prefs.f.
        DatafileFolder own;
        WriteFileBytes("host.a", std::string("[Communications]\nNode=32\n") + c.hostExtra);
        WriteFileBytes("prefs.f", PrefsFile(c.prefs));
        // A DefaultPassword in host.a replaces this preset, and a password stored at (0, 2) in
        // prefs.f wins over both.
        HostSettings.SetString("Programming", "DefaultPassword", "9361");
        LoadStartupSettings();
        EXPECT_EQ(DateFormat, c.dateFormat);
        EXPECT_EQ(GeneralPreferences.WeighCodeIsWeight, c.weight);
        EXPECT_EQ(static_cast<char>(GeneralPreferences.CustomerEntryMode), c.mode);
        EXPECT_EQ(GeneralPreferences.VoidDescription, c.voidDescription);
        EXPECT_EQ(GeneralPreferences.ProgrammingPassword, c.password);
    }
}

// After a configuration is opened its prefs.f gives the general
// preferences; the date format stays as start-up read it.
TEST_F(StartupSettings, ConfigurationPreferencesLaterOn)
{
    WriteFileBytes("prefs.f", PrefsFile({Pref(0, 0, "11"), Pref(1, 0, "YYYYMMDD")}));
    LoadStartupSettings();
    ASSERT_EQ(GeneralPreferences.WeighPrefix, 11u);

    ASSERT_EQ(mkdir("Tienda.cfg", 0777), 0);
    WriteFileBytes("Tienda.cfg/prefs.f", PrefsFile({Pref(0, 6, "5"), Pref(1, 0, "DDMMYY")}));
    // Datafiles are closed before changing folder; the test closes them again and returns to
    // folder at its end.
    CloseAllDatafiles();
    ASSERT_EQ(chdir("Tienda.cfg"), 0);
    LoadGeneralPreferences();
    // The prefix goes back to the default 23 because the new prefs.f lacks it; nothing is kept
    // from start-up.
    EXPECT_EQ(GeneralPreferences.WeighPrefix, 23u);
    EXPECT_EQ(GeneralPreferences.StubCopies, 5u);
    EXPECT_EQ(DateFormat, 2u);
    // ApplicationFolder stays the start-up folder even though the working folder is now
    // Tienda.cfg.
    EXPECT_EQ(ApplicationFolder, folder.Path());
    CloseAllDatafiles();
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
}

using StartupSettingsDeathTest = ::testing::Test;

TEST(StartupSettingsDeathTest, MissingHostFileEndsTheProgram)
{
    DatafileFolder folder;
    // Without the fixture no host.a exists. The process must exit with code 1, and its stderr must
    // match the message exactly.
    EXPECT_EXIT(LoadStartupSettings(), ::testing::ExitedWithCode(1), "^Can't open host.a$");
}
