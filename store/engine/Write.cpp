// A record file (RecordFile.h): adding and rewriting records, and the
// header's count.
//
// Records fill slots 0..N-1 without holes, in the order they were added: a
// new key goes after the indexed records (Write, Append) or is staged after
// them until a commit (Put, PutAll). The header's count is the file's
// records, never more than it held at its last flush: a power cut may keep a
// later new record without an earlier one.
#include "store/engine/RecordFile.h"

#include "base/Errors.h"
#include "store/Catalogue.h"

#include <cstring>

bool RecordFile::FullError()
{
    return SetError(2, "%s: Base de datos llena (%u registros)",
                    DescriptionByFilecode(GetFilecode(name_.c_str())), maxRecords_);
}

bool RecordFile::WriteAtPhysicalIndex(uint32_t slot, const unsigned char* record)
{
    ForgetReadAhead();
    if (deferring_) {
        deferred_[slot].assign(record, record + recordSize_);
        CopyIntoReads(slot, record, 1);
        return true;
    }
    const uint32_t offset = Offset(slot);
    if (offset + recordSize_ > fileSize_ && !ClearLeftMark())
        return AddErrorContext(2, "%s", name_.c_str());
    uint32_t length = recordSize_;
    unflushed_ = true;
    const bool written = file_.WriteAt(offset, record, &length);
    if (length > 0)
        fileSize_ = std::max(fileSize_, offset + length);
    if (!written || length < recordSize_) {
        ForgetReads();
        if (!written)
            return AddErrorContext(2, "%s", name_.c_str());
        return SetError(2, "%s: write error", name_.c_str());
    }
    CopyIntoReads(slot, record, 1);
    return true;
}

bool RecordFile::Truncate(uint32_t size)
{
    ForgetReadAhead();
    span_.clear();
    spanRecords_ = false;
    if (deferring_) {
        deferred_.erase(deferred_.lower_bound(RecordsInFileOfSize(size, recordSize_)), deferred_.end());
    } else {
        unflushed_ = true;
        if (!file_.Truncate(static_cast<int32_t>(size))) {
            tail_.clear();
            return false;
        }
    }
    fileSize_ = size;
    durable_ = std::min(durable_, RecordsInFileOfSize(size, recordSize_));
    const uint32_t tailOffset = Offset(tailFirst_);
    if (size <= tailOffset)
        tail_.clear();
    else if (size - tailOffset < tail_.size())
        tail_.resize(size - tailOffset);
    return true;
}

// Rewrites the indexed record at a position in its own slot; it becomes the
// current record and the cursor stands after it.
bool RecordFile::RewriteAt(uint32_t position, const unsigned char* record)
{
    uint32_t slot = 0;
    if (!index_->SlotAt(position, slot) || !WriteAtPhysicalIndex(slot, record))
        return false;
    mark_ = static_cast<int32_t>(position);
    position_ = position + 1;
    SetCurrent(record);
    return true;
}

// Writes a new record into the slot after the indexed ones; nothing may be
// staged. The cursor is left on that position, also when the file is full.
bool RecordFile::WriteNewLast(const unsigned char* record)
{
    position_ = count_;
    if (count_ >= maxRecords_)
        return FullError();
    return WriteAtPhysicalIndex(count_, record);
}

// After an Append out of key order, the next addition sorts the whole
// index again.
bool RecordFile::EnsureSorted()
{
    if (index_->Sorted() || index_->Sort())
        return true;
    return AddErrorContext(1, "%s: error qsort", name_.c_str());
}

// Takes a new record into the key order (the index is sorted, and the
// insertion prepared).
bool RecordFile::InsertIndexed(const unsigned char* record, uint32_t slot)
{
    uint32_t at = 0;
    if (!index_->UpperBound(record, at) || !index_->Insert(at, record, slot))
        return false;
    ++count_;
    return true;
}

