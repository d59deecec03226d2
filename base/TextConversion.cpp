/*
 * Wraps the CodePages conversions so that each one takes and returns Glib::ustring, passing the
 * bytes through raw() unchanged. FoldAccent normalizes single code-page-850 bytes so that searches
 * can compare them.
 */
#include "base/TextConversion.h"

#include "platform/CodePages.h"

namespace {

// Glib::ustring's raw() is the byte string; building from a std::string
// copies the bytes as they are.
Glib::ustring Convert(const Glib::ustring& text, std::string (*conversion)(const std::string&)) {
    return Glib::ustring(conversion(text.raw()));
}

}  // namespace

Glib::ustring OemToUtf8(const Glib::ustring& text) {
    return Convert(text, CodePages::Cp850ToUtf8);
}

Glib::ustring Utf8ToOem(const Glib::ustring& text) {
    return Convert(text, CodePages::Utf8ToCp850);
}

// A plain std::string in and out, with no Glib::ustring wrapping: messages take the bytes
// directly.
std::string InMessage(const std::string& text) {
    return CodePages::Utf8ToCp850(text);
}

Glib::ustring OemToAnsi(const Glib::ustring& text) {
    return Convert(text, CodePages::Cp850ToWindows1252);
}

Glib::ustring AnsiToOem(const Glib::ustring& text) {
    return Convert(text, CodePages::Windows1252ToCp850);
}

Glib::ustring AnsiToUtf8(const Glib::ustring& text) {
    return Convert(text, CodePages::Windows1252ToUtf8);
}

Glib::ustring Utf8ToAnsi(const Glib::ustring& text) {
    return Convert(text, CodePages::Utf8ToWindows1252);
}

char FoldAccent(char c, bool lower) {
    // Comparing as unsigned char lets the cases above 0x7F match whether char is signed or not.
    switch (static_cast<unsigned char>(c)) {
    case 0xA0: return 'a';                      // á
    case 0x82: return 'e';                      // é
    case 0xA1: return 'i';                      // í
    case 0xA2: return 'o';                      // ó
    case 0xA3: return 'u';                      // ú
    case 0x81: return 'u';                      // ü
    case 0x9A: return lower ? 'u' : 'U';        // Ü
    // ñ stays ñ in both modes. Ñ below becomes that same byte only when lowering, and stays Ñ
    // otherwise.
    case 0xA4: return c;                        // ñ
    case 0xA5: return lower ? '\xA4' : c;       // Ñ
    }
    // Only ASCII A-Z is lowered, with no locale lookup. FoldAccent('B', true) gives 'b',
    // FoldAccent('B', false) gives 'B', and FoldAccent('\x9A', false) gives 'U'.
    if (lower && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}
