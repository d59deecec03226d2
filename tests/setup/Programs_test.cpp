// The real programs: setup installed from the medium, qvx started from its
// desktop entries, setup started again, and the two-step uninstall through
// the recorded uninstall string, each answered through xdotool.
#include <algorithm>
#include <filesystem>

#include "setup/CSetupDlg.h"
#include "setup/InstallDriver.h"
#include "setup/SetupTest.h"
#include "support/PrivateDisplay.h"

class Programs : public SetupTest
{
protected:
    // Starts qvx through the desktop entry as a desktop does; qvx is left
    // running as a child of this process.
    std::unique_ptr<RunningProgram> Launch(const std::string& entry)
    {
        std::vector<pid_t> before = platform::ChildrenOfThisProcess();
        EXPECT_EQ(RunCommand({"sh", "-c", "gio launch \"$0\" >/dev/null 2>&1 && echo launched", entry}), "launched\n");
        std::vector<pid_t> started;
        gui::RunUntil(
            [&] {
                started = NewChildren(before);
                return !started.empty();
            },
            "qvx to start");
        return std::make_unique<RunningProgram>(started.front());
    }
};

TEST_F(Programs, InstalledItStartsQvxInItsFolderRefusesASecondInstallAndUninstallsCleanly)
{
    // The runtimes are missing: the installation brings them, and its
    // uninstall takes them again.
    SetPackage("libgtk2.0-0", "");
    SetPackage("libgtkmm-2.4-1v5", "");
    const std::string folder = root.File("Mis programas/Mi QVX \xC3\xB1");
    InstallRun run = RunInstall(Medium, folder, {Ok, Yes});
    ASSERT_TRUE(run.installed);
    // Beside the folder, in the desktop folder and in the temporary folder:
    // things the uninstall must not touch, among them links where a fixed
    // temporary name would have been.
    const std::string beside = root.File("Mis programas/notas.txt");
    WriteFileBytes(beside, "mias");
    WriteFileBytes(Home() + "/Desktop/otro.desktop", "mio");
    const std::string target = root.File("target");
    WriteFileBytes(target, "keep");
    for (const char* planted : {"delete_me.exe", "delete_me", "setup"})
        fs::create_symlink(target, root.File(std::string("tmp/") + planted));

    // Both entries start qvx in the installation folder (this process's
    // folder has no host.a). Its host.a names no configuration, so the first
    // start shows the configuration manager, where "_Nueva" copies the
    // installed model into nueva1, which is then chosen; the next start
    // opens nueva1 at once. The model is never opened and stays as installed.
    {
        // Choosing in the list needs the keyboard focus: qvx runs on a
        // display of its own.
        PrivateDisplay display;
        ASSERT_FALSE(display.Name().empty()) << "no Xvfb";
        ScopedVariable onIt("DISPLAY", display.Name());
        {
            std::unique_ptr<RunningProgram> qvx = Launch(MenuEntry());
            const std::string made = folder + "/nueva1.cfg";
            qvx->PressUntil("^Abrir configuraci", "alt+n", [&] { return fs::exists(made); }, "to make nueva1");
            gui::RunUntil([&] { return FileBytes(made + "/info.cfg") == "nueva1\r\nnueva1\r\n"; },
                          "nueva1 to be made");
            auto withoutInfo = [](std::vector<std::pair<std::string, std::string>> files) {
                auto info = [](const auto& file) { return file.first == "info.cfg"; };
                files.erase(std::remove_if(files.begin(), files.end(), info), files.end());
                return files;
            };
            EXPECT_EQ(withoutInfo(FilesBelow(made)), withoutInfo(FilesBelow(folder + "/Default.cfg")));
            EXPECT_GT(FilesBelow(made).size(), 10u);
            // Chosen by typing its name into the list's search, once: the
            // manager listens already, and a search typed twice finds nothing.
            qvx->PressOnce("^Abrir configuraci", "ctrl+f n u e v a 1 Return");
            EXPECT_EQ(qvx->PressUntilEnd("^QVX - nueva1$", "ctrl+x"), 0);
        }
        EXPECT_NE(FileBytes(folder + "/host.a").find("\nCurrent=nueva1\n"), std::string::npos);
        std::unique_ptr<RunningProgram> qvx = Launch(DesktopEntry());
        EXPECT_EQ(qvx->PressUntilEnd("^QVX - nueva1$", "ctrl+x"), 0);
    }
    EXPECT_EQ(FilesBelow(folder + "/Default.cfg"), FilesBelow(Medium + "/Default.cfg"));

    // Started again, from the folder or from anywhere, with or without
    // arguments that only look like switches: "already installed".
    fs::create_directories(root.File("u"));
    fs::copy_file(folder + "/setup", root.File("u/setup"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{folder + "/setup"}, std::vector<std::string>{root.File("u/setup"), "/usr/dir"}}) {
        SCOPED_TRACE(arguments.back());
        RunningProgram again(arguments);
        ASSERT_TRUE(again.Started());
        EXPECT_EQ(again.PressUntilEnd("^Informe de reincidencia$", "Return"), 1);
    }
    EXPECT_TRUE(fs::exists(folder + "/setup"));

    // The uninstall, as the recorded uninstall string says: step 1 asks,
    // removes the runtimes when asked to, and starts its copy, which
    // removes everything the installation and qvx made and tells.
    std::vector<pid_t> before = platform::ChildrenOfThisProcess();
    RunningProgram first(SplitCommandLine(Record()["UninstallString"]));
    ASSERT_TRUE(first.Started());
    first.Press("^Attenti$", "Return");  // sure: yes
    first.Press("^Attenti$", "Return");  // the runtimes too: yes
    EXPECT_EQ(first.ExitCode(), 0);
    std::vector<pid_t> adopted = NewChildren(before);
    ASSERT_EQ(adopted.size(), 1u);
    RunningProgram second(adopted.front());
    EXPECT_EQ(second.PressUntilEnd("^Exitos$", "Return"), 0);

    EXPECT_EQ(PackageToolCalls(),
              "install libgtk2.0-0\ninstall libgtkmm-2.4-1v5\nremove libgtkmm-2.4-1v5\nremove libgtk2.0-0\n");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Record().empty());
    EXPECT_FALSE(fs::exists(fs::path(MenuEntry()).parent_path()));
    EXPECT_FALSE(fs::exists(DesktopEntry()));
    EXPECT_EQ(FileBytes(beside), "mias");
    EXPECT_EQ(FileBytes(Home() + "/Desktop/otro.desktop"), "mio");
    EXPECT_EQ(FileBytes(target), "keep");
    // The private copy removed itself and its folder.
    EXPECT_EQ(FolderNames(root.File("tmp")), (std::vector<std::string>{"delete_me", "delete_me.exe", "setup"}));
}

