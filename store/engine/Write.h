// The record-file object: adding and rewriting records, and the header's
// count. Part of DataFile<T>, included by store/DataFileEngine.h.
//
// Records fill slots 0..N-1 without holes, in the order they were added: a
// new key goes after the indexed records (Write, Append) or is staged after
// them until a commit (Put, PutAll). The header's count is the indexed
// records, never more than the file held at its last flush: a power cut may
// keep a later new record without an earlier one.
#ifndef QVX_STORE_ENGINE_WRITE_H
#define QVX_STORE_ENGINE_WRITE_H

#include "store/DataFile.h"

template <class T>
bool DataFile<T>::FullError()
{
    return SetError(2, "%s: Base de datos llena (%u registros)",
                    DescriptionByFilecode(GetFilecode(name_.c_str())), maxRecords_);
}

template <class T>
bool DataFile<T>::WriteAtPhysicalIndex(uint32_t slot, const T& record)
{
    ForgetReadAhead();
    if (deferring_) {
        deferred_[slot] = record;
        CopyIntoReads(slot, RecordBytes(record), 1);
        return true;
    }
    const uint32_t offset = RecordOffset(slot, RecordSize);
    if (offset + RecordSize > fileSize_ && !ClearLeftMark())
        return AddErrorContext(2, "%s", name_.c_str());
    uint32_t length = RecordSize;
    const bool written = file_.WriteAt(offset, &record, &length);
    if (length > 0)
        fileSize_ = std::max(fileSize_, offset + length);
    if (!written || length < RecordSize) {
        ForgetReads();
        if (!written)
            return AddErrorContext(2, "%s", name_.c_str());
        return SetError(2, "%s: write error", name_.c_str());
    }
    CopyIntoReads(slot, reinterpret_cast<const unsigned char*>(&record), 1);
    return true;
}

template <class T>
bool DataFile<T>::Truncate(uint32_t size)
{
    ForgetReadAhead();
    span_.clear();
    spanRecords_ = false;
    if (deferring_) {
        deferred_.erase(deferred_.lower_bound(RecordsInFileOfSize(size, RecordSize)), deferred_.end());
    } else if (!file_.Truncate(static_cast<int32_t>(size))) {
        tail_.clear();
        return false;
    }
    fileSize_ = size;
    durable_ = std::min(durable_, RecordsInFileOfSize(size, RecordSize));
    const uint32_t tailOffset = RecordOffset(tailFirst_, RecordSize);
    if (size <= tailOffset)
        tail_.clear();
    else if (size - tailOffset < tail_.size())
        tail_.resize(size - tailOffset);
    return true;
}

// Rewrites the indexed record at a position in its own slot; it becomes the
// current record and the cursor stands after it.
template <class T>
bool DataFile<T>::RewriteAt(uint32_t position, const T& record)
{
    uint32_t slot = 0;
    if (!index_.SlotAt(position, slot) || !WriteAtPhysicalIndex(slot, record))
        return false;
    mark_ = static_cast<int32_t>(position);
    position_ = position + 1;
    currentRecord_ = record;
    return true;
}

// Writes a new record into the slot after the indexed ones; nothing may be
// staged. The cursor is left on that position, also when the file is full.
template <class T>
bool DataFile<T>::WriteNewLast(const T& record)
{
    position_ = count_;
    if (count_ >= maxRecords_)
        return FullError();
    return WriteAtPhysicalIndex(count_, record);
}

// After an Append out of key order, the next addition sorts the whole
// index again.
template <class T>
bool DataFile<T>::EnsureSorted()
{
    if (index_.Sorted() || index_.Sort())
        return true;
    return AddErrorContext(1, "%s: error qsort", name_.c_str());
}

// Takes a new record into the key order (the index is sorted, and the
// insertion prepared).
template <class T>
bool DataFile<T>::InsertIndexed(const T& record, uint32_t slot)
{
    uint32_t at = 0;
    if (!index_.UpperBound(RecordBytes(record), at) || !index_.Insert(at, RecordBytes(record), slot))
        return false;
    ++count_;
    return true;
}

template <class T>
bool DataFile<T>::Write(const T& record)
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
    unsigned char entry[EntrySize];
    std::memcpy(entry, &record, KeySize);
    std::memcpy(entry + KeySize, &count_, 4);
    if (!EnsureSorted() || !index_.PrepareInserts(entry, 1))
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

template <class T>
bool DataFile<T>::Put(const T& record)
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
    staged_.insert(staged_.end(), RecordBytes(record), RecordBytes(record) + KeySize);
    ++total_;
    return true;
}

