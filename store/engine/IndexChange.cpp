// The record files' key order in memory: inserting and erasing. Part of KeyOrder.
//
// A change moves the entries of one chunk only, and keeps the fences true:
// an insertion at the boundary of two chunks goes to the end of the earlier
// one when it orders before the later one's fence, else to the front of the
// later one. A compact chunk that a change cannot keep becomes dense.
#include "store/engine/KeyOrder.h"

bool KeyOrder::PrepareErase(uint32_t position)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    const Chunk& ch = chunks_[chunk];
    if (ch.compact && ch.compact->holes.size() >= MostHoles)
        return Expand(chunk);
    return Ready(chunk);
}

bool KeyOrder::PrepareSetSlot(uint32_t position)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    if (!Ready(chunk))
        return false;
    // A pending record alone with its key takes its new slot where it
    // stands; a run's record leaves the run.
    const Chunk& ch = chunks_[chunk];
    uint32_t index = 0, runOffset = 0;
    if (ch.compact && !ch.compact->pending.empty() && PendingAtOffset(*ch.compact, offset, index, runOffset) &&
        KeyAlone(*ch.compact, index))
        return true;
    return Expand(chunk);
}

void KeyOrder::Erase(uint32_t position)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    Chunk& ch = chunks_[chunk];
    if (ch.compact) {
        Compact& c = *ch.compact;
        uint32_t index = 0, runOffset = offset;
        if (!c.pending.empty() && PendingAtOffset(c, offset, index, runOffset)) {
            c.pending.erase(c.pending.begin() + index * std::ptrdiff_t{entrySize_},
                            c.pending.begin() + (index + 1) * std::ptrdiff_t{entrySize_});
            c.places.erase(c.places.begin() + index);
            if (c.pending.empty()) {
                c.pending = std::vector<unsigned char>();
                c.places = std::vector<Place>();
                c.placed = false;
            }
        } else {
            const uint32_t slot = CompactSlot(c, runOffset);
            if (slot + 1 == c.firstSlot + c.span)
                EndRunBefore(c, slot);
            else
                c.holes.insert(std::lower_bound(c.holes.begin(), c.holes.end(), slot), slot);
        }
        for (Place& place : c.places)
            place.offset -= place.offset > offset ? 1 : 0;
    } else {
        unsigned char* at = DenseEntry(ch, offset);
        std::memmove(at, at + Stride(ch), static_cast<size_t>(ch.count - offset - 1) * Stride(ch));
        // Room a burst of deletions left is given back.
        if (ch.capacity - (ch.count - 1) >= 4 * Slack)
            Relayout(ch, ch.prefix, ch.slotBytes, ch.count - 1 + Slack);
    }
    --ch.count;
    --count_;
    if (position == count_)
        lastKeyKnown_ = false;
    if (ch.count == 0)
        RemoveChunk(chunk);
    else
        AddToCount(chunk, -1);
}

void KeyOrder::SetSlot(uint32_t position, uint32_t slot)
{
    size_t chunk;
    uint32_t offset;
    Locate(position, chunk, offset);
    Chunk& ch = chunks_[chunk];
    if (ch.compact) {
        // A pending record alone with its key: it stays where it stands.
        Compact& c = *ch.compact;
        uint32_t index = 0, runOffset = 0;
        PendingAtOffset(c, offset, index, runOffset);
        std::memcpy(PendingEntry(c, index) + keySize_, &slot, sizeof slot);
        return;
    }
    if (SlotBytesFor(slot) > ch.slotBytes)
        Relayout(ch, ch.prefix, SlotBytesFor(slot), ch.capacity);
    SetDenseSlot(ch, offset, slot);
}

size_t KeyOrder::ChunkOfKey(const unsigned char* key) const
{
    const size_t before = FencesBefore(key, true);
    return before == 0 ? 0 : before - 1;
}

