/*
 * Tests the fixed-decimal number type real and its Amount (2 decimals) and Quantity (3 decimals)
 * forms. The areas covered are rounding on construction and assignment, the scale and tolerance
 * that follow from a decimal count, comparison within a tolerance, arithmetic, text that keeps a
 * dot under any C locale, and the uiAmount and Totals holders. RealProbe copies a real and exposes
 * its decimals, scale, tolerance and auto-round fields, so each case can check what a result
 * carries as well as its value. Plain builds a real with auto-round off, so its value stays as
 * given until something rounds it.
 */
#include "base/Numerics.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>

using Numerics::Amount;
using Numerics::Quantity;
using Numerics::Totals;
using Numerics::uiAmount;

namespace
{

// Shows the fields that only the number itself reads.
struct RealProbe : real
{
    // Copies the real so that probing never touches the number under test.
    explicit RealProbe(const real& r) : real(r) {}
    int Decimals() const { return decimals; }
    double Scale() const { return scale; }
    double Tolerance() const { return tolerance; }
    bool AutoRound() const { return autoRound; }
};

// The buffer is filled with 'x' first, so a terminator that is missing or misplaced shows up as
// extra characters in the result instead of passing on leftover zeros. The size may be less than
// 100 so that cutting can be tested, and must never be more.
std::string Text(const real& r, int size = 100)
{
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    r.ToText(buffer, size);
    return buffer;
}

// With no decimals given, -1 means no fixed decimals, so nothing is rounded and the text takes six
// places.
real Plain(double value, int decimals = -1)
{
    return real(value, false, decimals);
}

}  // namespace

// ---- Rounding ------------------------------------------------------------

struct RoundCase
{
    const char* name;
    // Any value other than 2 builds a Quantity.
    int decimals;  // 2 builds an Amount, 3 a Quantity
    double input;
    double expected;
};

class RoundingTest : public testing::TestWithParam<RoundCase>
{
};

TEST_P(RoundingTest, ConstructionRoundsHalfAwayFromZero)
{
    const RoundCase& c = GetParam();
    // Both types are cast to real so one check covers them. Each RoundCase value is exact in
    // binary, so the half really is a half: 0.125 * 100 = 12.5, which goes away from zero to 13,
    // giving 0.13.
    const real r = c.decimals == 2 ? static_cast<real>(Amount(c.input)) : static_cast<real>(Quantity(c.input));
    EXPECT_DOUBLE_EQ(r.Value(), c.expected);
    EXPECT_EQ(RealProbe(r).Decimals(), c.decimals);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RoundingTest,
    testing::Values(
        RoundCase{"AmountHalfUp", 2, 0.125, 0.13},
        RoundCase{"AmountHalfDownNegative", 2, -0.125, -0.13},
        RoundCase{"AmountBelowHalf", 2, 0.124999, 0.12},
        RoundCase{"AmountWhole", 2, 7.0, 7.0},
        RoundCase{"QuantityHalfUp", 3, 2.0625, 2.063},
        RoundCase{"QuantityHalfNegative", 3, -2.0625, -2.063},
        RoundCase{"QuantityBelowHalf", 3, 2.0624, 2.062},
        // The product with the scale leaves the 32-bit range: split path.
        RoundCase{"AmountSplitPath", 2, 3e7 + 0.125, 3e7 + 0.13},
        RoundCase{"AmountSplitPathNegative", 2, -(3e7 + 0.125), -(3e7 + 0.13)},
        RoundCase{"AmountSplitPathBelowHalf", 2, 3e7 + 0.124, 3e7 + 0.12},
        RoundCase{"QuantitySplitPath", 3, 3e6 + 0.0625, 3e6 + 0.063},
        // The value itself leaves the 32-bit range: still rounded, no overflow.
        RoundCase{"AmountBeyond32Bits", 2, 3e9 + 0.125, 3e9 + 0.13},
        RoundCase{"AmountBeyond32BitsNegative", 2, -(3e9 + 0.125), -(3e9 + 0.13)},
        RoundCase{"QuantityBeyond32Bits", 3, 5e9 + 0.0625, 5e9 + 0.063},
        RoundCase{"AmountHuge", 2, 1e300, 1e300},
        RoundCase{"AmountHugeNegative", 2, -1e300, -1e300}),
    [](const testing::TestParamInfo<RoundCase>& param) { return std::string(param.param.name); });

