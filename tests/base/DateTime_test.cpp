/*
 * Checks the Date and Time value types: their eight numbered display formats and the process-wide
 * DateFormat used for format 0, cutting text to a caller's buffer size, packing a date into
 * decimal digits held in hexadecimal nibbles and reading it back, validity, days per month,
 * comparison, and Today and Now against the C library clock. The Shown helpers fill the buffer
 * with a marker before each Format call, so a call that writes nothing returns that marker.
 * DateFormatGuard saves and restores the global format around tests that change it.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace
{

// Marker left in the buffer when Format writes nothing.
const char Untouched[] = "untouched";

// size may be smaller than the 100-byte buffer to test cutting, but must not exceed it.
std::string Shown(const Date& date, unsigned format, int size = 100)
{
    char buffer[100];
    std::strcpy(buffer, Untouched);
    date.Format(buffer, size, format);
    return buffer;
}

std::string Shown(const Time& time, bool compact, int size = 100)
{
    char buffer[100];
    std::strcpy(buffer, Untouched);
    time.Format(buffer, size, compact);
    return buffer;
}

// Restores the process-wide display format after a test changes it.
class DateFormatGuard
{
public:
    // Saves DateFormat when built and restores it at scope exit, so later tests see the original
    // value.
    DateFormatGuard() : saved(DateFormat) {}
    ~DateFormatGuard() { DateFormat = saved; }

private:
    unsigned saved;
};

int Sign(int n)
{
    // Reduces a Compare result of any size to -1, 0 or 1; for -7 it is 0 - 1 = -1.
    return (n > 0) - (n < 0);
}

}  // namespace

// ---- Display formats -----------------------------------------------------

TEST(DateTest, EightDisplayFormats)
{
    struct Case
    {
        Date date;
        unsigned format;
        const char* text;
    };
    const Date march5(2004, 3, 5);
    const Date newYear(2000, 1, 1);
    // Formats 1 and 2 are digits only, 3 and 4 spell the month, 5 and 6 put the day first, and 7
    // and 8 put the month first. Even formats use four-digit years and the odd numeric ones two,
    // so 2004-03-05 in format 1 is "040305".
    const Case cases[] = {
        {march5, 1, "040305"},          {march5, 2, "20040305"},    {march5, 3, "Marzo 5, 2004"},
        {march5, 4, "5 Marzo, 2004"},   {march5, 5, "05/03/04"},    {march5, 6, "05/03/2004"},
        {march5, 7, "03/05/04"},        {march5, 8, "03/05/2004"},  {newYear, 1, "000101"},
        {newYear, 3, "Enero 1, 2000"},  {newYear, 5, "01/01/00"},   {Date(2096, 12, 31), 4, "31 Diciembre, 2096"},
        {Date(1999, 9, 30), 3, "Septiembre 30, 1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(c.date, c.format), c.text);
    }
}

TEST(DateTest, FormatNamesListTheEightFormatsInOrder)
{
    const Date march5(2004, 3, 5);
    const char* const names[] = {"YYMMDD", "YYYYMMDD", "MMMDDYYYY", "DDMMMYYYY",
                                 "DDMMYY", "DDMMYYYY", "MMDDYY",    "MMDDYYYY"};
    for (unsigned i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(DateFormatNames[i].name, names[i]);
        EXPECT_EQ(DateFormatNames[i].format, i + 1);
    }
    const char* const months[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                  "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    for (unsigned m = 1; m <= 12; ++m) {
        EXPECT_STREQ(MonthNames[m - 1], months[m - 1]);
        EXPECT_EQ(Shown(Date(2004, m, 5), 4), std::string("5 ") + months[m - 1] + ", 2004");
    }
}

TEST(DateTest, FormatZeroUsesTheProcessWideFormat)
{
    DateFormatGuard guard;
    const Date march5(2004, 3, 5);

    DateFormat = 0;
    // With format 0 and no process format set, nothing is written. Values above 8 behave the same,
    // as the last check shows.
    EXPECT_EQ(Shown(march5, 0), Untouched);  // nothing set yet: nothing written
    DateFormat = 6;
    EXPECT_EQ(Shown(march5, 0), "05/03/2004");
    DateFormat = 3;
    EXPECT_EQ(Shown(march5, 0), "Marzo 5, 2004");
    EXPECT_EQ(Shown(march5, 1), "040305");  // an explicit format wins
    DateFormat = 9;
    EXPECT_EQ(Shown(march5, 0), Untouched);
}

TEST(DateTest, UnknownFormatsWriteNothing)
{
    const Date march5(2004, 3, 5);
    for (unsigned format : {9u, 10u, 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(Shown(march5, format), Untouched);
    }
}

TEST(DateTest, MonthOutsideTheYearShowsAQuestionMark)
{
    struct Case
    {
        Date date;
        unsigned format;
        const char* text;
    };
    // A month outside 1 to 12 shows "?" in the spelled formats, and a default Date shows "? 0,
    // 0000". Numeric formats print the number as it is, so month 13 appears as "13".
    const Case cases[] = {
        {Date(2004, 13, 5), 3, "? 5, 2004"},
        {Date(2004, 0, 5), 4, "5 ?, 2004"},
        {Date(2004, 0xFFFFFFFFu, 5), 3, "? 5, 2004"},
        {Date(), 3, "? 0, 0000"},
        {Date(2004, 13, 5), 6, "05/13/2004"},  // numeric formats show the number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(c.date, c.format), c.text);
    }
}

TEST(DateTest, TextIsCutToTheBuffer)
{
    const Date march5(2004, 3, 5);
    // The size counts the terminator. Size 6 gives five characters, "Marzo"; size 1 gives an empty
    // string; size 0 writes nothing at all.
    EXPECT_EQ(Shown(march5, 3, 6), "Marzo");
    EXPECT_EQ(Shown(march5, 6, 3), "05");
    EXPECT_EQ(Shown(march5, 6, 1), "");
    EXPECT_EQ(Shown(march5, 6, 0), Untouched);
}

// ---- Packing -------------------------------------------------------------

TEST(DateTest, PacksToTheDecimalDigitsInHexadecimal)
{
    struct Case
    {
        Date date;
        PackedDate packed;
    };
    // Day, month and year digits sit in nibbles as DDMMYYYY, so 2004-03-05 packs to 0x05032004.
    // Each value must unpack back to the same fields.
    const Case cases[] = {
        {Date(2004, 3, 5), 0x05032004u},
        {Date(2096, 12, 31), 0x31122096u},
        {Date(1997, 1, 1), 0x01011997u},
        {Date(2000, 2, 29), 0x29022000u},
        {Date(), 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(c.date.Packed(), c.packed);
        const Date back(c.packed);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
    }
}

TEST(DateTest, PackedNumbersAreNotChronological)
{
    const Date jan31(2004, 1, 31);
    const Date feb1(2004, 2, 1);
    // Packed order puts the day first, so Jan 31 (0x31012004) is larger than Feb 1 (0x01022004),
    // yet Compare and the operators stay chronological.
    EXPECT_GT(jan31.Packed(), feb1.Packed());
    EXPECT_LT(jan31.Compare(feb1), 0);
    EXPECT_TRUE(feb1 > jan31);
}

TEST(DateTest, UnpackingReadsDigitsUntilALetter)
{
    struct Case
    {
        PackedDate packed;
        unsigned year, month, day;
    };
    // Each field's nibbles are read left to right until one is above 9. Day 0x1A gives 1, day 0xA1
    // gives 0, and year 0x20F4 gives 20. For 0x00000001 only the year digits 0001 are nonzero.
    const Case cases[] = {
        {0x1A032004u, 2004, 3, 1},
        {0xA1032004u, 2004, 3, 0},
        {0x05B32004u, 2004, 0, 5},
        {0x050320F4u, 20, 3, 5},
        {0xFFFFFFFFu, 0, 0, 0},
        {0x00000001u, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        const Date date(c.packed);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
    }
}

TEST(DateTest, DatesWithoutAPackedFormPackToZero)
{
    // A field too large for its digits packs the whole date to 0. 9999-99-99 still packs, although
    // it is not a valid date.
    EXPECT_EQ(Date(10000, 1, 1).Packed(), 0u);
    EXPECT_EQ(Date(2004, 100, 1).Packed(), 0u);
    EXPECT_EQ(Date(2004, 1, 100).Packed(), 0u);
    EXPECT_EQ(Date(9999, 99, 99).Packed(), 0x99999999u);
}

// ---- Validity ------------------------------------------------------------

TEST(DateTest, Validity)
{
    struct Case
    {
        Date date;
        bool invalid;
    };
    // Valid dates run from 1997-01-01 to 2096-12-31, which is why 1996 dates fail. Leap days in
    // 2000, 2004 and 2096 are accepted, while 2001-02-29 and April 31 are not.
    const Case cases[] = {
        {Date(2000, 2, 29), false}, {Date(2096, 2, 29), false}, {Date(2004, 2, 29), false},
        {Date(2001, 2, 29), true},  {Date(2001, 2, 28), false}, {Date(2004, 4, 31), true},
        {Date(2004, 4, 30), false}, {Date(1996, 6, 15), true},  {Date(1996, 12, 31), true},
        {Date(1997, 1, 1), false},  {Date(2096, 12, 31), false}, {Date(2097, 1, 1), true},
        {Date(), true},             {Date(2004, 0, 1), true},   {Date(2004, 13, 1), true},
        {Date(2004, 1, 0), true},   {Date(2004, 1, 32), true},  {Date(2004, 12, 31), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        EXPECT_EQ(c.date.IsInvalid(), c.invalid);
    }
}

TEST(DateTest, DaysInMonth)
{
    struct Case
    {
        unsigned year, month, days;
    };
    // 1900 and 2100 have a 28-day February while 2000 has 29; months 0 and 13 have 0 days.
    const Case cases[] = {
        {2004, 1, 31}, {2004, 2, 29}, {2001, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2100, 2, 28},
        {2004, 4, 30}, {2004, 6, 30}, {2004, 9, 30}, {2004, 11, 30}, {2004, 12, 31}, {2004, 7, 31},
        {2004, 0, 0},  {2004, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(Date::DaysInMonth(c.year, c.month), c.days);
    }
}

// ---- Comparison ----------------------------------------------------------

TEST(DateTest, ComparesChronologically)
{
    struct Case
    {
        Date a, b;
        int sign;
    };
    // A default Date sorts before the first valid date.
    const Case cases[] = {
        {Date(2004, 1, 31), Date(2004, 2, 1), -1},
        {Date(2004, 3, 5), Date(2004, 3, 5), 0},
        {Date(2005, 1, 1), Date(2004, 12, 31), 1},
        {Date(2004, 3, 6), Date(2004, 3, 5), 1},
        {Date(), Date(1997, 1, 1), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.Packed());
        // Checks both directions, so the sign must flip when the operands swap.
        EXPECT_EQ(Sign(c.a.Compare(c.b)), c.sign);
        EXPECT_EQ(Sign(c.b.Compare(c.a)), -c.sign);
        EXPECT_EQ(c.a > c.b, c.sign > 0);
        EXPECT_EQ(c.a >= c.b, c.sign >= 0);
        EXPECT_EQ(c.a <= c.b, c.sign <= 0);
        EXPECT_EQ(c.a == c.b, c.sign == 0);
    }
}

// ---- Time ----------------------------------------------------------------

TEST(TimeTest, Formats)
{
    // Compact is HHMMSS and the other form uses colons. Size 6 cuts "09:05:07" to "09:05".
    EXPECT_EQ(Shown(Time(9, 5, 7), true), "090507");
    EXPECT_EQ(Shown(Time(9, 5, 7), false), "09:05:07");
    EXPECT_EQ(Shown(Time(), false), "00:00:00");
    EXPECT_EQ(Shown(Time(23, 59, 59), true), "235959");
    EXPECT_EQ(Shown(Time(9, 5, 7), false, 6), "09:05");
    EXPECT_EQ(Shown(Time(9, 5, 7), true, 0), Untouched);
}

TEST(TimeTest, Validity)
{
    struct Case
    {
        Time time;
        bool invalid;
    };
    // Hour 24, minute 60 or second 60 is invalid; midnight is valid.
    const Case cases[] = {
        {Time(), false},         {Time(23, 59, 59), false}, {Time(24, 0, 0), true},
        {Time(23, 60, 0), true}, {Time(23, 0, 60), true},   {Time(12, 30, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.time, false));
        EXPECT_EQ(c.time.IsInvalid(), c.invalid);
    }
}

TEST(TimeTest, ComparesByHourMinuteSecond)
{
    struct Case
    {
        Time a, b;
        int sign;
    };
    const Case cases[] = {
        {Time(9, 5, 7), Time(9, 5, 7), 0},   {Time(9, 5, 8), Time(9, 5, 7), 1},
        {Time(9, 4, 59), Time(9, 5, 0), -1}, {Time(10, 0, 0), Time(9, 59, 59), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.a, false) + " vs " + Shown(c.b, false));
        EXPECT_EQ(Sign(c.a.Compare(c.b)), c.sign);
        EXPECT_EQ(c.a < c.b, c.sign < 0);
        EXPECT_EQ(c.a > c.b, c.sign > 0);
        EXPECT_EQ(c.a == c.b, c.sign == 0);
    }
}

// ---- Clock ---------------------------------------------------------------

TEST(ClockTest, TodayAndNowAreTheLocalDateAndTime)
{
    // The clock is read before and after the calls, so a second or midnight passing between them
    // still matches one of the two readings.
    const std::time_t before = std::time(nullptr);
    const Date today = Today();
    const Time now = Now();
    const std::time_t after = std::time(nullptr);

    // Each must match one of the clock readings around the calls.
    bool dateMatched = false, timeMatched = false;
    for (std::time_t t : {before, after}) {
        std::tm local{};
        // localtime_r converts to local time in a caller-owned struct; tm_year counts from 1900
        // and tm_mon from 0, hence the adjustments below.
        localtime_r(&t, &local);
        dateMatched = dateMatched || today == Date(static_cast<unsigned>(local.tm_year + 1900),
                                                   static_cast<unsigned>(local.tm_mon + 1),
                                                   static_cast<unsigned>(local.tm_mday));
        timeMatched = timeMatched || now == Time(static_cast<unsigned>(local.tm_hour),
                                                 static_cast<unsigned>(local.tm_min),
                                                 static_cast<unsigned>(local.tm_sec));
    }
    EXPECT_TRUE(dateMatched);
    EXPECT_TRUE(timeMatched);
    EXPECT_FALSE(now.IsInvalid());
}
