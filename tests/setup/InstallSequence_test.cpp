// The install sequence in the real dialog: runtimes through the package
// tool's stand-ins, the copy from the installation medium built by the
// build, the uninstall record and the desktop entries, and every stop.
#include <filesystem>

#include <fcntl.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <unistd.h>

#include "setup/InstallDriver.h"
#include "setup/SetupTest.h"

namespace
{

// Status shown before any step of the install has run; a stop that comes before anything is done,
// such as a refused upgrade or an unusable folder, leaves the dialog showing it.
const std::string Welcome = "Bienvenido a la instalación de QVX, un producto de Compañía Tenzo para administrar el "
                            "punto de venta integrado Corvana.";
// Status of a completed run; the runtimes test takes a case as completed exactly when its expected
// status equals this.
const std::string Installed = "Vuduzav Corvana Tenzo ha sido instalado. Reinicie el sistema antes de utilizarlo.";
// Compared through TextsOf, so it is the box's title and text joined by ": "; the text part alone
// is what seen[7].text holds in the stopped-try test.
const std::string DesktopQuestion = "Zovu pregunta:: ¿Desea instalar íconos de acceso directo en el escritorio?";

// The shown file chooser, if any.
Gtk::FileChooserDialog* OpenBrowser()
{
    // Scans every toplevel and returns the first visible chooser; callers ask afresh in each step
    // instead of keeping the pointer, since the chooser appears and goes between steps.
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(window))
            if (chooser->get_visible())
                return chooser;
    // Null means no browser is shown, which is what "the browser is gone" waits for.
    return nullptr;
}

// The browser's status line: its extra widget.
std::string BrowserStatus(Gtk::FileChooserDialog& chooser)
{
    // A missing extra widget, or one that is not a Label, casts to null; the placeholder then
    // makes the comparison fail with a readable value instead of a crash.
    auto* label = dynamic_cast<Gtk::Label*>(chooser.get_extra_widget());
    return label != nullptr ? label->get_text().raw() : "<no status line>";
}

}  // namespace

// Adds nothing of its own to SetupTest.
class InstallSequence : public SetupTest
{
};

