// The durable steps of sales received from a register, from its reception to
// the consolidated files: what a register closed reaches them exactly once,
// whatever ends the program on the way.
//
// A received folder (as "3.1234.z") holds the register's accumulator file and
// the state file "estado", one line of text that says how far the folder got:
//
//   Recibiendo                a reception is under way, or it ended badly:
//                             the accumulator file may be partial
//   Recibida                  the file holds all the register had
//   Cerrando                  the register was asked to close (a Z, or the
//                             clearing of its accumulators); whether it did
//                             is not known
//   Cerrada DDMMYYYY ORIGIN   the register closed: the folder's totals are
//                             booked under that date (packed digits)
//   Consolidando DDMMYYYY ORIGIN
//                             the consolidated files' copies with the totals
//                             added, and the logs of the files changed in
//                             place, were made in the folder; a copy that is
//                             still there has not yet replaced its file, and
//                             a log may be written into its file in part
//   Consolidada DDMMYYYY ORIGIN
//                             the totals are in the consolidated files; only
//                             the removal of the folder is left
//
// ORIGIN says where the date comes from: "caja" (the register's close),
// "invalida" (the PC's date: the register's was invalid), "sinrespuesta" (the
// PC's date: the register closed without answering) or "pc". A folder
// without a state file counts as Recibiendo. For example:
//
//   Cerrada 05032024 caja
//
// The state file is written whole to a temporary file beside it and renamed
// over it, so it always holds one state or the next. The consolidation makes
// a copy of each consolidated file in the folder, adds the totals to it and
// renames it over the file: a file holds all of a folder's totals or none.
// A large file that a folder adds a few records to (cplu.f) is changed in
// place instead: the records the totals change are first written to a log in
// the folder ("cplu.f.cambios"), each with its image before and after; once
// the folder is Consolidando the file takes the images after, and taking them
// again after an interruption changes nothing more. A write that fails puts
// the images before back (a new record is deleted) while no copy has yet
// replaced its file, and the folder is Cerrada again: a failure leaves every
// file as it was, an interruption is completed by the next run.
//
// A log is a header and an entry per record:
//
//   offset  size
//        0     8  "QVXCAMB1"
//        8     4  record size r
//       12     4  entries n
//       16        n entries of 1 + 2r bytes: 1 when the record stood
//                 before, else 0; its image before (zeros for a new record);
//                 its image after
//
// Only consolidations write a file changed in place, and a folder left
// Consolidando is completed before any other folder's totals go into that
// file; the images after are then those the file is to hold.
//
// How a caller uses it (the Z close of the families, the article
// consolidation): write Recibiendo, receive into the folder, write Recibida;
// write Cerrando before asking the register to close, and Cerrada with the
// date once it did (or once its Z number shows it did); then Consolidate and
// RemoveReceivedFolder. After an interruption the state says what is left:
// Recibiendo and Recibida were never closed; Cerrando is settled by asking
// the register; Cerrada and Consolidando go on with Consolidate, which never
// adds a folder's totals to a file twice; Consolidada only needs the removal.
#ifndef QVX_SALES_RECEIVEDFOLDER_H
#define QVX_SALES_RECEIVEDFOLDER_H

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/FileSystem.h"
#include "link/CommLink.h"
#include "platform/PosixFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

enum class FolderStep { Receiving, Received, Closing, Closed, Consolidating, Consolidated };

enum class DateOrigin { Register, InvalidRegisterDate, LostReply, Pc };

struct FolderState {
    FolderStep step = FolderStep::Receiving;
    PackedDate date = 0;  // from Closed on: the date the totals are booked under
    DateOrigin origin = DateOrigin::Register;

    bool operator==(const FolderState& other) const
    {
        return step == other.step && date == other.date && origin == other.origin;
    }
};

// What opening a received folder's accumulator file found.
enum class FolderFile { Unreadable, Empty, Records };

// The name of the state file in a received folder.
extern const char* const FolderStateFile;

// The line of a state (with its line feed).
std::string FormatFolderState(const FolderState& state);
// A state from its line (a final line feed is allowed); false for anything
// else, with the state unchanged.
bool ParseFolderState(const std::string& text, FolderState& state);

// The folder's state; a folder without a state file is Recibiendo. False,
// with the last error set, when the state file cannot be read or is not one.
bool ReadFolderState(const std::string& folder, FolderState& state);
// Replaces the state file; false, with the last error set, when it cannot.
bool WriteFolderState(const std::string& folder, const FolderState& state);

// The change of one record of a file changed in place: its image before
// (empty for a record that is new) and after.
struct RecordChange {
    std::string before;
    std::string after;
};

// A consolidated file that a folder's totals go into, by its file code (its
// shared object is dropped before a copy replaces the file), either
//  - through a copy: addTotals adds the folder's totals to a copy of the
//    file, opened at a path in the folder; or
//  - in place: workOut gives the records the totals change, worked out
//    against the file as it stands (InPlaceFile), and write writes their
//    images after into the file or, taking them back, their images before.
struct ConsolidatedFile {
    int filecode;
    std::function<bool(const std::string& copyPath)> addTotals;
    std::function<bool(std::vector<RecordChange>& changes)> workOut = nullptr;
    std::function<bool(const std::vector<RecordChange>& changes, bool takeBack)> write = nullptr;
};