template <class T>
bool DataFile<T>::PutAll(const std::vector<T>& records)
{
    MutexGuard lock(mutex_);
    Changed();
    spanRecords_ = false;
    ForgetReadAhead();
    struct Pending {
        uint32_t slot;
        int64_t position;  // indexed; -1 for a record staged
        const T* record;
    };
    std::vector<Pending> group;
    std::vector<unsigned char> bytes;
    uint32_t staging = 0;  // records of the group to be staged
    auto flush = [&]() {
        if (group.empty())
            return true;
        const uint32_t offset = RecordOffset(group.front().slot, RecordSize);
        if (RecordOffset(group.back().slot, RecordSize) + RecordSize > fileSize_ && !ClearLeftMark()) {
            group.clear();
            ForgetReads();
            return AddErrorContext(2, "%s", name_.c_str());
        }
        bytes.resize(group.size() * size_t{RecordSize});
        for (size_t k = 0; k < group.size(); ++k)
            std::memcpy(&bytes[k * RecordSize], group[k].record, RecordSize);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        const bool written = file_.WriteAt(offset, bytes.data(), &length);
        if (length > 0)
            fileSize_ = std::max(fileSize_, offset + length);
        const size_t whole = length / RecordSize;
        CopyIntoReads(group.front().slot, bytes.data(), std::min(whole, group.size()));
        for (size_t k = 0; k < whole && k < group.size(); ++k) {
            const Pending& p = group[k];
            if (p.position >= 0) {
                mark_ = static_cast<int32_t>(p.position);
                position_ = static_cast<uint32_t>(p.position) + 1;
                currentRecord_ = *p.record;
            } else {
                staged_.insert(staged_.end(), RecordBytes(*p.record), RecordBytes(*p.record) + KeySize);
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
    for (const T& record : records) {
        int64_t found = -1;
        uint32_t slot = 0;
        if (!FindPosition(record, found) || (found >= 0 && !index_.SlotAt(static_cast<uint32_t>(found), slot))) {
            flush();
            return false;
        }
        if (found < 0) {
            if (total_ + staging >= maxRecords_)
                return flush() && FullError();
            slot = total_ + staging;
        }
        if (!group.empty() && (slot != group.back().slot + 1 || slot / PerBlock != group.front().slot / PerBlock) &&
            !flush())
            return false;
        group.push_back({slot, found, &record});
        if (found < 0)
            ++staging;
    }
    return flush();
}

// The staged records, in (key, slot) order, each join the key order after
// the equal keys already there: the order a sort of the whole index gives.
template <class T>
bool DataFile<T>::Commit()
{
    if (count_ == total_)
        return true;
    MutexGuard lock(mutex_);
    Changed();
    const uint32_t n = total_ - count_;
    // The staged records in (key, slot) order: (key, slot) pairs are all
    // different, so their order is one. Staged record i is in slot count_ + i.
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    if (!EnsureSorted())
        return false;
    const unsigned char* keys = staged_.data();
    std::sort(order.begin(), order.end(), [keys](uint32_t a, uint32_t b) {
        int byKey = CompareKeys<T>(keys + a * size_t{KeySize}, keys + b * size_t{KeySize});
        return byKey != 0 ? byKey < 0 : a < b;
    });
    unsigned char entry[EntrySize];
    auto entryAt = [&](size_t i) {
        const uint32_t slot = count_ + order[i];
        std::memcpy(entry, keys + order[i] * size_t{KeySize}, KeySize);
        std::memcpy(entry + KeySize, &slot, 4);
        return static_cast<const unsigned char*>(entry);
    };
    if (!index_.InsertBatch(n, entryAt))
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

template <class T>
bool DataFile<T>::Append(const T& record)
{
    MutexGuard lock(mutex_);
    Changed();
    spanRecords_ = false;
    if (count_ != total_ && !Commit())
        return false;
    if (!index_.PrepareAppend() || !WriteNewLast(record))
        return false;
    index_.Insert(count_, RecordBytes(record), count_);
    ++total_;
    count_ = total_;
    mark_ = static_cast<int32_t>(position_);
    currentRecord_ = record;
    WriteHeader();
    return true;
}

// The header's record count when it changed, and records past the tracked
// ones (a failed commit's) cut off. The magic and descriptors stay as read.
template <class T>
void DataFile<T>::WriteHeader()
{
    MutexGuard lock(mutex_);
    if (headerCount_ != StoredCount())
        WriteCount(false);
    const uint32_t keep = total_ + unindexed_;
    if (RecordsInFile() > keep)
        Truncate(RecordOffset(keep, RecordSize));
}

// Bytes 4..7, or 4..504 to clear the delete mark in the same write.
template <class T>
bool DataFile<T>::WriteCount(bool clearDeleteMark)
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
template <class T>
bool DataFile<T>::WriteHeaderBytes(uint32_t offset, const void* bytes, uint32_t* length)
{
    if (offset + *length <= fileSize_ && file_.MapStart(DatafileBlockSize) && file_.StoreAt(offset, bytes, *length))
        return true;
    return file_.WriteAt(offset, bytes, length);
}

#endif
