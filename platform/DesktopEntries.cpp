/*
 * Finds the user's desktop and programs-menu folders and writes desktop-entry files into them.
 * DesktopFolder reads XDG_DESKTOP_DIR from user-dirs.dirs, expanding "$HOME" and falling back to
 * ~/Desktop. DesktopEntryText escapes every value as a string and the program additionally under
 * the Exec quoting rules. WriteDesktopEntry writes that text to a temporary, replaces the target
 * with it and then syncs the folder.
 */
#include "platform/DesktopEntries.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "platform/PosixFile.h"
#include "platform/UninstallRecords.h"

namespace platform {

namespace {

// A string value: backslash and the control characters it can carry.
std::string EscapeString(const std::string& text)
{
    // Example: "a<tab>b" becomes the six characters a\tb.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// One argument of Exec: always in double quotes, with '"', '`', '$' and '\'
// escaped inside them, and '%' doubled (field codes); the string escapes
// come on top.
std::string QuoteExecArgument(const std::string& argument)
{
    // Exec quoting comes first and string escaping second, so the backslash it adds is doubled:
    // /opt/a$b becomes "/opt/a\$b", then "/opt/a\\$b" in the file; 50% becomes "50%%".
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return EscapeString(quoted + "\"");
}

// The value of a "NAME=value" line of user-dirs.dirs: "$HOME/..." or an
// absolute path, in double quotes.
std::string UserDirsValue(const std::string& line, const std::string& home)
{
    // Callers pass lines that hold '='; the value is everything after the first one.
    size_t equals = line.find('=');
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    std::string unescaped;
    // A backslash drops and keeps the next character; a lone trailing backslash stays.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    if (unescaped.compare(0, 5, "$HOME") == 0)
        return home + unescaped.substr(5);
    if (!unescaped.empty() && unescaped.front() == '/')
        return unescaped;
    // Relative or empty values give "", which makes DesktopFolder fall back to ~/Desktop.
    return std::string();
}

}  // namespace

std::string DesktopFolder()
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    // A missing file just fails the stream, so the loop never runs and the fallback applies.
    std::ifstream dirs(UserConfigFolder() + "/user-dirs.dirs");
    std::string line;
    std::string folder;
    while (std::getline(dirs, line)) {
        // Leading blanks are allowed; when the key appears twice, the last line wins.
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 16, "XDG_DESKTOP_DIR=") == 0)
            folder = UserDirsValue(line.substr(start), home);
    }
    // Trailing slashes go, but a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? home + "/Desktop" : folder;
}

std::string ProgramsMenuFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // Empty only when XDG_DATA_HOME is unset or empty and no home is known either.
    if ((data == nullptr || *data == '\0') && HomeFolder().empty())
        return std::string();
    return UserDataFolder() + "/applications";
}

std::string DesktopEntryText(const DesktopEntry& entry)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + EscapeString(entry.name) + "\n"
           "Comment=" + EscapeString(entry.comment) + "\n"
           "Exec=" + QuoteExecArgument(entry.program) + "\n"
           "Path=" + EscapeString(entry.workingFolder) + "\n"
           "Icon=" + EscapeString(entry.icon) + "\n"
           "Terminal=false\n"
           "Categories=Office;\n";
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry)
{
    std::string temporary;
    if (!CreateTemporaryBeside(path, temporary))
        return false;
    std::string text = DesktopEntryText(entry);
    int fd = OpenFile(temporary, FileAccess::Write, false, true);
    size_t written = 0;
    // fchmod sets 0755 whatever the umask is; any failed step fails the whole write.
    bool ok = fd >= 0 && WriteFile(fd, text.data(), text.size(), written) && ::fchmod(fd, 0755) == 0;
    // A failed close also counts as a failed write.
    if (fd >= 0 && !CloseFile(fd))
        ok = false;
    // Syncing the folder is what makes the replacement itself last, not just the file's contents.
    if (ok && ReplaceFile(temporary, path))
        return SyncFolder(FolderOf(path));
    // On any failure the temporary is removed and path keeps its old file.
    DeleteFile(temporary);
    return false;
}

}  // namespace platform