bool KeyOrder::PrepareBatch(size_t count, const EntryAt& entryAt, std::vector<Place>* places)
{
    if (!sorted_ || count_ == 0 || count == 0)
        return true;
    if (!lastKeyKnown_) {
        if (!KeyAt(count_ - 1, lastKey_.data()))
            return false;
        lastKeyKnown_ = true;
    }
    // Records after the last one keep a compact last chunk compact while
    // they continue its run slot after slot; any other insertion needs its
    // chunk dense, unless it may wait pending there.
    const size_t tail = chunks_.size() - 1;
    uint32_t next = 0;
    bool tailRuns = false;
    if (const Compact* c = chunks_[tail].compact.get(); c != nullptr && c->pending.empty()) {
        next = c->firstSlot + c->span;
        tailRuns = true;
    }
    // The entries of one chunk come together: how many of them wait so far.
    size_t waitingChunk = chunks_.size();
    uint32_t waiting = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = entryAt(i);
        if (Compare(entry, lastKey_.data()) >= 0) {
            if (tailRuns && EntrySlot(entry) == next) {
                ++next;
                continue;
            }
            tailRuns = false;
            if (!Expand(tail))
                return false;
            continue;
        }
        const size_t chunk = ChunkOfKey(entry);
        if (chunk == tail)
            tailRuns = false;
        if (chunk != waitingChunk) {
            waitingChunk = chunk;
            waiting = 0;
        }
        if (places != nullptr && MayWait(chunk, entry, count_, waiting + 1)) {
            // Placed among the run now, beside the records waiting there
            // already: inserting it then reads nothing.
            Place place;
            if ((waiting == 0 && !Ready(chunk)) || !RunPlace(*chunks_[chunk].compact, entry, place))
                return false;
            places->push_back(place);
            ++waiting;
            continue;
        }
        if (places != nullptr) {
            // Those of its chunk that were to wait go in with it.
            places->resize(places->size() - waiting);
            waiting = 0;
        }
        if (!Expand(chunk))
            return false;
    }
    return true;
}

bool KeyOrder::InsertBatch(size_t count, const EntryAt& entryAt)
{
    std::vector<Place> places;
    if (!PrepareBatch(count, entryAt, &places))
        return false;
    const uint32_t firstNew = count_;
    size_t nextPlace = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = entryAt(i);
        if (sorted_ && count_ > 0 && lastKeyKnown_ && Compare(entry, lastKey_.data()) < 0) {
            const size_t chunk = ChunkOfKey(entry);
            Chunk& ch = chunks_[chunk];
            if (MayWait(chunk, entry, firstNew, 1)) {
                // Its slot follows every other in the chunk: in (key, slot)
                // order it stands after the equal keys, as inserted now.
                Compact& c = *ch.compact;
                uint32_t at = 0;
                while (at < PendingCount(c) && Compare(PendingEntry(c, at), entry) <= 0)
                    ++at;
                c.pending.insert(c.pending.begin() + at * std::ptrdiff_t{entrySize_}, entry, entry + entrySize_);
                Place place = places[nextPlace++];
                place.offset += at;
                for (uint32_t later = at; later < c.places.size(); ++later)
                    ++c.places[later].offset;
                c.places.insert(c.places.begin() + at, place);
                c.placed = true;
                ++ch.count;
                ++count_;
                if (chunk == 0 && Compare(entry, Fence(0)) < 0)
                    SetFence(0, entry);
                AddToCount(chunk, 1);
                continue;
            }
        }
        uint32_t at = 0;
        UpperBound(entry, at);
        Insert(at, entry, EntrySlot(entry));
    }
    return true;
}

bool KeyOrder::PrepareAppend()
{
    if (count_ == 0)
        return true;
    if (sorted_ && !lastKeyKnown_) {
        if (!KeyAt(count_ - 1, lastKey_.data()))
            return false;
        lastKeyKnown_ = true;
    }
    return Expand(chunks_.size() - 1);
}

