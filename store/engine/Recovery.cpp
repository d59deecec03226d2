// A record file (RecordFile.h): marks, flushes and what an open mends.
//
// A change that could leave a record twice or lost after a crash or a power
// cut is ordered by a mark in the header and by flushes: a single delete's
// DEL1/DEL2 mark, a batch's DEL3 mark and plan (DatafileFormat.h). Opening
// finishes or undoes what a good mark names, and cuts off staged records
// at a slot of zeros; each of its steps can be done twice over.
#include "store/engine/RecordFile.h"

#include "base/Errors.h"
#include "platform/Recoveries.h"

#include <cstring>

// The delete mark: a crash between moving a record and cutting the file is
// mended at the next open (its layout and shapes in DatafileFormat.h).
bool RecordFile::MarkDelete(const DeleteMark& mark)
{
    ForgetReadAhead();
    if (deferring_)
        return true;  // the batch's own mark covers it
    const DeleteMarkBytes bytes = EncodeDeleteMark(mark);
    uint32_t length = DeleteMarkSize;
    if (!WriteHeaderBytes(DeleteMarkOffset, bytes.data(), &length))
        return false;
    markLeft_ = false;
    return true;
}

// length: a file shorter than the mark is not made longer.
bool RecordFile::ClearDeleteMark(uint32_t length)
{
    ForgetReadAhead();
    if (deferring_)
        return true;
    const DeleteMarkBytes zero{};
    if (!WriteHeaderBytes(DeleteMarkOffset, zero.data(), &length))
        return false;
    markLeft_ = false;
    return true;
}

bool RecordFile::FinishInterruptedDelete()
{
    DeleteMarkBytes bytes{};
    uint32_t length = DeleteMarkSize;
    if (!file_.ReadAt(DeleteMarkOffset, bytes.data(), &length))
        return false;
    if (std::all_of(bytes.begin(), bytes.begin() + length, [](unsigned char b) { return b == 0; }))
        return true;
    DeleteMark mark;
    if (TrustedBatchMark(bytes.data(), length, maxRecords_, mark))
        return FinishInterruptedBatch(mark);
    // A mark no delete of this file could have written moves nothing.
    const uint32_t records = RecordsInFile();
    if (!TrustedDeleteMark(bytes.data(), length, records, maxRecords_, mark)) {
        platform::NoteRecovery(platform::Recovery::StrayMarkCleared);
        return ClearDeleteMark(length);
    }

    uint32_t hole = mark.slot;
    if (mark.tag == DeleteMarkStarted) {
        // Not moved yet: the delete did not happen. Moved: its source is
        // the slot left to fill.
        unsigned char there[MostRecordBytes], source[MostRecordBytes];
        if (!ReadAtPhysicalIndex(mark.slot, there) || !ReadAtPhysicalIndex(mark.from, source))
            return false;
        if (std::memcmp(there, source, recordSize_) != 0) {
            platform::NoteRecovery(platform::Recovery::DeleteUndone);
            return ClearDeleteMark();
        }
        hole = mark.from;
    }
    platform::NoteRecovery(platform::Recovery::DeleteFinished);
    if (hole != records - 1) {
        unsigned char last[MostRecordBytes];
        if (!ReadAtPhysicalIndex(records - 1, last) || !WriteAtPhysicalIndex(hole, last))
            return false;
    }
    if (!Truncate(Offset(records - 1)))
        return false;
    return ClearDeleteMark();
}

// Each step of a batch was flushed before the next: a whole plan is carried
// out again (it may have been, in part or whole), a plan cut short means
// nothing moved yet.
bool RecordFile::FinishInterruptedBatch(const DeleteMark& mark)
{
    if (RecordsInFile() < mark.records) {
        platform::NoteRecovery(platform::Recovery::BatchMarkCleared);
        return ClearDeleteMark() && FlushRecords();  // cut already
    }
    const uint32_t planAt = Offset(mark.records);
    const uint32_t planSize = BatchPlanSize(mark.slot, recordSize_);
    uint32_t keep = mark.records;
    if (fileSize_ >= planAt + planSize) {
        std::vector<unsigned char> plan(planSize);
        uint32_t length = planSize;
        if (!file_.ReadAt(planAt, plan.data(), &length))
            return false;
        if (length == planSize && WholeBatchPlan(mark, plan.data(), recordSize_)) {
            for (uint32_t k = 0; k < mark.slot; ++k) {
                const BatchPlanEntry entry = BatchPlanEntryAt(plan.data(), k, recordSize_);
                if (!WriteAtPhysicalIndex(entry.slot, entry.record))
                    return false;
            }
            if (!FlushRecords())
                return false;
            keep = mark.from;
        }
    }
    platform::NoteRecovery(keep == mark.from ? platform::Recovery::BatchRedone : platform::Recovery::BatchPlanCutOff);
    if (fileSize_ > Offset(keep) && (!Truncate(Offset(keep)) || !FlushRecords()))
        return false;
    return ClearDeleteMark() && FlushRecords();
}

// Records past the header's count are staged ones no commit counted yet, or
// ones written since the file's last flush; a power cut may keep a later one
// without an earlier, whose slot then holds zeros: the file is cut there, as
// if the writing had stopped before it.
bool RecordFile::CutAtUnwrittenSlot()
{
    const uint32_t records = RecordsInFile();
    if (headerCount_ >= records)
        return true;
    // A block at a time, a few hundred at once.
    constexpr uint32_t Blocks = 128;
    std::vector<unsigned char> bytes;
    for (uint32_t first = headerCount_; first < records;) {
        const uint32_t last = std::min(records, (first / perBlock_ + Blocks) * perBlock_) - 1;
        const uint32_t from = Offset(first), to = Offset(last) + recordSize_;
        bytes.resize(to - from);
        uint32_t length = to - from;
        if (!file_.ReadAt(from, bytes.data(), &length) || length < to - from)
            return AddErrorContext(1, "%s", name_.c_str());
        for (uint32_t slot = first; slot <= last; ++slot) {
            const unsigned char* record = &bytes[Offset(slot) - from];
            if (std::all_of(record, record + recordSize_, [](unsigned char b) { return b == 0; })) {
                platform::NoteRecovery(platform::Recovery::ZeroSlotCut);
                return Truncate(Offset(slot));
            }
        }
        first = last + 1;
    }
    return true;
}

// A flush with nothing written since the last one costs no fsync.
bool RecordFile::Flush()
{
    MutexGuard lock(mutex_);
    if ((unflushed_ || StoredCount() < WholeCount()) && !FlushRecords())
        return false;
    WriteHeader();
    return true;
}

// A file left holds the count of every record, as the format has it: the
// records the disk may not hold yet go there first. Nothing else is
// flushed: a rewrite in place needs no count, and a bulk step flushes at its
// own changes of state.
void RecordFile::StoreWholeCount()
{
    MutexGuard lock(mutex_);
    // A count stored before a flush that came after it (a delete's cut)
    // is brought up too.
    if (file_.IsOpen() && (StoredCount() == WholeCount() || FlushRecords()))
        WriteHeader();
}

// Every record the file holds is on the disk: the stored count may cover
// them.
bool RecordFile::FlushRecords()
{
    if (!file_.Flush())
        return false;
    durable_ = RecordsInFile();
    unflushed_ = false;
    return true;
}
