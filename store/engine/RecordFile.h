// A record file over record bytes: it opens or creates a record file
// (layout in DatafileFormat.h), keeps the key order of its records in
// memory, finds records by key, reads them in key order and changes them:
// in place, by adding (Write, Put/Commit, Append), by deleting and by
// clearing. It knows a record as so many bytes led by its key, and the key
// order by the comparison and the build it is handed, so it is compiled
// once for every record type; DataFile<T> (store/DataFile.h) hands them and
// takes records in and out.
//
// In memory: index_ gives the slot of the record at each key-order
// position p < count_ (KeyOrder.h); slots count_..total_-1 hold records
// staged by Put, outside the key order until Commit, whose keys staged_
// keeps in slot order. Slots from total_ to total_+unindexed_-1 hold
// records beyond the file's record limit: they stay on the disk, unindexed,
// and one joins the index whenever a deletion frees a place.
//
// Every transfer is one positioned read or write at the record's offset;
// the file's size is kept here, as this object leaves it. Reading on in key
// order reads ahead: a run of records that lie side by side in the file
// comes in one large read (a small file out of order, whole after a long
// reading on), dropped at any write and at any other move of the cursor.
// The header's record count is written when it changes (a new key, a
// commit, a delete, a clear, the open, a flush): it counts the file's
// records, staged ones and those past the limit too, but never past the
// records the file held at its last flush: new records count from the next
// flush. A file left (closed, opened again, its object destroyed, the count
// stored at the end of the program) counts every record it holds, flushed
// first; so does a file found counting fewer at its open.
//
// Errors: code 3 for opening and creating, 1 for reading, 2 for writing and
// a full file; searches that find nothing and cursor moves out of range
// record nothing.
//
// The definitions, one idea a file: Open.cpp, Read.cpp, Write.cpp,
// Recovery.cpp and Delete.cpp.
#ifndef QVX_STORE_ENGINE_RECORDFILE_H
#define QVX_STORE_ENGINE_RECORDFILE_H

#include "base/Mutex.h"
#include "base/RawFile.h"
#include "store/engine/DatafileFormat.h"
#include "store/engine/KeyOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordFile {
public:
    // A record fits a block: records on the stack take at most this.
    static constexpr uint32_t MostRecordBytes = DatafileBlockSize;
    // Makes the key order of the file, reading keys through the reader.
    using IndexMaker = std::unique_ptr<FileKeyOrder> (*)(KeyOrder::KeyReader reader);

    RecordFile(uint32_t recordSize, uint32_t keySize, KeyOrder::KeyCompare compare, IndexMaker makeIndex);
    ~RecordFile();  // the file closes without the trace line
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool Open(const std::string& path);
    bool Create(const std::string& path, const FieldDescriptor* fields, unsigned fieldCount);

    // Makes the record with the key (a record's first bytes) current and
    // puts the cursor on it; among equal keys the last in index order.
    bool Find(const unsigned char* key);
    bool Seek(uint32_t position);
    bool ReadRecord(unsigned char* record);
    uint32_t GetCount() const { return count_; }
    const std::string& GetName() const { return name_; }
    uint32_t GetPosition() const { return position_; }
    // The key of an indexed slot into the first bytes of key; the others
    // stay as they are.
    bool GetKey(uint32_t slot, unsigned char* key) const;
    bool IsOpen() const { return file_.IsOpen(); }
    // Moves at every change made through this object (a write, a deletion, a
    // commit, a clear, an open, a close), failed or not: what was read at one
    // value is still what the file holds while the value stays.
    uint64_t Changes() const { return changes_.load(std::memory_order_relaxed); }

    // Rewrites the record of the same key in place, or adds it to the index.
    bool Write(const unsigned char* record);
    // Rewrites an indexed record of the same key, or stages a new one.
    bool Put(const unsigned char* record);
    // Put of each of count records side by side in turn, the records bound
    // for side-by-side slots of one block written together; false at the
    // first that fails, those before it put.
    bool PutAll(const unsigned char* records, size_t count);
    bool Commit();
    // Adds the record last in the index whatever its key.
    bool Append(const unsigned char* record);
    bool Delete(const unsigned char* key);
    // Delete of each of count keys (records side by side) in turn, a key
    // that is not there passed over (so a batch cut short can be done
    // again); false at the first that fails, those before it deleted. Each
    // delete's mark is overwritten by the next one's: the count and the
    // clear are written once, at the end.
    bool DeleteAll(const unsigned char* keys, size_t count);
    void Clear();
    // Puts everything written so far on the disk (fsync), unless nothing was
    // written since the last flush, and stores the count that then covers
    // every record: nothing written after it reaches the disk first.
    bool Flush();
    // Stores the count of every record the file holds, once those the disk
    // may not hold yet are flushed: what closing does, the file kept open.
    void StoreWholeCount();
    // Writes "Close(<name>)" to standard output and closes the file.
    void Close();

    // Bytes of memory the object holds beyond itself, for the benchmarks.
    size_t MemoryUsed() const
    {
        return index_->MemoryUsed() + staged_.capacity() + ahead_.capacity() + span_.capacity() +
               tail_.capacity();
    }

