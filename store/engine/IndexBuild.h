// The record files' key order in memory: building the key order at the open.
// Part of DatafileIndex<T>, included by store/DataFileEngine.h.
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
void DatafileIndex<T>::Clear()
{
    chunks_.clear();
    fences_.clear();
    tree_.clear();
    count_ = 0;
    sorted_ = true;
    cacheValid_ = false;
    lastKeyKnown_ = false;
    build_ = Build();
    dealing_ = Dealing();
}

template <class T>
void DatafileIndex<T>::BeginLoad(uint32_t records, bool dense)
{
    Clear();
    build_.dense = dense;
    build_.records = records;
    build_.mostAside = std::max<uint32_t>(1024, records / 4);
    if (dense)
        build_.entries.reserve(static_cast<size_t>(records) * EntrySize);
    build_.lastKept.resize(KeySize);
    build_.beforeLast.resize(KeySize);
}

template <class T>
void DatafileIndex<T>::BeginPart(uint32_t first, uint32_t total)
{
    BeginLoad(total, false);
    build_.slot = first;
    build_.firstSlot = first;
}

template <class T>
typename DatafileIndex<T>::Loaded DatafileIndex<T>::LoadBlocks(const unsigned char* blocks, uint32_t records)
{
    constexpr uint32_t RecordSize = sizeof(T), PerBlock = RecordsPerBlock(sizeof(T));
    const uint32_t first = build_.slot;
    auto keyOf = [blocks, first](uint32_t slot) {
        const uint32_t i = slot - first;
        return blocks + i / PerBlock * DatafileBlockSize + i % PerBlock * RecordSize;
    };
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
            const unsigned char* before = KeptBeforeLast(keyOf, first);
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
        if (!Unkeep(keyOf, first))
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

template <class T>
void DatafileIndex<T>::SetAside(const unsigned char* key, uint32_t slot)
{
    unsigned char entry[EntrySize];
    SetEntry(entry, key, slot);
    build_.setAside.insert(build_.setAside.end(), entry, entry + EntrySize);
}

template <class T>
bool DatafileIndex<T>::PreviousKeptSlot(uint32_t& slot) const
{
    const Build& b = build_;
    if (!b.anyKept || !b.hasOpen)
        return false;
    if (b.openCount > 1) {
        uint32_t previous = b.lastKeptSlot - 1;
        for (size_t j = b.open.holes.size(); j > 0 && b.open.holes[j - 1] == previous; --j)
            --previous;
        slot = previous;
        return true;
    }
    if (chunks_.empty())
        return false;
    const Compact& c = *chunks_.back().compact;
    slot = c.firstSlot + c.span - 1;
    return true;
}

// A kept record that does not simply follow the last one: the first of a
// chunk, one after slots set aside (which become holes), one that starts
// the next chunk.
template <class T>
void DatafileIndex<T>::Keep(const unsigned char* key, uint32_t slot)
{
    Build& b = build_;
    if (b.hasOpen && (b.openCount >= CompactRun || b.open.holes.size() + (slot - b.lastKeptSlot - 1) > MostHoles))
        CloseCompact();
    if (!b.hasOpen) {
        // The chunk is filled in the room the last one left, and gets its
        // own copy, of the size it needs, when it closes.
        b.open.firstSlot = slot;
        b.open.span = 0;
        b.open.samples.clear();
        b.open.holes.clear();
        b.open.samples.reserve((CompactRun / SampleSpacing + 2) * SampleSize);
        b.open.holes.reserve(MostHoles);
        b.openCount = 0;
        b.hasOpen = true;
        AddSample(b.open, 0, key);
        b.nextSample = slot + SampleSpacing;
    } else {
        for (uint32_t hole = b.lastKeptSlot + 1; hole < slot; ++hole)
            b.open.holes.push_back(hole);
        if (slot >= b.nextSample) {
            AddSample(b.open, slot - b.open.firstSlot, key);
            b.nextSample = slot + SampleSpacing;
        }
    }
    ++b.openCount;
    b.lastKeptSlot = slot;
    b.anyKept = true;
}

// Takes the last kept record out of the kept ones (it is set aside beside a
// record that orders before it); the kept record before it, in the chunk
// being filled or in the chunk before, becomes the last. keyOf gives the
// keys of the slots from first on in the buffer at hand; others are read
// from the file.
template <class T>
template <class KeyOf>
bool DatafileIndex<T>::Unkeep(const KeyOf& keyOf, uint32_t first)
{
    Build& b = build_;
    Compact& c = b.open;
    if (b.openCount <= 1) {
        // The chunk being filled held that record alone: the chunk before
        // is filled on, or nothing is kept any more.
        b.open = Compact();
        b.hasOpen = false;
        b.openCount = 0;
        if (chunks_.empty()) {
            b.anyKept = false;
            return true;
        }
        Chunk& before = chunks_.back();
        b.open = std::move(*before.compact);
        b.openCount = before.count;
        b.hasOpen = true;
        count_ -= before.count;
        chunks_.pop_back();
        fences_.resize(fences_.size() - KeySize);
        b.lastKeptSlot = b.open.firstSlot + b.open.span - 1;
        b.nextSample = b.open.firstSlot + SampleOffset(b.open, SampleCount(b.open) - 1) + SampleSpacing;
    } else {
        const uint32_t removed = b.lastKeptSlot;
        if (SampleCount(c) > 1 && SampleOffset(c, SampleCount(c) - 1) == removed - c.firstSlot) {
            c.samples.resize(c.samples.size() - SampleSize);
            b.nextSample = c.firstSlot + SampleOffset(c, SampleCount(c) - 1) + SampleSpacing;
        }
        uint32_t previous = removed - 1;
        while (!c.holes.empty() && c.holes.back() == previous) {
            c.holes.pop_back();
            --previous;
        }
        --b.openCount;
        b.lastKeptSlot = previous;
    }
    if (b.lastKeptSlot >= first) {
        std::memcpy(b.lastKept.data(), keyOf(b.lastKeptSlot), KeySize);
        return true;
    }
    // Further back than the records at hand: the keys of the slots before
    // are read in runs, as steps back come one after another.
    const uint32_t slot = b.lastKeptSlot;
    if (slot < b.backFirst || slot >= b.backFirst + b.backKeys.size() / KeySize) {
        const uint32_t from = slot >= StepsBack - 1 ? slot - (StepsBack - 1) : 0;
        b.backKeys.resize(static_cast<size_t>(slot - from + 1) * KeySize);
        if (!reader_(from, slot - from + 1, b.backKeys.data())) {
            b.backKeys.clear();
            return false;
        }
        b.backFirst = from;
    }
    std::memcpy(b.lastKept.data(), &b.backKeys[(slot - b.backFirst) * size_t{KeySize}], KeySize);
    return true;
}

template <class T>
const unsigned char* DatafileIndex<T>::FirstKept(uint32_t& slot) const
{
    if (!chunks_.empty()) {
        slot = chunks_.front().compact->firstSlot;
        return Fence(0);
    }
    if (!build_.hasOpen || build_.openCount == 0)
        return nullptr;
    slot = build_.open.firstSlot;
    return SampleKey(build_.open, 0);
}

// The first kept record of a part leaves its chunk, whose run then starts
// at the next kept slot (its key read from the file unless sampled).
template <class T>
bool DatafileIndex<T>::DropFirstKept(const KeyReader& reader)
{
    Build& b = build_;
    const bool open = chunks_.empty();
    Compact& c = open ? b.open : *chunks_.front().compact;
    uint32_t& count = open ? b.openCount : chunks_.front().count;
    if (count == 1) {
        if (open) {
            b.open = Compact();
            b.hasOpen = false;
            b.openCount = 0;
            b.anyKept = false;
        } else {
            --count_;
            chunks_.erase(chunks_.begin());
            fences_.erase(fences_.begin(), fences_.begin() + KeySize);
        }
        return true;
    }
    uint32_t next = c.firstSlot + 1;
    size_t holes = 0;
    while (holes < c.holes.size() && c.holes[holes] == next) {
        ++next;
        ++holes;
    }
    const uint32_t shift = next - c.firstSlot;
    std::vector<unsigned char> samples;
    samples.reserve(c.samples.size());
    unsigned char key[KeySize];
    uint32_t i = 0;
    while (i < SampleCount(c) && SampleOffset(c, i) < shift)
        ++i;
    if (i < SampleCount(c) && SampleOffset(c, i) == shift)
        std::memcpy(key, SampleKey(c, i++), KeySize);
    else if (!reader(next, 1, key))
        return false;
    Compact shifted;
    shifted.samples.swap(samples);
    AddSample(shifted, 0, key);
    for (; i < SampleCount(c); ++i)
        AddSample(shifted, SampleOffset(c, i) - shift, SampleKey(c, i));
    c.samples.swap(shifted.samples);
    c.holes.erase(c.holes.begin(), c.holes.begin() + static_cast<std::ptrdiff_t>(holes));
    c.firstSlot = next;
    --count;
    if (!open) {
        c.span -= shift;
        --count_;
        SetFence(0, key);
    }
    return true;
}

template <class T>
typename DatafileIndex<T>::Loaded DatafileIndex<T>::Join(DatafileIndex& part)
{
    Build& a = build_;
    Build& b = part.build_;
    // Keys at hand come from the file: the records of the parts are gone.
    const unsigned char none[KeySize] = {};
    auto noKeys = [&none](uint32_t) -> const unsigned char* { return none; };
    unsigned char first[KeySize];
    uint32_t firstSlot = 0;
    while (a.anyKept) {
        const unsigned char* kept = part.FirstKept(firstSlot);
        if (kept == nullptr || Compare(kept, a.lastKept.data()) >= 0)
            break;
        std::memcpy(first, kept, KeySize);
        SetAside(a.lastKept.data(), a.lastKeptSlot);
        if (!Unkeep(noKeys, UINT32_MAX))
            return Loaded::ReadFailed;
        if (a.anyKept && Compare(first, a.lastKept.data()) < 0) {
            SetAside(first, firstSlot);
            // A key it needs is read through this index's reader, which reports.
            if (!part.DropFirstKept(reader_))
                return Loaded::ReadFailed;
        }
    }
    if (part.FirstKept(firstSlot) != nullptr) {
        CloseCompact();
        for (size_t i = 0; i < part.chunks_.size(); ++i)
            AppendChunk(std::move(part.chunks_[i]), part.Fence(i));
        part.chunks_.clear();
        a.open = std::move(b.open);
        a.openCount = b.openCount;
        a.hasOpen = b.hasOpen;
        a.lastKeptSlot = b.lastKeptSlot;
        a.nextSample = b.nextSample;
        a.lastKept = b.lastKept;
        a.anyKept = true;
    }
    // The part's records set aside stay where they are, dealt out at the end.
    b.joinedAside.push_back(std::move(b.setAside));
    for (std::vector<unsigned char>& aside : b.joinedAside) {
        a.joinedBytes += aside.size();
        if (!aside.empty())
            a.joinedAside.push_back(std::move(aside));
    }
    a.slot = b.slot;
    return (a.setAside.size() + a.joinedBytes) / EntrySize > a.mostAside ? Loaded::OutOfOrder : Loaded::Yes;
}

template <class T>
void DatafileIndex<T>::CloseCompact()
{
    Build& b = build_;
    if (!b.hasOpen)
        return;
    Chunk chunk;
    chunk.count = b.openCount;
    chunk.compact = std::make_unique<Compact>();
    Compact& c = *chunk.compact;
    c.firstSlot = b.open.firstSlot;
    c.span = b.lastKeptSlot - b.open.firstSlot + 1;
    c.samples.assign(b.open.samples.begin(), b.open.samples.end());
    c.holes.assign(b.open.holes.begin(), b.open.holes.end());
    AppendChunk(std::move(chunk), SampleKey(c, 0));
    b.hasOpen = false;
}

template <class T>
void DatafileIndex<T>::AppendChunk(Chunk chunk, const unsigned char* fence)
{
    count_ += chunk.count;
    chunks_.push_back(std::move(chunk));
    fences_.insert(fences_.end(), fence, fence + KeySize);
}

template <class T>
void DatafileIndex<T>::EndLoad()
{
    const uint32_t n = BeginDealing();
    FindChunks(0, n);
    EndDealing();
}

#endif