bool KeyOrder::Insert(uint32_t position, const unsigned char* key, uint32_t slot)
{
    if (sorted_ && count_ > 0 && position == count_) {
        if (!lastKeyKnown_) {
            if (!KeyAt(count_ - 1, lastKey_.data()))
                return false;
            lastKeyKnown_ = true;
        }
        if (Compare(key, lastKey_.data()) < 0)
            sorted_ = false;
    }
    if (chunks_.empty()) {
        AppendChunk(PackDense(nullptr, 0, Slack), key);
        RebuildCounts();
    }
    size_t chunk;
    uint32_t offset;
    if (position == count_) {
        chunk = chunks_.size() - 1;
        offset = chunks_[chunk].count;
    } else {
        Locate(position, chunk, offset);
        // At the boundary of two chunks a key before the later one's fence
        // ends the earlier one: the chunk a search of the key looks in, and
        // the one made ready for it.
        if (sorted_ && offset == 0 && chunk > 0 && Compare(key, Fence(chunk)) < 0) {
            --chunk;
            offset = chunks_[chunk].count;
        }
    }
    Chunk& ch = chunks_[chunk];
    bool extended = false;
    // A run grows at the end of the index only.
    const bool runs = sorted_ && chunk + 1 == chunks_.size() && ch.compact && ch.compact->pending.empty() &&
                      offset == ch.count && slot == ch.compact->firstSlot + ch.compact->span;
    if (runs && ch.count >= CompactRun) {
        // A record following a full run in the file and in key order starts
        // the next run: a compact chunk stays small to make dense.
        Chunk next;
        next.count = 1;
        next.compact = std::make_unique<Compact>();
        next.compact->firstSlot = slot;
        next.compact->span = 1;
        AddSample(*next.compact, 0, key);
        AppendChunk(std::move(next), key);
        RebuildCounts();
        CopyBytes(lastKey_.data(), key, keySize_);
        lastKeyKnown_ = true;
        return true;
    }
    if (runs) {
        // A record following the run in the file and in key order: the run grows.
        Compact& c = *ch.compact;
        if (c.span >= SampleOffset(c, SampleCount(c) - 1) + SampleSpacing)
            AddSample(c, c.span, key);
        ++c.span;
        ++ch.count;
        extended = true;
    } else {
        if (!Expand(chunk))
            return false;
        InsertDense(chunk, offset, key, slot);
    }
    ++count_;
    if (offset == 0)
        SetFence(chunk, key);
    if (position == count_ - 1 && sorted_) {
        CopyBytes(lastKey_.data(), key, keySize_);
        lastKeyKnown_ = true;
    }
    if (!extended && chunks_[chunk].count > MostDense)
        SplitChunk(chunk);
    else
        AddToCount(chunk, 1);
    return true;
}

void KeyOrder::InsertDense(size_t chunk, uint32_t offset, const unsigned char* key, uint32_t slot)
{
    Chunk& ch = chunks_[chunk];
    if (ch.count == 0) {
        // An empty chunk takes the whole key as its prefix.
        ch.prefix = keySize_;
        ch.slotBytes = SlotBytesFor(slot);
        ch.capacity = std::max(ch.capacity, Slack);
        AllocateDense(ch);
        CopyBytes(ch.entries.get(), key, keySize_);
    }
    const uint32_t prefix = SharedBytes(ch.entries.get(), key, ch.prefix);
    const uint8_t slotBytes = std::max(ch.slotBytes, SlotBytesFor(slot));
    // Grown a little at a time: a chunk's memory stays close to its entries.
    if (prefix < ch.prefix || slotBytes > ch.slotBytes || ch.count == ch.capacity)
        Relayout(ch, prefix, slotBytes, ch.count == ch.capacity ? ch.capacity + Slack : ch.capacity);
    unsigned char* at = DenseEntry(ch, offset);
    const uint32_t stride = Stride(ch);
    std::memmove(at + stride, at, static_cast<size_t>(ch.count - offset) * stride);
    CopyBytes(at, key + ch.prefix, keySize_ - ch.prefix);
    ++ch.count;
    SetDenseSlot(ch, offset, slot);
}

void KeyOrder::SplitChunk(size_t chunk)
{
    Chunk& ch = chunks_[chunk];
    const uint32_t keep = ch.count / 2, moved = ch.count - keep;
    // Each half keeps the longest prefix its own keys share.
    std::vector<unsigned char> entries = UnpackDense(ch);
    ch = Chunk();
    Chunk second = PackDense(&entries[keep * size_t{entrySize_}], moved, moved + Slack);
    ch = PackDense(entries.data(), keep, keep + Slack);
    std::vector<unsigned char> fence(&entries[keep * size_t{entrySize_}], &entries[keep * size_t{entrySize_}] + keySize_);
    entries = std::vector<unsigned char>();
    chunks_.insert(chunks_.begin() + chunk + 1, std::move(second));
    fences_.insert(fences_.begin() + (chunk + 1) * keySize_, fence.begin(), fence.end());
    RebuildCounts();
}

void KeyOrder::RemoveChunk(size_t chunk)
{
    chunks_.erase(chunks_.begin() + chunk);
    fences_.erase(fences_.begin() + chunk * keySize_, fences_.begin() + (chunk + 1) * keySize_);
    RebuildCounts();
}

size_t KeyOrder::MemoryUsed() const
{
    size_t bytes = chunks_.capacity() * sizeof(Chunk) + fences_.capacity() + tree_.capacity() * 4;
    for (const Chunk& ch : chunks_) {
        if (ch.entries)
            bytes += DenseBytes(ch);
        if (ch.compact) {
            const Compact& c = *ch.compact;
            bytes += sizeof(Compact) + c.holes.capacity() * 4 + c.samples.capacity() + c.pending.capacity() +
                     c.places.capacity() * sizeof(Place);
        }
    }
    return bytes;
}

