// What the programming dialog tests share: a working folder that is also the
// application folder, with host.a naming two target registers and the files
// the test writes beforehand; a dialog run modally while a script acts in it
// as the user does; the boxes it showed.
#pragma once

#include "base/IniFile.h"
#include "store/StartupSettings.h"
#include "support/Files.h"
#include "support/GuiTest.h"
#include "support/JournalEntries.h"
#include "support/PreferenceFiles.h"
#include "support/RecordStore.h"
#include "ui/uiWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace programmingtest {

class ProgrammingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        HostSettings.SetString("Communications", "TargetNodes", "1, 3");
        WriteFileBytes("prefs.f", PrefsFile({}));
    }
    void TearDown() override { HostSettings = IniFile(); }

    // The (section, variable) key bytes of a journal entry of prefs.f.
    static std::string PrefKey(int section, int variable)
    {
        return std::string{static_cast<char>(section), static_cast<char>(variable)};
    }
    // One entry per target register (1 and 3) for each key, key by key.
    static std::vector<JournalEntry> PrefEntries(const std::vector<std::string>& keys)
    {
        std::vector<JournalEntry> entries;
        for (const std::string& key : keys)
            for (int node : {1, 3})
                entries.emplace_back(node, 15, 1, key);
        return entries;
    }

    // Runs the window modally; the steps act in it, and a box that opens is
    // answered by the step that waits for it. The window must close itself.
    void RunWith(uiWindow& window, const std::function<void(gui::Script&)>& steps)
    {
        gui::Script script;
        steps(script);
        window.Run(true);
        EXPECT_TRUE(script.Finished());
    }

    AppFolder folder;
};

}  // namespace programmingtest
