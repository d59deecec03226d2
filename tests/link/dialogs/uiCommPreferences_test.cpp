// The communication settings dialog: what "_Aceptar" writes to host.a and
// enters in the journal, what a probe finds on a line of simulated registers,
// and that "_Cancelar" leaves host.a, the settings and the journal as they
// were, even after a probe.
#include "link/uiCommPreferences.h"

#include "DialogTestSupport.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/TargetNodes.h"
#include "store/Updates.h"
#include "platform/SerialPort.h"
#include "support/JournalEntries.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

using dialogtest::LineFrame;

class CommPreferencesTest : public dialogtest::LinkDialogTest {
protected:
    // host.a of a shop with these targets, one article change pending for each.
    void WriteHostSettings(const std::string& driver, const std::string& targets)
    {
        HostSettings.SetString("Communications", "Node", "32");
        HostSettings.SetString("Communications", "Delay", "10");
        HostSettings.SetString("Communications", "Driver", driver);
        HostSettings.SetString(driver, "BaudRate", "4800");
        SetTargets(targets);
        ASSERT_TRUE(HostSettings.Save());
        PLU plu(7790001.0);
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &plu));
    }

    // Runs the dialog: acts on it, then presses a button.
    void RunDialog(uiCommPreferences& dialog, std::function<void()> act, Gtk::Button& (uiCommPreferences::*button)())
    {
        gui::Script script;
        script.Do("change the settings", act)
            .When(
                "a probe to end", [&]() { return !dialog.IsBusy(); },
                [&]() { (dialog.*button)().clicked(); });
        dialog.Run(true);
        EXPECT_TRUE(script.Finished());
    }

    IniFile OnDisk() const
    {
        IniFile disk;
        disk.Load(folder.File("host.a"));
        return disk;
    }
};

struct AcceptCase {
    std::string targets;            // before
    std::vector<unsigned> clicks;   // node buttons clicked
    unsigned hostNode;              // the node spin button's value
    std::string written;            // TargetNodes afterwards
    std::string bus;                // 485 afterwards
    std::set<unsigned> scheduled;   // get every file whole
    std::set<unsigned> untouched;   // keep their article change
};

// Named in the test list by the targets before and the buttons clicked.
void PrintTo(const AcceptCase& c, std::ostream* out)
{
    *out << "targets \"" << c.targets << "\", clicks";
    for (unsigned node : c.clicks)
        *out << " " << node;
    *out << ", node " << c.hostNode;
}

class CommPreferencesAcceptTest : public CommPreferencesTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(CommPreferencesAcceptTest, WritesHostSettingsAndJournalsTargetChanges)
{
    const AcceptCase& c = GetParam();
    WriteHostSettings("Serial3", c.targets);
    uiCommPreferences dialog;
    EXPECT_TRUE(std::filesystem::exists(folder.File("host.a.old")));
    EXPECT_EQ(dialog.PortEntry().get_text(), "COM3 (/dev/ttyS2)");
    EXPECT_EQ(dialog.BaudEntry().get_text(), "4800");  // not in the list, shown all the same
    EXPECT_FALSE(dialog.Nodes().Button(32).is_sensitive());

    RunDialog(dialog,
              [&]() {
                  dialog.NodeSpin().set_value(c.hostNode);
                  for (unsigned node : c.clicks)
                      dialog.Nodes().Button(node).clicked();
              },
              &uiCommPreferences::AcceptButton);

    const IniFile disk = OnDisk();
    // An empty value reads back as no value at all, which names no register.
    EXPECT_EQ(disk.GetString("Communications", "TargetNodes", ""), c.written);
    EXPECT_EQ(HostSettings.GetString("Communications", "TargetNodes", "?"), c.written);
    EXPECT_EQ(disk.GetString("Communications", "485", "?"), c.bus);
    EXPECT_EQ(disk.GetString("Communications", "Node", "?"), std::to_string(c.hostNode));
    EXPECT_EQ(disk.GetString("Communications", "Delay", "?"), "10");
    EXPECT_EQ(disk.GetString("Communications", "Driver", "?"), "Serial3");
    const std::map<std::string, std::string> line = {
        {"StopBits", "1"}, {"Parity", "None"}, {"WordLength", "8"}, {"FlowControl", "None"}, {"BaudRate", "4800"}};
    for (const auto& key : line)
        EXPECT_EQ(disk.GetString("Serial3", key.first, "?"), key.second) << key.first;
    EXPECT_EQ(HostSettings.GetString("Communications", "Node", "?"), std::to_string(c.hostNode));
    EXPECT_FALSE(std::filesystem::exists(folder.File("host.a.old")));

