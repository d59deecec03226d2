// The record-file object: one class template for every record type. It opens
// or creates a record file (layout in DatafileFormat.h), keeps the key order
// of its records in memory, finds records by key, reads them in key order
// and changes them: in place, by adding (Write, Put/Commit, Append), by
// deleting and by clearing.
//
// In memory: index_[p] is the slot of the record at key-order position p for
// p < count_; positions count_..total_-1 are records staged by Put, each at
// its own slot (index_[p] == p), outside the key order until Commit. keys_
// caches the first T::KeySize bytes of every slot below total_. The index
// and the cache grow with the file. Slots from total_ to total_+unindexed_-1
// hold records beyond the file's record limit: they stay on the disk,
// unindexed, and one joins the index whenever a deletion frees a place.
//
// Errors: code 3 for opening and creating, 1 for reading, 2 for writing and
// a full file; searches that find nothing and cursor moves out of range
// record nothing.
#ifndef QVX_STORE_DATAFILE_H
#define QVX_STORE_DATAFILE_H

#include "base/Errors.h"
#include "base/Mutex.h"
#include "base/RawFile.h"
#include "store/Catalogue.h"
#include "store/DatafileFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What the registry of open files holds every record-file object by.
class BaseDatafileObject {
public:
    virtual ~BaseDatafileObject();
};

// Whether a record type offers the faster forms of its key order.
template <class T, class = void>
struct HasKeyValue : std::false_type {};
template <class T>
struct HasKeyValue<T, std::void_t<decltype(T::KeyValue(nullptr))>> : std::true_type {};
template <class T, class = void>
struct HasKeyCompare : std::false_type {};
template <class T>
struct HasKeyCompare<T, std::void_t<decltype(T::KeyCompare(nullptr, nullptr))>> : std::true_type {};

// -1, 0 or 1: T's key order over key bytes, by the fastest form T offers.
template <class T>
int CompareKeys(const unsigned char* a, const unsigned char* b)
{
    if constexpr (HasKeyValue<T>::value) {
        uint64_t x = T::KeyValue(a), y = T::KeyValue(b);
        return x < y ? -1 : x > y ? 1 : 0;
    } else if constexpr (HasKeyCompare<T>::value) {
        return T::KeyCompare(a, b);
    } else {
        return T::KeyLess(a, b) ? -1 : T::KeyLess(b, a) ? 1 : 0;
    }
}

template <class T>
bool KeysDiffer(const T& a, const T& b)
{
    return a < b || b < a;
}

template <class T>
bool KeysEqual(const T& a, const T& b)
{
    return !KeysDiffer(a, b);
}

template <class T>
class DataFile : public BaseDatafileObject {
public:
    DataFile() = default;
    ~DataFile() override = default;  // the file closes without the trace line
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool Open(const std::string& path);
    bool Create(const std::string& path, const FieldDescriptor* fields, unsigned fieldCount);

    // Makes the record with the key current and puts the cursor on it; among
    // equal keys the last in index order.
    bool Find(const T& key);
    bool Seek(uint32_t position);
    bool ReadRecord(T& record);
    uint32_t GetCount() const { return count_; }
    const std::string& GetName() const { return name_; }
    uint32_t GetPosition() const { return position_; }
    // The cached key of an indexed slot, in a record whose other bytes are
    // those of a default record.
    bool GetKey(uint32_t slot, T& key) const;
    bool IsOpen() const { return file_.IsOpen(); }

    // Rewrites the record of the same key in place, or adds it to the index.
    bool Write(const T& record);
    // Rewrites an indexed record of the same key, or stages a new one.
    bool Put(const T& record);
    bool Commit();
    // Adds the record last in the index whatever its key.
    bool Append(const T& record);
    bool Delete(const T& key);
    void Clear();
    // Writes "Close(<name>)" to standard output and closes the file.
    void Close();

private:
    static constexpr uint32_t RecordSize = sizeof(T);
    static constexpr uint32_t KeySize = T::KeySize;
    static constexpr uint32_t BlocksPerRead = 256;

