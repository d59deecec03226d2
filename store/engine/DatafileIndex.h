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
#ifndef QVX_STORE_ENGINE_DATAFILEINDEX_H
#define QVX_STORE_ENGINE_DATAFILEINDEX_H

#include "store/engine/DatafileFormat.h"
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

// The definitions, one idea a file, are in store/engine (DataFileEngine.h
// includes them all).

#endif
