// A record file (RecordFile.h): finding and reading records.
//
// Reads change nothing on the disk. What they keep of the file (the records
// read ahead, picked or spanned, the tail read for a batch) is the disk's
// bytes as this object left them: every write of the object copies itself
// in or drops them, and any other move of the cursor drops what was read
// ahead.
#include "store/engine/RecordFile.h"

#include "base/Errors.h"
#include "platform/PosixFile.h"

#include <cstring>

bool RecordFile::ReadAtPhysicalIndex(uint32_t slot, unsigned char* record)
{
    const uint32_t offset = Offset(slot);
    if (spanRecords_ && !span_.empty() && slot >= spanFirst_) {
        const uint32_t at = offset - Offset(spanFirst_);
        if (at + recordSize_ <= span_.size()) {
            CopyBytes(record, &span_[at], recordSize_);
            return true;
        }
    }
    uint32_t length = recordSize_;
    if (!ReadBytes(offset, record, &length))
        return AddErrorContext(1, "%s", name_.c_str());
    if (length < recordSize_)
        return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
    return true;
}

// A record near the end of the file, read with the rest of its block and
// blocksBefore blocks before it.
bool RecordFile::ReadTail(uint32_t slot, unsigned char* record, uint32_t blocksBefore)
{
    const uint32_t offset = Offset(slot);
    if (tail_.empty() || slot < tailFirst_ ||
        offset + recordSize_ > Offset(tailFirst_) + tail_.size()) {
        const uint32_t block = slot / perBlock_;
        const uint32_t first = (block > blocksBefore ? block - blocksBefore : 0) * perBlock_;
        const uint32_t from = Offset(first);
        const uint32_t blockEnd = DatafileBlockSize * (2 + block);
        const uint32_t to = std::max(offset + recordSize_, std::min(blockEnd, fileSize_));
        tail_.resize(to - from);
        uint32_t length = to - from;
        if (!ReadBytes(from, tail_.data(), &length)) {
            tail_.clear();
            return AddErrorContext(1, "%s", name_.c_str());
        }
        if (length < offset + recordSize_ - from) {
            tail_.clear();
            return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
        }
        tail_.resize(length);
        tailFirst_ = first;
    }
    CopyBytes(record, &tail_[offset - Offset(tailFirst_)], recordSize_);
    return true;
}

// count records of side-by-side slots of one block from slot on.
void RecordFile::CopyIntoReads(uint32_t slot, const unsigned char* records, size_t count)
{
    const uint32_t offset = Offset(slot);
    const size_t bytes = count * recordSize_;
    for (auto [kept, first] : {std::pair<std::vector<unsigned char>*, uint32_t>{&span_, spanFirst_},
                               std::pair<std::vector<unsigned char>*, uint32_t>{&tail_, tailFirst_}}) {
        if (kept->empty() || slot < first)
            continue;
        const uint32_t at = offset - Offset(first);
        if (at < kept->size())
            std::memcpy(&(*kept)[at], records, std::min(bytes, kept->size() - at));
    }
}

bool RecordFile::ReadBytes(uint32_t offset, void* bytes, uint32_t* length) const
{
    if (!file_.ReadAt(offset, bytes, length))
        return false;
    if (!deferring_ || deferred_.empty())
        return true;
    // The deferred records that overlap the bytes read replace them.
    const uint32_t end = offset + *length;
    const uint32_t before = RecordsInFileOfSize(offset, recordSize_);
    for (auto it = deferred_.lower_bound(before > 0 ? before - 1 : 0); it != deferred_.end(); ++it) {
        const uint32_t at = Offset(it->first);
        if (at >= end)
            break;
        const uint32_t from = std::max(at, offset), to = std::min(at + recordSize_, end);
        if (from < to)
            std::memcpy(static_cast<unsigned char*>(bytes) + (from - offset), it->second.data() + (from - at),
                        to - from);
    }
    return true;
}

