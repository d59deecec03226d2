/*
 * Converts article codes between decimal text and their five little-endian bytes. Text goes in
 * character by character through a multiply-by-ten step and an add step, and anything past 40 bits
 * is dropped. Text comes back out through a double, which holds 40 bits exactly.
 */
#include "store/ArticleCode.h"

#include <cstdio>

void ArticleCodeTimes10(unsigned char* bytes, size_t length)
{
    unsigned carry = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned t = bytes[i] * 10u + carry;
        bytes[i] = static_cast<unsigned char>(t & 0xFF);
        carry = t >> 8;
    }
}

void ArticleCodeAddDigit(unsigned value, unsigned char* bytes, size_t length)
{
    unsigned carry = value;
    for (size_t i = 0; i < length && carry != 0; ++i) {
        unsigned t = bytes[i] + carry;
        bytes[i] = static_cast<unsigned char>(t & 0xFF);
        carry = t >> 8;
    }
}

void ArticleCodeFromText(const char* text, ArticleCode& code)
{
    for (unsigned char& b : code.bytes)
        b = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        ArticleCodeTimes10(code.bytes, sizeof code.bytes);
        // Digits give 0 to 9; anything else a fixed byte-sized value, so
        // the conversion stays deterministic and inside the five bytes.
        unsigned digit = static_cast<unsigned char>(*p - '0');
        ArticleCodeAddDigit(digit, code.bytes, sizeof code.bytes);
    }
}

void ArticleCodeToText(const ArticleCode& code, char* buffer)
{
    const unsigned char* b = code.bytes;
    // The value is low + high * 65536: bytes 01 00 01 00 00 give 1 + 1 * 65536 = 65537.
    double low = b[0] | (b[1] << 8);
    double high = b[2] | (b[3] << 8) | (static_cast<unsigned>(b[4]) << 16);
    std::snprintf(buffer, ArticleCodeTextSize, "%.0f", low + high * 65536.0);
}
