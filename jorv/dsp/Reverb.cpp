#include "jorv/dsp/Reverb.h"

#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Encodings.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace jorv::dsp {

using namespace delay_detail;
using namespace reverb_detail;
using simd::Float4;
using simd::Int4;

namespace {

constexpr double kPi = 3.14159265358979323846;

// 32-bit linear congruential generator: the same seed draws the same room on every machine.
struct Lcg {
    std::uint32_t x;
    // Steps, then returns the top 24 bits as a fraction in [0, 1).
    double next()
    {
        x = x * 1664525u + 1013904223u;
        return static_cast<double>(x >> 8) * (1.0 / 16777216.0);
    }
};

// Raised-cosine weight of the new value while `remaining` of `length` frames are left.
float fadeWeight(std::int32_t remaining, std::int32_t length)
{
    const double done = 1.0 - static_cast<double>(remaining) / static_cast<double>(length);
    return static_cast<float>(0.5 - 0.5 * std::cos(kPi * done));
}

bool sameLengths(const std::int32_t* a, const std::int32_t* b, int count)
{
    return std::equal(a, a + count, b);
}

} // namespace

float reverbDecayMs(float control)
{
    if (std::isnan(control) || control < 0.0f)
        return 200.0f;
    return static_cast<float>(200.0 * std::pow(40.0, std::min(1.0, static_cast<double>(control))));
}

float reverbDampHz(float control)
{
    if (std::isnan(control))
        return 20000.0f;
    const double k = control < 1e-6f ? 105542.73 : -7639.437 * std::log(std::min(1.0, static_cast<double>(control)));
    return k < 1000.0 ? 1000.0f : static_cast<float>(std::min(20000.0, k));
}

Reverb::Reverb()
{
    std::copy(&kDiffuserTaps[0][0][0], &kDiffuserTaps[0][0][0] + 32, &diffuserTaps[0][0][0]);
}

void Reverb::prepare(double rate)
{
    const double r = usableRate(rate);
    const double f = r / 1000.0;
    sampleRate = static_cast<float>(r);
    sizedFor = -1.0f; // the lengths of every size change with the rate

    // A jittered place in each sixteenth, so the lines spread evenly yet share no ratio.
    Lcg lines16 {kLineSeed};
    for (int k = 0; k < kLines; ++k) {
        const double u = lines16.next();
        const double p = ((u - 0.5) * 0.6 + k + 0.5) / 16.0;
        lineScale[k] = p < 0.0 ? 0.4f : static_cast<float>(0.4 * std::pow(4.125, std::min(1.0, p)));
    }

    Lcg rates {kLfoSeed};
    for (int k = 0; k < kLines; ++k) {
        const double p = (rates.next() + k) / 16.0;
        const double hz = 0.1 * std::pow(9.0, std::min(1.0, p));
        const double angle = 2.0 * kPi * hz / r;
        lfoStepCos[k] = static_cast<float>(std::cos(angle));
        lfoStepSin[k] = static_cast<float>(std::sin(angle));
    }

    modDepth = static_cast<float>(0.3 * f);
    fadeLength = static_cast<std::int32_t>(0.04 * r);
    if (fadeLength < 2)
        fadeLength = 1;
    fadeCurve.resize(static_cast<std::size_t>(fadeLength) + 1);
    for (std::int32_t remaining = 0; remaining <= fadeLength; ++remaining)
        fadeCurve[static_cast<std::size_t>(remaining)] = fadeWeight(remaining, fadeLength);

    const auto frames = [f](double ms, int extra) { return static_cast<std::int64_t>(std::ceil(ms * f)) + extra; };
    const auto powerOfTwo = [](std::int64_t minLength) {
        std::int64_t length = 1;
        while (length < minLength)
            length <<= 1;
        return length;
    };
    // Each line starts on a 4 KB boundary plus its own number of cache lines.
    constexpr std::int64_t kPage = 1024; // floats
    constexpr std::int64_t kCacheLine = 16;
    std::vector<std::pair<Line*, std::int64_t>> layout;
    layout.emplace_back(&preDelayLeft, powerOfTwo(frames(250.0, 10)));
    layout.emplace_back(&preDelayRight, powerOfTwo(frames(250.0, 10)));
    for (int s = 0; s < kStages; ++s) {
        const std::int64_t capacity = powerOfTwo(frames(50.0 * std::ldexp(1.0, s) / 15.0, 10));
        for (auto& diffuser : diffusers)
            for (Line& line : diffuser[s])
                layout.emplace_back(&line, capacity);
    }
    for (Line& line : lines)
        layout.emplace_back(&line, powerOfTwo(frames(124.05, 12)));
    std::vector<std::int64_t> offsets;
    std::int64_t end = 0;
    for (std::size_t k = 0; k < layout.size(); ++k) {
        const std::int64_t page = (end + kPage - 1) / kPage * kPage;
        const std::int64_t offset = page + static_cast<std::int64_t>(k % (kPage / kCacheLine)) * kCacheLine;
        offsets.push_back(offset);
        end = offset + layout[k].second;
    }
    store.assign(static_cast<std::size_t>(end), 0.0f);
    for (std::size_t k = 0; k < layout.size(); ++k) {
        Line& line = *layout[k].first;
        line.data = std::span<float>(store.data() + offsets[k], static_cast<std::size_t>(layout[k].second));
        line.mask = static_cast<std::int32_t>(layout[k].second - 1);
    }

    colour.prepare(static_cast<float>(std::max(1.0, r)));
    started = false;
    reset();
}