    const unsigned char* CachedKey(uint32_t slot) const
    {
        return keys_.data() + static_cast<size_t>(slot) * KeySize;
    }
    // Order of index entries: by key, equal keys by slot, so that a sort, a
    // merge and an insertion by binary search all give the same order.
    bool SlotLess(uint32_t a, uint32_t b) const
    {
        int order = CompareKeys<T>(CachedKey(a), CachedKey(b));
        return order != 0 ? order < 0 : a < b;
    }

    void Allocate(const std::string& path);
    bool LoadAll();
    uint32_t RecordsInFile();
    bool ReadAtPhysicalIndex(uint32_t slot, T& record);
    bool WriteAtPhysicalIndex(uint32_t slot, const T& record);
    bool WriteSlot(uint32_t slot, const T& record);
    bool RewriteAt(uint32_t position, const T& record);
    bool WriteNewLast(const T& record);
    void PutKey(uint32_t slot, const T& record);
    void Sort();
    void WriteHeader();
    bool MarkDelete(const DeleteMark& mark);
    bool ClearDeleteMark(uint32_t length = DeleteMarkSize);
    bool FinishInterruptedDelete();
    bool FullError();
    // First indexed position whose key orders after key / not before key.
    uint32_t UpperBound(const unsigned char* key) const;
    uint32_t LowerBound(const unsigned char* key) const;
    // The indexed position of the last record with the key, or -1.
    int64_t FindPosition(const unsigned char* key) const;
    bool PositionOfSlot(uint32_t slot, uint32_t& position) const;
    void InsertIndexed(uint32_t slot);
    bool TakeInUnindexed();

    uint32_t count_ = 0;
    uint32_t total_ = 0;
    uint32_t position_ = 0;
    T currentRecord_{};
    int32_t mark_ = -1;
    std::string name_;
    RawFile file_;
    std::vector<uint32_t> index_;
    uint32_t maxRecords_ = 0;
    std::vector<unsigned char> keys_;
    Mutex mutex_;
    uint32_t unindexed_ = 0;
    bool indexSorted_ = true;  // false after an Append out of key order
};

// ---- opening and creating ----

template <class T>
bool DataFile<T>::Open(const std::string& path)
{
    if (!file_.Open(path, RawFile::ReadWrite))
        return AddErrorContext(3, "Can't open %s", path.c_str());

    DatafileHeader header;
    uint32_t length = DatafileHeaderSize;
    if (!file_.Read(&header, &length)) {
        file_.Close();
        return AddErrorContext(3, "Can't read header for %s", path.c_str());
    }
    if (length < DatafileHeaderSize) {
        file_.Close();
        return SetError(3, "Invalid read header for %s", path.c_str());
    }
    if (header.magic != DatafileMagic) {
        file_.Close();
        return SetError(3, "%s: Bad format", path.c_str());
    }

    name_ = path;
    Allocate(path);  // the limit tells which delete marks can be true
    if (!FinishInterruptedDelete()) {
        file_.Close();
        return AddErrorContext(3, "Can't open %s", path.c_str());
    }

    // The stored record count is not trusted: the size tells.
    count_ = total_ = RecordsInFile();
    position_ = 0;
    mark_ = -1;
    return LoadAll();
}

template <class T>
bool DataFile<T>::Create(const std::string& path, const FieldDescriptor* fields,
                         unsigned fieldCount)
{
    if (!file_.Open(path, RawFile::ReadWriteTruncate))
        return AddErrorContext(3, "Can't create %s", path.c_str());

    count_ = total_ = 0;
    DatafileHeader header = MakeDatafileHeader(fields, fieldCount);
    uint32_t length = DatafileHeaderSize;
    if (!file_.Write(&header, &length)) {
        file_.Close();
        return AddErrorContext(3, "Can't create header for %s", path.c_str());
    }
    if (length < DatafileHeaderSize) {
        file_.Close();
        return SetError(3, "Can't create header for %s", path.c_str());
    }
    position_ = 0;
    mark_ = -1;
    name_ = path;
    Allocate(path);
    return true;
}

