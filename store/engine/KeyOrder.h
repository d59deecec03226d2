// The key order of a record file in memory, over key bytes: position p
// (0 <= p < Count()) holds the slot of the record that stands p-th in key
// order. It knows keys only as so many bytes and orders them by the
// comparison it is handed, so it is compiled once for every record type;
// DatafileIndex<T> (DatafileIndex.h) adds the typed build at the open, and
// compiles the searches of every find again with the comparison inlined.
//
// Positions live in chunks of a few hundred records, each with its own
// count; the running counts (a Fenwick tree over the chunks) find the chunk
// of a position, and each chunk's first key (its fence) the chunk of a key,
// in log(n) steps, and a change moves the entries of one chunk only.
//
// A chunk is dense or compact. A dense chunk holds its entries in memory:
// the key bytes and the slot of each record; the leading key bytes that all
// its records share are held once, and a slot below 2^24 takes three bytes.
// A compact chunk is a run of consecutive slots whose records the file
// holds in key order, as the consolidations leave them: only its first
// slot, its length, the slots of the run that are not in it (holes: records
// a deletion took out, or that stood out of order at the open) and one key
// in every 32 slots (samples) are in memory, and a search reads the few
// records between two samples from the file. An ordered file thus opens
// into well under a byte a record. Records set aside at the open for
// standing out of order, and the keys a commit adds, wait in the chunk they
// belong to (pending). A few are served where they wait: searches count
// them in, and their places among the run's records are worked out from
// the samples and the keys between two of them (at the commit, or when the
// chunk is first used); a delete may take one out or move it to another
// slot.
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
#ifndef QVX_STORE_ENGINE_KEYORDER_H
#define QVX_STORE_ENGINE_KEYORDER_H

#include "store/engine/DatafileFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class KeyOrder {
public:
    // -1, 0 or 1: the order of two keys.
    using KeyCompare = int (*)(const unsigned char* a, const unsigned char* b);
    // Sorts n entries (key, then 4-byte slot) by (key, slot) where they lie.
    using EntrySort = void (*)(unsigned char* entries, size_t n);
    // Reads the keys of count records from the slot first on into keys
    // (count * key length bytes); false, with the last error set, when it
    // cannot.
    using KeyReader = std::function<bool(uint32_t first, uint32_t count, unsigned char* keys)>;
    // Gives entry i of a batch, valid until the next call.
    using EntryAt = std::function<const unsigned char*(size_t i)>;
    static constexpr uint32_t MostKeyBytes = 255;  // a prefix length fits a byte

    KeyOrder(uint32_t keySize, KeyCompare compare, EntrySort sort, KeyReader reader);
    KeyOrder(const KeyOrder&) = delete;
    KeyOrder& operator=(const KeyOrder&) = delete;
    virtual ~KeyOrder() = default;

    uint32_t Count() const { return count_; }
    // Whether the positions are in key order (not after an Append out of it).
    bool Sorted() const { return sorted_; }
    void Clear();

    // ---- building at the open (the typed part is in DatafileIndex<T>) ----

    // dense: every key kept in memory and sorted at the end (small files,
    // files out of order); otherwise the nearly ordered build, which gives up
    // (Load false) when too many records stand out of order.
    void BeginLoad(uint32_t records, bool dense);
    // The nearly ordered build of the records from the slot first on, of a
    // file of total records, as one part of a build split between threads
    // (a part reads nothing but through its own reader).
    void BeginPart(uint32_t first, uint32_t total);
    enum class Loaded { Yes, OutOfOrder, ReadFailed };
    // Takes in the part built over the slots that follow: where the first
    // records it kept order before the last ones kept here, those of both
    // sides are set aside until the kept records run in order again.
    Loaded Join(KeyOrder& part);
    // The end of the build, once the records set aside found their chunks
    // (DatafileIndex<T>::BeginDealing and FindChunks): it deals them out.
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
        const uint32_t size = entrySize_;
        return PrepareBatch(count, [entries, size](size_t i) { return entries + i * size; }, nullptr);
    }
    // Inserts count entries that entryAt(i) gives in turn, in (key, slot)
    // order, each with a slot after every slot indexed, each after the equal
    // keys: the order PrepareInserts and Insert at UpperBound give. One
    // whose chunk is compact (not the last) waits there among the pending
    // records, placed, instead of making it dense, while the chunk has few.
    // False, with nothing changed, when a read fails.
    bool InsertBatch(size_t count, const EntryAt& entryAt);
    // The same for an insertion at Count() whatever the key.
    bool PrepareAppend();
    // Inserts at a position: UpperBound's for the key, or Count() for a
    // record placed last whatever its key (which leaves the index unsorted
    // when it orders before the last key).
    bool Insert(uint32_t position, const unsigned char* key, uint32_t slot);
    // Sorts every position by key, equal keys by slot.
    bool Sort();
    // Sorts n entries (key, then 4-byte slot) by (key, slot) where they lie.
    void SortEntries(unsigned char* entries, size_t n) const { sort_(entries, n); }

    // Bytes of memory held, for the benchmarks.
    size_t MemoryUsed() const;

