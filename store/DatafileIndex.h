// The key order of a record file in memory: position p (0 <= p < Count())
// holds the slot of the record that stands p-th in key order. DataFile<T>
// keeps one; nothing else uses it.
//
// Positions live in chunks of a few hundred records, each with its own
// count; the running counts (a Fenwick tree over the chunks) find the chunk
// of a position, and each chunk's first key (its fence) the chunk of a key,
// in log(n) steps, and a change moves the entries of one chunk only.
//
// A chunk is dense or compact. A dense chunk holds its entries in memory:
// the key bytes and the slot of each record; the leading key bytes that all
// its records share are held once, and a slot below 2^24 takes three bytes. A compact chunk is a run of
// consecutive slots whose records the file holds in key order, as the
// consolidations leave them: only its first slot, its length, the slots of
// the run that are not in it (holes: records a deletion took out, or that
// stood out of order at the open) and one key in every 32 slots (samples)
// are in memory, and a search reads the few records between two samples
// from the file. An ordered file thus opens into well under a byte a
// record. Records set aside at the open for standing out of order, and the
// keys a commit adds, wait in the chunk they belong to (pending). A few are
// served where they wait: searches count them in, and their places among
// the run's records are worked out from the samples and the keys between
// two of them (at the commit, or when the chunk is first used); a delete
// may take one out or move it to another slot.
// A compact chunk becomes dense when a change needs it (an insertion inside
// it, a run's record that moves to another slot, a moved record sharing its
// key, more pending records than a few, too many holes).
//
// Fences: every key of chunk i orders after or equal to fence i, and no key
// of chunk i-1 orders after it. A fence may lie below its chunk's first key
// once that record is gone; the rule that an insertion at the boundary of
// two chunks goes to the end of the earlier one when it orders before the
// later one's fence, else to the front of the later one, keeps both true.
//
// Order of equal keys: the order positions give them, which is slot order
// after a sort or an open; an insertion goes after every equal key.
#ifndef QVX_STORE_DATAFILEINDEX_H
#define QVX_STORE_DATAFILEINDEX_H

#include "store/DatafileFormat.h"
#include "store/Records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Whether a record type offers the faster forms of its key order.
template <class T, class = void>
struct HasKeyValue : std::false_type {};
template <class T>
struct HasKeyValue<T, std::void_t<decltype(T::KeyValue(nullptr))>> : std::true_type {};
template <class T, class = void>
struct HasKeyCompare : std::false_type {};
template <class T>
struct HasKeyCompare<T, std::void_t<decltype(T::KeyCompare(nullptr, nullptr))>> : std::true_type {};

template <class T, class = void>
struct HasKeyDate : std::false_type {};
template <class T>
struct HasKeyDate<T, std::void_t<decltype(T::KeyDate(nullptr)), decltype(T::KeyAfterDate(nullptr))>>
    : std::true_type {};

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

// Sorts (number, slot) pairs given in slot order by their numbers, 11 bits
// at a time; each pass keeps the order of equal numbers, so equal keys stay
// in slot order.
void RadixSortKeyValues(std::vector<std::pair<uint64_t, uint32_t>>& pairs);

template <class T>
class DatafileIndex {
public:
    static constexpr uint32_t KeySize = T::KeySize;
    static constexpr uint32_t EntrySize = KeySize + 4;
    // Reads the keys of count records from the slot first on into keys
    // (count * KeySize bytes); false, with the last error set, when it cannot.
    using KeyReader = std::function<bool(uint32_t first, uint32_t count, unsigned char* keys)>;

    explicit DatafileIndex(KeyReader reader) : reader_(std::move(reader)) {}
    DatafileIndex(const DatafileIndex&) = delete;
    DatafileIndex& operator=(const DatafileIndex&) = delete;

    uint32_t Count() const { return count_; }
    // Whether the positions are in key order (not after an Append out of it).
    bool Sorted() const { return sorted_; }
    void Clear();

    // ---- building at the open: every slot's key in slot order ----

    // dense: every key kept in memory and sorted at the end (small files,
    // files out of order); otherwise the nearly ordered build, which gives up
    // (Load false) when too many records stand out of order.
    void BeginLoad(uint32_t records, bool dense);
    // The nearly ordered build of the records from the slot first on, of a
    // file of total records, as one part of a build split between threads
    // (a part reads nothing but through its own reader).
    void BeginPart(uint32_t first, uint32_t total);
    // The next records, laid out in blocks as the file holds them.
    enum class Loaded { Yes, OutOfOrder, ReadFailed };
    Loaded LoadBlocks(const unsigned char* blocks, uint32_t records);
    // Takes in the part built over the slots that follow: where the first
    // records it kept order before the last ones kept here, those of both
    // sides are set aside until the kept records run in order again.
    Loaded Join(DatafileIndex& part);
    void EndLoad();
    // EndLoad in three steps, so that threads may share the middle one: the
    // records set aside (how many BeginDealing tells) find their chunks in
    // ranges, FindChunks on any thread, at once on ranges apart; then
    // EndDealing deals them out. Nothing else is called in between.
    uint32_t BeginDealing();
    void FindChunks(uint32_t from, uint32_t to);
    void EndDealing();

    // ---- searching and reading; each may read keys from the file ----

    // The first position whose key orders after key, or not before it.
    bool UpperBound(const unsigned char* key, uint32_t& position);
    bool LowerBound(const unsigned char* key, uint32_t& position);
    bool SlotAt(uint32_t position, uint32_t& slot);
    // The slot when it is known without reading.
    bool PeekSlot(uint32_t position, uint32_t& slot);
    bool KeyAt(uint32_t position, unsigned char* key);
    // The position of a slot, whose record has the key; found false when no
    // position holds it. False only when a read fails.
    bool PositionOfSlot(uint32_t slot, const unsigned char* key, uint32_t& position, bool& found);

    // ---- changing ----

    // Makes the chunk of a position ready for Erase or SetSlot there, which
    // then read nothing and cannot fail.
    bool PrepareErase(uint32_t position);
    bool PrepareSetSlot(uint32_t position);
    void Erase(uint32_t position);
    void SetSlot(uint32_t position, uint32_t slot);
    // Does every read that inserting these entries (in (key, slot) order,
    // each at its UpperBound) needs, so that the insertions cannot fail.
    bool PrepareInserts(const unsigned char* entries, size_t count)
    {
        return PrepareInsertsOf(count, [entries](size_t i) { return entries + i * EntrySize; });
    }
    // The same for count entries that entryAt(i) gives in turn, each valid
    // until the next.
    template <class EntryAt>
    bool PrepareInsertsOf(size_t count, const EntryAt& entryAt)
    {
        return PrepareBatch(count, entryAt, nullptr);
    }
    // Inserts count entries that entryAt(i) gives in turn, in (key, slot)
    // order, each with a slot after every slot indexed, each after the equal
    // keys: the order PrepareInsertsOf and Insert at UpperBound give. One
    // whose chunk is compact (not the last) waits there among the pending
    // records, placed, instead of making it dense, while the chunk has few.
    // False, with nothing changed, when a read fails.
    template <class EntryAt>
    bool InsertBatch(size_t count, const EntryAt& entryAt);
    // The same for an insertion at Count() whatever the key.
    bool PrepareAppend();
    // Inserts at a position: UpperBound's for the key, or Count() for a
    // record placed last whatever its key (which leaves the index unsorted
    // when it orders before the last key).
    bool Insert(uint32_t position, const unsigned char* key, uint32_t slot);
    // Sorts every position by key, equal keys by slot.
    bool Sort();

    // Bytes of memory held, for the benchmarks.
    size_t MemoryUsed() const;

private:
    static constexpr uint32_t CompactRun = 512;        // kept records of a compact chunk
    static constexpr uint32_t SampleSpacing = 32;      // slots between two samples
    static constexpr uint32_t MostHoles = 64;          // of a compact chunk
    static constexpr uint32_t DenseChunk = 1024;       // entries of a dense chunk at a build
    static constexpr uint32_t MostDense = 2 * DenseChunk;  // a dense chunk splits beyond
    static constexpr uint32_t Slack = 16;              // entries added to a full dense chunk
    static constexpr uint32_t SampleSize = 4 + KeySize;  // span offset, key
    static constexpr uint32_t StepsBack = 256;         // keys read at once behind the records at hand
    static constexpr uint32_t FewPending = 4;          // pending entries a compact chunk serves as it is
    // Records set aside in order below a kept record, at the open, after
    // which that record is taken for the one out of place.
    static constexpr uint32_t RunBelow = 8;
    // A file this small out of order by half the records read so far (past
    // the first GiveUpAfter) is built dense at once: sorting all its keys
    // costs less than reading on.
    static constexpr uint32_t SmallFile = 16384;
    static constexpr uint32_t GiveUpAfter = 1024;

    // Where a pending entry stands in its compact chunk: its offset, and
    // whether a record of the run has its key too.
    struct Place {
        uint32_t offset = 0;
        bool sharesKey = false;
    };
    struct Compact {
        uint32_t firstSlot = 0;
        uint32_t span = 0;
        std::vector<uint32_t> holes;          // ascending slots
        std::vector<unsigned char> samples;   // (span offset, key) ascending, the first at 0
        std::vector<unsigned char> pending;   // entries set aside at the open or added by a batch
        // A few pending entries are served where they wait: once placed they
        // are in (key, slot) order, each with its place in the chunk.
        std::vector<Place> places;
        bool placed = false;
    };
    struct Chunk {
        uint32_t count = 0;
        uint32_t capacity = 0;
        // Dense: the prefix bytes, then each entry's other key bytes and its
        // slot in slotBytes bytes, low byte first.
        uint8_t prefix = 0;
        uint8_t slotBytes = 4;
        std::unique_ptr<unsigned char[]> entries;
        std::unique_ptr<Compact> compact;  // or compact
    };
    static_assert(KeySize < 256, "a prefix length fits a byte");

