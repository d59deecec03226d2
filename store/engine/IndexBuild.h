// The record files' key order in memory: building the key order at the
// open, and the keys of a run of records copied out of the file's blocks.
// Part of DatafileIndex<T>, compiled for each record type
// (store/CMakeLists.txt); what it keeps and sets aside is KeyOrder's
// (IndexKeep.cpp).
//
// The open reads the file's keys once, in slot order. A run of slots in key
// order becomes compact chunks; a record out of order is set aside, pending
// in the chunk it belongs to (IndexDealing.h), or the whole index is built
// dense when too many are (IndexSort.h). Built in one part or in several on
// threads, the key order is the same: by key, equal keys by slot.
#ifndef QVX_STORE_ENGINE_INDEXBUILD_H
#define QVX_STORE_ENGINE_INDEXBUILD_H

#include "store/engine/DatafileIndex.h"

template <class T>
typename DatafileIndex<T>::Loaded DatafileIndex<T>::LoadBlocks(const unsigned char* blocks, uint32_t records)
{
    constexpr uint32_t RecordSize = sizeof(T), PerBlock = RecordsPerBlock(sizeof(T));
    const uint32_t first = build_.slot;
    // KeysAtHand::Of with the record size a constant, for the loops over
    // every record; hand serves the rare steps back, out of line.
    auto keyOf = [blocks, first](uint32_t slot) {
        const uint32_t i = slot - first;
        return blocks + i / PerBlock * DatafileBlockSize + i % PerBlock * RecordSize;
    };
    const KeysAtHand hand{blocks, first, RecordSize, PerBlock};
    build_.slot += records;
    if (build_.dense) {
        size_t at = build_.entries.size();
        build_.entries.resize(at + static_cast<size_t>(records) * EntrySize);
        for (uint32_t slot = first; slot < first + records; ++slot, at += EntrySize)
            SetEntry(&build_.entries[at], keyOf(slot), slot);
        return Loaded::Yes;
    }
    Build& b = build_;
    const unsigned char* last = b.anyKept ? b.lastKept.data() : nullptr;
    // The last kept key as numbers, for the types that have them: a date
    // led key as its date (stored and in calendar order) and the rest.
    struct Numbers {
        uint64_t high = 0, low = 0;
        uint32_t date = 0;
    };
    // before: the numbers of a key whose date's calendar order may be reused.
    auto numbersOf = [](const unsigned char* key, const Numbers* before) {
        Numbers n;
        if constexpr (HasKeyValue<T>::value) {
            n.high = T::KeyValue(key);
        } else if constexpr (HasKeyDate<T>::value) {
            n.date = T::KeyDate(key);
            n.high = before != nullptr && n.date == before->date ? before->high : ChronologicalDate(n.date);
            n.low = T::KeyAfterDate(key);
        }
        return n;
    };
    Numbers lastNumbers;
    if (last != nullptr)
        lastNumbers = numbersOf(last, nullptr);
    // Whether a key does not order before the last kept one.
    auto inOrder = [&](const unsigned char* key, const Numbers& numbers) {
        if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
            return numbers.high != lastNumbers.high ? numbers.high > lastNumbers.high
                                                     : numbers.low >= lastNumbers.low;
        } else {
            return Compare(key, last) >= 0;
        }
    };
    // Whether a key does not order before another.
    auto inOrderOf = [&](const unsigned char* key, const Numbers& numbers, const unsigned char* other) {
        if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
            const Numbers o = numbersOf(other, &numbers);
            return numbers.high != o.high ? numbers.high > o.high : numbers.low >= o.low;
        } else {
            return Compare(key, other) >= 0;
        }
    };
    // Records set aside below the kept one that run in order, up to here;
    // and the slot before which the rule of setting aside the kept one holds
    // again (for records taken again).
    uint32_t inOrderBelow = 0, oldRuleUntil = 0;
    // The run's state, held here while the loop runs.
    uint32_t openCount = b.openCount, lastKeptSlot = b.lastKeptSlot, nextSample = b.nextSample;
    auto store = [&] {
        b.openCount = openCount;
        b.lastKeptSlot = lastKeptSlot;
        b.nextSample = nextSample;
    };
    auto load = [&] {
        openCount = b.openCount;
        lastKeptSlot = b.lastKeptSlot;
        nextSample = b.nextSample;
    };
    const uint32_t end = first + records;
    for (uint32_t slot = first; slot < end;) {
        if (last != nullptr && slot == lastKeptSlot + 1) {
            // Records in order right after the last kept one: the run grows,
            // up to the next sample or the chunk's end. A block at a time,
            // whose records lie side by side.
            const uint32_t stop = std::min(end, slot + (CompactRun - openCount));
            uint32_t at = slot;
            while (at < stop) {
                const uint32_t blockEnd = std::min(stop, at + PerBlock - (at - first) % PerBlock);
                const unsigned char* key = keyOf(at);
                // The records up to the next sample checked at once, without
                // a branch each; those of a block that fails are taken one by one.
                if constexpr (HasKeyValue<T>::value || HasKeyDate<T>::value) {
                    const uint32_t quickEnd = std::min(blockEnd, nextSample);
                    if (quickEnd > at) {
                        const unsigned char* k = key;
                        uint64_t previous = HasKeyValue<T>::value ? lastNumbers.high : lastNumbers.low;
                        uint64_t bad = 0;
                        for (uint32_t i = at; i < quickEnd; ++i, k += RecordSize) {
                            uint64_t value = 0;
                            if constexpr (HasKeyValue<T>::value) {
                                value = T::KeyValue(k);
                            } else {
                                value = T::KeyAfterDate(k);
                                bad |= T::KeyDate(k) ^ lastNumbers.date;
                            }
                            bad |= value < previous;
                            previous = value;
                        }
                        if (bad == 0) {
                            (HasKeyValue<T>::value ? lastNumbers.high : lastNumbers.low) = previous;
                            last = k - RecordSize;
                            key = k;
                            at = quickEnd;
                        }
                    }
                }
                for (; at < blockEnd; ++at, key += RecordSize) {
                    if constexpr (HasKeyDate<T>::value && !HasKeyValue<T>::value) {
                        // Most records: the same date, the rest not lower, no sample due.
                        if (at != nextSample && T::KeyDate(key) == lastNumbers.date) {
                            const uint64_t low = T::KeyAfterDate(key);
                            if (low >= lastNumbers.low) {
                                lastNumbers.low = low;
                                last = key;
                                continue;
                            }
                        }
                    }
                    const Numbers numbers = numbersOf(key, &lastNumbers);
                    if (!inOrder(key, numbers))
                        break;
                    if (at == nextSample) {
                        AddSample(b.open, at - b.open.firstSlot, key);
                        nextSample += SampleSpacing;
                    }
                    last = key;
                    lastNumbers = numbers;
                }
                if (at < blockEnd)
                    break;
            }
            openCount += at - slot;
            lastKeptSlot += at - slot;
            slot = at;
            if (slot >= end)
                break;
        }
        const unsigned char* key = keyOf(slot);
        const Numbers numbers = numbersOf(key, &lastNumbers);
        store();
        if (last == nullptr || inOrder(key, numbers)) {
            Keep(key, slot);
            load();
            last = key;
            lastNumbers = numbers;
            b.below = false;
            inOrderBelow = 0;
            ++slot;
            continue;
        }
        if (b.below && slot >= oldRuleUntil) {
            // Another record below the kept one, set aside. When the last
            // few set aside run in order, the kept record is more likely
            // the one out of place: they are taken again, under the rule
            // that sets the kept one aside.
            const unsigned char* before = &b.setAside[b.setAside.size() - EntrySize];
            inOrderBelow = inOrderBelow > 0 && Compare(before, key) <= 0 ? inOrderBelow + 1 : 1;
            SetAside(key, slot);
            if (inOrderBelow == RunBelow) {
                b.setAside.resize(b.setAside.size() - size_t{RunBelow} * EntrySize);
                slot -= RunBelow - 1;
                oldRuleUntil = slot + RunBelow;
                b.below = false;
                inOrderBelow = 0;
                continue;
            }
            if (b.setAside.size() / EntrySize > b.mostAside)
                return Loaded::OutOfOrder;
            ++slot;
            continue;
        }
        // A record that orders before the last kept one: it, or that one,
        // is out of place. Below the kept record before too, it is set
        // aside alone (a record out of place among records in order, or
        // the first of a run of them), and the next ones below are set
        // aside as they come.
        if (slot >= oldRuleUntil) {
            const unsigned char* before = KeptBeforeLast(hand);
            if (before != nullptr && !inOrderOf(key, numbers, before)) {
                SetAside(key, slot);
                b.below = true;
                inOrderBelow = 1;
                if (b.setAside.size() / EntrySize > b.mostAside)
                    return Loaded::OutOfOrder;
                ++slot;
                continue;
            }
        }
        // Otherwise the kept one is set aside, and this one too unless it
        // follows the kept record before; so two neighbouring records out
        // of place (two holes a deletion filled side by side) cannot set
        // aside the whole rest of the file.
        SetAside(last, b.lastKeptSlot);
        if (!Unkeep(hand))
            return Loaded::ReadFailed;
        last = b.anyKept ? b.lastKept.data() : nullptr;
        if (last != nullptr)
            lastNumbers = numbersOf(last, nullptr);
        if (last == nullptr || inOrder(key, numbers)) {
            Keep(key, slot);
            load();
            last = key;
            lastNumbers = numbers;
            ++slot;
            continue;
        }
        SetAside(key, slot);
        load();
        if (b.setAside.size() / EntrySize > b.mostAside)
            return Loaded::OutOfOrder;
        ++slot;
    }
    store();
    const uint32_t seen = b.slot - b.firstSlot;
    if (b.records < SmallFile && seen >= GiveUpAfter && b.setAside.size() / EntrySize > seen / 2)
        return Loaded::OutOfOrder;
    if (last != nullptr && last != b.lastKept.data())
        std::memcpy(b.lastKept.data(), last, KeySize);
    // The kept record before the last, for the next blocks.
    uint32_t beforeSlot = 0;
    if (PreviousKeptSlot(beforeSlot) && beforeSlot >= first) {
        std::memcpy(b.beforeLast.data(), keyOf(beforeSlot), KeySize);
        b.beforeLastSlot = beforeSlot;
        b.beforeLastKnown = true;
    }
    return Loaded::Yes;
}

// Record by record with the lengths constants, the bytes past a block's
// last record passed over: the keys a search reads back from the file pass
// here.
template <class T>
void DatafileIndex<T>::CopyKeys(const unsigned char* bytes, uint32_t first, uint32_t count, unsigned char* keys) const
{
    constexpr uint32_t RecordSize = sizeof(T), PerBlock = RecordsPerBlock(sizeof(T));
    constexpr uint32_t PastBlock = DatafileBlockSize - (PerBlock - 1) * RecordSize;
    uint32_t inBlock = first % PerBlock;
    for (uint32_t i = 0; i < count; ++i, keys += KeySize) {
        std::memcpy(keys, bytes, KeySize);
        if (++inBlock == PerBlock) {
            inBlock = 0;
            bytes += PastBlock;
        } else {
            bytes += RecordSize;
        }
    }
}

#endif
