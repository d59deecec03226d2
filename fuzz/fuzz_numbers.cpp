// Numbers as files, registers and grids give them, read with '.' whatever
// the locale. Whatever the text, the reading stays inside it; a number read
// is rounded to within half its last decimal, alike on both sides of zero,
// to a zero without a sign when it rounds to zero; the text of the rounded
// number reads back to the same number, and rounding is never undefined,
// whatever the size of the value.
#include "FuzzSupport.h"

#include "base/Numerics.h"

#include <cmath>
#include <cstring>
#include <vector>

void MakeSeeds(SeedWriter& seeds)
{
    char text[100];
    for (double x : {0.0, 1.005, -2.5, 123456.789, 2147483648.5, -0.0049, 1e300}) {
        Numerics::Amount(x).ToText(text, sizeof text);
        seeds.Add(text);
        Numerics::Quantity(x).ToText(text, sizeof text);
        seeds.Add(std::string(text) + " 3");
    }
    seeds.Add("  -12.5e3xyz");
    seeds.Add("nan inf 0x1p4");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char* end = nullptr;
    const double x = Numerics::ParseNumber(text.data(), &end);
    FUZZ_CHECK(end >= text.data() && end <= text.data() + size, "the reading stays in the text");
    // A second number after the first, for the operators.
    const double y = Numerics::ParseNumber(end, nullptr);

    for (int decimals = -1; decimals <= 5; ++decimals) {
        real r(x, true, decimals);
        real other(y, false, 2);
        // Every operator on any pair of values is defined.
        real sum = r + other, difference = r - other, product = r * other;
        real quotient = r / other, remainder = r % other;
        sum.Rounded(), difference.Rounded(), product.Rounded(), quotient.Rounded();
        remainder.Rounded();
        char buffer[64];
        r.ToText(buffer, sizeof buffer);
        FUZZ_CHECK(std::strlen(buffer) < sizeof buffer, "ToText stays in its buffer");

        if (decimals < 0 || !std::isfinite(x) || std::fabs(x) >= 1e9)
            continue;
        const double scale = std::pow(10.0, decimals);
        // Within half a unit of the last decimal, give or take the rounding of
        // the product by the scale in double.
        const double slack = std::fabs(x) * 1e-15 + 1e-12;
        FUZZ_CHECK(std::fabs(r.Value() - x) <= 0.5 / scale + slack, "%.17g to %d decimals gave %.17g",
                   x, decimals, r.Value());
        // Rounded to zero, a number has no sign: "0.00", never "-0.00".
        FUZZ_CHECK(r.Value() != 0.0 || (!std::signbit(r.Value()) && buffer[0] != '-'),
                   "%.17g to %d decimals gave %s", x, decimals, buffer);
        // Half away from zero is symmetric about zero.
        FUZZ_CHECK(real(-x, true, decimals).Value() == -r.Value(), "%.17g and its negation round alike",
                   x);
        const double back = Numerics::ParseNumber(buffer);
        FUZZ_CHECK(real(back, false, decimals) == r, "\"%s\" reads back as %.17g, not %.17g", buffer,
                   back, r.Value());
        FUZZ_CHECK(real(back, true, decimals).Value() == back || std::fabs(back) < 1e-300,
                   "the text of a rounded number is already rounded: %s", buffer);
    }

    Numerics::Amount amount(x);
    char money[64];
    amount.ToMoneyText(money, sizeof money);
    FUZZ_CHECK(std::strncmp(money, "$ ", 2) == 0, "money text begins with the sign: %s", money);
    Numerics::Quantity quantity(x);
    (void)quantity.ToString();
    return 0;
}