protected:
    static constexpr uint32_t CompactRun = 512;        // kept records of a compact chunk
    static constexpr uint32_t SampleSpacing = 32;      // slots between two samples
    static constexpr uint32_t MostHoles = 64;          // of a compact chunk
    static constexpr uint32_t DenseChunk = 1024;       // entries of a dense chunk at a build
    static constexpr uint32_t MostDense = 2 * DenseChunk;  // a dense chunk splits beyond
    static constexpr uint32_t Slack = 16;              // entries added to a full dense chunk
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
    // The records of the blocks at hand, laid out as the file holds them:
    // the key of a slot from first on, without reading.
    struct KeysAtHand {
        const unsigned char* blocks = nullptr;
        uint32_t first = UINT32_MAX;  // none at hand
        uint32_t recordSize = 0;
        uint32_t perBlock = 1;
        const unsigned char* Of(uint32_t slot) const
        {
            const uint32_t i = slot - first;
            return blocks + i / perBlock * DatafileBlockSize + i % perBlock * recordSize;
        }
    };

    uint32_t Stride(const Chunk& ch) const { return keySize_ - ch.prefix + ch.slotBytes; }
    unsigned char* DenseEntry(const Chunk& ch, uint32_t i) const
    {
        return ch.entries.get() + ch.prefix + static_cast<size_t>(i) * Stride(ch);
    }
    void DenseKey(const Chunk& ch, uint32_t i, unsigned char* key) const
    {
        CopyBytes(key, ch.entries.get(), ch.prefix);
        CopyBytes(key + ch.prefix, DenseEntry(ch, i), keySize_ - ch.prefix);
    }
    uint32_t DenseSlot(const Chunk& ch, uint32_t i) const
    {
        const unsigned char* at = DenseEntry(ch, i) + (keySize_ - ch.prefix);
        uint32_t slot = 0;
        for (uint32_t b = 0; b < ch.slotBytes; ++b)
            slot |= static_cast<uint32_t>(at[b]) << (8 * b);
        return slot;
    }
    void SetDenseSlot(const Chunk& ch, uint32_t i, uint32_t slot) const
    {
        unsigned char* at = DenseEntry(ch, i) + (keySize_ - ch.prefix);
        for (uint32_t b = 0; b < ch.slotBytes; ++b)
            at[b] = static_cast<unsigned char>(slot >> (8 * b));
    }
    size_t DenseBytes(const Chunk& ch) const { return ch.prefix + static_cast<size_t>(ch.capacity) * Stride(ch); }
    // A key's length more than the entries take, which a typed search may
    // copy past the last one (DenseBoundBy).
    void AllocateDense(Chunk& ch) const { ch.entries.reset(new unsigned char[DenseBytes(ch) + keySize_]); }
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
    Chunk PackDense(const unsigned char* entries, uint32_t n, uint32_t capacity) const;
    // The entries of a dense chunk as PackDense takes them.
    std::vector<unsigned char> UnpackDense(const Chunk& ch) const;
    // Lays a dense chunk out again with a prefix no longer than its own,
    // slots at least as wide, and room for capacity entries.
    void Relayout(Chunk& ch, uint32_t prefix, uint8_t slotBytes, uint32_t capacity) const;

    int Compare(const unsigned char* a, const unsigned char* b) const { return compare_(a, b); }
    // The two searches of every find: how many fences order before the
    // bound of a key (the upper bound: after its equal keys; the lower:
    // before them), and the first offset of a dense chunk whose key does not
    // stand before it. A record type's key order (DatafileIndex<T>) compiles
    // them again with its comparison inlined: a call through a pointer at
    // each step made finds and insertions in a small file 5-10% slower.
    // Their bodies, over any comparison, are in IndexSearch.h.
    virtual size_t FencesBefore(const unsigned char* key, bool upper) const;
    virtual uint32_t DenseBound(const Chunk& ch, const unsigned char* key, bool upper) const;
    template <class KeysCompare>
    size_t FencesBeforeBy(const unsigned char* key, bool upper, uint32_t keySize, const KeysCompare& compare) const;
    template <uint32_t FixedKeySize, class KeysCompare>
    static uint32_t DenseBoundBy(const Chunk& ch, const unsigned char* key, bool upper, uint32_t keySize,
                                 const KeysCompare& compare);
    uint32_t EntrySlot(const unsigned char* entry) const
    {
        uint32_t slot;
        std::memcpy(&slot, entry + keySize_, sizeof slot);
        return slot;
    }
    void SetEntry(unsigned char* entry, const unsigned char* key, uint32_t slot) const
    {
        CopyBytes(entry, key, keySize_);
        std::memcpy(entry + keySize_, &slot, sizeof slot);
    }
    // (key, slot) order of two entries.
    bool EntryLess(const unsigned char* a, const unsigned char* b) const
    {
        int order = Compare(a, b);
        return order != 0 ? order < 0 : EntrySlot(a) < EntrySlot(b);
    }
    uint32_t SampleOffset(const Compact& c, uint32_t i) const
    {
        uint32_t offset;
        std::memcpy(&offset, &c.samples[i * size_t{sampleSize_}], sizeof offset);
        return offset;
    }
    const unsigned char* SampleKey(const Compact& c, uint32_t i) const { return &c.samples[i * size_t{sampleSize_} + 4]; }
    uint32_t SampleCount(const Compact& c) const { return static_cast<uint32_t>(c.samples.size() / sampleSize_); }
    void AddSample(Compact& c, uint32_t spanOffset, const unsigned char* key) const
    {
        c.samples.resize(c.samples.size() + sampleSize_);
        unsigned char* at = &c.samples[c.samples.size() - sampleSize_];
        std::memcpy(at, &spanOffset, 4);
        CopyBytes(at + 4, key, keySize_);
    }

    // A compact chunk's slot of a position within it, and the reverse.
    static uint32_t CompactSlot(const Compact& c, uint32_t offset);
    static uint32_t HolesBefore(const Compact& c, uint32_t slot);
    // The run's last record leaves it: the run ends before that slot and the
    // holes beside it, which the file may no longer hold (a delete cuts it
    // after its last record), so nothing reads them.
    void EndRunBefore(Compact& c, uint32_t slot) const;
    static bool IsHole(const Compact& c, uint32_t slot)
    {
        return std::binary_search(c.holes.begin(), c.holes.end(), slot);
    }

    // Running counts.
    void RebuildCounts();
    void AddToCount(size_t chunk, int32_t delta);
    uint32_t ChunkStart(size_t chunk) const;
    // The chunk holding a position below count_, and the position's offset in it.
    void Locate(uint32_t position, size_t& chunk, uint32_t& offset);

    const unsigned char* Fence(size_t chunk) const { return &fences_[chunk * keySize_]; }
    void SetFence(size_t chunk, const unsigned char* key) { CopyBytes(&fences_[chunk * keySize_], key, keySize_); }

    // Makes a compact chunk dense, merging its pending records in.
    bool Expand(size_t chunk);
    // Makes a chunk ready to give the slot and key of any offset: a compact
    // chunk with a few pending records has them placed, with more made dense.
    bool Ready(size_t chunk);
    uint32_t PendingCount(const Compact& c) const { return static_cast<uint32_t>(c.pending.size() / entrySize_); }
    unsigned char* PendingEntry(Compact& c, uint32_t i) const { return &c.pending[i * size_t{entrySize_}]; }
    const unsigned char* PendingEntry(const Compact& c, uint32_t i) const { return &c.pending[i * size_t{entrySize_}]; }
    // The slot at an offset of a chunk made ready.
    uint32_t OffsetSlot(const Chunk& ch, uint32_t offset) const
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
    // before(key, slot) tells of each, in the run's order. Used by the
    // searches alone, where it is defined.
    template <class Before>
    bool RunBound(const Compact& c, const Before& before, uint32_t& runOffset);
    // Where a pending entry (any slot) would stand among the run's records:
    // how many of them order before it, and whether one has its key.
    bool RunPlace(const Compact& c, const unsigned char* entry, Place& place);
    // Whether the placed pending record at index shares its key with no
    // other record of its chunk (its slot may then change where it stands).
    bool KeyAlone(const Compact& c, uint32_t index) const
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
    bool Unkeep(const KeysAtHand& keys);
    void SetAside(const unsigned char* key, uint32_t slot);
    // The slot of the kept record before the last one, if any; and its key
    // when at hand. Asked of every record out of order at the open.
    bool PreviousKeptSlot(uint32_t& slot) const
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
    const unsigned char* KeptBeforeLast(const KeysAtHand& keys) const
    {
        uint32_t slot = 0;
        if (!PreviousKeptSlot(slot))
            return nullptr;
        if (slot >= keys.first)
            return keys.Of(slot);
        return build_.beforeLastKnown && build_.beforeLastSlot == slot ? build_.beforeLast.data() : nullptr;
    }
    // The first record a part kept, or null; and taking it out of them.
    const unsigned char* FirstKept(uint32_t& slot) const;
    bool DropFirstKept(const KeyReader& reader);
    void CloseCompact();
    // Sorts the entries by (key, slot), where they lie, and deals them out
    // into dense chunks: no copy of them is made beside the chunks.
    void BuildDense(std::vector<unsigned char>& entries);
    // Keys as numbers, for the types that have them, compared without going
    // back to their bytes (DatafileIndex<T>).
    struct KeyNumbers {
        uint64_t high = 0, low = 0;
        uint32_t slot = 0;
    };

    const uint32_t keySize_;
    const uint32_t entrySize_;   // key, slot
    const uint32_t sampleSize_;  // span offset, key
    const KeyCompare compare_;
    const EntrySort sort_;
    KeyReader reader_;
    std::vector<Chunk> chunks_;
    std::vector<unsigned char> fences_;  // keySize_ bytes a chunk
    std::vector<uint32_t> tree_;         // Fenwick tree of the chunks' counts, 1-based
    uint32_t count_ = 0;
    bool sorted_ = true;
    // The chunk of the last Locate, for reading on.
    size_t cachedChunk_ = 0;
    uint32_t cachedStart_ = 0;
    bool cacheValid_ = false;
    // The greatest key, when known: a new last record needs no search.
    std::vector<unsigned char> lastKey_;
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
    void ForEachSetAside(const Dealing& d, uint32_t from, uint32_t to, const F& f) const
    {
        size_t piece = static_cast<size_t>(std::upper_bound(d.starts.begin(), d.starts.end(), from) - d.starts.begin()) - 1;
        for (uint32_t i = from; i < to; ++piece) {
            const uint32_t end = std::min(to, d.starts[piece + 1]);
            const unsigned char* entry = d.aside[piece].data() + static_cast<size_t>(i - d.starts[piece]) * entrySize_;
            for (; i < end; ++i, entry += entrySize_)
                f(i, entry);
        }
    }
    // The entries set aside, and a table of the chunks ready for finding
    // theirs (0 when the build ends sorted whole, without them): the untyped
    // half of DatafileIndex<T>::BeginDealing.
    uint32_t BeginDealingEntries();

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

