// Power cuts in the settings: host.a saved over its old text (as the
// communication settings save it) holds, whatever a cut leaves, the old text
// or the new, never nothing and never a mix of the two; once saved, the new.
#include "durability/configurations/StepReplay.h"

#include "base/IniFile.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const OldText = "[Communications]\nDelay=10\nTargetNodes=1,2\n\n[Serial1]\nDevice=/dev/ttyS0\n\n";

// The changes the communication settings make on "Aceptar".
void Change(IniFile& settings)
{
    settings.SetString("Communications", "TargetNodes", "1,2,3,4");
    settings.SetInt("Communications", "Delay", 250);
    settings.SetString("Serial1", "Device", "/dev/ttyUSB0");
}

}  // namespace

TEST(SettingsPowerCut, HostAHoldsTheOldTextOrTheNew)
{
    // The new text, as a save that no cut stops writes it.
    std::string newText;
    {
        powercut::ScratchFolder side;
        WriteFileBytes(side.File("host.a"), OldText);
        IniFile settings;
        ASSERT_TRUE(settings.Load(side.File("host.a")));
        Change(settings);
        ASSERT_TRUE(settings.Save());
        newText = FileBytes(side.File("host.a"));
    }
    ASSERT_NE(newText, OldText);

    powercut::ScratchFolder folder;
    WriteFileBytes(folder.File("host.a"), OldText);
    auto work = [&] {
        IniFile settings;
        if (!settings.Load(folder.File("host.a")))
            return false;
        Change(settings);
        return settings.Save();
    };
    auto check = [&](bool done) -> std::string {
        const std::string text = FileBytes("host.a");
        if (text == newText || (text == OldText && !done))
            return std::string();
        if (text == OldText)
            return "host.a said saved is not on the disk";
        return text.empty() ? "host.a empty or gone" : "host.a neither old nor new: \"" + text + "\"";
    };
    EXPECT_EQ(powercut::ReplayFailures("host.a: a save", folder.Path(), work, check), 0u);
}
