// The record files' key order in memory: the end of the build at the open,
// where the records set aside for standing out of order find their chunks.
// Part of DatafileIndex<T>, included by store/DataFileEngine.h.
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

#endif