// Answering No to the runtimes' question leaves their packages as they are;
// the rest of the uninstall goes on.
TEST_F(Programs, RuntimesKeptWhenNotToBeUninstalled)
{
    const std::string folder = root.File("QVX");
    ASSERT_TRUE(RunInstall(Medium, folder, {Yes}).installed);
    std::vector<pid_t> before = platform::ChildrenOfThisProcess();
    RunningProgram first(SplitCommandLine(Record()["UninstallString"]));
    ASSERT_TRUE(first.Started());
    first.Press("^Attenti$", "Return");  // sure: yes
    first.Press("^Attenti$", "Escape");  // the runtimes too: no
    EXPECT_EQ(first.ExitCode(), 0);
    std::vector<pid_t> adopted = NewChildren(before);
    ASSERT_EQ(adopted.size(), 1u);
    RunningProgram second(adopted.front());
    EXPECT_EQ(second.PressUntilEnd("^Exitos$", "Return"), 0);

    EXPECT_EQ(PackageToolCalls(), "");
    EXPECT_EQ(FileBytes(Packages("libgtk2.0-0")), "2.24.33-2+deb12u1");
    EXPECT_EQ(FileBytes(Packages("libgtkmm-2.4-1v5")), "1:2.24.5-4+b1");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Record().empty());
    EXPECT_FALSE(fs::exists(fs::path(MenuEntry()).parent_path()));
    EXPECT_FALSE(fs::exists(DesktopEntry()));
    EXPECT_TRUE(fs::is_empty(root.File("tmp")));
}

TEST_F(Programs, ConfirmationRefusedChangesNothing)
{
    const std::string folder = root.File("QVX");
    ASSERT_TRUE(RunInstall(Medium, folder, {Yes}).installed);
    SetPackage("libgtkmm-2.4-1v5", "");
    RunningProgram first(SplitCommandLine(Record()["UninstallString"]));
    EXPECT_EQ(first.PressUntilEnd("^Attenti$", "Escape"), 0);
    EXPECT_EQ(FilesBelow(folder), FilesBelow(Medium));
    EXPECT_FALSE(Record().empty());
    EXPECT_TRUE(fs::is_empty(root.File("tmp")));
}

