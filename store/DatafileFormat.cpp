/*
 * Builds the header a new record file starts with: zeroed, then the magic, a count of zero, and at
 * most 25 descriptors copied in.
 */
#include "store/DatafileFormat.h"

#include <cstring>

DatafileHeader MakeDatafileHeader(const FieldDescriptor* fields, unsigned count)
{
    DatafileHeader header;
    std::memset(&header, 0, sizeof header);
    if (count > MaxFieldDescriptors)
        count = MaxFieldDescriptors;
    header.magic = DatafileMagic;
    header.recordCount = 0;
    header.fieldCount = static_cast<uint16_t>(count);
    if (count > 0)
        std::memcpy(header.fields, fields, count * sizeof(FieldDescriptor));
    return header;
}