TEST_F(InstallSequence, FromTheMediumIntoAFolderChosenInTheBrowser)
{
    // The name holds a space and two non-ASCII UTF-8 bytes, so the path must reach the record and
    // desktop entries unchanged.
    const std::string folder = root.File("Programas/Mi QVX \xC3\xB1");
    // The parent of folder: the browser opens on one folder and the selection moves to another, so
    // the two status readings differ.
    const std::string typed = root.File("Programas");
    // Created ahead and left empty; an existing empty folder raises no replace question, so the
    // only box expected is the desktop question.
    fs::create_directories(folder);
    std::string statusWhenOpened, statusAfterSelection;
    std::string entryAfterBrowse;
    InstallRun run = RunInstall(
        Medium, folder, {Yes},
        [&](gui::Script& script, CSetupDlg& dialog) {
            // beforeInstall replaces RunInstall's own typing step, so the test types its own
            // folder here and the browser supplies the final one.
            script.Do("type a folder and press the folder button", [&] {
                FolderEntry(dialog).set_text(typed);
                gui::FindButton(dialog, "Buscar directorio...")->clicked();
            });
            // The browser opens asynchronously; this waits until it is shown and already on the
            // typed folder.
            script.When("the browser opens with that folder selected",
                        [&] { return OpenBrowser() != nullptr && OpenBrowser()->get_filename() == typed; },
                        [&] {
                            // Read before the selection changes, to show the status line starts at
                            // the entry's folder.
                            statusWhenOpened = BrowserStatus(*OpenBrowser());
                            OpenBrowser()->select_filename(folder);
                        });
            // select_filename's effect is checked by this step's condition, not assumed right
            // after the call.
            script.When("the folder is selected", [&] { return OpenBrowser()->get_filename() == folder; },
                        [&] {
                            statusAfterSelection = BrowserStatus(*OpenBrowser());
                            // OK closes the chooser; the dialog is expected to copy the choice
                            // into the entry.
                            OpenBrowser()->response(Gtk::RESPONSE_OK);
                        });
            // RunInstall's "press Instalar" step follows this one, so the install uses whatever
            // the browser left in the entry.
            script.When("the browser is gone", [] { return OpenBrowser() == nullptr; },
                        [&] { entryAfterBrowse = FolderEntry(dialog).get_text(); });
        });

    // The browser opened on the folder of the entry and followed the
    // selection; the entry got the chosen folder exactly.
    EXPECT_EQ(statusWhenOpened, typed);
    // The status line follows the selection, not only the opening folder.
    EXPECT_EQ(statusAfterSelection, folder);
    EXPECT_EQ(entryAfterBrowse, folder);

    // Both runtimes will do: no box but the desktop question, no package tool.
    EXPECT_EQ(TextsOf(run.boxes), std::vector<std::string>{DesktopQuestion});
    // An empty log means the package tool was never called.
    EXPECT_EQ(PackageToolCalls(), "");
    EXPECT_TRUE(run.installed);
    EXPECT_EQ(run.status, Installed);
    EXPECT_EQ(run.buttonLabel, "Aceptar");
    // After success only "Aceptar" stays usable: Cancel, the folder button and the entry are all
    // off.
    EXPECT_FALSE(run.othersSensitive);

    // The medium's files, byte for byte, the programs still programs.
    EXPECT_EQ(FilesBelow(folder), FilesBelow(Medium));
    // The copy keeps the execute bit; access with X_OK returns 0 only for an executable file, and
    // the streamed name tells which program failed.
    for (const char* program : {"/setup", "/qvx"})
        EXPECT_EQ(::access((folder + program).c_str(), X_OK), 0) << program;

    // EntriesBefore and PackagesInstalled are empty: the folder held nothing and no runtime was
    // brought.
    EXPECT_EQ(Record(), (platform::UninstallRecords::Values{
                            {"DisplayIcon", folder + "/qvx.ico"},
                            {"DisplayName", "Vuduzav Corvana Tenzo"},
                            {"DisplayVersion", "1.0"},
                            {"UninstallString", "\"" + folder + "/setup\" /u"},
                            {"Publisher", "Tenzo S.A.I.C."},
                            {"URLInfoAbout", ""},  // the build's medium gives no address
                            {"EntriesBefore", ""},
                            {"PackagesInstalled", ""},
                        }));
    // Checked alike for the menu entry and the desktop entry; SCOPED_TRACE names the entry in any
    // failure.
    for (const std::string& entry : {MenuEntry(), DesktopEntry()}) {
        SCOPED_TRACE(entry);
        // An empty string means the entry has no problems.
        EXPECT_EQ(DesktopEntryProblems(entry), "");
        // Exec quotes the program because the folder's path contains a space.
        EXPECT_EQ(EntryValue(entry, "Exec"), "\"" + folder + "/qvx\"");
        EXPECT_EQ(EntryValue(entry, "Path"), folder);
        EXPECT_EQ(EntryValue(entry, "Icon"), folder + "/qvx.ico");
        EXPECT_EQ(EntryValue(entry, "Comment"), "Vuduzav Corvana Tenzo");
    }
}

// The maker's web address is a setting of the medium, in setup.ini beside
// setup; the uninstall record holds what it says, and nothing when it says
// nothing. The settings file itself is not installed.
TEST_F(InstallSequence, TheMakersAddressIsASettingOfTheMedium)
{
    // MediumSetting reads the medium's setting directly, without running an install.
    struct Case
    {
        const char* what;
        const char* settings;  // nullptr: no setup.ini
        std::string address;
    } cases[] = {
        {"no settings file", nullptr, ""},
        {"the setting", "[Setup]\nURLInfoAbout=https://www.example.com/qvx\n", "https://www.example.com/qvx"},
        {"written on Windows", "; Instalador\r\n[Setup]\r\nURLInfoAbout=https://www.example.com/\r\n",
         "https://www.example.com/"},
        {"set empty", "[Setup]\nURLInfoAbout=\n", ""},
        {"in another section", "[Other]\nURLInfoAbout=https://www.example.com/\n", ""},
    };
    // Each case gets its own medium folder, named after the case, so files of one case never reach
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string medium = root.File(std::string("media/") + c.what);
        fs::create_directories(medium);
        if (c.settings != nullptr)
            WriteFileBytes(medium + "/setup.ini", c.settings);
        // CRLF endings and a leading comment line read like plain LF; an empty value and a key in
        // another section both give "".
        EXPECT_EQ(MediumSetting(medium, "URLInfoAbout"), c.address);
    }

    // A copy of the built medium, so writing setup.ini does not change Medium for other tests.
    const std::string medium = root.File("medium");
    fs::copy(Medium, medium, fs::copy_options::recursive);
    WriteFileBytes(medium + "/setup.ini", "[Setup]\nURLInfoAbout=https://www.example.com/qvx\n");
    const std::string folder = root.File("QVX");
    // The single answer refuses the desktop question; ASSERT stops here because the record checks
    // mean nothing without an install.
    ASSERT_TRUE(RunInstall(medium, folder, {No}).installed);
    EXPECT_EQ(Record()["URLInfoAbout"], "https://www.example.com/qvx");
    EXPECT_FALSE(fs::exists(folder + "/setup.ini"));
}

