// Power cuts in the installer. The install sequence's work on the disk and
// the uninstall's second step are each recorded once, in a folder that holds
// the user's home, the XDG folders and the installation folder, from an
// uninstall-record store that already holds another product. Every disk
// state a cut may leave is then handed to the next run of setup: the records
// must hold the old content or the new (the other product untouched), a
// recorded installation must be whole and uninstall again, and one that is
// not recorded must install again; either way the uninstall that follows
// must leave what a clean install and uninstall leave.
#include "durability/PowerCuts.h"

#include "platform/UninstallRecords.h"
#include "setup/CSetupDlg.h"
#include "setup/SetupServices.h"
#include "support/Environment.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char OtherProduct[] = "Otro producto";

// A temporary file of a whole rewrite: "<name>.tmp<pid>.<n>".
bool IsTemporaryName(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    const size_t at = name.rfind(".tmp");
    if (at == std::string::npos)
        return false;
    const std::string rest = name.substr(at + 4);
    const size_t dot = rest.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < rest.size() &&
           rest.find_first_not_of("0123456789.") == std::string::npos;
}

class InstallerPowerCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = base.File("root");
        medium = base.File("medium");
        folder = root + "/QVX";
        for (const char* made : {"root/home/.local/share", "root/home/.config", "root/system", "tmp",
                                 "medium/Default.cfg"})
            fs::create_directories(base.File(made));
        Set("HOME", root + "/home");
        Set("XDG_DATA_HOME", root + "/home/.local/share");
        Set("XDG_CONFIG_HOME", root + "/home/.config");
        Set("XDG_DATA_DIRS", root + "/system");
        Set("TMPDIR", base.File("tmp"));

        // A small medium: what setup installs, by the same names.
        for (const std::string& name : InstalledFiles)
            if (name != "Default.cfg")
                WriteFileBytes(medium + "/" + name, "contenido de " + name + std::string(700, 'x'));
        WriteFileBytes(medium + "/Default.cfg/plu.f", std::string(1500, 'p'));
        WriteFileBytes(medium + "/Default.cfg/iva.f", std::string(600, 'i'));
        WriteFileBytes(medium + "/setup.ini", "[Setup]\nURLInfoAbout=http://tenzo.example\n");

        // The store holds another product's record, which nothing may lose.
        platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
        records.All()[OtherProduct] = {{"DisplayName", OtherProduct}, {"DisplayVersion", "2.1"},
                                       {"UninstallString", "/opt/otro/desinstalar"}};
        ASSERT_TRUE(records.Save());
        recordsFile = Relative(records.Path());
        fresh = powercut::TakeSnapshot(root);

        // A clean install, and a clean uninstall after it, run whole.
        ASSERT_EQ(powercut::CheckInChild(root, [&] { return Install() ? "" : "install failed"; }), "");
        installed = powercut::TakeSnapshot(root).tree;
        ASSERT_EQ(powercut::CheckInChild(root, [&] { return Uninstall(); }), "");
        clean = WithoutTemporaryFiles(powercut::TakeSnapshot(root).tree);
        powercut::LayOut(root, fresh.tree);
        ASSERT_TRUE(installed.files.count("QVX/qvx") && installed.files.count(recordsFile));
    }

    std::string Relative(const std::string& path) const { return path.substr(root.size() + 1); }

    // The install sequence as "Instalar" runs it, every question answered yes.
    bool Install() const
    {
        std::map<std::string, std::vector<std::string>> entriesBefore;
        InstallAnswers yes;
        yes.replace = [](const std::string&) { return true; };
        yes.desktopIcons = [] { return true; };
        yes.error = [](const std::string& text) { std::fprintf(stderr, "setup: %s\n", text.c_str()); };
        return CSetupDlg::InstallFiles(medium, folder, entriesBefore, {}, yes);
    }

    // The uninstall's second step on the recorded installation; "" when it
    // removed everything it should.
    static std::string Uninstall()
    {
        platform::UninstallRecords::Values record;
        if (!FindInstalledProduct(ProductName, record))
            return "no installation recorded to uninstall";
        std::string problem;
        const std::string recorded = RecordedInstallationFolder(record["UninstallString"], problem);
        if (recorded.empty())
            return "the uninstall refuses the record: " + problem;
        bool folderKept = false;
        const std::string failure = CSetupDlg::RemoveInstallation(record, recorded, folderKept);
        return failure.empty() ? std::string() : "the uninstall failed: " + failure;
    }

    // What a cut may leave beside the records and the desktop entries:
    // temporary files that nothing reads. Those in the installation folder
    // count: the uninstall must take them.
    static powercut::Tree WithoutTemporaryFiles(powercut::Tree tree)
    {
        for (auto file = tree.files.begin(); file != tree.files.end();)
            file = IsTemporaryName(file->first) && file->first.compare(0, 4, "QVX/") != 0 ? tree.files.erase(file)
                                                                                          : std::next(file);
        return tree;
    }

    // Old content or new, whole: the other product as it was, ours not
    // there, as installed, or as an install under way leaves it (without
    // its version, so that it counts as not installed).
    std::string RecordsHoldOldOrNew() const
    {
        const std::string path = root + "/" + recordsFile;
        if (!fs::exists(path))
            return "the uninstall records are gone";
        const std::string text = FileBytes(path);
        const auto products = platform::ParseUninstallRecords(text);
        if (platform::FormatUninstallRecords(products) != text)
            return "the uninstall records are not a whole content: \"" + text + "\"";
        const auto old = platform::ParseUninstallRecords(fresh.tree.files.at(recordsFile));
        const auto whole = platform::ParseUninstallRecords(installed.files.at(recordsFile));
        auto underWay = whole.at(ProductName);
        underWay.erase("DisplayVersion");
        for (const auto& [product, values] : products) {
            if (product == OtherProduct && values == old.at(OtherProduct))
                continue;
            if (product == ProductName && (values == whole.at(ProductName) || values == underWay))
                continue;
            return "the uninstall records hold a record of " + product + " that no step wrote";
        }
        if (products.count(OtherProduct) == 0)
            return "the other product's record is lost";
        return std::string();
    }

    // Every file the install makes is there, whole.
    std::string Whole() const
    {
        const powercut::Tree now = powercut::TakeSnapshot(root).tree;
        for (const auto& [path, bytes] : installed.files) {
            if (path == recordsFile)
                continue;
            auto found = now.files.find(path);
            if (found == now.files.end())
                return path + " is missing";
            if (found->second != bytes)
                return path + " is not whole (" + std::to_string(found->second.size()) + " bytes of " +
                       std::to_string(bytes.size()) + ")";
        }
        return std::string();
    }

    // What the next run of setup does with the state, then the uninstall:
    // "" when every step of it works and it ends clean.
    std::string NextRunHolds(bool recordedMustBeWhole) const
    {
        std::string what = RecordsHoldOldOrNew();
        if (!what.empty())
            return what;
        platform::UninstallRecords::Values record;
        if (FindInstalledProduct(ProductName, record)) {
            if (recordedMustBeWhole && !(what = Whole()).empty())
                return "recorded as installed, but " + what;
            if (!(what = Uninstall()).empty())
                return "uninstalling again: " + what;
        } else {
            if (!InstallationFolderProblem(folder).empty())
                return "installing again: " + InstallationFolderProblem(folder);
            if (!Install())
                return "installing again failed";
            if (!(what = Whole()).empty())
                return "installed again, but " + what;
            if (!(what = Uninstall()).empty())
                return "installed again: " + what;
        }
        if (!(WithoutTemporaryFiles(powercut::TakeSnapshot(root).tree) == clean)) {
            std::string left;
            const powercut::Tree now = WithoutTemporaryFiles(powercut::TakeSnapshot(root).tree);
            for (const auto& [path, bytes] : now.files)
                if (clean.files.count(path) == 0)
                    left += " " + path;
            for (const std::string& path : now.folders)
                if (clean.folders.count(path) == 0)
                    left += " " + path + "/";
            return "the uninstall left more than a clean one:" + left;
        }
        return std::string();
    }

    // Records the work from the state laid out now and explores it under
    // both models; the failures found.
    size_t Explore(const std::string& step, const std::function<bool()>& work, bool recordedMustBeWhole)
    {
        const powercut::Snapshot before = powercut::TakeSnapshot(root);
        std::vector<platform::DiskOperation> operations;
        EXPECT_TRUE(powercut::RecordStep(root, work, operations)) << step;
        const powercut::Check check = [&] { return NextRunHolds(recordedMustBeWhole); };
        size_t failures = 0;
        for (powercut::Model model : {powercut::Model::Ext4Ordered, powercut::Model::Posix})
            failures += powercut::WholeSpace() || model == powercut::Model::Ext4Ordered
                            ? powercut::Explore(step, root, before, operations, model, check).failures.size()
                            : QuickSample(step, before, operations, model, check);
        powercut::LayOut(root, before.tree);
        return failures;
    }

    // The quick sample of the runs in CI, where each state's next run costs
    // some thirty flushes: under POSIX only the cuts right before a flush and
    // the last, where the most may be missing, with their fixed states.
    size_t QuickSample(const std::string& step, const powercut::Snapshot& before,
                       const std::vector<platform::DiskOperation>& operations, powercut::Model model,
                       const powercut::Check& check)
    {
        using Op = platform::DiskOperation;
        const powercut::Replayer replayer(root, before, operations, model);
        std::set<size_t> seen;
        size_t cuts = 0, states = 0, failures = 0;
        uint64_t random = 0;
        const powercut::RecoveriesSince since;
        for (size_t cut = 0; cut < replayer.Cuts(); ++cut) {
            const bool lastOrFlush = cut == operations.size() || operations[cut].kind == Op::FlushFile ||
                                     operations[cut].kind == Op::FlushFolder;
            if (!lastOrFlush)
                continue;
            ++cuts;
            for (const powercut::Choice& choice : replayer.Explore(cut, random, 0)) {
                const powercut::Tree tree = replayer.Build(choice);
                if (!seen.insert(Digest(tree)).second)
                    continue;
                ++states;
                powercut::LayOut(root, tree);
                const std::string what = powercut::CheckInChild(root, check);
                if (!what.empty() && ++failures <= 3)
                    std::printf("  cut %zu; %s: %s\n", cut, choice.label.c_str(), what.c_str());
            }
        }
        const size_t inside = static_cast<size_t>(std::count_if(operations.begin(), operations.end(), [&](const Op& op) {
            return op.path.compare(0, root.size() + 1, root + "/") == 0 || op.to.compare(0, root.size() + 1, root + "/") == 0;
        }));
        std::printf("POWERCUT| %-44s | %-17s | %5zu | %4zu | %5zu | %6zu | %5zu | flush cuts only\n", step.c_str(),
                    powercut::NameOf(model), inside, replayer.Flushes(), cuts, states, failures);
        std::printf("  recoveries: %s\n", powercut::Describe(since.Ran()).c_str());
        std::fflush(stdout);
        return failures;
    }

    static size_t Digest(const powercut::Tree& tree)
    {
        std::string whole;
        for (const std::string& path : tree.folders)
            whole += "d" + path + '\0';
        for (const auto& [path, bytes] : tree.files)
            whole += "f" + path + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
        return std::hash<std::string>()(whole);
    }

    TempFolder base;
    std::string root, medium, folder, recordsFile;
    powercut::Snapshot fresh;
    powercut::Tree installed, clean;

