// The record files' key order in memory: the nearly ordered build at the
// open, what it keeps and what it sets aside. Part of KeyOrder.
//
// The build keeps the records that follow one another in key order, in
// runs of consecutive slots that become compact chunks; a record that
// orders before the last kept one is set aside, or that one is when the
// new one follows the kept record before it. Parts built apart on threads
// join into the same key order one build gives: by key, equal keys by slot.
#include "store/engine/KeyOrder.h"

#include <utility>

KeyOrder::KeyOrder(uint32_t keySize, KeyCompare compare, EntrySort sort, KeyReader reader)
    : keySize_(keySize),
      entrySize_(keySize + 4),
      sampleSize_(4 + keySize),
      compare_(compare),
      sort_(sort),
      reader_(std::move(reader)),
      lastKey_(keySize)
{
}

void KeyOrder::Clear()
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

void KeyOrder::BeginLoad(uint32_t records, bool dense)
{
    Clear();
    build_.dense = dense;
    build_.records = records;
    build_.mostAside = std::max<uint32_t>(1024, records / 4);
    if (dense)
        build_.entries.reserve(static_cast<size_t>(records) * entrySize_);
    build_.lastKept.resize(keySize_);
    build_.beforeLast.resize(keySize_);
}

void KeyOrder::BeginPart(uint32_t first, uint32_t total)
{
    BeginLoad(total, false);
    build_.slot = first;
    build_.firstSlot = first;
}

void KeyOrder::SetAside(const unsigned char* key, uint32_t slot)
{
    unsigned char entry[MostKeyBytes + 4];
    SetEntry(entry, key, slot);
    build_.setAside.insert(build_.setAside.end(), entry, entry + entrySize_);
}

// A kept record that does not simply follow the last one: the first of a
// chunk, one after slots set aside (which become holes), one that starts
// the next chunk.
void KeyOrder::Keep(const unsigned char* key, uint32_t slot)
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
        b.open.samples.reserve((CompactRun / SampleSpacing + 2) * sampleSize_);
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
// being filled or in the chunk before, becomes the last. Keys not at hand
// are read from the file.
bool KeyOrder::Unkeep(const KeysAtHand& keys)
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
        fences_.resize(fences_.size() - keySize_);
        b.lastKeptSlot = b.open.firstSlot + b.open.span - 1;
        b.nextSample = b.open.firstSlot + SampleOffset(b.open, SampleCount(b.open) - 1) + SampleSpacing;
    } else {
        const uint32_t removed = b.lastKeptSlot;
        if (SampleCount(c) > 1 && SampleOffset(c, SampleCount(c) - 1) == removed - c.firstSlot) {
            c.samples.resize(c.samples.size() - sampleSize_);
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
    if (b.lastKeptSlot >= keys.first) {
        CopyBytes(b.lastKept.data(), keys.Of(b.lastKeptSlot), keySize_);
        return true;
    }
    // Further back than the records at hand: the keys of the slots before
    // are read in runs, as steps back come one after another.
    const uint32_t slot = b.lastKeptSlot;
    if (slot < b.backFirst || slot >= b.backFirst + b.backKeys.size() / keySize_) {
        const uint32_t from = slot >= StepsBack - 1 ? slot - (StepsBack - 1) : 0;
        b.backKeys.resize(static_cast<size_t>(slot - from + 1) * keySize_);
        if (!reader_(from, slot - from + 1, b.backKeys.data())) {
            b.backKeys.clear();
            return false;
        }
        b.backFirst = from;
    }
    CopyBytes(b.lastKept.data(), &b.backKeys[(slot - b.backFirst) * size_t{keySize_}], keySize_);
    return true;
}

const unsigned char* KeyOrder::FirstKept(uint32_t& slot) const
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
bool KeyOrder::DropFirstKept(const KeyReader& reader)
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
            fences_.erase(fences_.begin(), fences_.begin() + keySize_);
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
    unsigned char key[MostKeyBytes];
    uint32_t i = 0;
    while (i < SampleCount(c) && SampleOffset(c, i) < shift)
        ++i;
    if (i < SampleCount(c) && SampleOffset(c, i) == shift)
        CopyBytes(key, SampleKey(c, i++), keySize_);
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

KeyOrder::Loaded KeyOrder::Join(KeyOrder& part)
{
    Build& a = build_;
    Build& b = part.build_;
    // Keys at hand come from the file: the records of the parts are gone.
    unsigned char first[MostKeyBytes];
    uint32_t firstSlot = 0;
    while (a.anyKept) {
        const unsigned char* kept = part.FirstKept(firstSlot);
        if (kept == nullptr || Compare(kept, a.lastKept.data()) >= 0)
            break;
        CopyBytes(first, kept, keySize_);
        SetAside(a.lastKept.data(), a.lastKeptSlot);
        if (!Unkeep(KeysAtHand()))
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
    return (a.setAside.size() + a.joinedBytes) / entrySize_ > a.mostAside ? Loaded::OutOfOrder : Loaded::Yes;
}

void KeyOrder::CloseCompact()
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

void KeyOrder::AppendChunk(Chunk chunk, const unsigned char* fence)
{
    count_ += chunk.count;
    chunks_.push_back(std::move(chunk));
    fences_.insert(fences_.end(), fence, fence + keySize_);
}

