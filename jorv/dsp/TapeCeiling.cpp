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
    // The averaged excess is added to the newest input, not the step's midpoint, so a
    // large step far past the knee could swing the output to the other side (100 then 60
    // would give -2). Past the knee the shape never leaves 1…2 on the input's side.
    const float y = x + excess;
    if (x > 1.0f)
        return std::clamp(y, 1.0f, 2.0f);
    if (x < -1.0f)
        return std::clamp(y, -2.0f, -1.0f);
    return std::clamp(y, -2.0f, 2.0f);
}

void TapeCeiling::reset()
{
    prevX = 0.0f;
    prevG = 0.0f;
}

} // namespace jorv::dsp
