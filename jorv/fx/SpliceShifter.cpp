#include "jorv/fx/SpliceShifter.h"

#include "jorv/dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::tune {

namespace detail {

double usableRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        return 48000.0;
    return std::clamp(rate, 1000.0, 768000.0);
}

} // namespace detail

namespace {

// The correlation's energy floor keeps silence from dividing by zero.
constexpr double kEnergyFloor = 1e-30;

double scoreAt(
    const std::vector<float>& mix, std::int64_t mask, std::int64_t a, std::int64_t b, int n, double e0, double eb)
{
    double cross = 0.0;
    for (int k = 0; k < n; ++k)
        cross += static_cast<double>(mix[static_cast<std::size_t>((a - k) & mask)])
            * static_cast<double>(mix[static_cast<std::size_t>((b - k) & mask)]);
    return cross / std::sqrt(e0 * std::max(0.0, eb) + kEnergyFloor);
}

double energyAt(const std::vector<float>& mix, std::int64_t mask, std::int64_t b, int n)
{
    double e = 0.0;
    for (int k = 0; k < n; ++k) {
        const double v = mix[static_cast<std::size_t>((b - k) & mask)];
        e += v * v;
    }
    return e;
}

} // namespace

void SpliceShifter::prepare(double rate, int numChannels, double longestPeriod)
{
    sampleRate = detail::usableRate(rate);
    channels = numChannels < 2 ? 1 : 2;
    // A period longer than a second is no pitch; holding it keeps the ring a sane size.
    const double longest = std::isfinite(longestPeriod) ? std::min(longestPeriod, sampleRate) : 0.0;
    maxPeriod = std::max(0.006 * sampleRate, longest);
    const auto needed = static_cast<std::int64_t>(std::ceil(8.0 * maxPeriod)) + 1024;
    std::int64_t s = 1;
    while (s < needed)
        s <<= 1;
    size = static_cast<std::int32_t>(s);
    mask = s - 1;
    buffers[0].assign(static_cast<std::size_t>(s), 0.0f);
    if (channels == 2)
        buffers[1].assign(static_cast<std::size_t>(s), 0.0f);
    else
        buffers[1].clear();
    mix.assign(static_cast<std::size_t>(s), 0.0f);
    reset();
}

void SpliceShifter::reset()
{
    std::fill(buffers[0].begin(), buffers[0].end(), 0.0f);
    std::fill(buffers[1].begin(), buffers[1].end(), 0.0f);
    std::fill(mix.begin(), mix.end(), 0.0f);
    written = 0;
    readPos = -kStartDelay;
    fadePos = -kStartDelay;
    spliceLeft = 0;
    spliceLength = 0;
    ratio = 1.0;
    lastPeriod = 0.0;
    splices = 0;
}

float SpliceShifter::readCubic(const std::vector<float>& ring, double position) const
{
    const double base = dsp::floorOf(position);
    const auto i = static_cast<std::int64_t>(base);
    const auto t = static_cast<float>(position - base);
    const float ym1 = ring[static_cast<std::size_t>((i - 1) & mask)];
    const float y0 = ring[static_cast<std::size_t>(i & mask)];
    const float y1 = ring[static_cast<std::size_t>((i + 1) & mask)];
    const float y2 = ring[static_cast<std::size_t>((i + 2) & mask)];
    return y0 + t * (y1 - ym1) * 0.5f + t * t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
        + t * t * t * (1.5f * (y0 - y1) + 0.5f * (y2 - ym1));
}