template <class T>
void DataFile<T>::Allocate(const std::string& path)
{
    // The lookup ends the program for a name the catalogue lacks. The key
    // cache keeps T's key bytes, which are the catalogue's key length for
    // the file of T.
    maxRecords_ = MaxRecords(path.c_str());
    index_.clear();
    keys_.clear();
    unindexed_ = 0;
    indexSorted_ = true;
}

// Reads the keys of every indexed slot, a run of blocks at a time.
template <class T>
bool DataFile<T>::LoadAll()
{
    if (count_ > maxRecords_) {
        unindexed_ = count_ - maxRecords_;
        count_ = total_ = maxRecords_;
    }
    index_.resize(count_);
    keys_.resize(static_cast<size_t>(count_) * KeySize);
    for (uint32_t i = 0; i < count_; ++i)
        index_[i] = i;

    const uint32_t perBlock = RecordsPerBlock(RecordSize);
    uint32_t blocksInFile = (count_ + perBlock - 1) / perBlock;
    std::vector<unsigned char> buffer(std::min(BlocksPerRead, blocksInFile) * DatafileBlockSize);
    for (uint32_t first = 0; first < count_;) {
        uint32_t records = std::min(count_ - first, BlocksPerRead * perBlock);
        uint32_t blocks = (records + perBlock - 1) / perBlock;
        uint32_t length = blocks * DatafileBlockSize;
        if (!file_.Seek(static_cast<int32_t>(RecordOffset(first, RecordSize)))) {
            file_.Close();
            return AddErrorContext(1, "ReadAt %s", name_.c_str());
        }
        if (!file_.Read(buffer.data(), &length)) {
            file_.Close();
            return AddErrorContext(1, "%s", name_.c_str());
        }
        for (uint32_t i = 0; i < records; ++i) {
            uint32_t offset = i / perBlock * DatafileBlockSize + i % perBlock * RecordSize;
            if (offset + RecordSize > length) {
                file_.Close();
                return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
            }
            std::memcpy(&keys_[static_cast<size_t>(first + i) * KeySize], &buffer[offset], KeySize);
        }
        first += records;
    }

    Sort();
    WriteHeader();
    return true;
}

template <class T>
uint32_t DataFile<T>::RecordsInFile()
{
    int32_t size = 0;
    if (!file_.Seek(&size, RawFile::FromEnd))
        return 0;
    return RecordsInFileOfSize(static_cast<uint32_t>(size), RecordSize);
}

// ---- index ----

// Sorts (number, slot) pairs given in slot order by their numbers, 11 bits
// at a time; each pass keeps the order of equal numbers, so equal keys stay
// in slot order.
void RadixSortKeyValues(std::vector<std::pair<uint64_t, uint32_t>>& pairs);

