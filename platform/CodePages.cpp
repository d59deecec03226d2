#include "platform/CodePages.h"

#include <array>

namespace CodePages {

namespace {

// Code points of bytes 0x80-0xFF; the lower half of both code pages is ASCII.
constexpr std::array<char32_t, 128> Cp850Upper = {
    // 0x80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90: É æ Æ ô ö ò û ù ÿ Ö Ü ø £ Ø × ƒ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    // 0xA0: á í ó ú ñ Ñ ª º ¿ ® ¬ ½ ¼ ¡ « »
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: ░ ▒ ▓ │ ┤ Á Â À © ╣ ║ ╗ ╝ ¢ ¥ ┐
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    // 0xC0: └ ┴ ┬ ├ ─ ┼ ã Ã ╚ ╔ ╩ ╦ ╠ ═ ╬ ¤
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    // 0xD0: ð Ð Ê Ë È ı Í Î Ï ┘ ┌ █ ▄ ¦ Ì ▀
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    // 0xE0: Ó ß Ô Ò õ Õ µ þ Þ Ú Û Ù ý Ý ¯ ´
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    // 0xF0: soft hyphen ± ‗ ¾ ¶ § ÷ ¸ ° ¨ · ¹ ³ ² ■ no-break space
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// 0 marks the bytes that code page 1252 leaves undefined.
constexpr std::array<char32_t, 32> Windows1252C1 = {
    // 0x80: € - ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ - Ž -
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    // 0x90: - ‘ ’ “ ” • – — ˜ ™ š › œ - ž Ÿ
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr char32_t Invalid = 0xFFFD;

// Byte-to-byte tables between the two code pages, made once from the above.
struct ByteTables {
    std::array<char, 256> cp850To1252{};
    std::array<char, 256> windows1252To850{};
    ByteTables() {
        for (int b = 0; b < 256; ++b) {
            auto byte = static_cast<unsigned char>(b);
            cp850To1252[b] = UnicodeToWindows1252(Cp850ToUnicode(byte));
            windows1252To850[b] = UnicodeToCp850(Windows1252ToUnicode(byte));
        }
    }
};

const ByteTables& Tables() {
    static const ByteTables tables;
    return tables;
}

char ByteOf(const std::array<char32_t, 128>& upper, char32_t code) {
    if (code < 0x80) return static_cast<char>(code);
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i] == code) return static_cast<char>(0x80 + i);
    return Substitute;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Both tables stay inside the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the character at pos and moves past it. A malformed sequence gives
// Invalid and is skipped as far as it looked well-formed (at least one byte),
// so one broken character costs one substitute.
char32_t NextUtf8(const std::string& text, std::size_t& pos) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = at(pos++);
    if (lead < 0x80) return lead;

    int more;
    char32_t code;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return Invalid;
    }
    for (int i = 0; i < more; ++i, low = 0x80, high = 0xBF) {
        if (pos >= text.size() || at(pos) < low || at(pos) > high) return Invalid;
        code = (code << 6) | (at(pos++) & 0x3F);
    }
    return code;
}

template <typename ToUnicode>
std::string ToUtf8(const std::string& text, ToUnicode toUnicode) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) AppendUtf8(out, toUnicode(static_cast<unsigned char>(c)));
    return out;
}

template <typename FromUnicode>
std::string FromUtf8(const std::string& text, FromUnicode fromUnicode) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out += fromUnicode(NextUtf8(text, pos));
    return out;
}

std::string MapBytes(const std::string& text, const std::array<char, 256>& table) {
    std::string out(text);
    for (char& c : out) c = table[static_cast<unsigned char>(c)];
    return out;
}

}  // namespace

char32_t Cp850ToUnicode(unsigned char byte) {
    return byte < 0x80 ? byte : Cp850Upper[byte - 0x80];
}

char32_t Windows1252ToUnicode(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0) return byte;  // ASCII and Latin-1
    char32_t code = Windows1252C1[byte - 0x80];
    return code ? code : static_cast<char32_t>(Substitute);
}

char UnicodeToCp850(char32_t code) {
    return ByteOf(Cp850Upper, code);
}

char UnicodeToWindows1252(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (std::size_t i = 0; i < Windows1252C1.size(); ++i)
        if (Windows1252C1[i] && Windows1252C1[i] == code) return static_cast<char>(0x80 + i);
    return Substitute;
}

std::string Cp850ToUtf8(const std::string& text) {
    return ToUtf8(text, Cp850ToUnicode);
}

std::string Utf8ToCp850(const std::string& text) {
    return FromUtf8(text, UnicodeToCp850);
}

std::string Windows1252ToUtf8(const std::string& text) {
    return ToUtf8(text, Windows1252ToUnicode);
}

std::string Utf8ToWindows1252(const std::string& text) {
    return FromUtf8(text, UnicodeToWindows1252);
}

std::string Cp850ToWindows1252(const std::string& text) {
    return MapBytes(text, Tables().cp850To1252);
}

std::string Windows1252ToCp850(const std::string& text) {
    return MapBytes(text, Tables().windows1252To850);
}

}  // namespace CodePages
