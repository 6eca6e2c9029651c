#include "jorv/dsp/Compressor.h"

namespace jorv::dsp {

namespace {

// Thresholds are held here so that the curve's arithmetic can never overflow.
constexpr float kThresholdLimitDb = 1000.0f;

float usableRate(float sampleRate)
{
    if (!(sampleRate >= 1.0f))
        return 1.0f;
    return std::min(sampleRate, 1.0e7f);
}

float coefficientFor(float ms, float fs)
{
    return std::exp(-1.0f / (ms * 0.001f * fs));
}

} // namespace

void Compressor::update(const CompressorParams& p, float sampleRate)
{
    const float fs = usableRate(sampleRate);
    on = p.on;
    if (!std::isnan(p.thresholdDb))
        thresholdDb = std::clamp(p.thresholdDb, -kThresholdLimitDb, kThresholdLimitDb);
    if (!std::isnan(p.ratio))
        slope = p.ratio < 1.0f ? 0.0f : 1.0f - 1.0f / std::min(20.0f, p.ratio);
    if (!std::isnan(p.attackMs))
        attackCoef = coefficientFor(std::clamp(p.attackMs, 0.1f, 100.0f), fs);
    if (!std::isnan(p.releaseMs))
        releaseCoef = coefficientFor(std::clamp(p.releaseMs, 5.0f, 2000.0f), fs);
    if (!std::isnan(p.makeupDb))
        makeup = p.makeupDb < 0.0f ? 1.0f : std::pow(10.0f, std::min(24.0f, p.makeupDb) / 20.0f);
    if (!std::isnan(p.mix))
        mix = p.mix < 0.0f ? 0.0f : std::min(1.0f, p.mix);
    rampStep = 1.0f / std::max(1.0f, 0.005f * fs);
    if (!initialised) {
        onRamp = on ? 1.0f : 0.0f;
        initialised = true;
    }
}

void Compressor::curveRun(const float* left, const float* right, float* out, int n)
{
    if (thresholdDb != kneeThresholdDb)
        placeKnee();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        curveDb4(left + i, right + i, out + i);
    for (; i < n; ++i)
        out[i] = curveDb(std::max(std::abs(left[i]), std::abs(right[i])));
}

void Compressor::followRun(float* db, int n)
{
    // followStep() frame after frame, with the envelope held in a local so that the stores
    // to `db` need not be taken as stores to it. Four frames at a time, the end of recovery
    // is looked at only where a curve value is 0.
    float g = gainDb;
    const float release = releaseCoef;
    const float attack = attackCoef;
    int i = 0;
    // (g - y) x c with c the release's coefficient for g - y <= 0 and the attack's above:
    // products of one number by two coefficients are ordered as the coefficients, so the
    // one wanted is the smaller product when the release's is the larger coefficient, else
    // the larger.
    const bool releaseLarger = release >= attack;
    for (; i + 4 <= n; i += 4) {
        float* y = db + i;
        const int zero = simd::laneBits(simd::equalTo(simd::Float4::load(y), simd::Float4::fill(0.0f)));
        if (zero == 0) {
            // No curve value of 0: the steps glide.
            if (releaseLarger) {
                for (int k = 0; k < 4; ++k) {
                    const float d = g - y[k];
                    y[k] = g = std::min(d * release, d * attack) + y[k];
                }
            } else {
                for (int k = 0; k < 4; ++k) {
                    const float d = g - y[k];
                    y[k] = g = std::max(d * release, d * attack) + y[k];
                }
            }
        } else if (zero == 15 && g <= 0.0f) {
            // All 0 from a gain change of at most 0: each step releases, (g - 0) x release + 0,
            // which stays at most 0; the + 0 only turns -0 into 0, as the end of recovery does.
            for (int k = 0; k < 4; ++k) {
                const float r = g * release;
                y[k] = g = r > kRecoveredDb ? 0.0f : r;
            }
        } else {
            for (int k = 0; k < 4; ++k)
                y[k] = g = followStep(g, y[k], release, attack);
        }
    }
    for (; i < n; ++i)
        db[i] = g = followStep(g, db[i], release, attack);
    gainDb = g;
}

void Compressor::processRun(float* left, float* right, int n, float* deepestDb)
{
    // On and fully in, every frame's ramp step leaves the ramp at 1 and the weight at mix.
    if (!(on && onRamp == 1.0f)) {
        for (int i = 0; i < n; ++i) {
            process(left[i], right[i]);
            if (deepestDb != nullptr)
                *deepestDb = std::min(*deepestDb, gainDb);
        }
        return;
    }
    const float w = onRamp * mix;
    constexpr int kRun = 64;
    float db[kRun];
    for (int start = 0; start < n; start += kRun) {
        const int c = std::min(kRun, n - start);
        float* l = left + start;
        float* r = right + start;
        curveRun(l, r, db, c);
        followRun(db, c);
        if (deepestDb != nullptr) {
            float deepest = *deepestDb;
            for (int i = 0; i < c; ++i)
                deepest = std::min(deepest, db[i]);
            *deepestDb = deepest;
        }
        int i = 0;
        // The factor of a gain change of 0 dB: expOf(0) is exactly 1.
        const simd::Float4 unchanged = simd::Float4::fill(w * (makeup - 1.0f) + 1.0f);
        for (; i + 4 <= c; i += 4) {
            using simd::Float4;
            const Float4 d = Float4::load(db + i);
            // gainOf's 0 dB case: expOf(0) is exactly 1 already.
            const Float4 f = simd::laneBits(simd::equalTo(d, Float4::fill(0.0f))) == 0xf
                ? unchanged
                : Float4::fill(w) * (expOf(d * kNeperPerDb) * makeup - Float4::fill(1.0f)) + Float4::fill(1.0f);
            (Float4::load(l + i) * f).store(l + i);
            (Float4::load(r + i) * f).store(r + i);
        }
        for (; i < c; ++i) {
            const float f = w * (gainOf(db[i]) * makeup - 1.0f) + 1.0f;
            l[i] *= f;
            r[i] *= f;
        }
    }
}

void Compressor::gainRun(const float* level, float* gain, int n)
{
    constexpr int kRun = 64;
    float db[kRun];
    for (int start = 0; start < n; start += kRun) {
        const int c = std::min(kRun, n - start);
        // The louder of a level and itself is the level.
        curveRun(level + start, level + start, db, c);
        followRun(db, c);
        float* g = gain + start;
        int i = 0;
        for (; i + 4 <= c; i += 4) {
            using simd::Float4;
            // gainOf's 0 dB case: expOf(0) is exactly 1 already.
            (expOf(Float4::load(db + i) * kNeperPerDb) * makeup).store(g + i);
        }
        for (; i < c; ++i)
            g[i] = gainOf(db[i]) * makeup;
    }
}

void Compressor::curveDb4(const float* left, const float* right, float* out) const
{
    using namespace simd;
    const Float4 peak = maxOf(magnitude(Float4::load(left)), magnitude(Float4::load(right)));
    // std::max(1e-6, peak) keeps 1e-6 for a NaN peak, as maxOf does; then the limit.
    const Float4 p = minOf(Float4::fill(kMaxLevel), maxOf(Float4::fill(1.0e-6f), peak));
    const Float4 quiet = atMost(p, Float4::fill(kneeStartLevel));
    if (laneBits(quiet) == 0xf) {
        // All four below the knee: the curve is flat there, and no logarithm is needed.
        Float4::fill(0.0f).store(out);
        return;
    }
    const Float4 x = kDbPerNeper * lnOf(p) - Float4::fill(thresholdDb);
    const Float4 negSlope = Float4::fill(-slope);
    const Float4 above = negSlope * x;
    const Float4 isAbove = atLeast(x, Float4::fill(3.0f));
    if (laneBits(clearWhere(quiet, isAbove)) == 0xf) {
        // All four above the knee: the straight part of the curve.
        above.store(out);
        return;
    }
    const Float4 x3 = x + Float4::fill(3.0f);
    const Float4 knee = (negSlope * x3 * x3) / Float4::fill(12.0f);
    const Float4 isBelow = eitherOf(atMost(x, Float4::fill(-3.0f)), quiet);
    clearWhere(isBelow, select(isAbove, above, knee)).store(out);
}

} // namespace jorv::dsp
