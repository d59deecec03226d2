// Calendar dates and times of day, their display formats and the packed date
// that consolidated sales records carry.
#pragma once

#include <cstdint>

// A date whose hexadecimal digits are the decimal digits of day (2), month (2)
// and year (4): 5 March 2004 is 0x05032004. Not chronological as a number.
typedef uint32_t PackedDate;

class Date
{
public:
    Date();
    Date(unsigned year, unsigned month, unsigned day);
    explicit Date(PackedDate packed);

    PackedDate Packed() const;
    bool IsInvalid() const;
    static unsigned DaysInMonth(unsigned year, unsigned month);
    void Format(char* buffer, int size, unsigned format) const;

    int Compare(const Date& other) const;
    bool operator>(const Date& other) const { return Compare(other) > 0; }
    bool operator>=(const Date& other) const { return Compare(other) >= 0; }
    bool operator<=(const Date& other) const { return Compare(other) <= 0; }
    bool operator==(const Date& other) const { return Compare(other) == 0; }

    uint32_t year;
    uint32_t month;
    uint32_t day;
};

class Time
{
public:
    Time();
    Time(unsigned hour, unsigned minute, unsigned second);

    bool IsInvalid() const;
    void Format(char* buffer, int size, bool compact) const;

    int Compare(const Time& other) const;
    bool operator<(const Time& other) const { return Compare(other) < 0; }
    bool operator>(const Time& other) const { return Compare(other) > 0; }
    bool operator==(const Time& other) const { return Compare(other) == 0; }

    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

Date Today();
Time Now();

// The display format (1 to 8) that Date::Format uses for format 0; 0 until
// the settings are loaded.
extern unsigned DateFormat;

extern const char* const MonthNames[12];

struct DateFormatName
{
    const char* name;
    unsigned format;
};
// The names by which the date-format preference is stored, formats 1 to 8.
extern const DateFormatName DateFormatNames[8];