    static uint32_t Stride(const Chunk& ch) { return KeySize - ch.prefix + ch.slotBytes; }
    static unsigned char* DenseEntry(const Chunk& ch, uint32_t i)
    {
        return ch.entries.get() + ch.prefix + static_cast<size_t>(i) * Stride(ch);
    }
    static void DenseKey(const Chunk& ch, uint32_t i, unsigned char* key)
    {
        std::memcpy(key, ch.entries.get(), ch.prefix);
        std::memcpy(key + ch.prefix, DenseEntry(ch, i), KeySize - ch.prefix);
    }
    static uint32_t DenseSlot(const Chunk& ch, uint32_t i)
    {
        const unsigned char* at = DenseEntry(ch, i) + (KeySize - ch.prefix);
        uint32_t slot = 0;
        for (uint32_t b = 0; b < ch.slotBytes; ++b)
            slot |= static_cast<uint32_t>(at[b]) << (8 * b);
        return slot;
    }
    static void SetDenseSlot(const Chunk& ch, uint32_t i, uint32_t slot)
    {
        unsigned char* at = DenseEntry(ch, i) + (KeySize - ch.prefix);
        for (uint32_t b = 0; b < ch.slotBytes; ++b)
            at[b] = static_cast<unsigned char>(slot >> (8 * b));
    }
    // KeySize bytes more than the entries: a whole key's length may be
    // copied from the last one.
    static void AllocateDense(Chunk& ch)
    {
        ch.entries.reset(new unsigned char[ch.prefix + static_cast<size_t>(ch.capacity) * Stride(ch) + KeySize]);
    }
    static uint8_t SlotBytesFor(uint32_t slot) { return slot < (1u << 24) ? 3 : 4; }
    // Leading bytes two keys share, at most limit.
    static uint32_t SharedBytes(const unsigned char* a, const unsigned char* b, uint32_t limit)
    {
        uint32_t n = 0;
        while (n < limit && a[n] == b[n])
            ++n;
        return n;
    }
    // A dense chunk of n entries (key, then 4-byte slot) with room for capacity.
    static Chunk PackDense(const unsigned char* entries, uint32_t n, uint32_t capacity);
    // The entries of a dense chunk as PackDense takes them.
    static std::vector<unsigned char> UnpackDense(const Chunk& ch);
    // Lays a dense chunk out again with a prefix no longer than its own,
    // slots at least as wide, and room for capacity entries.
    static void Relayout(Chunk& ch, uint32_t prefix, uint8_t slotBytes, uint32_t capacity);

    static int Compare(const unsigned char* a, const unsigned char* b) { return CompareKeys<T>(a, b); }
    static uint32_t EntrySlot(const unsigned char* entry)
    {
        uint32_t slot;
        std::memcpy(&slot, entry + KeySize, sizeof slot);
        return slot;
    }
    static void SetEntry(unsigned char* entry, const unsigned char* key, uint32_t slot)
    {
        std::memcpy(entry, key, KeySize);
        std::memcpy(entry + KeySize, &slot, sizeof slot);
    }
    // (key, slot) order of two entries.
    static bool EntryLess(const unsigned char* a, const unsigned char* b)
    {
        int order = Compare(a, b);
        return order != 0 ? order < 0 : EntrySlot(a) < EntrySlot(b);
    }
    static uint32_t SampleOffset(const Compact& c, uint32_t i)
    {
        uint32_t offset;
        std::memcpy(&offset, &c.samples[i * SampleSize], sizeof offset);
        return offset;
    }
    static const unsigned char* SampleKey(const Compact& c, uint32_t i)
    {
        return &c.samples[i * SampleSize + 4];
    }
    static uint32_t SampleCount(const Compact& c) { return static_cast<uint32_t>(c.samples.size() / SampleSize); }
    static void AddSample(Compact& c, uint32_t spanOffset, const unsigned char* key)
    {
        c.samples.resize(c.samples.size() + SampleSize);
        unsigned char* at = &c.samples[c.samples.size() - SampleSize];
        std::memcpy(at, &spanOffset, 4);
        std::memcpy(at + 4, key, KeySize);
    }

    // A compact chunk's slot of a position within it, and the reverse.
    static uint32_t CompactSlot(const Compact& c, uint32_t offset);
    static uint32_t HolesBefore(const Compact& c, uint32_t slot);
    // The run's last record leaves it: the run ends before that slot and the
    // holes beside it, which the file may no longer hold (a delete cuts it
    // after its last record), so nothing reads them.
    static void EndRunBefore(Compact& c, uint32_t slot);
    bool IsHole(const Compact& c, uint32_t slot) const
    {
        return std::binary_search(c.holes.begin(), c.holes.end(), slot);
    }

    // Running counts.
    void RebuildCounts();
    void AddToCount(size_t chunk, int32_t delta);
    uint32_t ChunkStart(size_t chunk) const;
    // The chunk holding a position below count_, and the position's offset in it.
    void Locate(uint32_t position, size_t& chunk, uint32_t& offset);

    const unsigned char* Fence(size_t chunk) const { return &fences_[chunk * KeySize]; }
    void SetFence(size_t chunk, const unsigned char* key) { std::memcpy(&fences_[chunk * KeySize], key, KeySize); }

    // Makes a compact chunk dense, merging its pending records in.
    bool Expand(size_t chunk);
    // Makes a chunk ready to give the slot and key of any offset: a compact
    // chunk with a few pending records has them placed, with more made dense.
    bool Ready(size_t chunk);
    static uint32_t PendingCount(const Compact& c) { return static_cast<uint32_t>(c.pending.size() / EntrySize); }
    static unsigned char* PendingEntry(Compact& c, uint32_t i) { return &c.pending[i * size_t{EntrySize}]; }
    static const unsigned char* PendingEntry(const Compact& c, uint32_t i) { return &c.pending[i * size_t{EntrySize}]; }
    // The slot at an offset of a chunk made ready.
    static uint32_t OffsetSlot(const Chunk& ch, uint32_t offset)
    {
        if (!ch.compact)
            return DenseSlot(ch, offset);
        const Compact& c = *ch.compact;
        uint32_t index = 0, runOffset = offset;
        if (!c.pending.empty() && PendingAtOffset(c, offset, index, runOffset))
            return EntrySlot(PendingEntry(c, index));
        return CompactSlot(c, runOffset);
    }
    // Of a compact chunk's offset (pending records placed): whether a pending
    // record stands there (its index in pending), or the offset in the run.
    static bool PendingAtOffset(const Compact& c, uint32_t offset, uint32_t& index, uint32_t& runOffset);
    // The run records (holes passed over) that stand before a bound, which
    // before(key, slot) tells of each, in the run's order.
    template <class Before>
    bool RunBound(const Compact& c, const Before& before, uint32_t& runOffset);
    // Where a pending entry (any slot) would stand among the run's records:
    // how many of them order before it, and whether one has its key.
    bool RunPlace(const Compact& c, const unsigned char* entry, Place& place);
    // Whether the placed pending record at index shares its key with no
    // other record of its chunk (its slot may then change where it stands).
    static bool KeyAlone(const Compact& c, uint32_t index)
    {
        const unsigned char* entry = PendingEntry(c, index);
        return !c.places[index].sharesKey && (index == 0 || Compare(PendingEntry(c, index - 1), entry) != 0) &&
               (index + 1 == PendingCount(c) || Compare(PendingEntry(c, index + 1), entry) != 0);
    }
    bool ReadRunKeys(const Compact& c, uint32_t fromOffset, uint32_t toOffset, std::vector<unsigned char>& keys);
    // Within one chunk: the first offset whose key orders after key (upper)
    // or not before it.
    bool BoundIn(size_t chunk, const unsigned char* key, bool upper, uint32_t& offset);
    bool FlatBound(const unsigned char* key, bool upper, uint32_t& position);
    bool ChunkedBound(const unsigned char* key, bool upper, uint32_t& position);

    void InsertDense(size_t chunk, uint32_t offset, const unsigned char* key, uint32_t slot);
    // places: where each entry that may wait stands among its chunk's run,
    // in the batch's order (null: none waits).
    template <class EntryAt>
    bool PrepareBatch(size_t count, const EntryAt& entryAt, std::vector<Place>* places);
    // The chunk UpperBound's position of a key falls in (the first for a key
    // before every fence).
    size_t ChunkOfKey(const unsigned char* key) const;
    // Whether a batch's entry below the last key, with a slot from firstNew
    // on, may wait pending in its chunk, adding records of the batch there
    // (this one among them): a few at most, so that the chunk serves them
    // where they wait.
    bool MayWait(size_t chunk, const unsigned char* entry, uint32_t firstNew, uint32_t adding) const
    {
        const Chunk& ch = chunks_[chunk];
        return ch.compact && chunk + 1 < chunks_.size() && EntrySlot(entry) >= firstNew &&
               PendingCount(*ch.compact) + adding <= FewPending;
    }
    void SplitChunk(size_t chunk);
    void RemoveChunk(size_t chunk);
    void AppendChunk(Chunk chunk, const unsigned char* fence);

    // The nearly ordered build.
    void Keep(const unsigned char* key, uint32_t slot);
    template <class KeyOf>
    bool Unkeep(const KeyOf& keyOf, uint32_t first);
    void SetAside(const unsigned char* key, uint32_t slot);
    // The slot of the kept record before the last one, if any; and its key
    // when at hand (keyOf gives those of the slots from first on).
    bool PreviousKeptSlot(uint32_t& slot) const;
    template <class KeyOf>
    const unsigned char* KeptBeforeLast(const KeyOf& keyOf, uint32_t first) const
    {
        uint32_t slot = 0;
        if (!PreviousKeptSlot(slot))
            return nullptr;
        if (slot >= first)
            return keyOf(slot);
        return build_.beforeLastKnown && build_.beforeLastSlot == slot ? build_.beforeLast.data() : nullptr;
    }
    // The first record a part kept, or null; and taking it out of them.
    const unsigned char* FirstKept(uint32_t& slot) const;
    bool DropFirstKept(const KeyReader& reader);
    void CloseCompact();
    void BuildDense(std::vector<unsigned char>& entries);
    // Keys as numbers, for the types that have them, compared without going
    // back to their bytes; and their leading bits, in the same order.
    struct KeyNumbers {
        uint64_t high = 0, low = 0;
        uint32_t slot = 0;
    };
    static KeyNumbers NumbersOf(const unsigned char* key, uint32_t slot)
    {
        KeyNumbers x;
        if constexpr (HasKeyValue<T>::value) {
            x.high = T::KeyValue(key);
        } else if constexpr (HasKeyDate<T>::value) {
            x.high = ChronologicalDate(T::KeyDate(key));
            x.low = T::KeyAfterDate(key);
        }
        x.slot = slot;
        return x;
    }
    static uint64_t Leading(const KeyNumbers& x) { return HasKeyValue<T>::value ? x.high : x.high << 32 | x.low >> 32; }
    // Sorts n entries by (key, slot) where they lie.
    static void SortEntries(unsigned char* entries, size_t n);

    KeyReader reader_;
    std::vector<Chunk> chunks_;
    std::vector<unsigned char> fences_;  // KeySize bytes a chunk
    std::vector<uint32_t> tree_;         // Fenwick tree of the chunks' counts, 1-based
    uint32_t count_ = 0;
    bool sorted_ = true;
    // The chunk of the last Locate, for reading on.
    size_t cachedChunk_ = 0;
    uint32_t cachedStart_ = 0;
    bool cacheValid_ = false;
    // The greatest key, when known: a new last record needs no search.
    std::vector<unsigned char> lastKey_ = std::vector<unsigned char>(KeySize);
    bool lastKeyKnown_ = false;

