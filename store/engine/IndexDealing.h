// The record files' key order in memory: the end of the build at the open,
// where the records set aside for standing out of order find their chunks.
// Part of DatafileIndex<T>, compiled for each record type
// (store/CMakeLists.txt); the untyped half is KeyOrder's (IndexDealing.cpp).
//
// Each record set aside goes to the last chunk whose first record (key,
// slot) does not order after it, and waits there, pending and unsorted,
// until the chunk is first used. The search may run on several threads at
// once, each over its own range of them. A dense build, or one that kept no
// record, is sorted whole instead (IndexSort.h).
#ifndef QVX_STORE_ENGINE_INDEXDEALING_H
#define QVX_STORE_ENGINE_INDEXDEALING_H

#include "store/engine/DatafileIndex.h"

// The records set aside join the chunks they belong to and wait there,
// unsorted, until the chunk is first used.
template <class T>
uint32_t DatafileIndex<T>::BeginDealing()
{
    const uint32_t n = BeginDealingEntries();
    if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
        if (n == 0)
            return 0;
        // A table of the chunks by the leading bits of their first keys
        // narrows each search to a chunk or two.
        Dealing& d = dealing_;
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

#endif
