// Article codes: the five-byte form in which records store the code of an
// article, its decimal text and its order.
#ifndef QVX_STORE_ARTICLECODE_H
#define QVX_STORE_ARTICLECODE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// An unsigned 40-bit number, little-endian: bytes[0] is the least significant.
// No terminator, sign or alignment; it lies inside the records as it is.
struct ArticleCode {
    unsigned char bytes[5];
};
static_assert(sizeof(ArticleCode) == 5, "ArticleCode is five bytes");
static_assert(alignof(ArticleCode) == 1, "ArticleCode packs anywhere in a record");

// The largest code the five bytes hold.
constexpr uint64_t MaxArticleCode = (uint64_t{1} << 40) - 1;

// Decimal text and NUL, the most any code needs.
constexpr size_t ArticleCodeTextSize = 14;

// Value of a NUL-terminated decimal text, modulo 2^40. Never fails; a
// character other than a digit adds its distance from '0' taken modulo 256.
void ArticleCodeFromText(const char* text, ArticleCode& code);

// The decimal text into a buffer of at least ArticleCodeTextSize bytes.
void ArticleCodeToText(const ArticleCode& code, char* buffer);

// The 40-bit value of the five bytes at p.
inline uint64_t ArticleCodeValue(const unsigned char* p)
{
    uint32_t low;
    std::memcpy(&low, p, sizeof low);
    return static_cast<uint64_t>(p[4]) << 32 | low;
}

// -1, 0 or 1 as a orders before, equal to or after b: the numeric order, the
// same as comparing from the most significant byte down.
inline int CompareArticleCodes(const unsigned char* a, const unsigned char* b)
{
    uint64_t x = ArticleCodeValue(a), y = ArticleCodeValue(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

inline int CompareArticleCodes(const ArticleCode& a, const ArticleCode& b)
{
    return CompareArticleCodes(a.bytes, b.bytes);
}

// The two in-place steps of the text conversion, over a little-endian number
// of length bytes; carries past the last byte are dropped.
void ArticleCodeTimes10(unsigned char* bytes, size_t length);
void ArticleCodeAddDigit(unsigned value, unsigned char* bytes, size_t length);

#endif