// Records that name no installation, as a hand or another program may have
// left them: both steps refuse them with an error box before anything is
// done, and the record stays, so nothing is orphaned.
TEST_F(Programs, ARecordThatNamesNoInstallationIsRefusedAndKept)
{
    fs::create_directories(root.File("real/QVX"));
    WriteFileBytes(root.File("real/QVX/setup"), "setup");
    fs::create_directory_symlink(root.File("real"), root.File("link"));
    fs::create_directories(root.File("other"));
    WriteFileBytes(root.File("other/datos.f"), "datos");
    WriteFileBytes(Home() + "/setup", "setup");
    for (const std::string& entry : {MenuEntry(), DesktopEntry()}) {
        fs::create_directories(fs::path(entry).parent_path());
        WriteFileBytes(entry, "[Desktop Entry]\n");
    }
    const std::string real = root.File("real/QVX");
    struct Case
    {
        std::string uninstallString;
        std::string problem;
    } cases[] = {
        {"\"" + real + "/setup /u", "\"" + real + "/setup /u: no es una orden de desinstalación"},
        {"\"" + real + "/setup\"", "\"" + real + "/setup\": no es una orden de desinstalación"},
        {"\"" + real + "/qvx\" /u", "\"" + real + "/qvx\" /u: no es una orden de desinstalación"},
        {"\"" + root.File("gone") + "/setup\" /u", root.File("gone") + ": no existe"},
        {"\"" + root.File("link/QVX") + "/setup\" /u",
         root.File("link/QVX") + ": se llega a él por un enlace simbólico"},
        {"\"" + root.File("other") + "/setup\" /u", root.File("other") + ": no contiene el programa de instalación"},
        {"\"" + Home() + "/setup\" /u", Home() + ": es un directorio del sistema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uninstallString);
        platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
        records.All()[ProductName] = {{"DisplayName", ProductName}, {"DisplayVersion", "1.0"},
                                      {"UninstallString", c.uninstallString}};
        ASSERT_TRUE(records.Save());
        const platform::UninstallRecords::Values record = Record();
        std::vector<pid_t> before = platform::ChildrenOfThisProcess();
        for (int step = 1; step <= 2; ++step) {
            SCOPED_TRACE(step);
            gui::SeenBox seen;
            {
                gui::Script script;
                gui::AnswerNextBox(script, Ok, &seen);
                EXPECT_EQ(step == 1 ? CSetupDlg::StartUninstall(record, Medium + "/setup")
                                    : CSetupDlg::FinishUninstall(record),
                          1);
            }
            EXPECT_EQ(seen.title + ": " + seen.text, "Error: No se encuentra la instalación a desinstalar (" +
                                                         c.problem + ")");
            EXPECT_EQ(Record(), record);
        }
        EXPECT_TRUE(NewChildren(before).empty());
        EXPECT_TRUE(fs::is_empty(root.File("tmp")));
        EXPECT_EQ(FileBytes(root.File("real/QVX/setup")), "setup");
        EXPECT_EQ(FileBytes(root.File("other/datos.f")), "datos");
        EXPECT_EQ(FileBytes(Home() + "/setup"), "setup");
        EXPECT_TRUE(fs::exists(MenuEntry()));
        EXPECT_TRUE(fs::exists(DesktopEntry()));
    }

    // A real installation goes, but never what a link inside it reaches.
    fs::create_directories(real + "/Default.cfg");
    fs::create_directory_symlink(root.File("other"), real + "/Default.cfg/datos");
    ASSERT_TRUE(WriteUninstallEntry(ProductName, ProductVersion, real, "", {}, {}));
    gui::SeenBox seen;
    {
        gui::Script script;
        gui::AnswerNextBox(script, Ok, &seen);
        EXPECT_EQ(CSetupDlg::FinishUninstall(Record()), 0);
    }
    EXPECT_EQ(seen.title + ": " + seen.text, "Exitos: Vuduzav Corvana Tenzo: desinstalación completa.");
    EXPECT_FALSE(fs::exists(real));
    EXPECT_TRUE(Record().empty());
    EXPECT_FALSE(fs::exists(MenuEntry()));
    EXPECT_FALSE(fs::exists(DesktopEntry()));
    EXPECT_EQ(FileBytes(root.File("other/datos.f")), "datos");
}
