#include "app/ConfigurationFolders.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include <glibmm/unicode.h>

#include "base/FileSystem.h"
#include "base/RawFile.h"
#include "base/TextConversion.h"
#include "platform/CodePages.h"
#include "platform/PosixFile.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "ui/MessageBoxes.h"

const char* const ConfigExtension = ".cfg";
const char* const ConfigInfoFile = "info.cfg";
const char* const NewConfigPrefix = "nueva";
const char* const CopyConfigPrefix = "copia";
const char* const DefaultConfigName = "Default";

namespace {

std::string InfoPath(const std::string& folder)
{
    return folder + "/" + ConfigInfoFile;
}

// One line of info.cfg without its line end. The buffer takes one character
// more than a line may hold, so an over-long line shows as one.
bool ReadInfoLine(RawFile& file, std::string& line)
{
    char buffer[ConfigInfoLineLimit + 3];
    uint32_t size = sizeof buffer;
    if (!file.ReadLine(buffer, &size) || size == 0)
        return false;
    line.assign(buffer, strnlen(buffer, size));
    bool ended = !line.empty() && line.back() == '\n';
    if (ended)
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!ended && size == sizeof buffer - 1)
        return false;
    return line.size() <= ConfigInfoLineLimit;
}

bool IsFolder(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

bool PathExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool NameIsFree(const Glib::ustring& name, const std::vector<std::string>& entries)
{
    std::string folder = ConfigFolderName(name);
    for (const std::string& entry : entries)
        if (entry == folder)
            return false;
    return true;
}

}  // namespace

std::string ConfigFolderName(const Glib::ustring& name)
{
    std::string folder;
    if (name.validate()) {
        for (Glib::ustring::const_iterator c = name.begin(); c != name.end(); ++c) {
            // Only letters that info.cfg can hold: a name read back from it
            // must give the same folder again.
            if (Glib::Unicode::isalnum(*c) && CodePages::UnicodeToCp850(*c) != CodePages::Substitute)
                folder += Glib::ustring(1, *c).raw();
            else
                folder += '_';
        }
    } else {
        // Not UTF-8: only plain ASCII letters and digits are sure to be ones.
        for (unsigned char c : name.raw())
            folder += (c < 0x80 && std::isalnum(c)) ? static_cast<char>(c) : '_';
    }
    return folder + ConfigExtension;
}

bool HasConfigExtension(const std::string& entry)
{
    size_t length = std::strlen(ConfigExtension);
    return entry.size() > length && entry.compare(entry.size() - length, length, ConfigExtension) == 0;
}

bool ReadConfigInfo(const std::string& folder, Glib::ustring& name, Glib::ustring& description)
{
    RawFile file;
    if (IsFolder(InfoPath(folder)) || !file.Open(InfoPath(folder), RawFile::ReadOnly))
        return false;
    std::string first, second;
    if (!ReadInfoLine(file, first) || !ReadInfoLine(file, second))
        return false;
    name = OemToUtf8(first);
    description = OemToUtf8(second);
    return true;
}

bool WriteConfigInfo(const std::string& folder, const Glib::ustring& name,
                     const Glib::ustring& description)
{
    std::string path = InfoPath(folder);
    std::string text = Utf8ToOem(name).raw() + "\r\n" + Utf8ToOem(description).raw() + "\r\n";

    // Written beside the old file and renamed over it, so a failure leaves
    // the old info.cfg whole.
    std::string temporary;
    bool written = false;
    if (platform::CreateTemporaryBeside(path, temporary)) {
        RawFile file;
        written = file.Open(temporary, RawFile::WriteTruncate) &&
                  file.Write(text.data(), static_cast<uint32_t>(text.size())) && file.Close() &&
                  platform::ReplaceFile(temporary, path);
        if (!written)
            platform::DeleteFile(temporary);
    }
    // The new lines on the disk before anything counts on them (a copy or a
    // rename said done, host.a naming the configuration).
    if (written)
        platform::SyncFolder(folder);
    if (!written)
        ShowError("No se pudo crear \"%s\"", InMessage(path).c_str());
    return written;
}

