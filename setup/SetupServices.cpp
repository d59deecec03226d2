/*
 * Helpers the setup program shares: quoting and splitting of command lines, the product's records
 * in the system, user and own uninstall stores, checks on installation folders, queries and
 * apt-get commands for the runtimes' packages, and message boxes and desktop entries. A record
 * keeps its uninstall command as the quoted path of the folder's setup followed by
 * UninstallSwitch, and RecordedInstallationFolder parses it back with ParseCommandLine to find the
 * folder. A record without the version key marks an installation under way: WriteUninstallEntry
 * and MarkUnderWay make it, and FindUnderWay looks for it. Folder checks all start from
 * CleanAbsolute and IsSystemFolder.
 */
#include "setup/SetupServices.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <gtkmm/main.h>

#include "platform/ChildProcesses.h"
#include "platform/CodePages.h"
#include "platform/DesktopEntries.h"
#include "platform/PackageQueries.h"
#include "platform/UninstallRecords.h"

// The fixed names of the installed files; IsInstallationEntry counts each of them, and their
// temporary copies, as part of the installation.
const std::vector<std::string> InstalledFiles = {"setup",  "qvx",     "qvx.ico",    "prefs.f",
                                                 "host.a", "qvx.pdf", "Default.cfg"};

// The package field is what the package queries and apt-get commands name, and required is the
// lowest version IsRequiredVersion accepts.
const Runtime GtkRuntime{"GTK", "libgtk2.0-0", "2.24.0", true, true};
const Runtime GtkmmRuntime{"gtkmm", "libgtkmm-2.4-1v5", "1:2.24.0", false, false};

namespace
{

// Leaving out VersionKey marks a record as under way; FindUninstallEntry then reports no product
// for it.
const char UninstallKey[] = "UninstallString";
const char VersionKey[] = "DisplayVersion";

// What qvx itself makes beside the installed files: the copy of host.a that
// its communication settings put back on "Cancelar", and the backup and the
// damaged copy of prefs.f that opening it may leave.
const char* const MadeByQvx[] = {"host.a.old", "prefs.bak", "prefs.f.err"};
const char ConfigurationExtension[] = ".cfg";

// Loads the store and takes the first product whose name contains text anywhere. The outputs are
// filled from that record even when it fails, and the result is true only when both the uninstall
// string and the version are non-empty, so a matching record under way ends the search of this
// store with false.
bool FindUninstallEntry(const std::string& store, const std::string& text, std::string& uninstallString,
                        std::string& displayVersion, platform::UninstallRecords::Values& record)
{
    platform::UninstallRecords records(store);
    if (!records.Load())
        return false;
    for (const auto& [name, values] : records.All()) {
        if (name.find(text) == std::string::npos)
            continue;
        // The first product that matches decides, whatever it holds.
        auto value = [&](const char* key) {
            auto found = values.find(key);
            return found == values.end() ? std::string() : found->second;
        };
        uninstallString = value(UninstallKey);
        displayVersion = value(VersionKey);
        record = values;
        return !uninstallString.empty() && !displayVersion.empty();
    }
    return false;
}

// The system's records first, then the user's.
bool FindInEitherStore(const std::string& text, std::string& uninstallString, std::string& displayVersion,
                       platform::UninstallRecords::Values& record)
{
    // When the system store gives false, the user store is searched as well, and a match there
    // overwrites the outputs the first search left.
    return FindUninstallEntry(platform::SystemUninstallRecordsPath(), text, uninstallString, displayVersion,
                              record) ||
           FindUninstallEntry(platform::UserUninstallRecordsPath(), text, uninstallString, displayVersion, record);
}

// Whether name is base followed by a temporary file's ending ".tmp<pid>.<n>".
bool IsTemporaryOf(const std::string& name, const std::string& base)
{
    // For base "prefs.f": "prefs.f.tmp123.4" gives rest "123.4", both parts digits, true;
    // "prefs.f.tmp123" has no dot and "prefs.f.tmp12.3.4" has a second part "3.4" that is not all
    // digits, both false.
    const std::string start = base + ".tmp";
    if (name.compare(0, start.size(), start) != 0)
        return false;
    std::string rest = name.substr(start.size());
    size_t dot = rest.find('.');
    auto digits = [](const std::string& part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string::npos && digits(rest.substr(0, dot)) && digits(rest.substr(dot + 1));
}

// The path without trailing slashes, or "" when it names "." or ".." or is
// not absolute.
std::string CleanAbsolute(const std::string& path)
{
    // Relative paths are refused before any splitting, so only absolute paths reach the loop.
    if (path.empty() || path.front() != '/')
        return std::string();
    std::string clean;
    size_t start = 0;
    // The bound includes the end so the part after the last slash is read; for "/opt//qvx/" the
    // parts are "", "opt", "", "qvx", "" and the result "/opt/qvx", for "///" it is "/", and
    // "/opt/./qvx" gives "".
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (part == "." || part == "..")
            return std::string();
        if (!part.empty())
            clean += "/" + part;
        start = slash + 1;
    }
    return clean.empty() ? "/" : clean;
}

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, freed below; the result is "" when the
    // path does not resolve, for example when it is missing.
    char* real = ::realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    std::free(real);
    return result;
}

}  // namespace

