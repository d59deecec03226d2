// A record file (RecordFile.h): deleting records, one or a batch, and
// clearing.
//
// A delete moves the file's last record into the slot it frees and cuts
// the file one record shorter, under its mark. A batch works out its moves
// in memory first and puts them on the disk under one mark and plan, five
// flushes whatever its size. A batch that fails part way is put right by
// the open's recovery, and the file is read again.
#include "store/engine/RecordFile.h"

#include "base/Errors.h"

#include <cstring>

bool RecordFile::Delete(const unsigned char* key)
{
    MutexGuard lock(mutex_);
    Changed();
    bool absent = false;
    const bool result = DeleteSingle(key, absent);
    tail_.clear();
    return result;
}

bool RecordFile::DeleteSingle(const unsigned char* key, bool& absent)
{
    bool finished = false;
    const bool result = DeleteOne(key, false, finished, absent);
    if (finished)
        WriteCount(true);
    return result;
}

// The deletes run in memory first (the index as one by one), their moves and
// cuts kept off the disk; then one plan puts them there with five flushes
// whatever the batch's size. Staged records and records over the limit move
// in ways a plan does not cover: then each delete goes on its own.
bool RecordFile::DeleteAll(const unsigned char* keys, size_t count)
{
    MutexGuard lock(mutex_);
    Changed();
    bool result = true;
    tail_.clear();
    const uint32_t records = total_;
    diskSize_ = fileSize_;
    deferring_ = count_ == total_ && unindexed_ == 0;
    for (size_t k = 0; k < count; ++k) {
        const unsigned char* key = keys + k * recordSize_;
        bool finished = false, absent = false;
        const bool deleted = deferring_ ? DeleteOne(key, true, finished, absent) : DeleteSingle(key, absent);
        if (!deleted && !absent) {
            result = false;
            break;
        }
    }
    // What the deletes done so far did in memory goes to the disk, even
    // after one failed.
    if (deferring_) {
        deferring_ = false;
        if (!WriteBatch(records))
            result = false;
    }
    tail_ = std::vector<unsigned char>();
    return result;
}

bool RecordFile::WriteBatch(uint32_t records)
{
    const uint32_t left = RecordsInFileOfSize(fileSize_, recordSize_);
    const uint32_t cutTo = fileSize_;
    std::map<uint32_t, std::vector<unsigned char>> moves;
    moves.swap(deferred_);
    fileSize_ = diskSize_;
    if (left == records && moves.empty())
        return true;
    std::vector<BatchPlanEntry> plan;
    for (const auto& [slot, record] : moves)
        if (slot < left)
            plan.push_back({slot, record.data()});
    bool written = true;
    if (!plan.empty()) {
        // The mark, the plan, the moves and the cut, each on the disk before
        // the next: an open finds the plan whole or nothing moved.
        const DeleteMark mark{DeleteMarkBatch, static_cast<uint32_t>(plan.size()), left, records};
        const std::vector<unsigned char> bytes = EncodeBatchPlan(mark, plan, recordSize_);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        const uint32_t planAt = Offset(records);
        unflushed_ = true;
        written = MarkDelete(mark) && FlushRecords() && file_.WriteAt(planAt, bytes.data(), &length) &&
                  length == bytes.size();
        if (length > 0)
            fileSize_ = std::max(fileSize_, planAt + length);
        written = written && FlushRecords();
        for (const auto& [slot, record] : moves)
            written = written && (slot >= left || WriteAtPhysicalIndex(slot, record.data()));
        written = written && FlushRecords();
    }
    const bool cut = fileSize_ > cutTo;
    written = written && (!cut || Truncate(cutTo)) && (plan.empty() || FlushRecords());
    if (!written) {
        // The disk and memory part: the open's recovery puts the file right
        // and it is read again.
        AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
        ForgetReads();
        int32_t size = 0;
        fileSize_ = file_.Seek(&size, RawFile::FromEnd) ? static_cast<uint32_t>(size) : 0;
        if (FinishInterruptedDelete()) {
            count_ = total_ = RecordsInFile();
            index_->Clear();
            LoadAll();
        }
        return false;
    }
    // A cut with no plan is flushed with its count all the same: an old
    // count left on the disk would cover the slots the file grows back over
    // before its next flush, and a power cut could leave zeros there.
    if (!WriteCount(true) || ((!plan.empty() || cut) && !FlushRecords()))
        return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
    return true;
}

