#include "jorv/fx/SpliceShifter.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"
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

// mix holds each frame twice, size apart: the n frames ending at ring slot `at` run back from
// mix + size + at.
const float* runEnding(const std::vector<float>& mix, std::int64_t mask, std::int64_t at)
{
    return mix.data() + (mask + 1) + (at & mask);
}

double scoreAt(
    const std::vector<float>& mix, std::int64_t mask, std::int64_t a, std::int64_t b, int n, double e0, double eb)
{
    const float* x = runEnding(mix, mask, a);
    const float* y = runEnding(mix, mask, b);
    double cross = 0.0;
    for (int k = 0; k < n; ++k)
        cross += static_cast<double>(x[-k]) * static_cast<double>(y[-k]);
    return cross / std::sqrt(e0 * std::max(0.0, eb) + kEnergyFloor);
}

double energyAt(const std::vector<float>& mix, std::int64_t mask, std::int64_t b, int n)
{
    const float* x = runEnding(mix, mask, b);
    double e = 0.0;
    for (int k = 0; k < n; ++k) {
        const double v = x[-k];
        e += v * v;
    }
    return e;
}

// readCubic at four positions, each within int32 and more than two frames inside a ring
// stored twice over (each frame at its slot and again a ring's size further on), lane by
// lane with the same steps.
dsp::simd::Float4 readCubic4(const float* ring, std::int32_t mask, const double* position)
{
    using namespace dsp::simd;
    // floorOf two at a time. No position is -0 (the heads start at -4 and move by sums and
    // by a minimum with whole frame counts), so the lanes' floor is floorOf's.
    const Double2 p01 = Double2::load(position);
    const Double2 p23 = Double2::load(position + 2);
    const Double2 b01 = floorOf(p01);
    const Double2 b23 = floorOf(p23);
    const Float4 t = lowHalves(narrow(p01 - b01), narrow(p23 - b23));
    const Int4 i = lowHalves(truncated(b01), truncated(b23));
    alignas(16) std::int32_t slot[4];
    ((i - Int4::fill(1)) & Int4::fill(mask)).storeAligned(slot);
    Float4 ym1 = Float4::load(ring + slot[0]);
    Float4 y0 = Float4::load(ring + slot[1]);
    Float4 y1 = Float4::load(ring + slot[2]);
    Float4 y2 = Float4::load(ring + slot[3]);
    transpose(ym1, y0, y1, y2);
    const Float4 tt = t * t;
    return y0 + t * (y1 - ym1) * 0.5f + tt * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
        + tt * t * (1.5f * (y0 - y1) + 0.5f * (y2 - ym1));
}

// Frames go through process() in pieces of at most this many.
constexpr int kPiece = 64;

// The input of frames [start, start + m), cleaned (NaN as silence, held to the sample limit),
// into taken, and the channels' average into mixed.
void takeInput(const float* const* in, int start, int m, int chans, float (*taken)[kPiece], float* mixed)
{
    using namespace dsp::simd;
    int j = 0;
    const auto clean4 = [](const float* x) {
        const Float4 v = Float4::load(x);
        const Float4 held = minOf(Float4::fill(detail::kSampleLimit), maxOf(Float4::fill(-detail::kSampleLimit), v));
        return keepWhere(isNumber(v), held); // NaN as silence
    };
    for (; j + 4 <= m; j += 4) {
        const Float4 left = clean4(in[0] + start + j);
        left.store(taken[0] + j);
        if (chans == 2) {
            const Float4 right = clean4(in[1] + start + j);
            right.store(taken[1] + j);
            (0.5f * left + 0.5f * right).store(mixed + j);
        } else {
            left.store(mixed + j);
        }
    }
    for (; j < m; ++j) {
        const float left = detail::cleanSample(in[0][start + j]);
        taken[0][j] = left;
        if (chans == 2) {
            const float right = detail::cleanSample(in[1][start + j]);
            taken[1][j] = right;
            mixed[j] = 0.5f * left + 0.5f * right;
        } else {
            mixed[j] = left;
        }
    }
}