std::string ParentOf(const std::string& path)
{
    // "/opt/qvx" gives "/opt", "/qvx" gives "/", "qvx" gives "", and "/opt/qvx/" gives "/opt/qvx",
    // as trailing slashes are not stripped here.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Messages are written as Windows-1252 literals and turned into the UTF-8 that GTK shows.
std::string Text(const char* windows1252)
{
    return CodePages::Windows1252ToUtf8(windows1252);
}

std::string QuoteArgument(const std::string& argument)
{
    // A word with no space, tab, quote or backslash stays bare; an empty one is quoted so that it
    // still makes a word when parsed.
    if (!argument.empty() && argument.find_first_of(" \t\"\\") == std::string::npos)
        return argument;
    return QuotedArgument(argument);
}

std::string QuotedArgument(const std::string& argument)
{
    // Only quotes and backslashes are escaped, exactly the two that ParseCommandLine unescapes
    // inside quotes; a b"c becomes "a b\"c".
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// An unclosed quote is not reported here; the words read so far are returned.
std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    ParseCommandLine(commandLine, words);
    return words;
}

// Spaces and tabs outside quotes end a word. A quote toggles quoting and starts a word, so ""
// gives an empty word. A backslash escapes only inside quotes and only before a quote or a
// backslash; elsewhere it is kept. False on an unclosed quote, with words holding what was read,
// the last partial word included.
bool ParseCommandLine(const std::string& commandLine, std::vector<std::string>& words)
{
    words.clear();
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        char c = commandLine[i];
        if (quoted && c == '\\' && i + 1 < commandLine.size() &&
            (commandLine[i + 1] == '"' || commandLine[i + 1] == '\\'))
            word += commandLine[++i];
        else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return !quoted;
}

bool FindInstalledProduct(const std::string& text, std::string& uninstallString, std::string& displayVersion)
{
    platform::UninstallRecords::Values record;
    return FindInEitherStore(text, uninstallString, displayVersion, record);
}

bool FindInstalledProduct(const std::string& text, platform::UninstallRecords::Values& record)
{
    std::string uninstallString, displayVersion;
    return FindInEitherStore(text, uninstallString, displayVersion, record);
}

bool WriteUninstallEntry(const std::string& name, const std::string& version, const std::string& folder,
                         const std::string& address, const std::vector<std::string>& entriesBefore,
                         const std::vector<std::string>& packagesInstalled, bool underWay)
{
    // The whole record of name is replaced, so keys from an earlier record of it are dropped;
    // false when the own store cannot be loaded or saved.
    platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
    if (!records.Load())
        return false;
    records.All()[name] = {
        {"DisplayIcon", folder + "/qvx.ico"},
        {"DisplayName", name},
        {VersionKey, version},
        {UninstallKey, QuotedArgument(folder + "/setup") + " " + UninstallSwitch},
        {"Publisher", Publisher},
        {"URLInfoAbout", address},
        {EntriesBeforeKey, JoinNames(entriesBefore)},
        {PackagesInstalledKey, JoinNames(packagesInstalled)},
    };
    if (underWay)
        records.All()[name].erase(VersionKey);
    return records.Save();
}

// True only for the record of exactly name that has no version and whose uninstall string parses
// to two words, the first being folder with "/setup" appended; folder must be written as it was
// when the record was made, since no path is cleaned here. The second word is not checked.
bool FindUnderWay(const std::string& name, const std::string& folder, platform::UninstallRecords::Values& record)
{
    platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
    if (!records.Load())
        return false;
    auto found = records.All().find(name);
    if (found == records.All().end() || found->second.count(VersionKey) > 0)
        return false;
    std::vector<std::string> words;
    auto uninstall = found->second.find(UninstallKey);
    if (uninstall == found->second.end() || !ParseCommandLine(uninstall->second, words) || words.size() != 2 ||
        words[0] != folder + "/setup")
        return false;
    record = found->second;
    return true;
}

// Saves even when the version was already absent; false when the record or the store is missing.
bool MarkUnderWay(const std::string& name)
{
    platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
    if (!records.Load())
        return false;
    auto found = records.All().find(name);
    if (found == records.All().end())
        return false;
    found->second.erase(VersionKey);
    return records.Save();
}

// {"a", "b"} gives "a/b"; an empty first name adds nothing and no slash.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : "/") + name;
    return joined;
}