// The key order as a record file holds it, with what the record type does
// faster with its lengths constants and its keys read as numbers
// (DatafileIndex<T>): the build at the open, and the copying of keys out of
// the file's blocks. The file reaches the typed code through these calls
// and the key order's two searches (FencesBefore, DenseBound) alone.
class FileKeyOrder : public KeyOrder {
public:
    using KeyOrder::KeyOrder;

    // The next records of the build, laid out in blocks as the file holds
    // them.
    virtual Loaded LoadBlocks(const unsigned char* blocks, uint32_t records) = 0;
    // The end of the build in three steps, so that threads may share the
    // middle one: the records set aside (how many BeginDealing tells) find
    // their chunks in ranges, FindChunks on any thread, at once on ranges
    // apart; then EndDealing deals them out. Nothing else is called in
    // between.
    virtual uint32_t BeginDealing() = 0;
    virtual void FindChunks(uint32_t from, uint32_t to) = 0;
    // The keys of count records from the slot first on, out of the file's
    // bytes from that record's offset on (blocks as the file holds them):
    // what the file's reader of keys gives the key order.
    virtual void CopyKeys(const unsigned char* bytes, uint32_t first, uint32_t count, unsigned char* keys) const = 0;
    void EndLoad()
    {
        FindChunks(0, BeginDealing());
        EndDealing();
    }
};

#endif