// The keys of count slots from first on, in one read (the index's reader).
bool RecordFile::ReadSlotKeys(uint32_t first, uint32_t count, unsigned char* keys)
{
    const uint32_t from = Offset(first);
    const uint32_t to = Offset(first + count - 1) + recordSize_;
    const bool held = !span_.empty() && first >= spanFirst_ && to - Offset(spanFirst_) <= span_.size();
    if (!held && to - from > SpanBytes) {
        // A long run (a chunk made dense) is read in pieces of about
        // SpanBytes; the records a search read stay.
        const uint32_t perPiece = std::max(1u, SpanBytes / DatafileBlockSize) * perBlock_;
        std::vector<unsigned char> piece;
        for (uint32_t at = first; at < first + count; at += perPiece) {
            const uint32_t n = std::min(perPiece, first + count - at);
            const uint32_t start = Offset(at);
            const uint32_t end = Offset(at + n - 1) + recordSize_;
            piece.resize(end - start);
            uint32_t length = end - start;
            if (!ReadBytes(start, piece.data(), &length))
                return AddErrorContext(1, "%s", name_.c_str());
            if (length < end - start)
                return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
            index_->CopyKeys(piece.data(), at, n, keys + static_cast<size_t>(at - first) * keySize_);
        }
        return true;
    }
    if (!held) {
        span_.resize(to - from);
        uint32_t length = to - from;
        if (!ReadBytes(from, span_.data(), &length)) {
            span_.clear();
            return AddErrorContext(1, "%s", name_.c_str());
        }
        if (length < to - from) {
            span_.clear();
            return SetError(1, "%s: ReadAt: unexpected EOF", name_.c_str());
        }
        spanFirst_ = first;
        spanRecords_ = true;
    }
    index_->CopyKeys(&span_[from - Offset(spanFirst_)], first, count, keys);
    return true;
}

bool RecordFile::FindPosition(const unsigned char* key, int64_t& found)
{
    uint32_t after = 0;
    if (!index_->UpperBound(key, after))
        return false;
    found = -1;
    if (after == 0)
        return true;
    unsigned char stored[KeyOrder::MostKeyBytes];
    if (!index_->KeyAt(after - 1, stored))
        return false;
    if (compare_(stored, key) == 0)
        found = after - 1;
    return true;
}

bool RecordFile::Find(const unsigned char* key)
{
    if (mark_ != -1 && compare_(currentRecord_.data(), key) == 0) {
        MutexGuard lock(mutex_);
        position_ = static_cast<uint32_t>(mark_);
        return true;
    }
    MutexGuard lock(mutex_);
    ForgetReadAhead();
    spanRecords_ = false;
    // A key that is not there reads no record: the keys held tell.
    int64_t found = -1;
    uint32_t slot = 0;
    unsigned char record[MostRecordBytes];
    bool read = FindPosition(key, found) && found >= 0 &&
                index_->SlotAt(static_cast<uint32_t>(found), slot) && ReadAtPhysicalIndex(slot, record);
    spanRecords_ = false;
    if (!read || compare_(record, key) != 0)
        return false;
    SetCurrent(record);
    position_ = static_cast<uint32_t>(found);
    mark_ = static_cast<int32_t>(found);
    return true;
}

bool RecordFile::Seek(uint32_t position)
{
    if (position >= count_)
        return false;
    MutexGuard lock(mutex_);
    if (position != position_)
        ForgetReadAhead();
    position_ = position;
    return true;
}

// Whether the records at the positions after the cursor lie in the window
// of the file: the next few are looked at, and most must.
bool RecordFile::WorthReadingAhead(uint32_t windowStart, uint32_t windowEnd)
{
    const uint32_t looked = std::min<uint32_t>(16, count_ - position_ - 1);
    if (looked < 4)
        return false;
    uint32_t inside = 0;
    for (uint32_t i = 1; i <= looked; ++i) {
        uint32_t slot = 0;
        if (!index_->PeekSlot(position_ + i, slot))
            continue;
        const uint32_t offset = Offset(slot);
        if (offset >= windowStart && offset + recordSize_ <= windowEnd)
            ++inside;
    }
    return inside * 4 >= looked * 3;
}

// Picks the records of the positions from the cursor's (whose record is at
// slot) on, as many as PickedBytes hold: taken in file order, the records
// between them passed over, a thousand pieces a read; so a whole small file
// read in key order takes a few dozen reads and is never held whole.
// pickedCount_ stays 0 when it picks nothing.
bool RecordFile::PickAhead(uint32_t slot)
{
    pickedCount_ = 0;
    // One read takes a thousand pieces: the records and the stretches between.
    const uint32_t most = std::min({count_ - position_, std::max(1u, PickedBytes / recordSize_), 511u});
    pickedSlots_.resize(most);
    pickedSlots_[0] = slot;
    uint32_t n = 1;
    while (n < most && index_->PeekSlot(position_ + n, pickedSlots_[n]))
        ++n;
    if (n < 2)
        return true;
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return pickedSlots_[a] < pickedSlots_[b]; });
    ahead_.resize(static_cast<size_t>(n) * recordSize_);
    aheadLength_ = 0;
    constexpr size_t MostPieces = 1024;
    platform::ReadPiece pieces[MostPieces];
    size_t used = 0;
    uint32_t start = 0, end = 0;  // of the pieces at hand
    auto read = [&]() {
        uint32_t length = 0;
        if (!file_.ReadPiecesAt(start, pieces, used, &length))
            return AddErrorContext(1, "%s", name_.c_str());
        if (length < end - start)
            return SetError(1, "%s: ReadRecord: unexpected EOF", name_.c_str());
        used = 0;
        return true;
    };
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = order[k], offset = Offset(pickedSlots_[i]);
        if (used + 2 > MostPieces && !read())
            return false;
        if (used == 0)
            start = end = offset;
        if (offset > end)
            pieces[used++] = {nullptr, offset - end};
        pieces[used++] = {&ahead_[i * size_t{recordSize_}], recordSize_};
        end = offset + recordSize_;
    }
    if (!read())
        return false;
    pickedFirst_ = position_;
    pickedCount_ = n;
    return true;
}

