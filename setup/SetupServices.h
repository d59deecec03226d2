// What the installer needs of the system outside its dialogs: its fixed
// texts, the product's uninstall record, the GTK and gtkmm runtimes as
// Debian packages, starting the package tool and waiting for it (and for what
// it leaves running) while the dialogs stay responsive, desktop entries as
// shortcuts, message boxes without an owner window, and the checks of the
// installation folder.
//
// The installer's literals are written in code page 1252, as the installer
// always had them; Text() turns them into UTF-8 for GTK. Paths are the
// system's bytes (UTF-8) and are never converted.
#pragma once

#include <string>
#include <vector>

#include <gtkmm/enums.h>
#include <gtkmm/messagedialog.h>

#include "platform/UninstallRecords.h"

constexpr char UninstallSwitch[] = "/u";
constexpr char DeleteSwitch[] = "/d";
constexpr char ProductName[] = "Vuduzav Corvana Tenzo";
constexpr char ProductVersion[] = "1.0";
// The product's folder below the programs menu's folder.
constexpr char ProgramsFolderName[] = "/Vuduzav Corvana Tenzo";
constexpr char Publisher[] = "Tenzo S.A.I.C.";
// The installer's settings file on the installation medium, beside setup; it
// is not installed. It is written as the uninstall records are:
//   [Setup]
//   URLInfoAbout=<the maker's web address, stored in the uninstall record>
constexpr char MediumSettingsFile[] = "setup.ini";
constexpr char MediumSettingsSection[] = "Setup";

// The files installed, each taken by its name from the installation medium.
extern const std::vector<std::string> InstalledFiles;

// A runtime that qvx needs, as the Debian package that brings it.
struct Runtime
{
    const char* name;       // in the messages: "GTK", "gtkmm"
    const char* package;
    const char* required;   // the oldest version that will do
    bool announceInstall;   // a box before installing it when missing
    bool waitForChildren;   // wait for what the package tool leaves running
};
extern const Runtime GtkRuntime;
extern const Runtime GtkmmRuntime;

// UTF-8 of a code-page-1252 literal.
std::string Text(const char* windows1252);

// Command lines as the uninstall record keeps them: words separated by
// blanks, a word in double quotes when it holds a blank, a quote or a
// backslash, with '"' and '\' escaped by a backslash inside the quotes.
std::string QuoteArgument(const std::string& argument);
// The word in double quotes whatever it holds, as the uninstall record
// writes its program.
std::string QuotedArgument(const std::string& argument);
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The same, false when a quote is left open: such a line names nothing.
bool ParseCommandLine(const std::string& commandLine, std::vector<std::string>& words);

// The product's uninstall record. Looked for in the system's records first,
// then the user's: the first product whose name holds text counts as
// recorded when its UninstallString and DisplayVersion are both set.
bool FindInstalledProduct(const std::string& text, std::string& uninstallString, std::string& displayVersion);
// The same, with every value of the record found.
bool FindInstalledProduct(const std::string& text, platform::UninstallRecords::Values& record);
// Writes the record into this process's store (the system's for root);
// true when it was saved. address: the maker's web address ("" for none).
// Beside the six values it keeps what the uninstall must leave as it found
// it: entriesBefore, the installation entries (see IsInstallationEntry) that
// the folder held before the installation, and packagesInstalled, the
// runtimes' packages that the installation brought to the system.
// With underWay, the record is written without its version: it then counts
// as not installed (see FindUnderWay).
bool WriteUninstallEntry(const std::string& name, const std::string& version, const std::string& folder,
                         const std::string& address, const std::vector<std::string>& entriesBefore,
                         const std::vector<std::string>& packagesInstalled, bool underWay = false);
// An install or an uninstall keeps the record without its version while it
// works, so that a power cut on the way leaves setup a run that installs
// again, and that knows from the record what the folder held before. The
// record of this process's store under way for that folder, if any.
bool FindUnderWay(const std::string& name, const std::string& folder, platform::UninstallRecords::Values& record);
// Drops the version from the record in this process's store.
bool MarkUnderWay(const std::string& name);
// The record's values for those two lists, names joined by '/', which no
// file or package name holds.
constexpr char EntriesBeforeKey[] = "EntriesBefore";
constexpr char PackagesInstalledKey[] = "PackagesInstalled";
std::string JoinNames(const std::vector<std::string>& names);
std::vector<std::string> SplitNames(const std::string& joined);
// A setting of the installation medium's settings file; "" when the file or
// the setting is not there.
std::string MediumSetting(const std::string& medium, const std::string& key);
// Removes the record from this process's store.
void DeleteUninstallEntry(const std::string& name);

// The runtime's installed version, when it is installed.
bool FindRuntime(const Runtime& runtime, std::string& version);
bool IsRequiredVersion(const Runtime& runtime, const std::string& version);
// The package tool's command lines for the runtime.
std::vector<std::string> InstallRuntimeCommand(const Runtime& runtime);
std::vector<std::string> RemoveRuntimeCommand(const Runtime& runtime);

// Starts the program with its arguments (no shell). With wait, waits for its
// end while the windows go on being drawn, and true only for exit code 0;
// with waitForChildren too, then waits for every process it left running.
bool RunCommand(const std::vector<std::string>& arguments, bool wait, bool waitForChildren);
// Lets GTK handle what is pending, then pauses briefly.
void PumpEvents();

// The user's desktop folder and the folder of the programs menu; "".
std::string GetDesktopFolder();
std::string GetProgramsFolder();
// Writes the desktop entry link + ".desktop" that starts target in its own
// folder with that icon; a failure shows "Error creando acceso directo".
bool CreateShortcut(const std::string& target, const std::string& link, const std::string& description,
                    const std::string& icon);

// A message box without owner window (UTF-8 text and caption); the response
// of the button chosen. Enter chooses the first button (Yes, or OK).
int ShowBox(const std::string& text, const std::string& caption, Gtk::MessageType type, Gtk::ButtonsType buttons);

// Why a folder typed or chosen for the installation cannot be used (""
// when it can): it must be absolute, name no "." or "..", hold no control
// character and no '%', be UTF-8 and not be a folder of the system.
std::string InstallationFolderProblem(const std::string& folder);
// Whether the path is the root, a folder of the system or the home folder.
bool IsSystemFolder(const std::string& path);
// Why the recorded installation folder must not be deleted ("" when it may):
// it must be such a folder, reached through no symbolic link, that holds the
// installed setup.
std::string RecordedFolderProblem(const std::string& folder);
// The installation folder that a recorded uninstall string names: it must
// be the quoted path of the installed setup followed by the switch, and the
// folder must pass RecordedFolderProblem. "" with the reason in problem
// (the path or the string, ": ", why) otherwise.
std::string RecordedInstallationFolder(const std::string& uninstallString, std::string& problem);

// Whether an entry of the installation folder is the installation's or
// qvx's own: the installed files, a configuration folder "<name>.cfg",
// the copies qvx keeps of host.a and prefs.f, and the temporary files of
// all these that an interruption may have left. realFolder: the entry is a
// folder and no link.
bool IsInstallationEntry(const std::string& name, bool realFolder);
// Those entries of the folder, sorted; false, with errno the reason, when
// the folder cannot be read.
bool InstallationEntriesIn(const std::string& folder, std::vector<std::string>& entries);

// The folder that holds path ("/" at the root, "" for a bare name), and
// whether path is a folder (through a symbolic link too).
std::string ParentOf(const std::string& path);
bool IsFolder(const std::string& path);

// The reason of errno in the user's words.
std::string ReasonOf(int error);
