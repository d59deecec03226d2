/*
 * Builds the header of a new record file and encodes and checks the marks and batch plans that
 * deletes write past the header, so that an open can tell a delete cut short from stray bytes. A
 * mark is four little-endian 32-bit fields and a CRC-32 of those 16 bytes. It is accepted only
 * when that check matches and its fields have a shape a delete or batch could write. A batch
 * plan's check covers the mark's fields and then the entries, tying the plan to its mark.
 */
#include "store/engine/DatafileFormat.h"

#include <cstring>

DatafileHeader MakeDatafileHeader(const FieldDescriptor* fields, unsigned count)
{
    DatafileHeader header;
    // The zero fill leaves the descriptor slots past count all zero, as the format requires.
    std::memset(&header, 0, sizeof header);
    // More than 25 descriptors are silently cut to 25, all the header has room for.
    if (count > MaxFieldDescriptors)
        count = MaxFieldDescriptors;
    header.magic = DatafileMagic;
    header.recordCount = 0;
    header.fieldCount = static_cast<uint16_t>(count);
    if (count > 0)
        std::memcpy(header.fields, fields, count * sizeof(FieldDescriptor));
    return header;
}

namespace {

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320), a
// byte at a time through a table: a delete computes one for its mark.
constexpr std::array<uint32_t, 256> Crc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        table[n] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> Crc32Bytes = Crc32Table();

