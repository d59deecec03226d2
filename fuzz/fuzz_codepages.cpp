// Conversions between code page 850, Windows-1252 and UTF-8 over arbitrary
// bytes: the UTF-8 made is always valid; a byte with a character in both sets
// comes back unchanged; UTF-8 -> CP850 -> UTF-8 gives back representable text
// unchanged and is stable after one pass; the Glib::ustring forms give the
// same bytes as the code-page functions.
#include "FuzzSupport.h"

#include "base/TextConversion.h"
#include "platform/CodePages.h"

#include <glib.h>

using namespace CodePages;

namespace {

// Valid UTF-8; a NUL byte is a character of its own here.
bool ValidUtf8(const std::string& text)
{
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\0', start);
        size_t length = (end == std::string::npos ? text.size() : end) - start;
        if (!g_utf8_validate(text.data() + start, static_cast<gssize>(length), nullptr))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Whether every character of valid UTF-8 text has a byte in the code page.
bool Representable(const std::string& text, char (*toByte)(char32_t))
{
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        char32_t code = g_utf8_get_char(p);
        if (code == 0 || (toByte(code) == Substitute && code != U'?'))
            return false;
    }
    return true;
}

void CheckByteSide(const std::string& bytes, std::string (*toUtf8)(const std::string&),
                   std::string (*fromUtf8)(const std::string&), char32_t (*toCode)(unsigned char),
                   const char* name)
{
    const std::string utf8 = toUtf8(bytes);
    FUZZ_CHECK(ValidUtf8(utf8), "%s to UTF-8 gives valid UTF-8", name);
    const std::string back = fromUtf8(utf8);
    FUZZ_CHECK(back.size() == bytes.size(), "%s: one byte per character", name);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        bool defined = toCode(byte) != static_cast<char32_t>(Substitute) || byte == '?';
        if (defined)
            FUZZ_CHECK(back[i] == bytes[i], "%s byte 0x%02X comes back", name, byte);
        else
            FUZZ_CHECK(back[i] == Substitute, "%s undefined byte 0x%02X", name, byte);
    }
}

void CheckUtf8Side(const std::string& text, std::string (*fromUtf8)(const std::string&),
                   std::string (*toUtf8)(const std::string&), char (*toByte)(char32_t),
                   const char* name)
{
    const std::string bytes = fromUtf8(text);
    FUZZ_CHECK(bytes.size() <= text.size(), "%s: no more bytes than the UTF-8", name);
    const std::string again = toUtf8(bytes);
    FUZZ_CHECK(ValidUtf8(again), "%s round trip is valid UTF-8", name);
    FUZZ_CHECK(fromUtf8(again) == bytes, "UTF-8 -> %s -> UTF-8 is stable", name);
    if (ValidUtf8(text) && Representable(text, toByte))
        FUZZ_CHECK(again == text, "representable text comes back from %s unchanged", name);
}

}  // namespace

void MakeSeeds(SeedWriter& seeds)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    seeds.Add(all);
    seeds.Add(Cp850ToUtf8(all));
    seeds.Add(Windows1252ToUtf8(all));
    seeds.Add(Cp850ToUtf8("P\xA0" "gina, a\xA4o, Espa\xA5" "a, \xA8" "Qu\x82?"));  // Página, año, España, ¿Qué?
    seeds.Add("\xC3\x28\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80\xC0\xAF");  // malformed and unmapped
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = Bytes(data, size);

    CheckByteSide(input, Cp850ToUtf8, Utf8ToCp850, Cp850ToUnicode, "CP850");
    CheckByteSide(input, Windows1252ToUtf8, Utf8ToWindows1252, Windows1252ToUnicode, "1252");
    CheckUtf8Side(input, Utf8ToCp850, Cp850ToUtf8, UnicodeToCp850, "CP850");
    CheckUtf8Side(input, Utf8ToWindows1252, Windows1252ToUtf8, UnicodeToWindows1252, "1252");

    // Between the code pages: a byte whose character both sets have comes back.
    const std::string ansi = Cp850ToWindows1252(input);
    const std::string oem = Windows1252ToCp850(ansi);
    FUZZ_CHECK(ansi.size() == input.size() && oem.size() == input.size(), "byte for byte");
    for (size_t i = 0; i < input.size(); ++i) {
        bool shared = ansi[i] != Substitute || input[i] == '?';
        if (shared)
            FUZZ_CHECK(oem[i] == input[i], "CP850 0x%02X through 1252",
                       static_cast<unsigned char>(input[i]));
    }

    // The forms the program calls carry the same bytes. A ustring built from
    // bytes that are not UTF-8 is only a byte carrier here, as in the program.
    const Glib::ustring carried(input);
    FUZZ_CHECK(OemToUtf8(carried).raw() == Cp850ToUtf8(input), "OemToUtf8");
    FUZZ_CHECK(Utf8ToOem(carried).raw() == Utf8ToCp850(input), "Utf8ToOem");
    FUZZ_CHECK(OemToAnsi(carried).raw() == ansi, "OemToAnsi");
    FUZZ_CHECK(AnsiToOem(carried).raw() == Windows1252ToCp850(input), "AnsiToOem");
    FUZZ_CHECK(AnsiToUtf8(carried).raw() == Windows1252ToUtf8(input), "AnsiToUtf8");
    FUZZ_CHECK(Utf8ToAnsi(carried).raw() == Utf8ToWindows1252(input), "Utf8ToAnsi");
    return 0;
}
