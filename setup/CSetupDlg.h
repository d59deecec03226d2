// The installer's main dialog: the installation folder with its browse
// button, "Instalar" (then "Aceptar") and "Cancelar", and a status line that
// first welcomes and then tells the progress. "Instalar" runs the install
// sequence: the GTK and gtkmm runtimes, the copy of the installation
// medium's files, the uninstall record and the desktop entries. The two
// steps of the uninstall run without the dialog.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "setup/SetupServices.h"

// What a run of setup does: decided from the whole arguments, and only when
// the product is recorded as installed.
enum class SetupRun { Install, StartUninstall, FinishUninstall, AlreadyInstalled };
SetupRun DecideRun(const std::vector<std::string>& arguments, bool recorded);

// What the install sequence asks and tells on its way: the dialog answers
// with its boxes; the tests of power cuts answer without a window.
struct InstallAnswers
{
    // Whether the installed file of that name, already in the folder, is
    // replaced.
    std::function<bool(const std::string& name)> replace;
    // Whether a desktop entry goes on the desktop too.
    std::function<bool()> desktopIcons;
    // An error that stops the sequence (UTF-8).
    std::function<void(const std::string& text)> error;
};

class CSetupDlg : public Gtk::Dialog
{
public:
    // medium: the folder the installed files are taken from.
    explicit CSetupDlg(const std::string& medium);
    ~CSetupDlg() override;

    // Shows the dialog and runs it until it is closed.
    void Run();

    // Uninstall step 1, in the installed setup: confirmation, the runtimes
    // if wanted, then a private copy of ownProgram (this program's file) is
    // started with "/d". Step 2, in that copy: the record, the desktop
    // entries and what the installation and qvx made in the installation
    // folder are removed, then the folder when nothing else is left in it,
    // and the copy removes itself. Both refuse a record that names no
    // installation, and keep it. Each returns the exit code of the process.
    static int StartUninstall(const platform::UninstallRecords::Values& record, const std::string& ownProgram);
    static int FinishUninstall(const platform::UninstallRecords::Values& record);

    // The install sequence's work on the disk, once the runtimes are there:
    // the installation folder made, the medium's files copied into it, the
    // uninstall record and the desktop entries. entriesBefore: the
    // installation entries each folder held before, kept by the caller
    // across runs of the sequence; packages: the runtimes' packages
    // installed. False when the sequence stops.
    static bool InstallFiles(const std::string& medium, const std::string& typedFolder,
                             std::map<std::string, std::vector<std::string>>& entriesBefore,
                             const std::vector<std::string>& packages, const InstallAnswers& answers);
    // Step 2's work on the disk in the recorded installation folder: the
    // record, the desktop entries, what the installation and qvx made there,
    // and the folder when nothing else is left in it (folderKept when it
    // stays). The first entry that could not be removed, and why; "" when
    // all went.
    static std::string RemoveInstallation(const platform::UninstallRecords::Values& record,
                                          const std::string& folder, bool& folderKept);

    std::string InstallationFolder;
    bool Installed = false;

    // What the status line shows (UTF-8).
    std::string StatusText() const { return status.get_text(); }

private:
    // The controls to the members (true) or back.
    void DoDataExchange(bool toMembers);
    void OnOK();
    void OnBrowse();
    void BeginWork();
    void EndWork();

    bool Install();
    // False when the sequence stops there.
    bool RuntimeStep(const Runtime& runtime);
    bool InstallRuntime(const Runtime& runtime);
    // On uninstall: removes the runtimes that the installation brought and
    // that nothing else needs, and tells which stay and why.
    static void UninstallRuntimes(const platform::UninstallRecords::Values& record);
    static bool CopyInstalledFiles(const std::string& medium, const std::string& folder,
                                   const InstallAnswers& answers);
    void SetStatus(const std::string& text);

    std::string medium;
    bool working = false;
    // What the uninstall must leave, kept from the first "Instalar" of this
    // run so that a second one after a stop does not count the first one's
    // files as the user's: the installation entries each folder held before
    // it, and the runtimes' packages this run installed.
    std::map<std::string, std::vector<std::string>> entriesBefore;
    std::vector<std::string> packagesInstalled;

    Gtk::Image icon;
    Gtk::Label status;
    Gtk::Button installButton;
    Gtk::Button cancelButton;
    Gtk::Label folderLabel;
    Gtk::Entry folderEntry;
    Gtk::Button browseButton;
};
