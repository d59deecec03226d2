// The record-file object: one class template for every record type. It opens
// or creates a record file (layout in DatafileFormat.h), keeps the key order
// of its records in memory, finds records by key, reads them in key order
// and changes them: in place, by adding (Write, Put/Commit, Append), by
// deleting and by clearing.
//
// In memory: index_ gives the slot of the record at each key-order position
// p < count_ (DatafileIndex.h); slots count_..total_-1 hold records staged
// by Put, outside the key order until Commit, whose keys staged_ keeps in
// slot order. Slots from total_ to total_+unindexed_-1 hold records beyond
// the file's record limit: they stay on the disk, unindexed, and one joins
// the index whenever a deletion frees a place.
//
// Every transfer is one positioned read or write at the record's offset;
// the file's size is kept here, as this object leaves it. Reading on in key
// order reads ahead: a run of records that lie side by side in the file
// comes in one large read (a small file out of order, whole after a long
// reading on), dropped at any write and at any other move of the cursor.
// The header's record count is written when it changes (each change of the
// indexed records: a new key, a commit, a delete, a clear, the open), not for
// staged records, and never past the records the file held at its last flush:
// new records count from the next flush, at the latest the close.
//
// Errors: code 3 for opening and creating, 1 for reading, 2 for writing and
// a full file; searches that find nothing and cursor moves out of range
// record nothing.
#ifndef QVX_STORE_DATAFILE_H
#define QVX_STORE_DATAFILE_H

#include "base/Errors.h"
#include "base/Mutex.h"
#include "base/RawFile.h"
#include "platform/PieceReader.h"
#include "platform/PosixFile.h"
#include "platform/WorkerPool.h"
#include "store/Catalogue.h"
#include "store/DatafileFormat.h"
#include "store/DatafileIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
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
public:
    DataFile() = default;
    ~DataFile() override  // the file closes without the trace line
    {
        ClearLeftMark();
        StoreCountOnceFlushed();
    }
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
    // The key of an indexed slot, in a record whose other bytes are those of
    // a default record.
    bool GetKey(uint32_t slot, T& key) const;
    bool IsOpen() const { return file_.IsOpen(); }
    // Moves at every change made through this object (a write, a deletion, a
    // commit, a clear, an open, a close), failed or not: what was read at one
    // value is still what the file holds while the value stays.
    uint64_t Changes() const { return changes_.load(std::memory_order_relaxed); }

    // Rewrites the record of the same key in place, or adds it to the index.
    bool Write(const T& record);
    // Rewrites an indexed record of the same key, or stages a new one.
    bool Put(const T& record);
    // Put of each record in turn, the records bound for side-by-side slots
    // of one block written together; false at the first that fails, those
    // before it put.
    bool PutAll(const std::vector<T>& records);
    bool Commit();
    // Adds the record last in the index whatever its key.
    bool Append(const T& record);
    bool Delete(const T& key);
    // Delete of each key in turn, a key that is not there passed over (so a
    // batch cut short can be done again); false at the first that fails,
    // those before it deleted. Each delete's mark is overwritten by the
    // next one's: the count and the clear are written once, at the end.
    bool DeleteAll(const std::vector<T>& keys);
    void Clear();
    // Puts everything written so far on the disk (fsync): nothing written
    // after it reaches the disk first.
    bool Flush();
    // Writes "Close(<name>)" to standard output and closes the file.
    void Close();

    // Bytes of memory the object holds beyond itself, for the benchmarks.
    size_t MemoryUsed() const
    {
        return index_.MemoryUsed() + staged_.capacity() + ahead_.capacity() + span_.capacity() +
               tail_.capacity();
    }