void Reverb::reset()
{
    std::fill(store.begin(), store.end(), 0.0f);
    std::fill(std::begin(dampState), std::end(dampState), 0.0f);
    colour.reset();

    writePos = 0;
    preDelayFade = 0;
    lengthFade = 0;
    std::copy(std::begin(lineLengths), std::end(lineLengths), std::begin(lineLengthsOld));
    std::copy(&diffuserLengths[0][0][0], &diffuserLengths[0][0][0] + 32, &diffuserLengthsOld[0][0][0]);
    preDelayOld = preDelay;

    // A cleared room has nothing to glide through: running ramps land on their goals.
    if (coeffRamp > 0) {
        std::copy(std::begin(gainLowTarget), std::end(gainLowTarget), std::begin(gainLow));
        std::copy(std::begin(gainHighTarget), std::end(gainHighTarget), std::begin(gainHigh));
        std::copy(std::begin(dampCoeffTarget), std::end(dampCoeffTarget), std::begin(dampCoeff));
        coeffRamp = 0;
    }
    if (widthRamp > 0) {
        width = widthTarget;
        widthRamp = 0;
    }

    for (int k = 0; k < kLines; ++k) {
        lfoCos[k] = kLfoStart[k][0];
        lfoSin[k] = kLfoStart[k][1];
    }
    inputSilentFrames = kAsleep;
    tankSilentFrames = kAsleep;
}

void Reverb::lengthsFor(float size, LineLengths& lineOut, DiffuserLengths& diffuserOut) const
{
    const double s = std::clamp(static_cast<double>(orIfNan(size, 0.5f)), 0.0, 1.0);
    const double f = static_cast<double>(sampleRate) / 1000.0;

    const double networkMs = 15.0 * std::pow(5.0, s);
    for (int k = 0; k < kLines; ++k)
        lineOut[k] = std::max<std::int32_t>(
            8, static_cast<std::int32_t>(std::lround(static_cast<double>(lineScale[k]) * networkMs * f)));

    const double pathMs = 8.0 * std::pow(6.25, s);
    for (int d = 0; d < 2; ++d) {
        for (int st = 0; st < kStages; ++st) {
            const double stageMs = pathMs * std::ldexp(1.0, st) / 15.0;
            for (int j = 0; j < 4; ++j)
                diffuserOut[d][st][j] = std::max<std::int32_t>(1,
                    static_cast<std::int32_t>(std::lround(static_cast<double>(diffuserTaps[d][st][j]) * stageMs * f)));
        }
    }
}

