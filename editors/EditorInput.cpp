/*
 * Turns text typed into editor cells into range-checked numbers, article codes and code page 850
 * fields, and turns fields back into shown text. Whole numbers are parsed digit by digit against
 * their limit; cell numbers go through Numerics::ParseNumber and "%.0f" into decimal digits, which
 * the article-code reader then bounds; texts pass through Utf8ToOem and OemToUtf8 and are cut to
 * their field.
 */
#include "editors/EditorInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/TextConversion.h"
#include "ui/uiGridColumns.h"

bool ReadWholeNumber(const Glib::ustring& text, uint32_t last, uint32_t& value)
{
    const char* c = text.c_str();
    // Skips the space and the characters from '\t' to '\r' (tab, newline, vertical tab, form feed,
    // return).
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    if (*c == '+')
        ++c;
    if (*c < '0' || *c > '9')
        return false;
    uint64_t number = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        number = number * 10 + static_cast<uint64_t>(*c - '0');
        // Checking after every digit keeps number below (last + 1) * 10, so 64 bits never
        // overflow; with last 65535, "70000" fails at its fifth digit.
        if (number > last)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

bool ReadPercent(const Glib::ustring& text, double& value)
{
    double number = 0;
    // The negated range test also rejects NaN, which fails both comparisons.
    if (!ReadTypedNumber(text, number) || !(number >= 0.0 && number <= 100.0))
        return false;
    // "-0" is 0, shown without a sign.
    value = number == 0.0 ? 0.0 : number;
    return true;
}

bool ReadWholeNumberText(const Glib::ustring& text, std::string& digits)
{
    const double number = Numerics::ParseNumber(text.c_str());
    if (!std::isfinite(number))
        return false;
    // "%.0f" of the largest finite double has 309 digits, so any finite number fits.
    char rounded[512];
    std::snprintf(rounded, sizeof rounded, "%.0f", number);
    // What rounds to zero from below is zero.
    if (rounded[0] == '-') {
        if (std::strcmp(rounded, "-0") != 0)
            return false;
        rounded[0] = '0';
        rounded[1] = '\0';
    }
    digits = rounded;
    return true;
}

bool ReadArticleCodeCell(const Glib::ustring& text, uint64_t& value)
{
    std::string digits;
    // Long digit strings are rejected by length before strtoull converts them.
    if (!ReadWholeNumberText(text, digits) || digits.size() >= ArticleCodeTextSize)
        return false;
    value = std::strtoull(digits.c_str(), nullptr, 10);
    return value <= MaxArticleCode;
}

bool ReadArticleCodeEntry(const Glib::ustring& text, ArticleCode& code)
{
    const std::string& typed = text.raw();
    const size_t first = typed.find_first_not_of(' ');
    if (first == std::string::npos) {
        ArticleCodeFromText("", code);
        return true;
    }
    // Trims blanks at both ends only; an inner blank, as in "12 34", then fails the digit check.
    const std::string digits = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    if (digits.size() >= ArticleCodeTextSize || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (std::strtoull(digits.c_str(), nullptr, 10) > MaxArticleCode)
        return false;
    ArticleCodeFromText(digits.c_str(), code);
    return true;
}

Glib::ustring PercentText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

Glib::ustring CutText(const Glib::ustring& text, size_t count)
{
    return text.size() > count ? text.substr(0, count) : text;
}

void StoreText(char* field, size_t size, const Glib::ustring& text)
{
    std::string oem = Utf8ToOem(text).raw();
    std::memset(field, 0, size);
    // At most size - 1 bytes are copied, so the field keeps a zero at its end; with size 4,
    // "abcdef" is stored as "abc" and a zero.
    std::memcpy(field, oem.data(), oem.size() < size ? oem.size() : size - 1);
}

Glib::ustring ShownText(const char* field, size_t size)
{
    // strnlen stops at size, so a field filled without a NUL is read whole.
    return OemToUtf8(std::string(field, strnlen(field, size)));
}