// Most files are in key order or nearly so: consolidations add their
// records in key order, and only deletions and later additions displace a
// few. Keys that are numbers are sorted by their digits in a few passes;
// other keys split off the records that stand out of order, sort them alone
// and merge them back, which costs little more than one pass over a nearly
// sorted index.
template <class T>
void DataFile<T>::Sort()
{
    MutexGuard lock(mutex_);
    indexSorted_ = true;
    auto less = [this](uint32_t a, uint32_t b) { return SlotLess(a, b); };
    auto end = index_.begin() + count_;
    if (std::is_sorted(index_.begin(), end, less))
        return;

    if constexpr (HasKeyValue<T>::value) {
        // Indexed slots are 0..count_-1, taken here in slot order.
        std::vector<std::pair<uint64_t, uint32_t>> pairs(count_);
        for (uint32_t slot = 0; slot < count_; ++slot)
            pairs[slot] = {T::KeyValue(CachedKey(slot)), slot};
        RadixSortKeyValues(pairs);
        for (uint32_t p = 0; p < count_; ++p)
            index_[p] = pairs[p].second;
    } else {
        // The records in order are packed to the front of the index, the
        // others set aside.
        std::vector<uint32_t> outOfOrder;
        uint32_t kept = 0;
        // below: whether this record orders before the one before it, known
        // from the step before; it decides when that one was kept.
        bool below = false;
        bool previousKept = false;
        for (uint32_t p = 0; p < count_; ++p) {
            uint32_t slot = index_[p];
            bool fits = true;
            if (kept > 0)
                fits = previousKept ? !below : !less(slot, index_[kept - 1]);
            // A record greater than the next one, which itself would fit, is
            // the one out of place (a record moved into a hole).
            below = p + 1 < count_ && less(index_[p + 1], slot);
            if (fits && below && (kept == 0 || !less(index_[p + 1], index_[kept - 1])))
                fits = false;
            if (fits)
                index_[kept++] = slot;
            else
                outOfOrder.push_back(slot);
            previousKept = fits;
        }
        std::sort(outOfOrder.begin(), outOfOrder.end(), less);
        // Merged from the back: each record set aside finds its place among
        // those in order by binary search, and the run after it moves up.
        uint32_t write = count_;
        for (auto it = outOfOrder.rbegin(); it != outOfOrder.rend(); ++it) {
            uint32_t at = static_cast<uint32_t>(
                std::upper_bound(index_.begin(), index_.begin() + kept, *it, less) - index_.begin());
            std::move_backward(index_.begin() + at, index_.begin() + kept, index_.begin() + write);
            write -= kept - at;
            index_[--write] = *it;
            kept = at;
        }
    }
}