// A small negative value rounded to zero is zero without a sign: shown
// "0.00", never "-0.00". == cannot tell -0 from +0; the sign bit can.
TEST(RealTest, SmallNegativeValuesRoundToZeroWithoutASign)
{
    // Both lowered and stepped reach -0.004, which rounds to a zero that must lose its sign.
    // stepped gets there as 0.01 - 0.014.
    Amount lowered(0.0);
    lowered -= Plain(0.004);
    Amount stepped(0.01);
    stepped -= Plain(0.014);
    // Each case mixes a different way of reaching zero: construction, compound subtraction,
    // assignment, uiAmount, Totals, RoundedCopy and an explicit decimal count of 0. The
    // RoundedCopy result has no fixed decimals, so its text takes six places.
    const struct {
        const char* name;
        real rounded;
        const char* text;
    } cases[] = {
        {"Amount of -0.001", Amount(-0.001), "0.00"},
        {"an amount lowered by 0.004", lowered, "0.00"},
        {"an amount lowered by 0.014 from 0.01", stepped, "0.00"},
        {"Quantity of -0.0004", Quantity(-0.0004), "0.000"},
        {"an amount assigned -0.0049", Amount(2.0) = Amount(-0.0049), "0.00"},
        {"a grid cell of -0.001", uiAmount(-0.001).amount, "0.00"},
        {"totals of -0.0004 and -0.001", Totals(-0.0004, -0.001).quantity, "0.000"},
        {"a copy rounded to 1 decimal", Plain(-0.04).RoundedCopy(1), "0.000000"},
        {"-0.4 rounded to no decimals", real(-0.4, true, 0), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // == alone would pass for -0.0 too, so signbit is checked on the next line.
        EXPECT_EQ(c.rounded.Value(), 0.0);
        EXPECT_FALSE(std::signbit(c.rounded.Value()));
        EXPECT_EQ(Text(c.rounded), c.text);
    }
    // The loop covers only the quantity of Totals, so its amount member is checked here.
    EXPECT_FALSE(std::signbit(Totals(-0.0004, -0.001).amount.Value()));
    // Round returns a bare double, and that double must not carry the sign either.
    EXPECT_FALSE(std::signbit(Plain(-0.004).Round(2)));
    // A value that stays below zero keeps its sign.
    EXPECT_EQ(Text(Amount(-0.005)), "-0.01");
}

TEST(RealTest, RoundingLeavesNotANumberAndInfinityAlone)
{
    // Rounding must not turn infinity into a huge finite number, nor NaN into a number.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Amount(inf).Value(), inf);
    EXPECT_EQ(Quantity(-inf).Value(), -inf);
    EXPECT_TRUE(std::isnan(Amount(std::nan("")).Value()));
}

TEST(RealTest, RoundToOtherCountsLeavesTheObjectUnchanged)
{
    // The real has 3 decimals but auto-round off, so every rounding below works on 2.71828 and
    // only the last part changes the object.
    const real r = Plain(2.71828, 3);
    EXPECT_DOUBLE_EQ(r.Round(0), 3.0);
    EXPECT_DOUBLE_EQ(r.Round(1), 2.7);
    EXPECT_DOUBLE_EQ(r.Round(4), 2.7183);
    EXPECT_DOUBLE_EQ(r.Round(6), 2.718280);  // beyond the table of powers
    // A negative count returns the value unrounded.
    EXPECT_DOUBLE_EQ(r.Round(-1), 2.71828);
    EXPECT_DOUBLE_EQ(r.Rounded(), 2.718);
    EXPECT_DOUBLE_EQ(r.Value(), 2.71828);  // auto-round off: kept as built

    // RoundedCopy rounds to the source's 3 decimals but gives a copy with no fixed decimals and no
    // auto-round.
    const real copy = r.RoundedCopy();
    EXPECT_DOUBLE_EQ(copy.Value(), 2.718);
    EXPECT_EQ(RealProbe(copy).Decimals(), -1);
    EXPECT_FALSE(RealProbe(copy).AutoRound());
    EXPECT_DOUBLE_EQ(r.RoundedCopy(1).Value(), 2.7);

    real inPlace = r;
    inPlace.RoundInPlace();
    EXPECT_DOUBLE_EQ(inPlace.Value(), 2.718);
    // Changes the decimal count to 1 and rounds the held value at once, so the text then shows one
    // place.
    inPlace.SetDecimalsAndRound(1);
    EXPECT_DOUBLE_EQ(inPlace.Value(), 2.7);
    EXPECT_EQ(Text(inPlace), "2.7");
}

TEST(RealTest, WithoutFixedDecimalsNothingIsRounded)
{
    // Auto-round is on, but -1 decimals leaves nothing to round to.
    const real r(2.675, true, -1);
    EXPECT_DOUBLE_EQ(r.Value(), 2.675);
    EXPECT_EQ(Text(r), "2.675000");
}

// ---- Decimals, scale and tolerance ---------------------------------------

TEST(RealTest, SetDecimalsSetsScaleAndTolerance)
{
    // The tolerance is a tenth of the last decimal, 1 / (10 * scale); for example 2 decimals give
    // scale 100 and tolerance 0.001. Counts above 100 mean no fixed decimals, and that includes
    // negative ints cast to unsigned, which wrap to huge values.
    struct Case
    {
        unsigned count;
        int decimals;
        double scale;
        double tolerance;
    };
    const Case cases[] = {
        {0, 0, 1.0, 0.1},
        {2, 2, 100.0, 0.001},
        {3, 3, 1000.0, 0.0001},
        {4, 4, 10000.0, 0.00001},
        {7, 7, 1e7, 1e-8},
        {100, 100, 1e100, 1e-101},
        {101, -1, 1.0, 0.0},
        {static_cast<unsigned>(-1), -1, 1.0, 0.0},
        {static_cast<unsigned>(-5), -1, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Each case starts from 2 decimals so the first SetDecimals call returns 2.
        real r = Plain(1.0, 2);
        EXPECT_EQ(r.SetDecimals(c.count), 2);  // the previous count
        const RealProbe probe(r);
        EXPECT_EQ(probe.Decimals(), c.decimals);
        EXPECT_DOUBLE_EQ(probe.Scale(), c.scale);
        EXPECT_DOUBLE_EQ(probe.Tolerance(), c.tolerance);
        // The second call returns the count the first call stored, which shows that an invalid
        // count was stored as -1.
        EXPECT_EQ(r.SetDecimals(c.count), c.decimals);
    }
}

TEST(RealTest, CountAboveHundredMeansNoFixedDecimals)
{
    // The constructor follows the same rule as SetDecimals.
    const RealProbe r(real(1.0, false, 101));
    EXPECT_EQ(r.Decimals(), -1);
    EXPECT_EQ(r.Scale(), 1.0);
    EXPECT_EQ(r.Tolerance(), 0.0);
}

// ---- Comparison ----------------------------------------------------------

struct CompareCase
{
    const char* name;
    real a;
    real b;
    int expected;
};

class CompareTest : public testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareTest, ComparesWithinTheSmallerTolerance)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(c.a.Compare(c.b), c.expected);
    EXPECT_EQ(c.a == c.b, c.expected == 0);
    EXPECT_EQ(c.a != c.b, c.expected != 0);
    EXPECT_EQ(c.a < c.b, c.expected < 0);
    EXPECT_EQ(c.a <= c.b, c.expected <= 0);
    EXPECT_EQ(c.a > c.b, c.expected > 0);
    EXPECT_EQ(c.a >= c.b, c.expected >= 0);
    EXPECT_EQ(c.b.Compare(c.a), -c.expected);
}