// Brings a Cerrada or Consolidando folder to Consolidada: each file's copy is
// made from the file as it stands now, the totals added to it and the copy
// renamed over the file; each file changed in place gets its log and then
// the log's images. True once the state is Consolidada (also when it was
// already); false, with the last error set, when a copy or a log cannot be
// made, a file cannot be written or the state cannot be written: no file
// then holds the totals half (a folder whose files were all put back is
// Cerrada again), the state says what is left and a later call goes on from
// there.
bool Consolidate(const std::string& folder, FolderState& state,
                 const std::vector<ConsolidatedFile>& files);

// A file of records T changed in place through its shared object: each
// record of totals holds a key and the totals of it; add turns it into the
// record the file is to hold, given the record stored under that key (null
// when there is none), or answers false to leave that key alone.
template <class T>
ConsolidatedFile InPlaceFile(std::vector<T> totals, std::function<bool(T& record, const T* stored)> add);

// The log of a file changed in place, written whole (through a temporary
// file) and read back; false, with the last error set, when it cannot be,
// or when what is read is not a log.
bool WriteChangeLog(const std::string& path, const std::vector<RecordChange>& changes);
bool ReadChangeLog(const std::string& path, std::vector<RecordChange>& changes);

// Copies the record file `name` of the working folder (an empty one when it
// is missing) to copyPath and opens the copy in `copy`.
template <class T>
bool OpenCopyOf(const char* name, const std::string& copyPath, DataFile<T>& copy);

// Reads the register's file of records T from its first record on, handing
// each to take: the register's result code (its end of file counts as 0; a
// reply that is no whole record of the file, of another file code or another
// length than the record's, as 14, and nothing more is read), or -1 when take
// fails (the last error). Every record came only with 0.
template <class T, class Take>
int ReadRegisterRecords(CommLink& link, unsigned node, Take take);

// Receives the register's file of records T into a fresh record file at
// path: the result as ReadRegisterRecords gives it, or -1 for a failure of
// our own (the last error). The file is complete only with 0.
template <class T>
int ReceiveRecords(CommLink& link, unsigned node, const std::string& path);

// Receives the register's file of records T into the folder, which exists:
// Recibiendo while it lasts, Recibida once the register's end of file came and
// every record was stored and flushed; whatever an earlier reception left is
// replaced. The result as ReceiveRecords gives it.
template <class T>
int ReceiveIntoFolder(CommLink& link, unsigned node, const std::string& folder);

// Whether the register is one of the target registers of host.a (read
// afresh). Only those are received from and asked to close; a folder whose
// register stopped being one is kept, and booked once its register closed.
bool IsTargetRegister(unsigned node);
// What is said of a register that is not one (code page 850).
extern const char* const NotTargetText;

// Removes a received folder with everything in it, its state file last and
// only once the rest is gone on the disk, so that a removal cut short (also
// by a power cut) leaves the state or an empty folder. False when something
// stays.
bool RemoveReceivedFolder(const std::string& folder);

// ---- implementation of the templates

// Copies the file's bytes to copyPath, replacing what the path held.
bool CopyRecordFileBytes(const char* name, const std::string& copyPath);

// Between two records received.
void PauseBetweenRecords();

template <class T, class Take>
int ReadRegisterRecords(CommLink& link, unsigned node, Take take)
{
    T record;
    for (bool more = link.FirstRecord(FileCode<T>(), &record, sizeof record); more;
         more = link.NextRecord(FileCode<T>(), &record, sizeof record)) {
        // A record cut short would read as one with a zero tail.
        if (link.RecordReplyLength() != 1 + sizeof record)
            return 14;
        if (!take(record))
            return -1;
        PauseBetweenRecords();
    }

    // Only the register's end of file completes the file.
    const int code = link.result[node - 1];
    return code == 7 ? 0 : code == 0 ? 14 : code;
}

template <class T>
int ReceiveRecords(CommLink& link, unsigned node, const std::string& path)
{
    DataFile<T> file;
    const FieldDescriptor* fields = nullptr;
    unsigned count = 0;
    FieldSchema<T>(fields, count);
    if (!file.Create(path, fields, count))
        return -1;
    const int code = ReadRegisterRecords<T>(link, node, [&file](const T& record) { return file.Put(record); });
    if (code < 0)
        return -1;
    return file.Commit() ? code : -1;
}

template <class T>
int ReceiveIntoFolder(CommLink& link, unsigned node, const std::string& folder)
{
    FolderState state;
    if (!WriteFolderState(folder, state))
        return -1;

    // A fresh file, whatever an earlier reception left.
    const std::string path = CurrentDirectory() + "/" + folder + "/" + FileName<T>();
    const int code = ReceiveRecords<T>(link, node, path);
    if (code != 0)
        return code;
    // Recibida says the file holds every record: a power cut must not leave
    // the state without them, nor without the file's name.
    if (!platform::SyncFile(path) || !platform::SyncFolder(folder))
        return SetError(2, "Can't flush %s", path.c_str()), -1;
    state.step = FolderStep::Received;
    return WriteFolderState(folder, state) ? 0 : -1;
}

