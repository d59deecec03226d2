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
//        4     4  record count: records in the sorted index when the header
//                 was last written (staged records are not counted)
//        8     2  field count n, at most 25
//       10   475  25 field descriptors of 19 bytes; slots n..24 all zero
//      485    27  zero; present only once a record has been written. While
//                 a delete is under way its first 16 bytes hold the delete
//                 mark: tag, the slot being filled, the slot its record
//                 comes from, the number of records before the delete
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
// block. The header's record count is not trusted on reading.
//
// A delete moves a record into the slot it frees and then cuts the file one
// record shorter; cut short by a crash in between, the moved record would
// stand twice. So a delete first writes the delete mark "DEL1" (hole, the
// last indexed slot, N); when a staged record or one over the limit must
// then fill that last indexed slot, the mark becomes "DEL2" (that slot,
// N-1, N); it is cleared once the file is cut. Opening a file that still
// holds N records with the mark set mends it: "DEL1" whose hole does not yet
// hold its source's bytes is a delete that did not happen (the mark goes);
// otherwise the slot left to fill (the source of "DEL1", the slot of "DEL2")
// takes record N-1 and the file is cut. Each step can be done twice over.
//
// Worked example, bottles.f (r = 10, k = 51, gap 2): slot 0 at 512, slot 50
// at 1012, slot 51 at 1024; a file of 1022 bytes holds 51 records, one of
// 1034 bytes 52. A new file is 485 bytes (the header alone); a file that was
// emptied is 512 bytes.
#ifndef QVX_STORE_DATAFILEFORMAT_H
#define QVX_STORE_DATAFILEFORMAT_H

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "record images are little-endian and are read and written as they lie in memory");

constexpr uint32_t DatafileMagic = 0x19730302;
constexpr uint32_t DatafileBlockSize = 512;
constexpr uint32_t DatafileHeaderSize = 485;
constexpr unsigned MaxFieldDescriptors = 25;
constexpr uint32_t DeleteMarkOffset = DatafileHeaderSize;
constexpr uint32_t DeleteMarkStarted = 0x314C4544;  // "DEL1"
constexpr uint32_t DeleteMarkMoving = 0x324C4544;   // "DEL2"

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

constexpr uint32_t RecordsPerBlock(uint32_t recordSize)
{
    return DatafileBlockSize / recordSize;
}

constexpr uint32_t RecordOffset(uint32_t slot, uint32_t recordSize)
{
    return DatafileBlockSize * (1 + slot / RecordsPerBlock(recordSize)) +
           (slot % RecordsPerBlock(recordSize)) * recordSize;
}

constexpr uint32_t RecordsInFileOfSize(uint64_t size, uint32_t recordSize)
{
    if (size < DatafileBlockSize)
        return 0;
    uint64_t rest = size - DatafileBlockSize;
    return static_cast<uint32_t>(rest / DatafileBlockSize * RecordsPerBlock(recordSize) +
                                 rest % DatafileBlockSize / recordSize);
}

// The header of a new file: record count 0, the n descriptors (at most 25),
// zero in the slots after them.
DatafileHeader MakeDatafileHeader(const FieldDescriptor* fields, unsigned count);

#endif
