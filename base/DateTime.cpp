/*
 * Keeps dates as separate year, month and day fields and times as hour, minute and second, with
 * checks, display formats and field-by-field comparison. A date converts to and from its packed
 * form through an eight-character digit string. Format with format 0 uses the process-wide
 * DateFormat, and Today and Now read the local clock through LocalNow.
 */
#include "base/DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// While this stays 0, Format writes nothing when asked for format 0.
unsigned DateFormat = 0;

const char* const MonthNames[12] = {
    "Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
    "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre",
};

const DateFormatName DateFormatNames[8] = {
    {"YYMMDD", 1},   {"YYYYMMDD", 2}, {"MMMDDYYYY", 3}, {"DDMMMYYYY", 4},
    {"DDMMYY", 5},   {"DDMMYYYY", 6}, {"MMDDYY", 7},    {"MMDDYYYY", 8},
};

namespace
{

// Row 1, chosen by IsLeapYear, gives February 29 days.
const unsigned DaysPerMonth[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

bool IsLeapYear(unsigned year)
{
    // Under this rule 2000 and 2004 are leap years, and 2100 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A month outside 1..12 shows as "?" rather than reading past the table.
const char* MonthName(unsigned month)
{
    return month >= 1 && month <= 12 ? MonthNames[month - 1] : "?";
}

// Leading decimal digits of at most count characters, as atoi reads them:
// a hexadecimal letter ends the number.
unsigned LeadingDigits(const char* text, int count)
{
    unsigned n = 0;
    for (int i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
    return n;
}

// The first difference of three fields, as a signed 32-bit difference.
int CompareFields(const uint32_t (&a)[3], const uint32_t (&b)[3])
{
    for (int i = 0; i < 3; ++i) {
        // The unsigned difference is read as signed, so year 2003 against 2004 gives -1, and the
        // sign orders the fields.
        const int32_t difference = static_cast<int32_t>(a[i] - b[i]);
        if (difference != 0)
            return difference;
    }
    return 0;
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct instead of a shared static one.
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// ---- Date ----------------------------------------------------------------

Date::Date() : year(0), month(0), day(0)
{
}

Date::Date(unsigned y, unsigned m, unsigned d) : year(y), month(m), day(d)
{
}

Date::Date(PackedDate packed)
{
    char digits[16];
    // For example 0x05032004 prints as "05032004", which gives day 5, month 3 and year 2004.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(packed));
    day = LeadingDigits(digits, 2);
    month = LeadingDigits(digits + 2, 2);
    year = LeadingDigits(digits + 4, 4);
}

PackedDate Date::Packed() const
{
    // Only two-digit days and months and four-digit years have a packed form.
    if (day > 99 || month > 99 || year > 9999)
        return 0;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02u%02u%04u", static_cast<unsigned>(day),
                  static_cast<unsigned>(month), static_cast<unsigned>(year));
    // The decimal digits are read back as hexadecimal, so 5 March 2004 becomes "05032004" and then
    // 0x05032004.
    return static_cast<PackedDate>(std::strtoul(digits, nullptr, 16));
}

bool Date::IsInvalid() const
{
    // Only years 1997 to 2096 are accepted. The day is checked against the month's length, so 29
    // February is valid only in a leap year.
    if (year > 2096 || year < 1997)
        return true;
    if (month == 0 || month > 12)
        return true;
    return day == 0 || day > DaysInMonth(year, month);
}

unsigned Date::DaysInMonth(unsigned y, unsigned m)
{
    if (m < 1 || m > 12)
        return 0;
    return DaysPerMonth[IsLeapYear(y) ? 1 : 0][m - 1];
}

void Date::Format(char* buffer, int size, unsigned format) const
{
    if (format == 0)
        format = DateFormat;
    // Nothing is written for an unknown format, a null buffer or no room, and the buffer is left
    // as it was.
    if (format == 0 || format > 8 || buffer == nullptr || size <= 0)
        return;
    const size_t n = static_cast<size_t>(size);
    const unsigned y = year, m = month, d = day;
    switch (format) {
    // For 5 March 2004, format 1 gives "040305", 4 gives "5 Marzo, 2004", 6 gives "05/03/2004" and
    // 7 gives "03/05/04".
    case 1: std::snprintf(buffer, n, "%02u%02u%02u", y % 100, m, d); break;
    case 2: std::snprintf(buffer, n, "%04u%02u%02u", y, m, d); break;
    case 3: std::snprintf(buffer, n, "%s %u, %04u", MonthName(m), d, y); break;
    case 4: std::snprintf(buffer, n, "%u %s, %04u", d, MonthName(m), y); break;
    case 5: std::snprintf(buffer, n, "%02u/%02u/%02u", d, m, y % 100); break;
    case 6: std::snprintf(buffer, n, "%02u/%02u/%04u", d, m, y); break;
    case 7: std::snprintf(buffer, n, "%02u/%02u/%02u", m, d, y % 100); break;
    case 8: std::snprintf(buffer, n, "%02u/%02u/%04u", m, d, y); break;
    }
}

int Date::Compare(const Date& other) const
{
    // The year is compared first, then the month, then the day, so for valid dates the sign
    // follows calendar order.
    return CompareFields({year, month, day}, {other.year, other.month, other.day});
}

// ---- Time ----------------------------------------------------------------

Time::Time() : hour(0), minute(0), second(0)
{
}

Time::Time(unsigned h, unsigned m, unsigned s) : hour(h), minute(m), second(s)
{
}

bool Time::IsInvalid() const
{
    // Only upper bounds are checked, since unsigned fields cannot go below zero.
    return hour > 23 || minute > 59 || second > 59;
}

// For 13:05:09, compact gives "130509" and the other form gives "13:05:09"; snprintf cuts the text
// to fit the size.
void Time::Format(char* buffer, int size, bool compact) const
{
    if (buffer == nullptr || size <= 0)
        return;
    const unsigned h = hour, m = minute, s = second;
    if (compact)
        std::snprintf(buffer, static_cast<size_t>(size), "%02u%02u%02u", h, m, s);
    else
        std::snprintf(buffer, static_cast<size_t>(size), "%02u:%02u:%02u", h, m, s);
}

int Time::Compare(const Time& other) const
{
    return CompareFields({hour, minute, second}, {other.hour, other.minute, other.second});
}

// ---- Clock ---------------------------------------------------------------

Date Today()
{
    const std::tm local = LocalNow();
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    return Date(static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                static_cast<unsigned>(local.tm_mday));
}

Time Now()
{
    const std::tm local = LocalNow();
    return Time(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec));
}