bool RecordFile::Write(const unsigned char* record)
{
    MutexGuard lock(mutex_);
    Changed();
    spanRecords_ = false;
    // A new record goes into the slot after the indexed ones, where staged
    // records lie: they join the index first (and so can be found).
    if (count_ != total_ && !Commit())
        return false;
    int64_t found = -1;
    if (!FindPosition(record, found))
        return false;
    if (found >= 0)
        return RewriteAt(static_cast<uint32_t>(found), record);

    // Whatever the insertion has to read, it reads before the record is written.
    unsigned char entry[KeyOrder::MostKeyBytes + 4];
    std::memcpy(entry, record, keySize_);
    std::memcpy(entry + keySize_, &count_, 4);
    if (!EnsureSorted() || !index_->PrepareInserts(entry, 1))
        return false;
    if (!WriteNewLast(record))
        return false;
    ++total_;
    if (!InsertIndexed(record, total_ - 1)) {
        --total_;
        return false;
    }
    mark_ = -1;
    WriteHeader();
    return true;
}

bool RecordFile::Put(const unsigned char* record)
{
    MutexGuard lock(mutex_);
    Changed();
    spanRecords_ = false;
    int64_t found = -1;
    if (!FindPosition(record, found))
        return false;
    if (found >= 0)
        return RewriteAt(static_cast<uint32_t>(found), record);
    if (total_ >= maxRecords_)
        return FullError();
    if (!WriteAtPhysicalIndex(total_, record))
        return false;
    staged_.insert(staged_.end(), record, record + keySize_);
    ++total_;
    return true;
}

bool RecordFile::PutAll(const unsigned char* records, size_t count)
{
    MutexGuard lock(mutex_);
    Changed();
    spanRecords_ = false;
    ForgetReadAhead();
    struct Pending {
        uint32_t slot;
        int64_t position;  // indexed; -1 for a record staged
        const unsigned char* record;
    };
    std::vector<Pending> group;
    std::vector<unsigned char> bytes;
    uint32_t staging = 0;  // records of the group to be staged
    auto flush = [&]() {
        if (group.empty())
            return true;
        const uint32_t offset = Offset(group.front().slot);
        if (Offset(group.back().slot) + recordSize_ > fileSize_ && !ClearLeftMark()) {
            group.clear();
            ForgetReads();
            return AddErrorContext(2, "%s", name_.c_str());
        }
        bytes.resize(group.size() * size_t{recordSize_});
        for (size_t k = 0; k < group.size(); ++k)
            std::memcpy(&bytes[k * recordSize_], group[k].record, recordSize_);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        unflushed_ = true;
        const bool written = file_.WriteAt(offset, bytes.data(), &length);
        if (length > 0)
            fileSize_ = std::max(fileSize_, offset + length);
        const size_t whole = length / recordSize_;
        CopyIntoReads(group.front().slot, bytes.data(), std::min(whole, group.size()));
        for (size_t k = 0; k < whole && k < group.size(); ++k) {
            const Pending& p = group[k];
            if (p.position >= 0) {
                mark_ = static_cast<int32_t>(p.position);
                position_ = static_cast<uint32_t>(p.position) + 1;
                SetCurrent(p.record);
            } else {
                staged_.insert(staged_.end(), p.record, p.record + keySize_);
                ++total_;
            }
        }
        const bool complete = written && whole == group.size();
        group.clear();
        staging = 0;
        if (complete)
            return true;
        ForgetReads();
        return written ? SetError(2, "%s: write error", name_.c_str()) : AddErrorContext(2, "%s", name_.c_str());
    };
    for (size_t k = 0; k < count; ++k) {
        const unsigned char* record = records + k * recordSize_;
        int64_t found = -1;
        uint32_t slot = 0;
        if (!FindPosition(record, found) || (found >= 0 && !index_->SlotAt(static_cast<uint32_t>(found), slot))) {
            flush();
            return false;
        }
        if (found < 0) {
            if (total_ + staging >= maxRecords_)
                return flush() && FullError();
            slot = total_ + staging;
        }
        if (!group.empty() && (slot != group.back().slot + 1 || slot / perBlock_ != group.front().slot / perBlock_) &&
            !flush())
            return false;
        group.push_back({slot, found, record});
        if (found < 0)
            ++staging;
    }
    return flush();
}