// The recorded uninstall string holds the program in double quotes whatever
// its path, and names the folder installed into.
TEST_F(InstallSequence, TheUninstallStringAlwaysQuotesTheProgram)
{
    struct Case
    {
        std::string folder;
        std::string uninstallString;
    } cases[] = {
        {root.File("QVX"), "\"" + root.File("QVX") + "/setup\" /u"},
        {root.File("Mi QVX"), "\"" + root.File("Mi QVX") + "/setup\" /u"},
        {root.File("a\"b\\c"), "\"" + root.File("a\\\"b\\\\c") + "/setup\" /u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(RunInstall(Medium, c.folder, {No}).installed);
        EXPECT_EQ(Record()["UninstallString"], c.uninstallString);
        std::string problem;
        // Parsing the string back undoes the escapes and gives the folder exactly, with no problem
        // reported.
        EXPECT_EQ(RecordedInstallationFolder(c.uninstallString, problem), c.folder);
        EXPECT_EQ(problem, "");
    }
}

// A runtime is a library of the system, shared with other programs: a
// missing one is installed and noted in the record as the installation's, an
// older one is upgraded where it stands and stays the system's, and none is
// ever removed.
TEST_F(InstallSequence, RuntimesComeThroughThePackageToolAndAreNeverRemoved)
{
    const std::string old = "Atención: Se ha detectado una versión del entorno GTK no compatible (se requiere "
                            "2.24.0) y se procederá a su actualización. ¿Está de acuerdo?";
    const std::string upgradeFailed = "Error: Error actualizando entorno GTK, ¿desea continuar?";
    const std::string gtkMissing =
        "Atención: No se ha detectado una versión del entorno GTK y se procederá a su instalación";
    const std::string gtkmmOld = "Atención: Se ha detectado una versión del entorno gtkmm no compatible (se requiere "
                                 "1:2.24.0) y se procederá a su actualización. ¿Está de acuerdo?";
    // PackagesInstalled lists only the runtimes that were missing, joined by "/": "neither
    // installed" gives both, while "GTK missing, gtkmm too old" gives only libgtk2.0-0 although
    // both were called.
    struct Case
    {
        const char* what;
        std::string gtk, gtkmm;  // installed versions, "" for none
        std::string failing;     // "<verb> <package>" that ends with code 100
        std::vector<int> answers;
        std::vector<std::string> boxes;
        std::string calls;
        std::string status;    // when the sequence ended
        std::string brought;   // the record's packages of the installation
    } cases[] = {
        {"GTK too old, agreed", "2.6.8-rc1", "1:2.24.5-4", "", {Yes, Yes}, {old, DesktopQuestion},
         "install libgtk2.0-0\n", Installed, ""},
        {"GTK too old, refused", "2.6.8-rc1", "1:2.24.5-4", "", {No}, {old}, "", Welcome, ""},
        {"GTK upgrade fails, go on", "2.6.8-rc1", "1:2.24.5-4", "install libgtk2.0-0", {Yes, Yes, Yes},
         {old, upgradeFailed, DesktopQuestion}, "install libgtk2.0-0\n", Installed, ""},
        {"GTK upgrade fails, stop", "2.6.8-rc1", "1:2.24.5-4", "install libgtk2.0-0", {Yes, No},
         {old, upgradeFailed}, "install libgtk2.0-0\n", "Aguarde (actualizando entorno GTK)...", ""},
        {"neither installed", "", "", "", {Ok, Yes}, {gtkMissing, DesktopQuestion},
         "install libgtk2.0-0\ninstall libgtkmm-2.4-1v5\n", Installed, "libgtk2.0-0/libgtkmm-2.4-1v5"},
        {"gtkmm too old", "2.24.33-2", "1:2.4.0", "", {Yes, Yes}, {gtkmmOld, DesktopQuestion},
         "install libgtkmm-2.4-1v5\n", Installed, ""},
        {"GTK missing, gtkmm too old", "", "1:2.4.0", "", {Ok, Yes, Yes},
         {gtkMissing, gtkmmOld, DesktopQuestion},
         "install libgtk2.0-0\ninstall libgtkmm-2.4-1v5\n", Installed, "libgtk2.0-0"},
        {"gtkmm install fails", "2.24.33-2", "", "install libgtkmm-2.4-1v5", {Ok},
         {"Error: Error al intentar instalar entorno gtkmm"}, "install libgtkmm-2.4-1v5\n",
         "Aguarde (instalando entorno gtkmm)...", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case, so a later case never finds an earlier case's files and meets replace
        // questions.
        const std::string folder = root.File(std::string("QVX ") + c.what);
        SetPackage("libgtk2.0-0", c.gtk);
        SetPackage("libgtkmm-2.4-1v5", c.gtkmm);
        // The log is cleared so PackageToolCalls shows only this case's calls.
        fs::remove(Packages("apt-get.log"));
        // The ".exit" files in the packages folder are removed before each case, so an exit code
        // set by an earlier case does not carry into this one.
        for (const auto& entry : fs::directory_iterator(root.File("packages")))
            if (entry.path().extension() == ".exit")
                fs::remove(entry.path());
        // Split at the first space: "install libgtk2.0-0" gives verb "install" and package
        // "libgtk2.0-0", which then ends with code 100.
        if (!c.failing.empty())
            SetPackageToolExit(c.failing.substr(0, c.failing.find(' ')), c.failing.substr(c.failing.find(' ') + 1),
                               100);

        InstallRun run = RunInstall(Medium, folder, c.answers);
        EXPECT_EQ(TextsOf(run.boxes), c.boxes);
        EXPECT_EQ(PackageToolCalls(), c.calls);
        EXPECT_EQ(run.status, c.status);
        bool completed = c.status == Installed;
        EXPECT_EQ(run.installed, completed);
        // A stop leaves the dialog ready for another try, and nothing copied.
        EXPECT_EQ(run.buttonLabel, completed ? "Aceptar" : "Instalar");
        EXPECT_EQ(run.othersSensitive, !completed);
        // Every stop in the table comes before the copy, so qvx exists only for completed cases.
        EXPECT_EQ(fs::exists(folder + "/qvx"), completed);
        if (completed) {
            EXPECT_EQ(Record()["PackagesInstalled"], c.brought);
        }
    }
}

// What a first "Instalar" brought before it stopped is still the
// installation's when "Instalar" is pressed again in the same run: the
// runtime it installed, and the files it copied, which are not taken for
// the user's.
TEST_F(InstallSequence, WhatAStoppedTryBroughtIsStillTheInstallations)
{
    SetPackage("libgtk2.0-0", "");
    const std::string medium = root.File("medium");
    fs::copy(Medium, medium, fs::copy_options::recursive);
    // The pdf is moved out so the copy fails on it after copying files before it.
    fs::rename(medium + "/qvx.pdf", root.File("qvx.pdf"));
    const std::string folder = root.File("QVX");
    // GTK's box, the failed copy, then, the second time, the question for
    // each file the first copied, and the desktop question.
    std::vector<gui::SeenBox> seen(8);
    {
        // Driven here without RunInstall because "Instalar" is pressed twice in one dialog.
        CSetupDlg dialog(medium);
        Gtk::Button* install = gui::FindButton(dialog, "Instalar");
        ASSERT_NE(install, nullptr);
        gui::Script script;
        script.When("the dialog shows", [&] { return dialog.get_visible(); },
                    [&] {
                        FolderEntry(dialog).set_text(folder);
                        install->clicked();
                    });
        // seen[0] is GTK's missing box; the next, seen[1], is the copy error.
        gui::AnswerNextBox(script, Ok, &seen[0]);
        gui::AnswerNextBox(script, Ok, &seen[1]);
        // After the stop the pdf is put back before the second press, so the second copy can
        // complete.
        script.When("the sequence stops", [&] { return install->is_sensitive(); },
                    [&] {
                        fs::rename(root.File("qvx.pdf"), medium + "/qvx.pdf");
                        install->clicked();
                    });
        // With eight boxes, boxes 2 to 6 are replace questions for the first try's files and get
        // Yes; box 7, the desktop question, gets No because box + 1 equals 8.
        for (size_t box = 2; box < seen.size(); ++box)
            gui::AnswerNextBox(script, box + 1 < seen.size() ? Yes : No, &seen[box]);
        // Installed is checked too, because "Instalar" is also sensitive after a stop.
        script.When("the sequence ends", [&] { return install->is_sensitive() && dialog.Installed; },
                    [&] { install->clicked(); });
        dialog.Run();
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(seen[1].text, "Error instalando QVX: (" + medium + "/qvx.pdf: no existe)");
    EXPECT_EQ(seen[2].text, "¿Desea reemplazar setup, que ya existe en el directorio de instalación?");
    EXPECT_EQ(seen[7].text, "¿Desea instalar íconos de acceso directo en el escritorio?");
    // One call only: the second try does not install GTK again.
    EXPECT_EQ(PackageToolCalls(), "install libgtk2.0-0\n");
    EXPECT_EQ(Record()["PackagesInstalled"], "libgtk2.0-0");
    // Empty although the folder held files at the second try: they are the first try's, not the
    // user's.
    EXPECT_EQ(Record()["EntriesBefore"], "");
}

TEST_F(InstallSequence, GtkIsWaitedForWithWhatItLeavesRunningAndGtkmmIsNot)
{
    SetPackage("libgtk2.0-0", "");
    SetPackage("libgtkmm-2.4-1v5", "");
    const std::string log = Packages("apt-get.log");
    const std::string gtkGo = root.File("gtk.go"), gtkmmGo = root.File("gtkmm.go");
    // A reader of a fifo blocks until a writer opens it, so each leftover waits until released.
    ASSERT_EQ(::mkfifo(gtkGo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(gtkmmGo.c_str(), 0600), 0);
    // Each leaves a process that ends only when the test says so.
    SetPackageToolLeftover("libgtk2.0-0", "read line < '" + gtkGo + "'; echo 'GTK leftover ends' >> '" + log + "'\n");
    // The leftover appends to the package tool's log once released, so the log's order shows when
    // it ended against the install calls.
    SetPackageToolLeftover("libgtkmm-2.4-1v5",
                           "read line < '" + gtkmmGo + "'; echo 'gtkmm leftover ends' >> '" + log + "'\n");
    // A line for a fifo once its reader is there.
    auto release = [](const std::string& fifo) {
        // Opening a fifo for writing with O_NONBLOCK fails when no reader has it open, so release
        // is false until the leftover is waiting.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        bool sent = ::write(fd, "go\n", 3) == 3;
        ::close(fd);
        return sent;
    };

    // Snapshot of the children, so the leftovers started later can be found and reaped.
    std::vector<pid_t> before = platform::ChildrenOfThisProcess();
    // Ok answers GTK's missing box and No the desktop question; GTK's leftover is released only
    // after the first box, while the install is still running.
    InstallRun run = RunInstall(Medium, root.File("QVX"), {Ok, No}, nullptr, [&](gui::Script& script, size_t box) {
        if (box == 0)
            script.When("GTK's leftover waits", [&] { return release(gtkGo); }, [] {});
    });
    // GTK's leftover ended before gtkmm was installed; gtkmm's still runs.
    EXPECT_EQ(PackageToolCalls(), "install libgtk2.0-0\nGTK leftover ends\ninstall libgtkmm-2.4-1v5\n");
    EXPECT_TRUE(run.installed);
    // gtkmm's leftover is still waiting after the install has completed; it is released only now.
    gui::RunUntil([&] { return release(gtkmmGo); }, "gtkmm's leftover to read");
    // Reaping the new children makes sure the last log line is written before the log is read.
    for (pid_t child : NewChildren(before))
        ::waitpid(child, nullptr, 0);
    EXPECT_EQ(PackageToolCalls(), "install libgtk2.0-0\nGTK leftover ends\ninstall libgtkmm-2.4-1v5\ngtkmm leftover ends\n");
}

TEST_F(InstallSequence, AFolderThatCannotBeUsedStopsBeforeAnythingIsDone)
{
    // A plain file, so "a file/QVX" names a folder whose parent is a file.
    root.Write("a file", "");
    // A relative path, a system folder, the home folder and a path under a file.
    for (const std::string& folder : {std::string("QVX"), std::string("/usr"), Home(), root.File("a file/QVX")}) {
        SCOPED_TRACE(folder);
        InstallRun run = RunInstall(Medium, folder, {Ok});
        // InstallationFolderProblem gives the expected reason for each folder.
        EXPECT_EQ(TextsOf(run.boxes), std::vector<std::string>{"Error: " + InstallationFolderProblem(folder)});
        EXPECT_EQ(run.status, Welcome);
        EXPECT_EQ(run.buttonLabel, "Instalar");
        EXPECT_TRUE(run.othersSensitive);
    }
    // Checked after all four runs: no package call, no record and no folder were made.
    EXPECT_EQ(PackageToolCalls(), "");
    EXPECT_TRUE(Record().empty());
    EXPECT_FALSE(fs::exists(root.File("QVX")));
}

TEST_F(InstallSequence, AFailedCopyNamesTheFileAndLeavesNoRecordAndNoEntries)
{
    const std::string medium = root.File("medium");
    fs::copy(Medium, medium, fs::copy_options::recursive);
    fs::remove(medium + "/qvx.pdf");
    const std::string folder = root.File("QVX");
    InstallRun run = RunInstall(medium, folder, {Ok});
    EXPECT_EQ(TextsOf(run.boxes),
              std::vector<std::string>{"Error: Error instalando QVX: (" + medium + "/qvx.pdf: no existe)"});
    // The status stays at the copy step where the run stopped.
    EXPECT_EQ(run.status, "Copiando archivos...");
    EXPECT_FALSE(run.installed);
    EXPECT_EQ(run.buttonLabel, "Instalar");
    EXPECT_TRUE(Record().empty());
    EXPECT_FALSE(fs::exists(MenuEntry()));
    EXPECT_FALSE(fs::exists(DesktopEntry()));
    // What was copied before stays, as the files of a stopped run do.
    EXPECT_EQ(FileBytes(folder + "/host.a"), FileBytes(medium + "/host.a"));
}

TEST_F(InstallSequence, WhatStandsInTheFolderIsReplacedOnlyWhenTheUserAgrees)
{
    // The folder already holds a file and a subfolder that the medium also has.
    const std::string folder = root.File("QVX");
    fs::create_directories(folder + "/Default.cfg");
    WriteFileBytes(folder + "/host.a", "[Configuration]\nCurrent=Tienda\n");
    WriteFileBytes(folder + "/Default.cfg/plu.f", "articulos de la tienda");
    // host.a: keep it; Default.cfg: replace; no desktop entry.
    InstallRun run = RunInstall(Medium, folder, {No, Yes, No});
    // One replace question per existing entry, host.a first, then Default.cfg.
    EXPECT_EQ(TextsOf(run.boxes),
              (std::vector<std::string>{
                  "Confirmar reemplazo: ¿Desea reemplazar host.a, que ya existe en el directorio de instalación?",
                  "Confirmar reemplazo: ¿Desea reemplazar Default.cfg, que ya existe en el directorio de "
                  "instalación?",
                  DesktopQuestion}));
    EXPECT_TRUE(run.installed);
    // Refused, so host.a keeps the user's bytes.
    EXPECT_EQ(FileBytes(folder + "/host.a"), "[Configuration]\nCurrent=Tienda\n");
    // The replaced folder's file now matches the medium's.
    EXPECT_EQ(FileBytes(folder + "/Default.cfg/plu.f"), FileBytes(Medium + "/Default.cfg/plu.f"));
    // qvx was not there before, so it is copied without a question.
    EXPECT_EQ(FileBytes(folder + "/qvx"), FileBytes(Medium + "/qvx"));
    EXPECT_TRUE(fs::exists(MenuEntry()));
    // Refusing the desktop question still leaves the menu entry made.
    EXPECT_FALSE(fs::exists(DesktopEntry()));
}

TEST_F(InstallSequence, CancelInTheBrowserLeavesTheFolderAsTyped)
{
    std::string afterCancel;
    const std::string typed = root.File("typed");
    RunInstall(Medium, typed, {No}, [&](gui::Script& script, CSetupDlg& dialog) {
        script.Do("type a folder and press the folder button", [&] {
            FolderEntry(dialog).set_text(typed);
            gui::FindButton(dialog, "Buscar directorio...")->clicked();
        });
        // The browser is moved elsewhere before Cancel, to show Cancel ignores the browser's
        // folder.
        script.When("the browser opens", [] { return OpenBrowser() != nullptr; }, [&] {
            OpenBrowser()->set_current_folder(root.Path());
            OpenBrowser()->response(Gtk::RESPONSE_CANCEL);
        });
        script.When("the browser is gone", [] { return OpenBrowser() == nullptr; },
                    [&] { afterCancel = FolderEntry(dialog).get_text(); });
    });
    EXPECT_EQ(afterCancel, typed);
    // The install then went into the folder as typed.
    EXPECT_TRUE(fs::exists(typed + "/qvx"));
}
