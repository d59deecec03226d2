// The key order of a record file in memory, for a record type T: KeyOrder
// (KeyOrder.h) over T's key bytes and key order, and the build at the open,
// which reads T's keys as numbers where T has them and so stays typed
// (IndexBuild.h, IndexDealing.h, IndexSort.h). The searches of every find
// are KeyOrder's own, compiled again here with T's comparison inlined. A
// record file of T keeps one, made by DataFile<T> (store/DataFile.h).
#ifndef QVX_STORE_ENGINE_DATAFILEINDEX_H
#define QVX_STORE_ENGINE_DATAFILEINDEX_H

#include "store/engine/DatafileFormat.h"
#include "store/engine/KeyOrder.h"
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

template <class T>
class DatafileIndex final : public FileKeyOrder {
public:
    static constexpr uint32_t KeySize = T::KeySize;
    static constexpr uint32_t EntrySize = KeySize + 4;
    static_assert(KeySize <= MostKeyBytes, "a prefix length fits a byte");

    explicit DatafileIndex(KeyReader reader)
        : FileKeyOrder(KeySize, &CompareKeys<T>, &SortEntries, std::move(reader))
    {
    }
    // What a record file of T builds its key order with.
    static std::unique_ptr<FileKeyOrder> Make(KeyReader reader)
    {
        return std::make_unique<DatafileIndex>(std::move(reader));
    }

    // ---- building at the open: every slot's key in slot order ----
    Loaded LoadBlocks(const unsigned char* blocks, uint32_t records) override;
    uint32_t BeginDealing() override;
    void FindChunks(uint32_t from, uint32_t to) override;
    void CopyKeys(const unsigned char* bytes, uint32_t first, uint32_t count, unsigned char* keys) const override;

    // ---- the searches of every find, T's comparison inlined (IndexSearch.h) ----
    size_t FencesBefore(const unsigned char* key, bool upper) const override;
    uint32_t DenseBound(const Chunk& ch, const unsigned char* key, bool upper) const override;

private:
    // The typed forms, the key length known to the compiler, for the build's
    // loops over every record.
    static int Compare(const unsigned char* a, const unsigned char* b) { return CompareKeys<T>(a, b); }
    struct KeysCompare {
        int operator()(const unsigned char* a, const unsigned char* b) const { return Compare(a, b); }
    };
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
    void SetAside(const unsigned char* key, uint32_t slot)
    {
        unsigned char entry[EntrySize];
        SetEntry(entry, key, slot);
        build_.setAside.insert(build_.setAside.end(), entry, entry + EntrySize);
    }
    static bool EntryLess(const unsigned char* a, const unsigned char* b)
    {
        int order = Compare(a, b);
        return order != 0 ? order < 0 : EntrySlot(a) < EntrySlot(b);
    }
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
    // Their leading bits, in the same order.
    static uint64_t Leading(const KeyNumbers& x) { return HasKeyValue<T>::value ? x.high : x.high << 32 | x.low >> 32; }
    // Sorts n entries by (key, slot) where they lie: the sort KeyOrder is
    // handed.
    static void SortEntries(unsigned char* entries, size_t n);
};

// The definitions, one idea a file, are in IndexBuild.h, IndexDealing.h,
// IndexSort.h and IndexSearch.h: only the sources that compile them for each
// record type of the catalogue include them (store/CMakeLists.txt).

#endif
