// Decimal numbers: money amounts and quantities as doubles that carry a
// fixed number of decimals, rounded half away from zero and compared with a
// tolerance of a tenth of the last decimal.
#pragma once

#include <cstdint>

#include <glibmm/ustring.h>
// Grid models hold Numerics::uiAmount cells through glibmm's generic
// Glib::Value<T>, a boxed type registered on first use under the type's name.
#include <glibmm/value.h>

class real
{
public:
    // Counts above this (so also -1) mean no fixed decimals.
    static constexpr unsigned MaxDecimals = 100;

    real(double value, bool autoRound, int decimals);
    real(const real& other) = default;
    // Virtual only because Round is; nothing is deleted through a base pointer.
    virtual ~real() = default;

    int SetDecimals(unsigned count);
    virtual double Round(int count) const;
    double Rounded() const;
    void RoundInPlace();
    void SetDecimalsAndRound(int count);
    real RoundedCopy() const;
    real RoundedCopy(int count) const;

    int Compare(const real& other) const;
    bool operator==(const real& other) const { return Compare(other) == 0; }
    bool operator!=(const real& other) const { return Compare(other) != 0; }
    bool operator<(const real& other) const { return Compare(other) == -1; }
    bool operator<=(const real& other) const { return Compare(other) != 1; }
    bool operator>(const real& other) const { return Compare(other) == 1; }
    bool operator>=(const real& other) const { return Compare(other) != -1; }

    real operator+(const real& other) const;
    real operator-(const real& other) const;
    real operator*(const real& other) const;
    real operator/(const real& other) const;
    real operator%(const real& other) const;

    // Copies the value only: the target keeps its decimals and rounding.
    real& operator=(const real& other);
    real& operator+=(const real& other);
    real& operator-=(const real& other);
    real& operator*=(const real& other);
    real& operator/=(const real& other);
    real& operator%=(const real& other);

    real operator-() const;
    real& operator++();
    real operator++(int);
    real& operator--();
    real operator--(int);

    void ToText(char* buffer, int size) const;
    Glib::ustring ToString() const;
    double Value() const { return value; }

protected:
    int32_t decimals;
    double scale;
    double tolerance;
    double value;
    bool autoRound;

private:
    // Result of an arithmetic operator: combined decimals, raw value.
    real(const real& a, const real& b, double result);
    real& TakeResult(const real& result);
};

namespace Numerics
{

class Amount : public real
{
public:
    Amount(double x);
    Amount(const real& r);
    Amount(const Amount& other) = default;
    Amount& operator=(const Amount& other);

    static Glib::ustring Format();
    void ToMoneyText(char* buffer, int size) const;
};

class Quantity : public real
{
public:
    Quantity(double x);
    Quantity(const Quantity& other) = default;
    Quantity& operator=(const Quantity& other);

    static Glib::ustring Format();
};

// One amount in a cell of a grid model.
class uiAmount
{
public:
    uiAmount(double x = 0.0);
    uiAmount(const Amount& a);
    uiAmount(const uiAmount& other) = default;
    uiAmount& operator=(const uiAmount& other);

    Amount amount;
};

// What is summed per cashier and family or per article.
class Totals
{
public:
    Totals(double quantity = 0, double amount = 0);
    Totals(const Totals& other) = default;
    Totals& operator=(const Totals& other);

    Quantity quantity;
    Amount amount;
};

// Reads a number as strtod does, with '.' as the decimal point whatever
// the locale: files, registers and grids all write numbers that way.
double ParseNumber(const char* text, char** end = nullptr);

}  // namespace Numerics
