// Conversion between code page 850 (records, messages, the registers), the
// Windows character set (code page 1252, what printing was written for) and
// UTF-8 (GTK), by fixed tables: the user's locale plays no part.
//
// Bytes 0x00-0x7F are ASCII in both code pages. Every byte that has a
// character in both sets of a conversion comes back unchanged when converted
// there and back; a character the target set lacks becomes Substitute, and so
// does every byte of a malformed UTF-8 sequence.
#pragma once

#include <string>

namespace CodePages {

// The character given for one that the target set has not ('?').
constexpr char Substitute = '?';

// Unicode code point of a byte; Substitute for the five bytes that code page
// 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t Cp850ToUnicode(unsigned char byte);
char32_t Windows1252ToUnicode(unsigned char byte);

// Byte of a code point, or Substitute when the code page has none.
char UnicodeToCp850(char32_t code);
char UnicodeToWindows1252(char32_t code);

// Whole texts, byte for byte (the UTF-8 side a character at a time).
std::string Cp850ToUtf8(const std::string& text);
std::string Utf8ToCp850(const std::string& text);
std::string Windows1252ToUtf8(const std::string& text);
std::string Utf8ToWindows1252(const std::string& text);
std::string Cp850ToWindows1252(const std::string& text);
std::string Windows1252ToCp850(const std::string& text);

}  // namespace CodePages
