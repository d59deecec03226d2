// Packed dates as records and registers carry them (0xDDMMYYYY), and dates
// and times with any field values. A packed date of decimal digits unpacks
// and packs back to itself; a valid date shows in every format within the
// buffer and its numeric display reads back to the same day; comparison is
// antisymmetric; nothing reads outside the month names.
#include "FuzzSupport.h"

#include "base/DateTime.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t TakeU32(const uint8_t*& data, size_t& size)
{
    uint32_t value = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size)
        value |= static_cast<uint32_t>(*data) << (8 * i);
    return value;
}

bool DecimalDigitsOnly(uint32_t packed)
{
    for (int shift = 0; shift < 32; shift += 4) {
        if (((packed >> shift) & 0xF) > 9)
            return false;
    }
    return true;
}

int Sign(int n)
{
    return (n > 0) - (n < 0);
}

// Fields are compared by their 32-bit signed difference, which orders them
// only while no two lie 2^31 or more apart.
bool Comparable(uint32_t a, uint32_t b, uint32_t c)
{
    return a < 0x80000000u && b < 0x80000000u && c < 0x80000000u;
}

}  // namespace

void MakeSeeds(SeedWriter& seeds)
{
    for (Date date : {Date(2004, 3, 5), Date(2096, 12, 31), Date(1997, 1, 1), Date(2000, 2, 29)}) {
        PackedDate packed = date.Packed();
        Date other(2024, 2, 29);
        std::string bytes(reinterpret_cast<const char*>(&packed), 4);
        bytes += std::string(reinterpret_cast<const char*>(&other.year), 12);
        bytes += "\x06\x17";
        seeds.Add(bytes);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PackedDate packed = TakeU32(data, size);
    Date fields(TakeU32(data, size), TakeU32(data, size), TakeU32(data, size));
    const unsigned format = size > 0 ? (--size, *data++) % 10 : 0;
    const int bufferSize = size > 0 ? 1 + (--size, *data++) % 40 : 40;
    Time time(TakeU32(data, size), TakeU32(data, size), TakeU32(data, size));

    Date unpacked(packed);
    if (DecimalDigitsOnly(packed))
        FUZZ_CHECK(unpacked.Packed() == packed, "0x%08X packs back as 0x%08X", packed,
                   unpacked.Packed());
    FUZZ_CHECK(unpacked.day <= 99 && unpacked.month <= 99 && unpacked.year <= 9999, "two digits");

    for (const Date& date : {unpacked, fields}) {
        // Any buffer size, any format: the text stays inside.
        std::vector<char> buffer(static_cast<size_t>(bufferSize) + 1, '\x7F');
        buffer[static_cast<size_t>(bufferSize)] = '\x55';
        date.Format(buffer.data(), bufferSize, format);
        FUZZ_CHECK(buffer[static_cast<size_t>(bufferSize)] == '\x55', "Format wrote past its size");

        if (Comparable(date.year, date.month, date.day) &&
            Comparable(fields.year, fields.month, fields.day))
            FUZZ_CHECK(Sign(date.Compare(fields)) == -Sign(fields.Compare(date)), "antisymmetric");
        FUZZ_CHECK(date.Compare(date) == 0, "a date equals itself");
        if (date.IsInvalid())
            continue;
        FUZZ_CHECK(Date(date.Packed()) == date, "a valid date packs and unpacks");
        for (unsigned f = 1; f <= 8; ++f) {
            char text[40];
            date.Format(text, sizeof text, f);
            FUZZ_CHECK(std::strlen(text) < sizeof text - 1, "format %u fits", f);
        }
        char text[40];
        date.Format(text, sizeof text, 6);
        unsigned d = 0, m = 0, y = 0;
        FUZZ_CHECK(std::sscanf(text, "%u/%u/%u", &d, &m, &y) == 3 && Date(y, m, d) == date,
                   "\"%s\" reads back", text);
    }

    char text[16];
    time.Format(text, sizeof text, false);
    if (!time.IsInvalid()) {
        unsigned h = 0, m = 0, s = 0;
        FUZZ_CHECK(std::sscanf(text, "%u:%u:%u", &h, &m, &s) == 3 && Time(h, m, s) == time,
                   "\"%s\" reads back", text);
    }
    if (Comparable(time.hour, time.minute, time.second))
        FUZZ_CHECK(Sign(time.Compare(Time(12, 0, 0))) == -Sign(Time(12, 0, 0).Compare(time)),
                   "antisymmetric");
    return 0;
}