// The ratio moving linearly over a call from the one in force to the wanted one, and what
// decides whether a splice is due.
struct CallPlan {
    double from; // ratio in force before the call
    double target; // ratio at its end
    double n; // the call's frames
    double hint; // period hint, 0 for none
    double fadeFrames;
    double hiFrames;
    double farLatency;

    // The ratio at frame i of the call.
    double ratioAt(int i) const { return from + (target - from) * static_cast<double>(i + 1) / n; }

    // Whether maybeSplice() would splice at latency d and frame ratio q: the latency is below
    // its margin, or a jump is due.
    bool spliceDue(double d, double q) const
    {
        const double margin = std::max(0.0, q - 1.0) * fadeFrames + 4.0;
        return d < margin || (hint > 0.0 && d > hiFrames + margin + 2.0) || d > farLatency;
    }
};

// A piece over which the latency stays clear of every test of spliceDue(), whatever the ratios
// between its first and last frames' and with a frame to spare for the rounding of the heads'
// sums, needs no test per frame: no splice comes due in it.
bool pieceIsCalm(const SpliceShifter& s, const CallPlan& plan, int start, int m)
{
    const double qFirst = plan.ratioAt(start);
    const double qLast = plan.ratioAt(start + m - 1);
    const double qLow = std::min(qFirst, qLast);
    const double qHigh = std::max(qFirst, qLast);
    const double d0 = static_cast<double>(s.written + 1) - s.readPos;
    const double dLow = std::min(d0, d0 + (m - 1) * (1.0 - qHigh));
    const double dHigh = std::max(d0, d0 + (m - 1) * (1.0 - qLow));
    const double marginLow = std::max(0.0, qLow - 1.0) * plan.fadeFrames + 4.0;
    const double marginHigh = std::max(0.0, qHigh - 1.0) * plan.fadeFrames + 4.0;
    constexpr double kSpare = 1.0;
    return dLow > marginHigh + kSpare && dHigh < plan.farLatency - kSpare
        && (!(plan.hint > 0.0) || dHigh < plan.hiFrames + marginLow + 2.0 - kSpare);
}

// The frame at `position` of a ring stored twice over, by cubic interpolation between the
// four frames around it.
[[gnu::always_inline]] inline float readCubic(const float* ring, std::int64_t mask, double position)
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

// One call of process() going through its frames in pieces. First, frame by frame, a piece's
// input is taken, the mix written and the heads moved (splices included), which is all the
// splice search reads; then the piece's frames are written to the rings and read, four at a
// time wherever every read of the four lies more than eight frames inside the ring: the
// frames written after one of them then never reach what it reads.
//
// Its parts are always inlined into process(), whose loop they make up: called as functions
// of their own they would cost the block a few per cent more instructions.
struct PiecePass {
    SpliceShifter& s;
    const CallPlan plan;
    const int chans;
    float* const* const rings; // the channels' rings
    float* const mixRing;
    const std::size_t mirror; // a ring's size: where each frame's second copy lies
    const std::int32_t ringMask;

    // The piece in hand, in arrays of kPiece frames of process()'s own: its input cleaned,
    // the channels' average, and for every frame where the head reads, where the old head
    // reads and the new head's share while a crossfade runs. Only pointers and values are
    // held here, so that the pass folds into plain locals.
    float (*const taken)[kPiece];
    float* const mixed;
    double* const now;
    double* const old;
    float* const fades;
    bool* const fading;

