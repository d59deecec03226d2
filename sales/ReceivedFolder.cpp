#include "sales/ReceivedFolder.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/RawFile.h"
#include "platform/PosixFile.h"
#include "platform/Recoveries.h"
#include "store/Catalogue.h"
#include "store/DatafileRegistry.h"
#include "store/TargetNodes.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <dirent.h>
#include <sys/stat.h>

const char* const FolderStateFile = "estado";
const char* const NotTargetText = "No est\xA0 en la lista de cajas";  // está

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

std::string LogPath(const std::string& folder, const ConsolidatedFile& file)
{
    return folder + "/" + FilecodeNames[file.filecode] + ".cambios";
}

const char ChangeLogMagic[8] = {'Q', 'V', 'X', 'C', 'A', 'M', 'B', '1'};
constexpr size_t ChangeLogHeaderSize = 16;

void PutUint32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetUint32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Writes the bytes to a temporary file beside path and renames it over path:
// path holds them whole or what it held before.
bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::string temporary;
    if (!platform::CreateTemporaryBeside(path, temporary))
        return SetError(3, "Can't create a file beside %s", path.c_str());
    bool written;
    {
        RawFile file;
        written = file.Open(temporary, RawFile::WriteTruncate) &&
                  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) && file.Close();
    }
    if (!written || !platform::ReplaceFile(temporary, path)) {
        platform::DeleteFile(temporary);
        return written ? SetError(2, "Can't rename \"%s\"", temporary.c_str()) : false;
    }
    return true;
}

// What a consolidation works on: the copies to make, the files to change in
// place with their changes, and whether every copy-made file still waits for
// its copy (none has replaced its file yet).
struct Work {
    std::vector<const ConsolidatedFile*> copies;
    std::vector<std::pair<const ConsolidatedFile*, std::vector<RecordChange>>> inPlace;
    bool everyCopyWaits = true;
};

void DropWork(const std::string& folder, const Work& work)
{
    for (const ConsolidatedFile* file : work.copies)
        platform::DeleteFile(CopyPath(folder, *file));
    for (const auto& item : work.inPlace)
        platform::DeleteFile(LogPath(folder, *item.first));
}

// A write failed once the folder was Consolidando: while no copy has replaced
// its file, every file changed in place gets its images before back and the
// folder is Cerrada again. False, with the failure's error.
bool GiveUp(const std::string& folder, FolderState& state, const Work& work)
{
    const ErrorRecord failure = LastErrorRecord();
    auto fail = [&failure]() { return SetError(failure.code, "%s", failure.context); };
    if (!work.everyCopyWaits)
        return fail();
    for (auto item = work.inPlace.rbegin(); item != work.inPlace.rend(); ++item)
        if (!item->first->write(item->second, true))
            return fail();
    // The state first: a log that goes before it would be missed.
    FolderState closed = state;
    closed.step = FolderStep::Closed;
    if (!WriteFolderState(folder, closed))
        return fail();
    state = closed;
    DropWork(folder, work);
    return fail();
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
    // Once the register is asked to close, the folder is all that is left of
    // its sales: a folder made in this run is named on the disk first (what
    // is in it is, by the flush of the folder below).
    if (state.step == FolderStep::Closing) {
        const std::string parent = platform::FolderOf(folder);
        if (!platform::SyncFolder(parent))
            return SetError(2, "Can't flush %s", parent.c_str());
    }
    if (!WriteWholeFile(StatePath(folder), FormatFolderState(state)))
        return false;
    platform::SyncFolder(folder);
    return true;
}

bool WriteChangeLog(const std::string& path, const std::vector<RecordChange>& changes)
{
    const uint32_t size = changes.empty() ? 0 : static_cast<uint32_t>(changes.front().after.size());
    std::string bytes(ChangeLogMagic, sizeof ChangeLogMagic);
    PutUint32(bytes, size);
    PutUint32(bytes, static_cast<uint32_t>(changes.size()));
    bytes.reserve(ChangeLogHeaderSize + changes.size() * (1 + 2 * size));
    for (const RecordChange& change : changes) {
        if (change.after.size() != size || (!change.before.empty() && change.before.size() != size))
            return SetError(13, "%s: registros de distinto largo", path.c_str());
        bytes += change.before.empty() ? '\0' : '\1';
        bytes += change.before.empty() ? std::string(size, '\0') : change.before;
        bytes += change.after;
    }
    return WriteWholeFile(path, bytes);
}

