#include "sales/ReceivedFolder.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/RawFile.h"
#include "platform/PosixFile.h"
#include "store/Catalogue.h"
#include "store/DatafileRegistry.h"

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

const char* const FolderStateFile = "estado";

namespace {

const char* const StepNames[] = {"Recibiendo", "Recibida", "Cerrando", "Cerrada", "Consolidando",
                                 "Consolidada"};
const char* const OriginNames[] = {"caja", "invalida", "sinrespuesta", "pc"};

// A state file is one short line; anything longer is not one.
constexpr uint32_t StateFileLimit = 64;

template <size_t N>
bool IndexOf(const char* const (&names)[N], const std::string& word, size_t& index)
{
    for (size_t i = 0; i < N; ++i) {
        if (word == names[i]) {
            index = i;
            return true;
        }
    }
    return false;
}

bool HasDate(FolderStep step)
{
    return step >= FolderStep::Closed;
}

std::string StatePath(const std::string& folder)
{
    return folder + "/" + FolderStateFile;
}

std::string CopyPath(const std::string& folder, const ConsolidatedFile& file)
{
    return folder + "/" + FilecodeNames[file.filecode];
}

// The entries of a folder, without "." and "..".
std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

}  // namespace

std::string FormatFolderState(const FolderState& state)
{
    std::string line = StepNames[static_cast<int>(state.step)];
    if (HasDate(state.step)) {
        char date[16];
        std::snprintf(date, sizeof date, " %08X ", static_cast<unsigned>(state.date));
        line += date;
        line += OriginNames[static_cast<int>(state.origin)];
    }
    return line + "\n";
}

bool ParseFolderState(const std::string& text, FolderState& state)
{
    std::string line = text;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    // Words one blank apart, none empty.
    std::vector<std::string> words(1);
    for (char c : line) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back() += c;
    }
    for (const std::string& word : words) {
        if (word.empty())
            return false;
    }

    size_t step = 0;
    if (!IndexOf(StepNames, words[0], step))
        return false;
    FolderState read;
    read.step = static_cast<FolderStep>(step);
    if (!HasDate(read.step))
        return words.size() == 1 ? (state = read, true) : false;

    size_t origin = 0;
    if (words.size() != 3 || words[1].size() != 8 || !IndexOf(OriginNames, words[2], origin))
        return false;
    // The packed date's hexadecimal digits are the date's decimal digits.
    for (char c : words[1]) {
        if (c < '0' || c > '9')
            return false;
        read.date = read.date << 4 | static_cast<PackedDate>(c - '0');
    }
    read.origin = static_cast<DateOrigin>(origin);
    state = read;
    return true;
}

bool ReadFolderState(const std::string& folder, FolderState& state)
{
    const std::string path = StatePath(folder);
    if (!FileExists(path)) {
        state = FolderState();
        return true;
    }
    RawFile file;
    if (!file.Open(path, RawFile::ReadOnly))
        return false;
    char text[StateFileLimit + 1];
    uint32_t length = StateFileLimit + 1;
    if (!file.Read(text, &length))
        return false;
    if (length > StateFileLimit || !ParseFolderState(std::string(text, length), state))
        return SetError(6, "%s", path.c_str());
    return true;
}

bool WriteFolderState(const std::string& folder, const FolderState& state)
{
    const std::string path = StatePath(folder);
    const std::string line = FormatFolderState(state);
    std::string temporary;
    if (!platform::CreateTemporaryBeside(path, temporary))
        return SetError(3, "Can't create a file beside %s", path.c_str());
    bool written;
    {
        RawFile file;
        written = file.Open(temporary, RawFile::WriteTruncate) &&
                  file.Write(line.data(), static_cast<uint32_t>(line.size())) && file.Close();
    }
    if (!written || !platform::ReplaceFile(temporary, path)) {
        platform::DeleteFile(temporary);
        return written ? SetError(2, "Can't rename \"%s\"", temporary.c_str()) : false;
    }
    platform::SyncFolder(folder);
    return true;
}

bool CopyRecordFileBytes(const char* name, const std::string& copyPath)
{
    RawFile source, copy;
    if (!source.Open(name, RawFile::ReadOnly) || !copy.Open(copyPath, RawFile::WriteTruncate))
        return false;
    std::vector<unsigned char> chunk(1 << 16);
    for (;;) {
        uint32_t length = static_cast<uint32_t>(chunk.size());
        if (!source.Read(chunk.data(), &length))
            return false;
        if (length == 0)
            return copy.Close();
        if (!copy.Write(chunk.data(), length))
            return false;
    }
}

bool Consolidate(const std::string& folder, FolderState& state,
                 const std::vector<ConsolidatedFile>& files)
{
    if (state.step == FolderStep::Consolidated)
        return true;
    if (state.step != FolderStep::Closed && state.step != FolderStep::Consolidating)
        return SetError(13, "%s: not closed", folder.c_str());
    const bool fresh = state.step == FolderStep::Closed;

    // 1. The copies: every file's on the first attempt; later, only those
    // still there, whose files do not yet hold the totals. A copy is made
    // again from its file as it stands, never taken as an earlier run left it.
    std::vector<const ConsolidatedFile*> pending;
    for (const ConsolidatedFile& file : files) {
        if (fresh || FileExists(CopyPath(folder, file)))
            pending.push_back(&file);
    }
    auto dropCopies = [&]() {
        for (const ConsolidatedFile* file : pending)
            platform::DeleteFile(CopyPath(folder, *file));
    };
    for (const ConsolidatedFile* file : pending) {
        // Nothing may write into the file while its copy is made.
        DropSharedDatafile(file->filecode);
        if (!file->addTotals(CopyPath(folder, *file))) {
            if (fresh)
                dropCopies();
            return false;
        }
    }

    // 2. From here on a copy that is gone has replaced its file.
    FolderState next = state;
    next.step = FolderStep::Consolidating;
    if (fresh) {
        if (!WriteFolderState(folder, next)) {
            dropCopies();
            return false;
        }
        state = next;
    }

    // 3. Each copy takes its file's place.
    for (const ConsolidatedFile* file : pending) {
        DropSharedDatafile(file->filecode);
        const std::string copy = CopyPath(folder, *file);
        if (!platform::ReplaceFile(copy, FilecodeNames[file->filecode]))
            return SetError(2, "Can't rename \"%s\"", copy.c_str());
        platform::SyncFolder(".");
    }

    // 4.
    next.step = FolderStep::Consolidated;
    if (!WriteFolderState(folder, next))
        return false;
    state = next;
    return true;
}

bool RemoveReceivedFolder(const std::string& folder)
{
    bool removed = true;
    for (const std::string& name : EntriesOf(folder)) {
        if (name == FolderStateFile)
            continue;
        const std::string path = folder + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            removed = RemoveTree(path) && removed;
        else
            removed = platform::DeleteFile(path) && removed;
    }
    if (!removed)
        return false;
    const std::string state = StatePath(folder);
    if (FileExists(state) && !platform::DeleteFile(state))
        return false;
    return RemoveTree(folder);
}
