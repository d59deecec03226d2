// The record file format: header, field descriptors and slot arithmetic.
//
// A record file is a run of 512-byte blocks. Block 0 holds the header, every
// block after it holds k = floor(512 / r) records of r bytes (r is the size
// of the record type; it is not stored). No record crosses a block boundary:
// the last 512 - k*r bytes of every record block are a gap, zero. All
// integers are little-endian.
//
//   offset  size  header field
//        0     4  magic 0x19730302 (bytes 02 03 73 19)
//        4     4  record count: the records of the file when the header
//                 was last written, but no more than it held at its last
//                 flush; a file left closed counts every record
//        8     2  field count n, at most 25
//       10   475  25 field descriptors of 19 bytes; slots n..24 all zero
//      485    27  zero; present only once a record has been written. While
//                 a delete is under way its first 20 bytes hold the delete
//                 mark (below)
//
//   offset  size  field descriptor
//        0    16  name, ASCII, NUL-filled
//       16     1  type: 0 unsigned, 1 text, 2 double, 3 bool, 4 raw
//       17     1  width in bytes
//       18     1  zero
//
// Records fill the slots 0..N-1 without holes, in the order they were added
// (a deletion moves the last record into the hole); the key order lives only
// in memory. Slot s lies at 512 * (1 + s / k) + (s % k) * r. N comes from the
// file size S: 0 below 512, else (S-512)/512 * k + ((S-512) % 512) / r, so a
// partial record is not counted and a size inside a gap counts the whole
// block. The header's record count is not trusted on reading, but for one
// thing: past it the first slot of zeros, a write a power cut lost, and all
// after it are cut off on opening.
//
// The delete mark. A delete moves a record into the slot it frees and then
// cuts the file one record shorter; cut short by a crash in between, the
// moved record would stand twice. So a delete first writes the mark, and
// clears it (20 zero bytes) once the file is cut:
//
//   offset  size  delete mark field
//      485     4  tag: "DEL1" or "DEL2"
//      489     4  slot: DEL1 the hole; DEL2 the slot being filled
//      493     4  from: DEL1 the last indexed slot; DEL2 the last slot, N-1
//      497     4  records: N, the records in the file when the delete began
//      501     4  check: CRC-32 (that of zlib and PNG) of bytes 485..500
//
// With L the file's record limit and "last" the last indexed slot: beyond
// last lie records staged by Put (N <= L) or records kept over the limit
// (then last = L-1). The delete writes
//   DEL1 (hole, last, N) when the hole is not last, or when nothing lies
//        beyond it (hole = last = N-1): last fills the hole;
//   DEL2 (last, N-1, N) when record N-1 then fills last: after DEL1, or at
//        once when the hole is last itself.
// For example, deleting slot 0 of a file of 3 records writes DEL1 (0, 2, 3);
// with a fourth record staged, DEL1 (0, 2, 4) and then DEL2 (2, 3, 4);
// deleting slot 2 there writes DEL2 (2, 3, 4) at once. These are the only shapes a delete writes. Opening a file whose mark has
// a good check value, one of these shapes and N equal to the records the
// file holds mends it: a DEL1 whose hole does not yet hold its source's
// bytes is a delete that did not happen; otherwise the slot left to fill
// (the source of DEL1, the slot of DEL2) takes record N-1 and the file is
// cut. Each step can be done twice over. Any other bytes there (a mark of
// another shape, a bad check value, a file already cut) are cleared with
// nothing moved.
//
// The batch mark. A batch of deletes (DeleteAll) works out in memory which
// slots below the new count N' take which records, then writes, each step
// flushed before the next: the mark, then the plan just past the records,
// then the records into their slots, then the cut to N', then the clear.
//
//   offset  size  batch mark field
//      485     4  tag: "DEL3"
//      489     4  slot: h, the slots the plan fills
//      493     4  from: N', the records left
//      497     4  records: N, the records in the file when the batch began
//      501     4  check: as above
//
// The plan starts at slot N's offset: h entries of a 4-byte slot (below N')
// and its record's r bytes, then a CRC-32 of the mark's 16 bytes followed by
// the entries. Opening a file with a good batch mark (N' < N <= L,
// 0 < h <= N - N') and at least N records: a whole plan is carried out again
// and the file cut to N'; a plan cut short (nothing was moved yet) is cut
// off at slot N. A file already cut to N' or less only has the mark cleared.
//
// Worked example, bottles.f (r = 10, k = 51, gap 2): slot 0 at 512, slot 50
// at 1012, slot 51 at 1024; a file of 1022 bytes holds 51 records, one of
// 1034 bytes 52. A new file is 485 bytes (the header alone); a file that was
// emptied is 512 bytes.
#ifndef QVX_STORE_ENGINE_DATAFILEFORMAT_H
#define QVX_STORE_ENGINE_DATAFILEFORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "record images are little-endian and are read and written as they lie in memory");