bool ReadChangeLog(const std::string& path, std::vector<RecordChange>& changes)
{
    std::string bytes;
    {
        RawFile file;
        if (!file.Open(path, RawFile::ReadOnly))
            return false;
        char chunk[1 << 16];
        for (;;) {
            uint32_t length = sizeof chunk;
            if (!file.Read(chunk, &length))
                return false;
            if (length == 0)
                break;
            bytes.append(chunk, length);
        }
    }
    if (bytes.size() < ChangeLogHeaderSize || bytes.compare(0, 8, ChangeLogMagic, 8) != 0)
        return SetError(6, "%s", path.c_str());
    const uint64_t size = GetUint32(bytes, 8), count = GetUint32(bytes, 12);
    if (bytes.size() != ChangeLogHeaderSize + count * (1 + 2 * size))
        return SetError(6, "%s", path.c_str());
    changes.clear();
    changes.reserve(count);
    for (size_t at = ChangeLogHeaderSize; at < bytes.size(); at += 1 + 2 * size) {
        const char stood = bytes[at];
        if (stood != 0 && stood != 1)
            return SetError(6, "%s", path.c_str());
        changes.push_back(RecordChange{stood ? bytes.substr(at + 1, size) : std::string(),
                                       bytes.substr(at + 1 + size, size)});
    }
    return true;
}

void PauseBetweenRecords()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(CommDelay()));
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
    if (!fresh)
        platform::NoteRecovery(platform::Recovery::BookingResumed);

    // 1. The copies and the logs: every file's on the first attempt; later,
    // the copies still there, whose files do not yet hold the totals, and
    // the logs as they were written. A copy is made again from its file as
    // it stands, never taken as an earlier run left it.
    Work work;
    for (const ConsolidatedFile& file : files) {
        if (file.write)
            work.inPlace.emplace_back(&file, std::vector<RecordChange>());
        else if (fresh || FileExists(CopyPath(folder, file)))
            work.copies.push_back(&file);
        else
            work.everyCopyWaits = false;
    }
    for (auto& item : work.inPlace) {
        const bool made = fresh ? item.first->workOut(item.second) &&
                                      WriteChangeLog(LogPath(folder, *item.first), item.second)
                                : ReadChangeLog(LogPath(folder, *item.first), item.second);
        if (!made) {
            if (fresh)
                DropWork(folder, work);
            return false;
        }
    }
    for (const ConsolidatedFile* file : work.copies) {
        // Nothing may write into the file while its copy is made.
        DropSharedDatafile(file->filecode);
        if (!file->addTotals(CopyPath(folder, *file))) {
            if (fresh)
                DropWork(folder, work);
            return false;
        }
    }

    // 2. From here on a copy that is gone has replaced its file, and a log
    // may have been written into its file in part.
    // The copies and the logs are in the folder on the disk before the state
    // that counts on them.
    FolderState next = state;
    next.step = FolderStep::Consolidating;
    if (fresh) {
        if (!platform::SyncFolder(folder)) {
            SetError(2, "Can't flush %s", folder.c_str());
            DropWork(folder, work);
            return false;
        }
        if (!WriteFolderState(folder, next)) {
            DropWork(folder, work);
            return false;
        }
        state = next;
    }

    // 3. Each file changed in place takes the images after, whole, on the
    // disk before its log can go.
    for (const auto& item : work.inPlace) {
        const char* name = FilecodeNames[item.first->filecode];
        if (!item.first->write(item.second, false))
            return GiveUp(folder, state, work);
        if (!platform::SyncFile(name)) {
            SetError(2, "Can't flush %s", name);
            return GiveUp(folder, state, work);
        }
    }

    // 4. Each copy takes its file's place.
    for (const ConsolidatedFile* file : work.copies) {
        DropSharedDatafile(file->filecode);
        const std::string copy = CopyPath(folder, *file);
        if (!platform::ReplaceFile(copy, FilecodeNames[file->filecode])) {
            SetError(2, "Can't rename \"%s\"", copy.c_str());
            return GiveUp(folder, state, work);
        }
        work.everyCopyWaits = false;
        platform::SyncFolder(".");
    }

    // 5. A copy renamed out of the folder is gone from it on the disk before
    // the state says so.
    if (!work.copies.empty() && !platform::SyncFolder(folder))
        return SetError(2, "Can't flush %s", folder.c_str());
    next.step = FolderStep::Consolidated;
    if (!WriteFolderState(folder, next))
        return false;
    state = next;
    return true;
}

bool IsTargetRegister(unsigned node)
{
    return ReadTargetNodes().count(node) > 0;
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
    // The rest gone on the disk before the state: a folder left with its
    // file and no state would count as a reception under way.
    if (!removed || !platform::SyncFolder(folder))
        return false;
    const std::string state = StatePath(folder);
    if (FileExists(state) && !platform::DeleteFile(state))
        return false;
    return RemoveTree(folder);
}
