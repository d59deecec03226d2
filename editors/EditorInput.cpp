#include "editors/EditorInput.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/TextConversion.h"
#include "ui/uiGridColumns.h"

bool ReadWholeNumber(const Glib::ustring& text, uint32_t last, uint32_t& value)
{
    const char* c = text.c_str();
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    if (*c == '+')
        ++c;
    if (*c < '0' || *c > '9')
        return false;
    uint64_t number = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        number = number * 10 + static_cast<uint64_t>(*c - '0');
        if (number > last)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

bool ReadPercent(const Glib::ustring& text, double& value)
{
    // A number begins the text: blanks, a sign, then a digit, or a decimal
    // mark and a digit.
    const char* c = text.c_str();
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    if (*c == '+' || *c == '-')
        ++c;
    if (*c == '.' || *c == ',')
        ++c;
    if (*c < '0' || *c > '9')
        return false;
    const double number = ParseTypedNumber(text);
    if (!(number >= 0.0 && number <= 100.0))
        return false;
    // "-0" is 0, shown without a sign.
    value = number == 0.0 ? 0.0 : number;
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
    std::memcpy(field, oem.data(), oem.size() < size ? oem.size() : size - 1);
}

Glib::ustring ShownText(const char* field, size_t size)
{
    return OemToUtf8(std::string(field, strnlen(field, size)));
}