void SpliceShifter::process(
    const float* const* in, float* const* out, int frames, double wantedRatio, double periodHint)
{
    if (frames <= 0 || in == nullptr || out == nullptr)
        return;
    if (size == 0) {
        for (int c = 0; c < channels; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        return;
    }
    // A NaN ratio keeps the one in force; infinities land on the limits.
    const double target = std::isnan(wantedRatio) ? ratio : std::clamp(wantedRatio, kMinRatio, kMaxRatio);
    // Periods beyond the longest the ring was sized for are held to it.
    const double hint = (periodHint > 0.0 && std::isfinite(periodHint)) ? std::min(periodHint, maxPeriod) : 0.0;
    const double from = ratio;
    const double n = frames;

    for (int i = 0; i < frames; ++i) {
        const auto w = static_cast<std::size_t>(written & mask);
        const float left = detail::cleanSample(in[0][i]);
        if (channels == 2) {
            const float right = detail::cleanSample(in[1][i]);
            buffers[0][w] = left;
            buffers[1][w] = right;
            mix[w] = 0.5f * left + 0.5f * right;
        } else {
            buffers[0][w] = left;
            mix[w] = left;
        }
        ++written;

        const double q = from + (target - from) * static_cast<double>(i + 1) / n;
        if (spliceLeft == 0)
            maybeSplice(q, hint);

        // A cubic read needs two frames after its position.
        const double limit = static_cast<double>(written - 3);
        readPos = std::min(readPos, limit);
        if (spliceLeft > 0) {
            fadePos = std::min(fadePos, limit);
            const float fade = static_cast<float>(spliceLength - spliceLeft + 1) / static_cast<float>(spliceLength + 1);
            for (int c = 0; c < channels; ++c) {
                const auto& ring = buffers[c];
                const float oldValue = readCubic(ring, fadePos);
                const float newValue = readCubic(ring, readPos);
                out[c][i] = oldValue + fade * (newValue - oldValue);
            }
            fadePos += q;
            --spliceLeft;
        } else {
            for (int c = 0; c < channels; ++c)
                out[c][i] = readCubic(buffers[c], readPos);
        }
        readPos += q;
    }
    ratio = target;
}

double SpliceShifter::maybeSplice(double frameRatio, double hint)
{
    double p = 0.006 * sampleRate;
    if (hint > 0.0) {
        p = hint;
        lastPeriod = hint;
    } else if (lastPeriod > 0.0) {
        p = lastPeriod;
    }

    const double d = latency();
    const Sizes& z = sizesFor(p);
    const int fadeLength = z.fadeLength;
    const double margin = std::max(0.0, frameRatio - 1.0) * fadeLength + 4.0;
    const int lo = z.lo;
    const int hi = z.hi;
    const int length = z.length;

    double jump = 0.0;
    if (d < margin) {
        jump = -findJump(readPos, lo, hi, -1, length);
    } else {
        const bool due
            = (hint > 0.0 && d > hi + margin + 2.0) || d > static_cast<double>(size) - 2.0 * length - hi - 64.0;
        if (!due)
            return 0.0;
        const double room = std::floor(d - margin - 1.0);
        if (room < lo)
            return 0.0;
        jump = findJump(readPos, lo, static_cast<int>(std::min<double>(hi, room)), +1, length);
    }

    fadePos = readPos;
    readPos += jump;
    spliceLength = fadeLength;
    spliceLeft = fadeLength;
    ++splices;
    return jump;
}

const SpliceShifter::Sizes& SpliceShifter::sizesFor(double p)
{
    if (p != sizes.period) {
        // p is above 0 and far below 2^31: the rounding helpers give the library's results.
        sizes.period = p;
        sizes.fadeLength = std::clamp(dsp::roundNonNegative(p / 2.0), 16, 512);
        sizes.lo = std::max(8, static_cast<int>(dsp::floorOf(0.88 * p)));
        sizes.hi = std::max(sizes.lo, static_cast<int>(dsp::ceilOf(1.12 * p)));
        sizes.length = std::clamp(dsp::roundNonNegative(p), 32, 1024);
    }
    return sizes;
}

double SpliceShifter::findJump(double position, int shortestLag, int longestLag, int direction, int length) const
{
    if (shortestLag > longestLag || size == 0 || length <= 0 || !std::isfinite(position))
        return shortestLag;
    const int s = direction < 0 ? -1 : 1;
    const auto a = static_cast<std::int64_t>(std::floor(position));
    const double e0 = energyAt(mix, mask, a, length);

    // The candidate window's energy slides with the lag: one sample in, one out.
    std::int64_t b = a + static_cast<std::int64_t>(s) * shortestLag;
    double eb = energyAt(mix, mask, b, length);
    int best = shortestLag;
    double bestScore = -std::numeric_limits<double>::infinity();
    double previous = 0.0;
    double beforeBest = 0.0;
    double afterBest = 0.0;
    for (int t = shortestLag; t <= longestLag; ++t) {
        const double score = scoreAt(mix, mask, a, b, length, e0, eb);
        if (t == best + 1)
            afterBest = score;
        if (score > bestScore) {
            bestScore = score;
            best = t;
            beforeBest = previous;
        }
        previous = score;
        if (t == longestLag)
            break;
        const std::int64_t next = b + s;
        const double vin = mix[static_cast<std::size_t>((s > 0 ? next : next - length + 1) & mask)];
        const double vout = mix[static_cast<std::size_t>((s > 0 ? b - length + 1 : b) & mask)];
        eb += vin * vin - vout * vout;
        b = next;
    }

    double lag = best;
    if (best > shortestLag && best < longestLag) {
        const double den = beforeBest - 2.0 * bestScore + afterBest;
        if (den < -1e-12)
            lag += std::clamp(0.5 * (beforeBest - afterBest) / den, -0.5, 0.5);
    }
    return lag;
}

} // namespace jorv::tune
