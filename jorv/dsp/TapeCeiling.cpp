#include "jorv/dsp/TapeCeiling.h"

#include "jorv/dsp/AdaaTanh.h"

#include <algorithm>
#include <cmath>

namespace jorv::dsp {

namespace {

// Beyond this the output sits at ±2 anyway; the bound keeps d² far from overflow.
constexpr float kInputLimit = 1.0e6f;

} // namespace

float TapeCeiling::excessIntegral(float x)
{
    using namespace adaa_detail;
    const float a = std::abs(x);
    if (a <= 1.0f)
        return 0.0f;
    const float d = a - 1.0f;
    float lnCosh = d - kLn2;
    if (d < kTailEnd)
        lnCosh += lnCoshTail(d);
    return lnCosh - d * d / 2.0f;
}

float TapeCeiling::process(float x)
{
    using namespace adaa_detail;
    x = std::clamp(finiteOrZero(x), -kInputLimit, kInputLimit);
    const float g = excessIntegral(x);
    const float p = prevX;
    const float gp = prevG;
    prevX = x;
    prevG = g;

    // The averaged excess is added to the newest input rather than to the step's midpoint,
    // which is only sound for small steps: after a jump of more than 1 it can throw the
    // output to the other side (0, 7.9, 0 would give 0, 2, -2). Such jumps are broadband
    // anyway, so they take the plain shape.
    if (std::abs(x - p) > 1.0f)
        return shape(x);

    float excess = 0.0f;
    if (std::abs(x) <= 1.0f && std::abs(p) <= 1.0f) {
        excess = 0.0f;
    } else if (std::abs(x - p) >= 0.01f) {
        excess = (g - gp) / (x - p);
    } else {
        const float m = (x + p) / 2.0f;
        const float am = std::abs(m);
        if (am > 1.0f) {
            const float d = am - 1.0f;
            const float e = tanhFromTable(d) - d;
            excess = m < 0.0f ? -e : e;
        }
    }
    return std::clamp(x + excess, -2.0f, 2.0f);
}

float TapeCeiling::shape(float x)
{
    const float a = std::abs(x);
    if (a <= 1.0f)
        return x;
    const float y = 1.0f + adaa_detail::tanhFromTable(a - 1.0f);
    return x < 0.0f ? -y : y;
}

void TapeCeiling::reset()
{
    prevX = 0.0f;
    prevG = 0.0f;
}

} // namespace jorv::dsp