private:
    static constexpr uint32_t RecordSize = sizeof(T);
    static constexpr uint32_t KeySize = T::KeySize;
    static constexpr uint32_t EntrySize = DatafileIndex<T>::EntrySize;
    static constexpr uint32_t PerBlock = RecordsPerBlock(sizeof(T));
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
    static constexpr uint32_t PartRecords = std::max(1u, 256 * 1024 / RecordSize);
    static constexpr uint32_t PartReadBlocks = 256;
    // Records set aside at the open that a thread finds the chunks of at once.
    static constexpr uint32_t DealRange = 2048;
    // Blocks read at once at the end of the file for a batch of deletes.
    static constexpr uint32_t TailBlocks = 16;

    void Allocate(const std::string& path);
    bool LoadAll();
    bool LoadKeys(bool dense, bool& complete);
    enum class PartsLoaded { Done, Failed, Again };
    PartsLoaded LoadInParts(uint32_t parts, uint32_t threads, bool& complete);
    // A part of the open, built on whatever thread takes it.
    struct OpenPart {
        std::unique_ptr<DatafileIndex<T>> ownIndex;  // the first part's is the object's
        DatafileIndex<T>* index = nullptr;
        uint32_t first = 0, end = 0;
        typename DatafileIndex<T>::Loaded loaded = DatafileIndex<T>::Loaded::Yes;
    };
    // What the threads of an open share; a thread that wakes too late to
    // take a part may outlive the open, holding only this.
    struct OpenJob {
        std::atomic<int64_t> left{0};  // parts not taken yet
        std::atomic<uint32_t> finished{0};
        std::atomic<bool> stop{false};
        int fd = -1;
        OpenPart* parts = nullptr;  // while some part is not taken
        // Then the records set aside find their chunks, in ranges, on the
        // threads still at hand: offered once the parts are joined (or none).
        enum { Joining, Offered, None };
        std::atomic<int> dealing{Joining};
        std::atomic<int64_t> rangesLeft{0};
        std::atomic<uint32_t> rangesDone{0};
        uint32_t records = 0;
        DatafileIndex<T>* index = nullptr;  // while some range is not taken
    };
    static void BuildParts(OpenJob& job);
    // What the other threads of an open do: build parts, then find chunks.
    static void HelpOpen(const std::shared_ptr<OpenJob>& job);
    static void FindChunksInRanges(OpenJob& job);
    static bool ReadKeysAt(int fd, uint32_t first, uint32_t count, unsigned char* keys);
    uint32_t RecordsInFile() const { return RecordsInFileOfSize(fileSize_, RecordSize); }
    bool ReadAtPhysicalIndex(uint32_t slot, T& record);
    bool ReadTail(uint32_t slot, T& record, uint32_t blocksBefore);
    // Copies written records into the reads kept.
    void CopyIntoReads(uint32_t slot, const unsigned char* records, size_t count);
    bool ReadSlotKeys(uint32_t first, uint32_t count, unsigned char* keys);
    bool ReadUnderCursor(uint32_t slot, T& record);
    bool WorthReadingAhead(uint32_t windowStart, uint32_t windowEnd);
    bool PickAhead(uint32_t slot);
    uint32_t ReadAheadSize() const { return std::clamp(count_ / 2, 16u * 1024, ReadAheadBytes); }
    bool WriteAtPhysicalIndex(uint32_t slot, const T& record);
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
    bool RewriteAt(uint32_t position, const T& record);
    bool WriteNewLast(const T& record);
    bool EnsureSorted();
    bool InsertIndexed(const T& record, uint32_t slot);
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
    bool DeleteOne(const T& key, bool batch, bool& finished, bool& absent);
    bool DeleteSingle(const T& key, bool& absent);
    bool WriteBatch(uint32_t records);
    bool CutAtUnwrittenSlot();
    bool FlushRecords();
    void StoreCountOnceFlushed();
    // The count the header may store: never a slot the disk may not hold yet.
    uint32_t StoredCount() const { return std::min(count_, durable_); }
    bool FullError();
    // The indexed position of the last record with the key, or -1.
    bool FindPosition(const T& key, int64_t& found);
    void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<uint64_t> changes_{0};
    uint32_t count_ = 0;
    uint32_t total_ = 0;
    uint32_t position_ = 0;
    T currentRecord_{};
    int32_t mark_ = -1;
    std::string name_;
    RawFile file_;
    DatafileIndex<T> index_{[this](uint32_t first, uint32_t count, unsigned char* keys) {
        return ReadSlotKeys(first, count, keys);
    }};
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
    std::map<uint32_t, T> deferred_;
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

// ---- opening and creating ----