// A delete but for the count and the clearing of its mark, which finished
// says are due (a mark that an open must finish stays); absent: no record
// has the key.
bool RecordFile::DeleteOne(const unsigned char* key, bool batch, bool& finished, bool& absent)
{
    const uint32_t blocksBefore = batch ? TailBlocks : 0;
    spanRecords_ = false;
    int64_t found = -1;
    if (!FindPosition(key, found))
        return false;
    absent = found < 0;
    if (absent)
        return false;
    const uint32_t position = static_cast<uint32_t>(found);
    uint32_t slot = 0;
    if (!index_->SlotAt(position, slot))
        return false;
    const uint32_t last = count_ - 1;
    const uint32_t records = total_ + unindexed_;
    uint32_t cursor = position;

    // What the delete moves is read, and the index made ready, before
    // anything is written: a failure leaves the file as it was.
    unsigned char moved[MostRecordBytes], staged[MostRecordBytes], takenIn[MostRecordBytes];
    uint32_t movedPosition = 0;
    if (slot != last) {
        if (!ReadTail(last, moved, blocksBefore))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        // Its index entry is found by its slot, never by its key.
        bool indexed = false;
        if (!index_->PositionOfSlot(last, moved, movedPosition, indexed))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        if (!indexed)
            return SetError(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        if (!index_->PrepareSetSlot(movedPosition))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    }
    if (!index_->PrepareErase(position))
        return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    if (count_ != total_ && !ReadTail(total_ - 1, staged, blocksBefore))
        return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    if (count_ == total_ && unindexed_ > 0) {
        if (!ReadTail(records - 1, takenIn, blocksBefore))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        unsigned char entry[KeyOrder::MostKeyBytes + 4];
        std::memcpy(entry, takenIn, keySize_);
        std::memcpy(entry + keySize_, &last, 4);
        if (!index_->PrepareInserts(entry, 1))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    }

    // A staged record or one over the limit fills the last indexed slot
    // after the move, or at once when that slot is the hole.
    const DeleteMark moving{DeleteMarkMoving, last, records - 1, records};
    const DeleteMark mark = slot == last && last != records - 1
                                ? moving
                                : DeleteMark{DeleteMarkStarted, slot, last, records};
    // A power cut keeps any of the writes not flushed, and the cut of the
    // file may reach the disk before them: a delete that moves a record
    // flushes each mark before its move, and the moves before the cut (the
    // cut before its mark is cleared). A batch does not (yet): a flush a
    // record costs milliseconds each on a real disk.
    const bool settle = !batch && slot != records - 1;
    if (!MarkDelete(mark) || (settle && !FlushRecords())) {
        ClearDeleteMark();
        return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
    }

    // The last indexed record fills the hole.
    bool settled = true;  // false: the mark on the disk stays for the next open
    if (slot != last) {
        if (!WriteAtPhysicalIndex(slot, moved)) {
            ClearDeleteMark();
            return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
        }
        index_->SetSlot(movedPosition, slot);
        cursor = movedPosition;
        if (last != records - 1) {
            if (settle)
                settled = FlushRecords() && MarkDelete(moving) && FlushRecords();
            else
                MarkDelete(moving);
        }
    }
    index_->Erase(position);
    --count_;
    --total_;
    position_ = cursor;
    mark_ = -1;

    bool result = true;
    finished = true;
    if (count_ != total_) {
        // The last staged record moves into the freed slot.
        if (settled && WriteAtPhysicalIndex(count_, staged)) {
            std::rotate(staged_.begin(), staged_.end() - keySize_, staged_.end());
        } else {
            // The deletion stands; the staged records are given up.
            result = AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
            total_ = count_;
            staged_.clear();
            finished = settled;
        }
    } else if (unindexed_ > 0) {
        // A record from beyond the record limit fills the place: the last
        // one on the disk moves into the slot total_.
        if (settled && WriteAtPhysicalIndex(total_, takenIn)) {
            ++total_;
            --unindexed_;
            InsertIndexed(takenIn, total_ - 1);
        } else {
            // The mark stays: the next open moves it.
            result = AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
            finished = false;
        }
    }
    if (finished && settle && !FlushRecords()) {
        result = AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
        finished = false;
    }
    if (finished) {
        const uint32_t keep = total_ + unindexed_;
        if (RecordsInFile() > keep)
            Truncate(Offset(keep));
        // Once the file is cut the mark names a record more than it holds
        // and is left there; uncut, it stays for the next open to finish.
        markLeft_ = RecordsInFile() < records;
        // The cut, with the lowered count, is on the disk before the mark is
        // cleared: an old count left there would cover the slots the file
        // grows back over before its next flush. A delete of the last slot
        // moves nothing, but is cut and counted the same way.
        if (!batch && markLeft_ && (!WriteCount(false) || !FlushRecords()))
            finished = false;
    }
    return result;
}

void RecordFile::Clear()
{
    MutexGuard lock(mutex_);
    Changed();
    ForgetReads();
    total_ = count_ = 0;
    unindexed_ = 0;
    index_->Clear();
    staged_.clear();
    WriteHeader();
    mark_ = -1;
}