    // The piece of m frames from frame `start` of the call.
    [[gnu::always_inline]] void shiftPiece(const float* const* in, float* const* out, int start, int m)
    {
        const std::int64_t first = s.written;
        takeInput(in, start, m, chans, taken, mixed);
        const bool calm = pieceIsCalm(s, plan, start, m);
        bool inside = calm && s.spliceLeft == 0 ? moveHeadOnly(first, start, m) : stepFrames(calm, start, m);
        inside = inside && s.written < std::numeric_limits<std::int32_t>::max() - 16;
        const int group = inside ? 4 : 1;
        for (int j = 0; j < m; j += group) {
            const int count = std::min(group, m - j);
            writeRings(first, j, count);
            float* o[2] = {out[0] + start + j, chans == 2 ? out[1] + start + j : nullptr};
            readHeads(o, j, count);
        }
    }

    // No splice starts or runs in the piece: the mix goes in as two runs at most, and the
    // head only moves. True when every read lies more than eight frames inside the ring.
    [[gnu::always_inline]] bool moveHeadOnly(std::int64_t first, int start, int m)
    {
        if (plan.hint > 0.0)
            s.lastPeriod = plan.hint; // as every call of maybeSplice() keeps it
        for (int done = 0; done < m;) {
            const auto at = static_cast<std::size_t>((first + done) & s.mask);
            const int span = std::min(m - done, static_cast<int>(mirror - at));
            std::copy(mixed + done, mixed + done + span, mixRing + at);
            std::copy(mixed + done, mixed + done + span, mixRing + at + mirror);
            done += span;
        }
        double head = s.readPos;
        bool clear = true;
        // Counted as wide as the positions, which keeps the loop to the fewest instructions.
        const std::int64_t frames = m;
        for (std::int64_t j = 0; j < frames; ++j) {
            const std::int64_t after = first + j + 1; // `written` once the frame is in
            const double q = plan.ratioAt(start + static_cast<int>(j));
            // A cubic read needs two frames after its position.
            head = std::min(head, static_cast<double>(after - 3));
            now[j] = head;
            fading[j] = false;
            clear &= head > static_cast<double>(after - s.size + 8);
            head += q;
        }
        s.readPos = head;
        s.written = first + m;
        return clear;
    }

    // Frame by frame: the mix goes in, a splice starts where one is due (never in a calm
    // piece) and the heads move, the old one too while a crossfade runs. True when every
    // read lies more than eight frames inside the ring.
    [[gnu::always_inline]] bool stepFrames(bool calm, int start, int m)
    {
        bool inside = true;
        for (int j = 0; j < m; ++j) {
            const int i = start + j;
            const auto w = static_cast<std::size_t>(s.written & s.mask);
            mixRing[w] = mixRing[w + mirror] = mixed[j];
            ++s.written;

            const double q = plan.ratioAt(i);
            if (s.spliceLeft == 0) {
                if (plan.hint > 0.0)
                    s.lastPeriod = plan.hint; // as every call of maybeSplice() keeps it
                if (!calm && plan.spliceDue(s.latency(), q))
                    s.maybeSplice(q, plan.hint);
            }

            // A cubic read needs two frames after its position.
            const double limit = static_cast<double>(s.written - 3);
            s.readPos = std::min(s.readPos, limit);
            now[j] = s.readPos;
            fading[j] = s.spliceLeft > 0;
            double earliest = s.readPos;
            if (s.spliceLeft > 0) {
                s.fadePos = std::min(s.fadePos, limit);
                old[j] = s.fadePos;
                fades[j]
                    = static_cast<float>(s.spliceLength - s.spliceLeft + 1) / static_cast<float>(s.spliceLength + 1);
                earliest = std::min(earliest, s.fadePos);
                s.fadePos += q;
                --s.spliceLeft;
            }
            inside = inside && earliest > static_cast<double>(s.written - s.size + 8);
            s.readPos += q;
        }
        return inside;
    }

