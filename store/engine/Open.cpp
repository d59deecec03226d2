// A record file (RecordFile.h): opening, creating and closing it.
//
// Opening never trusts the header's record count: the file's size tells the
// records. An interrupted delete or batch of deletes is finished or undone
// first, and records past the stored count end at the first slot of zeros.
// A larger file nearly in key order is kept compact, and built in parts on
// several threads where it pays; the key order built is the one a single
// reading gives. A file left (closed, opened again, its object destroyed)
// holds the count of every record, once they are flushed; so does a file
// opened counting fewer (left by a run that ended without closing it), so
// that its backup copy counts them too.
#include "store/engine/RecordFile.h"

#include "base/Errors.h"
#include "platform/PieceReader.h"
#include "platform/PosixFile.h"
#include "platform/Recoveries.h"
#include "platform/WorkerPool.h"
#include "store/Catalogue.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

RecordFile::RecordFile(uint32_t recordSize, uint32_t keySize, KeyOrder::KeyCompare compare, IndexMaker makeIndex)
    : recordSize_(recordSize),
      keySize_(keySize),
      perBlock_(RecordsPerBlock(recordSize)),
      compare_(compare),
      makeIndex_(makeIndex),
      currentRecord_(recordSize),
      index_(makeIndex([this](uint32_t first, uint32_t count, unsigned char* keys) {
          return ReadSlotKeys(first, count, keys);
      }))
{
}

RecordFile::~RecordFile()
{
    ClearLeftMark();
    StoreWholeCount();
}

bool RecordFile::Open(const std::string& path)
{
    ClearLeftMark();
    StoreWholeCount();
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
        platform::NoteRecovery(platform::Recovery::TornHeader);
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
    unflushed_ = false;

    name_ = path;
    Allocate(path);  // the limit tells which delete marks can be true
    if (!FinishInterruptedDelete() || !CutAtUnwrittenSlot()) {
        file_.Close();
        return AddErrorContext(3, "Can't open %s", path.c_str());
    }

    // The stored record count is not trusted: the size tells.
    if (headerCount_ < RecordsInFile())
        platform::NoteRecovery(platform::Recovery::CountRaised);
    count_ = total_ = RecordsInFile();
    position_ = 0;
    mark_ = -1;
    return LoadAll();
}

bool RecordFile::Create(const std::string& path, const FieldDescriptor* fields,
                         unsigned fieldCount)
{
    ClearLeftMark();
    StoreWholeCount();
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
    unflushed_ = true;
    fileSize_ = DatafileHeaderSize;
    position_ = 0;
    mark_ = -1;
    name_ = path;
    Allocate(path);
    return true;
}

void RecordFile::Allocate(const std::string& path)
{
    // The lookup ends the program for a name the catalogue lacks.
    Changed();
    maxRecords_ = MaxRecords(path.c_str());
    index_->Clear();
    staged_.clear();
    unindexed_ = 0;
}

// Every indexed slot's key, read a run of blocks at a time. A file in key
// order (or nearly) is kept compact; one that is too far out of order is
// read again with every key kept.
bool RecordFile::LoadAll()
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
    StoreWholeCount();
    return true;
}

bool RecordFile::LoadKeys(bool dense, bool& complete)
{
    // A larger file nearly in order is split between threads, each reading
    // its own part and taking its keys in; smaller ones cost less than a
    // thread does.
    if (!dense) {
        const uint32_t cores = platform::ProcessorCount();
        const uint32_t parts = std::min(MostParts, count_ / std::max(1u, PartBytes / recordSize_));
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
    index_->BeginLoad(count_, dense);
    complete = true;
    // Pieces of a sixteenth of the file, from 64 KiB to 1 MiB.
    const uint32_t blocks = (count_ + perBlock_ - 1) / perBlock_;
    const uint32_t perRead = std::clamp(blocks / 16, 128u, 2048u) * perBlock_;
    std::vector<platform::PieceReader::Piece> pieces;
    for (uint32_t first = 0; first < count_; first += perRead) {
        const uint32_t last = std::min(count_, first + perRead) - 1;
        const uint32_t offset = Offset(first);
        pieces.push_back({offset, Offset(last) + recordSize_ - offset});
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
            switch (index_->LoadBlocks(bytes, records)) {
            case KeyOrder::Loaded::Yes:
                break;
            case KeyOrder::Loaded::OutOfOrder:
                complete = false;
                return true;
            case KeyOrder::Loaded::ReadFailed:
                file_.Close();
                return false;
            }
        }
    }
    index_->EndLoad();
    return true;
}