    // The records set aside at the end of an open, finding their chunks.
    struct Dealing {
        bool dealing = false;
        // The entries, in pieces as the parts of the build set them aside
        // (no copy of them all is made); the number of the first of each,
        // then of them all.
        std::vector<std::vector<unsigned char>> aside;
        std::vector<uint32_t> starts;
        std::vector<uint32_t> chunkOf;  // of each
        // Numeric keys: each chunk's first record; the first chunk of each
        // range of the leading bits (from lowest on, 2^shift each) or after.
        std::vector<KeyNumbers> firsts;
        std::vector<uint32_t> buckets;
        uint64_t lowest = 0;
        unsigned shift = 0;
    } dealing_;
    // Calls f(i, entry) for the entries set aside from..to-1 in turn.
    template <class F>
    static void ForEachSetAside(const Dealing& d, uint32_t from, uint32_t to, const F& f)
    {
        size_t piece = static_cast<size_t>(std::upper_bound(d.starts.begin(), d.starts.end(), from) - d.starts.begin()) - 1;
        for (uint32_t i = from; i < to; ++piece) {
            const uint32_t end = std::min(to, d.starts[piece + 1]);
            const unsigned char* entry = d.aside[piece].data() + static_cast<size_t>(i - d.starts[piece]) * EntrySize;
            for (; i < end; ++i, entry += EntrySize)
                f(i, entry);
        }
    }

    // The build under way.
    struct Build {
        bool dense = false;
        uint32_t records = 0;
        uint32_t mostAside = 0;  // records set aside before the build gives up
        uint32_t slot = 0;  // of the next key offered
        uint32_t firstSlot = 0;  // of the first (a part's)
        std::vector<unsigned char> entries;      // dense: every entry
        std::vector<unsigned char> setAside;     // entries out of order
        // Those of the parts joined, kept as they came.
        std::vector<std::vector<unsigned char>> joinedAside;
        size_t joinedBytes = 0;
        std::vector<unsigned char> lastKept;     // key of the last kept record
        uint32_t lastKeptSlot = 0;
        bool anyKept = false;
        // The records that come are set aside while they order before the
        // last kept one (they stood below the kept record before it too).
        bool below = false;
        // The key of a kept record before the last, kept from the blocks before.
        std::vector<unsigned char> beforeLast;
        uint32_t beforeLastSlot = 0;
        bool beforeLastKnown = false;
        Compact open;                            // the compact chunk being filled
        uint32_t openCount = 0;
        uint32_t nextSample = 0;                 // slot from which the next sample is taken
        bool hasOpen = false;
        std::vector<unsigned char> backKeys;     // keys of the slots from backFirst on
        uint32_t backFirst = 0;
    } build_;
};

// ---- building ----

template <class T>
void DatafileIndex<T>::Clear()
{
    chunks_.clear();
    fences_.clear();
    tree_.clear();
    count_ = 0;
    sorted_ = true;
    cacheValid_ = false;
    lastKeyKnown_ = false;
    build_ = Build();
    dealing_ = Dealing();
}

template <class T>
void DatafileIndex<T>::BeginLoad(uint32_t records, bool dense)
{
    Clear();
    build_.dense = dense;
    build_.records = records;
    build_.mostAside = std::max<uint32_t>(1024, records / 4);
    if (dense)
        build_.entries.reserve(static_cast<size_t>(records) * EntrySize);
    build_.lastKept.resize(KeySize);
    build_.beforeLast.resize(KeySize);
}

template <class T>
void DatafileIndex<T>::BeginPart(uint32_t first, uint32_t total)
{
    BeginLoad(total, false);
    build_.slot = first;
    build_.firstSlot = first;
}

template <class T>
typename DatafileIndex<T>::Loaded DatafileIndex<T>::LoadBlocks(const unsigned char* blocks, uint32_t records)
{
    constexpr uint32_t RecordSize = sizeof(T), PerBlock = RecordsPerBlock(sizeof(T));
    const uint32_t first = build_.slot;
    auto keyOf = [blocks, first](uint32_t slot) {
        const uint32_t i = slot - first;
        return blocks + i / PerBlock * DatafileBlockSize + i % PerBlock * RecordSize;
    };
    build_.slot += records;
    if (build_.dense) {
        size_t at = build_.entries.size();
        build_.entries.resize(at + static_cast<size_t>(records) * EntrySize);
        for (uint32_t slot = first; slot < first + records; ++slot, at += EntrySize)
            SetEntry(&build_.entries[at], keyOf(slot), slot);
        return Loaded::Yes;
    }
    Build& b = build_;
    const unsigned char* last = b.anyKept ? b.lastKept.data() : nullptr;
    // The last kept key as numbers, for the types that have them: a date
    // led key as its date (stored and in calendar order) and the rest.
    struct Numbers {
        uint64_t high = 0, low = 0;
        uint32_t date = 0;
    };
    // before: the numbers of a key whose date's calendar order may be reused.
    auto numbersOf = [](const unsigned char* key, const Numbers* before) {
        Numbers n;
        if constexpr (HasKeyValue<T>::value) {
            n.high = T::KeyValue(key);
        } else if constexpr (HasKeyDate<T>::value) {
            n.date = T::KeyDate(key);
            n.high = before != nullptr && n.date == before->date ? before->high : ChronologicalDate(n.date);
            n.low = T::KeyAfterDate(key);
        }
        return n;
    };
    Numbers lastNumbers;
    if (last != nullptr)
        lastNumbers = numbersOf(last, nullptr);
    // Whether a key does not order before the last kept one.
    auto inOrder = [&](const unsigned char* key, const Numbers& numbers) {
        if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
            return numbers.high != lastNumbers.high ? numbers.high > lastNumbers.high
                                                     : numbers.low >= lastNumbers.low;
        } else {
            return Compare(key, last) >= 0;
        }
    };
    // Whether a key does not order before another.
    auto inOrderOf = [&](const unsigned char* key, const Numbers& numbers, const unsigned char* other) {
        if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
            const Numbers o = numbersOf(other, &numbers);
            return numbers.high != o.high ? numbers.high > o.high : numbers.low >= o.low;
        } else {
            return Compare(key, other) >= 0;
        }
    };
    // Records set aside below the kept one that run in order, up to here;
    // and the slot before which the rule of setting aside the kept one holds
    // again (for records taken again).
    uint32_t inOrderBelow = 0, oldRuleUntil = 0;
    // The run's state, held here while the loop runs.
    uint32_t openCount = b.openCount, lastKeptSlot = b.lastKeptSlot, nextSample = b.nextSample;
    auto store = [&] {
        b.openCount = openCount;
        b.lastKeptSlot = lastKeptSlot;
        b.nextSample = nextSample;
    };
    auto load = [&] {
        openCount = b.openCount;
        lastKeptSlot = b.lastKeptSlot;
        nextSample = b.nextSample;
    };
    const uint32_t end = first + records;
    for (uint32_t slot = first; slot < end;) {
        if (last != nullptr && slot == lastKeptSlot + 1) {
            // Records in order right after the last kept one: the run grows,
            // up to the next sample or the chunk's end. A block at a time,
            // whose records lie side by side.
            const uint32_t stop = std::min(end, slot + (CompactRun - openCount));
            uint32_t at = slot;
            while (at < stop) {
                const uint32_t blockEnd = std::min(stop, at + PerBlock - (at - first) % PerBlock);
                const unsigned char* key = keyOf(at);
                // The records up to the next sample checked at once, without
                // a branch each; those of a block that fails are taken one by one.
                if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
                    const uint32_t quickEnd = std::min(blockEnd, nextSample);
                    if (quickEnd > at) {
                        const unsigned char* k = key;
                        uint64_t previous = HasKeyValue<T>::value ? lastNumbers.high : lastNumbers.low;
                        uint64_t bad = 0;
                        for (uint32_t i = at; i < quickEnd; ++i, k += RecordSize) {
                            uint64_t value = 0;
                            if constexpr (HasKeyValue<T>::value) {
                                value = T::KeyValue(k);
                            } else {
                                value = T::KeyAfterDate(k);
                                bad |= T::KeyDate(k) ^ lastNumbers.date;
                            }
                            bad |= value < previous;
                            previous = value;
                        }
                        if (bad == 0) {
                            (HasKeyValue<T>::value ? lastNumbers.high : lastNumbers.low) = previous;
                            last = k - RecordSize;
                            key = k;
                            at = quickEnd;
                        }
                    }
                }
                for (; at < blockEnd; ++at, key += RecordSize) {
                    if constexpr (HasKeyDate<T>::value && !HasKeyValue<T>::value) {
                        // Most records: the same date, the rest not lower, no sample due.
                        if (at != nextSample && T::KeyDate(key) == lastNumbers.date) {
                            const uint64_t low = T::KeyAfterDate(key);
                            if (low >= lastNumbers.low) {
                                lastNumbers.low = low;
                                last = key;
                                continue;
                            }
                        }
                    }
                    const Numbers numbers = numbersOf(key, &lastNumbers);
                    if (!inOrder(key, numbers))
                        break;
                    if (at == nextSample) {
                        AddSample(b.open, at - b.open.firstSlot, key);
                        nextSample += SampleSpacing;
                    }
                    last = key;
                    lastNumbers = numbers;
                }
                if (at < blockEnd)
                    break;
            }
            openCount += at - slot;
            lastKeptSlot += at - slot;
            slot = at;
            if (slot >= end)
                break;
        }
        const unsigned char* key = keyOf(slot);
        const Numbers numbers = numbersOf(key, &lastNumbers);
        store();
        if (last == nullptr || inOrder(key, numbers)) {
            Keep(key, slot);
            load();
            last = key;
            lastNumbers = numbers;
            b.below = false;
            inOrderBelow = 0;
            ++slot;
            continue;
        }
        if (b.below && slot >= oldRuleUntil) {
            // Another record below the kept one, set aside. When the last
            // few set aside run in order, the kept record is more likely
            // the one out of place: they are taken again, under the rule
            // that sets the kept one aside.
            const unsigned char* before = &b.setAside[b.setAside.size() - EntrySize];
            inOrderBelow = inOrderBelow > 0 && Compare(before, key) <= 0 ? inOrderBelow + 1 : 1;
            SetAside(key, slot);
            if (inOrderBelow == RunBelow) {
                b.setAside.resize(b.setAside.size() - size_t{RunBelow} * EntrySize);
                slot -= RunBelow - 1;
                oldRuleUntil = slot + RunBelow;
                b.below = false;
                inOrderBelow = 0;
                continue;
            }
            if (b.setAside.size() / EntrySize > b.mostAside)
                return Loaded::OutOfOrder;
            ++slot;
            continue;
        }
        // A record that orders before the last kept one: it, or that one,
        // is out of place. Below the kept record before too, it is set
        // aside alone (a record out of place among records in order, or
        // the first of a run of them), and the next ones below are set
        // aside as they come.
        if (slot >= oldRuleUntil) {
            const unsigned char* before = KeptBeforeLast(keyOf, first);
            if (before != nullptr && !inOrderOf(key, numbers, before)) {
                SetAside(key, slot);
                b.below = true;
                inOrderBelow = 1;
                if (b.setAside.size() / EntrySize > b.mostAside)
                    return Loaded::OutOfOrder;
                ++slot;
                continue;
            }
        }
        // Otherwise the kept one is set aside, and this one too unless it
        // follows the kept record before; so two neighbouring records out
        // of place (two holes a deletion filled side by side) cannot set
        // aside the whole rest of the file.
        SetAside(last, b.lastKeptSlot);
        if (!Unkeep(keyOf, first))
            return Loaded::ReadFailed;
        last = b.anyKept ? b.lastKept.data() : nullptr;
        if (last != nullptr)
            lastNumbers = numbersOf(last, nullptr);
        if (last == nullptr || inOrder(key, numbers)) {
            Keep(key, slot);
            load();
            last = key;
            lastNumbers = numbers;
            ++slot;
            continue;
        }
        SetAside(key, slot);
        load();
        if (b.setAside.size() / EntrySize > b.mostAside)
            return Loaded::OutOfOrder;
        ++slot;
    }
    store();
    const uint32_t seen = b.slot - b.firstSlot;
    if (b.records < SmallFile && seen >= GiveUpAfter && b.setAside.size() / EntrySize > seen / 2)
        return Loaded::OutOfOrder;
    if (last != nullptr && last != b.lastKept.data())
        std::memcpy(b.lastKept.data(), last, KeySize);
    // The kept record before the last, for the next blocks.
    uint32_t beforeSlot = 0;
    if (PreviousKeptSlot(beforeSlot) && beforeSlot >= first) {
        std::memcpy(b.beforeLast.data(), keyOf(beforeSlot), KeySize);
        b.beforeLastSlot = beforeSlot;
        b.beforeLastKnown = true;
    }
    return Loaded::Yes;
}

