// What the uninstall takes and what it leaves: in the installation folder,
// only what the installation and qvx made there, the folder itself only when
// nothing else is left; of the runtimes, only those the installation brought
// and nothing else on the system needs. Installed through the real dialog,
// step 1 run here with its boxes answered, step 2 as the real program.
#include <algorithm>
#include <filesystem>

#include "setup/CSetupDlg.h"
#include "setup/InstallDriver.h"
#include "setup/SetupTest.h"

namespace
{

const std::string Complete = "Exitos: Vuduzav Corvana Tenzo: desinstalación completa.";

}  // namespace

class Uninstall : public SetupTest
{
};

TEST_F(Uninstall, OnlyWhatTheInstallationAndQvxMadeIsRemoved)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> before;  // files there before the installation
        std::vector<int> answers;                                 // of the installation's boxes
        std::vector<std::pair<std::string, std::string>> later;   // the user's files after it
        std::vector<std::pair<std::string, std::string>> left;    // files left by the uninstall
    } cases[] = {
        {"a new folder, nothing else put in it", {}, {No}, {}, {}},
        {"a new folder, a file of the user's put in it later",
         {},
         {No},
         {{"informe.txt", "mio"}, {"Mis datos/plu.f", "mios"}},
         {{"Mis datos/plu.f", "mios"}, {"informe.txt", "mio"}}},
        {"a folder that held the user's files",
         {{"notas.txt", "mias"},
          {"Mia.cfg/plu.f", "mis articulos"},
          {"host.a", "[Configuration]\nCurrent=Mia\n"},
          {"host.a.old", "[Configuration]\nCurrent=Vieja\n"}},
         {No, No},  // keep host.a; no desktop entry
         {},
         {{"Mia.cfg/plu.f", "mis articulos"},
          {"host.a", "[Configuration]\nCurrent=Mia\n"},
          {"host.a.old", "[Configuration]\nCurrent=Vieja\n"},
          {"notas.txt", "mias"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = root.File(std::string("QVX ") + c.what);
        for (const auto& [name, bytes] : c.before) {
            fs::create_directories(fs::path(folder + "/" + name).parent_path());
            WriteFileBytes(folder + "/" + name, bytes);
        }
        ASSERT_TRUE(RunInstall(Medium, folder, c.answers).installed);

        // What qvx makes while it is used: a configuration of the user's,
        // its copy of host.a, the backup and damaged copy of prefs.f, and a
        // temporary file an interruption left.
        fs::create_directories(folder + "/Tienda.cfg/1.2.z");
        WriteFileBytes(folder + "/Tienda.cfg/plu.f", "articulos");
        WriteFileBytes(folder + "/Tienda.cfg/1.2.z/acumfam.f", "ventas");
        for (const char* made : {"host.a.old", "prefs.bak", "prefs.f.err", "host.a.tmp4242.1"})
            if (!fs::exists(folder + "/" + made))
                WriteFileBytes(folder + "/" + made, "qvx");
        for (const auto& [name, bytes] : c.later) {
            fs::create_directories(fs::path(folder + "/" + name).parent_path());
            WriteFileBytes(folder + "/" + name, bytes);
        }

        gui::SeenBox seen;
        {
            gui::Script script;
            gui::AnswerNextBox(script, Ok, &seen);
            EXPECT_EQ(CSetupDlg::FinishUninstall(Record()), 0);
        }
        if (c.left.empty()) {
            EXPECT_EQ(seen.title + ": " + seen.text, Complete);
            EXPECT_FALSE(fs::exists(folder));
        } else {
            EXPECT_EQ(seen.title + ": " + seen.text, Complete + "\nEl directorio " + folder +
                                                         " no se eliminó porque contiene archivos que no son de "
                                                         "la instalación.");
            ASSERT_TRUE(fs::is_directory(folder));
            EXPECT_EQ(FilesBelow(folder), c.left);
            // Nor is an empty folder of the installation's left.
            std::vector<std::string> names;
            for (const auto& file : c.left)
                names.push_back(file.first.substr(0, file.first.find('/')));
            names.erase(std::unique(names.begin(), names.end()), names.end());
            EXPECT_EQ(FolderNames(folder), names);
        }
        EXPECT_TRUE(Record().empty());
        EXPECT_FALSE(fs::exists(MenuEntry()));
    }
}

// Asked to take the runtimes too, step 1 removes a runtime only when the
// installation brought it and the package tool's simulation says that its
// removal takes nothing else with it; it tells which it leaves and why.
TEST_F(Uninstall, ARuntimeGoesOnlyWhenTheInstallationBroughtItAndNothingElseNeedsIt)
{
    const std::string gtkBefore =
        "No se desinstaló el entorno GTK: no lo instaló la instalación de Vuduzav Corvana Tenzo.";
    const std::string gtkmmBefore =
        "No se desinstaló el entorno gtkmm: no lo instaló la instalación de Vuduzav Corvana Tenzo.";
    struct Case
    {
        const char* what;
        std::vector<std::string> brought;  // the record's packages of the installation
        std::vector<std::string> gtkNeededBy;
        std::string calls;
        std::string kept;  // the box that tells what stays, "" for none
    } cases[] = {
        {"both brought, nothing else needs them",
         {"libgtk2.0-0", "libgtkmm-2.4-1v5"},
         {"libgtkmm-2.4-1v5"},
         "remove libgtkmm-2.4-1v5\nremove libgtk2.0-0\n",
         ""},
        {"both there before", {}, {"libgtkmm-2.4-1v5"}, "", gtkmmBefore + "\n" + gtkBefore},
        {"gtkmm brought, GTK there before", {"libgtkmm-2.4-1v5"}, {"libgtkmm-2.4-1v5"}, "remove libgtkmm-2.4-1v5\n",
         gtkBefore},
        {"both brought, another program needs GTK",
         {"libgtk2.0-0", "libgtkmm-2.4-1v5"},
         {"libgtkmm-2.4-1v5", "gimp", "gir1.2-gtk-2.0"},
         "remove libgtkmm-2.4-1v5\n",
         "No se desinstaló el entorno GTK: su desinstalación afectaría a otros paquetes del sistema (gimp, "
         "gir1.2-gtk-2.0)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPackage("libgtk2.0-0", "2.24.33-2+deb12u1");
        SetPackage("libgtkmm-2.4-1v5", "1:2.24.5-4+b1");
        SetPackage("gimp", "2.10.34-1");
        SetPackage("gir1.2-gtk-2.0", "2.24.33-2+deb12u1");
        SetNeededBy("libgtk2.0-0", c.gtkNeededBy);
        fs::remove(Packages("apt-get.log"));
        const std::string folder = root.File(std::string("QVX ") + c.what);
        fs::copy(Medium, folder, fs::copy_options::recursive);
        ASSERT_TRUE(WriteUninstallEntry(ProductName, ProductVersion, folder, "", {}, c.brought));

        std::vector<pid_t> before = platform::ChildrenOfThisProcess();
        std::vector<gui::SeenBox> seen(c.kept.empty() ? 2 : 3);
        {
            gui::Script script;
            for (size_t box = 0; box < seen.size(); ++box)
                gui::AnswerNextBox(script, box < 2 ? Yes : Ok, &seen[box]);
            EXPECT_EQ(CSetupDlg::StartUninstall(Record(), Medium + "/setup"), 0);
            EXPECT_TRUE(script.Finished());
        }
        EXPECT_EQ(seen[1].text, "¿Desea desinstalar el entorno GTK también?");
        if (!c.kept.empty()) {
            EXPECT_EQ(seen[2].title + ": " + seen[2].text, "Attenti: " + c.kept);
        }
        EXPECT_EQ(PackageToolCalls(), c.calls);

        // The second step, started from a copy of setup, ends the uninstall.
        std::vector<pid_t> adopted = NewChildren(before);
        ASSERT_EQ(adopted.size(), 1u);
        RunningProgram second(adopted.front());
        EXPECT_EQ(second.PressUntilEnd("^Exitos$", "Return"), 0);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(Record().empty());
    }
}
