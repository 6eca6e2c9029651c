#include "jorv/dsp/AdaaTanh.h"

namespace jorv::dsp::adaa_detail {

namespace {

// The table is built at compile time, so it is constant-initialised (no start-up
// order to worry about) and every build holds the same bits. The standard maths
// functions are not constexpr, hence these small double-precision versions; the test
// holds them to the library's results at float precision.

// e^x for -20 <= x <= 0: x = n ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series.
constexpr double expSmall(double x)
{
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln 2 split so n * hi is exact
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    const double fn = x * kInvLn2;
    int n = static_cast<int>(fn < 0.0 ? fn - 0.5 : fn + 0.5);
    const double r = (x - n * kLn2Hi) - n * kLn2Lo;
    double p = 1.0;
    for (int k = 22; k >= 1; --k)
        p = 1.0 + r * p / k;
    for (; n < 0; ++n)
        p *= 0.5;
    for (; n > 0; --n)
        p *= 2.0;
    return p;
}

// ln(1 + y) for 0 <= y <= 1 as 2 artanh(y / (2 + y)).
constexpr double log1pUnit(double y)
{
    const double z = y / (2.0 + y);
    const double s = z * z;
    double q = 0.0;
    for (int k = 24; k >= 0; --k)
        q = 1.0 / (2 * k + 1) + s * q;
    return 2.0 * z * q;
}

constexpr double tailD(int i)
{
    return static_cast<double>(i) * 9.0 / 1024.0;
}

constexpr double lnCoshAt(int i)
{
    return log1pUnit(expSmall(-2.0 * tailD(i)));
}

constexpr double tanhMinusOneAt(int i)
{
    const double y = expSmall(-2.0 * tailD(i));
    return -2.0 * y / (1.0 + y);
}

constexpr TailTable makeTail()
{
    TailTable t {};
    for (int i = 0; i < kTailSize; ++i) {
        t[0][static_cast<std::size_t>(i)] = static_cast<float>(lnCoshAt(i));
        t[1][static_cast<std::size_t>(i)] = static_cast<float>(tanhMinusOneAt(i));
    }
    return t;
}

} // namespace

constinit const TailTable kTail = makeTail();

} // namespace jorv::dsp::adaa_detail