template <class T>
void DatafileIndex<T>::SetAside(const unsigned char* key, uint32_t slot)
{
    unsigned char entry[EntrySize];
    SetEntry(entry, key, slot);
    build_.setAside.insert(build_.setAside.end(), entry, entry + EntrySize);
}

template <class T>
bool DatafileIndex<T>::PreviousKeptSlot(uint32_t& slot) const
{
    const Build& b = build_;
    if (!b.anyKept || !b.hasOpen)
        return false;
    if (b.openCount > 1) {
        uint32_t previous = b.lastKeptSlot - 1;
        for (size_t j = b.open.holes.size(); j > 0 && b.open.holes[j - 1] == previous; --j)
            --previous;
        slot = previous;
        return true;
    }
    if (chunks_.empty())
        return false;
    const Compact& c = *chunks_.back().compact;
    slot = c.firstSlot + c.span - 1;
    return true;
}

// A kept record that does not simply follow the last one: the first of a
// chunk, one after slots set aside (which become holes), one that starts
// the next chunk.
template <class T>
void DatafileIndex<T>::Keep(const unsigned char* key, uint32_t slot)
{
    Build& b = build_;
    if (b.hasOpen && (b.openCount >= CompactRun || b.open.holes.size() + (slot - b.lastKeptSlot - 1) > MostHoles))
        CloseCompact();
    if (!b.hasOpen) {
        // The chunk is filled in the room the last one left, and gets its
        // own copy, of the size it needs, when it closes.
        b.open.firstSlot = slot;
        b.open.span = 0;
        b.open.samples.clear();
        b.open.holes.clear();
        b.open.samples.reserve((CompactRun / SampleSpacing + 2) * SampleSize);
        b.open.holes.reserve(MostHoles);
        b.openCount = 0;
        b.hasOpen = true;
        AddSample(b.open, 0, key);
        b.nextSample = slot + SampleSpacing;
    } else {
        for (uint32_t hole = b.lastKeptSlot + 1; hole < slot; ++hole)
            b.open.holes.push_back(hole);
        if (slot >= b.nextSample) {
            AddSample(b.open, slot - b.open.firstSlot, key);
            b.nextSample = slot + SampleSpacing;
        }
    }
    ++b.openCount;
    b.lastKeptSlot = slot;
    b.anyKept = true;
}

// Takes the last kept record out of the kept ones (it is set aside beside a
// record that orders before it); the kept record before it, in the chunk
// being filled or in the chunk before, becomes the last. keyOf gives the
// keys of the slots from first on in the buffer at hand; others are read
// from the file.
template <class T>
template <class KeyOf>
bool DatafileIndex<T>::Unkeep(const KeyOf& keyOf, uint32_t first)
{
    Build& b = build_;
    Compact& c = b.open;
    if (b.openCount <= 1) {
        // The chunk being filled held that record alone: the chunk before
        // is filled on, or nothing is kept any more.
        b.open = Compact();
        b.hasOpen = false;
        b.openCount = 0;
        if (chunks_.empty()) {
            b.anyKept = false;
            return true;
        }
        Chunk& before = chunks_.back();
        b.open = std::move(*before.compact);
        b.openCount = before.count;
        b.hasOpen = true;
        count_ -= before.count;
        chunks_.pop_back();
        fences_.resize(fences_.size() - KeySize);
        b.lastKeptSlot = b.open.firstSlot + b.open.span - 1;
        b.nextSample = b.open.firstSlot + SampleOffset(b.open, SampleCount(b.open) - 1) + SampleSpacing;
    } else {
        const uint32_t removed = b.lastKeptSlot;
        if (SampleCount(c) > 1 && SampleOffset(c, SampleCount(c) - 1) == removed - c.firstSlot) {
            c.samples.resize(c.samples.size() - SampleSize);
            b.nextSample = c.firstSlot + SampleOffset(c, SampleCount(c) - 1) + SampleSpacing;
        }
        uint32_t previous = removed - 1;
        while (!c.holes.empty() && c.holes.back() == previous) {
            c.holes.pop_back();
            --previous;
        }
        --b.openCount;
        b.lastKeptSlot = previous;
    }
    if (b.lastKeptSlot >= first) {
        std::memcpy(b.lastKept.data(), keyOf(b.lastKeptSlot), KeySize);
        return true;
    }
    // Further back than the records at hand: the keys of the slots before
    // are read in runs, as steps back come one after another.
    const uint32_t slot = b.lastKeptSlot;
    if (slot < b.backFirst || slot >= b.backFirst + b.backKeys.size() / KeySize) {
        const uint32_t from = slot >= StepsBack - 1 ? slot - (StepsBack - 1) : 0;
        b.backKeys.resize(static_cast<size_t>(slot - from + 1) * KeySize);
        if (!reader_(from, slot - from + 1, b.backKeys.data())) {
            b.backKeys.clear();
            return false;
        }
        b.backFirst = from;
    }
    std::memcpy(b.lastKept.data(), &b.backKeys[(slot - b.backFirst) * size_t{KeySize}], KeySize);
    return true;
}

template <class T>
const unsigned char* DatafileIndex<T>::FirstKept(uint32_t& slot) const
{
    if (!chunks_.empty()) {
        slot = chunks_.front().compact->firstSlot;
        return Fence(0);
    }
    if (!build_.hasOpen || build_.openCount == 0)
        return nullptr;
    slot = build_.open.firstSlot;
    return SampleKey(build_.open, 0);
}

// The first kept record of a part leaves its chunk, whose run then starts
// at the next kept slot (its key read from the file unless sampled).
template <class T>
bool DatafileIndex<T>::DropFirstKept(const KeyReader& reader)
{
    Build& b = build_;
    const bool open = chunks_.empty();
    Compact& c = open ? b.open : *chunks_.front().compact;
    uint32_t& count = open ? b.openCount : chunks_.front().count;
    if (count == 1) {
        if (open) {
            b.open = Compact();
            b.hasOpen = false;
            b.openCount = 0;
            b.anyKept = false;
        } else {
            --count_;
            chunks_.erase(chunks_.begin());
            fences_.erase(fences_.begin(), fences_.begin() + KeySize);
        }
        return true;
    }
    uint32_t next = c.firstSlot + 1;
    size_t holes = 0;
    while (holes < c.holes.size() && c.holes[holes] == next) {
        ++next;
        ++holes;
    }
    const uint32_t shift = next - c.firstSlot;
    std::vector<unsigned char> samples;
    samples.reserve(c.samples.size());
    unsigned char key[KeySize];
    uint32_t i = 0;
    while (i < SampleCount(c) && SampleOffset(c, i) < shift)
        ++i;
    if (i < SampleCount(c) && SampleOffset(c, i) == shift)
        std::memcpy(key, SampleKey(c, i++), KeySize);
    else if (!reader(next, 1, key))
        return false;
    Compact shifted;
    shifted.samples.swap(samples);
    AddSample(shifted, 0, key);
    for (; i < SampleCount(c); ++i)
        AddSample(shifted, SampleOffset(c, i) - shift, SampleKey(c, i));
    c.samples.swap(shifted.samples);
    c.holes.erase(c.holes.begin(), c.holes.begin() + static_cast<std::ptrdiff_t>(holes));
    c.firstSlot = next;
    --count;
    if (!open) {
        c.span -= shift;
        --count_;
        SetFence(0, key);
    }
    return true;
}

template <class T>
typename DatafileIndex<T>::Loaded DatafileIndex<T>::Join(DatafileIndex& part)
{
    Build& a = build_;
    Build& b = part.build_;
    // Keys at hand come from the file: the records of the parts are gone.
    const unsigned char none[KeySize] = {};
    auto noKeys = [&none](uint32_t) -> const unsigned char* { return none; };
    unsigned char first[KeySize];
    uint32_t firstSlot = 0;
    while (a.anyKept) {
        const unsigned char* kept = part.FirstKept(firstSlot);
        if (kept == nullptr || Compare(kept, a.lastKept.data()) >= 0)
            break;
        std::memcpy(first, kept, KeySize);
        SetAside(a.lastKept.data(), a.lastKeptSlot);
        if (!Unkeep(noKeys, UINT32_MAX))
            return Loaded::ReadFailed;
        if (a.anyKept && Compare(first, a.lastKept.data()) < 0) {
            SetAside(first, firstSlot);
            // A key it needs is read through this index's reader, which reports.
            if (!part.DropFirstKept(reader_))
                return Loaded::ReadFailed;
        }
    }
    if (part.FirstKept(firstSlot) != nullptr) {
        CloseCompact();
        for (size_t i = 0; i < part.chunks_.size(); ++i)
            AppendChunk(std::move(part.chunks_[i]), part.Fence(i));
        part.chunks_.clear();
        a.open = std::move(b.open);
        a.openCount = b.openCount;
        a.hasOpen = b.hasOpen;
        a.lastKeptSlot = b.lastKeptSlot;
        a.nextSample = b.nextSample;
        a.lastKept = b.lastKept;
        a.anyKept = true;
    }
    // The part's records set aside stay where they are, dealt out at the end.
    b.joinedAside.push_back(std::move(b.setAside));
    for (std::vector<unsigned char>& aside : b.joinedAside) {
        a.joinedBytes += aside.size();
        if (!aside.empty())
            a.joinedAside.push_back(std::move(aside));
    }
    a.slot = b.slot;
    return (a.setAside.size() + a.joinedBytes) / EntrySize > a.mostAside ? Loaded::OutOfOrder : Loaded::Yes;
}

