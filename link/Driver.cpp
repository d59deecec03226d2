/*
 * Default transfer for every Driver: SendString reads a zero length as the text up to its first
 * NUL, and WriteBytes stops at the first PutByte that fails.
 */
#include "link/Driver.h"

#include <cstring>

Driver::Driver(const char* kind)
{
    std::strncpy(name, kind ? kind : "", sizeof name - 1);
    name[sizeof name - 1] = '\0';
}

Driver::~Driver() = default;

bool Driver::SendString(const unsigned char* buffer, size_t length)
{
    if (length == 0)
        length = std::strlen(reinterpret_cast<const char*>(buffer));
    return WriteBytes(buffer, length) != 0;
}

int Driver::WriteBytes(const unsigned char* buffer, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (!PutByte(buffer[i]))
            return 0;
    }
    return 1;
}

size_t Driver::ReadBytes(unsigned char* buffer, size_t count, int wait)
{
    size_t got = 0;
    // With two bytes waiting, a read of four returns 2, because the third GetByte is given no wait
    // and fails at once.
    while (got < count && GetByte(buffer[got], got == 0 ? wait : 0))
        ++got;
    return got;
}
