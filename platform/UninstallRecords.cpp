/*
 * Keeps per-product name/value records in a sectioned text file and decides where that file lives.
 * Load reads the file and ParseUninstallRecords builds nested maps. Save formats them with
 * FormatUninstallRecords, writes a temporary file beside the target, replaces the target and syncs
 * the folder. Escaping keeps backslashes, control bytes and separator characters out of the raw
 * lines. The path helpers choose a per-user or system location from the XDG variables and the
 * effective user.
 */
#include "platform/UninstallRecords.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileTrees.h"
#include "platform/PosixFile.h"

namespace platform {

namespace {

const char RecordsFile[] = "/qvx-setup/uninstall-records";

bool NeedsEscape(unsigned char byte)
{
    return byte == '\\' || byte < 0x20 || byte == 0x7F;
}

std::string Escape(const std::string& text, bool isName)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\')
            out += "\\\\";
        else if (NeedsEscape(byte) || (isName && (byte == '=' || (i == 0 && byte == '[')))) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else
            out += static_cast<char>(byte);
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled backslash is matched first, so \\x41 yields the text \x41, not A. An \x escape
        // needs two hex digits of either case, and a stray backslash is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else
            out += text[i];
    }
    return out;
}

std::string EnvironmentOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

}  // namespace

UninstallRecords::Products ParseUninstallRecords(const std::string& text)
{
    UninstallRecords::Products products;
    UninstallRecords::Values* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Everything between the outer brackets is the product, so [a]b] names a]b. A repeated
        // section adds to the same map.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &products[Unescape(line.substr(1, line.size() - 2))];
            continue;
        }
        size_t equals = line.find('=');
        // Lines before any section, and lines without '=' or with an empty name, are skipped. A
        // repeated name keeps its last value.
        if (current == nullptr || equals == std::string::npos || equals == 0 || line.front() == '[')
            continue;
        (*current)[Unescape(line.substr(0, equals))] = Unescape(line.substr(equals + 1));
    }
    return products;
}

std::string FormatUninstallRecords(const UninstallRecords::Products& products)
{
    std::string text;
    for (const auto& [product, values] : products) {
        // A section line is the whole line between '[' and the last ']'.
        text += "[" + Escape(product, false) + "]\n";
        // Empty names are left out because the parser would skip them.
        for (const auto& [name, value] : values)
            if (!name.empty())
                text += Escape(name, true) + "=" + Escape(value, false) + "\n";
        text += "\n";
    }
    return text;
}

bool UninstallRecords::Load()
{
    products_.clear();
    int fd = OpenFile(path_, FileAccess::Read, false, false);
    // A missing file counts as success with no products.
    if (fd < 0)
        return errno == ENOENT;
    std::string text;
    char buffer[4096];
    size_t count = 0;
    bool ok;
    // On a read failure, products_ stays cleared.
    while ((ok = ReadFile(fd, buffer, sizeof buffer, count)) && count > 0)
        text.append(buffer, count);
    CloseFile(fd);
    if (ok)
        products_ = ParseUninstallRecords(text);
    return ok;
}

bool UninstallRecords::Save() const
{
    const std::string folder = FolderOf(path_);
    if (!MakeFolders(folder, true))
        return false;
    std::string temporary;
    if (!CreateTemporaryBeside(path_, temporary))
        return false;
    std::string text = FormatUninstallRecords(products_);
    int fd = OpenFile(temporary, FileAccess::Write, false, true);
    size_t written = 0;
    bool ok = fd >= 0 && WriteFile(fd, text.data(), text.size(), written);
    if (fd >= 0 && !CloseFile(fd))
        ok = false;
    // The new name flushed too: what the installer does next counts on it.
    if (ok && ReplaceFile(temporary, path_))
        return SyncFolder(folder);
    // Reached when writing, closing or ReplaceFile fails. A SyncFolder failure after the
    // replacement returns false without deleting anything.
    DeleteFile(temporary);
    return false;
}

std::string HomeFolder()
{
    return EnvironmentOr("HOME", "");
}

std::string UserDataFolder()
{
    return EnvironmentOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
}

std::string UserConfigFolder()
{
    return EnvironmentOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
}

std::string UserUninstallRecordsPath()
{
    return UserDataFolder() + RecordsFile;
}

std::string SystemUninstallRecordsPath()
{
    std::string folders = EnvironmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    std::string first = folders.substr(0, folders.find(':'));
    // Only the first listed folder counts; an empty first entry, as in :/usr/share, gives
    // /usr/local/share.
    return (first.empty() ? std::string("/usr/local/share") : first) + RecordsFile;
}

std::string OwnUninstallRecordsPath()
{
    // The effective user id decides, so a process running as root uses the system file.
    return ::geteuid() == 0 ? SystemUninstallRecordsPath() : UserUninstallRecordsPath();
}

}  // namespace platform