template <class T>
bool DataFile<T>::Open(const std::string& path)
{
    ClearLeftMark();
    StoreCountOnceFlushed();
    markLeft_ = false;
    if (!file_.Open(path, RawFile::ReadWrite))
        return AddErrorContext(3, "Can't open %s", path.c_str());
    ForgetReads();

    DatafileHeader header;
    uint32_t length = DatafileHeaderSize;
    if (!file_.ReadAt(0, &header, &length)) {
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
    header_ = header;
    headerCount_ = header.recordCount;
    int32_t size = 0;
    fileSize_ = file_.Seek(&size, RawFile::FromEnd) ? static_cast<uint32_t>(size) : 0;
    durable_ = std::min(headerCount_, RecordsInFile());

    name_ = path;
    Allocate(path);  // the limit tells which delete marks can be true
    if (!FinishInterruptedDelete() || !CutAtUnwrittenSlot()) {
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
    ClearLeftMark();
    StoreCountOnceFlushed();
    markLeft_ = false;
    if (!file_.Open(path, RawFile::ReadWriteTruncate))
        return AddErrorContext(3, "Can't create %s", path.c_str());
    ForgetReads();

    count_ = total_ = 0;
    DatafileHeader header = MakeDatafileHeader(fields, fieldCount);
    uint32_t length = DatafileHeaderSize;
    if (!file_.WriteAt(0, &header, &length)) {
        file_.Close();
        return AddErrorContext(3, "Can't create header for %s", path.c_str());
    }
    if (length < DatafileHeaderSize) {
        file_.Close();
        return SetError(3, "Can't create header for %s", path.c_str());
    }
    header_ = header;
    headerCount_ = 0;
    durable_ = 0;
    fileSize_ = DatafileHeaderSize;
    position_ = 0;
    mark_ = -1;
    name_ = path;
    Allocate(path);
    return true;
}

template <class T>
void DataFile<T>::Allocate(const std::string& path)
{
    // The lookup ends the program for a name the catalogue lacks.
    Changed();
    maxRecords_ = MaxRecords(path.c_str());
    index_.Clear();
    staged_.clear();
    unindexed_ = 0;
}

// Every indexed slot's key, read a run of blocks at a time. A file in key
// order (or nearly) is kept compact; one that is too far out of order is
// read again with every key kept.
template <class T>
bool DataFile<T>::LoadAll()
{
    if (count_ > maxRecords_) {
        unindexed_ = count_ - maxRecords_;
        count_ = total_ = maxRecords_;
    }
    bool complete = false;
    if (!LoadKeys(count_ < DenseBelow, complete))
        return false;
    // The keys the build read back are given back.
    span_ = std::vector<unsigned char>();
    if (!complete && !LoadKeys(true, complete))
        return false;
    span_ = std::vector<unsigned char>();
    WriteHeader();
    return true;
}

template <class T>
bool DataFile<T>::LoadKeys(bool dense, bool& complete)
{
    // A larger file nearly in order is split between threads, each reading
    // its own part and taking its keys in; smaller ones cost less than a
    // thread does.
    if (!dense) {
        const uint32_t cores = platform::ProcessorCount();
        const uint32_t parts = std::min(MostParts, count_ / PartRecords);
        const uint32_t threads = std::min({MostThreads, cores, parts});
        if (threads > 1) {
            switch (LoadInParts(parts, threads, complete)) {
            case PartsLoaded::Done:
                return true;
            case PartsLoaded::Failed:
                return false;
            case PartsLoaded::Again:
                break;  // a part's read failed: read once more as one, to report it as any read
            }
        }
    }
    index_.BeginLoad(count_, dense);
    complete = true;
    // Pieces of a sixteenth of the file, from 64 KiB to 1 MiB.
    const uint32_t blocks = (count_ + PerBlock - 1) / PerBlock;
    const uint32_t perRead = std::clamp(blocks / 16, 128u, 2048u) * PerBlock;
    std::vector<platform::PieceReader::Piece> pieces;
    for (uint32_t first = 0; first < count_; first += perRead) {
        const uint32_t last = std::min(count_, first + perRead) - 1;
        const uint32_t offset = RecordOffset(first, RecordSize);
        pieces.push_back({offset, RecordOffset(last, RecordSize) + RecordSize - offset});
    }
    // A larger file is read on a second thread while the keys of the piece
    // before are taken in: the open costs about one reading of the file. A
    // small one is read faster than a thread starts, into one buffer. The
    // buffers are given back before the index is finished.
    {
        platform::PieceReader reader(file_.Descriptor(), pieces, pieces.size() > 2 && blocks >= 4096);
        std::vector<unsigned char> again;
        for (uint32_t k = 0; k < pieces.size(); ++k) {
            const uint32_t length = static_cast<uint32_t>(pieces[k].length);
            const unsigned char* bytes = nullptr;
            size_t count = 0;
            if (!reader.Next(bytes, count)) {
                // Read once more here, so that a failure is reported as any read's.
                again.resize(length);
                uint32_t read = length;
                if (!file_.ReadAt(static_cast<uint32_t>(pieces[k].offset), again.data(), &read)) {
                    file_.Close();
                    return AddErrorContext(1, "%s", name_.c_str());
                }
                bytes = again.data();
                count = read;
            }
            if (count < length) {
                file_.Close();
                return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
            }
            const uint32_t records = std::min(count_ - k * perRead, perRead);
            switch (index_.LoadBlocks(bytes, records)) {
            case DatafileIndex<T>::Loaded::Yes:
                break;
            case DatafileIndex<T>::Loaded::OutOfOrder:
                complete = false;
                return true;
            case DatafileIndex<T>::Loaded::ReadFailed:
                file_.Close();
                return false;
            }
        }
    }
    index_.EndLoad();
    return true;
}

// The file split into parts of whole blocks, built at once by threads
// (this one among them) that each take the next part left, and joined in
// slot order. Again when a part could not read: its thread cannot report.
template <class T>
typename DataFile<T>::PartsLoaded DataFile<T>::LoadInParts(uint32_t parts, uint32_t threads, bool& complete)
{
    const uint32_t blocks = (count_ + PerBlock - 1) / PerBlock;
    const uint32_t perPart = (blocks + parts - 1) / parts * PerBlock;
    const int fd = file_.Descriptor();
    std::vector<OpenPart> all(parts);
    for (uint32_t k = 0; k < parts; ++k) {
        OpenPart& part = all[k];
        part.first = std::min(count_, k * perPart);
        part.end = std::min(count_, part.first + perPart);
        if (k > 0) {
            part.ownIndex = std::make_unique<DatafileIndex<T>>(
                [fd](uint32_t first, uint32_t count, unsigned char* keys) { return ReadKeysAt(fd, first, count, keys); });
            part.ownIndex->BeginPart(part.first, count_);
        }
        part.index = k > 0 ? part.ownIndex.get() : &index_;
    }
    index_.BeginLoad(count_, false);
    auto job = std::make_shared<OpenJob>();
    job->left = parts;
    job->fd = fd;
    job->parts = all.data();
    // Threads of the pool wake one another; this one builds too, and waits
    // only for the parts taken, never for a thread that woke too late to
    // take one (it ends touching nothing but the job).
    platform::HandToIdleThreads(threads - 1, [job] { HelpOpen(job); });
    BuildParts(*job);
    while (job->finished.load(std::memory_order_acquire) < parts)
        std::this_thread::yield();
    // Threads waiting for the records set aside leave unless offered them.
    struct Leave {
        OpenJob& job;
        ~Leave()
        {
            int joining = OpenJob::Joining;
            job.dealing.compare_exchange_strong(joining, OpenJob::None, std::memory_order_release);
        }
    } leave{*job};

    bool outOfOrder = false;
    for (const OpenPart& part : all) {
        if (part.loaded == DatafileIndex<T>::Loaded::ReadFailed) {
            index_.Clear();
            return PartsLoaded::Again;
        }
        outOfOrder = outOfOrder || part.loaded == DatafileIndex<T>::Loaded::OutOfOrder;
    }
    for (uint32_t k = 1; k < parts && !outOfOrder; ++k) {
        switch (index_.Join(*all[k].ownIndex)) {
        case DatafileIndex<T>::Loaded::Yes:
            break;
        case DatafileIndex<T>::Loaded::OutOfOrder:
            outOfOrder = true;
            break;
        case DatafileIndex<T>::Loaded::ReadFailed:
            file_.Close();
            return PartsLoaded::Failed;
        }
        all[k].ownIndex.reset();
    }
    if (outOfOrder) {
        complete = false;
        return PartsLoaded::Done;
    }
    job->records = index_.BeginDealing();
    if (job->records >= 2 * DealRange) {
        job->index = &index_;
        job->rangesLeft = (job->records + DealRange - 1) / DealRange;
        const uint32_t ranges = static_cast<uint32_t>(job->rangesLeft.load());
        job->dealing.store(OpenJob::Offered, std::memory_order_release);
        FindChunksInRanges(*job);
        while (job->rangesDone.load(std::memory_order_acquire) < ranges)
            std::this_thread::yield();
    } else {
        job->dealing.store(OpenJob::None, std::memory_order_release);
        index_.FindChunks(0, job->records);
    }
    index_.EndDealing();
    complete = true;
    return PartsLoaded::Done;
}

// Builds the parts left, the last ones first (records added since the file
// was last in order lie there and make them the slowest). Each part taken is
// counted finished, built or not (once a part failed the rest are only
// counted), and nothing of the job but its counts is touched once every part
// is taken (and every range of the records set aside, which HelpOpen waits a
// little for).
template <class T>
void DataFile<T>::BuildParts(OpenJob& job)
{
    const uint32_t perRead = PartReadBlocks * PerBlock;
    std::unique_ptr<unsigned char[]> bytes;
    for (;;) {
        const int64_t k = job.left.fetch_sub(1, std::memory_order_relaxed);
        if (k <= 0)
            return;
        OpenPart& part = job.parts[k - 1];
        if (!bytes)
            bytes.reset(new unsigned char[PartReadBlocks * DatafileBlockSize]);
        for (uint32_t first = part.first; first < part.end && !job.stop.load(std::memory_order_relaxed);
             first += perRead) {
            const uint32_t records = std::min(part.end - first, perRead);
            const uint32_t offset = RecordOffset(first, RecordSize);
            const uint32_t length = RecordOffset(first + records - 1, RecordSize) + RecordSize - offset;
            size_t read = 0;
            part.loaded = platform::ReadFileAt(job.fd, bytes.get(), length, offset, read) && read == length
                              ? part.index->LoadBlocks(bytes.get(), records)
                              : DatafileIndex<T>::Loaded::ReadFailed;
            if (part.loaded != DatafileIndex<T>::Loaded::Yes) {
                job.stop.store(true, std::memory_order_relaxed);
                break;
            }
        }
        job.finished.fetch_add(1, std::memory_order_release);
    }
}

template <class T>
void DataFile<T>::HelpOpen(const std::shared_ptr<OpenJob>& job)
{
    BuildParts(*job);
    // The other parts and their joining take about as long as a part.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    int dealing = OpenJob::Joining;
    while ((dealing = job->dealing.load(std::memory_order_acquire)) == OpenJob::Joining &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    if (dealing == OpenJob::Offered)
        FindChunksInRanges(*job);
}

template <class T>
void DataFile<T>::FindChunksInRanges(OpenJob& job)
{
    for (;;) {
        const int64_t k = job.rangesLeft.fetch_sub(1, std::memory_order_relaxed);
        if (k <= 0)
            return;
        const uint32_t from = static_cast<uint32_t>(k - 1) * DealRange;
        job.index->FindChunks(from, std::min(job.records, from + DealRange));
        job.rangesDone.fetch_add(1, std::memory_order_release);
    }
}

// The keys of count slots from first on, for a part of the open on its own
// thread: nothing of the object is touched, and nothing reported.
template <class T>
bool DataFile<T>::ReadKeysAt(int fd, uint32_t first, uint32_t count, unsigned char* keys)
{
    const uint32_t from = RecordOffset(first, RecordSize);
    const uint32_t length = RecordOffset(first + count - 1, RecordSize) + RecordSize - from;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
    size_t read = 0;
    if (!platform::ReadFileAt(fd, bytes.get(), length, from, read) || read != length)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(keys + static_cast<size_t>(i) * KeySize, &bytes[RecordOffset(first + i, RecordSize) - from],
                    KeySize);
    return true;
}

// ---- reading ----

template <class T>
bool DataFile<T>::ReadAtPhysicalIndex(uint32_t slot, T& record)
{
    const uint32_t offset = RecordOffset(slot, RecordSize);
    if (spanRecords_ && !span_.empty() && slot >= spanFirst_) {
        const uint32_t at = offset - RecordOffset(spanFirst_, RecordSize);
        if (at + RecordSize <= span_.size()) {
            std::memcpy(static_cast<void*>(&record), &span_[at], RecordSize);
            return true;
        }
    }
    uint32_t length = RecordSize;
    if (!ReadBytes(offset, static_cast<void*>(&record), &length))
        return AddErrorContext(1, "%s", name_.c_str());
    if (length < RecordSize)
        return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
    return true;
}

// A record near the end of the file, read with the rest of its block and
// blocksBefore blocks before it.
template <class T>
bool DataFile<T>::ReadTail(uint32_t slot, T& record, uint32_t blocksBefore)
{
    const uint32_t offset = RecordOffset(slot, RecordSize);
    if (tail_.empty() || slot < tailFirst_ ||
        offset + RecordSize > RecordOffset(tailFirst_, RecordSize) + tail_.size()) {
        const uint32_t block = slot / PerBlock;
        const uint32_t first = (block > blocksBefore ? block - blocksBefore : 0) * PerBlock;
        const uint32_t from = RecordOffset(first, RecordSize);
        const uint32_t blockEnd = DatafileBlockSize * (2 + block);
        const uint32_t to = std::max(offset + RecordSize, std::min(blockEnd, fileSize_));
        tail_.resize(to - from);
        uint32_t length = to - from;
        if (!ReadBytes(from, tail_.data(), &length)) {
            tail_.clear();
            return AddErrorContext(1, "%s", name_.c_str());
        }
        if (length < offset + RecordSize - from) {
            tail_.clear();
            return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
        }
        tail_.resize(length);
        tailFirst_ = first;
    }
    std::memcpy(static_cast<void*>(&record), &tail_[offset - RecordOffset(tailFirst_, RecordSize)], RecordSize);
    return true;
}

// count records of side-by-side slots of one block from slot on.
template <class T>
void DataFile<T>::CopyIntoReads(uint32_t slot, const unsigned char* records, size_t count)
{
    const uint32_t offset = RecordOffset(slot, RecordSize);
    const size_t bytes = count * RecordSize;
    for (auto [kept, first] : {std::pair<std::vector<unsigned char>*, uint32_t>{&span_, spanFirst_},
                               std::pair<std::vector<unsigned char>*, uint32_t>{&tail_, tailFirst_}}) {
        if (kept->empty() || slot < first)
            continue;
        const uint32_t at = offset - RecordOffset(first, RecordSize);
        if (at < kept->size())
            std::memcpy(&(*kept)[at], records, std::min(bytes, kept->size() - at));
    }
}

template <class T>
bool DataFile<T>::ReadBytes(uint32_t offset, void* bytes, uint32_t* length) const
{
    if (!file_.ReadAt(offset, bytes, length))
        return false;
    if (!deferring_ || deferred_.empty())
        return true;
    // The deferred records that overlap the bytes read replace them.
    const uint32_t end = offset + *length;
    const uint32_t before = RecordsInFileOfSize(offset, RecordSize);
    for (auto it = deferred_.lower_bound(before > 0 ? before - 1 : 0); it != deferred_.end(); ++it) {
        const uint32_t at = RecordOffset(it->first, RecordSize);
        if (at >= end)
            break;
        const uint32_t from = std::max(at, offset), to = std::min(at + RecordSize, end);
        if (from < to)
            std::memcpy(static_cast<unsigned char*>(bytes) + (from - offset), RecordBytes(it->second) + (from - at),
                        to - from);
    }
    return true;
}

// The keys of count slots from first on, in one read (the index's reader).
template <class T>
bool DataFile<T>::ReadSlotKeys(uint32_t first, uint32_t count, unsigned char* keys)
{
    const uint32_t from = RecordOffset(first, RecordSize);
    const uint32_t to = RecordOffset(first + count - 1, RecordSize) + RecordSize;
    const bool held = !span_.empty() && first >= spanFirst_ &&
                      to - RecordOffset(spanFirst_, RecordSize) <= span_.size();
    if (!held && to - from > SpanBytes) {
        // A long run (a chunk made dense) is read in pieces of about
        // SpanBytes; the records a search read stay.
        const uint32_t perPiece = std::max(1u, SpanBytes / DatafileBlockSize) * PerBlock;
        std::vector<unsigned char> piece;
        for (uint32_t at = first; at < first + count; at += perPiece) {
            const uint32_t n = std::min(perPiece, first + count - at);
            const uint32_t start = RecordOffset(at, RecordSize);
            const uint32_t end = RecordOffset(at + n - 1, RecordSize) + RecordSize;
            piece.resize(end - start);
            uint32_t length = end - start;
            if (!ReadBytes(start, piece.data(), &length))
                return AddErrorContext(1, "%s", name_.c_str());
            if (length < end - start)
                return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(keys + static_cast<size_t>(at - first + i) * KeySize,
                            &piece[RecordOffset(at + i, RecordSize) - start], KeySize);
        }
        return true;
    }
    if (!held) {
        span_.resize(to - from);
        uint32_t length = to - from;
        if (!ReadBytes(from, span_.data(), &length)) {
            span_.clear();
            return AddErrorContext(1, "%s", name_.c_str());
        }
        if (length < to - from) {
            span_.clear();
            return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
        }
        spanFirst_ = first;
        spanRecords_ = true;
    }
    const uint32_t base = RecordOffset(spanFirst_, RecordSize);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(keys + static_cast<size_t>(i) * KeySize, &span_[RecordOffset(first + i, RecordSize) - base],
                    KeySize);
    return true;
}

template <class T>
bool DataFile<T>::FindPosition(const T& key, int64_t& found)
{
    uint32_t after = 0;
    if (!index_.UpperBound(RecordBytes(key), after))
        return false;
    found = -1;
    if (after == 0)
        return true;
    unsigned char stored[KeySize];
    if (!index_.KeyAt(after - 1, stored))
        return false;
    if (CompareKeys<T>(stored, RecordBytes(key)) == 0)
        found = after - 1;
    return true;
}

template <class T>
bool DataFile<T>::Find(const T& key)
{
    if (mark_ != -1 && KeysEqual(currentRecord_, key)) {
        MutexGuard lock(mutex_);
        position_ = static_cast<uint32_t>(mark_);
        return true;
    }
    MutexGuard lock(mutex_);
    ForgetReadAhead();
    spanRecords_ = false;
    // A key that is not there reads no record: the keys held tell.
    int64_t found = -1;
    uint32_t slot = 0;
    T record;
    bool read = FindPosition(key, found) && found >= 0 &&
                index_.SlotAt(static_cast<uint32_t>(found), slot) && ReadAtPhysicalIndex(slot, record);
    spanRecords_ = false;
    if (!read || KeysDiffer(record, key))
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
    if (position != position_)
        ForgetReadAhead();
    position_ = position;
    return true;
}

// Whether the records at the positions after the cursor lie in the window
// of the file: the next few are looked at, and most must.
template <class T>
bool DataFile<T>::WorthReadingAhead(uint32_t windowStart, uint32_t windowEnd)
{
    const uint32_t looked = std::min<uint32_t>(16, count_ - position_ - 1);
    if (looked < 4)
        return false;
    uint32_t inside = 0;
    for (uint32_t i = 1; i <= looked; ++i) {
        uint32_t slot = 0;
        if (!index_.PeekSlot(position_ + i, slot))
            continue;
        const uint32_t offset = RecordOffset(slot, RecordSize);
        if (offset >= windowStart && offset + RecordSize <= windowEnd)
            ++inside;
    }
    return inside * 4 >= looked * 3;
}

// Picks the records of the positions from the cursor's (whose record is at
// slot) on, as many as PickedBytes hold: taken in file order, the records
// between them passed over, a thousand pieces a read; so a whole small file
// read in key order takes a few dozen reads and is never held whole.
// pickedCount_ stays 0 when it picks nothing.
template <class T>
bool DataFile<T>::PickAhead(uint32_t slot)
{
    pickedCount_ = 0;
    // One read takes a thousand pieces: the records and the stretches between.
    const uint32_t most = std::min({count_ - position_, std::max(1u, PickedBytes / RecordSize), 511u});
    pickedSlots_.resize(most);
    pickedSlots_[0] = slot;
    uint32_t n = 1;
    while (n < most && index_.PeekSlot(position_ + n, pickedSlots_[n]))
        ++n;
    if (n < 2)
        return true;
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return pickedSlots_[a] < pickedSlots_[b]; });
    ahead_.resize(static_cast<size_t>(n) * RecordSize);
    aheadLength_ = 0;
    constexpr size_t MostPieces = 1024;
    platform::ReadPiece pieces[MostPieces];
    size_t used = 0;
    uint32_t start = 0, end = 0;  // of the pieces at hand
    auto read = [&]() {
        uint32_t length = 0;
        if (!file_.ReadPiecesAt(start, pieces, used, &length))
            return AddErrorContext(1, "%s", name_.c_str());
        if (length < end - start)
            return SetError(1, "%s: ReadRecord: unexpected EOF", name_.c_str());
        used = 0;
        return true;
    };
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = order[k], offset = RecordOffset(pickedSlots_[i], RecordSize);
        if (used + 2 > MostPieces && !read())
            return false;
        if (used == 0)
            start = end = offset;
        if (offset > end)
            pieces[used++] = {nullptr, offset - end};
        pieces[used++] = {&ahead_[i * size_t{RecordSize}], RecordSize};
        end = offset + RecordSize;
    }
    if (!read())
        return false;
    pickedFirst_ = position_;
    pickedCount_ = n;
    return true;
}