void Reverb::update(const ReverbParams& p)
{
    const ReverbParams defaults;
    const double f = static_cast<double>(sampleRate) / 1000.0;

    // The delays of a size, worked out again only when the size moved.
    const float size = std::clamp(orIfNan(p.size, defaults.size), 0.0f, 1.0f);
    if (size != sizedFor) {
        lengthsFor(size, sizedLines, sizedDiffusers);
        sizedFor = size;
    }
    const LineLengths& newLines = sizedLines;
    const DiffuserLengths& newDiffusers = sizedDiffusers;

    // The diffusers' shortest path is taken off the pre-delay, so the first reflection leaves
    // them at the set time.
    std::int32_t minPath = 0;
    for (int d = 0; d < 2; ++d) {
        std::int32_t path = 0;
        for (int st = 0; st < kStages; ++st)
            path += *std::min_element(std::begin(newDiffusers[d][st]), std::end(newDiffusers[d][st]));
        minPath = d == 0 ? path : std::min(minPath, path);
    }
    const double preDelayMs = std::clamp(static_cast<double>(orIfNan(p.preDelayMs, 0.0f)), 0.0, 250.0);
    const std::int32_t wantedPreDelay
        = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::lround(preDelayMs * f)) - minPath);

    bool changed = false;
    const bool first = !started;
    if (first) {
        std::copy(std::begin(newLines), std::end(newLines), std::begin(lineLengths));
        std::copy(std::begin(newLines), std::end(newLines), std::begin(lineLengthsOld));
        std::copy(&newDiffusers[0][0][0], &newDiffusers[0][0][0] + 32, &diffuserLengths[0][0][0]);
        std::copy(&newDiffusers[0][0][0], &newDiffusers[0][0][0] + 32, &diffuserLengthsOld[0][0][0]);
        preDelay = preDelayOld = wantedPreDelay;
        started = true;
        changed = true;
    } else {
        if (lengthFade == 0
            && !(sameLengths(lineLengths, newLines, kLines)
                && sameLengths(&diffuserLengths[0][0][0], &newDiffusers[0][0][0], 32))) {
            std::copy(std::begin(lineLengths), std::end(lineLengths), std::begin(lineLengthsOld));
            std::copy(&diffuserLengths[0][0][0], &diffuserLengths[0][0][0] + 32, &diffuserLengthsOld[0][0][0]);
            std::copy(std::begin(newLines), std::end(newLines), std::begin(lineLengths));
            std::copy(&newDiffusers[0][0][0], &newDiffusers[0][0][0] + 32, &diffuserLengths[0][0][0]);
            lengthFade = fadeLength;
            changed = true;
        }
        if (preDelayFade == 0 && wantedPreDelay != preDelay) {
            preDelayOld = preDelay;
            preDelay = wantedPreDelay;
            preDelayFade = fadeLength;
        }
    }

    const float decay = std::max(1.0f, orIfNan(p.decayMs, defaults.decayMs));
    const float damp = std::clamp(orIfNan(p.dampHz, defaults.dampHz), 1000.0f, 20000.0f);
    if (changed || decay != lastDecayMs || damp != lastDampHz) {
        lastDecayMs = decay;
        lastDampHz = damp;
        const double rate = sampleRate;
        for (int k = 0; k < kLines; ++k) {
            const double length = lineLengths[k];
            // −60 dB after `decay` ms, whatever the line's length.
            const double low = std::pow(10.0, -3.0 * length / (static_cast<double>(decay) * f));
            const double high = damp < 20000.0f ? low * low * low : low;
            const double cutoff
                = std::min(0.45 * rate, static_cast<double>(damp)) * std::pow(high / std::max(1e-9, low), 0.25);
            gainLowTarget[k] = static_cast<float>(low);
            gainHighTarget[k] = static_cast<float>(high);
            dampCoeffTarget[k] = static_cast<float>(1.0 - std::exp(-2.0 * kPi * cutoff / rate));
        }
        if (first) {
            std::copy(std::begin(gainLowTarget), std::end(gainLowTarget), std::begin(gainLow));
            std::copy(std::begin(gainHighTarget), std::end(gainHighTarget), std::begin(gainHigh));
            std::copy(std::begin(dampCoeffTarget), std::end(dampCoeffTarget), std::begin(dampCoeff));
            coeffRamp = 0;
        } else {
            constexpr float inv = 1.0f / static_cast<float>(kRampFrames);
            for (int k = 0; k < kLines; ++k) {
                gainLowStep[k] = (gainLowTarget[k] - gainLow[k]) * inv;
                gainHighStep[k] = (gainHighTarget[k] - gainHigh[k]) * inv;
                dampCoeffStep[k] = (dampCoeffTarget[k] - dampCoeff[k]) * inv;
            }
            coeffRamp = kRampFrames;
        }
    }

    const float w = std::clamp(orIfNan(p.width, defaults.width), 0.0f, 1.0f);
    if (first) {
        width = widthTarget = w;
        widthRamp = 0;
    } else if (w != widthTarget) {
        widthTarget = w;
        widthStep = (w - width) / static_cast<float>(kRampFrames);
        widthRamp = kRampFrames;
    }

    colour.update(p.colour);
    // Rotations drift in length by rounding; bring each back to the unit circle.
    for (int k = 0; k < kLines; ++k) {
        const float norm = std::sqrt(lfoCos[k] * lfoCos[k] + lfoSin[k] * lfoSin[k]);
        if (norm > 0.0f) {
            lfoCos[k] /= norm;
            lfoSin[k] /= norm;
        }
    }

    computeReaches();
}