template <class T>
uint32_t DataFile<T>::UpperBound(const unsigned char* key) const
{
    uint32_t low = 0, high = count_;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (T::KeyLess(key, CachedKey(index_[middle])))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

template <class T>
uint32_t DataFile<T>::LowerBound(const unsigned char* key) const
{
    uint32_t low = 0, high = count_;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (T::KeyLess(CachedKey(index_[middle]), key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

template <class T>
int64_t DataFile<T>::FindPosition(const unsigned char* key) const
{
    uint32_t after = UpperBound(key);
    if (after == 0)
        return -1;
    const unsigned char* found = CachedKey(index_[after - 1]);
    if (T::KeyLess(found, key) || T::KeyLess(key, found))
        return -1;
    return after - 1;
}

// By the slot itself, so that records of equal keys are never confused.
template <class T>
bool DataFile<T>::PositionOfSlot(uint32_t slot, uint32_t& position) const
{
    if (indexSorted_) {
        const unsigned char* key = CachedKey(slot);
        for (uint32_t p = LowerBound(key), end = UpperBound(key); p < end; ++p) {
            if (index_[p] == slot) {
                position = p;
                return true;
            }
        }
    }
    for (uint32_t p = 0; p < count_; ++p) {
        if (index_[p] == slot) {
            position = p;
            return true;
        }
    }
    return false;
}

// Takes a new record, the slot after the indexed ones, into the key order.
// Nothing may be staged.
template <class T>
void DataFile<T>::InsertIndexed(uint32_t slot)
{
    if (!indexSorted_) {
        index_.push_back(slot);
        ++count_;
        Sort();
        return;
    }
    uint32_t at = UpperBound(CachedKey(slot));
    index_.insert(index_.begin() + at, slot);
    ++count_;
}

template <class T>
void DataFile<T>::PutKey(uint32_t slot, const T& record)
{
    MutexGuard lock(mutex_);
    size_t end = (static_cast<size_t>(slot) + 1) * KeySize;
    if (keys_.size() < end)
        keys_.resize(end);
    std::memcpy(&keys_[end - KeySize], &record, KeySize);
}

template <class T>
bool DataFile<T>::GetKey(uint32_t slot, T& key) const
{
    if (slot >= count_)
        return false;
    key = T();
    std::memcpy(static_cast<void*>(&key), CachedKey(slot), KeySize);
    return true;
}

// The header keeps its magic and descriptors as read; only the count
// changes. Records past the tracked ones (a failed commit's, a deletion's
// leftover) are cut off, also while records are staged: a leftover copy of a
// moved staged record would come back as a twin at the next open.
template <class T>
void DataFile<T>::WriteHeader()
{
    MutexGuard lock(mutex_);
    unsigned char head[8];
    uint32_t length = sizeof head;
    if (file_.Seek(0) && file_.Read(head, &length) && length > 4) {
        uint32_t count = count_;
        std::memcpy(head + 4, &count, length - 4);
        if (file_.Seek(0))
            file_.Write(head, length);
    }
    uint32_t keep = total_ + unindexed_;
    if (RecordsInFile() > keep)
        file_.Truncate(static_cast<int32_t>(RecordOffset(keep, RecordSize)));
}

// The delete mark: a crash between moving a record and cutting the file is
// mended at the next open (its layout and shapes in DatafileFormat.h).
template <class T>
bool DataFile<T>::MarkDelete(const DeleteMark& mark)
{
    const DeleteMarkBytes bytes = EncodeDeleteMark(mark);
    return file_.Seek(static_cast<int32_t>(DeleteMarkOffset)) &&
           file_.Write(bytes.data(), DeleteMarkSize);
}

// length: a file shorter than the mark is not made longer.
template <class T>
bool DataFile<T>::ClearDeleteMark(uint32_t length)
{
    const DeleteMarkBytes zero{};
    return file_.Seek(static_cast<int32_t>(DeleteMarkOffset)) && file_.Write(zero.data(), length);
}

template <class T>
bool DataFile<T>::FinishInterruptedDelete()
{
    DeleteMarkBytes bytes{};
    uint32_t length = DeleteMarkSize;
    if (!file_.Seek(static_cast<int32_t>(DeleteMarkOffset)) || !file_.Read(bytes.data(), &length))
        return false;
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; }))
        return true;
    // A mark no delete of this file could have written moves nothing.
    const uint32_t records = RecordsInFile();
    DeleteMark mark;
    if (!TrustedDeleteMark(bytes.data(), length, records, maxRecords_, mark))
        return ClearDeleteMark(length);

    uint32_t hole = mark.slot;
    if (mark.tag == DeleteMarkStarted) {
        // Not moved yet: the delete did not happen. Moved: its source is
        // the slot left to fill.
        T there, source;
        if (!ReadAtPhysicalIndex(mark.slot, there) || !ReadAtPhysicalIndex(mark.from, source))
            return false;
        if (std::memcmp(&there, &source, RecordSize) != 0)
            return ClearDeleteMark();
        hole = mark.from;
    }
    if (hole != records - 1) {
        T last;
        if (!ReadAtPhysicalIndex(records - 1, last) || !WriteAtPhysicalIndex(hole, last))
            return false;
    }
    if (!file_.Truncate(static_cast<int32_t>(RecordOffset(records - 1, RecordSize))))
        return false;
    return ClearDeleteMark();
}

// ---- reading ----

template <class T>
bool DataFile<T>::ReadAtPhysicalIndex(uint32_t slot, T& record)
{
    if (!file_.Seek(static_cast<int32_t>(RecordOffset(slot, RecordSize))))
        return AddErrorContext(1, "ReadAt %s", name_.c_str());
    uint32_t length = RecordSize;
    if (!file_.Read(static_cast<void*>(&record), &length))
        return AddErrorContext(1, "%s", name_.c_str());
    if (length < RecordSize)
        return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
    return true;
}

template <class T>
bool DataFile<T>::Find(const T& key)
{
    const unsigned char* wanted = RecordBytes(key);
    if (mark_ != -1 && KeysEqual(currentRecord_, key)) {
        MutexGuard lock(mutex_);
        position_ = static_cast<uint32_t>(mark_);
        return true;
    }
    int64_t found = FindPosition(wanted);
    if (found < 0)
        return false;

    MutexGuard lock(mutex_);
    T record;
    if (!ReadAtPhysicalIndex(index_[found], record))
        return false;
    if (KeysDiffer(record, key))
        return false;
    currentRecord_ = record;
    position_ = static_cast<uint32_t>(found);
    mark_ = static_cast<int32_t>(found);
    return true;
}

template <class T>
bool DataFile<T>::Seek(uint32_t position)
{
    if (position >= count_)
        return false;
    MutexGuard lock(mutex_);
    position_ = position;
    return true;
}

template <class T>
bool DataFile<T>::ReadRecord(T& record)
{
    MutexGuard lock(mutex_);
    if (mark_ >= 0 && position_ == static_cast<uint32_t>(mark_)) {
        record = currentRecord_;
        ++position_;
        return true;
    }
    if (position_ >= count_)
        return SetError(1, "%s: attempt to read beyond EOF", name_.c_str());

    T read;
    if (!file_.Seek(static_cast<int32_t>(RecordOffset(index_[position_], RecordSize))))
        return AddErrorContext(1, "Read %s", name_.c_str());
    uint32_t length = RecordSize;
    if (!file_.Read(static_cast<void*>(&read), &length))
        return AddErrorContext(1, "%s", name_.c_str());
    if (length < RecordSize)
        return SetError(1, "%s: ReadRecord: unexpected EOF", name_.c_str());
    currentRecord_ = read;
    mark_ = static_cast<int32_t>(position_);
    ++position_;
    record = currentRecord_;
    return true;
}

// ---- writing ----

template <class T>
bool DataFile<T>::FullError()
{
    return SetError(2, "%s: Base de datos llena (%u registros)",
                    DescriptionByFilecode(GetFilecode(name_.c_str())), maxRecords_);
}

template <class T>
bool DataFile<T>::WriteAtPhysicalIndex(uint32_t slot, const T& record)
{
    if (!file_.Seek(static_cast<int32_t>(RecordOffset(slot, RecordSize))))
        return AddErrorContext(2, "WriteAt %s", name_.c_str());
    uint32_t length = RecordSize;
    if (!file_.Write(&record, &length))
        return AddErrorContext(2, "%s", name_.c_str());
    if (length < RecordSize)
        return SetError(2, "%s: write error", name_.c_str());
    return true;
}

template <class T>
bool DataFile<T>::WriteSlot(uint32_t slot, const T& record)
{
    if (!WriteAtPhysicalIndex(slot, record))
        return false;
    PutKey(slot, record);
    return true;
}

// Rewrites the indexed record at a position in its own slot; it becomes the
// current record and the cursor stands after it.
template <class T>
bool DataFile<T>::RewriteAt(uint32_t position, const T& record)
{
    if (!WriteSlot(index_[position], record))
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
    return WriteSlot(count_, record);
}

template <class T>
bool DataFile<T>::Write(const T& record)
{
    MutexGuard lock(mutex_);
    // A new record goes into the slot after the indexed ones, where staged
    // records lie: they join the index first (and so can be found).
    if (count_ != total_ && !Commit())
        return false;
    int64_t found = FindPosition(RecordBytes(record));
    if (found >= 0)
        return RewriteAt(static_cast<uint32_t>(found), record);

    if (!WriteNewLast(record))
        return false;
    ++total_;
    InsertIndexed(total_ - 1);
    mark_ = -1;
    WriteHeader();
    return true;
}

template <class T>
bool DataFile<T>::Put(const T& record)
{
    MutexGuard lock(mutex_);
    int64_t found = FindPosition(RecordBytes(record));
    if (found >= 0)
        return RewriteAt(static_cast<uint32_t>(found), record);
    if (total_ >= maxRecords_)
        return FullError();
    if (!WriteSlot(total_, record))
        return false;
    index_.push_back(total_);
    ++total_;
    return true;
}

// The staged records are sorted among themselves and merged into the key
// order: the same order a sort of the whole index gives.
template <class T>
bool DataFile<T>::Commit()
{
    if (count_ == total_)
        return true;
    MutexGuard lock(mutex_);
    auto less = [this](uint32_t a, uint32_t b) { return SlotLess(a, b); };
    auto indexed = index_.begin() + count_;
    std::sort(indexed, index_.end(), less);
    count_ = total_;
    if (indexSorted_)
        std::inplace_merge(index_.begin(), indexed, index_.end(), less);
    else
        Sort();
    mark_ = -1;
    WriteHeader();
    return true;
}

template <class T>
bool DataFile<T>::Append(const T& record)
{
    MutexGuard lock(mutex_);
    if (count_ != total_ && !Commit())
        return false;
    if (!WriteNewLast(record))
        return false;
    if (count_ > 0 && SlotLess(count_, index_[count_ - 1]))
        indexSorted_ = false;
    index_.push_back(count_);
    ++total_;
    count_ = total_;
    mark_ = static_cast<int32_t>(position_);
    currentRecord_ = record;
    WriteHeader();
    return true;
}

// A record from beyond the record limit fills the place a deletion freed:
// the slot total_, before the unindexed slots; the last of them moves.
template <class T>
bool DataFile<T>::TakeInUnindexed()
{
    T record;
    uint32_t from = total_ + unindexed_;
    if (!ReadAtPhysicalIndex(from, record))
        return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    if (!WriteAtPhysicalIndex(total_, record))
        return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
    PutKey(total_, record);
    ++total_;
    --unindexed_;
    InsertIndexed(total_ - 1);
    return true;
}

template <class T>
bool DataFile<T>::Delete(const T& key)
{
    MutexGuard lock(mutex_);
    int64_t found = FindPosition(RecordBytes(key));
    if (found < 0)
        return false;
    uint32_t position = static_cast<uint32_t>(found);
    uint32_t slot = index_[position];
    uint32_t last = count_ - 1;
    uint32_t cursor = position;
    const uint32_t records = total_ + unindexed_;
    // A staged record or one over the limit fills the last indexed slot
    // after the move, or at once when that slot is the hole.
    const DeleteMark moving{DeleteMarkMoving, last, records - 1, records};
    const DeleteMark mark = slot == last && last != records - 1
                                ? moving
                                : DeleteMark{DeleteMarkStarted, slot, last, records};
    if (!MarkDelete(mark))
        return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());

    // The last indexed record fills the hole; its index entry is found by
    // its slot, never by its key.
    if (slot != last) {
        T moved;
        uint32_t movedPosition = 0;
        if (!ReadAtPhysicalIndex(last, moved)) {
            ClearDeleteMark();
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        }
        if (!PositionOfSlot(last, movedPosition)) {
            ClearDeleteMark();
            return SetError(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        }
        if (!WriteAtPhysicalIndex(slot, moved)) {
            ClearDeleteMark();
            return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
        }
        PutKey(slot, moved);
        index_[movedPosition] = slot;
        cursor = movedPosition;
        if (last != records - 1)
            MarkDelete(moving);
    }
    index_.erase(index_.begin() + position);
    --count_;
    --total_;
    position_ = cursor;
    mark_ = -1;

    bool result = true;
    if (count_ != total_) {
        // The last staged record moves into the freed slot.
        T staged;
        if (ReadAtPhysicalIndex(total_, staged) && WriteAtPhysicalIndex(count_, staged)) {
            PutKey(count_, staged);
            for (uint32_t p = count_; p < total_; ++p)
                index_[p] = p;
        } else {
            // The deletion stands; the staged records are given up.
            result = AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
            index_.resize(count_);
            total_ = count_;
        }
    } else if (unindexed_ > 0) {
        result = TakeInUnindexed();
    }
    keys_.resize(static_cast<size_t>(total_) * KeySize);
    WriteHeader();
    ClearDeleteMark();
    return result;
}

template <class T>
void DataFile<T>::Clear()
{
    MutexGuard lock(mutex_);
    total_ = count_ = 0;
    unindexed_ = 0;
    index_.clear();
    keys_.clear();
    indexSorted_ = true;
    WriteHeader();
    mark_ = -1;
}

template <class T>
void DataFile<T>::Close()
{
    std::printf("Close(%s)\n", name_.c_str());
    std::fflush(stdout);
    if (file_.IsOpen())
        file_.Close();
}

#endif
