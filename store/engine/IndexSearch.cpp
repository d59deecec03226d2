// The record files' key order in memory: searching. Part of KeyOrder.
//
// A search finds the chunk of a key by the fences and the position within
// it by the chunk's own entries or samples; searching changes no order, at
// most it makes a compact chunk with too many pending entries dense.
#include "store/engine/IndexSearch.h"

size_t KeyOrder::FencesBefore(const unsigned char* key, bool upper) const
{
    return FencesBeforeBy(key, upper, keySize_, compare_);
}

uint32_t KeyOrder::DenseBound(const Chunk& ch, const unsigned char* key, bool upper) const
{
    return DenseBoundBy<0>(ch, key, upper, keySize_, compare_);
}

bool KeyOrder::BoundIn(size_t chunk, const unsigned char* key, bool upper, uint32_t& offset)
{
    Chunk& ch = chunks_[chunk];
    if (ch.compact && PendingCount(*ch.compact) > FewPending && !Expand(chunk))
        return false;
    auto before = [this, upper, key](const unsigned char* stored) {
        // Whether a stored key stands before the bound.
        int order = Compare(stored, key);
        return upper ? order <= 0 : order < 0;
    };
    if (!ch.compact) {
        offset = DenseBound(ch, key, upper);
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

template <class Before>
bool KeyOrder::RunBound(const Compact& c, const Before& before, uint32_t& runOffset)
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
        if (!before(&keys[(o - from) * size_t{keySize_}], c.firstSlot + o)) {
            spanOffset = o;
            break;
        }
    }
    runOffset = spanOffset - HolesBefore(c, c.firstSlot + spanOffset);
    return true;
}

bool KeyOrder::RunPlace(const Compact& c, const unsigned char* entry, Place& place)
{
    uint32_t below = 0, upTo = 0;
    auto before = [this, entry](const unsigned char* key, uint32_t slot) {
        const int order = Compare(key, entry);
        return order != 0 ? order < 0 : slot < EntrySlot(entry);
    };
    // The file's reader keeps the keys the first search read for the others.
    if (!RunBound(c, before, place.offset) ||
        !RunBound(c, [this, entry](const unsigned char* key, uint32_t) { return Compare(key, entry) < 0; }, below) ||
        !RunBound(c, [this, entry](const unsigned char* key, uint32_t) { return Compare(key, entry) <= 0; }, upTo))
        return false;
    place.sharesKey = below != upTo;
    return true;
}

bool KeyOrder::Ready(size_t chunk)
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
    sort_(c.pending.data(), n);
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

bool KeyOrder::PendingAtOffset(const Compact& c, uint32_t offset, uint32_t& index, uint32_t& runOffset)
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
bool KeyOrder::FlatBound(const unsigned char* key, bool upper, uint32_t& position)
{
    uint32_t low = 0, high = count_;
    unsigned char stored[MostKeyBytes];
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

bool KeyOrder::UpperBound(const unsigned char* key, uint32_t& position)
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

bool KeyOrder::LowerBound(const unsigned char* key, uint32_t& position)
{
    if (!sorted_)
        return FlatBound(key, false, position);
    return ChunkedBound(key, false, position);
}

bool KeyOrder::ChunkedBound(const unsigned char* key, bool upper, uint32_t& position)
{
    // The last chunk whose fence orders before the key (upper: does not
    // order after it).
    const size_t low = FencesBefore(key, upper);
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

bool KeyOrder::SlotAt(uint32_t position, uint32_t& slot)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    if (!Ready(chunk))
        return false;
    slot = OffsetSlot(chunks_[chunk], offset);
    return true;
}

bool KeyOrder::PeekSlot(uint32_t position, uint32_t& slot)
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

bool KeyOrder::KeyAt(uint32_t position, unsigned char* key)
{
    if (position + 1 == count_ && lastKeyKnown_ && sorted_) {
        CopyBytes(key, lastKey_.data(), keySize_);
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
        CopyBytes(key, PendingEntry(c, index), keySize_);
        return true;
    }
    return reader_(CompactSlot(c, runOffset), 1, key);
}

bool KeyOrder::PositionOfSlot(uint32_t slot, const unsigned char* key, uint32_t& position, bool& found)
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

