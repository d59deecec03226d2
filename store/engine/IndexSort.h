// The record files' key order in memory: the typed sort of entries that
// KeyOrder's whole sorts (IndexSort.cpp) and merges of pending records are
// handed. Part of DatafileIndex<T>, compiled for each record type
// (store/CMakeLists.txt).
//
// Entries are sorted by key, equal keys by slot, where they lie; keys that
// are numbers are sorted by their numbers.
#ifndef QVX_STORE_ENGINE_INDEXSORT_H
#define QVX_STORE_ENGINE_INDEXSORT_H

#include "store/engine/DatafileIndex.h"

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

#endif
