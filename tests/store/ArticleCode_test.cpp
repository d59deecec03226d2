/*
 * Tests that an ArticleCode holds a number modulo 2^40 as five bytes, least significant first.
 * ValueOf and CodeOf convert between that layout and a 64-bit integer, and ReduceDecimal computes
 * the expected value of decimal text on its own. The tests parse text with ArticleCodeFromText,
 * print it back with ArticleCodeToText and compare codes with CompareArticleCodes. They cover
 * fixed cases, 2000 seeded random pairs, which byte decides a comparison, stray characters, and
 * the byte-array helpers ArticleCodeAddDigit and ArticleCodeTimes10.
 */
#include "store/ArticleCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// 2^40 = 1099511627776 is the number of values five bytes can hold.
constexpr uint64_t Modulus = uint64_t(1) << 40;

uint64_t ValueOf(const ArticleCode& code)
{
    uint64_t value = 0;
    // Starts at bytes[4], the most significant byte, and shifts each byte in, so bytes 0 1 0 0 0
    // give 256.
    for (int i = 4; i >= 0; --i)
        value = value << 8 | code.bytes[i];
    return value;
}

ArticleCode CodeOf(uint64_t value)
{
    ArticleCode code;
    // Byte i takes bits 8i to 8i+7, so any bits at 2^40 or above are lost.
    for (int i = 0; i < 5; ++i)
        code.bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return code;
}

std::string TextOf(const ArticleCode& code)
{
    char buffer[ArticleCodeTextSize];
    ArticleCodeToText(code, buffer);
    // The std::string copies up to the first zero byte that ArticleCodeToText wrote.
    return buffer;
}

// Decimal text modulo 2^40, computed digit by digit in 64 bits.
uint64_t ReduceDecimal(const std::string& text)
{
    uint64_t value = 0;
    // Reducing at each step keeps value below 2^40, so value * 10 + 9 stays below 2^44, far inside
    // 64 bits; empty text gives 0.
    for (char c : text)
        value = (value * 10 + static_cast<uint64_t>(c - '0')) % Modulus;
    return value;
}

TEST(ArticleCodeTest, TextConversionsBothWays)
{
    struct Case {
        const char* text;
        const char* back;
    };
    // A null back means the expected text is the decimal of the reduced value; empty text prints
    // as 0 and leading zeros drop.
    const Case cases[] = {
        {"", "0"},
        {"0", "0"},
        {"007", "7"},
        {"255", "255"},
        {"256", "256"},
        {"4294967296", "4294967296"},
        {"1099511627775", "1099511627775"},  // 2^40 - 1: five bytes of 255
        {"1099511627776", "0"},              // 2^40 wraps
        {"12345678901234567", nullptr},      // 17 digits wrap modulo 2^40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ArticleCode code;
        ArticleCodeFromText(c.text, code);
        uint64_t expected = ReduceDecimal(c.text);
        EXPECT_EQ(ValueOf(code), expected);
        EXPECT_EQ(TextOf(code), c.back != nullptr ? std::string(c.back) : std::to_string(expected));
    }
    // Checks the raw bytes directly, not only through ValueOf.
    ArticleCode top;
    ArticleCodeFromText("1099511627775", top);
    for (unsigned char b : top.bytes)
        EXPECT_EQ(b, 255);
}

TEST(ArticleCodeTest, RandomValuesRoundTripAndOrderNumerically)
{
    // The fixed seed makes every run draw the same pairs.
    std::mt19937_64 random(40);
    for (int i = 0; i < 2000; ++i) {
        uint64_t a = random() % Modulus, b = random() % Modulus;
        if (i % 3 == 0)
            b = a ^ (random() % 256);  // differ in the low byte only
        ArticleCode ca, cb;
        ArticleCodeFromText(std::to_string(a).c_str(), ca);
        ArticleCodeFromText(std::to_string(b).c_str(), cb);
        ASSERT_EQ(ValueOf(ca), a);
        ASSERT_EQ(TextOf(ca), std::to_string(a));
        // The expected sign comes from the plain integers, e.g. a = 5 and b = 3 give 1.
        int expected = a < b ? -1 : a > b ? 1 : 0;
        ASSERT_EQ(CompareArticleCodes(ca, cb), expected) << a << " vs " << b;
    }
}

TEST(ArticleCodeTest, HigherBytesDecideFirst)
{
    // 256 is bytes 0 1 0 0 0, 255 is 255 0 0 0 0.
    EXPECT_EQ(CompareArticleCodes(CodeOf(256), CodeOf(255)), 1);
    EXPECT_EQ(CompareArticleCodes(CodeOf(255), CodeOf(256)), -1);
    // 2^32 is bytes 0 0 0 0 1 and 2^32 - 1 is 255 255 255 255 0, so only byte 4 decides.
    EXPECT_EQ(CompareArticleCodes(CodeOf(Modulus / 256), CodeOf(Modulus / 256 - 1)), 1);
    // Equal in the four upper bytes, so only byte 0 (0x01 against 0x02) decides.
    EXPECT_EQ(CompareArticleCodes(CodeOf(0x1234567801), CodeOf(0x1234567802)), -1);
    EXPECT_EQ(CompareArticleCodes(CodeOf(0x1234567801), CodeOf(0x1234567801)), 0);
}

TEST(ArticleCodeTest, NonDigitsNeverFailNorWriteOutsideTheCode)
{
    struct Guarded {
        unsigned char before[3];
        ArticleCode code;
        unsigned char after[3];
    } guarded;
    // Filling the bytes around the code with 0x5A lets a write past either end show up as a
    // changed byte.
    std::memset(&guarded, 0x5A, sizeof guarded);
    // The literal is split because 9 is a hex digit and would otherwise join the \xFF escape.
    ArticleCodeFromText("-12a\xFF" "99999999999999999", guarded.code);
    for (unsigned char b : guarded.before)
        EXPECT_EQ(b, 0x5A);
    for (unsigned char b : guarded.after)
        EXPECT_EQ(b, 0x5A);

    ArticleCode again;
    ArticleCodeFromText("-12a\xFF" "99999999999999999", again);
    // Only repeatability is checked here, not any particular value.
    EXPECT_EQ(CompareArticleCodes(guarded.code, again), 0) << "deterministic";
}

TEST(ArticleCodeTest, StepsCarryAcrossBytesAndDropTheLastCarry)
{
    // 0xFFFF + 1 = 0x10000, so the carry ripples through two bytes into byte 2.
    unsigned char bytes[5] = {0xFF, 0xFF, 0, 0, 0};
    ArticleCodeAddDigit(1, bytes, 5);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 1);

    unsigned char top[5] = {0, 0, 0, 0, 0x80};
    ArticleCodeTimes10(top, 5);  // 0x80 * 10 = 0x500: the 5 carries out
    EXPECT_EQ(top[4], 0x00);
    // 0x1A is 26.
    unsigned char some[5] = {0x1A, 0, 0, 0, 0};
    ArticleCodeTimes10(some, 5);
    EXPECT_EQ(some[0], 0x04);  // 26 * 10 = 260 = 0x104
    EXPECT_EQ(some[1], 0x01);
}

}  // namespace
