// The record files' key order in memory: compact chunks. Part of
// DatafileIndex<T>, included by store/DataFileEngine.h.
//
// A compact chunk is a run of consecutive slots whose records the file
// holds in key order. In memory: its first slot, its length, its holes, one
// key every 32 slots (samples) and its pending entries; the keys between two
// samples are read from the file when needed.
#ifndef QVX_STORE_ENGINE_INDEXCOMPACT_H
#define QVX_STORE_ENGINE_INDEXCOMPACT_H

#include "store/engine/DatafileIndex.h"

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

#endif