// The record under the cursor (at slot): from the read-ahead while reading
// on, which fills it again when the records to come lie side by side.
bool RecordFile::ReadUnderCursor(uint32_t slot, unsigned char* record)
{
    const bool readingOn = lastRead_ >= 0 && position_ == lastRead_ + 1;
    const uint32_t offset = Offset(slot);
    if (!readingOn) {
        aheadLength_ = 0;
        pickedCount_ = 0;
    }
    readOn_ = readingOn ? readOn_ + 1 : 0;
    if (pickedCount_ > 0) {
        const uint32_t i = position_ - pickedFirst_;
        if (position_ >= pickedFirst_ && i < pickedCount_ && pickedSlots_[i] == slot) {
            CopyBytes(record, &ahead_[i * size_t{recordSize_}], recordSize_);
            return true;
        }
        pickedCount_ = 0;
    }
    if (readingOn && (offset < aheadOffset_ || offset + recordSize_ > aheadOffset_ + aheadLength_)) {
        // At most half a byte a record, from 16 KiB to 256 KiB.
        const uint32_t most = ReadAheadSize();
        uint32_t start = offset - offset % DatafileBlockSize;
        uint32_t end = std::min(fileSize_, start + most);
        if (end <= offset || !WorthReadingAhead(start, end)) {
            // A small file whose key order jumps about the slots (articles
            // added as they came), once a long reading on shows.
            start = end = 0;
            if (readOn_ >= PickAfter && fileSize_ <= Offset(0) + PickFileBytes) {
                if (!PickAhead(slot))
                    return false;
                if (pickedCount_ > 0) {
                    CopyBytes(record, ahead_.data(), recordSize_);
                    return true;
                }
            }
        }
        if (end > offset && offset >= start) {
            ahead_.resize(std::max(most, end - start));
            uint32_t length = end - start;
            aheadLength_ = 0;
            if (!ReadBytes(start, ahead_.data(), &length))
                return AddErrorContext(1, "%s", name_.c_str());
            aheadOffset_ = start;
            aheadLength_ = length;
        }
    }
    if (aheadLength_ > 0 && offset >= aheadOffset_ && offset + recordSize_ <= aheadOffset_ + aheadLength_) {
        CopyBytes(record, &ahead_[offset - aheadOffset_], recordSize_);
        return true;
    }
    uint32_t length = recordSize_;
    if (!ReadBytes(offset, record, &length))
        return AddErrorContext(1, "%s", name_.c_str());
    if (length < recordSize_)
        return SetError(1, "%s: ReadRecord: unexpected EOF", name_.c_str());
    return true;
}

bool RecordFile::ReadRecord(unsigned char* record)
{
    MutexGuard lock(mutex_);
    spanRecords_ = false;
    if (mark_ >= 0 && position_ == static_cast<uint32_t>(mark_)) {
        CopyBytes(record, currentRecord_.data(), recordSize_);
        lastRead_ = position_;
        ++position_;
        return true;
    }
    if (position_ >= count_)
        return SetError(1, "%s: attempt to read beyond EOF", name_.c_str());

    unsigned char read[MostRecordBytes];
    uint32_t slot = 0;
    if (!index_->SlotAt(position_, slot))
        return AddErrorContext(1, "Read %s", name_.c_str());
    if (!ReadUnderCursor(slot, read)) {
        lastRead_ = -1;
        return false;
    }
    SetCurrent(read);
    mark_ = static_cast<int32_t>(position_);
    lastRead_ = position_;
    ++position_;
    CopyBytes(record, read, recordSize_);
    return true;
}

bool RecordFile::GetKey(uint32_t slot, unsigned char* key) const
{
    if (slot >= count_)
        return false;
    uint32_t length = keySize_;
    return ReadBytes(Offset(slot), key, &length) && length == keySize_;
}
