#include "base/TextConversion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

Glib::ustring Byte(int b) {
    return Glib::ustring(std::string(1, static_cast<char>(b)));
}

// Code page 850 bytes and their characters as the code page's published
// chart gives them (UTF-8 literals), a few from every row of the chart.
const struct {
    int byte;
    const char* utf8;
} Cp850Chart[] = {
    {0x0A, "\n"}, {0x20, " "},  {0x41, "A"},  {0x7E, "~"},  {0x80, "Ç"},  {0x81, "ü"},
    {0x82, "é"},  {0x87, "ç"},  {0x8E, "Ä"},  {0x90, "É"},  {0x9A, "Ü"},  {0x9C, "£"},
    {0x9F, "ƒ"},  {0xA0, "á"},  {0xA1, "í"},  {0xA2, "ó"},  {0xA3, "ú"},  {0xA4, "ñ"},
    {0xA5, "Ñ"},  {0xA6, "ª"},  {0xA7, "º"},  {0xA8, "¿"},  {0xAD, "¡"},  {0xAE, "«"},
    {0xB0, "░"},  {0xB3, "│"},  {0xB5, "Á"},  {0xB8, "©"},  {0xBF, "┐"},  {0xC4, "─"},
    {0xC6, "ã"},  {0xC9, "╔"},  {0xCD, "═"},  {0xCF, "¤"},  {0xD1, "Ð"},  {0xD5, "ı"},
    {0xD6, "Í"},  {0xDB, "█"},  {0xE0, "Ó"},  {0xE1, "ß"},  {0xE6, "µ"},  {0xE9, "Ú"},
    {0xEF, "´"},  {0xF0, "\u00AD"},  // soft hyphen
    {0xF2, "‗"},  {0xF8, "°"},  {0xFD, "²"},  {0xFE, "■"},
    {0xFF, "\u00A0"},  // no-break space
};

TEST(TextConversion, Cp850ChartMatchesUtf8BothWays) {
    for (const auto& c : Cp850Chart) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(OemToUtf8(Byte(c.byte)).raw(), c.utf8);
        EXPECT_EQ(Utf8ToOem(c.utf8).raw(), Byte(c.byte).raw());
    }
}

TEST(TextConversion, EveryCp850ByteIsOneDistinctCharacterAndComesBack) {
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        Glib::ustring utf8 = OemToUtf8(Byte(b));
        if (b != 0) {
            EXPECT_TRUE(utf8.validate());  // glib counts NUL as invalid
        }
        EXPECT_EQ(utf8.size(), 1u);  // characters, not bytes
        EXPECT_EQ(Utf8ToOem(utf8).raw(), Byte(b).raw());
        seen.insert(utf8.raw());
    }
    EXPECT_EQ(seen.size(), 256u);
}

TEST(TextConversion, WholeTextsConvert) {
    const Glib::ustring oem = "Ca\xA4" "a de az\xA3" "car: \xA8" "Cu\xA0" "nto?";  // Caña de azúcar: ¿Cuánto?
    EXPECT_EQ(OemToUtf8(oem).raw(), "Caña de azúcar: ¿Cuánto?");
    EXPECT_EQ(Utf8ToOem(OemToUtf8(oem)).raw(), oem.raw());
    EXPECT_EQ(OemToUtf8("").raw(), "");
}

TEST(TextConversion, CharactersCp850LacksBecomeQuestionMarks) {
    const struct {
        const char* utf8;
        const char* oem;
    } cases[] = {
        {"5 €", "5 ?"},
        {"Œuvre", "?uvre"},
        {"“cita”", "?cita?"},
        {"\xF0\x9F\x98\x80", "?"},  // emoji, four bytes
        {"mal\xC3", "mal?"},        // cut sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToOem(c.utf8).raw(), c.oem);
    }
}

// What printing needs: the Spanish letters and the usual punctuation reach
// the Windows character set unchanged, from record texts and from the
// interface alike; bytes are those of code page 1252's published chart.
TEST(TextConversion, SpanishTextReachesTheWindowsSetForPrinting) {
    const struct {
        const char* utf8;
        int ansi;
    } cases[] = {
        {"á", 0xE1}, {"é", 0xE9}, {"í", 0xED}, {"ó", 0xF3}, {"ú", 0xFA}, {"ü", 0xFC},
        {"Á", 0xC1}, {"É", 0xC9}, {"Í", 0xCD}, {"Ó", 0xD3}, {"Ú", 0xDA}, {"Ü", 0xDC},
        {"ñ", 0xF1}, {"Ñ", 0xD1}, {"¿", 0xBF}, {"¡", 0xA1}, {"º", 0xBA}, {"ª", 0xAA},
        {"°", 0xB0}, {"$", 0x24}, {"%", 0x25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        Glib::ustring oem = Utf8ToOem(c.utf8);
        EXPECT_EQ(OemToAnsi(oem).raw(), Byte(c.ansi).raw());
        EXPECT_EQ(Utf8ToAnsi(c.utf8).raw(), Byte(c.ansi).raw());
        EXPECT_EQ(AnsiToUtf8(Byte(c.ansi)).raw(), c.utf8);
        EXPECT_EQ(AnsiToOem(Byte(c.ansi)).raw(), oem.raw());
    }
    EXPECT_EQ(Utf8ToAnsi("€").raw(), "\x80");
    EXPECT_EQ(AnsiToOem("\x80").raw(), "?");      // € is not in code page 850
    EXPECT_EQ(OemToAnsi("\xC4\xCD").raw(), "??");  // box drawing is not in 1252
}

TEST(TextConversion, Cp850BytesWithAWindowsCharacterRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        Glib::ustring ansi = OemToAnsi(Byte(b));
        // Whether 1252 has the character is decided on the UTF-8 side.
        if (Utf8ToAnsi(OemToUtf8(Byte(b))).raw() != "?" || b == '?') {
            EXPECT_EQ(AnsiToOem(ansi).raw(), Byte(b).raw());
        } else {
            EXPECT_EQ(ansi.raw(), "?");
        }
    }
}

TEST(TextConversion, FoldAccentFollowsTheTable) {
    const struct {
        int byte;
        int folded;
        int lowered;
    } cases[] = {
        {0xA0, 'a', 'a'},  {0x82, 'e', 'e'},  {0xA1, 'i', 'i'},    // á é í
        {0xA2, 'o', 'o'},  {0xA3, 'u', 'u'},  {0x81, 'u', 'u'},    // ó ú ü
        {0x9A, 'U', 'u'},  {0xA4, 0xA4, 0xA4}, {0xA5, 0xA5, 0xA4},  // Ü ñ Ñ
        {'A', 'A', 'a'},   {'Z', 'Z', 'z'},   {'a', 'a', 'a'},   {'1', '1', '1'},
        {0xB5, 0xB5, 0xB5},  // Á is not folded
        {0x90, 0x90, 0x90},  // nor É
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(FoldAccent(static_cast<char>(c.byte), false), static_cast<char>(c.folded));
        EXPECT_EQ(FoldAccent(static_cast<char>(c.byte), true), static_cast<char>(c.lowered));
    }
}

TEST(TextConversion, FoldAccentOfAWord) {
    const std::string nandu = "\xA5" "and\xA3";  // Ñandú
    std::string folded, lowered;
    for (char c : nandu) {
        folded += FoldAccent(c, false);
        lowered += FoldAccent(c, true);
    }
    EXPECT_EQ(folded, "\xA5" "andu");
    EXPECT_EQ(lowered, "\xA4" "andu");
}

}  // namespace