// The record under the cursor (at slot): from the read-ahead while reading
// on, which fills it again when the records to come lie side by side.
template <class T>
bool DataFile<T>::ReadUnderCursor(uint32_t slot, T& record)
{
    const bool readingOn = lastRead_ >= 0 && position_ == lastRead_ + 1;
    const uint32_t offset = RecordOffset(slot, RecordSize);
    if (!readingOn) {
        aheadLength_ = 0;
        pickedCount_ = 0;
    }
    readOn_ = readingOn ? readOn_ + 1 : 0;
    if (pickedCount_ > 0) {
        const uint32_t i = position_ - pickedFirst_;
        if (position_ >= pickedFirst_ && i < pickedCount_ && pickedSlots_[i] == slot) {
            std::memcpy(static_cast<void*>(&record), &ahead_[i * size_t{RecordSize}], RecordSize);
            return true;
        }
        pickedCount_ = 0;
    }
    if (readingOn && (offset < aheadOffset_ || offset + RecordSize > aheadOffset_ + aheadLength_)) {
        // At most half a byte a record, from 16 KiB to 256 KiB.
        const uint32_t most = ReadAheadSize();
        uint32_t start = offset - offset % DatafileBlockSize;
        uint32_t end = std::min(fileSize_, start + most);
        if (end <= offset || !WorthReadingAhead(start, end)) {
            // A small file whose key order jumps about the slots (articles
            // added as they came), once a long reading on shows.
            start = end = 0;
            if (readOn_ >= PickAfter && fileSize_ <= RecordOffset(0, RecordSize) + PickFileBytes) {
                if (!PickAhead(slot))
                    return false;
                if (pickedCount_ > 0) {
                    std::memcpy(static_cast<void*>(&record), ahead_.data(), RecordSize);
                    return true;
                }
            }
        }
        if (end > offset && offset >= start) {
            ahead_.resize(std::max(most, end - start));
            uint32_t length = end - start;
            aheadLength_ = 0;
            if (!ReadBytes(start, ahead_.data(), &length))
                return AddErrorContext(1, "%s", name_.c_str());
            aheadOffset_ = start;
            aheadLength_ = length;
        }
    }
    if (aheadLength_ > 0 && offset >= aheadOffset_ && offset + RecordSize <= aheadOffset_ + aheadLength_) {
        std::memcpy(static_cast<void*>(&record), &ahead_[offset - aheadOffset_], RecordSize);
        return true;
    }
    uint32_t length = RecordSize;
    if (!ReadBytes(offset, static_cast<void*>(&record), &length))
        return AddErrorContext(1, "%s", name_.c_str());
    if (length < RecordSize)
        return SetError(1, "%s: ReadRecord: unexpected EOF", name_.c_str());
    return true;
}

