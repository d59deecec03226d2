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
//                             added were made in the folder; a copy that is
//                             still there has not yet replaced its file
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
#include "store/DataFile.h"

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

// A consolidated file that a folder's totals go into: its file code (its
// shared object is dropped before the file is replaced) and what adds the
// folder's totals to a copy of it, opened at a path in the folder.
struct ConsolidatedFile {
    int filecode;
    std::function<bool(const std::string& copyPath)> addTotals;
};

// Brings a Cerrada or Consolidando folder to Consolidada: each file's copy is
// made from the file as it stands now, the totals added to it and the copy
// renamed over the file. True once the state is Consolidada (also when it
// was already); false, with the last error set, when a copy cannot be made or
// put in place or the state cannot be written: no file then holds the totals
// half, the state says what is left and a later call goes on from there.
bool Consolidate(const std::string& folder, FolderState& state,
                 const std::vector<ConsolidatedFile>& files);

// Copies the record file `name` of the working folder (an empty one when it
// is missing) to copyPath and opens the copy in `copy`.
template <class T>
bool OpenCopyOf(const char* name, const std::string& copyPath, DataFile<T>& copy);

// Removes a received folder with everything in it, its state file last, so
// that a removal cut short leaves the state or an empty folder. False when
// something stays.
bool RemoveReceivedFolder(const std::string& folder);

// ---- implementation of the template

// Copies the file's bytes to copyPath, replacing what the path held.
bool CopyRecordFileBytes(const char* name, const std::string& copyPath);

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
