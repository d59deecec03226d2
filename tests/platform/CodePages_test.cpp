#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <string>

using namespace CodePages;

namespace {

std::string Byte(int b) {
    return std::string(1, static_cast<char>(b));
}

// Characters of code page 1252 with their bytes, as the code page's
// published chart gives them (UTF-8 literals).
struct AnsiCase {
    int byte;
    const char* utf8;
};
const AnsiCase AnsiChart[] = {
    {0x41, "A"},   {0x80, "€"}, {0x83, "ƒ"}, {0x85, "…"}, {0x8A, "Š"}, {0x91, "‘"},
    {0x93, "“"},   {0x96, "–"}, {0x99, "™"}, {0x9F, "Ÿ"}, {0xA1, "¡"}, {0xA9, "©"},
    {0xAA, "ª"},   {0xB0, "°"}, {0xBA, "º"}, {0xBF, "¿"}, {0xC1, "Á"}, {0xD1, "Ñ"},
    {0xDC, "Ü"},   {0xE1, "á"}, {0xE9, "é"}, {0xF1, "ñ"}, {0xFA, "ú"}, {0xFF, "ÿ"},
};

TEST(CodePages, Windows1252ChartConvertsBothWays) {
    for (const AnsiCase& c : AnsiChart) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Windows1252ToUtf8(Byte(c.byte)), c.utf8);
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), Byte(c.byte));
    }
}

TEST(CodePages, Windows1252UndefinedBytesGiveTheSubstitute) {
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Windows1252ToUtf8(Byte(b)), Byte(Substitute));
    }
}

TEST(CodePages, EveryDefinedWindows1252ByteRoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        SCOPED_TRACE(b);
        EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(Byte(b))), Byte(b));
    }
}

// Code page 850 byte, the 1252 byte of the same character (or the
// substitute where 1252 has none), from the two published charts.
TEST(CodePages, Cp850ToWindows1252KeepsTheCharacter) {
    const struct {
        int cp850;
        int ansi;
    } cases[] = {
        {0x41, 0x41}, {0x0A, 0x0A}, {0x80, 0xC7},  // Ç
        {0x81, 0xFC},                              // ü
        {0x82, 0xE9},                              // é
        {0x9A, 0xDC},                              // Ü
        {0x9F, 0x83},                              // ƒ
        {0xA0, 0xE1},                              // á
        {0xA4, 0xF1},                              // ñ
        {0xA5, 0xD1},                              // Ñ
        {0xA6, 0xAA},                              // ª
        {0xA7, 0xBA},                              // º
        {0xA8, 0xBF},                              // ¿
        {0xAD, 0xA1},                              // ¡
        {0xB5, 0xC1},                              // Á
        {0xE9, 0xDA},                              // Ú
        {0xF8, 0xB0},                              // °
        {0xFF, 0xA0},                              // no-break space
        {0xC4, '?'},                               // ─ box drawing
        {0xDB, '?'},                               // █
        {0xD5, '?'},                               // dotless ı
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp850);
        EXPECT_EQ(Cp850ToWindows1252(Byte(c.cp850)), Byte(c.ansi));
        if (c.ansi != '?') {
            EXPECT_EQ(Windows1252ToCp850(Byte(c.ansi)), Byte(c.cp850));
        }
    }
    EXPECT_EQ(Windows1252ToCp850("\x80"), "?");  // € is not in code page 850
}

TEST(CodePages, BytesWithACharacterInBothPagesRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string ansi = Cp850ToWindows1252(Byte(b));
        // Whether 1252 has the character is decided on the UTF-8 side.
        bool shared = Utf8ToWindows1252(Cp850ToUtf8(Byte(b))) != Byte(Substitute) || b == '?';
        if (shared) {
            EXPECT_EQ(Windows1252ToCp850(ansi), Byte(b));
        } else {
            EXPECT_EQ(ansi, Byte(Substitute));
        }
    }
}

// Malformed UTF-8 gives one substitute per broken sequence, as far as the
// sequence looked well-formed, and the text after it survives.
TEST(CodePages, MalformedUtf8GivesSubstitutes) {
    const struct {
        const char* name;
        std::string utf8;
        std::string cp850;
    } cases[] = {
        {"valid two bytes", "\xC3\xB1", "\xA4"},
        {"cut before its end", "a\xC3", "a?"},
        {"cut three-byte", "\xE2\x82" "b", "?b"},
        {"lone continuation", "\x80" "a", "?a"},
        {"invalid lead byte", "a\xFF" "b", "a?b"},
        {"overlong two bytes", "\xC0\xAF", "??"},
        {"overlong three bytes", "\xE0\x80\x80", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"valid but not in the page", "\xF0\x9F\x98\x80" "!", "?!"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToCp850(c.utf8), c.cp850);
    }
}

}  // namespace
