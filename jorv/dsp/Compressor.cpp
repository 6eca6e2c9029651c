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

void Compressor::processRun(float* left, float* right, int n)
{
    // On and fully in, every frame's ramp step leaves the ramp at 1 and the weight at mix.
    if (!(on && onRamp == 1.0f)) {
        for (int i = 0; i < n; ++i)
            process(left[i], right[i]);
        return;
    }
    if (thresholdDb != kneeThresholdDb)
        placeKnee();
    const float w = onRamp * mix;
    constexpr int kRun = 64;
    float db[kRun];
    for (int start = 0; start < n; start += kRun) {
        const int c = std::min(kRun, n - start);
        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < c; ++i)
            db[i] = curveDb(std::max(std::abs(l[i]), std::abs(r[i])));
        for (int i = 0; i < c; ++i) {
            follow(db[i]);
            db[i] = gainDb;
        }
        for (int i = 0; i < c; ++i) {
            const float f = w * (gainOf(db[i]) * makeup - 1.0f) + 1.0f;
            l[i] *= f;
            r[i] *= f;
        }
    }
}

} // namespace jorv::dsp