    std::map<unsigned, std::vector<std::string>> expected;
    for (unsigned node : c.untouched)
        expected[node] = {"11:1"};
    for (unsigned node : c.scheduled)
        expected[node] = EveryFileWhole();
    EXPECT_EQ(JournalByNode(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CommPreferencesAcceptTest,
    ::testing::Values(
        // A new target gets every file; a dropped one loses what was pending.
        AcceptCase{"1, 2", {5, 2}, 32, "5, 1", "1", {5}, {1}},
        // Ticked in the order the table lists its buttons.
        AcceptCase{"", {1, 2, 5}, 32, "2, 5, 1", "1", {1, 2, 5}, {}},
        // The host node's button is left out, neither written nor journalled.
        AcceptCase{"1, 2", {}, 1, "2", "0", {}, {1, 2}},
        AcceptCase{"3", {3}, 32, "", "0", {}, {}}));

struct PortCase {
    std::string driver;
    std::string shown;
    std::string written;
    std::string device;  // shown, and written only where host.a named one
};

void PrintTo(const PortCase& c, std::ostream* out)
{
    *out << "Driver " << c.driver;
}

class CommPreferencesPortTest : public CommPreferencesTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(CommPreferencesPortTest, ShowsThePortAndWritesItBack)
{
    const PortCase& c = GetParam();
    WriteHostSettings(c.driver, "1");
    uiCommPreferences dialog;
    EXPECT_EQ(dialog.PortEntry().get_text(), c.shown);
    EXPECT_EQ(dialog.DeviceEntry().get_text(), c.device);
    RunDialog(dialog, []() {}, &uiCommPreferences::AcceptButton);
    EXPECT_EQ(OnDisk().GetString("Communications", "Driver", "?"), c.written);
    EXPECT_EQ(OnDisk().GetString(c.written, "Device", "none"), "none");
    // The speed shown is that of the section host.a named, whatever port is written.
    EXPECT_EQ(OnDisk().GetString(c.written, "BaudRate", "?"), "4800");
}

INSTANTIATE_TEST_SUITE_P(Ports, CommPreferencesPortTest,
                         ::testing::Values(PortCase{"Serial3", "COM3 (/dev/ttyS2)", "Serial3", "/dev/ttyS2"},
                                           PortCase{"SERIAL1", "COM1 (/dev/ttyS0)", "Serial1", "/dev/ttyS0"},
                                           // No such port in the list: nothing shown, port 0 written.
                                           PortCase{"serial9", "", "Serial0", ""}));

// Each port shows the device behind it, host.a's Device (a USB adapter) or
// its serial port; the devices present and those host.a names can be chosen
// for the port shown, and the choice is written as its Device.
TEST_F(CommPreferencesTest, PortsShowTheirDevicesAndAChosenDeviceIsWritten)
{
    WriteHostSettings("Serial1", "1");
    HostSettings.SetString("Serial1", "Device", "/dev/ttyUSB7");
    HostSettings.SetString("Serial2", "Device", "/dev/ttyACM3");
    ASSERT_TRUE(HostSettings.Save());

    uiCommPreferences dialog;
    const std::vector<Glib::ustring> ports = {"COM1 (/dev/ttyUSB7)", "COM2 (/dev/ttyACM3)", "COM3 (/dev/ttyS2)",
                                              "COM4 (/dev/ttyS3)",   "COM5 (/dev/ttyS4)",   "COM6 (/dev/ttyS5)",
                                              "COM7 (/dev/ttyS6)"};
    EXPECT_EQ(dialog.PortCombo().Texts(), ports);
    EXPECT_EQ(dialog.PortEntry().get_text(), "COM1 (/dev/ttyUSB7)");
    EXPECT_EQ(dialog.DeviceEntry().get_text(), "/dev/ttyUSB7");
    std::vector<Glib::ustring> offered;
    for (const std::string& device : platform::SerialDevicesPresent())
        offered.push_back(device);
    offered.push_back("/dev/ttyUSB7");
    offered.push_back("/dev/ttyACM3");
    EXPECT_EQ(dialog.DeviceCombo().Texts(), offered);

    RunDialog(dialog,
              [&]() {
                  // Another port shows its own device; the adapter chosen for
                  // COM1 then shows beside it.
                  dialog.PortEntry().set_text("COM3 (/dev/ttyS2)");
                  EXPECT_EQ(dialog.DeviceEntry().get_text(), "/dev/ttyS2");
                  dialog.PortEntry().set_text("COM1 (/dev/ttyUSB7)");
                  dialog.DeviceEntry().set_text("/dev/ttyACM3");
                  EXPECT_EQ(dialog.PortEntry().get_text(), "COM1 (/dev/ttyACM3)");
              },
              &uiCommPreferences::AcceptButton);

    const IniFile disk = OnDisk();
    EXPECT_EQ(disk.GetString("Communications", "Driver", "?"), "Serial1");
    EXPECT_EQ(disk.GetString("Serial1", "Device", "?"), "/dev/ttyACM3");
    EXPECT_EQ(disk.GetString("Serial2", "Device", "?"), "/dev/ttyACM3");
    EXPECT_EQ(disk.GetString("Serial3", "Device", "none"), "none");
}

TEST_F(CommPreferencesTest, DriverThatIsNoSerialPortLeavesTheDialogEmpty)
{
    WriteHostSettings("Parallel1", "1");
    uiWindow below;  // a window open under the dialog, as the main window is
    below.Run(false);
    gui::SeenBox seen;
    gui::Script script;
    gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &seen);
    {
        uiCommPreferences dialog;
        EXPECT_EQ(dialog.get_child(), nullptr);
    }
    below.Close();
    EXPECT_EQ(seen.type, Gtk::MESSAGE_ERROR);
    EXPECT_EQ(seen.text, "No es un puerto serie");
}

TEST_F(CommPreferencesTest, CancelAfterAProbeLeavesEverythingAsItWas)
{
    StartRegisters({1, 3, 7});
    network.With(3, [](registersim::SimulatedRegister& reg) {
        reg.versionMajor = 3;
        reg.versionMinor = 1;
    });
    WriteHostSettings("Serial1", "1, 4");
    const std::string hostBefore = FileBytes(folder.File("host.a"));
    const IniFile::Sections settingsBefore = HostSettings.AllSections();
    const auto journalBefore = JournalByNode();

    uiCommPreferences dialog;
    gui::Script script;
    script
        .Do("tick 3, take node 31 for the back-office, check the ticked registers",
            [&]() {
                dialog.Nodes().Button(3).clicked();
                dialog.NodeSpin().set_value(31);
                dialog.CheckNodesButton().clicked();
            })
        .When(
            "the probe to end",
            [&]() { return !dialog.IsBusy() && dialog.Nodes().Button(1).get_label().find('(') != Glib::ustring::npos; },
            [&]() {
            EXPECT_EQ(dialog.Nodes().Button(1).get_label(), "1 (v2.5)");
            EXPECT_EQ(dialog.Nodes().Button(3).get_label(), "3 (v3.1)");
            EXPECT_EQ(dialog.Nodes().Button(4).get_label(), "4 (offline)");
            EXPECT_EQ(dialog.Nodes().Button(7).get_label(), "7");  // not ticked, not probed
            for (unsigned node = 1; node <= 32; ++node)
                EXPECT_EQ(dialog.Nodes().Button(node).get_active(), node == 1 || node == 3) << node;
            EXPECT_FALSE(dialog.Nodes().Button(31).is_sensitive());
            EXPECT_TRUE(dialog.Nodes().Button(32).is_sensitive());
            // Nothing has taken effect yet.
            EXPECT_EQ(HostSettings.AllSections(), settingsBefore);
            EXPECT_EQ(FileBytes(folder.File("host.a")), hostBefore);
            EXPECT_EQ(JournalByNode(), journalBefore);
            dialog.CancelButton().clicked();
            });
    dialog.Run(true);
    EXPECT_TRUE(script.Finished());

    // Visited as the table lists them: 4, 3, then 1; each alone, from node 31.
    std::string versions;
    for (const LineFrame& f : Commands()) {
        EXPECT_EQ(f.source, 31);
        versions += std::string(1, f.command) + std::to_string(NodeFromMask(f.mask)) + " ";
    }
    EXPECT_EQ(versions, "V4 V3 V1 ");
    EXPECT_EQ(FileBytes(folder.File("host.a")), hostBefore);
    EXPECT_EQ(HostSettings.AllSections(), settingsBefore);
    EXPECT_EQ(JournalByNode(), journalBefore);
    EXPECT_EQ(ReadTargetNodes(), std::set<unsigned>({1, 4}));
}

TEST_F(CommPreferencesTest, CancelPutsHostSettingsBackWholeByRenaming)
{
    WriteHostSettings("Serial1", "1");
    const std::string host = folder.File("host.a");
    const std::string atOpening = FileBytes(host);
    uiCommPreferences dialog;
    EXPECT_EQ(FileBytes(folder.File("host.a.old")), atOpening);

    // host.a changes while the dialog is open, and a reader holds it open.
    WriteFileBytes(host, "[Communications]\nNode=5\n");
    const int reader = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    RunDialog(dialog, []() {}, &uiCommPreferences::CancelButton);

    EXPECT_EQ(FileBytes(host), atOpening);
    EXPECT_TRUE(std::filesystem::exists(folder.File("host.a.old")));
    // The file the reader holds was replaced, never rewritten under it.
    char held[64] = {};
    EXPECT_EQ(pread(reader, held, sizeof held - 1, 0), 24);
    EXPECT_STREQ(held, "[Communications]\nNode=5\n");
    close(reader);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// host.a cannot be written (its name is taken by a folder): "_Aceptar" says
// so with host.a's path as typed, and nothing has changed, in memory, in the
// journal or on disk, so "_Cancelar" still has host.a.old to put back.
TEST_F(CommPreferencesTest, HostSettingsThatCannotBeWrittenChangeNothingAndSaySo)
{
    const std::string application = folder.File("Compañía");
    std::filesystem::create_directory(application);
    ApplicationFolder = application;
    const std::string host = application + "/host.a";
    WriteFileBytes(host, "");
    HostSettings = IniFile();
    ASSERT_TRUE(HostSettings.Load(host));
    WriteHostSettings("Serial1", "1, 2");
    const IniFile::Sections settingsBefore = HostSettings.AllSections();
    const auto journalBefore = JournalByNode();

    uiCommPreferences dialog;
    std::filesystem::remove(host);
    std::filesystem::create_directory(host);
    gui::SeenBox seen;
    gui::Script script;
    script.Do("tick 5, untick 2 and accept", [&]() {
        dialog.Nodes().Button(5).clicked();
        dialog.Nodes().Button(2).clicked();
        dialog.AcceptButton().clicked();
    });
    gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &seen);
    script.Do("look, then cancel", [&]() {
        EXPECT_TRUE(WindowStack.Contains(&dialog)) << "the dialog stays open";
        EXPECT_TRUE(std::filesystem::exists(application + "/host.a.old"));
        EXPECT_EQ(HostSettings.AllSections(), settingsBefore);
        EXPECT_EQ(JournalByNode(), journalBefore);
        dialog.CancelButton().clicked();
    });
    dialog.Run(true);
    EXPECT_TRUE(script.Finished());

    EXPECT_EQ(seen.type, Gtk::MESSAGE_ERROR);
    EXPECT_EQ(seen.text.substr(0, 25 + host.size()), "No se pudo crear archivo " + host) << seen.text;
    EXPECT_EQ(HostSettings.AllSections(), settingsBefore);
    EXPECT_EQ(JournalByNode(), journalBefore);
    EXPECT_EQ(ReadTargetNodes(), std::set<unsigned>({1, 2}));
}

// The window is wide enough for its title beside a title bar's buttons.
TEST_F(CommPreferencesTest, OpensWideEnoughForItsTitle)
{
    WriteHostSettings("Serial1", "1");
    uiCommPreferences dialog;
    dialog.Run(false);
    gui::WaitUntilShown(dialog);
    EXPECT_GE(dialog.get_width(), gui::BoldTitleWidth(dialog) + 100);
    dialog.Close();
}

TEST_F(CommPreferencesTest, AutodetectFindsExactlyTheRegistersOnTheLine)
{
    // Every node but the host's has a register, except 9 and 20.
    std::set<unsigned> present;
    for (unsigned node = 1; node <= 31; ++node)
        if (node != 9 && node != 20) {
            network.Add(node);
            present.insert(node);
        }
    StartRegisters({});
    WriteHostSettings("Serial1", "9");

    uiCommPreferences dialog;
    RunDialog(dialog, [&]() { dialog.AutodetectButton().clicked(); }, &uiCommPreferences::AcceptButton);

    EXPECT_EQ(dialog.Nodes().Button(9).get_label(), "9 (offline)");
    EXPECT_EQ(dialog.Nodes().Button(31).get_label(), "31 (v2.5)");
    EXPECT_EQ(dialog.Nodes().Button(32).get_label(), "32");
    EXPECT_EQ(ReadTargetNodes(), present);
    EXPECT_EQ(OnDisk().GetString("Communications", "485", "?"), "1");
    const auto journal = JournalByNode();
    EXPECT_EQ(journal.count(9), 0u);  // no longer a target: purged
    EXPECT_EQ(journal.size(), present.size());
    EXPECT_EQ(journal.at(17), EveryFileWhole());
}

}  // namespace
