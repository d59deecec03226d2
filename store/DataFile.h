// The record-file object: one class template for every record type, a thin
// layer of records in and records out over RecordFile
// (store/engine/RecordFile.h), which opens or creates the record file, keeps
// the key order of its records in memory, finds, reads and changes them. It
// hands RecordFile the record's size, its key's length and order, and the
// key order's build at the open, which reads T's keys as numbers
// (store/engine/DatafileIndex.h).
#ifndef QVX_STORE_DATAFILE_H
#define QVX_STORE_DATAFILE_H

#include "store/Catalogue.h"
#include "store/engine/DatafileFormat.h"
#include "store/engine/DatafileIndex.h"
#include "store/engine/RecordFile.h"

#include <cstdint>
#include <string>
#include <vector>

// What the registry of open files holds every record-file object by.
class BaseDatafileObject {
public:
    virtual ~BaseDatafileObject();
};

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
    static_assert(sizeof(T) <= RecordFile::MostRecordBytes, "a record fits a block");

public:
    DataFile() : file_(sizeof(T), T::KeySize, &CompareKeys<T>, &DatafileIndex<T>::Make) {}
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool Open(const std::string& path) { return file_.Open(path); }
    bool Create(const std::string& path, const FieldDescriptor* fields, unsigned fieldCount)
    {
        return file_.Create(path, fields, fieldCount);
    }

    // Makes the record with the key current and puts the cursor on it; among
    // equal keys the last in index order.
    bool Find(const T& key) { return file_.Find(RecordBytes(key)); }
    bool Seek(uint32_t position) { return file_.Seek(position); }
    bool ReadRecord(T& record) { return file_.ReadRecord(Bytes(record)); }
    uint32_t GetCount() const { return file_.GetCount(); }
    const std::string& GetName() const { return file_.GetName(); }
    uint32_t GetPosition() const { return file_.GetPosition(); }
    // The key of an indexed slot, in a record whose other bytes are those of
    // a default record.
    bool GetKey(uint32_t slot, T& key) const
    {
        key = T();
        return file_.GetKey(slot, Bytes(key));
    }
    bool IsOpen() const { return file_.IsOpen(); }
    // Moves at every change made through this object (a write, a deletion, a
    // commit, a clear, an open, a close), failed or not: what was read at one
    // value is still what the file holds while the value stays.
    uint64_t Changes() const { return file_.Changes(); }

    // Rewrites the record of the same key in place, or adds it to the index.
    bool Write(const T& record) { return file_.Write(RecordBytes(record)); }
    // Rewrites an indexed record of the same key, or stages a new one.
    bool Put(const T& record) { return file_.Put(RecordBytes(record)); }
    // Put of each record in turn, the records bound for side-by-side slots
    // of one block written together; false at the first that fails, those
    // before it put.
    bool PutAll(const std::vector<T>& records)
    {
        return file_.PutAll(records.empty() ? nullptr : RecordBytes(records.front()), records.size());
    }
    bool Commit() { return file_.Commit(); }
    // Adds the record last in the index whatever its key.
    bool Append(const T& record) { return file_.Append(RecordBytes(record)); }
    bool Delete(const T& key) { return file_.Delete(RecordBytes(key)); }
    // Delete of each key in turn, a key that is not there passed over (so a
    // batch cut short can be done again); false at the first that fails,
    // those before it deleted. Each delete's mark is overwritten by the
    // next one's: the count and the clear are written once, at the end.
    bool DeleteAll(const std::vector<T>& keys)
    {
        return file_.DeleteAll(keys.empty() ? nullptr : RecordBytes(keys.front()), keys.size());
    }
    void Clear() { file_.Clear(); }
    // Puts everything written so far on the disk (fsync), unless nothing was
    // written since the last flush, and stores the count that then covers
    // every record: nothing written after it reaches the disk first.
    bool Flush() { return file_.Flush(); }
    // Stores the count of every record the file holds, once those the disk
    // may not hold yet are flushed: what closing does, the file kept open.
    void StoreWholeCount() { file_.StoreWholeCount(); }
    // Writes "Close(<name>)" to standard output and closes the file.
    void Close() { file_.Close(); }

    // Bytes of memory the object holds beyond itself, for the benchmarks.
    size_t MemoryUsed() const { return file_.MemoryUsed(); }

private:
    static unsigned char* Bytes(T& record) { return reinterpret_cast<unsigned char*>(&record); }

    RecordFile file_;
};

// The first position in index order whose record is not before, for a file
// ordered so that the records before come first; false when a record
// cannot be read.
template <class T, class Before>
bool FirstPositionNotBefore(DataFile<T>& file, Before before, uint32_t& position)
{
    uint32_t low = 0, high = file.GetCount();
    T record;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (!file.Seek(middle) || !file.ReadRecord(record))
            return false;
        if (before(record))
            low = middle + 1;
        else
            high = middle;
    }
    position = low;
    return true;
}

#endif
