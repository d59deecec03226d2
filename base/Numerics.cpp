/*
 * Holds decimal numbers as a double plus a decimal count, with scale 10^decimals and a tolerance
 * of a tenth of the last decimal, or no fixed decimals (count -1, scale 1, tolerance 0). Binary
 * operators build a raw, unrounded result; assignment and compound assignment copy only its value
 * into the target, which rounds it when built with auto-rounding. Amount and Quantity are
 * auto-rounding reals of 2 and 3 decimals. Text goes out and comes in through the C locale, so the
 * decimal point is always '.'.
 */
#include "base/Numerics.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace
{

// Every number type of the system has 0 to 4 decimals.
const double PowersOfTen[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};

// Table lookup for 0 to 4 decimals, std::pow beyond; PowerOfTen(2) is 100.0.
double PowerOfTen(unsigned count)
{
    if (count < sizeof PowersOfTen / sizeof PowersOfTen[0])
        return PowersOfTen[count];
    return std::pow(10.0, static_cast<double>(count));
}

// The "C" locale, so that numbers always use '.' whatever LC_NUMERIC says.
locale_t CLocale()
{
    // Made once, on the first call, and shared by every caller after that.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

__attribute__((format(printf, 3, 4)))
void FormatInCLocale(char* buffer, int size, const char* format, ...)
{
    if (buffer == nullptr || size <= 0)
        return;
    // uselocale switches only the calling thread's locale, and the previous one is restored
    // afterwards, so other threads keep LC_NUMERIC; vsnprintf cuts the text to size - 1 characters
    // and terminates it.
    const locale_t previous = uselocale(CLocale());
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    uselocale(previous);
}

// A 32-bit integer, which the rounding once truncated to, has no negative
// zero: a small negative value rounds to 0, shown "0.00", never "-0.00".
double PositiveIfZero(double zeroOrNot)
{
    // -0.0 compares equal to 0.0 and is replaced by +0.0; any other value passes unchanged.
    return zeroOrNot == 0.0 ? 0.0 : zeroOrNot;
}

// The printf format of a column of numbers with that many decimals.
Glib::ustring FormatOfDecimals(unsigned count)
{
    char format[16];
    std::snprintf(format, sizeof format, "%%.%uf", count);
    return Glib::ustring(format);
}

}  // namespace

// ---- real ----------------------------------------------------------------

real::real(double v, bool round, int count)
    : decimals(0), scale(1.0), tolerance(0.1), value(v), autoRound(round)  // 0 decimals until set
{
    // The initial members already describe 0 decimals, so SetDecimals(0) returns early and leaves
    // them consistent; a negative count turns into a huge unsigned value and means no fixed
    // decimals.
    SetDecimals(static_cast<unsigned>(count));
    if (autoRound)
        RoundInPlace();
}

// Decimals compare as unsigned, so -1 beats any count, and the smaller tolerance is kept; a side
// without fixed decimals (tolerance 0) makes comparisons of the result exact.
real::real(const real& a, const real& b, double result)
    : decimals(static_cast<unsigned>(a.decimals) >= static_cast<unsigned>(b.decimals) ? a.decimals
                                                                                        : b.decimals),
      scale(std::fmax(a.scale, b.scale)),
      tolerance(std::fmin(a.tolerance, b.tolerance)),
      value(result),
      autoRound(false)
{
}

int real::SetDecimals(unsigned count)
{
    const int previous = decimals;
    // Any count above MaxDecimals, -1 cast to unsigned among them, is stored as -1.
    if (count > MaxDecimals)
        count = static_cast<unsigned>(-1);
    if (static_cast<int32_t>(count) == decimals)
        return previous;
    decimals = static_cast<int32_t>(count);
    if (decimals == -1) {
        scale = 1.0;
        tolerance = 0.0;
    } else {
        // Two decimals give scale 100 and tolerance 0.001.
        scale = PowerOfTen(count);
        tolerance = 0.1 / scale;
    }
    return previous;
}

// Rounds half away from zero without changing value: products that fit a 32-bit integer are
// rounded whole, larger ones round only the fraction by its first dropped digit.
double real::Round(int count) const
{
    // 1. No fixed decimals: unchanged. So are values that are not numbers.
    if (static_cast<unsigned>(count) > MaxDecimals || !std::isfinite(value))
        return value;
    // 2.
    const double p = count == decimals ? scale : PowerOfTen(static_cast<unsigned>(count));
    // 3.
    const double e = value * p;
    // 4. The product fits a 32-bit integer: round it whole. Truncating in
    // double gives what a 32-bit conversion would, without its range limit.
    if (e >= -2147483648.0 && e <= 2147483647.0) {
        const double f = std::trunc(e);
        const double r = e - f;
        // 1.125 to 2 decimals gives e 112.5, f 112, r 0.5, so 113/100 = 1.13; -1.125 gives r -0.5
        // and -1.13.
        if (r >= 0.5)
            return (f + 1) / p;
        if (r <= -0.5)
            return (f - 1) / p;
        // -0.004 to 2 decimals truncates to -0.0, which comes back as 0.
        return PositiveIfZero(f) / p;
    }
    // 5. Split path: round the fraction alone by its first dropped digit.
    const double i = std::trunc(value);
    const double x = (value - i) * p;
    double g = std::trunc(x);
    // h is the first dropped digit, with the fraction's sign: 30000000.125 to 2 decimals is past
    // the 32-bit range, so i 30000000, x 12.5, g 12, h 5, giving 30000000.13.
    const double h = std::trunc((x - g) * 10);
    if (h >= 5)
        g += 1;
    else if (h <= -5)
        g -= 1;
    return PositiveIfZero(i + g / p);
}

double real::Rounded() const
{
    return Round(decimals);
}

void real::RoundInPlace()
{
    value = Rounded();
}

void real::SetDecimalsAndRound(int count)
{
    SetDecimals(static_cast<unsigned>(count));
    // The count is set first, so the rounding uses the new one.
    RoundInPlace();
}

real real::RoundedCopy() const
{
    // The copy has no fixed decimals and no auto-rounding, so ToText prints it with "%f".
    return real(Rounded(), false, -1);
}

real real::RoundedCopy(int count) const
{
    return real(Round(count), false, -1);
}

int real::Compare(const real& other) const
{
    // The tighter tolerance decides: with Amount's 0.001, 1.0 and 1.0005 compare equal, 1.0 and
    // 1.002 do not.
    const double t = std::fmin(tolerance, other.tolerance);
    if (value > other.value + t)
        return 1;
    if (other.value - t > value)
        return -1;
    return 0;
}

real real::operator+(const real& other) const
{
    return real(*this, other, value + other.value);
}

real real::operator-(const real& other) const
{
    return real(*this, other, value - other.value);
}

real real::operator*(const real& other) const
{
    return real(*this, other, value * other.value);
}

real real::operator/(const real& other) const
{
    // A zero divisor yields 0, not an infinity or NaN; % does the same.
    return real(*this, other, other.value == 0.0 ? 0.0 : value / other.value);
}

real real::operator%(const real& other) const
{
    return real(*this, other, other.value == 0.0 ? 0.0 : std::fmod(value, other.value));
}

real& real::operator=(const real& other)
{
    value = other.value;
    // An Amount given 1.125 here ends up holding 1.13.
    if (autoRound)
        RoundInPlace();
    return *this;
}

real& real::TakeResult(const real& result)
{
    // Compound operators come through here, so a Quantity keeps 3 rounded decimals after +=.
    value = result.value;
    if (autoRound)
        RoundInPlace();
    return *this;
}

real& real::operator+=(const real& other)
{
    return TakeResult(*this + other);
}

real& real::operator-=(const real& other)
{
    return TakeResult(*this - other);
}

real& real::operator*=(const real& other)
{
    return TakeResult(*this * other);
}

real& real::operator/=(const real& other)
{
    return TakeResult(*this / other);
}

real& real::operator%=(const real& other)
{
    return TakeResult(*this % other);
}

real real::operator-() const
{
    real negated(*this);
    negated.value = -value;
    return negated;
}

real& real::operator++()
{
    // Steps by one without rounding, even when autoRound is set.
    value += 1;
    return *this;
}

real real::operator++(int)
{
    real previous(*this);
    value += 1;
    return previous;
}

real& real::operator--()
{
    value -= 1;
    return *this;
}

real real::operator--(int)
{
    real previous(*this);
    value -= 1;
    return previous;
}

void real::ToText(char* buffer, int size) const
{
    // No fixed decimals print with printf's default six, 2.5 as "2.500000".
    if (decimals == -1)
        FormatInCLocale(buffer, size, "%f", value);
    else
        FormatInCLocale(buffer, size, "%.*f", static_cast<int>(decimals), value);
}

Glib::ustring real::ToString() const
{
    char text[100];
    ToText(text, sizeof text);
    return Glib::ustring(text);
}

namespace Numerics
{

// ---- Amount --------------------------------------------------------------

Amount::Amount(double x) : real(x, true, 2)
{
}

// Only the value is taken and rounded to 2 decimals, whatever r carried: 1.125 becomes 1.13.
Amount::Amount(const real& r) : real(r.Value(), true, 2)
{
}

Amount& Amount::operator=(const Amount& other)
{
    real::operator=(other);
    return *this;
}

Glib::ustring Amount::Format()
{
    return FormatOfDecimals(2);
}

void Amount::ToMoneyText(char* buffer, int size) const
{
    // 12.5 is written "$ 12.50".
    FormatInCLocale(buffer, size, "%c %.*f", '$', static_cast<int>(decimals), value);
}

// ---- Quantity ------------------------------------------------------------

Quantity::Quantity(double x) : real(x, true, 3)
{
}

Quantity& Quantity::operator=(const Quantity& other)
{
    real::operator=(other);
    return *this;
}

Glib::ustring Quantity::Format()
{
    return FormatOfDecimals(3);
}

// ---- uiAmount and Totals -------------------------------------------------

uiAmount::uiAmount(double x) : amount(x)
{
}

uiAmount::uiAmount(const Amount& a) : amount(a)
{
}

uiAmount& uiAmount::operator=(const uiAmount& other)
{
    amount = other.amount;
    return *this;
}

Totals::Totals(double q, double a) : quantity(q), amount(a)
{
}

Totals& Totals::operator=(const Totals& other)
{
    // Each member assignment rounds to its own decimals, 3 for quantity and 2 for amount.
    quantity = other.quantity;
    amount = other.amount;
    return *this;
}

double ParseNumber(const char* text, char** end)
{
    // "1.5x" gives 1.5, with *end, when asked for, at the "x".
    return strtod_l(text, end, CLocale());
}

}  // namespace Numerics