// The file split into parts of whole blocks, built at once by threads
// (this one among them) that each take the next part left, and joined in
// slot order. Again when a part could not read: its thread cannot report.
RecordFile::PartsLoaded RecordFile::LoadInParts(uint32_t parts, uint32_t threads, bool& complete)
{
    const uint32_t blocks = (count_ + perBlock_ - 1) / perBlock_;
    const uint32_t perPart = (blocks + parts - 1) / parts * perBlock_;
    const int fd = file_.Descriptor();
    const uint32_t recordSize = recordSize_, keySize = keySize_;
    std::vector<OpenPart> all(parts);
    for (uint32_t k = 0; k < parts; ++k) {
        OpenPart& part = all[k];
        part.first = std::min(count_, k * perPart);
        part.end = std::min(count_, part.first + perPart);
        if (k > 0) {
            part.ownIndex = makeIndex_([fd, recordSize, keySize](uint32_t first, uint32_t count, unsigned char* keys) {
                return ReadKeysAt(fd, recordSize, keySize, first, count, keys);
            });
            part.ownIndex->BeginPart(part.first, count_);
        }
        part.index = k > 0 ? part.ownIndex.get() : index_.get();
    }
    index_->BeginLoad(count_, false);
    auto job = std::make_shared<OpenJob>();
    job->left = parts;
    job->fd = fd;
    job->recordSize = recordSize_;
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
        if (part.loaded == KeyOrder::Loaded::ReadFailed) {
            index_->Clear();
            return PartsLoaded::Again;
        }
        outOfOrder = outOfOrder || part.loaded == KeyOrder::Loaded::OutOfOrder;
    }
    for (uint32_t k = 1; k < parts && !outOfOrder; ++k) {
        switch (index_->Join(*all[k].ownIndex)) {
        case KeyOrder::Loaded::Yes:
            break;
        case KeyOrder::Loaded::OutOfOrder:
            outOfOrder = true;
            break;
        case KeyOrder::Loaded::ReadFailed:
            file_.Close();
            return PartsLoaded::Failed;
        }
        all[k].ownIndex.reset();
    }
    if (outOfOrder) {
        complete = false;
        return PartsLoaded::Done;
    }
    job->records = index_->BeginDealing();
    if (job->records >= 2 * DealRange) {
        job->index = index_.get();
        job->rangesLeft = (job->records + DealRange - 1) / DealRange;
        const uint32_t ranges = static_cast<uint32_t>(job->rangesLeft.load());
        job->dealing.store(OpenJob::Offered, std::memory_order_release);
        FindChunksInRanges(*job);
        while (job->rangesDone.load(std::memory_order_acquire) < ranges)
            std::this_thread::yield();
    } else {
        job->dealing.store(OpenJob::None, std::memory_order_release);
        index_->FindChunks(0, job->records);
    }
    index_->EndDealing();
    complete = true;
    return PartsLoaded::Done;
}

// Builds the parts left, the last ones first (records added since the file
// was last in order lie there and make them the slowest). Each part taken is
// counted finished, built or not (once a part failed the rest are only
// counted), and nothing of the job but its counts is touched once every part
// is taken (and every range of the records set aside, which HelpOpen waits a
// little for).
void RecordFile::BuildParts(OpenJob& job)
{
    const uint32_t recordSize = job.recordSize;
    const uint32_t perRead = PartReadBlocks * RecordsPerBlock(recordSize);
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
            const uint32_t offset = RecordOffset(first, recordSize);
            const uint32_t length = RecordOffset(first + records - 1, recordSize) + recordSize - offset;
            size_t read = 0;
            part.loaded = platform::ReadFileAt(job.fd, bytes.get(), length, offset, read) && read == length
                              ? part.index->LoadBlocks(bytes.get(), records)
                              : KeyOrder::Loaded::ReadFailed;
            if (part.loaded != KeyOrder::Loaded::Yes) {
                job.stop.store(true, std::memory_order_relaxed);
                break;
            }
        }
        job.finished.fetch_add(1, std::memory_order_release);
    }
}

void RecordFile::HelpOpen(const std::shared_ptr<OpenJob>& job)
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

void RecordFile::FindChunksInRanges(OpenJob& job)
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
bool RecordFile::ReadKeysAt(int fd, uint32_t recordSize, uint32_t keySize, uint32_t first, uint32_t count,
                            unsigned char* keys)
{
    const uint32_t from = RecordOffset(first, recordSize);
    const uint32_t length = RecordOffset(first + count - 1, recordSize) + recordSize - from;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
    size_t read = 0;
    if (!platform::ReadFileAt(fd, bytes.get(), length, from, read) || read != length)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(keys + static_cast<size_t>(i) * keySize, &bytes[RecordOffset(first + i, recordSize) - from],
                    keySize);
    return true;
}

void RecordFile::Close()
{
    std::printf("Close(%s)\n", name_.c_str());
    std::fflush(stdout);
    Changed();
    ClearLeftMark();
    StoreWholeCount();
    ForgetReads();
    ahead_ = std::vector<unsigned char>();
    tail_ = std::vector<unsigned char>();
    if (file_.IsOpen())
        file_.Close();
}
