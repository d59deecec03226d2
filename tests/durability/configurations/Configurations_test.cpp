// Power cuts in the configurations: a copy of a configuration and a new
// info.cfg. Whatever a cut leaves, a configuration whose info.cfg names it
// holds every file it is meant to hold, whole; info.cfg holds the old lines
// or the new; the source of a copy is as it was.
#include "durability/PowerCuts.h"

#include "app/ConfigurationFolders.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class ConfigurationsPowerCut : public testing::Test {
protected:
    void SetUp() override
    {
        previous = ApplicationFolder;
        ApplicationFolder = folder.Path();
        ::mkdir(folder.File("Tienda.cfg").c_str(), 0777);
        source = {{"info.cfg", "Tienda\r\nLocal del centro\r\n"},
                  {"plu.f", std::string(4096, '\x11') + std::string(700, '\x22')},
                  {"iva.f", std::string(900, '\x33')},
                  {"host.a", "[Communications]\nTargetNodes=1\n\n"}};
        for (const auto& [name, bytes] : source)
            WriteFileBytes(folder.File("Tienda.cfg/" + name), bytes);
    }
    void TearDown() override
    {
        CloseAllDatafiles();
        ApplicationFolder = previous;
    }

    // "" when the source configuration is as it was.
    std::string SourceWhole() const
    {
        for (const auto& [name, bytes] : source)
            if (FileBytes("Tienda.cfg/" + name) != bytes)
                return "the source's " + name + " changed";
        return std::string();
    }

    powercut::ScratchFolder folder;
    std::string previous;
    std::map<std::string, std::string> source;
};

size_t Failures(const std::vector<powercut::Result>& results)
{
    size_t failures = 0;
    for (const powercut::Result& result : results)
        failures += result.failures.size();
    return failures;
}

}  // namespace

TEST_F(ConfigurationsPowerCut, ACopyNamedInItsInfoHoldsEveryFileWhole)
{
    auto work = [] { return CopyConfiguration("Tienda.cfg", "Copia"); };
    auto check = [&]() -> std::string {
        const std::string whole = SourceWhole();
        if (!whole.empty())
            return whole;
        Glib::ustring name, description;
        if (!ReadConfigInfo("Copia.cfg", name, description) || name != "Copia")
            return std::string();  // not yet a configuration of that name
        for (const auto& [file, bytes] : source)
            if (file != "info.cfg" && FileBytes("Copia.cfg/" + file) != bytes)
                return "the copy's info.cfg names it, its " + file + " is not whole";
        return std::string();
    };
    EXPECT_EQ(Failures(powercut::RecordAndExplore("configuration: a copy", folder.Path(), work, check)), 0u);
}

TEST_F(ConfigurationsPowerCut, InfoHoldsTheOldLinesOrTheNew)
{
    auto work = [] { return WriteConfigInfo("Tienda.cfg", "Tienda", "Local de la plaza"); };
    auto check = [&]() -> std::string {
        const std::string info = FileBytes("Tienda.cfg/info.cfg");
        if (info == source.at("info.cfg") || info == "Tienda\r\nLocal de la plaza\r\n")
            return std::string();
        return "info.cfg neither old nor new: \"" + info + "\"";
    };
    EXPECT_EQ(Failures(powercut::RecordAndExplore("configuration: info.cfg", folder.Path(), work, check)), 0u);
}
