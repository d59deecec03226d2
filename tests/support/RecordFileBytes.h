// Record files as bytes, for tests that write or check them by hand:
// headers as the format lays them out, little-endian numbers and record
// images, whole record files of a record type built by hand and read back
// slot by slot (whole files: support/Files.h; the last error:
// support/LastError.h).
#pragma once

#include "store/engine/DatafileFormat.h"
#include "support/Files.h"
#include "support/LastError.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::string LittleEndian(uint64_t value, size_t width)
{
    std::string bytes;
    for (size_t i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline uint32_t ReadLittleEndian32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

struct ExpectedField {
    const char* name;
    int type;
    int width;
};

// The 485 header bytes as the format describes them, built here by hand.
inline std::string ExpectedHeader(uint32_t count, const std::vector<ExpectedField>& fields)
{
    std::string header = std::string("\x02\x03\x73\x19", 4) + LittleEndian(count, 4) +
                         LittleEndian(fields.size(), 2);
    for (const ExpectedField& field : fields) {
        std::string name(field.name);
        name.resize(16, '\0');
        header += name;
        header += static_cast<char>(field.type);
        header += static_cast<char>(field.width);
        header += '\0';
    }
    header.resize(485, '\0');
    return header;
}

template <class T>
std::string ImageOf(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// A record file of T's layout as the format lays it out, built here by hand:
// the header with T's fields and the records' count, then the records slot
// by slot in the order given.
template <class T>
std::string RecordFileImage(const std::vector<T>& records)
{
    std::vector<ExpectedField> fields;
    for (const FieldDescriptor& field : T::Schema)
        fields.push_back({field.name, field.type, field.width});
    std::string bytes = ExpectedHeader(static_cast<uint32_t>(records.size()), fields);
    for (size_t slot = 0; slot < records.size(); ++slot) {
        bytes.resize(RecordOffset(static_cast<uint32_t>(slot), sizeof(T)), '\0');
        bytes += ImageOf(records[slot]);
    }
    return bytes;
}

// The records a record file's bytes hold, slot by slot.
template <class T>
std::vector<T> RecordsInImage(const std::string& bytes)
{
    std::vector<T> records;
    uint32_t count = RecordsInFileOfSize(static_cast<uint32_t>(bytes.size()), sizeof(T));
    for (uint32_t slot = 0; slot < count; ++slot) {
        T record;
        std::memcpy(static_cast<void*>(&record), bytes.data() + RecordOffset(slot, sizeof(T)), sizeof record);
        records.push_back(record);
    }
    return records;
}