template <class T>
bool DataFile<T>::ReadRecord(T& record)
{
    MutexGuard lock(mutex_);
    spanRecords_ = false;
    if (mark_ >= 0 && position_ == static_cast<uint32_t>(mark_)) {
        record = currentRecord_;
        lastRead_ = position_;
        ++position_;
        return true;
    }
    if (position_ >= count_)
        return SetError(1, "%s: attempt to read beyond EOF", name_.c_str());

    T read;
    uint32_t slot = 0;
    if (!index_.SlotAt(position_, slot))
        return AddErrorContext(1, "Read %s", name_.c_str());
    if (!ReadUnderCursor(slot, read)) {
        lastRead_ = -1;
        return false;
    }
    currentRecord_ = read;
    mark_ = static_cast<int32_t>(position_);
    lastRead_ = position_;
    ++position_;
    record = currentRecord_;
    return true;
}

template <class T>
bool DataFile<T>::GetKey(uint32_t slot, T& key) const
{
    if (slot >= count_)
        return false;
    key = T();
    uint32_t length = KeySize;
    return ReadBytes(RecordOffset(slot, RecordSize), static_cast<void*>(&key), &length) &&
           length == KeySize;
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
    // The records are on the disk before the count that covers them: a
    // slot of zeros below the count would be taken for a record.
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

// The delete mark: a crash between moving a record and cutting the file is
// mended at the next open (its layout and shapes in DatafileFormat.h).
template <class T>
bool DataFile<T>::MarkDelete(const DeleteMark& mark)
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
template <class T>
bool DataFile<T>::ClearDeleteMark(uint32_t length)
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

template <class T>
bool DataFile<T>::FinishInterruptedDelete()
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
    if (!Truncate(RecordOffset(records - 1, RecordSize)))
        return false;
    return ClearDeleteMark();
}