constexpr uint32_t DatafileMagic = 0x19730302;
constexpr uint32_t DatafileBlockSize = 512;
constexpr uint32_t DatafileHeaderSize = 485;
constexpr unsigned MaxFieldDescriptors = 25;
constexpr uint32_t DeleteMarkOffset = DatafileHeaderSize;
constexpr uint32_t DeleteMarkSize = 20;
constexpr uint32_t DeleteMarkStarted = 0x314C4544;  // "DEL1"
constexpr uint32_t DeleteMarkMoving = 0x324C4544;   // "DEL2"
constexpr uint32_t DeleteMarkBatch = 0x334C4544;    // "DEL3"

// Field types of a descriptor.
enum FieldType : uint8_t {
    FieldUnsigned = 0,
    FieldText = 1,
    FieldDouble = 2,
    FieldBool = 3,
    FieldRaw = 4,
};

struct FieldDescriptor {
    char name[16];
    uint8_t type;
    uint8_t width;
    uint8_t reserved;
};
static_assert(sizeof(FieldDescriptor) == 19, "a field descriptor is 19 bytes");

#pragma pack(push, 1)
struct DatafileHeader {
    uint32_t magic;
    uint32_t recordCount;
    uint16_t fieldCount;
    FieldDescriptor fields[MaxFieldDescriptors];
};
#pragma pack(pop)
static_assert(sizeof(DatafileHeader) == DatafileHeaderSize, "the header is 485 bytes");
static_assert(offsetof(DatafileHeader, magic) == 0, "header layout");
static_assert(offsetof(DatafileHeader, recordCount) == 4, "header layout");
static_assert(offsetof(DatafileHeader, fieldCount) == 8, "header layout");
static_assert(offsetof(DatafileHeader, fields) == 10, "header layout");

// Copies the n bytes of a key, an entry or a record, n a length of the
// file's own (its branches always go the same way), in two moves that may
// overlap: a call to memcpy costs more than the copy of so few bytes.
inline void CopyBytes(unsigned char* to, const unsigned char* from, uint32_t n)
{
    if (n >= 8) {
        if (n > 32) {
            std::memcpy(to, from, n);
        } else if (n > 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + n - 16, from + n - 16, 16);
        } else {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        }
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (uint32_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

constexpr uint32_t RecordsPerBlock(uint32_t recordSize)
{
    return DatafileBlockSize / recordSize;
}

// The offset of a slot's record, for a file of perBlock records a block.
constexpr uint32_t RecordOffsetIn(uint32_t slot, uint32_t recordSize, uint32_t perBlock)
{
    return DatafileBlockSize * (1 + slot / perBlock) + (slot % perBlock) * recordSize;
}

constexpr uint32_t RecordOffset(uint32_t slot, uint32_t recordSize)
{
    return RecordOffsetIn(slot, recordSize, RecordsPerBlock(recordSize));
}

constexpr uint32_t RecordsInFileOfSize(uint64_t size, uint32_t recordSize)
{
    if (size < DatafileBlockSize)
        return 0;
    uint64_t rest = size - DatafileBlockSize;
    return static_cast<uint32_t>(rest / DatafileBlockSize * RecordsPerBlock(recordSize) +
                                 rest % DatafileBlockSize / recordSize);
}

// A delete mark's fields (layout above).
struct DeleteMark {
    uint32_t tag = 0;
    uint32_t slot = 0;
    uint32_t from = 0;
    uint32_t records = 0;
};
using DeleteMarkBytes = std::array<unsigned char, DeleteMarkSize>;

// The 20 bytes of the mark, check value included.
DeleteMarkBytes EncodeDeleteMark(const DeleteMark& mark);

// The mark the bytes hold, when it is one a delete could have been writing
// in a file of that many records under that limit: a good check value and
// one of the shapes above. False for anything else.
bool TrustedDeleteMark(const unsigned char* bytes, uint32_t length, uint32_t records,
                       uint32_t limit, DeleteMark& mark);

// The batch mark the bytes hold, when a batch of deletes could have written
// it in a file under that limit (the shape above, whatever the file holds).
bool TrustedBatchMark(const unsigned char* bytes, uint32_t length, uint32_t limit, DeleteMark& mark);

// A batch's plan: each entry a slot and the record that fills it.
struct BatchPlanEntry {
    uint32_t slot;
    const unsigned char* record;
};
uint32_t BatchPlanSize(uint32_t entries, uint32_t recordSize);
std::vector<unsigned char> EncodeBatchPlan(const DeleteMark& mark, const std::vector<BatchPlanEntry>& entries,
                                           uint32_t recordSize);
// Entry k of a plan's bytes.
BatchPlanEntry BatchPlanEntryAt(const unsigned char* plan, uint32_t k, uint32_t recordSize);
// Whether the bytes (BatchPlanSize long) are the whole plan of the mark:
// its check value good, every slot below the records left.
bool WholeBatchPlan(const DeleteMark& mark, const unsigned char* bytes, uint32_t recordSize);

// The header of a new file: record count 0, the n descriptors (at most 25),
// zero in the slots after them.
DatafileHeader MakeDatafileHeader(const FieldDescriptor* fields, unsigned count);

#endif