// Both sides are compared with the smaller tolerance. With 3 decimals the tolerance is 0.0001, so
// 1.00005 against 1.0 differs by 0.00005 and is equal, while 1.0002 differs by 0.0002 and is
// greater.
INSTANTIATE_TEST_SUITE_P(
    Examples, CompareTest,
    testing::Values(
        CompareCase{"BelowTheLastDecimalIsEqual", Plain(1.00005, 3), Plain(1.0, 3), 0},
        CompareCase{"AtTheLastDecimalIsGreater", Plain(1.0002, 3), Plain(1.0, 3), 1},
        CompareCase{"Less", Plain(0.999, 3), Plain(1.0, 3), -1},
        CompareCase{"AmountsEqual", Amount(1.25), Amount(1.25), 0},
        CompareCase{"AmountsOneCentApart", Amount(1.26), Amount(1.25), 1},
        // The quantity's tolerance is the smaller one.
        CompareCase{"AmountWithQuantity", Amount(1.0), Quantity(1.001), -1},
        CompareCase{"AmountWithQuantityWithin", Amount(1.0), Plain(1.00005, 3), 0},
        // No fixed decimals: tolerance 0, compared exactly.
        CompareCase{"AmountWithExactReal", Amount(1.0), Plain(1.0000001), -1},
        CompareCase{"AmountWithExactRealEqual", Amount(1.0), Plain(1.0), 0},
        CompareCase{"NegativeAmounts", Amount(-2.5), Amount(-2.49), -1}),
    [](const testing::TestParamInfo<CompareCase>& param) { return std::string(param.param.name); });