template <class T>
std::string RecordImage(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

template <class T>
bool RecordFromImage(const std::string& image, T& record)
{
    if (image.size() != sizeof record)
        return SetError(6, "%s: registro de %u bytes", FileName<T>(), static_cast<unsigned>(image.size()));
    std::memcpy(static_cast<void*>(&record), image.data(), sizeof record);
    return true;
}

template <class T>
bool WriteRecordChanges(DataFile<T>& file, const std::vector<RecordChange>& changes, bool takeBack)
{
    // Records an earlier attempt staged join the key order first.
    if (!file.Commit())
        return false;
    if (!takeBack) {
        std::vector<T> records(changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            if (!RecordFromImage(changes[i].after, records[i]))
                return false;
        }
        return file.PutAll(records) && file.Commit();
    }
    // From the last: records that were new stand last in the file.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        T record;
        if (!RecordFromImage(change->before.empty() ? change->after : change->before, record))
            return false;
        if (!change->before.empty()) {
            if (!file.Write(record))
                return false;
            continue;
        }
        // A key the file lacks was never written: nothing to take back.
        SetError(0, nullptr);
        if (!file.Delete(record) && LastErrorRecord().code != 0)
            return false;
    }
    return true;
}

// The record stored under each key of totals, as Find gives it (the last of
// equal keys), in stored. When the records between the lowest and highest
// key are not many more than the totals (a day's sales added to again),
// they are read on in key order, a few large reads, instead of one search
// and read a key. False when a record cannot be read.
template <class T>
bool FindStored(DataFile<T>& file, const std::vector<T>& totals, std::vector<T>& stored, std::vector<char>& found)
{
    const size_t n = totals.size();
    stored.assign(totals.begin(), totals.end());
    found.assign(n, 0);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&totals](size_t a, size_t b) { return totals[a] < totals[b]; });
    std::vector<T> run;
    bool inOrder = n > 0;
    if (n > 0) {
        uint32_t begin = 0, end = 0;
        const T& lowest = totals[order.front()];
        const T& highest = totals[order.back()];
        if (!FirstPositionNotBefore(file, [&lowest](const T& r) { return r < lowest; }, begin) ||
            !FirstPositionNotBefore(file, [&highest](const T& r) { return !(highest < r); }, end))
            return false;
        inOrder = end >= begin && end - begin <= 2 * n + 64;
        if (inOrder && end > begin && !file.Seek(begin))
            return false;
        for (uint32_t p = begin; inOrder && p < end; ++p) {
            T record;
            if (!file.ReadRecord(record))
                return false;
            // A file out of key order is searched key by key.
            inOrder = run.empty() || !(record < run.back());
            run.push_back(record);
        }
    }
    if (inOrder) {
        size_t at = 0;
        for (size_t i : order) {
            while (at < run.size() && run[at] < totals[i])
                ++at;
            // The last of equal keys, as a search finds it.
            size_t last = at;
            while (last < run.size() && !(totals[i] < run[last]))
                ++last;
            if (last > at) {
                stored[i] = run[last - 1];
                found[i] = 1;
            }
        }
        return true;
    }
    for (size_t i = 0; i < n; ++i) {
        // A search that finds nothing leaves the last error alone, one that
        // cannot read sets it.
        SetError(0, nullptr);
        found[i] = file.Find(stored[i]) && file.ReadRecord(stored[i]);
        if (!found[i] && LastErrorRecord().code != 0)
            return false;
    }
    return true;
}

template <class T>
ConsolidatedFile InPlaceFile(std::vector<T> totals, std::function<bool(T& record, const T* stored)> add)
{
    ConsolidatedFile file;
    file.filecode = FileCode<T>();
    file.workOut = [totals = std::move(totals), add = std::move(add)](std::vector<RecordChange>& changes) {
        std::vector<T> stored;
        std::vector<char> found;
        if (!FindStored(*GetDataFile<T>(false), totals, stored, found))
            return false;
        changes.clear();
        changes.reserve(totals.size());
        for (size_t i = 0; i < totals.size(); ++i) {
            T record = totals[i];
            if (add(record, found[i] ? &stored[i] : nullptr))
                changes.push_back(
                    RecordChange{found[i] ? RecordImage(stored[i]) : std::string(), RecordImage(record)});
        }
        return true;
    };
    file.write = [](const std::vector<RecordChange>& changes, bool takeBack) {
        return WriteRecordChanges(*GetDataFile<T>(false), changes, takeBack);
    };
    return file;
}

template <class T>
bool OpenCopyOf(const char* name, const std::string& copyPath, DataFile<T>& copy)
{
    if (!FileExists(name)) {
        const FieldDescriptor* fields = nullptr;
        unsigned count = 0;
        FieldSchema<T>(fields, count);
        return copy.Create(copyPath, fields, count);
    }
    return CopyRecordFileBytes(name, copyPath) && copy.Open(copyPath);
}

#endif
