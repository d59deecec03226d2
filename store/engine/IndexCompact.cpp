// The record files' key order in memory: compact chunks. Part of KeyOrder.
//
// A compact chunk is a run of consecutive slots whose records the file
// holds in key order. In memory: its first slot, its length, its holes, one
// key every 32 slots (samples) and its pending entries; the keys between two
// samples are read from the file when needed.
#include "store/engine/KeyOrder.h"

uint32_t KeyOrder::CompactSlot(const Compact& c, uint32_t offset)
{
    uint32_t slot = c.firstSlot + offset;
    for (uint32_t hole : c.holes) {
        if (hole > slot)
            break;
        ++slot;
    }
    return slot;
}

uint32_t KeyOrder::HolesBefore(const Compact& c, uint32_t slot)
{
    return static_cast<uint32_t>(std::lower_bound(c.holes.begin(), c.holes.end(), slot) - c.holes.begin());
}

void KeyOrder::EndRunBefore(Compact& c, uint32_t slot) const
{
    c.span = slot - c.firstSlot;
    while (!c.holes.empty() && c.holes.back() + 1 == c.firstSlot + c.span) {
        c.holes.pop_back();
        --c.span;
    }
    // Samples past the end go; the first stays, a bound of the run's order.
    while (SampleCount(c) > 1 && SampleOffset(c, SampleCount(c) - 1) >= c.span)
        c.samples.resize(c.samples.size() - sampleSize_);
}

// The keys of the slots of span offsets from..to-1 (holes included).
bool KeyOrder::ReadRunKeys(const Compact& c, uint32_t from, uint32_t to, std::vector<unsigned char>& keys)
{
    keys.resize(static_cast<size_t>(to - from) * keySize_);
    return to == from || reader_(c.firstSlot + from, to - from, keys.data());
}

bool KeyOrder::Expand(size_t chunk)
{
    Chunk& ch = chunks_[chunk];
    if (!ch.compact)
        return true;
    Compact& c = *ch.compact;
    // Pending records come as the open set them aside: (key, slot) order now.
    sort_(c.pending.data(), c.pending.size() / entrySize_);
    std::vector<unsigned char> keys;
    if (!ReadRunKeys(c, 0, c.span, keys))
        return false;
    std::vector<unsigned char> entries(static_cast<size_t>(ch.count) * entrySize_);
    uint32_t n = 0;
    size_t pending = 0;
    const size_t pendingCount = c.pending.size() / entrySize_;
    auto takePending = [&]() {
        CopyBytes(&entries[n++ * size_t{entrySize_}], &c.pending[pending++ * entrySize_], entrySize_);
    };
    unsigned char entry[MostKeyBytes + 4];
    for (uint32_t offset = 0; offset < c.span; ++offset) {
        const uint32_t slot = c.firstSlot + offset;
        if (IsHole(c, slot))
            continue;
        SetEntry(entry, &keys[offset * size_t{keySize_}], slot);
        while (pending < pendingCount && EntryLess(&c.pending[pending * entrySize_], entry))
            takePending();
        CopyBytes(&entries[n++ * size_t{entrySize_}], entry, entrySize_);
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

