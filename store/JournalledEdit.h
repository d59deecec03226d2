// An edit of a record that the registers are sent, made in the one order a
// power cut cannot turn into a change they never get: the journal's entries
// for every target register are on the disk before the record file is
// touched. A cut between the two leaves an entry for a change that did not
// happen, which is harmless: the update sends what the file holds.
//
// A change the record file refuses takes its entries back: the journal is
// left as it was, the entries they had replaced back in place (those first,
// so that a cut in between leaves both, never neither).
//
// A journal that refuses its entries does not stop the edit: the record is
// written all the same, as the editors always did, and the caller says that
// the registers will not get it.
//
// What a user saw saved is on the disk: an edit ends with one flush of its
// record file (the journal's entries were flushed by their batch), unless the
// caller flushes the file itself once a run of edits is done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "base/Errors.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/EditFlush.h"
#include "store/Updates.h"

enum class JournalledEdit {
    Done,
    // The record file took the change, the journal not; the last-error
    // record holds the journal's cause.
    NotJournalled,
    // The record file refused the change and the journal is as it was; the
    // last-error record holds why (a deletion of a key the file lacks leaves
    // its code 0).
    NotMade,
    // The record file took the change but could not flush it: the change may
    // or may not outlive a power cut. The journal keeps the key's entries (the
    // update sends what the file holds), so the window shows what the file
    // holds for the key. The last-error record holds the flush's cause.
    NotFlushed,
    // Not flushed, and the journal refused its entries as well.
    NotFlushedNorJournalled,
};

// Whether the record file took the change (it may not be on the disk).
inline bool FileTookEdit(JournalledEdit edit)
{
    return edit != JournalledEdit::NotMade;
}

// Whether the edit's record file may differ from the change the window made:
// what it shows must be read back from the file.
inline bool FlushFailed(JournalledEdit edit)
{
    return edit == JournalledEdit::NotFlushed || edit == JournalledEdit::NotFlushedNorJournalled;
}

namespace journalled_edit {

// Every entry's Number with its register and kind, as the journal holds
// them in memory.
using Entries = std::map<uint32_t, std::pair<int, int>>;

inline Entries EntriesOf(Updates& journal)
{
    Entries entries;
    for (const auto& [node, kinds] : journal.Summary())
        for (const auto& [type, numbers] : kinds)
            for (uint32_t number : numbers)
                entries.emplace(number, std::make_pair(node, type));
    return entries;
}

// Puts back the entries of the record's key that the edit's entries replaced,
// under their own Numbers, then removes the edit's entries (kept, harmless,
// if one could not be put back). Those replaced were of this file and key,
// as only such entries are replaced. The file's cause of the refusal stays
// in the last-error record.
template <class T>
void TakeBack(Updates& journal, const Entries& before, const T& key)
{
    const ErrorRecord refusal = LastErrorRecord();
    const Entries after = EntriesOf(journal);
    const int keyLength =
        std::clamp(KeyLengthByFilecode(FileCode<T>()), 0, static_cast<int>(sizeof(Updates::Record::Key)));
    bool putBack = true;
    for (const auto& [number, kind] : before) {
        if (after.count(number) != 0)
            continue;
        Updates::Record replaced{};
        replaced.Number = number;
        replaced.Node = static_cast<uint8_t>(kind.first);
        replaced.Filecode = static_cast<uint16_t>(FileCode<T>());
        replaced.UpdateType = static_cast<uint8_t>(kind.second);
        std::memcpy(replaced.Key, &key, static_cast<size_t>(keyLength));
        putBack = journal.Insert(replaced, keyLength) && putBack;
    }
    for (const auto& numbered : after)
        if (putBack && before.count(numbered.first) == 0)
            journal.Remove(numbered.first);
    SetError(refusal.code, "%s", refusal.context);
}

// The journal's entries of the record as a change or a deletion, then the
// file's step and its flush; what the edit did.
template <class T, class Step>
JournalledEdit Make(DataFile<T>& file, Updates& journal, const T& record, int type, EditFlush flush, Step step)
{
    const Entries before = EntriesOf(journal);
    const bool journalled = journal.AddForTargets(FileCode<T>(), &record, type);
    const ErrorRecord journalError = LastErrorRecord();
    SetError(0, nullptr);
    if (!step()) {
        TakeBack(journal, before, record);
        return JournalledEdit::NotMade;
    }
    if (flush == EditFlush::Now && !file.Flush())
        return journalled ? JournalledEdit::NotFlushed : JournalledEdit::NotFlushedNorJournalled;
    if (journalled)
        return JournalledEdit::Done;
    // The file's success may have left anything there.
    SetError(journalError.code, "%s", journalError.context);
    return JournalledEdit::NotJournalled;
}

}  // namespace journalled_edit

// Journals the record as changed, then writes it (replacing the record of
// the same key, or adding it) and flushes the file.
template <class T>
JournalledEdit JournalAndWrite(DataFile<T>& file, Updates& journal, const T& record,
                               EditFlush flush = EditFlush::Now)
{
    return journalled_edit::Make(file, journal, record, Updates::AdditionOrChange, flush,
                                 [&] { return file.Write(record); });
}

// Journals the deletion of the key's record, then deletes it and flushes the
// file.
template <class T>
JournalledEdit JournalAndDelete(DataFile<T>& file, Updates& journal, const T& key,
                                EditFlush flush = EditFlush::Now)
{
    return journalled_edit::Make(file, journal, key, Updates::Deletion, flush, [&] { return file.Delete(key); });
}
