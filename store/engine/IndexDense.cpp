// The record files' key order in memory: dense chunks. Part of KeyOrder.
//
// A dense chunk holds every entry in memory: the key bytes all its entries
// share once (its prefix), then each entry's other key bytes and its slot,
// in three bytes while every slot of the chunk is below 2^24. Its entries
// stand in key order, equal keys in the order positions give them.
#include "store/engine/KeyOrder.h"

KeyOrder::Chunk KeyOrder::PackDense(const unsigned char* entries, uint32_t n, uint32_t capacity) const
{
    Chunk ch;
    ch.count = n;
    ch.capacity = std::max(capacity, n);
    ch.prefix = 0;
    ch.slotBytes = 3;
    if (n > 0) {
        uint32_t prefix = keySize_;
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char* entry = entries + static_cast<size_t>(i) * entrySize_;
            prefix = SharedBytes(entries, entry, prefix);
            ch.slotBytes = std::max(ch.slotBytes, SlotBytesFor(EntrySlot(entry)));
        }
        ch.prefix = static_cast<uint8_t>(prefix);
    }
    AllocateDense(ch);
    if (n > 0)
        CopyBytes(ch.entries.get(), entries, ch.prefix);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char* entry = entries + static_cast<size_t>(i) * entrySize_;
        CopyBytes(DenseEntry(ch, i), entry + ch.prefix, keySize_ - ch.prefix);
        SetDenseSlot(ch, i, EntrySlot(entry));
    }
    return ch;
}

std::vector<unsigned char> KeyOrder::UnpackDense(const Chunk& ch) const
{
    std::vector<unsigned char> entries(static_cast<size_t>(ch.count) * entrySize_);
    for (uint32_t i = 0; i < ch.count; ++i) {
        unsigned char* entry = &entries[i * size_t{entrySize_}];
        DenseKey(ch, i, entry);
        const uint32_t slot = DenseSlot(ch, i);
        std::memcpy(entry + keySize_, &slot, 4);
    }
    return entries;
}

void KeyOrder::Relayout(Chunk& ch, uint32_t prefix, uint8_t slotBytes, uint32_t capacity) const
{
    Chunk to;
    to.count = ch.count;
    to.capacity = std::max(capacity, ch.count);
    to.prefix = static_cast<uint8_t>(prefix);
    to.slotBytes = slotBytes;
    AllocateDense(to);
    CopyBytes(to.entries.get(), ch.entries.get(), to.prefix);
    if (to.prefix == ch.prefix && to.slotBytes == ch.slotBytes) {
        std::memcpy(DenseEntry(to, 0), DenseEntry(ch, 0), static_cast<size_t>(ch.count) * Stride(ch));
    } else {
        unsigned char key[MostKeyBytes];
        for (uint32_t i = 0; i < ch.count; ++i) {
            DenseKey(ch, i, key);
            CopyBytes(DenseEntry(to, i), key + to.prefix, keySize_ - to.prefix);
            SetDenseSlot(to, i, DenseSlot(ch, i));
        }
    }
    ch.entries = std::move(to.entries);
    ch.capacity = to.capacity;
    ch.prefix = to.prefix;
    ch.slotBytes = to.slotBytes;
}