bool CopyConfigFile(const std::string& source, const std::string& target)
{
    RawFile from;
    if (IsFolder(source) || !from.Open(source, RawFile::ReadOnly)) {
        ShowError("No se pudo abrir \"%s\" para copiar", InMessage(source).c_str());
        return false;
    }
    RawFile to;
    if (!to.Open(target, RawFile::WriteTruncate)) {
        ShowError("No se pudo crear \"%s\"", InMessage(target).c_str());
        return false;
    }
    bool copied = true;
    char buffer[8192];
    for (;;) {
        uint32_t length = sizeof buffer;
        if (!from.Read(buffer, &length)) {
            copied = false;
            break;
        }
        if (length == 0)
            break;
        if (!to.Write(buffer, length)) {
            copied = false;
            break;
        }
    }
    // On the disk before anything names the copy (a power cut keeps what
    // was not flushed in part, or not at all).
    if (copied && !to.Flush())
        copied = false;
    if (!to.Close())
        copied = false;
    if (!copied)
        ShowError("Error copiando \"%s\" a \"%s\"", InMessage(source).c_str(), InMessage(target).c_str());
    return copied;
}

bool CopyConfiguration(const std::string& sourceFolder, const Glib::ustring& target)
{
    CloseAllDatafiles();
    std::string targetFolder = ConfigFolderName(target);

    // The source's entries. A source that cannot be entered fails the copy:
    // listing the application folder instead would copy the wrong files.
    ChangeDirectory(ApplicationFolder);
    bool entered = ChangeDirectory(sourceFolder);
    std::vector<std::string> entries;
    if (entered)
        entries = ListDirectory("");
    ChangeDirectory(ApplicationFolder);
    if (!entered) {
        ShowError("No se pudo abrir \"%s\" para copiar", InMessage(sourceFolder).c_str());
        return false;
    }

    if (!MakeDirectory(targetFolder)) {
        ShowError("No se pudo crear \"%s\"", InMessage(targetFolder).c_str());
        return false;
    }
    // The source's info.cfg is not copied: the copy's own is written below.
    for (const std::string& entry : entries) {
        if (entry == "." || entry == ".." || entry == ConfigInfoFile)
            continue;
        CopyConfigFile(sourceFolder + "/" + entry, targetFolder + "/" + entry);
    }
    // info.cfg names the copy only once every file is in the folder on the
    // disk, and the copy is done once the folder's own name is.
    platform::SyncFolder(targetFolder);
    if (!WriteConfigInfo(targetFolder, target, target)) {
        RemoveTree(targetFolder);
        return false;
    }
    platform::SyncFolder(".");
    return true;
}

bool RenameConfiguration(const std::string& folder, const Glib::ustring& oldName, const Glib::ustring& newName,
                         const Glib::ustring& description)
{
    std::string newFolder = ConfigFolderName(newName);
    bool moved = newFolder != folder;
    if (moved && PathExists(newFolder)) {
        ShowError("No se pudo cambiar el nombre de \"%s\": ya existe la carpeta \"%s\"", InMessage(oldName).c_str(),
                  InMessage(newFolder).c_str());
        return false;
    }
    if (moved && !RenamePath(folder, newFolder)) {
        ShowError("No se pudo cambiar el nombre de \"%s\" a \"%s\"", InMessage(folder).c_str(), InMessage(newFolder).c_str());
        return false;
    }
    // The folder's new name on the disk before its info.cfg says it: a cut
    // in between leaves the new folder with the old name, which the manager
    // asks to rename, and never the old folder naming the new one.
    if (moved)
        platform::SyncFolder(".");
    if (!WriteConfigInfo(newFolder, newName, description)) {
        if (moved && RenamePath(newFolder, folder))
            platform::SyncFolder(".");
        return false;
    }
    return true;
}

Glib::ustring NewConfigName(const std::vector<std::string>& entries)
{
    for (unsigned n = 1;; ++n) {
        Glib::ustring candidate = Glib::ustring(NewConfigPrefix) + std::to_string(n);
        if (NameIsFree(candidate, entries))
            return candidate;
    }
}

Glib::ustring CopyConfigName(const Glib::ustring& source, const std::vector<std::string>& entries)
{
    for (unsigned n = 1;; ++n) {
        Glib::ustring candidate =
            Glib::ustring(CopyConfigPrefix) + " " + std::to_string(n) + " de " + source;
        if (NameIsFree(candidate, entries))
            return candidate;
    }
}
