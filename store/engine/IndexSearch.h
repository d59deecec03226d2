// The record files' key order in memory: the two searches of every find,
// over the fences and within a dense chunk, written once over a comparison.
// KeyOrder's own (IndexSearch.cpp) call the comparison it is handed;
// DatafileIndex<T>'s, compiled for each record type (store/CMakeLists.txt),
// inline T's and know its key length.
//
// Both find the first of an ascending run that does not stand before the
// bound of a key (upper: orders after the key; else does not order before
// it), by halving.
#ifndef QVX_STORE_ENGINE_INDEXSEARCH_H
#define QVX_STORE_ENGINE_INDEXSEARCH_H

#include "store/engine/DatafileIndex.h"

template <class KeysCompare>
size_t KeyOrder::FencesBeforeBy(const unsigned char* key, bool upper, uint32_t keySize,
                                const KeysCompare& compare) const
{
    const unsigned char* fences = fences_.data();
    size_t low = 0, high = chunks_.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const int order = compare(fences + middle * keySize, key);
        if (upper ? order <= 0 : order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// A key shared by no prefix is compared where it lies; else it is made
// whole over the prefix. With the key length a constant (FixedKeySize), each
// step copies a whole key's length past the entry's own bytes (a dense
// chunk's entries leave room for it: AllocateDense), in the moves the
// compiler picks for that length: stored again by overlapping moves, a key
// is read back slower.
template <uint32_t FixedKeySize, class KeysCompare>
uint32_t KeyOrder::DenseBoundBy(const Chunk& ch, const unsigned char* key, bool upper, uint32_t keySize,
                                const KeysCompare& compare)
{
    // The prefix is never longer than a key: the bound tells the compiler so.
    const uint32_t prefix = std::min<uint32_t>(ch.prefix, keySize);
    const uint32_t rest = keySize - prefix;
    const size_t stride = rest + ch.slotBytes;
    const unsigned char* base = ch.entries.get() + prefix;
    auto bound = [&](const auto& keyOf) {
        uint32_t low = 0, high = ch.count;
        while (low < high) {
            uint32_t middle = low + (high - low) / 2;
            const int order = compare(keyOf(middle), key);
            if (upper ? order <= 0 : order < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    if (prefix == 0)
        return bound([base, stride](uint32_t i) { return base + i * stride; });
    unsigned char stored[MostKeyBytes + FixedKeySize];
    CopyBytes(stored, ch.entries.get(), prefix);
    return bound([&](uint32_t i) {
        if constexpr (FixedKeySize > 0)
            std::memcpy(stored + prefix, base + i * stride, FixedKeySize);
        else
            CopyBytes(stored + prefix, base + i * stride, rest);
        return static_cast<const unsigned char*>(stored);
    });
}

template <class T>
size_t DatafileIndex<T>::FencesBefore(const unsigned char* key, bool upper) const
{
    return FencesBeforeBy(key, upper, KeySize, KeysCompare{});
}

template <class T>
uint32_t DatafileIndex<T>::DenseBound(const Chunk& ch, const unsigned char* key, bool upper) const
{
    return DenseBoundBy<KeySize>(ch, key, upper, KeySize, KeysCompare{});
}

#endif