// Empty parts are dropped, so "a//b/" gives {"a", "b"}; names that are not empty and hold no
// slash, as file names do, come back unchanged.
std::vector<std::string> SplitNames(const std::string& joined)
{
    std::vector<std::string> names;
    for (size_t start = 0; start < joined.size();) {
        size_t slash = std::min(joined.find('/', start), joined.size());
        if (slash > start)
            names.push_back(joined.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// Reads the medium's settings file with the same store reader as the uninstall records; "" when
// the file, the section or the key is missing, so an empty value and a missing one look alike.
std::string MediumSetting(const std::string& medium, const std::string& key)
{
    platform::UninstallRecords settings(medium + "/" + MediumSettingsFile);
    if (!settings.Load())
        return std::string();
    auto section = settings.All().find(MediumSettingsSection);
    if (section == settings.All().end())
        return std::string();
    auto value = section->second.find(key);
    return value == section->second.end() ? std::string() : value->second;
}

// The store is saved only when a record of name was there; a failure to load or save is ignored.
void DeleteUninstallEntry(const std::string& name)
{
    platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
    if (records.Load() && records.All().erase(name) > 0)
        records.Save();
}

bool FindRuntime(const Runtime& runtime, std::string& version)
{
    return platform::InstalledPackageVersion(runtime.package, version);
}

// An equal version passes: installed "2.24.0" against required "2.24.0" compares to 0.
bool IsRequiredVersion(const Runtime& runtime, const std::string& version)
{
    return platform::CompareDebianVersions(version, runtime.required) >= 0;
}

// Argument vectors for StartProgram; --yes keeps apt-get from asking at the terminal.
std::vector<std::string> InstallRuntimeCommand(const Runtime& runtime)
{
    return {"apt-get", "install", "--yes", "--quiet", runtime.package};
}

std::vector<std::string> RemoveRuntimeCommand(const Runtime& runtime)
{
    return {"apt-get", "remove", "--yes", "--quiet", runtime.package};
}

// Handles every pending GTK event without blocking, then sleeps 10 ms before returning.
void PumpEvents()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
    g_usleep(10000);
}

// Returns false when the program cannot be started and true at once when not waiting; otherwise
// whether the program itself ended, whatever the waits for its leftover children give.
bool RunCommand(const std::vector<std::string>& arguments, bool wait, bool waitForChildren)
{
    // What the program leaves running is handed to this process when it
    // ends; those are the new children other than the program itself.
    if (waitForChildren)
        platform::BecomeChildSubreaper();
    // The children are listed before the start so that only those appearing afterwards are waited
    // for.
    std::vector<pid_t> before = platform::ChildrenOfThisProcess();
    pid_t pid = 0;
    if (!platform::StartProgram(arguments, pid))
        return false;
    if (!wait)
        return true;
    bool ended = platform::WaitForProgram(pid, PumpEvents);
    if (ended && waitForChildren)
        for (pid_t child : platform::ChildrenOfThisProcess())
            if (std::find(before.begin(), before.end(), child) == before.end())
                platform::WaitForProgram(child, PumpEvents);
    return ended;
}

std::string GetDesktopFolder()
{
    return platform::DesktopFolder();
}

std::string GetProgramsFolder()
{
    return platform::ProgramsMenuFolder();
}

bool CreateShortcut(const std::string& target, const std::string& link, const std::string& description,
                    const std::string& icon)
{
    // link is the path without ".desktop"; the entry's name is its last component, the whole link
    // when it has no slash, since npos plus one is 0, and the target's folder is its working
    // folder.
    size_t slash = link.rfind('/');
    platform::DesktopEntry entry{link.substr(slash + 1), description, target, ParentOf(target), icon};
    if (platform::WriteDesktopEntry(link + ".desktop", entry))
        return true;
    // The failure is shown here, so callers only stop.
    ShowBox(Text("Error creando acceso directo"), Text("Error"), Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK);
    return false;
}

// Modal box with Yes as the default for a Yes/No box and OK otherwise; the result is GTK's
// response id.
int ShowBox(const std::string& text, const std::string& caption, Gtk::MessageType type, Gtk::ButtonsType buttons)
{
    Gtk::MessageDialog box(text, false, type, buttons, true);
    box.set_title(caption);
    box.set_default_response(buttons == Gtk::BUTTONS_YES_NO ? Gtk::RESPONSE_YES : Gtk::RESPONSE_OK);
    box.set_position(Gtk::WIN_POS_CENTER);
    // Without an owner the box must still come to the task bar and the front.
    box.set_skip_taskbar_hint(false);
    int response = box.run();
    // Closing a Yes/No box from the title bar answers No.
    return response == Gtk::RESPONSE_DELETE_EVENT && buttons == Gtk::BUTTONS_YES_NO ? Gtk::RESPONSE_NO : response;
}

bool IsSystemFolder(const std::string& path)
{
    // A path that is empty, relative, holds "." or ".." or is the root counts as a system folder,
    // so it is refused.
    std::string clean = CleanAbsolute(path);
    if (clean.empty() || clean == "/")
        return true;
    // The folders of the root, and those right below the usual system
    // folders (/usr/bin, /usr/local, /var/lib, /home/ana, ...).
    std::string parent = ParentOf(clean);
    // "/opt" has parent "/" and counts; "/opt/qvx" does not; "/usr/local/qvx" has parent
    // "/usr/local" and counts.
    for (const char* system : {"/", "/usr", "/usr/local", "/var", "/home"})
        if (parent == system)
            return true;
    // The prefix with its slash takes "/etc/qvx" but not "/etcetera"; "/etc" itself is already
    // taken by the parent test.
    for (const char* below : {"/proc", "/sys", "/dev", "/run", "/boot", "/etc", "/bin", "/sbin", "/lib", "/lib64"})
        if (clean.compare(0, std::strlen(below) + 1, std::string(below) + "/") == 0)
            return true;
    // The user's own folders, also under another name.
    std::string real = RealPath(clean);
    // Each is compared by its clean text and by its resolved path, so a link to the home folder
    // counts as the home folder.
    for (const std::string& own : {platform::HomeFolder(), platform::DesktopFolder(), platform::UserDataFolder(),
                                   platform::UserConfigFolder(), platform::ProgramsMenuFolder()}) {
        std::string ownClean = CleanAbsolute(own);
        if (!ownClean.empty() && (clean == ownClean || (!real.empty() && real == RealPath(ownClean))))
            return true;
    }
    return false;
}

// "" when the folder can be used, otherwise the message to show. The checks go in order: absolute
// path, characters (text that is not UTF-8, control characters, DEL or '%'), system folder, then
// the rights on the nearest existing folder.
std::string InstallationFolderProblem(const std::string& folder)
{
    if (CleanAbsolute(folder).empty())
        return Text("Directorio de instalaci\xF3n no v\xE1lido (debe ser un camino absoluto): ") + folder;
    bool odd = !g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr) ||
               std::any_of(folder.begin(), folder.end(), [](char c) {
                   return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '%';
               });
    if (odd)
        return Text("Directorio de instalaci\xF3n no v\xE1lido (contiene caracteres no admitidos): ") + folder;
    if (IsSystemFolder(folder))
        return Text("No se puede instalar en un directorio del sistema: ") + folder;
    // The nearest folder that is there must let this user make the rest.
    std::string above = CleanAbsolute(folder);
    struct stat info;
    // Climbs while the entry is missing; for "/opt/qvx/new" with only /opt there, lstat fails on
    // the two deeper paths and stops at /opt. The root always exists, so the climb ends.
    while (::lstat(above.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        above = ParentOf(above);
    // stat follows a link, so a link to a folder passes as a folder; a file met on the way, as in
    // "/opt/file/x", gives ENOTDIR.
    int reason = ::stat(above.c_str(), &info) != 0 ? errno
                 : !S_ISDIR(info.st_mode)           ? ENOTDIR
                 : ::access(above.c_str(), W_OK | X_OK) != 0 ? errno
                                                             : 0;
    if (reason != 0)
        return Text("No se puede crear el directorio de instalaci\xF3n ") + folder + " (" + above + ": " +
               ReasonOf(reason) + ")";
    return std::string();
}

// "" when the folder can be uninstalled, otherwise the reason. The path must already be clean, not
// a system folder, existing, not reached through a symbolic link, and hold setup as a regular
// file, with lstat so that a link named setup fails.
std::string RecordedFolderProblem(const std::string& folder)
{
    std::string clean = CleanAbsolute(folder);
    if (clean.empty() || clean != folder)
        return Text("no es un directorio de instalaci\xF3n");
    if (IsSystemFolder(folder))
        return Text("es un directorio del sistema");
    // A folder that is gone names no installation: its record stays.
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0)
        return ReasonOf(errno);
    if (RealPath(folder) != folder)
        return Text("se llega a \xE9l por un enlace simb\xF3lico");
    struct stat setup;
    if (::lstat((folder + "/setup").c_str(), &setup) != 0 || !S_ISREG(setup.st_mode))
        return Text("no contiene el programa de instalaci\xF3n");
    return std::string();
}

std::string RecordedInstallationFolder(const std::string& uninstallString, std::string& problem)
{
    std::vector<std::string> words;
    // The length of at least 7 asks for something before "/setup": "/setup" alone is refused,
    // while "x/setup" passes here and fails below as not absolute.
    if (!ParseCommandLine(uninstallString, words) || words.size() != 2 || words[1] != UninstallSwitch ||
        words[0].size() < 7 || words[0].compare(words[0].size() - 6, 6, "/setup") != 0) {
        problem = uninstallString + ": " + Text("no es una orden de desinstalaci\xF3n");
        return std::string();
    }
    std::string folder = ParentOf(words[0]);
    std::string reason = RecordedFolderProblem(folder);
    if (!reason.empty()) {
        problem = folder + ": " + reason;
        return std::string();
    }
    problem.clear();
    return folder;
}

bool IsInstallationEntry(const std::string& name, bool realFolder)
{
    // The installed files and what qvx makes, each also with its temporary copies.
    std::vector<std::string> fixed(InstalledFiles);
    fixed.insert(fixed.end(), std::begin(MadeByQvx), std::end(MadeByQvx));
    for (const std::string& own : fixed)
        if (name == own || IsTemporaryOf(name, own))
            return true;
    const size_t extension = sizeof ConfigurationExtension - 1;
    return realFolder && name.size() > extension &&
           name.compare(name.size() - extension, extension, ConfigurationExtension) == 0;
}

// False when the folder cannot be opened, entries then empty, or when reading fails, entries then
// partial; errno keeps the reason either way.
bool InstallationEntriesIn(const std::string& folder, std::vector<std::string>& entries)
{
    entries.clear();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return false;
    // errno is cleared before each readdir, since a null return means either the end or a failure
    // and only errno tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        struct stat info;
        // lstat, so a link to a folder does not count as a folder.
        bool realFolder = ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (name != "." && name != ".." && IsInstallationEntry(name, realFolder))
            entries.push_back(name);
        errno = 0;
    }
    int reason = errno;
    ::closedir(listing);
    std::sort(entries.begin(), entries.end());
    // Put back after closedir, which may change errno.
    errno = reason;
    return reason == 0;
}

// A short Spanish reason for the usual errors, otherwise the text of strerror.
std::string ReasonOf(int error)
{
    switch (error) {
    case ENOENT: return Text("no existe");
    case EACCES:
    case EPERM: return Text("permiso denegado");
    case ENOSPC: return Text("no queda espacio en el disco");
    case EROFS: return Text("sistema de archivos de s\xF3lo lectura");
    case EISDIR: return Text("es un directorio");
    case ENOTDIR: return Text("no es un directorio");
    case EEXIST: return Text("ya existe");
    case ELOOP: return Text("es un enlace simb\xF3lico");
    default: return std::strerror(error);
    }
}