float Reverb::fadeAt(std::int32_t remaining) const
{
    const auto i = static_cast<std::size_t>(remaining);
    return i < fadeCurve.size() ? fadeCurve[i] : fadeWeight(remaining, fadeLength);
}

void Reverb::computeReaches()
{
    std::int64_t diffuserReach = 0;
    for (int d = 0; d < 2; ++d) {
        std::int64_t path = 0;
        for (int st = 0; st < kStages; ++st) {
            std::int32_t longest = 0;
            for (int j = 0; j < 4; ++j)
                longest = std::max({longest, diffuserLengths[d][st][j], diffuserLengthsOld[d][st][j]});
            path += longest;
        }
        diffuserReach = std::max(diffuserReach, path);
    }
    inputReach = diffuserReach + std::max(preDelay, preDelayOld) + 4;

    std::int32_t longestLine = 0;
    for (int k = 0; k < kLines; ++k)
        longestLine = std::max({longestLine, lineLengths[k], lineLengthsOld[k]});
    tankReach = longestLine + static_cast<std::int64_t>(std::ceil(modDepth)) + 4;
}

namespace {

// One stage of a diffuser: read its four lines (blending the old and new delays while a
// size change runs), write the stage's inputs, then permute, sign and mix the reads. The
// stage is a template argument so that the permutation and the signs fold away.
template <int kStage, bool kFading>
[[gnu::always_inline]] inline void diffuserStage(Reverb::Line (&lines)[4], const std::int32_t (&now)[4],
    const std::int32_t (&old)[4], std::int32_t pos, float b, float (&in)[4], float (&g)[4])
{
    // prepare gives the four lines of a stage one length, so one mask serves them all.
    const std::int32_t mask = lines[0].mask;
    const std::int32_t at = pos & mask;
    float read[4];
    for (int j = 0; j < 4; ++j) {
        float* data = lines[j].data.data();
        const float fresh = data[(pos - now[j]) & mask];
        if constexpr (kFading) {
            const float previous = data[(pos - old[j]) & mask];
            read[j] = previous + b * (fresh - previous);
        } else {
            read[j] = fresh;
        }
        data[at] = in[j];
    }
    float v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = read[kShuffle[kStage][j]] * kFlip[kStage][j];
    // Orthonormal 4×4 sign matrix: energy passes unchanged, every output hears every input.
    g[0] = (v[0] - v[1] - v[2] + v[3]) * 0.5f;
    g[1] = (v[0] + v[1] - v[2] - v[3]) * 0.5f;
    g[2] = (v[0] - v[1] + v[2] - v[3]) * 0.5f;
    g[3] = (v[0] + v[1] + v[2] + v[3]) * 0.5f;
    for (int j = 0; j < 4; ++j)
        in[j] = g[3 - j];
}

template <bool kFading>
[[gnu::always_inline]] inline void diffuseFrame(Reverb& r, int d, float x, float (&out)[4], float b)
{
    const std::int32_t pos = r.writePos;
    float in[4] = {0.5f * x, 0.5f * x, 0.5f * x, 0.5f * x};
    float g[4];
    diffuserStage<0, kFading>(r.diffusers[d][0], r.diffuserLengths[d][0], r.diffuserLengthsOld[d][0], pos, b, in, g);
    diffuserStage<1, kFading>(r.diffusers[d][1], r.diffuserLengths[d][1], r.diffuserLengthsOld[d][1], pos, b, in, g);
    diffuserStage<2, kFading>(r.diffusers[d][2], r.diffuserLengths[d][2], r.diffuserLengthsOld[d][2], pos, b, in, g);
    diffuserStage<3, kFading>(r.diffusers[d][3], r.diffuserLengths[d][3], r.diffuserLengthsOld[d][3], pos, b, in, g);
    out[0] = g[3];
    out[1] = g[2];
    out[2] = g[1];
    out[3] = g[0];
}

// Four-point reads of four network lines at fractional delays of at least 4 frames. The
// four samples of a line usually lie side by side in its ring and come in one load; turned
// from rows (lines) into columns (p3, p2, p1, p0), they feed one cubic for all four lines.
[[gnu::always_inline]] inline Float4 readLines(const Reverb::Line* lines, std::int32_t pos, Float4 delay)
{
    // prepare gives the sixteen lines one length, so one mask serves them all.
    const std::int32_t mask = lines[0].mask;
    alignas(16) std::int32_t first[4];
    // The delay is positive, so truncation is the floor.
    const Int4 wholes = truncated(delay);
    const Float4 fraction = delay - toFloats(wholes);
    // The oldest of the four: delay whole + 2 before the frame about to be written.
    const Int4 oldest = (Int4::fill(pos - 2) - wholes) & Int4::fill(mask);
    oldest.storeAligned(first);
    const bool together = byteBits(greaterThan(oldest, Int4::fill(mask - 3))) == 0;
    Float4 row[4];
    if (together) {
        // The usual case: every line's four samples lie side by side in its ring.
        for (int u = 0; u < 4; ++u)
            row[u] = Float4::load(lines[u].data.data() + first[u]);
    } else {
        for (int u = 0; u < 4; ++u) {
            const float* data = lines[u].data.data();
            const std::int32_t f = first[u];
            row[u] = f + 3 <= mask
                ? Float4::load(data + f)
                : Float4::of(data[f], data[(f + 1) & mask], data[(f + 2) & mask], data[(f + 3) & mask]);
        }
    }
    transpose(row[0], row[1], row[2], row[3]);
    return catmullRomOf(row[3], row[2], row[1], row[0], fraction);
}

// Ramps of the per-line coefficients; the restrict qualifiers let the loop run four lines
// to a register.
[[gnu::always_inline]] inline void addSteps(float* __restrict values, const float* __restrict steps)
{
    for (int k = 0; k < kLines; ++k)
        values[k] += steps[k];
}

} // namespace