private:
    // Smaller files keep every key in memory from the open.
    static constexpr uint32_t DenseBelow = 4096;
    static constexpr uint32_t ReadAheadBytes = 256 * 1024;
    // Reading on for this many records in a small file out of key order
    // picks the records of the positions to come, in file order.
    static constexpr uint32_t PickAfter = 64;
    static constexpr uint32_t PickFileBytes = 1024 * 1024;
    static constexpr uint32_t PickedBytes = 32 * 1024;
    static constexpr size_t StagedKept = 4096;
    // Records a search reads at once are kept up to this size.
    static constexpr uint32_t SpanBytes = 16 * 1024;
    // The open's parts: at most this many, of at least 256 KiB, built by at
    // most so many threads, each part read so many blocks at a time.
    static constexpr uint32_t MostParts = 32;
    static constexpr uint32_t MostThreads = 4;
    static constexpr uint32_t PartBytes = 256 * 1024;
    static constexpr uint32_t PartReadBlocks = 256;
    // Records set aside at the open that a thread finds the chunks of at once.
    static constexpr uint32_t DealRange = 2048;
    // Blocks read at once at the end of the file for a batch of deletes.
    static constexpr uint32_t TailBlocks = 16;

    // The records a block holds worked out once, not at every offset.
    uint32_t Offset(uint32_t slot) const { return RecordOffsetIn(slot, recordSize_, perBlock_); }
    void Allocate(const std::string& path);
    bool LoadAll();
    bool LoadKeys(bool dense, bool& complete);
    enum class PartsLoaded { Done, Failed, Again };
    PartsLoaded LoadInParts(uint32_t parts, uint32_t threads, bool& complete);
    // A part of the open, built on whatever thread takes it.
    struct OpenPart {
        std::unique_ptr<FileKeyOrder> ownIndex;  // the first part's is the object's
        FileKeyOrder* index = nullptr;
        uint32_t first = 0, end = 0;
        KeyOrder::Loaded loaded = KeyOrder::Loaded::Yes;
    };
    // What the threads of an open share; a thread that wakes too late to
    // take a part may outlive the open, holding only this.
    struct OpenJob {
        std::atomic<int64_t> left{0};  // parts not taken yet
        std::atomic<uint32_t> finished{0};
        std::atomic<bool> stop{false};
        int fd = -1;
        uint32_t recordSize = 0;
        OpenPart* parts = nullptr;  // while some part is not taken
        // Then the records set aside find their chunks, in ranges, on the
        // threads still at hand: offered once the parts are joined (or none).
        enum { Joining, Offered, None };
        std::atomic<int> dealing{Joining};
        std::atomic<int64_t> rangesLeft{0};
        std::atomic<uint32_t> rangesDone{0};
        uint32_t records = 0;
        FileKeyOrder* index = nullptr;  // while some range is not taken
    };
    static void BuildParts(OpenJob& job);
    // What the other threads of an open do: build parts, then find chunks.
    static void HelpOpen(const std::shared_ptr<OpenJob>& job);
    static void FindChunksInRanges(OpenJob& job);
    static bool ReadKeysAt(int fd, uint32_t recordSize, uint32_t keySize, uint32_t first, uint32_t count,
                           unsigned char* keys);
    uint32_t RecordsInFile() const { return RecordsInFileOfSize(fileSize_, recordSize_); }
    bool ReadAtPhysicalIndex(uint32_t slot, unsigned char* record);
    bool ReadTail(uint32_t slot, unsigned char* record, uint32_t blocksBefore);
    // Copies written records into the reads kept.
    void CopyIntoReads(uint32_t slot, const unsigned char* records, size_t count);
    bool ReadSlotKeys(uint32_t first, uint32_t count, unsigned char* keys);
    bool ReadUnderCursor(uint32_t slot, unsigned char* record);
    bool WorthReadingAhead(uint32_t windowStart, uint32_t windowEnd);
    bool PickAhead(uint32_t slot);
    uint32_t ReadAheadSize() const { return std::clamp(count_ / 2, 16u * 1024, ReadAheadBytes); }
    bool WriteAtPhysicalIndex(uint32_t slot, const unsigned char* record);
    bool Truncate(uint32_t size);
    // The file's bytes, with the records a batch has not written yet.
    bool ReadBytes(uint32_t offset, void* bytes, uint32_t* length) const;
    void ForgetReadAhead()
    {
        aheadLength_ = 0;
        pickedCount_ = 0;
        lastRead_ = -1;
        readOn_ = 0;
        if (ahead_.capacity() > ReadAheadSize()) {
            ahead_ = std::vector<unsigned char>();  // picked records'
            pickedSlots_ = std::vector<uint32_t>();
        }
    }
    void ForgetReads()
    {
        ForgetReadAhead();
        span_.clear();
        spanRecords_ = false;
        tail_.clear();
    }
    bool RewriteAt(uint32_t position, const unsigned char* record);
    bool WriteNewLast(const unsigned char* record);
    bool EnsureSorted();
    bool InsertIndexed(const unsigned char* record, uint32_t slot);
    void WriteHeader();
    bool WriteCount(bool clearDeleteMark);
    bool WriteHeaderBytes(uint32_t offset, const void* bytes, uint32_t* length);
    bool MarkDelete(const DeleteMark& mark);
    bool ClearDeleteMark(uint32_t length = DeleteMarkSize);
    // A mark left by a delete that cut the file is cleared before the file
    // grows back to the size it names, and at the close.
    bool ClearLeftMark()
    {
        if (!markLeft_ || !file_.IsOpen())
            return true;
        if (!ClearDeleteMark())
            return false;
        markLeft_ = false;
        return true;
    }
    bool FinishInterruptedDelete();
    bool FinishInterruptedBatch(const DeleteMark& mark);
    bool DeleteOne(const unsigned char* key, bool batch, bool& finished, bool& absent);
    bool DeleteSingle(const unsigned char* key, bool& absent);
    bool WriteBatch(uint32_t records);
    bool CutAtUnwrittenSlot();
    bool FlushRecords();
    // The records the file holds: indexed, staged and past the limit.
    uint32_t WholeCount() const { return total_ + unindexed_; }
    // The count the header may store: never a slot the disk may not hold yet.
    uint32_t StoredCount() const { return std::min(WholeCount(), durable_); }
    bool FullError();
    // The indexed position of the last record with the key, or -1.
    bool FindPosition(const unsigned char* key, int64_t& found);
    void SetCurrent(const unsigned char* record) { CopyBytes(currentRecord_.data(), record, recordSize_); }
    void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }

    // What the record type gives.
    const uint32_t recordSize_;
    const uint32_t keySize_;
    const uint32_t perBlock_;
    const KeyOrder::KeyCompare compare_;
    const IndexMaker makeIndex_;

    std::atomic<uint64_t> changes_{0};
    uint32_t count_ = 0;
    uint32_t total_ = 0;
    uint32_t position_ = 0;
    std::vector<unsigned char> currentRecord_;
    int32_t mark_ = -1;
    std::string name_;
    RawFile file_;
    std::unique_ptr<FileKeyOrder> index_;
    uint32_t maxRecords_ = 0;
    Mutex mutex_;
    uint32_t unindexed_ = 0;
    std::vector<unsigned char> staged_;  // keys of the staged records, slot order
    uint32_t fileSize_ = 0;
    DatafileHeader header_{};  // as read or written; its count is headerCount_
    uint32_t headerCount_ = 0;
    // Slots below it were on the disk at the file's last flush. New records
    // written one by one reach the disk in any order after a power cut, so
    // the stored count stops there: an earlier one lost, its slot of zeros
    // lies past the count, where the open cuts it off.
    uint32_t durable_ = 0;
    // Records or the size written since the last flush (not the header's
    // count and marks, which no edit needs on the disk).
    bool unflushed_ = false;
    // The header holds the mark of a delete that cut the file after it: it
    // names one record more than the file holds, so an open clears it
    // without moving anything while the file does not grow.
    bool markLeft_ = false;
    // Records a search read (slots spanFirst_ on): its confirming read, and
    // the keys it reads again, need no second read. Its records serve the
    // operation that read them (spanRecords_); its keys serve the next
    // searches too (a key changes only when a record moves, which cuts the
    // file and drops them), and the object's own writes are copied in.
    std::vector<unsigned char> span_;
    uint32_t spanFirst_ = 0;
    bool spanRecords_ = false;
    // The file's last records (slots tailFirst_ on, to its end), read at
    // once for the deletes of one batch that move them in turn; the object's
    // writes are copied in and a cut shortens them. Dropped after each
    // delete or batch: another object may write the file in between.
    std::vector<unsigned char> tail_;
    uint32_t tailFirst_ = 0;
    // While a batch of deletes works out its moves: the records it wrote,
    // by slot, and the cuts it made (fileSize_), kept off the disk until the
    // batch writes them under its mark.
    bool deferring_ = false;
    std::map<uint32_t, std::vector<unsigned char>> deferred_;
    uint32_t diskSize_ = 0;
    // Read ahead for the cursor: the file's bytes from aheadOffset_ on, while
    // reading on (lastRead_ the position last read).
    std::vector<unsigned char> ahead_;
    uint32_t aheadOffset_ = 0;
    uint32_t aheadLength_ = 0;
    int64_t lastRead_ = -1;
    uint32_t readOn_ = 0;  // records read on so far
    // Or the records of pickedCount_ positions from pickedFirst_ on, at the
    // start of ahead_, and their slots.
    uint32_t pickedFirst_ = 0;
    uint32_t pickedCount_ = 0;
    std::vector<uint32_t> pickedSlots_;
};

#endif