template <class T>
void DatafileIndex<T>::CloseCompact()
{
    Build& b = build_;
    if (!b.hasOpen)
        return;
    Chunk chunk;
    chunk.count = b.openCount;
    chunk.compact = std::make_unique<Compact>();
    Compact& c = *chunk.compact;
    c.firstSlot = b.open.firstSlot;
    c.span = b.lastKeptSlot - b.open.firstSlot + 1;
    c.samples.assign(b.open.samples.begin(), b.open.samples.end());
    c.holes.assign(b.open.holes.begin(), b.open.holes.end());
    AppendChunk(std::move(chunk), SampleKey(c, 0));
    b.hasOpen = false;
}

template <class T>
void DatafileIndex<T>::AppendChunk(Chunk chunk, const unsigned char* fence)
{
    count_ += chunk.count;
    chunks_.push_back(std::move(chunk));
    fences_.insert(fences_.end(), fence, fence + KeySize);
}

template <class T>
void DatafileIndex<T>::EndLoad()
{
    const uint32_t n = BeginDealing();
    FindChunks(0, n);
    EndDealing();
}

// The records set aside join the chunks they belong to and wait there,
// unsorted, until the chunk is first used.
template <class T>
uint32_t DatafileIndex<T>::BeginDealing()
{
    dealing_ = Dealing();
    if (build_.dense) {
        std::vector<unsigned char> entries = std::move(build_.entries);
        build_ = Build();
        BuildDense(entries);
        return 0;
    }
    CloseCompact();
    Dealing& d = dealing_;
    d.aside = std::move(build_.joinedAside);
    d.aside.push_back(std::move(build_.setAside));
    build_ = Build();
    d.starts.assign(1, 0);
    for (const std::vector<unsigned char>& piece : d.aside)
        d.starts.push_back(d.starts.back() + static_cast<uint32_t>(piece.size() / EntrySize));
    const uint32_t n = d.starts.back();
    if (chunks_.empty()) {
        // Nothing kept: every record is sorted among the others.
        std::vector<unsigned char> all;
        all.reserve(static_cast<size_t>(n) * EntrySize);
        for (const std::vector<unsigned char>& piece : d.aside)
            all.insert(all.end(), piece.begin(), piece.end());
        dealing_ = Dealing();
        BuildDense(all);
        return 0;
    }
    d.chunkOf.resize(n);
    d.dealing = true;
    if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
        if (n == 0)
            return 0;
        // A table of the chunks by the leading bits of their first keys
        // narrows each search to a chunk or two.
        const size_t m = chunks_.size();
        d.firsts.resize(m);
        for (size_t chunk = 0; chunk < m; ++chunk)
            d.firsts[chunk] = NumbersOf(Fence(chunk), chunks_[chunk].compact->firstSlot);
        d.lowest = Leading(d.firsts.front());
        const uint64_t highest = Leading(d.firsts.back());
        while (d.shift < 63 && ((highest - d.lowest) >> d.shift) >= 4 * m)
            ++d.shift;
        const size_t buckets = static_cast<size_t>((highest - d.lowest) >> d.shift) + 1;
        // buckets[b]: the first chunk whose first record falls in bucket b or later.
        d.buckets.resize(buckets + 1);
        size_t chunk = 0;
        for (size_t bucket = 0; bucket <= buckets; ++bucket) {
            while (chunk < m && ((Leading(d.firsts[chunk]) - d.lowest) >> d.shift) < bucket)
                ++chunk;
            d.buckets[bucket] = static_cast<uint32_t>(chunk);
        }
    }
    return n;
}

// For each entry from..to-1, the last chunk whose first record (key, slot)
// does not order after it (the first chunk for those before every chunk).
template <class T>
void DatafileIndex<T>::FindChunks(uint32_t from, uint32_t to)
{
    Dealing& d = dealing_;
    // The last of the chunks first..last-1 whose first record does not
    // order after the entry (first when none), halving them without a branch
    // to guess. notAfter(chunk): whether the chunk's first record does not.
    auto search = [](size_t first, size_t last, auto notAfter) {
        size_t base = first;
        for (size_t length = last - first; length > 1;) {
            const size_t half = length / 2;
            base = notAfter(base + half) ? base + half : base;
            length -= half;
        }
        return static_cast<uint32_t>(base);
    };
    ForEachSetAside(d, from, to, [&](uint32_t i, const unsigned char* entry) {
        if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
            const KeyNumbers e = NumbersOf(entry, EntrySlot(entry));
            const uint64_t at = Leading(e);
            if (at < d.lowest) {
                d.chunkOf[i] = 0;
                return;
            }
            const size_t buckets = d.buckets.size() - 1;
            const size_t bucket = std::min<uint64_t>((at - d.lowest) >> d.shift, buckets - 1);
            const size_t first = d.buckets[bucket] > 0 ? d.buckets[bucket] - 1 : 0;
            d.chunkOf[i] = search(first, d.buckets[bucket + 1], [&d, &e](size_t c) {
                const KeyNumbers& f = d.firsts[c];
                return f.high != e.high ? f.high < e.high : f.low != e.low ? f.low < e.low : f.slot <= e.slot;
            });
        } else {
            d.chunkOf[i] = search(0, chunks_.size(), [this, entry](size_t chunk) {
                const int order = Compare(Fence(chunk), entry);
                return order != 0 ? order < 0 : chunks_[chunk].compact->firstSlot <= EntrySlot(entry);
            });
        }
    });
}

template <class T>
void DatafileIndex<T>::EndDealing()
{
    Dealing d = std::move(dealing_);
    dealing_ = Dealing();
    if (!d.dealing)
        return;
    const uint32_t n = static_cast<uint32_t>(d.chunkOf.size());
    // Each chunk's share in one piece, sorted when the chunk is first used.
    std::vector<uint32_t> shares(chunks_.size(), 0);
    for (uint32_t chunk : d.chunkOf)
        ++shares[chunk];
    // Where each chunk's next one goes.
    std::vector<unsigned char*> next(chunks_.size(), nullptr);
    for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
        if (shares[chunk] == 0)
            continue;
        Compact& c = *chunks_[chunk].compact;
        c.pending.resize(static_cast<size_t>(shares[chunk]) * EntrySize);
        next[chunk] = c.pending.data();
        chunks_[chunk].count += shares[chunk];
        count_ += shares[chunk];
    }
    ForEachSetAside(d, 0, n, [this, &d, &next](uint32_t i, const unsigned char* entry) {
        const uint32_t chunk = d.chunkOf[i];
        std::memcpy(next[chunk], entry, EntrySize);
        next[chunk] += EntrySize;
        if (chunk == 0 && Compare(entry, Fence(0)) < 0)
            SetFence(0, entry);
    });
    RebuildCounts();
}

// Sorts every entry by (key, slot), where they lie, and deals them out into
// dense chunks: no copy of them is made beside the chunks.
template <class T>
void DatafileIndex<T>::BuildDense(std::vector<unsigned char>& entries)
{
    const size_t n = entries.size() / EntrySize;
    SortEntries(entries.data(), n);
    const unsigned char* all = entries.data();
    chunks_.clear();
    fences_.clear();
    count_ = 0;
    for (size_t first = 0; first < n; first += DenseChunk) {
        const uint32_t size = static_cast<uint32_t>(std::min<size_t>(DenseChunk, n - first));
        const unsigned char* at = all + first * EntrySize;
        AppendChunk(PackDense(at, size, size), at);
    }
    RebuildCounts();
}

template <class T>
bool DatafileIndex<T>::Sort()
{
    std::vector<unsigned char> entries(static_cast<size_t>(count_) * EntrySize);
    for (uint32_t p = 0; p < count_; ++p) {
        uint32_t slot = 0;
        if (!SlotAt(p, slot) || !KeyAt(p, &entries[p * size_t{EntrySize}]))
            return false;
        std::memcpy(&entries[p * size_t{EntrySize} + KeySize], &slot, 4);
    }
    chunks_.clear();
    BuildDense(entries);
    sorted_ = true;
    cacheValid_ = false;
    lastKeyKnown_ = false;
    return true;
}

// Sorts entries by (key, slot) where they lie. Numbers are first dealt
// into 2048 ranges by swaps, each range then sorted on its own.
template <class T>
void DatafileIndex<T>::SortEntries(unsigned char* entries, size_t n)
{
    using Entry = std::array<unsigned char, EntrySize>;
    static_assert(sizeof(Entry) == EntrySize, "entries lie side by side");
    Entry* all = reinterpret_cast<Entry*>(entries);
    if constexpr (HasKeyValue<T>::value) {
        auto less = [](const Entry& a, const Entry& b) {
            const uint64_t x = T::KeyValue(a.data()), y = T::KeyValue(b.data());
            return x != y ? x < y : EntrySlot(a.data()) < EntrySlot(b.data());
        };
        if (n < 256) {
            std::sort(all, all + n, less);
            return;
        }
        uint64_t low = UINT64_MAX, high = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t value = T::KeyValue(all[i].data());
            low = std::min(low, value);
            high = std::max(high, value);
        }
        constexpr uint32_t Ranges = 2048;
        unsigned shift = 0;
        while (((high - low) >> shift) >= Ranges)
            ++shift;
        auto range = [low, shift](const Entry& e) { return static_cast<uint32_t>((T::KeyValue(e.data()) - low) >> shift); };
        std::vector<uint32_t> start(Ranges + 1, 0);
        for (size_t i = 0; i < n; ++i)
            ++start[range(all[i]) + 1];
        for (uint32_t r = 0; r < Ranges; ++r)
            start[r + 1] += start[r];
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (uint32_t r = 0; r < Ranges; ++r) {
            while (next[r] < start[r + 1]) {
                const uint32_t to = range(all[next[r]]);
                if (to == r) {
                    ++next[r];
                } else {
                    // Whole entries at once: std::swap of the arrays goes a byte at a time.
                    unsigned char held[EntrySize];
                    Entry& a = all[next[r]];
                    Entry& b = all[next[to]++];
                    std::memcpy(held, a.data(), EntrySize);
                    std::memcpy(a.data(), b.data(), EntrySize);
                    std::memcpy(b.data(), held, EntrySize);
                }
            }
        }
        for (uint32_t r = 0; r < Ranges; ++r) {
            Entry* const first = all + start[r];
            Entry* const last = all + start[r + 1];
            if (last - first > 16) {
                std::sort(first, last, less);
                continue;
            }
            // A few entries as a rule: sorted by insertion.
            for (Entry* i = first + 1; i < last; ++i) {
                unsigned char held[EntrySize];
                std::memcpy(held, i->data(), EntrySize);
                const uint64_t value = T::KeyValue(held);
                const uint32_t slot = EntrySlot(held);
                Entry* at = i;
                for (; at > first; --at) {
                    const uint64_t before = T::KeyValue((at - 1)->data());
                    if (before < value || (before == value && EntrySlot((at - 1)->data()) < slot))
                        break;
                    std::memcpy(at->data(), (at - 1)->data(), EntrySize);
                }
                std::memcpy(at->data(), held, EntrySize);
            }
        }
    } else {
        std::sort(all, all + n, [](const Entry& a, const Entry& b) { return EntryLess(a.data(), b.data()); });
    }
}

