// What the grid editors make of a typed cell and how they show numbers: whole
// numbers and percentages read with their range checked, texts cut to their
// field and stored in code page 850.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include <glibmm/ustring.h>

#include "store/ArticleCode.h"

// A whole number from 0 to last: leading blanks, an optional '+', then
// digits up to the first other character, which ends the number ("007" is 7,
// "12 cajas" is 12). False for a text without digits, a negative number or
// one above last.
bool ReadWholeNumber(const Glib::ustring& text, uint32_t last, uint32_t& value);

// A percentage from 0 to 100, read as a number typed into a cell is read
// (ReadTypedNumber: a decimal point or comma); what follows the number
// ("%") is ignored. False for a text that does not begin with a number and
// for a value out of the range.
bool ReadPercent(const Glib::ustring& text, double& value);

// A typed number rounded to a whole one, as a code or document cell reads
// it: the runtime's strtod with '.' as the decimal point (no number reads 0),
// then "%.0f" ("12.6" is "13", "abc" is "0"). False for a text that reads
// as infinite, not a number or below zero.
bool ReadWholeNumberText(const Glib::ustring& text, std::string& digits);

// An article code typed into a code cell (ReadWholeNumberText): false for
// one the five bytes of a code cannot hold (above 1099511627775).
bool ReadArticleCodeCell(const Glib::ustring& text, uint64_t& value);

// An article code typed into a form's entry: decimal digits only, with
// blanks around them; the empty text is code 0. False for any other text and
// for a code above 1099511627775.
bool ReadArticleCodeEntry(const Glib::ustring& text, ArticleCode& code);

// "%.2f%%": 21 is "21.00%".
Glib::ustring PercentText(double value);

// The first characters of a typed text (UTF-8), at most count of them.
Glib::ustring CutText(const Glib::ustring& text, size_t count);

// Stores a typed text (UTF-8) in a record's text field of size bytes, in code
// page 850: at most size - 1 characters, the rest of the field zero.
void StoreText(char* field, size_t size, const Glib::ustring& text);

template <size_t Size>
void StoreText(char (&field)[Size], const Glib::ustring& text)
{
    StoreText(field, Size, text);
}

// A record's text field (code page 850, NUL-terminated or filling the field)
// as the grid shows it.
Glib::ustring ShownText(const char* field, size_t size);

template <size_t Size>
Glib::ustring ShownText(const char (&field)[Size])
{
    return ShownText(field, Size);
}