// Each step of a batch was flushed before the next: a whole plan is carried
// out again (it may have been, in part or whole), a plan cut short means
// nothing moved yet.
template <class T>
bool DataFile<T>::FinishInterruptedBatch(const DeleteMark& mark)
{
    if (RecordsInFile() < mark.records)
        return ClearDeleteMark() && FlushRecords();  // cut already
    const uint32_t planAt = RecordOffset(mark.records, RecordSize);
    const uint32_t planSize = BatchPlanSize(mark.slot, RecordSize);
    uint32_t keep = mark.records;
    if (fileSize_ >= planAt + planSize) {
        std::vector<unsigned char> plan(planSize);
        uint32_t length = planSize;
        if (!file_.ReadAt(planAt, plan.data(), &length))
            return false;
        if (length == planSize && WholeBatchPlan(mark, plan.data(), RecordSize)) {
            for (uint32_t k = 0; k < mark.slot; ++k) {
                const BatchPlanEntry entry = BatchPlanEntryAt(plan.data(), k, RecordSize);
                T record;
                std::memcpy(static_cast<void*>(&record), entry.record, RecordSize);
                if (!WriteAtPhysicalIndex(entry.slot, record))
                    return false;
            }
            if (!FlushRecords())
                return false;
            keep = mark.from;
        }
    }
    if (fileSize_ > RecordOffset(keep, RecordSize) && (!Truncate(RecordOffset(keep, RecordSize)) || !FlushRecords()))
        return false;
    return ClearDeleteMark() && FlushRecords();
}