// ---- dense chunks ----

template <class T>
typename DatafileIndex<T>::Chunk DatafileIndex<T>::PackDense(const unsigned char* entries, uint32_t n, uint32_t capacity)
{
    Chunk ch;
    ch.count = n;
    ch.capacity = std::max(capacity, n);
    ch.prefix = 0;
    ch.slotBytes = 3;
    if (n > 0) {
        uint32_t prefix = KeySize;
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char* entry = entries + static_cast<size_t>(i) * EntrySize;
            prefix = SharedBytes(entries, entry, prefix);
            ch.slotBytes = std::max(ch.slotBytes, SlotBytesFor(EntrySlot(entry)));
        }
        ch.prefix = static_cast<uint8_t>(prefix);
    }
    AllocateDense(ch);
    if (n > 0)
        std::memcpy(ch.entries.get(), entries, ch.prefix);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char* entry = entries + static_cast<size_t>(i) * EntrySize;
        std::memcpy(DenseEntry(ch, i), entry + ch.prefix, KeySize - ch.prefix);
        SetDenseSlot(ch, i, EntrySlot(entry));
    }
    return ch;
}

template <class T>
std::vector<unsigned char> DatafileIndex<T>::UnpackDense(const Chunk& ch)
{
    std::vector<unsigned char> entries(static_cast<size_t>(ch.count) * EntrySize);
    for (uint32_t i = 0; i < ch.count; ++i) {
        unsigned char* entry = &entries[i * size_t{EntrySize}];
        DenseKey(ch, i, entry);
        const uint32_t slot = DenseSlot(ch, i);
        std::memcpy(entry + KeySize, &slot, 4);
    }
    return entries;
}

template <class T>
void DatafileIndex<T>::Relayout(Chunk& ch, uint32_t prefix, uint8_t slotBytes, uint32_t capacity)
{
    Chunk to;
    to.count = ch.count;
    to.capacity = std::max(capacity, ch.count);
    to.prefix = static_cast<uint8_t>(prefix);
    to.slotBytes = slotBytes;
    AllocateDense(to);
    std::memcpy(to.entries.get(), ch.entries.get(), to.prefix);
    if (to.prefix == ch.prefix && to.slotBytes == ch.slotBytes) {
        std::memcpy(DenseEntry(to, 0), DenseEntry(ch, 0), static_cast<size_t>(ch.count) * Stride(ch));
    } else {
        unsigned char key[KeySize];
        for (uint32_t i = 0; i < ch.count; ++i) {
            DenseKey(ch, i, key);
            std::memcpy(DenseEntry(to, i), key + to.prefix, KeySize - to.prefix);
            SetDenseSlot(to, i, DenseSlot(ch, i));
        }
    }
    ch.entries = std::move(to.entries);
    ch.capacity = to.capacity;
    ch.prefix = to.prefix;
    ch.slotBytes = to.slotBytes;
}

// ---- running counts ----

template <class T>
void DatafileIndex<T>::RebuildCounts()
{
    const size_t m = chunks_.size();
    tree_.assign(m + 1, 0);
    for (size_t i = 1; i <= m; ++i) {
        tree_[i] += chunks_[i - 1].count;
        size_t parent = i + (i & (~i + 1));
        if (parent <= m)
            tree_[parent] += tree_[i];
    }
    cacheValid_ = false;
}

template <class T>
void DatafileIndex<T>::AddToCount(size_t chunk, int32_t delta)
{
    for (size_t i = chunk + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += static_cast<uint32_t>(delta);
    cacheValid_ = false;
}

template <class T>
uint32_t DatafileIndex<T>::ChunkStart(size_t chunk) const
{
    uint32_t sum = 0;
    for (size_t i = chunk; i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

template <class T>
void DatafileIndex<T>::Locate(uint32_t position, size_t& chunk, uint32_t& offset)
{
    if (cacheValid_ && position >= cachedStart_ &&
        position - cachedStart_ < chunks_[cachedChunk_].count) {
        chunk = cachedChunk_;
        offset = position - cachedStart_;
        return;
    }
    // The last chunk whose start is at or below the position and which
    // holds it: descend the tree by the largest steps.
    size_t at = 0;
    uint32_t before = 0;
    size_t step = 1;
    while (step * 2 < tree_.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        if (at + step < tree_.size() && before + tree_[at + step] <= position) {
            at += step;
            before += tree_[at];
        }
    }
    chunk = at;  // 0-based: the chunk after the `at` whole ones
    offset = position - before;
    cachedChunk_ = chunk;
    cachedStart_ = before;
    cacheValid_ = true;
}

// ---- compact chunks ----

template <class T>
uint32_t DatafileIndex<T>::CompactSlot(const Compact& c, uint32_t offset)
{
    uint32_t slot = c.firstSlot + offset;
    for (uint32_t hole : c.holes) {
        if (hole > slot)
            break;
        ++slot;
    }
    return slot;
}

template <class T>
uint32_t DatafileIndex<T>::HolesBefore(const Compact& c, uint32_t slot)
{
    return static_cast<uint32_t>(std::lower_bound(c.holes.begin(), c.holes.end(), slot) - c.holes.begin());
}

template <class T>
void DatafileIndex<T>::EndRunBefore(Compact& c, uint32_t slot)
{
    c.span = slot - c.firstSlot;
    while (!c.holes.empty() && c.holes.back() + 1 == c.firstSlot + c.span) {
        c.holes.pop_back();
        --c.span;
    }
    // Samples past the end go; the first stays, a bound of the run's order.
    while (SampleCount(c) > 1 && SampleOffset(c, SampleCount(c) - 1) >= c.span)
        c.samples.resize(c.samples.size() - SampleSize);
}

// The keys of the slots of span offsets from..to-1 (holes included).
template <class T>
bool DatafileIndex<T>::ReadRunKeys(const Compact& c, uint32_t from, uint32_t to, std::vector<unsigned char>& keys)
{
    keys.resize(static_cast<size_t>(to - from) * KeySize);
    return to == from || reader_(c.firstSlot + from, to - from, keys.data());
}

template <class T>
bool DatafileIndex<T>::Expand(size_t chunk)
{
    Chunk& ch = chunks_[chunk];
    if (!ch.compact)
        return true;
    Compact& c = *ch.compact;
    // Pending records come as the open set them aside: (key, slot) order now.
    using Entry = std::array<unsigned char, EntrySize>;
    static_assert(sizeof(Entry) == EntrySize, "entries lie side by side");
    Entry* pendingEntries = reinterpret_cast<Entry*>(c.pending.data());
    std::sort(pendingEntries, pendingEntries + c.pending.size() / EntrySize,
              [](const Entry& a, const Entry& b) { return EntryLess(a.data(), b.data()); });
    std::vector<unsigned char> keys;
    if (!ReadRunKeys(c, 0, c.span, keys))
        return false;
    std::vector<unsigned char> entries(static_cast<size_t>(ch.count) * EntrySize);
    uint32_t n = 0;
    size_t pending = 0;
    const size_t pendingCount = c.pending.size() / EntrySize;
    auto takePending = [&]() {
        std::memcpy(&entries[n++ * size_t{EntrySize}], &c.pending[pending++ * EntrySize], EntrySize);
    };
    unsigned char entry[EntrySize];
    for (uint32_t offset = 0; offset < c.span; ++offset) {
        const uint32_t slot = c.firstSlot + offset;
        if (IsHole(c, slot))
            continue;
        SetEntry(entry, &keys[offset * size_t{KeySize}], slot);
        while (pending < pendingCount && EntryLess(&c.pending[pending * EntrySize], entry))
            takePending();
        std::memcpy(&entries[n++ * size_t{EntrySize}], entry, EntrySize);
    }
    while (pending < pendingCount)
        takePending();
    keys = std::vector<unsigned char>();
    ch.compact.reset();
    Chunk dense = PackDense(entries.data(), n, n + Slack);
    ch.entries = std::move(dense.entries);
    ch.capacity = dense.capacity;
    ch.prefix = dense.prefix;
    ch.slotBytes = dense.slotBytes;
    return true;
}

// ---- searching ----

template <class T>
bool DatafileIndex<T>::BoundIn(size_t chunk, const unsigned char* key, bool upper, uint32_t& offset)
{
    Chunk& ch = chunks_[chunk];
    if (ch.compact && PendingCount(*ch.compact) > FewPending && !Expand(chunk))
        return false;
    auto before = [upper, key](const unsigned char* stored) {
        // Whether a stored key stands before the bound.
        int order = Compare(stored, key);
        return upper ? order <= 0 : order < 0;
    };
    if (!ch.compact) {
        // Each entry's key is made whole over the shared prefix (a key's
        // length copied, the bytes past it unused).
        unsigned char stored[2 * KeySize];
        std::memcpy(stored, ch.entries.get(), ch.prefix);
        const unsigned char* base = DenseEntry(ch, 0);
        const uint32_t stride = Stride(ch);
        unsigned char* rest = stored + ch.prefix;
        uint32_t low = 0, high = ch.count;
        while (low < high) {
            uint32_t middle = low + (high - low) / 2;
            std::memcpy(rest, base + static_cast<size_t>(middle) * stride, KeySize);
            if (before(stored))
                low = middle + 1;
            else
                high = middle;
        }
        offset = low;
        return true;
    }
    // The run's records before the bound, and the few pending ones.
    const Compact& c = *ch.compact;
    if (!RunBound(c, [&before](const unsigned char* stored, uint32_t) { return before(stored); }, offset))
        return false;
    for (uint32_t i = 0; i < PendingCount(c); ++i)
        offset += before(PendingEntry(c, i)) ? 1 : 0;
    return true;
}

template <class T>
template <class Before>
bool DatafileIndex<T>::RunBound(const Compact& c, const Before& before, uint32_t& runOffset)
{
    // The samples narrow it to the slots between two of them, read from the
    // file; holes there are skipped. A sample stays a bound of the run's
    // order once its record is gone.
    const uint32_t samples = SampleCount(c);
    uint32_t low = 0, high = samples;  // first sample not before the bound
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (before(SampleKey(c, middle), c.firstSlot + SampleOffset(c, middle)))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0) {
        runOffset = 0;
        return true;
    }
    const uint32_t from = SampleOffset(c, low - 1);
    const uint32_t to = low < samples ? SampleOffset(c, low) : c.span;
    std::vector<unsigned char> keys;
    if (!ReadRunKeys(c, from, to, keys))
        return false;
    uint32_t spanOffset = to;
    for (uint32_t o = from; o < to; ++o) {
        if (IsHole(c, c.firstSlot + o))
            continue;
        if (!before(&keys[(o - from) * size_t{KeySize}], c.firstSlot + o)) {
            spanOffset = o;
            break;
        }
    }
    runOffset = spanOffset - HolesBefore(c, c.firstSlot + spanOffset);
    return true;
}

template <class T>
bool DatafileIndex<T>::RunPlace(const Compact& c, const unsigned char* entry, Place& place)
{
    uint32_t below = 0, upTo = 0;
    auto before = [entry](const unsigned char* key, uint32_t slot) {
        const int order = Compare(key, entry);
        return order != 0 ? order < 0 : slot < EntrySlot(entry);
    };
    // The file's reader keeps the keys the first search read for the others.
    if (!RunBound(c, before, place.offset) ||
        !RunBound(c, [entry](const unsigned char* key, uint32_t) { return Compare(key, entry) < 0; }, below) ||
        !RunBound(c, [entry](const unsigned char* key, uint32_t) { return Compare(key, entry) <= 0; }, upTo))
        return false;
    place.sharesKey = below != upTo;
    return true;
}

template <class T>
bool DatafileIndex<T>::Ready(size_t chunk)
{
    Chunk& ch = chunks_[chunk];
    if (!ch.compact || ch.compact->pending.empty() || ch.compact->placed)
        return true;
    Compact& c = *ch.compact;
    const uint32_t n = PendingCount(c);
    if (n > FewPending)
        return Expand(chunk);
    // In (key, slot) order, each after the run records that order before it:
    // where merging them in would put it.
    using Entry = std::array<unsigned char, EntrySize>;
    Entry* entries = reinterpret_cast<Entry*>(c.pending.data());
    std::sort(entries, entries + n, [](const Entry& a, const Entry& b) { return EntryLess(a.data(), b.data()); });
    std::vector<Place> places(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!RunPlace(c, PendingEntry(c, i), places[i]))
            return false;
        places[i].offset += i;
    }
    c.places = std::move(places);
    c.placed = true;
    return true;
}

template <class T>
bool DatafileIndex<T>::PendingAtOffset(const Compact& c, uint32_t offset, uint32_t& index, uint32_t& runOffset)
{
    uint32_t before = 0;
    const uint32_t n = static_cast<uint32_t>(c.places.size());
    while (before < n && c.places[before].offset < offset)
        ++before;
    if (before < n && c.places[before].offset == offset) {
        index = before;
        return true;
    }
    runOffset = offset - before;
    return false;
}

// The binary search over positions that an unsorted index gets, as the
// record files have always done it.
template <class T>
bool DatafileIndex<T>::FlatBound(const unsigned char* key, bool upper, uint32_t& position)
{
    uint32_t low = 0, high = count_;
    unsigned char stored[KeySize];
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (!KeyAt(middle, stored))
            return false;
        int order = Compare(stored, key);
        if (upper ? order <= 0 : order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    position = low;
    return true;
}

template <class T>
bool DatafileIndex<T>::UpperBound(const unsigned char* key, uint32_t& position)
{
    if (!sorted_)
        return FlatBound(key, true, position);
    if (count_ == 0) {
        position = 0;
        return true;
    }
    if (lastKeyKnown_ && Compare(key, lastKey_.data()) >= 0) {
        position = count_;
        return true;
    }
    return ChunkedBound(key, true, position);
}

template <class T>
bool DatafileIndex<T>::LowerBound(const unsigned char* key, uint32_t& position)
{
    if (!sorted_)
        return FlatBound(key, false, position);
    return ChunkedBound(key, false, position);
}

template <class T>
bool DatafileIndex<T>::ChunkedBound(const unsigned char* key, bool upper, uint32_t& position)
{
    // The last chunk whose fence orders before the key (upper: does not
    // order after it).
    size_t low = 0, high = chunks_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const int order = Compare(Fence(middle), key);
        if (upper ? order <= 0 : order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0) {
        position = 0;
        return true;
    }
    uint32_t offset = 0;
    if (!BoundIn(low - 1, key, upper, offset))
        return false;
    position = ChunkStart(low - 1) + offset;
    return true;
}

template <class T>
bool DatafileIndex<T>::SlotAt(uint32_t position, uint32_t& slot)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    if (!Ready(chunk))
        return false;
    slot = OffsetSlot(chunks_[chunk], offset);
    return true;
}

template <class T>
bool DatafileIndex<T>::PeekSlot(uint32_t position, uint32_t& slot)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    const Chunk& ch = chunks_[chunk];
    if (ch.compact && !ch.compact->pending.empty() && !ch.compact->placed)
        return false;
    slot = OffsetSlot(ch, offset);
    return true;
}