void Reverb::diffuse(int d, float x, float (&out)[4], float b)
{
    if (lengthFade > 0)
        diffuseFrame<true>(*this, d, x, out, b);
    else
        diffuseFrame<false>(*this, d, x, out, b);
}

[[gnu::always_inline]] inline void Reverb::frame(float inL, float inR, float& outL, float& outR)
{
    if (!prepared()) [[unlikely]] {
        outL = outR = 0.0f;
        return;
    }
    inL = finiteOrZero(inL);
    inR = finiteOrZero(inR);
    const std::int32_t pos = writePos;

    // Pre-delay.
    preDelayLeft.put(pos, inL);
    preDelayRight.put(pos, inR);
    float preL = preDelayLeft.tap(pos, preDelay);
    float preR = preDelayRight.tap(pos, preDelay);
    if (preDelayFade > 0) {
        const float w = fadeAt(preDelayFade);
        const float oldL = preDelayLeft.tap(pos, preDelayOld);
        const float oldR = preDelayRight.tap(pos, preDelayOld);
        preL = oldL + w * (preL - oldL);
        preR = oldR + w * (preR - oldR);
        --preDelayFade;
    }

    // Diffusers.
    const bool fading = lengthFade > 0;
    const float b = fading ? fadeAt(lengthFade) : 1.0f;
    float dL[4];
    float dR[4];
    if (fading) {
        diffuseFrame<true>(*this, 0, preL, dL, b);
        diffuseFrame<true>(*this, 1, preR, dR, b);
    } else {
        diffuseFrame<false>(*this, 0, preL, dL, b);
        diffuseFrame<false>(*this, 1, preR, dR, b);
    }

    // Network reads with modulation and two-band decay, four lines at a time.
    float y[kLines];
    for (int g = 0; g < kLines; g += 4) {
        const Float4 c = Float4::load(lfoCos + g);
        const Float4 s = Float4::load(lfoSin + g);
        const Float4 stepCos = Float4::load(lfoStepCos + g);
        const Float4 stepSin = Float4::load(lfoStepSin + g);
        const Float4 nextCos = c * stepCos - s * stepSin;
        const Float4 nextSin = s * stepCos + c * stepSin;
        nextCos.store(lfoCos + g);
        nextSin.store(lfoSin + g);
        const Float4 mod = nextSin * modDepth;
        const Float4 shortest = Float4::fill(4.0f);
        Float4 read = readLines(lines + g, pos, maxOf(shortest, Float4::fromInts(lineLengths + g) + mod));
        if (fading) {
            const Float4 old = readLines(lines + g, pos, maxOf(shortest, Float4::fromInts(lineLengthsOld + g) + mod));
            read = old + b * (read - old);
        }
        const Float4 state = Float4::load(dampState + g);
        const Float4 low = state + (read - state) * Float4::load(dampCoeff + g);
        low.store(dampState + g);
        (Float4::load(gainLow + g) * low + Float4::load(gainHigh + g) * (read - low)).store(y + g);
    }

    // Crossfade and coefficient ramps.
    if (lengthFade > 0)
        --lengthFade;
    if (coeffRamp > 0) {
        if (--coeffRamp == 0) {
            std::copy(std::begin(gainLowTarget), std::end(gainLowTarget), std::begin(gainLow));
            std::copy(std::begin(gainHighTarget), std::end(gainHighTarget), std::begin(gainHigh));
            std::copy(std::begin(dampCoeffTarget), std::end(dampCoeffTarget), std::begin(dampCoeff));
        } else {
            addSteps(gainLow, gainLowStep);
            addSteps(gainHigh, gainHighStep);
            addSteps(dampCoeff, dampCoeffStep);
        }
    }

    // Householder feedback, rotated by two lines, with the diffusers injected: lines 0–3
    // take the left diffuser, 4–7 the right, 8–11 and 12–15 the same negated.
    float sum = 0.0f;
    for (int k = 0; k < kLines; ++k)
        sum += y[k];
    const float m = sum / 8.0f;
    // Line i is fed by line i - 2: the outputs with the last two put in front.
    float rotated[kLines + 2];
    std::copy(std::begin(y), std::end(y), rotated + 2);
    rotated[0] = y[kLines - 2];
    rotated[1] = y[kLines - 1];
    const Float4 injections[4]
        = {0.5f * Float4::load(dL), 0.5f * Float4::load(dR), -0.5f * Float4::load(dL), -0.5f * Float4::load(dR)};
    float value[kLines];
    Float4 loudest4 = Float4::fill(0.0f);
    for (int g = 0; g < kLines; g += 4) {
        const Float4 v = (Float4::load(rotated + g) - Float4::fill(m)) + injections[g / 4];
        v.store(value + g);
        loudest4 = maxOf(loudest4, magnitude(v));
    }
    // prepare gives the sixteen lines one length, so one mask serves them all.
    const std::int32_t at = pos & lines[0].mask;
    for (int i = 0; i < kLines; ++i)
        lines[i].data[static_cast<std::size_t>(at)] = value[i];
    float loudestLanes[4];
    loudest4.store(loudestLanes);
    const float loudest
        = std::max(std::max(loudestLanes[0], loudestLanes[1]), std::max(loudestLanes[2], loudestLanes[3]));

    // Output taps: the network plus the diffusers' first outputs as early reflections.
    const float tankL = y[0] - y[1] + y[2] - y[3] + y[8] - y[9] + y[10] - y[11];
    const float tankR = y[4] - y[5] + y[6] - y[7] + y[12] - y[13] + y[14] - y[15];
    float l = 0.35f * tankL + 0.2f * (dL[0] + 0.15f * dR[0]);
    float r = 0.35f * tankR + 0.2f * (dR[0] + 0.15f * dL[0]);

    // Width, then colour.
    if (widthRamp > 0) {
        width = --widthRamp == 0 ? widthTarget : width + widthStep;
    }
    const float mid = (l + r) * 0.5f;
    const float side = (l - r) * 0.5f * width;
    l = mid + side;
    r = mid - side;
    colour.process(l, r);

    // Silence counters and the shared frame counter.
    inputSilentFrames = countSilence(inputSilentFrames, std::max(std::abs(inL), std::abs(inR)) > kSilenceLevel);
    tankSilentFrames = countSilence(tankSilentFrames, loudest > kSilenceLevel);
    writePos = nextFrame(writePos);

    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(loudest)) [[unlikely]] {
        // Only an input near the float limit can get here; start the room afresh.
        reset();
        l = r = 0.0f;
    }
    outL = l;
    outR = r;
}

void Reverb::process(float inL, float inR, float& outL, float& outR)
{
    frame(inL, inR, outL, outR);
}

void Reverb::processBlock(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    simd::runEncoded(
        [this](const float* inL, const float* inR, float* outL, float* outR, int n) {
            for (int i = 0; i < n; ++i)
                frame(inL[i], inR[i], outL[i], outR[i]);
        },
        inL, inR, outL, outR, n);
}

} // namespace jorv::dsp
