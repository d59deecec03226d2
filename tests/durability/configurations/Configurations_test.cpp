// Power cuts in the configurations: a new configuration (a copy of the model
// "Default"), a copy of another, a rename and a new info.cfg. Whatever a cut
// leaves, a configuration whose info.cfg names it holds every file it is
// meant to hold, whole; info.cfg holds the old lines or the new; the source
// of a copy is as it was; a rename leaves the files whole in the old folder
// or the new, never the old folder named by the new name; and a step that
// said done is on the disk.
#include "durability/configurations/StepReplay.h"

#include "app/ConfigurationFolders.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace {

using Files = std::map<std::string, std::string>;

const char* const OldInfo = "Tienda\r\nLocal del centro\r\n";

class ConfigurationsPowerCut : public testing::Test {
protected:
    void SetUp() override
    {
        previous = ApplicationFolder;
        ApplicationFolder = folder.Path();
        source = {{"plu.f", std::string(4096, '\x11') + std::string(700, '\x22')},
                  {"iva.f", std::string(900, '\x33')},
                  {"host.a", "[Communications]\nTargetNodes=1\n\n"}};
        Lay("Tienda.cfg", OldInfo);
        Lay("Default.cfg", "Default\r\nModelo\r\n");
    }
    void TearDown() override
    {
        CloseAllDatafiles();
        ApplicationFolder = previous;
    }

    void Lay(const std::string& configuration, const std::string& info)
    {
        ::mkdir(folder.File(configuration).c_str(), 0777);
        WriteFileBytes(folder.File(configuration + "/info.cfg"), info);
        for (const auto& [name, bytes] : source)
            WriteFileBytes(folder.File(configuration + "/" + name), bytes);
    }

    // "" when the files of the source are all in the folder as they were.
    std::string Whole(const std::string& configuration) const
    {
        for (const auto& [name, bytes] : source)
            if (FileBytes(configuration + "/" + name) != bytes)
                return configuration + "'s " + name + " is not whole";
        return std::string();
    }

    powercut::ScratchFolder folder;
    std::string previous;
    Files source;
};

bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

TEST_F(ConfigurationsPowerCut, ANewOrCopiedConfigurationNamedInItsInfoHoldsEveryFileWhole)
{
    struct Case {
        const char* step;
        const char* from;
        const char* name;
        const char* made;
    };
    // "_Nueva" copies the model, "_Copiar" and "Guardar como" the chosen one.
    for (const Case& c : {Case{"configuration: a new one", "Default.cfg", "nueva1", "nueva1.cfg"},
                          Case{"configuration: a copy", "Tienda.cfg", "Copia", "Copia.cfg"}}) {
        SCOPED_TRACE(c.step);
        const std::string from = c.from, name = c.name, made = c.made;
        const std::string sourceInfo = FileBytes(folder.File(from + "/info.cfg"));
        auto work = [&] { return CopyConfiguration(from, name); };
        auto check = [&](bool done) -> std::string {
            const std::string whole = Whole(from);
            if (!whole.empty() || FileBytes(from + "/info.cfg") != sourceInfo)
                return "the source changed: " + whole;
            Glib::ustring named, description;
            if (!ReadConfigInfo(made, named, description) || named != name)
                return done ? "the copy said done is not on the disk" : std::string();
            const std::string copied = Whole(made);
            return copied.empty() ? std::string() : "the copy's info.cfg names it, " + copied;
        };
        EXPECT_EQ(powercut::ReplayFailures(c.step, folder.Path(), work, check), 0u);
    }
}

TEST_F(ConfigurationsPowerCut, ARenameKeepsTheFilesWholeUnderTheOldNameOrTheNew)
{
    const std::string newInfo = "Local\r\nLocal del centro\r\n";
    auto work = [] { return RenameConfiguration("Tienda.cfg", "Tienda", "Local", "Local del centro"); };
    auto check = [&](bool done) -> std::string {
        const bool old = Exists("Tienda.cfg"), moved = Exists("Local.cfg");
        if (old == moved)
            return old ? "both folders are there" : "neither folder is there";
        const std::string at = old ? "Tienda.cfg" : "Local.cfg";
        const std::string whole = Whole(at);
        if (!whole.empty())
            return whole;
        const std::string info = FileBytes(at + "/info.cfg");
        if (info != OldInfo && info != newInfo)
            return at + "'s info.cfg neither old nor new: \"" + info + "\"";
        if (old && info == newInfo)
            return "the old folder is named by the new name";
        if (done && (old || info != newInfo))
            return "the rename said done is not on the disk";
        return std::string();
    };
    EXPECT_EQ(powercut::ReplayFailures("configuration: a rename", folder.Path(), work, check), 0u);
}

TEST_F(ConfigurationsPowerCut, InfoHoldsTheOldLinesOrTheNew)
{
    const std::string newInfo = "Tienda\r\nLocal de la plaza\r\n";
    auto work = [] { return WriteConfigInfo("Tienda.cfg", "Tienda", "Local de la plaza"); };
    auto check = [&](bool done) -> std::string {
        const std::string info = FileBytes("Tienda.cfg/info.cfg");
        if (info == newInfo || (info == OldInfo && !done))
            return std::string();
        if (info == OldInfo)
            return "the new info.cfg said written is not on the disk";
        return "info.cfg neither old nor new: \"" + info + "\"";
    };
    EXPECT_EQ(powercut::ReplayFailures("configuration: info.cfg", folder.Path(), work, check), 0u);
}