// The staged records, in (key, slot) order, each join the key order after
// the equal keys already there: the order a sort of the whole index gives.
bool RecordFile::Commit()
{
    if (count_ == total_)
        return true;
    MutexGuard lock(mutex_);
    Changed();
    const uint32_t n = total_ - count_;
    if (!EnsureSorted())
        return false;
    // The staged records in (key, slot) order, by the key order's own sort:
    // staged record i is in slot count_ + i, so no two entries are equal
    // and their order is one.
    const size_t entrySize = keySize_ + size_t{4};
    std::vector<unsigned char> entries(n * entrySize);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = count_ + i;
        std::memcpy(&entries[i * entrySize], &staged_[i * size_t{keySize_}], keySize_);
        std::memcpy(&entries[i * entrySize + keySize_], &slot, 4);
    }
    index_->SortEntries(entries.data(), n);
    auto entryAt = [&entries, entrySize](size_t i) {
        return static_cast<const unsigned char*>(&entries[i * entrySize]);
    };
    if (!index_->InsertBatch(n, entryAt))
        return AddErrorContext(1, "%s: error qsort", name_.c_str());
    count_ = total_;
    // A large batch's keys are given back.
    if (staged_.capacity() > StagedKept)
        staged_ = std::vector<unsigned char>();
    staged_.clear();
    mark_ = -1;
    // A commit is on the disk when it returns: the journal's entries go
    // there before the record they are for, and a received file before it
    // replaces the local one. The count then covers the records.
    if (!FlushRecords())
        return AddErrorContext(2, "%s", name_.c_str());
    WriteHeader();
    return true;
}

bool RecordFile::Append(const unsigned char* record)
{
    MutexGuard lock(mutex_);
    Changed();
    spanRecords_ = false;
    if (count_ != total_ && !Commit())
        return false;
    if (!index_->PrepareAppend() || !WriteNewLast(record))
        return false;
    index_->Insert(count_, record, count_);
    ++total_;
    count_ = total_;
    mark_ = static_cast<int32_t>(position_);
    SetCurrent(record);
    WriteHeader();
    return true;
}

// The header's record count when it changed, and records past the tracked
// ones (a failed commit's) cut off. The magic and descriptors stay as read.
void RecordFile::WriteHeader()
{
    MutexGuard lock(mutex_);
    if (headerCount_ != StoredCount())
        WriteCount(false);
    const uint32_t keep = WholeCount();
    if (RecordsInFile() > keep)
        Truncate(Offset(keep));
}

// Bytes 4..7, or 4..504 to clear the delete mark in the same write.
bool RecordFile::WriteCount(bool clearDeleteMark)
{
    ForgetReadAhead();
    const uint32_t count = StoredCount();
    header_.recordCount = count;
    bool written;
    if (clearDeleteMark) {
        unsigned char bytes[DeleteMarkOffset + DeleteMarkSize];
        std::memcpy(bytes, &header_, DatafileHeaderSize);
        std::memset(bytes + DeleteMarkOffset, 0, DeleteMarkSize);
        uint32_t length = DeleteMarkOffset + DeleteMarkSize - 4;
        written = WriteHeaderBytes(4, bytes + 4, &length);
    } else {
        uint32_t length = 4;
        written = WriteHeaderBytes(4, &count, &length);
    }
    if (!written)
        return false;
    headerCount_ = count;
    if (clearDeleteMark)
        markLeft_ = false;
    return true;
}

// Header bytes lying within the file are stored through the mapped header
// block: the count and the delete mark change at every edit, and a store
// spares the edit a system call. Others (a file shorter than the header
// block, one that cannot be mapped) are written.
bool RecordFile::WriteHeaderBytes(uint32_t offset, const void* bytes, uint32_t* length)
{
    if (offset + *length <= fileSize_ && file_.MapStart(DatafileBlockSize) && file_.StoreAt(offset, bytes, *length))
        return true;
    return file_.WriteAt(offset, bytes, length);
}
