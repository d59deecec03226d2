// Power cuts in the communication settings: "_Aceptar" writes host.a, then
// journals the change of the target registers (every file for a new one, the
// pending changes dropped for one no longer a target). Whatever a cut
// leaves, host.a holds its old text or the new, and every register it names
// as a target has in the journal what it is owed. The dialog is a real
// window, made in the child process that runs the step.
#include "durability/configurations/StepReplay.h"

#include "base/IniFile.h"
#include "link/uiCommPreferences.h"
#include "store/Catalogue.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/StartupSettings.h"
#include "store/TargetNodes.h"
#include "store/Updates.h"
#include "support/Files.h"
#include "support/JournalEntries.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Registers 1 and 2 are targets, an article change pending for each; the
// dialog's "_Aceptar" after its node buttons are clicked.
class CommSettingsPowerCut : public testing::Test {
protected:
    void SetUp() override
    {
        previous = ApplicationFolder;
        ApplicationFolder = folder.Path();
        HostSettings = IniFile();
        HostSettings.Load(folder.File("host.a"));
        HostSettings.SetString("Communications", "Node", "32");
        HostSettings.SetString("Communications", "Delay", "10");
        HostSettings.SetString("Communications", "Driver", "Serial1");
        HostSettings.SetString("Serial1", "BaudRate", "9600");
        HostSettings.SetString("Communications", "TargetNodes", "1, 2");
        ASSERT_TRUE(HostSettings.Save());
        PLU plu(7790001.0);
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &plu));
        CloseAllDatafiles();
        oldText = FileBytes(folder.File("host.a"));
    }
    void TearDown() override
    {
        CloseAllDatafiles();
        HostSettings = IniFile();
        ApplicationFolder = previous;
    }

    // The failures of the replay of "_Aceptar" after the clicks, which make
    // the targets newTargets; a register added is owed every file, the others
    // their article change.
    size_t Replay(const std::string& step, std::vector<unsigned> clicks, const std::string& newTargets,
                  unsigned added)
    {
        auto work = [&] {
            int argc = 0;
            char** argv = nullptr;
            Gtk::Main toolkit(argc, argv);
            HostSettings = IniFile();
            HostSettings.Load(ApplicationFolder + "/host.a");
            uiCommPreferences dialog;
            for (unsigned node : clicks)
                dialog.Nodes().Button(node).clicked();
            return dialog.Save();
        };
        auto check = [&](bool done) -> std::string {
            HostSettings = IniFile();
            HostSettings.Load("host.a");
            const bool isNew = HostSettings.GetString("Communications", "TargetNodes", "") == newTargets &&
                               HostSettings.GetString("Serial1", "BaudRate", "") == "9600";
            if (FileBytes("host.a") != oldText && !isNew)
                return "host.a neither old nor new: \"" + FileBytes("host.a") + "\"";
            if (done && !isNew)
                return "the settings said saved are not on the disk";
            const auto journal = JournalByNode();
            for (unsigned node : ReadTargetNodes()) {
                const std::vector<std::string> owed =
                    node == added ? EveryFileWhole() : std::vector<std::string>{"11:1"};
                const auto kept = journal.find(node);
                if (kept == journal.end() || kept->second != owed)
                    return "register " + std::to_string(node) + " is a target without what it is owed";
            }
            return std::string();
        };
        // Each check opens the journal: the quick sample in the normal run.
        const powercut::Sample sample = powercut::SuiteSample();
        return powercut::ReplayFailures(step, folder.Path(), work, check, &sample);
    }

    powercut::ScratchFolder folder;
    std::string previous;
    std::string oldText;
};

}  // namespace

// The journal drops a register's changes only once host.a no longer names it.
TEST_F(CommSettingsPowerCut, ATargetDroppedKeepsItsChangesWhileHostANamesIt)
{
    EXPECT_EQ(Replay("comm. settings: a target dropped", {2}, "1", 0), 0u);
}

// The journal owes a new register every file before host.a names it.
TEST_F(CommSettingsPowerCut, ATargetAddedIsOwedEveryFileOnceHostANamesIt)
{
    EXPECT_EQ(Replay("comm. settings: a target added", {5}, "2, 5, 1", 5), 0u);
}