    // Frames j to j + count of the piece into the rings, each at its slot and again a ring's
    // size further on.
    [[gnu::always_inline]] void writeRings(std::int64_t first, int j, int count)
    {
        const auto slot = static_cast<std::size_t>((first + j) & s.mask);
        if (count == 4 && slot + 4 <= mirror) {
            // Four slots in a row, and again a ring's size further on.
            for (int c = 0; c < chans; ++c) {
                const auto v = dsp::simd::Float4::load(taken[c] + j);
                v.store(rings[c] + slot);
                v.store(rings[c] + slot + mirror);
            }
            return;
        }
        for (int k = j; k < j + count; ++k) {
            const auto w = static_cast<std::size_t>((first + k) & s.mask);
            for (int c = 0; c < chans; ++c)
                rings[c][w] = rings[c][w + mirror] = taken[c][k];
        }
    }

    // The output of frames j to j + count into o: the head read, crossfaded from the old head
    // while a splice runs; four frames at once when all four fade alike.
    [[gnu::always_inline]] void readHeads(float* const* o, int j, int count) const
    {
        if (count == 4 && fading[j] == fading[j + 1] && fading[j] == fading[j + 2] && fading[j] == fading[j + 3]) {
            for (int c = 0; c < chans; ++c) {
                const float* ring = s.buffers[c].data();
                const auto newValue = readCubic4(ring, ringMask, now + j);
                if (fading[j]) {
                    const auto oldValue = readCubic4(ring, ringMask, old + j);
                    (oldValue + dsp::simd::Float4::load(fades + j) * (newValue - oldValue)).store(o[c]);
                } else {
                    newValue.store(o[c]);
                }
            }
            return;
        }
        for (int k = 0; k < count; ++k) {
            for (int c = 0; c < chans; ++c) {
                const float* ring = s.buffers[c].data();
                const float newValue = readCubic(ring, s.mask, now[j + k]);
                if (fading[j + k]) {
                    const float oldValue = readCubic(ring, s.mask, old[j + k]);
                    o[c][k] = oldValue + fades[j + k] * (newValue - oldValue);
                } else {
                    o[c][k] = newValue;
                }
            }
        }
    }
};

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
    buffers[0].assign(static_cast<std::size_t>(2 * s), 0.0f);
    if (channels == 2)
        buffers[1].assign(static_cast<std::size_t>(2 * s), 0.0f);
    else
        buffers[1].clear();
    mix.assign(static_cast<std::size_t>(2 * s), 0.0f);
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

    // maybeSplice() splices only when the latency is below its margin or a jump is due; the
    // period it goes by, and so its sizes, stay put over the call, so those tests are made
    // here and it is called only when one of them holds.
    double period = 0.006 * sampleRate;
    if (hint > 0.0)
        period = hint;
    else if (lastPeriod > 0.0)
        period = lastPeriod;
    const Sizes z = sizesFor(period);
    const double farLatency = static_cast<double>(size) - 2.0 * z.length - z.hi - 64.0;
    float taken[2][kPiece];
    float mixed[kPiece];
    double now[kPiece];
    double old[kPiece];
    float fades[kPiece];
    bool fading[kPiece];
    // Held in a local: the output's stores could otherwise be taken as stores to it.
    const int chans = channels;
    float* rings[2] = {buffers[0].data(), chans == 2 ? buffers[1].data() : nullptr};
    PiecePass pass {
        .s = *this,
        .plan = {ratio, target, static_cast<double>(frames), hint, static_cast<double>(z.fadeLength),
            static_cast<double>(z.hi), farLatency},
        .chans = chans,
        .rings = rings,
        .mixRing = mix.data(),
        .mirror = static_cast<std::size_t>(size),
        .ringMask = static_cast<std::int32_t>(mask),
        .taken = taken,
        .mixed = mixed,
        .now = now,
        .old = old,
        .fades = fades,
        .fading = fading,
    };
    for (int start = 0; start < frames; start += kPiece)
        pass.shiftPiece(in, out, start, std::min(kPiece, frames - start));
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
    length = std::min(length, size);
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
