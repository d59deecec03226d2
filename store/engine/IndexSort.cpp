// The record files' key order in memory: sorting it whole. Part of
// KeyOrder.
//
// A dense build (a small file, or one too far out of order) and Sort (after
// an Append out of order) sort every entry by key, equal keys by slot, where
// the entries lie, by the sort DatafileIndex<T> hands in (IndexSort.h), and
// deal them out into dense chunks of DenseChunk entries.
#include "store/engine/KeyOrder.h"

// Sorts every entry by (key, slot), where they lie, and deals them out into
// dense chunks: no copy of them is made beside the chunks.
void KeyOrder::BuildDense(std::vector<unsigned char>& entries)
{
    const size_t n = entries.size() / entrySize_;
    sort_(entries.data(), n);
    const unsigned char* all = entries.data();
    chunks_.clear();
    fences_.clear();
    count_ = 0;
    for (size_t first = 0; first < n; first += DenseChunk) {
        const uint32_t size = static_cast<uint32_t>(std::min<size_t>(DenseChunk, n - first));
        const unsigned char* at = all + first * entrySize_;
        AppendChunk(PackDense(at, size, size), at);
    }
    RebuildCounts();
}

bool KeyOrder::Sort()
{
    std::vector<unsigned char> entries(static_cast<size_t>(count_) * entrySize_);
    for (uint32_t p = 0; p < count_; ++p) {
        uint32_t slot = 0;
        if (!SlotAt(p, slot) || !KeyAt(p, &entries[p * size_t{entrySize_}]))
            return false;
        std::memcpy(&entries[p * size_t{entrySize_} + keySize_], &slot, 4);
    }
    chunks_.clear();
    BuildDense(entries);
    sorted_ = true;
    cacheValid_ = false;
    lastKeyKnown_ = false;
    return true;
}