uint32_t Crc32(const unsigned char* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = Crc32Bytes[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

constexpr size_t DeleteMarkFieldsSize = 16;

// The four fields, each little-endian, in layout order.
std::array<unsigned char, DeleteMarkFieldsSize> DeleteMarkFields(const DeleteMark& mark)
{
    std::array<unsigned char, DeleteMarkFieldsSize> bytes{};
    const uint32_t fields[4] = {mark.tag, mark.slot, mark.from, mark.records};
    // Copying the host array gives little-endian bytes only because the header asserts a
    // little-endian build.
    std::memcpy(bytes.data(), fields, sizeof fields);
    return bytes;
}

// Whether a slot can be the last indexed one of a file of that many records
// under that limit: records beyond it are staged ones within the limit, or
// records over the limit behind a full index.
bool CanBeLastIndexed(uint32_t slot, uint32_t records, uint32_t limit)
{
    // With 3 records under limit 5, slots 0..2 qualify; with 4 records under limit 3, only slot 2
    // does.
    return slot < records && slot < limit && (records <= limit || slot == limit - 1);
}

// The shapes a delete writes (layout comment in the header).
bool DeleteMarkHasAShapeOfADelete(const DeleteMark& mark, uint32_t records, uint32_t limit)
{
    // Zero records is rejected before records - 1 is taken, which would otherwise wrap.
    if (mark.records != records || records == 0)
        return false;
    const uint32_t lastSlot = records - 1;
    switch (mark.tag) {
    case DeleteMarkStarted:
        // DEL1 (0, 2, 3): from 2 can be last indexed and slot 0 < 2; equal slot and from are
        // allowed only when from is the last slot.
        return CanBeLastIndexed(mark.from, records, limit) && mark.slot <= mark.from &&
               (mark.from == lastSlot || mark.slot < mark.from);
    case DeleteMarkMoving:
        return mark.from == lastSlot && mark.slot < lastSlot &&
               CanBeLastIndexed(mark.slot, records, limit);
    default:
        return false;
    }
}

}  // namespace

DeleteMarkBytes EncodeDeleteMark(const DeleteMark& mark)
{
    DeleteMarkBytes bytes{};
    const auto fields = DeleteMarkFields(mark);
    const uint32_t check = Crc32(fields.data(), fields.size());
    std::memcpy(bytes.data(), fields.data(), fields.size());
    std::memcpy(bytes.data() + fields.size(), &check, sizeof check);
    return bytes;
}

namespace {

// The mark the bytes hold when its check value is good.
bool CheckedDeleteMark(const unsigned char* bytes, uint32_t length, DeleteMark& mark)
{
    // A short buffer fails with mark untouched.
    if (length < DeleteMarkSize)
        return false;
    uint32_t fields[4];
    std::memcpy(fields, bytes, sizeof fields);
    mark = DeleteMark{fields[0], fields[1], fields[2], fields[3]};
    const DeleteMarkBytes expected = EncodeDeleteMark(mark);
    // Re-encoding the decoded fields and comparing all 20 bytes checks the CRC.
    return std::memcmp(expected.data(), bytes, DeleteMarkSize) == 0;
}

}  // namespace

bool TrustedDeleteMark(const unsigned char* bytes, uint32_t length, uint32_t records,
                       uint32_t limit, DeleteMark& mark)
{
    DeleteMark read;
    if (!CheckedDeleteMark(bytes, length, read) || !DeleteMarkHasAShapeOfADelete(read, records, limit))
        return false;
    mark = read;
    return true;
}

bool TrustedBatchMark(const unsigned char* bytes, uint32_t length, uint32_t limit, DeleteMark& mark)
{
    DeleteMark read;
    // from >= records is tested first, so records - from cannot wrap in the last test.
    if (!CheckedDeleteMark(bytes, length, read) || read.tag != DeleteMarkBatch || read.from >= read.records ||
        read.records > limit || read.slot == 0 || read.slot > read.records - read.from)
        return false;
    mark = read;
    return true;
}

uint32_t BatchPlanSize(uint32_t entries, uint32_t recordSize)
{
    // Each entry is a 4-byte slot plus one record, and 4 more bytes hold the check: 3 entries of
    // 10-byte records take 46 bytes.
    return entries * (4 + recordSize) + 4;
}

std::vector<unsigned char> EncodeBatchPlan(const DeleteMark& mark, const std::vector<BatchPlanEntry>& entries,
                                           uint32_t recordSize)
{
    const auto fields = DeleteMarkFields(mark);
    std::vector<unsigned char> bytes(BatchPlanSize(static_cast<uint32_t>(entries.size()), recordSize));
    unsigned char* at = bytes.data();
    for (const BatchPlanEntry& entry : entries) {
        std::memcpy(at, &entry.slot, 4);
        std::memcpy(at + 4, entry.record, recordSize);
        at += 4 + recordSize;
    }
    // The check covers the mark too: a plan left from another batch fails it.
    std::vector<unsigned char> checked(fields.begin(), fields.end());
    checked.insert(checked.end(), bytes.data(), at);
    const uint32_t check = Crc32(checked.data(), checked.size());
    std::memcpy(at, &check, 4);
    return bytes;
}

BatchPlanEntry BatchPlanEntryAt(const unsigned char* plan, uint32_t k, uint32_t recordSize)
{
    // size_t{k} widens before the multiply, so the offset is not computed in 32 bits.
    const unsigned char* at = plan + size_t{k} * (4 + recordSize);
    // The record points into the plan bytes and stays valid only while they do.
    BatchPlanEntry entry{0, at + 4};
    std::memcpy(&entry.slot, at, 4);
    return entry;
}

bool WholeBatchPlan(const DeleteMark& mark, const unsigned char* bytes, uint32_t recordSize)
{
    // The length leaves out the 4-byte check that follows the entries.
    const uint32_t length = BatchPlanSize(mark.slot, recordSize) - 4;
    const auto fields = DeleteMarkFields(mark);
    std::vector<unsigned char> checked(fields.begin(), fields.end());
    checked.insert(checked.end(), bytes, bytes + length);
    uint32_t check = 0;
    std::memcpy(&check, bytes + length, 4);
    if (Crc32(checked.data(), checked.size()) != check)
        return false;
    // A plan naming a slot at or past the records left (from) is not whole.
    for (uint32_t k = 0; k < mark.slot; ++k)
        if (BatchPlanEntryAt(bytes, k, recordSize).slot >= mark.from)
            return false;
    return true;
}