// Records past the header's count are staged ones no commit counted yet, or
// ones written since the file's last flush; a power cut may keep a later one
// without an earlier, whose slot then holds zeros: the file is cut there, as
// if the writing had stopped before it.
template <class T>
bool DataFile<T>::CutAtUnwrittenSlot()
{
    const uint32_t records = RecordsInFile();
    if (headerCount_ >= records)
        return true;
    // A block at a time, a few hundred at once.
    constexpr uint32_t Blocks = 128;
    std::vector<unsigned char> bytes;
    for (uint32_t first = headerCount_; first < records;) {
        const uint32_t last = std::min(records, (first / PerBlock + Blocks) * PerBlock) - 1;
        const uint32_t from = RecordOffset(first, RecordSize), to = RecordOffset(last, RecordSize) + RecordSize;
        bytes.resize(to - from);
        uint32_t length = to - from;
        if (!file_.ReadAt(from, bytes.data(), &length) || length < to - from)
            return AddErrorContext(1, "%s", name_.c_str());
        for (uint32_t slot = first; slot <= last; ++slot) {
            const unsigned char* record = &bytes[RecordOffset(slot, RecordSize) - from];
            if (std::all_of(record, record + RecordSize, [](unsigned char b) { return b == 0; }))
                return Truncate(RecordOffset(slot, RecordSize));
        }
        first = last + 1;
    }
    return true;
}

template <class T>
bool DataFile<T>::Flush()
{
    MutexGuard lock(mutex_);
    if (!FlushRecords())
        return false;
    WriteHeader();
    return true;
}

// A file left holds the count of every record, as the format has it: the
// records written since the last flush go to the disk first.
template <class T>
void DataFile<T>::StoreCountOnceFlushed()
{
    MutexGuard lock(mutex_);
    if (file_.IsOpen() && StoredCount() < count_ && FlushRecords())
        WriteHeader();
}

// Every record the file holds is on the disk: the stored count may cover
// them.
template <class T>
bool DataFile<T>::FlushRecords()
{
    if (!file_.Flush())
        return false;
    durable_ = RecordsInFile();
    return true;
}

template <class T>
bool DataFile<T>::Delete(const T& key)
{
    MutexGuard lock(mutex_);
    Changed();
    bool absent = false;
    const bool result = DeleteSingle(key, absent);
    tail_.clear();
    return result;
}