private:
    void Set(const std::string& name, const std::string& value)
    {
        variables.push_back(std::make_unique<ScopedVariable>(name, value));
    }
    std::vector<std::unique_ptr<ScopedVariable>> variables;
};

}  // namespace

TEST_F(InstallerPowerCut, AnInstallCutAnywhereIsWholeOrInstallsAgain)
{
    const powercut::RecoveriesSince since;
    EXPECT_EQ(Explore("installer: install", [&] { return Install(); }, true), 0u);
    EXPECT_EQ(since.Missing({platform::Recovery::InstallResumed}), "");
}

TEST_F(InstallerPowerCut, AnUninstallCutAnywhereUninstallsOrInstallsAgain)
{
    // An installation in use: a configuration qvx made and the user's file.
    ASSERT_EQ(powercut::CheckInChild(root, [&] { return Install() ? "" : "install failed"; }), "");
    fs::create_directories(folder + "/Tienda.cfg");
    WriteFileBytes(folder + "/Tienda.cfg/plu.f", "articulos");
    WriteFileBytes(folder + "/host.a.old", "[Configuration]\n");
    WriteFileBytes(folder + "/notas.txt", "mias");
    clean.folders.insert("QVX");
    clean.files["QVX/notas.txt"] = "mias";

    const powercut::RecoveriesSince since;
    EXPECT_EQ(Explore("installer: uninstall, step 2", [&] { return Uninstall().empty(); }, false), 0u);
    EXPECT_EQ(since.Missing({platform::Recovery::InstallResumed}), "");
}