template <class T>
bool DatafileIndex<T>::KeyAt(uint32_t position, unsigned char* key)
{
    if (position + 1 == count_ && lastKeyKnown_ && sorted_) {
        std::memcpy(key, lastKey_.data(), KeySize);
        return true;
    }
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    if (!Ready(chunk))
        return false;
    const Chunk& ch = chunks_[chunk];
    if (!ch.compact) {
        DenseKey(ch, offset, key);
        return true;
    }
    const Compact& c = *ch.compact;
    uint32_t index = 0, runOffset = offset;
    if (!c.pending.empty() && PendingAtOffset(c, offset, index, runOffset)) {
        std::memcpy(key, PendingEntry(c, index), KeySize);
        return true;
    }
    return reader_(CompactSlot(c, runOffset), 1, key);
}

template <class T>
bool DatafileIndex<T>::PositionOfSlot(uint32_t slot, const unsigned char* key, uint32_t& position, bool& found)
{
    found = false;
    uint32_t from = 0, to = 0, at = 0;
    if (sorted_ && !chunks_.empty()) {
        // A record waiting in its key's chunk is found there without a search.
        const size_t chunk = ChunkOfKey(key);
        const Compact* c = chunks_[chunk].compact.get();
        if (c != nullptr && c->placed) {
            for (uint32_t i = 0; i < PendingCount(*c); ++i) {
                if (EntrySlot(PendingEntry(*c, i)) == slot && Compare(PendingEntry(*c, i), key) == 0) {
                    position = ChunkStart(chunk) + c->places[i].offset;
                    found = true;
                    return true;
                }
            }
        }
    }
    if (sorted_) {
        // Most keys are held once: the first position of the key holds it,
        // and the end of the key's run is sought only when it does not.
        if (!LowerBound(key, from))
            return false;
        to = std::min(from + 1, count_);
        for (uint32_t p = from; p < to; ++p) {
            if (!SlotAt(p, at))
                return false;
            if (at == slot) {
                position = p;
                found = true;
                return true;
            }
            if (p == from && !UpperBound(key, to))
                return false;
        }
    }
    for (uint32_t p = 0; p < count_; ++p) {
        if (!SlotAt(p, at))
            return false;
        if (at == slot) {
            position = p;
            found = true;
            return true;
        }
    }
    return true;
}

// ---- changing ----

template <class T>
bool DatafileIndex<T>::PrepareErase(uint32_t position)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    const Chunk& ch = chunks_[chunk];
    if (ch.compact && ch.compact->holes.size() >= MostHoles)
        return Expand(chunk);
    return Ready(chunk);
}

template <class T>
bool DatafileIndex<T>::PrepareSetSlot(uint32_t position)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    if (!Ready(chunk))
        return false;
    // A pending record alone with its key takes its new slot where it
    // stands; a run's record leaves the run.
    const Chunk& ch = chunks_[chunk];
    uint32_t index = 0, runOffset = 0;
    if (ch.compact && !ch.compact->pending.empty() && PendingAtOffset(*ch.compact, offset, index, runOffset) &&
        KeyAlone(*ch.compact, index))
        return true;
    return Expand(chunk);
}

template <class T>
void DatafileIndex<T>::Erase(uint32_t position)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    Chunk& ch = chunks_[chunk];
    if (ch.compact) {
        Compact& c = *ch.compact;
        uint32_t index = 0, runOffset = offset;
        if (!c.pending.empty() && PendingAtOffset(c, offset, index, runOffset)) {
            c.pending.erase(c.pending.begin() + index * std::ptrdiff_t{EntrySize},
                            c.pending.begin() + (index + 1) * std::ptrdiff_t{EntrySize});
            c.places.erase(c.places.begin() + index);
            if (c.pending.empty()) {
                c.pending = std::vector<unsigned char>();
                c.places = std::vector<Place>();
                c.placed = false;
            }
        } else {
            const uint32_t slot = CompactSlot(c, runOffset);
            if (slot + 1 == c.firstSlot + c.span)
                EndRunBefore(c, slot);
            else
                c.holes.insert(std::lower_bound(c.holes.begin(), c.holes.end(), slot), slot);
        }
        for (Place& place : c.places)
            place.offset -= place.offset > offset ? 1 : 0;
    } else {
        unsigned char* at = DenseEntry(ch, offset);
        std::memmove(at, at + Stride(ch), static_cast<size_t>(ch.count - offset - 1) * Stride(ch));
        // Room a burst of deletions left is given back.
        if (ch.capacity - (ch.count - 1) >= 4 * Slack)
            Relayout(ch, ch.prefix, ch.slotBytes, ch.count - 1 + Slack);
    }
    --ch.count;
    --count_;
    if (position == count_)
        lastKeyKnown_ = false;
    if (ch.count == 0)
        RemoveChunk(chunk);
    else
        AddToCount(chunk, -1);
}