template <class T>
bool DataFile<T>::DeleteSingle(const T& key, bool& absent)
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
template <class T>
bool DataFile<T>::DeleteAll(const std::vector<T>& keys)
{
    MutexGuard lock(mutex_);
    Changed();
    bool result = true;
    tail_.clear();
    const uint32_t records = total_;
    diskSize_ = fileSize_;
    deferring_ = count_ == total_ && unindexed_ == 0;
    for (const T& key : keys) {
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

template <class T>
bool DataFile<T>::WriteBatch(uint32_t records)
{
    const uint32_t left = RecordsInFileOfSize(fileSize_, RecordSize);
    const uint32_t cutTo = fileSize_;
    std::map<uint32_t, T> moves;
    moves.swap(deferred_);
    fileSize_ = diskSize_;
    if (left == records && moves.empty())
        return true;
    std::vector<BatchPlanEntry> plan;
    for (const auto& [slot, record] : moves)
        if (slot < left)
            plan.push_back({slot, RecordBytes(record)});
    bool written = true;
    if (!plan.empty()) {
        // The mark, the plan, the moves and the cut, each on the disk before
        // the next: an open finds the plan whole or nothing moved.
        const DeleteMark mark{DeleteMarkBatch, static_cast<uint32_t>(plan.size()), left, records};
        const std::vector<unsigned char> bytes = EncodeBatchPlan(mark, plan, RecordSize);
        uint32_t length = static_cast<uint32_t>(bytes.size());
        const uint32_t planAt = RecordOffset(records, RecordSize);
        written = MarkDelete(mark) && FlushRecords() && file_.WriteAt(planAt, bytes.data(), &length) &&
                  length == bytes.size();
        if (length > 0)
            fileSize_ = std::max(fileSize_, planAt + length);
        written = written && FlushRecords();
        for (const auto& [slot, record] : moves)
            written = written && (slot >= left || WriteAtPhysicalIndex(slot, record));
        written = written && FlushRecords();
    }
    written = written && (fileSize_ <= cutTo || Truncate(cutTo)) && (plan.empty() || FlushRecords());
    if (!written) {
        // The disk and memory part: the open's recovery puts the file right
        // and it is read again.
        AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
        ForgetReads();
        int32_t size = 0;
        fileSize_ = file_.Seek(&size, RawFile::FromEnd) ? static_cast<uint32_t>(size) : 0;
        if (FinishInterruptedDelete()) {
            count_ = total_ = RecordsInFile();
            index_.Clear();
            LoadAll();
        }
        return false;
    }
    if (!WriteCount(true) || (!plan.empty() && !FlushRecords()))
        return AddErrorContext(2, "%s: error del/WriteAtPhysicalIndex", name_.c_str());
    return true;
}

// A delete but for the count and the clearing of its mark, which finished
// says are due (a mark that an open must finish stays); absent: no record
// has the key.
template <class T>
bool DataFile<T>::DeleteOne(const T& key, bool batch, bool& finished, bool& absent)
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
    if (!index_.SlotAt(position, slot))
        return false;
    const uint32_t last = count_ - 1;
    const uint32_t records = total_ + unindexed_;
    uint32_t cursor = position;

    // What the delete moves is read, and the index made ready, before
    // anything is written: a failure leaves the file as it was.
    T moved, staged, takenIn;
    uint32_t movedPosition = 0;
    if (slot != last) {
        if (!ReadTail(last, moved, blocksBefore))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        // Its index entry is found by its slot, never by its key.
        bool indexed = false;
        if (!index_.PositionOfSlot(last, RecordBytes(moved), movedPosition, indexed))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        if (!indexed)
            return SetError(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        if (!index_.PrepareSetSlot(movedPosition))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    }
    if (!index_.PrepareErase(position))
        return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    if (count_ != total_ && !ReadTail(total_ - 1, staged, blocksBefore))
        return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
    if (count_ == total_ && unindexed_ > 0) {
        if (!ReadTail(records - 1, takenIn, blocksBefore))
            return AddErrorContext(1, "%s: error del/ReadAtPhysicalIndex", name_.c_str());
        unsigned char entry[EntrySize];
        std::memcpy(entry, &takenIn, KeySize);
        std::memcpy(entry + KeySize, &last, 4);
        if (!index_.PrepareInserts(entry, 1))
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
        index_.SetSlot(movedPosition, slot);
        cursor = movedPosition;
        if (last != records - 1) {
            if (settle)
                settled = FlushRecords() && MarkDelete(moving) && FlushRecords();
            else
                MarkDelete(moving);
        }
    }
    index_.Erase(position);
    --count_;
    --total_;
    position_ = cursor;
    mark_ = -1;

    bool result = true;
    finished = true;
    if (count_ != total_) {
        // The last staged record moves into the freed slot.
        if (settled && WriteAtPhysicalIndex(count_, staged)) {
            std::rotate(staged_.begin(), staged_.end() - KeySize, staged_.end());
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
            Truncate(RecordOffset(keep, RecordSize));
        // Once the file is cut the mark names a record more than it holds
        // and is left there; uncut, it stays for the next open to finish.
        markLeft_ = RecordsInFile() < records;
        // The cut is on the disk before the mark is cleared.
        if (settle && markLeft_ && !FlushRecords())
            finished = false;
    }
    return result;
}

template <class T>
void DataFile<T>::Clear()
{
    MutexGuard lock(mutex_);
    Changed();
    ForgetReads();
    total_ = count_ = 0;
    unindexed_ = 0;
    index_.Clear();
    staged_.clear();
    WriteHeader();
    mark_ = -1;
}

template <class T>
void DataFile<T>::Close()
{
    std::printf("Close(%s)\n", name_.c_str());
    std::fflush(stdout);
    Changed();
    ClearLeftMark();
    StoreCountOnceFlushed();
    ForgetReads();
    ahead_ = std::vector<unsigned char>();
    tail_ = std::vector<unsigned char>();
    if (file_.IsOpen())
        file_.Close();
}

#endif