// ---- Arithmetic and assignment -------------------------------------------

TEST(RealTest, ArithmeticCombinesDecimalsAndDoesNotRound)
{
    struct Case
    {
        const char* name;
        real result;
        double value;
        int decimals;
    };
    // Results take the larger decimal count but no auto-round, and stay unrounded: 0.05 * 0.05 =
    // 0.0025 though the count is 2. Quantity(0.0625) holds 0.063, so the sum is 1.063. A side with
    // no fixed decimals makes the result -1. Dividing or taking a remainder by zero gives 0 here
    // instead of infinity or NaN. The remainder takes the dividend's sign, so -7 % 3 = -1.
    const Case cases[] = {
        {"SumTakesMoreDecimals", Amount(1.0) + Quantity(0.0625), 1.063, 3},
        {"Difference", Amount(1.0) - Quantity(0.0625), 1.0 - 0.063, 3},
        {"ProductNotRounded", Amount(0.05) * Amount(0.05), 0.0025, 2},
        {"Quotient", Amount(1.0) / Amount(8.0), 0.125, 2},
        {"RemainderFollowsDividend", Plain(-7.0, 0) % Plain(3.0, 0), -1.0, 0},
        {"NoFixedDecimalsWins", Amount(5.0) + Plain(0.001), 5.001, -1},
        {"DivisionByZero", Amount(5.0) / Plain(0.0), 0.0, -1},
        {"RemainderByZero", Amount(5.0) % Amount(0.0), 0.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RealProbe probe(c.result);
        EXPECT_DOUBLE_EQ(c.result.Value(), c.value);
        EXPECT_EQ(probe.Decimals(), c.decimals);
        EXPECT_FALSE(probe.AutoRound());
    }
    EXPECT_EQ(Text(Amount(1.0) + Quantity(0.0625)), "1.063");
    // A result without fixed decimals keeps the other side's smaller tolerance.
    EXPECT_DOUBLE_EQ(RealProbe(Amount(5.0) / Plain(0.0)).Tolerance(), 0.0);
    // An Amount plus a Quantity takes the Quantity's scale of 1000 and tolerance of 0.0001.
    EXPECT_DOUBLE_EQ(RealProbe(Amount(5.0) + Quantity(1.0)).Tolerance(), 0.0001);
    EXPECT_DOUBLE_EQ(RealProbe(Amount(5.0) + Quantity(1.0)).Scale(), 1000.0);
}

TEST(RealTest, CompoundAssignmentRoundsToTheTargetsOwnDecimals)
{
    Amount a(1.0);
    // 1.0 + 0.063 = 1.063, rounded to a's own 2 decimals, gives 1.06, and a stays at 2 decimals.
    a += Quantity(0.0625);
    EXPECT_DOUBLE_EQ(a.Value(), 1.06);
    EXPECT_EQ(RealProbe(a).Decimals(), 2);

    Amount b(5.0);
    // Division by zero gives 0, as the plain operator does, and the text still has 2 places.
    b /= Plain(0.0);
    EXPECT_DOUBLE_EQ(b.Value(), 0.0);
    EXPECT_EQ(Text(b), "0.00");

    Amount c(10.0);
    c -= Plain(0.5);
    EXPECT_DOUBLE_EQ(c.Value(), 9.5);
    c *= Plain(1.25);
    EXPECT_DOUBLE_EQ(c.Value(), 11.88);  // 11.875 rounds up
    // 11.88 % 4 = 3.88, rounded again to 2 decimals.
    c %= Amount(4.0);
    EXPECT_DOUBLE_EQ(c.Value(), 3.88);

    // Rounded after every addition: three 0.004s never reach a cent.
    Amount sum(0.0);
    // Each step computes 0.00 + 0.004 and rounds it back to 0.00, so the small parts are lost.
    for (int i = 0; i < 3; ++i)
        sum += Plain(0.004);
    EXPECT_DOUBLE_EQ(sum.Value(), 0.0);

    // Without auto-round the value is kept whole.
    real raw = Plain(0.0, 2);
    // The same additions without auto-round keep 0.012, though the real has 2 decimals.
    for (int i = 0; i < 3; ++i)
        raw += Plain(0.004);
    EXPECT_DOUBLE_EQ(raw.Value(), 0.012);
}

TEST(RealTest, AssignmentCopiesOnlyTheValue)
{
    Amount a(1.0);
    // The target keeps its 2 decimals and rounds the incoming 2.063 to 2.06.
    a = Quantity(2.0625);  // the quantity holds 2.063
    EXPECT_DOUBLE_EQ(a.Value(), 2.06);
    EXPECT_EQ(RealProbe(a).Decimals(), 2);

    a = Plain(7.777);  // a real converts to an amount
    EXPECT_DOUBLE_EQ(a.Value(), 7.78);

    real r = Plain(0.0, 3);
    // A real target keeps its 3 decimals and auto-round off; only the value 1.25 comes across,
    // shown as "1.250".
    r = Amount(1.25);
    const RealProbe probe(r);
    EXPECT_EQ(probe.Decimals(), 3);
    EXPECT_FALSE(probe.AutoRound());
    EXPECT_EQ(Text(r), "1.250");

    Quantity q(0.0);
    q = Quantity(1.23456);
    EXPECT_DOUBLE_EQ(q.Value(), 1.235);

    // An amount built from a real takes the value, not its decimals.
    const RealProbe converted(Amount(Plain(3.14159, 4)));
    EXPECT_DOUBLE_EQ(converted.Value(), 3.14);
    EXPECT_EQ(converted.Decimals(), 2);
    EXPECT_TRUE(converted.AutoRound());
}

TEST(RealTest, UnaryMinusAndIncrementsDoNotRound)
{
    // Negation keeps the operand's decimals and auto-round. -Plain(1.005, 2) shows that the result
    // is not rounded.
    const real negated = -Amount(-1.25);
    const RealProbe probe(negated);
    EXPECT_DOUBLE_EQ(negated.Value(), 1.25);
    EXPECT_EQ(probe.Decimals(), 2);
    EXPECT_TRUE(probe.AutoRound());
    EXPECT_DOUBLE_EQ((-Plain(1.005, 2)).Value(), -1.005);

    Amount a(1.25);
    // Increments and decrements add or subtract exactly 1. The postfix forms return the value from
    // before the change.
    EXPECT_DOUBLE_EQ((++a).Value(), 2.25);
    const real before = a++;
    EXPECT_DOUBLE_EQ(before.Value(), 2.25);
    EXPECT_DOUBLE_EQ(a.Value(), 3.25);
    EXPECT_DOUBLE_EQ((--a).Value(), 2.25);
    EXPECT_DOUBLE_EQ((a--).Value(), 2.25);
    EXPECT_DOUBLE_EQ(a.Value(), 1.25);

    // With 3 decimals but no auto-round, 0.0004 + 1 stays 1.0004 instead of rounding to 1.000.
    real r = Plain(0.0004, 3);
    ++r;
    EXPECT_DOUBLE_EQ(r.Value(), 1.0004);
}

// ---- Text ----------------------------------------------------------------

TEST(RealTest, TextForms)
{
    struct Case
    {
        const char* name;
        real number;
        const char* text;
    };
    // Text uses the type's own decimal count, or six places when there is none. ToString must give
    // the same as ToText.
    const Case cases[] = {
        {"QuantityOfOne", Quantity(1.0), "1.000"},
        {"Amount", Amount(12.5), "12.50"},
        {"NegativeAmount", Amount(-0.125), "-0.13"},
        {"NoFixedDecimals", Plain(2.675), "2.675000"},
        {"NoDecimals", Plain(41.5, 0), "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.number), c.text);
        EXPECT_EQ(c.number.ToString(), c.text);
    }
    // Format returns the printf pattern for each type's decimals.
    EXPECT_EQ(Amount::Format(), "%.2f");
    EXPECT_EQ(Quantity::Format(), "%.3f");

    char money[20];
    Amount(12.5).ToMoneyText(money, sizeof money);
    EXPECT_STREQ(money, "$ 12.50");
}

TEST(RealTest, TextIsCutToTheBuffer)
{
    // Size 5 leaves room for 4 characters and the terminator. Size 1 leaves room only for the
    // terminator.
    EXPECT_EQ(Text(Amount(12345.67), 5), "1234");
    EXPECT_EQ(Text(Amount(12345.67), 1), "");

    char untouched[4] = "abc";
    // Size 0 leaves nothing to write, so the buffer keeps its old text.
    Amount(1.0).ToText(untouched, 0);
    EXPECT_STREQ(untouched, "abc");

    // Money text is cut the same way, after its "$ " prefix.
    char money[5];
    Amount(12.5).ToMoneyText(money, sizeof money);
    EXPECT_STREQ(money, "$ 12");
}

// ---- Grid cells and totals -----------------------------------------------

TEST(UiAmountTest, HoldsARoundedAmount)
{
    // The holder rounds to 2 decimals on construction, and the default is 0.00.
    EXPECT_DOUBLE_EQ(uiAmount(3.14159).amount.Value(), 3.14);
    EXPECT_EQ(uiAmount().amount.ToString(), "0.00");
    EXPECT_DOUBLE_EQ(uiAmount(Amount(2.5)).amount.Value(), 2.5);

    uiAmount cell(1.0);
    cell = uiAmount(Amount(9.875));
    EXPECT_DOUBLE_EQ(cell.amount.Value(), 9.88);
    EXPECT_EQ(RealProbe(cell.amount).Decimals(), 2);
    // 1.004 is held as 1.00, so the two cells compare equal.
    EXPECT_TRUE(uiAmount(1.004).amount == uiAmount(1.0).amount);
}

TEST(UiAmountTest, GridCellValueIsABoxedTypeNamedAfterTheType)
{
    using Cell = Glib::Value<uiAmount>;
    // value_type registers a boxed GType for uiAmount. The second call must return the same type
    // instead of registering another.
    const GType type = Cell::value_type();
    EXPECT_TRUE(G_TYPE_IS_BOXED(type));
    EXPECT_NE(std::strstr(g_type_name(type), typeid(uiAmount).name()), nullptr) << g_type_name(type);
    EXPECT_EQ(Cell::value_type(), type);  // registered once

    Cell cell;
    // A freshly initialised cell must hold a default uiAmount, not unset memory.
    cell.init(type);
    EXPECT_EQ(cell.get().amount.ToString(), "0.00");  // a new cell holds 0.00

    cell.set(uiAmount(2.125));
    EXPECT_EQ(cell.get().amount.ToString(), "2.13");

    // Copied the way a tree model copies its cells.
    GValue copy = G_VALUE_INIT;
    g_value_init(&copy, type);
    // g_value_copy copies the boxed value the way a GTK tree model does. Changing the source cell
    // afterwards must leave the copy as it was.
    g_value_copy(cell.gobj(), &copy);
    const uiAmount* held = static_cast<const uiAmount*>(g_value_get_boxed(&copy));
    ASSERT_NE(held, nullptr);
    EXPECT_DOUBLE_EQ(held->amount.Value(), 2.13);
    cell.set(uiAmount(7.0));
    EXPECT_DOUBLE_EQ(held->amount.Value(), 2.13);  // a copy, not shared
    // Frees the boxed copy that g_value_copy made.
    g_value_unset(&copy);
}

TEST(TotalsTest, MembersRoundToTheirOwnDecimals)
{
    // A default Totals shows 3 places for quantity and 2 for amount.
    const Totals zero;
    EXPECT_EQ(zero.quantity.ToString(), "0.000");
    EXPECT_EQ(zero.amount.ToString(), "0.00");

    Totals t(2.0625, 0.125);
    EXPECT_DOUBLE_EQ(t.quantity.Value(), 2.063);
    EXPECT_DOUBLE_EQ(t.amount.Value(), 0.13);

    const Totals copy(t);
    EXPECT_DOUBLE_EQ(copy.quantity.Value(), 2.063);

    // 1.00049 rounds to 1.000. 7.005001 sits clearly above the half, so it rounds to 7.01 whatever
    // the binary form of 7.005 would do.
    t = Totals(1.00049, 7.005001);
    EXPECT_DOUBLE_EQ(t.quantity.Value(), 1.0);
    EXPECT_DOUBLE_EQ(t.amount.Value(), 7.01);

    // Summing per key: a new key starts at 0 and 0.
    std::map<int, Totals> byKey;
    // Each row is key, quantity, amount. Key 1 sums 1.5 + 0.25 = 1.750, and 10.125 (held as 10.13)
    // + 2.5 = 12.63.
    const double sales[][3] = {{1, 1.5, 10.125}, {2, 1.0, 5.0}, {1, 0.25, 2.5}};
    for (const auto& sale : sales) {
        // operator[] builds a default Totals of 0 and 0 for a new key.
        Totals& entry = byKey[static_cast<int>(sale[0])];
        entry.quantity += Quantity(sale[1]);
        entry.amount += Amount(sale[2]);
    }
    EXPECT_EQ(byKey[1].quantity.ToString(), "1.750");
    EXPECT_EQ(byKey[1].amount.ToString(), "12.63");
    EXPECT_EQ(byKey[2].amount.ToString(), "5.00");
}

// ---- Locale --------------------------------------------------------------

TEST(NumberTextTest, ParseNumberReadsLikeStrtodInTheCLocale)
{
    struct Case
    {
        const char* text;
        double value;
        size_t used;
    };
    // Leading spaces are skipped and reading stops at the first character that is not part of the
    // number: at "x" after 6 characters, or at the comma after "1". No number leaves end at the
    // start.
    const Case cases[] = {
        {"12.5", 12.5, 4}, {"  -3e2x", -300.0, 6}, {"abc", 0.0, 0}, {"1,5", 1.0, 1}, {"", 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(Numerics::ParseNumber(c.text, &end), c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used);
    }
    // The end pointer argument is optional.
    EXPECT_DOUBLE_EQ(Numerics::ParseNumber("0.25"), 0.25);
}

TEST(NumberTextTest, DecimalPointStaysADotUnderASpanishLocale)
{
    // The old locale name is copied into a std::string because the next setlocale call may
    // overwrite the text it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "es_ES.UTF-8") == nullptr)
        GTEST_SKIP() << "locale es_ES.UTF-8 is not installed (scripts/install-deps generates it)";

    // The locale really uses a comma, so the checks below mean something.
    char plain[20];
    std::snprintf(plain, sizeof plain, "%.2f", 12.5);
    const std::string localText = plain;

    // Every result is taken while the Spanish locale is active and kept for later.
    const std::string amountText = Amount(1234.5).ToString();
    const std::string quantityText = Text(Quantity(0.0625));
    const std::string plainText = Text(Plain(2.5));
    char money[20];
    Amount(12.5).ToMoneyText(money, sizeof money);
    const double parsed = Numerics::ParseNumber("12.75");
    // The locale is put back before any check, so later tests run in the old locale whatever these
    // checks report.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(localText, "12,50");
    EXPECT_EQ(amountText, "1234.50");
    EXPECT_EQ(quantityText, "0.063");
    EXPECT_EQ(plainText, "2.500000");
    EXPECT_STREQ(money, "$ 12.50");
    EXPECT_DOUBLE_EQ(parsed, 12.75);
}