template <class T>
void DatafileIndex<T>::SetSlot(uint32_t position, uint32_t slot)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    Chunk& ch = chunks_[chunk];
    if (ch.compact) {
        // A pending record alone with its key: it stays where it stands.
        Compact& c = *ch.compact;
        uint32_t index = 0, runOffset = 0;
        PendingAtOffset(c, offset, index, runOffset);
        std::memcpy(PendingEntry(c, index) + KeySize, &slot, sizeof slot);
        return;
    }
    if (SlotBytesFor(slot) > ch.slotBytes)
        Relayout(ch, ch.prefix, SlotBytesFor(slot), ch.capacity);
    SetDenseSlot(ch, offset, slot);
}

template <class T>
size_t DatafileIndex<T>::ChunkOfKey(const unsigned char* key) const
{
    size_t low = 0, high = chunks_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (Compare(Fence(middle), key) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? 0 : low - 1;
}

template <class T>
template <class EntryAt>
bool DatafileIndex<T>::PrepareBatch(size_t count, const EntryAt& entryAt, std::vector<Place>* places)
{
    if (!sorted_ || count_ == 0 || count == 0)
        return true;
    if (!lastKeyKnown_) {
        if (!KeyAt(count_ - 1, lastKey_.data()))
            return false;
        lastKeyKnown_ = true;
    }
    // Records after the last one keep a compact last chunk compact while
    // they continue its run slot after slot; any other insertion needs its
    // chunk dense, unless it may wait pending there.
    const size_t tail = chunks_.size() - 1;
    uint32_t next = 0;
    bool tailRuns = false;
    if (const Compact* c = chunks_[tail].compact.get(); c != nullptr && c->pending.empty()) {
        next = c->firstSlot + c->span;
        tailRuns = true;
    }
    // The entries of one chunk come together: how many of them wait so far.
    size_t waitingChunk = chunks_.size();
    uint32_t waiting = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = entryAt(i);
        if (Compare(entry, lastKey_.data()) >= 0) {
            if (tailRuns && EntrySlot(entry) == next) {
                ++next;
                continue;
            }
            tailRuns = false;
            if (!Expand(tail))
                return false;
            continue;
        }
        const size_t chunk = ChunkOfKey(entry);
        if (chunk == tail)
            tailRuns = false;
        if (chunk != waitingChunk) {
            waitingChunk = chunk;
            waiting = 0;
        }
        if (places != nullptr && MayWait(chunk, entry, count_, waiting + 1)) {
            // Placed among the run now, beside the records waiting there
            // already: inserting it then reads nothing.
            Place place;
            if ((waiting == 0 && !Ready(chunk)) || !RunPlace(*chunks_[chunk].compact, entry, place))
                return false;
            places->push_back(place);
            ++waiting;
            continue;
        }
        if (places != nullptr) {
            // Those of its chunk that were to wait go in with it.
            places->resize(places->size() - waiting);
            waiting = 0;
        }
        if (!Expand(chunk))
            return false;
    }
    return true;
}

template <class T>
template <class EntryAt>
bool DatafileIndex<T>::InsertBatch(size_t count, const EntryAt& entryAt)
{
    std::vector<Place> places;
    if (!PrepareBatch(count, entryAt, &places))
        return false;
    const uint32_t firstNew = count_;
    size_t nextPlace = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = entryAt(i);
        if (sorted_ && count_ > 0 && lastKeyKnown_ && Compare(entry, lastKey_.data()) < 0) {
            const size_t chunk = ChunkOfKey(entry);
            Chunk& ch = chunks_[chunk];
            if (MayWait(chunk, entry, firstNew, 1)) {
                // Its slot follows every other in the chunk: in (key, slot)
                // order it stands after the equal keys, as inserted now.
                Compact& c = *ch.compact;
                uint32_t at = 0;
                while (at < PendingCount(c) && Compare(PendingEntry(c, at), entry) <= 0)
                    ++at;
                c.pending.insert(c.pending.begin() + at * std::ptrdiff_t{EntrySize}, entry, entry + EntrySize);
                Place place = places[nextPlace++];
                place.offset += at;
                for (uint32_t later = at; later < c.places.size(); ++later)
                    ++c.places[later].offset;
                c.places.insert(c.places.begin() + at, place);
                c.placed = true;
                ++ch.count;
                ++count_;
                if (chunk == 0 && Compare(entry, Fence(0)) < 0)
                    SetFence(0, entry);
                AddToCount(chunk, 1);
                continue;
            }
        }
        uint32_t at = 0;
        UpperBound(entry, at);
        Insert(at, entry, EntrySlot(entry));
    }
    return true;
}

template <class T>
bool DatafileIndex<T>::PrepareAppend()
{
    if (count_ == 0)
        return true;
    if (sorted_ && !lastKeyKnown_) {
        if (!KeyAt(count_ - 1, lastKey_.data()))
            return false;
        lastKeyKnown_ = true;
    }
    return Expand(chunks_.size() - 1);
}

template <class T>
bool DatafileIndex<T>::Insert(uint32_t position, const unsigned char* key, uint32_t slot)
{
    if (sorted_ && count_ > 0 && position == count_) {
        if (!lastKeyKnown_) {
            if (!KeyAt(count_ - 1, lastKey_.data()))
                return false;
            lastKeyKnown_ = true;
        }
        if (Compare(key, lastKey_.data()) < 0)
            sorted_ = false;
    }
    if (chunks_.empty()) {
        AppendChunk(PackDense(nullptr, 0, Slack), key);
        RebuildCounts();
    }
    size_t chunk;
    uint32_t offset;
    if (position == count_) {
        chunk = chunks_.size() - 1;
        offset = chunks_[chunk].count;
    } else {
        Locate(position, chunk, offset);
        // At the boundary of two chunks a key before the later one's fence
        // ends the earlier one: the chunk a search of the key looks in, and
        // the one made ready for it.
        if (sorted_ && offset == 0 && chunk > 0 && Compare(key, Fence(chunk)) < 0) {
            --chunk;
            offset = chunks_[chunk].count;
        }
    }
    Chunk& ch = chunks_[chunk];
    bool extended = false;
    // A run grows at the end of the index only.
    const bool runs = sorted_ && chunk + 1 == chunks_.size() && ch.compact && ch.compact->pending.empty() &&
                      offset == ch.count && slot == ch.compact->firstSlot + ch.compact->span;
    if (runs && ch.count >= CompactRun) {
        // A record following a full run in the file and in key order starts
        // the next run: a compact chunk stays small to make dense.
        Chunk next;
        next.count = 1;
        next.compact = std::make_unique<Compact>();
        next.compact->firstSlot = slot;
        next.compact->span = 1;
        AddSample(*next.compact, 0, key);
        AppendChunk(std::move(next), key);
        RebuildCounts();
        std::memcpy(lastKey_.data(), key, KeySize);
        lastKeyKnown_ = true;
        return true;
    }
    if (runs) {
        // A record following the run in the file and in key order: the run grows.
        Compact& c = *ch.compact;
        if (c.span >= SampleOffset(c, SampleCount(c) - 1) + SampleSpacing)
            AddSample(c, c.span, key);
        ++c.span;
        ++ch.count;
        extended = true;
    } else {
        if (!Expand(chunk))
            return false;
        InsertDense(chunk, offset, key, slot);
    }
    ++count_;
    if (offset == 0)
        SetFence(chunk, key);
    if (position == count_ - 1 && sorted_) {
        std::memcpy(lastKey_.data(), key, KeySize);
        lastKeyKnown_ = true;
    }
    if (!extended && chunks_[chunk].count > MostDense)
        SplitChunk(chunk);
    else
        AddToCount(chunk, 1);
    return true;
}

template <class T>
void DatafileIndex<T>::InsertDense(size_t chunk, uint32_t offset, const unsigned char* key, uint32_t slot)
{
    Chunk& ch = chunks_[chunk];
    if (ch.count == 0) {
        // An empty chunk takes the whole key as its prefix.
        ch.prefix = KeySize;
        ch.slotBytes = SlotBytesFor(slot);
        ch.capacity = std::max(ch.capacity, Slack);
        AllocateDense(ch);
        std::memcpy(ch.entries.get(), key, KeySize);
    }
    const uint32_t prefix = SharedBytes(ch.entries.get(), key, ch.prefix);
    const uint8_t slotBytes = std::max(ch.slotBytes, SlotBytesFor(slot));
    // Grown a little at a time: a chunk's memory stays close to its entries.
    if (prefix < ch.prefix || slotBytes > ch.slotBytes || ch.count == ch.capacity)
        Relayout(ch, prefix, slotBytes, ch.count == ch.capacity ? ch.capacity + Slack : ch.capacity);
    unsigned char* at = DenseEntry(ch, offset);
    const uint32_t stride = Stride(ch);
    std::memmove(at + stride, at, static_cast<size_t>(ch.count - offset) * stride);
    std::memcpy(at, key + ch.prefix, KeySize - ch.prefix);
    ++ch.count;
    SetDenseSlot(ch, offset, slot);
}

template <class T>
void DatafileIndex<T>::SplitChunk(size_t chunk)
{
    Chunk& ch = chunks_[chunk];
    const uint32_t keep = ch.count / 2, moved = ch.count - keep;
    // Each half keeps the longest prefix its own keys share.
    std::vector<unsigned char> entries = UnpackDense(ch);
    ch = Chunk();
    Chunk second = PackDense(&entries[keep * size_t{EntrySize}], moved, moved + Slack);
    ch = PackDense(entries.data(), keep, keep + Slack);
    std::vector<unsigned char> fence(&entries[keep * size_t{EntrySize}], &entries[keep * size_t{EntrySize}] + KeySize);
    entries = std::vector<unsigned char>();
    chunks_.insert(chunks_.begin() + chunk + 1, std::move(second));
    fences_.insert(fences_.begin() + (chunk + 1) * KeySize, fence.begin(), fence.end());
    RebuildCounts();
}

template <class T>
void DatafileIndex<T>::RemoveChunk(size_t chunk)
{
    chunks_.erase(chunks_.begin() + chunk);
    fences_.erase(fences_.begin() + chunk * KeySize, fences_.begin() + (chunk + 1) * KeySize);
    RebuildCounts();
}

template <class T>
size_t DatafileIndex<T>::MemoryUsed() const
{
    size_t bytes = chunks_.capacity() * sizeof(Chunk) + fences_.capacity() + tree_.capacity() * 4;
    for (const Chunk& ch : chunks_) {
        if (ch.entries)
            bytes += ch.prefix + static_cast<size_t>(ch.capacity) * Stride(ch) + KeySize;
        if (ch.compact) {
            const Compact& c = *ch.compact;
            bytes += sizeof(Compact) + c.holes.capacity() * 4 + c.samples.capacity() + c.pending.capacity() +
                     c.places.capacity() * sizeof(Place);
        }
    }
    return bytes;
}

#endif
