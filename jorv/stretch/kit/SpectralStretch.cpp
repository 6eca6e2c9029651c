#include "jorv/stretch/kit/SpectralStretch.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Rounding.h"
#include "jorv/stretch/kit/OnsetFlux.h"
#include "jorv/stretch/kit/SinCos.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace jorv::stretch::kit {

namespace {

// Calls are cut into pieces no larger than these, so the rings have a fixed size whatever
// a caller asks for.
constexpr int kPieceIn = 4096;
constexpr int kPieceOut = 4096;
// Input beyond this is clipped: it keeps every sum and square far from overflow.
constexpr float kInputLimit = 1.0e6f;
// Output beyond this (or NaN) is written as silence.
constexpr float kOutputLimit = 1.0e9f;
// A bin whose magnitude grew by this factor since the previous frame belongs to a hit.
constexpr float kRise = 1.5f;
// While a hit is held, a bin belongs to it while louder than this many times its level
// just before the hit.
constexpr float kDominance = 8.0f;
// Shifted by more than this (in octaves) either way, a partial's own content is plainly the
// old pitch: a hit held out of silence (a chord's entry) gives its partials the shifted
// content rather than their own, and starts them from the input's phase, which keeps the
// entry sharp. Smaller shifts keep a hit's own content throughout, and with it the attack of
// a tuned drum.
constexpr float kLargeShift = 0.5f;
// A hit comes out of silence when nothing in the frame before it reached this share of its
// loudest bin (-40 dB).
constexpr float kEntryQuiet = 0.01f;
// A peak is a partial when it stands this many times above the smoothed magnitudes there
// (12 dB); the peaks of a hit's noise do not.
constexpr float kPartialPeak = 4.0f;
// Shifted up, a peak is taken for a partial when it stands this many times above the mean
// magnitude around it (8 dB), which the peaks of noise seldom do: among the close
// partials of a rich chord a peak may stand out no further, and partials that beat against
// each other, or glide with a vibrato, move their peak's frequency from frame to frame ...
constexpr float kPartialStands = 2.5f;
// ... or when it stands this many times above them (5 dB) and holds steady: the frame before
// had a peak within kSteadyReach bins of it whose frequency was within kSteadyDrift bins of
// its own. The frequencies measured at noise peaks wander further, and the few noise peaks
// that hold as still stand out less.
constexpr float kSteadyStands = 1.8f;
constexpr float kSteadyDrift = 0.5f;
constexpr int kSteadyReach = 2;
// The frequency remembered for a bin where the frame before had no peak.
constexpr float kNoPeak = -1.0e9f;
// Peaks below this share of the frame's largest are ignored (-100 dB).
constexpr float kPeakFloor = 1.0e-5f;
constexpr float kSilence = 1.0e-20f;
// Formant correction is kept within -60 dB … +18 dB.
constexpr float kMinEnvelopeLog = -6.9f;
constexpr float kMaxEnvelopeLog = 2.08f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::int64_t nextPow2(std::int64_t n)
{
    std::int64_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

inline float cleanInput(float x)
{
    if (x >= -kInputLimit && x <= kInputLimit)
        return x;
    return std::isnan(x) ? 0.0f : (x > 0.0f ? kInputLimit : -kInputLimit);
}

// |z| without the library's care for overflow, which nothing here can reach: inputs are
// held to kInputLimit, so no spectrum value squared leaves the float range.
inline float magnitude(Complex z)
{
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

// |z| as the C library's hypotf forms it (the exact square root of the sum of squares in
// double, rounded once to float), without its call and checks for infinities, which no
// spectrum here holds.
inline float roundedMagnitude(Complex z)
{
    const double re = z.real();
    const double im = z.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

// a × b by the textbook formula: for finite values, which are all this engine holds, the
// same bits as std::complex's multiply, without its test and call for NaN results.
inline Complex mul(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// dst[i] = cleanInput(src[i]) and mix[i] += dst[i] × scale for i in [0, n): four at a time,
// with the same bits (a NaN becomes 0, anything beyond the limit the limit).
void takeInput(const float* src, float* dst, float* mix, float scale, int n)
{
    using namespace dsp::simd;
    int i = 0;
    const Float4 hi = Float4::fill(kInputLimit);
    const Float4 lo = Float4::fill(-kInputLimit);
    const Float4 s = Float4::fill(scale);
    for (; i + 4 <= n; i += 4) {
        const Float4 x = Float4::load(src + i);
        // A NaN lane comes out of the clamp as the bound, which the mask then clears.
        const Float4 v = keepWhere(isNumber(x), minOf(hi, maxOf(lo, x)));
        v.store(dst + i);
        (Float4::load(mix + i) + v * s).store(mix + i);
    }
    for (; i < n; ++i) {
        const float v = cleanInput(src[i]);
        dst[i] = v;
        mix[i] += v * scale;
    }
}

// dst[i] = src[i] for i in [0, n), with anything beyond ±1e9 (or NaN) written as 0: four at
// a time.
void takeOutput(const float* src, float* dst, int n)
{
    using namespace dsp::simd;
    int i = 0;
    const Float4 hi = Float4::fill(kOutputLimit);
    const Float4 lo = Float4::fill(-kOutputLimit);
    for (; i + 4 <= n; i += 4) {
        const Float4 v = Float4::load(src + i);
        keepWhere(keepWhere(atLeast(v, lo), atMost(v, hi)), v).store(dst + i);
    }
    for (; i < n; ++i) {
        const float v = src[i];
        dst[i] = v >= -kOutputLimit && v <= kOutputLimit ? v : 0.0f;
    }
}

// dst[i] += a[i] × b[i] for i in [0, n), four at a time.
void multiplyAdd(float* dst, const float* a, const float* b, int n)
{
    int i = 0;
    using dsp::simd::Float4;
    const auto step
        = [&](int at) { (Float4::load(dst + at) + Float4::load(a + at) * Float4::load(b + at)).store(dst + at); };
    for (; i + 8 <= n; i += 8) {
        step(i);
        step(i + 4);
    }
    for (; i + 4 <= n; i += 4)
        step(i);
    for (; i < n; ++i)
        dst[i] += a[i] * b[i];
}

// Calls f(slot, offset, count) for the ring slots of positions first … first + count - 1
// (a ring of mask + 1 slots) in stretches that do not wrap; offset counts from first.
template <class F> void ringRuns(std::int64_t first, int count, std::int64_t mask, F&& f)
{
    for (int j = 0; j < count;) {
        const auto slot = static_cast<std::size_t>((first + j) & mask);
        const auto room
            = static_cast<int>(std::min<std::int64_t>(count - j, mask + 1 - static_cast<std::int64_t>(slot)));
        f(slot, j, room);
        j += room;
    }
}

inline Complex unit(Complex z, Complex fallback)
{
    const float m = magnitude(z);
    return m > kSilence ? z / m : fallback;
}

// out[k] = magnitude(z[k]) for k in [0, n), four at a time, with
// the same bits (the square root rounds exactly either way).
void magnitudes(const Complex* z, float* out, std::size_t n)
{
    std::size_t k = 0;
    const auto* f = reinterpret_cast<const float*>(z);
    using namespace dsp::simd;
    for (; k + 4 <= n; k += 4) {
        const Float4 a = Float4::load(f + 2 * k); // re0 im0 re1 im1
        const Float4 b = Float4::load(f + 2 * k + 4); // re2 im2 re3 im3
        const Float4 re = evenLanes(a, b);
        const Float4 im = oddLanes(a, b);
        squareRoot(re * re + im * im).store(out + k);
    }
    for (; k < n; ++k)
        out[k] = magnitude(z[k]);
}

// magA[k] = magnitude(a[k]), magB[k] = magnitude(b[k]), sum[k] = a[k] + b[k] and sumMag[k]
// = magnitude(sum[k]) for k in [0, n), in one pass: four at a time,
// with the same bits.
void pairSumMagnitudes(
    const Complex* a, const Complex* b, float* magA, float* magB, Complex* sum, float* sumMag, std::size_t n)
{
    std::size_t k = 0;
    const auto* fa = reinterpret_cast<const float*>(a);
    const auto* fb = reinterpret_cast<const float*>(b);
    auto* fs = reinterpret_cast<float*>(sum);
    using namespace dsp::simd;
    const auto norms = [](Float4 lo, Float4 hi) { // lo: re0 im0 re1 im1, hi: re2 im2 re3 im3
        const Float4 re = evenLanes(lo, hi);
        const Float4 im = oddLanes(lo, hi);
        return squareRoot(re * re + im * im);
    };
    for (; k + 4 <= n; k += 4) {
        const Float4 a0 = Float4::load(fa + 2 * k);
        const Float4 a1 = Float4::load(fa + 2 * k + 4);
        const Float4 b0 = Float4::load(fb + 2 * k);
        const Float4 b1 = Float4::load(fb + 2 * k + 4);
        const Float4 s0 = a0 + b0;
        const Float4 s1 = a1 + b1;
        s0.store(fs + 2 * k);
        s1.store(fs + 2 * k + 4);
        norms(a0, a1).store(magA + k);
        norms(b0, b1).store(magB + k);
        norms(s0, s1).store(sumMag + k);
    }
    for (; k < n; ++k) {
        magA[k] = magnitude(a[k]);
        magB[k] = magnitude(b[k]);
        sum[k] = a[k] + b[k];
        sumMag[k] = magnitude(sum[k]);
    }
}

// The two floats of bin i of a spectrum.
inline const float* binAt(const Complex* spectrum, std::ptrdiff_t i)
{
    return reinterpret_cast<const float*>(spectrum + i);
}

// out[k] = unit(mul(rot[k], ref[at[k]]), rot[k]) for k in [0, n): four at a time where the
// machine allows, every lane taking the scalar steps.
void rotatedUnits(const Complex* rot, const Complex* ref, const std::int32_t* at, Complex* out, std::size_t n)
{
    std::size_t k = 0;
    using namespace dsp::simd;
    const auto* r = reinterpret_cast<const float*>(rot);
    auto* o = reinterpret_cast<float*>(out);
    const Float4 sign = Float4::of(-0.0f, 0.0f, -0.0f, 0.0f);
    const Float4 silence = Float4::fill(kSilence);
    // Two bins from rot (a: ar0 ai0 ar1 ai1) and ref (b: br0 bi0 br1 bi1).
    const auto twoUnits = [&](Float4 a, Float4 b) {
        const Float4 ar = shuffled<0, 0, 2, 2>(a);
        const Float4 ai = shuffled<1, 1, 3, 3>(a);
        const Float4 bSwapped = shuffled<1, 0, 3, 2>(b); // bi br
        // (ar br - ai bi, ar bi + ai br): x - y is x + (-y), bit for bit.
        const Float4 z = ar * b + flipSigns(ai * bSwapped, sign);
        const Float4 squares = z * z;
        // re² + im² in both lanes of a bin (the order of a sum's two terms does not matter).
        const Float4 m = squareRoot(squares + shuffled<1, 0, 3, 2>(squares));
        return select(greaterThan(m, silence), z / m, a);
    };
    // Bins i and j of ref side by side.
    const auto twoBins = [ref](std::int32_t i, std::int32_t j) {
        return withHighPair(Float4::loadPair(binAt(ref, i)), binAt(ref, j));
    };
    // Four bins at a time; where they take the phases of four neighbouring bins, their two
    // pairs are plain loads.
    const Int4 ramp = Int4::of(0, 1, 2, 3);
    for (; k + 4 <= n; k += 4) {
        const Int4 from = Int4::load(at + k);
        Float4 b01;
        Float4 b23;
        if (byteBits(equalTo(from, Int4::fill(at[k]) + ramp)) == 0xffff) {
            b01 = Float4::load(binAt(ref, at[k]));
            b23 = Float4::load(binAt(ref, at[k] + 2));
        } else {
            b01 = twoBins(at[k], at[k + 1]);
            b23 = twoBins(at[k + 2], at[k + 3]);
        }
        twoUnits(Float4::load(r + 2 * k), b01).store(o + 2 * k);
        twoUnits(Float4::load(r + 2 * k + 4), b23).store(o + 2 * k + 4);
    }
    for (; k + 2 <= n; k += 2)
        twoUnits(Float4::load(r + 2 * k), twoBins(at[k], at[k + 1])).store(o + 2 * k);
    for (; k < n; ++k)
        out[k] = unit(mul(rot[k], ref[at[k]]), rot[k]);
}

// One bin of a shifted frame: a hit bin (hitGain[k] >= 0, when there are hits) keeps its
// own content scaled by its gain; any other takes the magnitude interpolated at its source
// bin src[k] (none when < 0) on the phase of bin at[k], turned by rot[k].
inline Complex shiftedBin(const Complex* rot, const Complex* spec, const float* mag, const float* src,
    const std::int32_t* at, const float* hitGain, std::size_t bins, std::size_t k)
{
    if (hitGain != nullptr && hitGain[k] >= 0.0f)
        return mul(rot[k], spec[k]) * hitGain[k];
    const float s = src[k];
    if (s < 0.0f)
        return Complex();
    const auto i0 = static_cast<std::size_t>(s);
    const auto i1 = std::min(i0 + 1, bins - 1);
    const float fr = s - static_cast<float>(i0);
    const float m = mag[i0] + fr * (mag[i1] - mag[i0]);
    const auto pb = static_cast<std::size_t>(at[k]);
    const float xm = mag[pb];
    return xm > kSilence ? mul(rot[k], spec[pb]) * (m / xm) : Complex();
}

// ys[c][k] = shiftedBin(rot, specs[c], mags[c], ...) for k in [0, bins) and every channel c
// of `channels`: four bins at a time and the four are all hits or
// all plain bins with a source, every lane taking the scalar steps and the channels sharing
// the bins' positions; a mixed four goes bin by bin.
//
// With `downward` the bins are taken from the top down, else from the bottom up, so ys may
// be specs itself (the work in place) when every bin reads only bins at or below itself
// (downward), or only bins at or above itself (upward): a bin's own reads then come before
// any write that could reach them.
template <bool downward>
void shiftedBins(const Complex* rot, const Complex* const* specs, const float* const* mags, int channels,
    const float* src, const std::int32_t* at, const float* hitGain, Complex* const* ys, std::size_t bins)
{
    const auto single = [&](std::size_t j) {
        for (int c = 0; c < channels; ++c)
            ys[c][j] = shiftedBin(rot, specs[c], mags[c], src, at, hitGain, bins, j);
    };
    std::size_t grouped = 0; // bins [0, grouped) go four at a time
    grouped = bins & ~std::size_t {3};
    const auto last = static_cast<std::int32_t>(bins) - 1;
    const auto* r = reinterpret_cast<const float*>(rot);
    using namespace dsp::simd;
    const Float4 zero = Float4::fill(0.0f);
    const Float4 sign = Float4::of(-0.0f, 0.0f, -0.0f, 0.0f);
    const Float4 silence = Float4::fill(kSilence);
    // (ar br - ai bi, ar bi + ai br) for two bins: x - y is x + (-y), bit for bit.
    const auto cmul = [&](Float4 a, Float4 b) {
        const Float4 ar = shuffled<0, 0, 2, 2>(a);
        const Float4 ai = shuffled<1, 1, 3, 3>(a);
        const Float4 bSwapped = shuffled<1, 0, 3, 2>(b);
        return ar * b + flipSigns(ai * bSwapped, sign);
    };
    // Bins i and j of a spectrum side by side.
    const auto twoBins = [](const Complex* x, std::int32_t i, std::int32_t j) {
        return withHighPair(Float4::loadPair(binAt(x, i)), binAt(x, j));
    };
    if constexpr (downward) {
        for (std::size_t j = bins; j > grouped; --j)
            single(j - 1);
    }
    for (std::size_t g = 0; g < grouped; g += 4) {
        const std::size_t k = downward ? grouped - 4 - g : g;
        const Float4 s = Float4::load(src + k);
        const int hits = hitGain != nullptr ? laneBits(atLeast(Float4::load(hitGain + k), zero)) : 0;
        const Float4 r01 = Float4::load(r + 2 * k);
        const Float4 r23 = Float4::load(r + 2 * k + 4);
        if (hits == 0xF) {
            // Four hit bins: each its own content turned and scaled by its gain.
            const Float4 gain = Float4::load(hitGain + k);
            for (int c = 0; c < channels; ++c) {
                const Complex* x = specs[c];
                auto* o = reinterpret_cast<float*>(ys[c]);
                const Float4 z01 = cmul(r01, Float4::load(binAt(x, static_cast<std::ptrdiff_t>(k))));
                const Float4 z23 = cmul(r23, Float4::load(binAt(x, static_cast<std::ptrdiff_t>(k) + 2)));
                (z01 * interleaveLow(gain, gain)).store(o + 2 * k);
                (z23 * interleaveHigh(gain, gain)).store(o + 2 * k + 4);
            }
            continue;
        }
        if (hits != 0 || laneBits(lessThan(s, zero)) != 0) {
            for (std::size_t j = 0; j < 4; ++j)
                single(downward ? k + 3 - j : k + j);
            continue;
        }
        const Int4 whole = truncated(s);
        const Float4 fr = s - toFloats(whole);
        alignas(16) std::int32_t i0[4];
        whole.storeAligned(i0);
        const std::int32_t* pb = at + k;
        // Inside a peak's region the sources and phase bins mostly step by one bin: then
        // every read is one load of four neighbours.
        const Int4 ramp = Int4::of(0, 1, 2, 3);
        const Int4 phase = Int4::load(pb);
        const Int4 stepping = equalTo(whole, Int4::fill(i0[0]) + ramp) & equalTo(phase, Int4::fill(pb[0]) + ramp);
        if (i0[0] + 4 <= last && byteBits(stepping) == 0xffff) {
            for (int c = 0; c < channels; ++c) {
                const float* mag = mags[c];
                const Complex* x = specs[c];
                auto* o = reinterpret_cast<float*>(ys[c]);
                const Float4 m0 = Float4::load(mag + i0[0]);
                const Float4 m1 = Float4::load(mag + i0[0] + 1);
                const Float4 xm = Float4::load(mag + pb[0]);
                const Float4 m = m0 + fr * (m1 - m0);
                const Float4 q = m / xm;
                const Float4 loud = greaterThan(xm, silence);
                const Float4 z01 = cmul(r01, Float4::load(binAt(x, pb[0])));
                const Float4 z23 = cmul(r23, Float4::load(binAt(x, pb[0] + 2)));
                keepWhere(interleaveLow(loud, loud), z01 * interleaveLow(q, q)).store(o + 2 * k);
                keepWhere(interleaveHigh(loud, loud), z23 * interleaveHigh(q, q)).store(o + 2 * k + 4);
            }
            continue;
        }
        const std::int32_t i1[4] = {
            std::min(i0[0] + 1, last), std::min(i0[1] + 1, last), std::min(i0[2] + 1, last), std::min(i0[3] + 1, last)};
        for (int c = 0; c < channels; ++c) {
            const float* mag = mags[c];
            const Complex* x = specs[c];
            auto* o = reinterpret_cast<float*>(ys[c]);
            const Float4 m0 = Float4::of(mag[i0[0]], mag[i0[1]], mag[i0[2]], mag[i0[3]]);
            const Float4 m1 = Float4::of(mag[i1[0]], mag[i1[1]], mag[i1[2]], mag[i1[3]]);
            const Float4 xm = Float4::of(mag[pb[0]], mag[pb[1]], mag[pb[2]], mag[pb[3]]);
            const Float4 m = m0 + fr * (m1 - m0);
            // Quiet lanes divide by (near) zero; the mask clears them to the scalar's zero.
            const Float4 q = m / xm;
            const Float4 loud = greaterThan(xm, silence);
            const Float4 z01 = cmul(r01, twoBins(x, pb[0], pb[1]));
            const Float4 z23 = cmul(r23, twoBins(x, pb[2], pb[3]));
            keepWhere(interleaveLow(loud, loud), z01 * interleaveLow(q, q)).store(o + 2 * k);
            keepWhere(interleaveHigh(loud, loud), z23 * interleaveHigh(q, q)).store(o + 2 * k + 4);
        }
    }
    if constexpr (downward)
        return;
    if constexpr (downward) {
        for (std::size_t j = bins; j > 0; --j)
            single(j - 1);
    } else {
        for (std::size_t j = grouped; j < bins; ++j)
            single(j);
    }
}

// Writes to `peaks` every bin of mag[0, bins) above `floor` that is louder than its two
// neighbours below and at least as loud as its two above (beyond the ends counts as 0), in
// order, and returns how many. Four bins at a time.
int findPeaks(const float* mag, int bins, float floor, std::int32_t* peaks)
{
    const int last = bins - 1;
    int count = 0;
    const auto test = [&](int k) {
        const float m = mag[k];
        if (m <= floor)
            return;
        const float l1 = k >= 1 ? mag[k - 1] : 0.0f;
        const float l2 = k >= 2 ? mag[k - 2] : 0.0f;
        const float r1 = k + 1 <= last ? mag[k + 1] : 0.0f;
        const float r2 = k + 2 <= last ? mag[k + 2] : 0.0f;
        if (m > l1 && m > l2 && m >= r1 && m >= r2)
            peaks[count++] = k;
    };
    int k = 0;
    for (; k < std::min(2, bins); ++k)
        test(k);
    // Whole groups whose neighbours all lie inside.
    using namespace dsp::simd;
    const Float4 low = Float4::fill(floor);
    for (; k + 6 <= bins; k += 4) {
        const Float4 m = Float4::load(mag + k);
        Float4 is = greaterThan(m, low);
        is = keepWhere(is, greaterThan(m, Float4::load(mag + k - 1)));
        is = keepWhere(is, greaterThan(m, Float4::load(mag + k - 2)));
        is = keepWhere(is, atLeast(m, Float4::load(mag + k + 1)));
        is = keepWhere(is, atLeast(m, Float4::load(mag + k + 2)));
        for (int bits = laneBits(is); bits != 0; bits &= bits - 1)
            peaks[count++] = k + __builtin_ctz(static_cast<unsigned>(bits));
    }
    for (; k <= last; ++k)
        test(k);
    return count;
}

// The bins k in [first, end) of a peak's region moved up by `shift` bins: each takes its
// content from source bin k - shift (src[k], -1 when that lies outside the spectrum's
// bins) on the phase of the source's nearest bin (phaseBin[k], k itself for none), and
// turns by u. The peak's own bins are [low, high). Shifted up, a region is laid over more
// bins than it has, and the bins beyond its own read its neighbours' content moved by this
// peak's shift: that fills the gaps of noise, but a neighbour that is a partial would sound
// again where it was never played (at +12 semitones, A and C make a third tone at A + C).
// So, given `partial` (-1 at a partial's bins, 0 elsewhere), a bin whose source lies in the
// spectrum, outside [low, high - 1] and at a partial's nearest bin turns by 0 and stays
// silent; without it (a region shifted down reads only its own bins) every bin turns by u.
// Two bins at a time, every lane taking the scalar steps.
void shiftRegion(double shift, int first, int end, int bins, int low, int high, const std::int32_t* partial, Complex u,
    float* src, std::int32_t* phaseBin, Complex* rot)
{
    using namespace dsp::simd;
    int k = first;
    const Double2 by = Double2::fill(shift);
    const Double2 top = Double2::fill(static_cast<double>(bins - 1));
    const Double2 zero = Double2::fill(0.0);
    const Double2 below = Double2::fill(static_cast<double>(low));
    const Double2 above = Double2::fill(static_cast<double>(high - 1));
    // Lanes whose source lies outside the spectrum or within the peak's own bins.
    const auto own = [&](Double2 s) {
        return eitherOf(
            eitherOf(lessThan(s, zero), greaterThan(s, top)), keepWhere(atLeast(s, below), atMost(s, above)));
    };
    const Int4 all = Int4::fill(-1);
    // Lanes that sound: their own, or those whose source bin (from[lane]) is no partial's.
    const auto sounding = [&](Float4 mine, Int4 from) {
        if (laneBits(mine) == 0xf)
            return mine;
        alignas(16) std::int32_t at[4];
        from.storeAligned(at);
        const Int4 steady = Int4::of(partial[at[0]], partial[at[1]], partial[at[2]], partial[at[3]]);
        return eitherOf(mine, asFloats(steady ^ all));
    };
    const Double2 half = Double2::fill(0.5);
    const Int4 last = Int4::fill(bins - 1);
    const Float4 none = Float4::fill(-1.0f);
    const Float4 turn = Float4::loadPairTwice(reinterpret_cast<const float*>(&u));
    // Two 64-bit masks as 32-bit masks in lanes 0 and 1.
    const auto narrowMask = [](Double2 m) { return evenLanes(asFloats(m), asFloats(m)); };
    // Four 64-bit masks (two pairs) as 32-bit masks in lanes 0 … 3.
    const auto narrowMasks = [](Double2 m01, Double2 m23) { return evenLanes(asFloats(m01), asFloats(m23)); };
    for (; k + 4 <= end; k += 4) {
        // The two-bin steps below, on bins k, k + 1 and k + 2, k + 3 side by side.
        const Int4 here = Int4::of(k, k + 1, k + 2, k + 3);
        const Double2 s01 = toDoubles(here) - by;
        const Double2 s23 = toDoubles(shuffled<2, 3, 2, 3>(here)) - by;
        const Float4 outside = narrowMasks(
            eitherOf(lessThan(s01, zero), greaterThan(s01, top)), eitherOf(lessThan(s23, zero), greaterThan(s23, top)));
        const Int4 outsideI = bitsOf(outside);
        const Int4 whole01 = truncated(s01);
        const Int4 whole23 = truncated(s23);
        const Int4 up
            = bitsOf(narrowMasks(atLeast(s01 - toDoubles(whole01), half), atLeast(s23 - toDoubles(whole23), half)));
        Int4 nearest = lowHalves(whole01, whole23) - up;
        nearest = select(greaterThan(nearest, last), last, nearest);
        const Int4 bin = select(outsideI, here, nearest);
        const Float4 source = lowHalves(narrow(s01), narrow(s23));
        const Float4 from = select(outside, none, source);
        const Float4 turns = partial != nullptr ? sounding(narrowMasks(own(s01), own(s23)), bin) : asFloats(all);
        from.store(src + k);
        bin.store(phaseBin + k);
        keepWhere(interleaveLow(turns, turns), turn).store(reinterpret_cast<float*>(rot + k));
        keepWhere(interleaveHigh(turns, turns), turn).store(reinterpret_cast<float*>(rot + k + 2));
    }
    for (; k + 2 <= end; k += 2) {
        const Int4 here = Int4::of(k, k + 1, 0, 0);
        const Double2 s = toDoubles(here) - by;
        const Float4 outside = narrowMask(eitherOf(lessThan(s, zero), greaterThan(s, top)));
        const Int4 outsideI = bitsOf(outside);
        // Nearest bin: the truncation, one up when the fraction reaches a half (a mask of
        // all ones is -1), at most the last bin. Lanes outside take k instead.
        const Int4 whole = truncated(s);
        const Int4 up = bitsOf(narrowMask(atLeast(s - toDoubles(whole), half)));
        Int4 nearest = whole - up;
        nearest = select(greaterThan(nearest, last), last, nearest);
        const Int4 bin = select(outsideI, here, nearest);
        const Float4 from = select(outside, none, narrow(s));
        const Float4 turns = partial != nullptr ? sounding(narrowMask(own(s)), bin) : asFloats(all);
        storeLowPair(from, src + k);
        storeLowPair(bin, phaseBin + k);
        keepWhere(interleaveLow(turns, turns), turn).store(reinterpret_cast<float*>(rot + k));
    }
    for (; k < end; ++k) {
        const double s = k - shift;
        if (s < 0.0 || s > bins - 1) {
            src[k] = -1.0f;
            phaseBin[k] = k;
            rot[k] = u;
        } else {
            src[k] = static_cast<float>(s);
            phaseBin[k] = std::min(bins - 1, dsp::roundNonNegative(s));
            const bool inside = partial == nullptr || (s >= low && s <= high - 1);
            rot[k] = inside || partial[phaseBin[k]] == 0 ? u : Complex();
        }
    }
}

// sums[i] = the sum of x over its first i stretches of `span` bins (the last may be shorter),
// for i in [0, the count of stretches]: four bins at a time.
void stretchSums(const float* x, int n, int span, double* sums)
{
    sums[0] = 0.0;
    for (int begin = 0, i = 0; begin < n; begin += span, ++i) {
        const int end = std::min(n, begin + span);
        int k = begin;
        float sum = 0.0f;
        if (k + 4 <= end) {
            using namespace dsp::simd;
            Float4 four = Float4::load(x + k);
            for (k += 4; k + 4 <= end; k += 4)
                four = four + Float4::load(x + k);
            const Float4 pairs = four + highHalf(four);
            sum = lane<0>(pairs + shuffled<1, 1, 1, 1>(pairs));
        }
        for (; k < end; ++k)
            sum += x[k];
        sums[i + 1] = sums[i] + sum;
    }
}

// Whether any of at[-kSteadyReach … kSteadyReach] lies within kSteadyDrift of f: five at
// once.
inline bool heldSteady(const float* at, float f)
{
    static_assert(kSteadyReach == 2);
    using namespace dsp::simd;
    const Float4 by = Float4::fill(f);
    const Float4 drift = Float4::fill(kSteadyDrift);
    const auto near = [&](const float* x) { return atMost(magnitude(Float4::load(x) - by), drift); };
    return laneBits(eitherOf(near(at - 2), near(at - 1))) != 0;
}

// The largest of x[0, n) (0 for none); x holds no NaN, so the order of the comparisons does
// not matter. Four at a time.
float largest(const float* x, std::size_t n)
{
    float most = 0.0f;
    std::size_t k = 0;
    using dsp::simd::Float4;
    Float4 m = Float4::fill(0.0f);
    for (; k + 4 <= n; k += 4)
        m = maxOf(Float4::load(x + k), m);
    alignas(16) float lanes[4];
    m.storeAligned(lanes);
    most = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; k < n; ++k)
        most = std::max(most, x[k]);
    return most;
}

// Calls take(k, bits), in order, for the bins k + j (bit j of bits set, j < 4) of [0, bins)
// that rose and whose source bin (src[k + j] >= 0, taken at its nearest bin) rose too: bin i
// rose when now[i] > floor and now[i] > factor × before[i]. A hit bin keeps its own content,
// so that content must be the hit's: a steady partial in it (at +12 semitones the partial an
// octave above the source) would otherwise sound unshifted whenever a hit passes. Four bins
// at a time, every lane taking the scalar steps (a float's fraction
// is exact, so its test against a half is the double's).
//
// With `partials` (-1 at a partial's bins, 0 elsewhere; may be null) a bin whose own or
// source bin is a partial's does not count either.
template <class F>
void forRisenBins(const float* src, const float* now, const float* before, float factor, float floor,
    const std::int32_t* partials, int bins, F&& take)
{
    using namespace dsp::simd;
    int k = 0;
    const Float4 zero = Float4::fill(0.0f);
    const Float4 half = Float4::fill(0.5f);
    const Float4 low = Float4::fill(floor);
    const Float4 by = Float4::fill(factor);
    const Int4 ramp = Int4::of(0, 1, 2, 3);
    for (; k + 4 <= bins; k += 4) {
        const Float4 s = Float4::load(src + k);
        const Float4 valid = atLeast(s, zero);
        if (laneBits(valid) == 0)
            continue;
        const Int4 whole = truncated(s);
        const Float4 up = atLeast(s - toFloats(whole), half);
        // One up where the fraction reaches a half (a mask of all ones is -1); lanes without
        // a source read bin 0 and are masked off.
        const Int4 nearest = (whole - bitsOf(up)) & bitsOf(valid);
        alignas(16) std::int32_t si[4];
        nearest.storeAligned(si);
        // Inside a peak's region the nearest bins step by one: then both reads are one load.
        const bool stepping = byteBits(equalTo(nearest, Int4::fill(si[0]) + ramp)) == 0xffff;
        const Float4 m
            = stepping ? Float4::load(now + si[0]) : Float4::of(now[si[0]], now[si[1]], now[si[2]], now[si[3]]);
        const Float4 b = stepping ? Float4::load(before + si[0])
                                  : Float4::of(before[si[0]], before[si[1]], before[si[2]], before[si[3]]);
        const Float4 own = Float4::load(now + k);
        const Float4 ownRose = keepWhere(greaterThan(own, low), greaterThan(own, by * Float4::load(before + k)));
        const Float4 sourceRose = keepWhere(greaterThan(m, low), greaterThan(m, by * b));
        Float4 rose = keepWhere(keepWhere(valid, ownRose), sourceRose);
        if (partials != nullptr) {
            const Int4 ownPartial = Int4::load(partials + k);
            const Int4 from = stepping ? Int4::load(partials + si[0])
                                       : Int4::of(partials[si[0]], partials[si[1]], partials[si[2]], partials[si[3]]);
            rose = clearWhere(asFloats(ownPartial | from), rose);
        }
        if (const int bits = laneBits(rose); bits != 0)
            take(k, bits);
    }
    for (; k < bins; ++k) {
        const float s = src[k];
        if (s >= 0.0f && now[k] > floor && now[k] > factor * before[k]) {
            const auto si = static_cast<std::size_t>(dsp::roundNonNegative(s));
            if (now[si] > floor && now[si] > factor * before[si]
                && (partials == nullptr || (partials[k] | partials[si]) == 0))
                take(k, 1);
        }
    }
}

// x at a fractional bin (held to [0, bins - 1]), read linearly between its two neighbours.
float interpolated(const float* x, int bins, double bin)
{
    const double at = std::clamp(bin, 0.0, static_cast<double>(bins - 1));
    const auto i0 = static_cast<std::size_t>(at);
    const auto i1 = std::min<std::size_t>(i0 + 1, static_cast<std::size_t>(bins - 1));
    const float fr = static_cast<float>(at - static_cast<double>(i0));
    return x[i0] + fr * (x[i1] - x[i0]);
}

inline double wrapPhase(double x)
{
    return x - kTwoPi * dsp::floorOf((x + std::numbers::pi) / kTwoPi);
}

} // namespace

SpectralStretch::SpectralStretch() = default;
SpectralStretch::~SpectralStretch() = default;

void SpectralStretch::configure(int channels, int blockSamples, int intervalSamples)
{
    channels_ = std::clamp(channels, 1, kMaxChannels);
    N_ = std::clamp(blockSamples, kMinBlock, kMaxBlock);
    H_ = std::clamp(intervalSamples, 1, N_ / 2);
    half_ = N_ / 2;
    bins_ = N_ / 2 + 1;
    const auto n = static_cast<std::size_t>(N_);
    const auto b = static_cast<std::size_t>(bins_);

    fft_ = std::make_unique<RealFft>(N_);
    onsets_ = std::make_unique<OnsetFlux>();

    window_.resize(n);
    synthesis_.resize(n);
    for (int i = 0; i < N_; ++i)
        window_[static_cast<std::size_t>(i)]
            = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(N_)));
    // Dividing by the overlapped sum of squared windows makes analysis × synthesis add up
    // to exactly one at any hop.
    for (int i = 0; i < N_; ++i) {
        double sum = 0.0;
        for (int j = i % H_; j < N_; j += H_)
            sum += static_cast<double>(window_[static_cast<std::size_t>(j)]) * window_[static_cast<std::size_t>(j)];
        const double w = window_[static_cast<std::size_t>(i)];
        synthesis_[static_cast<std::size_t>(i)]
            = sum > 1e-12 ? static_cast<float>(w / (sum * static_cast<double>(N_))) : 0.0f;
    }

    work_.resize(std::max(n, static_cast<std::size_t>(channels_) * b));
    spectra_.clear();
    shifted_.clear();
    for (int c = 0; c < channels_; ++c) {
        spectra_.emplace_back(b);
        shifted_.emplace_back(b);
    }
    refSpec_.resize(b);
    prevRefSpec_.resize(b);
    extraSpec_.resize(b);
    refMag_.resize(b);
    prevRefMag_.resize(b);
    outPhasor_.resize(b);
    prevRot_.resize(b);
    prevPhaseBin_.resize(b);
    rot_.resize(b);
    src_.resize(b);
    phaseBin_.resize(b);
    hitBase_.resize(b);
    hitGain_.resize(b);
    smooth_.resize(b);
    envelope_.resize(b);
    prefix_.assign(b + 1, 0.0);
    peaks_.assign(b, 0);
    bounds_.assign(b, 0);
    peakFreq_.assign(b, 0.0f);
    peakRot_.assign(b, Complex(1.0f, 0.0f));
    spacing_.assign(b, 0);
    partialMask_.resize(b + 4);
    peakFreqAt_.assign(b + 2 * kSteadyReach, kNoPeak);
    lastPeaks_.assign(b, 0);
    lastPeakCount_ = 0;

    const std::int64_t inCap = nextPow2(kPieceIn + 3 * static_cast<std::int64_t>(N_) + 4 * H_ + 1024);
    in_.assign(static_cast<std::size_t>(channels_), std::vector<float>(static_cast<std::size_t>(inCap), 0.0f));
    inMask_ = inCap - 1;
    const std::int64_t accCap = nextPow2(kPieceOut + static_cast<std::int64_t>(N_) + 2 * H_);
    acc_.assign(static_cast<std::size_t>(channels_), std::vector<float>(static_cast<std::size_t>(accCap), 0.0f));
    accMask_ = accCap - 1;
    reset();
}

void SpectralStretch::reset()
{
    if (!configured())
        return;
    // The rings are large: a kit that has taken nothing in since it was last cleared (a
    // player that never played, reset again with the rest) leaves them as they are.
    if (ringsUsed_) {
        for (auto& ring : in_)
            std::fill(ring.begin(), ring.end(), 0.0f);
        for (auto& ring : acc_)
            std::fill(ring.begin(), ring.end(), 0.0f);
        ringsUsed_ = false;
    }
    inWritten_ = 0;
    outDone_ = 0;
    // The first frame is the earliest that reaches output position 0.
    nextFrame_ = floorDiv(-static_cast<std::int64_t>(N_), H_) + 1;
    bpHead_ = 0;
    bpCount_ = 1;
    bpOut_[0] = outputLatency();
    bpIn_[0] = -static_cast<double>(inputLatency());
    havePrev_ = false;
    prevCentre_ = 0;
    prevA_ = 0.0;
    prevNominal_ = 0.0;
    delta_ = 0.0;
    locked_ = false;
    lockOnset_ = 0;
    entry_ = entryStart_ = false;
    std::fill(outPhasor_.data(), outPhasor_.data() + bins_, Complex(1.0f, 0.0f));
    phasorsKept_ = false;
    std::fill(prevRefSpec_.data(), prevRefSpec_.data() + bins_, Complex());
    std::fill(prevRefMag_.data(), prevRefMag_.data() + bins_, 0.0f);
    std::fill(hitBase_.data(), hitBase_.data() + bins_, 0.0f);
    rememberPeaks(0);
    onsets_->reset(0);
}

void SpectralStretch::seek(const float* const* inputs, int inputFrames, double playbackRate)
{
    if (!configured())
        return;
    reset();
    if (!(playbackRate > 0.0) || !std::isfinite(playbackRate))
        playbackRate = 1.0;
    playbackRate = std::clamp(playbackRate, 1.0 / 64.0, 64.0);
    const int keep = static_cast<int>(
        std::min<std::int64_t>(std::max(0, inputFrames), inMask_ + 1 - kPieceIn - 2 * static_cast<std::int64_t>(N_)));
    const int skip = std::max(0, inputFrames) - keep;
    for (int done = 0; done < keep;) {
        const int k = std::min(kPieceIn, keep - done);
        appendInput(inputs, skip + done, k);
        done += k;
    }
    // A straight line of the given slope ending at the current position.
    const double end = static_cast<double>(inWritten_ - inputLatency());
    bpOut_[0] = outputLatency() - 4096.0;
    bpIn_[0] = end - 4096.0 * playbackRate;
    bpOut_[1] = outputLatency();
    bpIn_[1] = end;
    bpHead_ = 1;
    bpCount_ = 2;
    // Onsets in the history are behind the output start.
    std::int64_t p = 0;
    while (onsets_->peek(p))
        onsets_->pop();
}

void SpectralStretch::process(const float* const* inputs, int inputFrames, float* const* outputs, int outputFrames)
{
    inputFrames = std::max(0, inputFrames);
    outputFrames = std::max(0, outputFrames);
    if (!configured())
        return;
    const std::int64_t pieces = std::max<std::int64_t>(
        {1, (inputFrames + kPieceIn - 1) / kPieceIn, (outputFrames + kPieceOut - 1) / kPieceOut});
    std::int64_t inDone = 0;
    std::int64_t outDoneHere = 0;
    for (std::int64_t p = 1; p <= pieces; ++p) {
        const std::int64_t inEnd = static_cast<std::int64_t>(inputFrames) * p / pieces;
        const std::int64_t outEnd = static_cast<std::int64_t>(outputFrames) * p / pieces;
        processPiece(inputs, static_cast<int>(inDone), static_cast<int>(inEnd - inDone), outputs,
            static_cast<int>(outDoneHere), static_cast<int>(outEnd - outDoneHere));
        inDone = inEnd;
        outDoneHere = outEnd;
    }
}

void SpectralStretch::processPiece(
    const float* const* inputs, int inOffset, int inFrames, float* const* outputs, int outOffset, int outFrames)
{
    appendInput(inputs, inOffset, inFrames);
    const std::int64_t target = outDone_ + outFrames;
    pushBreakpoint(static_cast<double>(target + outputLatency()), static_cast<double>(inWritten_ - inputLatency()));
    while (nextFrame_ * H_ <= target - 1) {
        renderFrame(nextFrame_);
        ++nextFrame_;
    }
    for (int c = 0; c < channels_; ++c) {
        float* ring = acc_[static_cast<std::size_t>(c)].data();
        float* out = outputs != nullptr ? outputs[c] : nullptr;
        ringRuns(outDone_, outFrames, accMask_, [&](std::size_t at, int j, int n) {
            if (out != nullptr)
                takeOutput(ring + at, out + outOffset + j, n);
            std::fill(ring + at, ring + at + n, 0.0f);
        });
    }
    outDone_ = target;
}

void SpectralStretch::appendInput(const float* const* inputs, int offset, int frames)
{
    if (frames <= 0)
        return;
    ringsUsed_ = true;
    const float scale = 1.0f / static_cast<float>(channels_);
    // The channels' mix for the onset finder, a short stretch at a time in a buffer that
    // stays in cache.
    constexpr int kMixFrames = 256;
    float mono[kMixFrames];
    for (int done = 0; done < frames; done += kMixFrames) {
        const int count = std::min(kMixFrames, frames - done);
        std::fill(mono, mono + count, 0.0f);
        for (int c = 0; c < channels_; ++c) {
            const float* src = inputs != nullptr ? inputs[c] : nullptr;
            float* ring = in_[static_cast<std::size_t>(c)].data();
            ringRuns(inWritten_ + done, count, inMask_, [&](std::size_t at, int j, int n) {
                if (src == nullptr)
                    std::fill(ring + at, ring + at + n, 0.0f); // silence adds nothing to the mix
                else
                    takeInput(src + offset + done + j, ring + at, mono + j, scale, n);
            });
        }
        onsets_->push(mono, count);
    }
    inWritten_ += frames;
}

void SpectralStretch::pushBreakpoint(double out, double in)
{
    bpHead_ = (bpHead_ + 1) % kBreakpoints;
    bpOut_[bpHead_] = out;
    bpIn_[bpHead_] = in;
    bpCount_ = std::min(bpCount_ + 1, kBreakpoints);
}

double SpectralStretch::mapToInput(double outPos) const
{
    int idx = bpHead_;
    double fallback = std::nan("");
    if (outPos >= bpOut_[idx]) {
        // Past the newest point: continue the newest slope.
        int i = idx;
        for (int n = 0; n < bpCount_ - 1; ++n) {
            const int prev = (i - 1 + kBreakpoints) % kBreakpoints;
            if (bpOut_[i] > bpOut_[prev]) {
                fallback = (bpIn_[i] - bpIn_[prev]) / (bpOut_[i] - bpOut_[prev]);
                break;
            }
            i = prev;
        }
        return bpIn_[idx] + (outPos - bpOut_[idx]) * (std::isnan(fallback) ? 1.0 : fallback);
    }
    for (int n = 0; n < bpCount_ - 1; ++n) {
        const int prev = (idx - 1 + kBreakpoints) % kBreakpoints;
        const double o1 = bpOut_[idx], o0 = bpOut_[prev];
        const double i1 = bpIn_[idx], i0 = bpIn_[prev];
        if (outPos >= o0 && outPos <= o1)
            return o1 > o0 ? i0 + (outPos - o0) * (i1 - i0) / (o1 - o0) : i1;
        if (o1 > o0)
            fallback = (i1 - i0) / (o1 - o0);
        idx = prev;
    }
    return bpIn_[idx] + (outPos - bpOut_[idx]) * (std::isnan(fallback) ? 1.0 : fallback);
}

double SpectralStretch::chooseCentre(double nominal, double nominalPrev)
{
    const double step = havePrev_ ? nominal - nominalPrev : static_cast<double>(H_);
    double a = nominal + delta_;
    std::int64_t onset = 0;
    // Hits that went by while the window could not follow them are dropped.
    while (onsets_->peek(onset) && static_cast<double>(onset) < a - half_)
        onsets_->pop();
    hitFrame_ = false;
    lockStarted_ = false;
    if (locked_) {
        a = prevA_ + H_;
        if (static_cast<double>(lockOnset_) < a - 0.375 * N_)
            locked_ = false;
        else
            hitFrame_ = true;
    }
    if (!locked_ && onsets_->peek(onset) && static_cast<double>(onset) <= a + (N_ - half_)) {
        onsets_->pop();
        hitFrame_ = true;
        const double slope = step / H_; // input frames per output frame here
        if (havePrev_ && slope >= 0.25 && slope <= 4.0) {
            // Place the window so that, with input and output then moving in step, the
            // hit lands exactly where the current ratio puts it.
            const double r = 1.0 / slope;
            a = nominal + (static_cast<double>(onset) - nominal) * (1.0 - r);
            locked_ = true;
            lockStarted_ = true;
            lockOnset_ = onset;
        }
    }
    if (!locked_) {
        // Drift back to the nominal position, at most a quarter hop per frame.
        const double maxStep = 0.25 * std::max<double>(H_, step);
        double d = a - nominal;
        d -= std::clamp(d, -maxStep, maxStep);
        a = nominal + d;
    }
    return a;
}

void SpectralStretch::readWindowed(int channel, std::int64_t centre, float* dst) const
{
    // Zero-phase layout: the window's middle sample goes to index 0.
    windowInto(channel, centre - half_, dst, false);
}

void SpectralStretch::windowInto(int channel, std::int64_t start, float* dst, bool add) const
{
    // Window index i lands in slot i + N - half below half_ and in slot i - half from there
    // on; input before the stream's first frame is silence.
    const float* ring = in_[static_cast<std::size_t>(channel)].data();
    const float* w = window_.data();
    const auto put = [&](int from, int count, float* out) {
        int j = 0;
        for (; j < count && start + from + j < 0; ++j) {
            const float v = 0.0f * w[from + j];
            out[j] = add ? out[j] + v : v;
        }
        const int lead = j;
        ringRuns(start + from + lead, count - lead, inMask_, [&](std::size_t at, int k, int n) {
            const float* x = ring + at;
            const float* wk = w + from + lead + k;
            float* o = out + lead + k;
            if (add) {
                for (int q = 0; q < n; ++q)
                    o[q] += x[q] * wk[q];
            } else {
                for (int q = 0; q < n; ++q)
                    o[q] = x[q] * wk[q];
            }
        });
    };
    put(0, half_, dst + (N_ - half_));
    put(half_, N_ - half_, dst);
}

void SpectralStretch::readWindowedSum(std::int64_t centre, float* dst) const
{
    readWindowed(0, centre, dst);
    if (channels_ == 1)
        return;
    for (int c = 1; c < channels_; ++c)
        windowInto(c, centre - half_, dst, true);
}

double SpectralStretch::mapFrequency(double bin) const
{
    const double t = transpose_;
    if (!(tonality_ > 0.0f))
        return bin * t;
    const double limit = static_cast<double>(tonality_) * N_;
    if (bin * t <= limit)
        return bin * t;
    return limit + (bin - limit / t);
}

void SpectralStretch::renderFrame(std::int64_t frameIndex)
{
    ringsUsed_ = true;
    Frame fr;
    fr.start = frameIndex * H_;
    fr.centre = placeWindow(fr.start);
    fr.pos = std::llround(fr.centre);
    fr.fresh = !havePrev_;
    fr.identity = transpose_ == 1.0f;

    const auto bins = static_cast<std::size_t>(bins_);
    const bool shortcuts = shortcutsAllowed;
    analyseChannels(fr.pos);
    std::int64_t freqDistance = 0;
    const Complex* freqRef = frequencyReference(fr, freqDistance);

    fr.maxMag = largest(refMag_.data(), bins);
    fr.peaks = fr.maxMag > kSilence ? findPeaks(refMag_.data(), bins_, fr.maxMag * kPeakFloor, peaks_.data()) : 0;

    // A hit held from here on under a large shift: whether it comes out of silence.
    if (lockStarted_) {
        entry_ = std::fabs(std::log2(transpose_)) > kLargeShift
            && (fr.peaks == 0 || largest(prevRefMag_.data(), bins) < kEntryQuiet * fr.maxMag);
        entryStart_ = entry_;
    }

    if (fr.peaks == 0) {
        endSilentFrame(fr);
        return;
    }

    findRegionBounds(fr.peaks);
    measurePeakFrequencies(fr.peaks, freqRef, freqDistance);
    turnPeaks(fr);

    // Shifted up, every bin of a peak's region is marked when the peak is a partial (see
    // kPartialStands and kSteadyStands). (Shifted down, regions read only their own bins,
    // and the peaks are not kept.)
    fr.spreads = !fr.identity && transpose_ > 1.0f;
    if (fr.spreads) {
        markPartials(fr.peaks);
        rememberPeaks(fr.peaks);
    } else if (lastPeakCount_ > 0) {
        rememberPeaks(0);
    }

    // While a hit out of silence is held under a large shift, its partials are known by how
    // far their peaks stand out; the first frame with sound starts them from the input's
    // phase.
    fr.entryFrame = entry_ && locked_ && hitFrame_;
    fr.restart = fr.entryFrame && entryStart_;
    entryStart_ = false;
    if (fr.entryFrame)
        smoothMagnitudes(shortcuts);

    moveRegions(fr);
    if (fr.fresh || hitFrame_)
        takeHits(fr, shortcuts);
    applyFormants(shortcuts);
    resynthesise(fr, shortcuts);

    std::swap(refSpec_, prevRefSpec_);
    std::swap(refMag_, prevRefMag_);
    if (phasorsKept_) {
        std::swap(rot_, prevRot_);
        std::swap(phaseBin_, prevPhaseBin_);
    }
    prevCentre_ = fr.pos;
    prevA_ = fr.centre;
    havePrev_ = true;
}

double SpectralStretch::placeWindow(std::int64_t frameStart)
{
    const double centre = static_cast<double>(frameStart) + half_;
    const double nominal = mapToInput(centre);
    double a = chooseCentre(nominal, prevNominal_);
    const double hi = static_cast<double>(inWritten_ - (N_ - half_));
    double lo = static_cast<double>(inWritten_ - (inMask_ + 1) + half_ + H_ + 2);
    if (havePrev_)
        lo = std::max(lo, prevA_);
    a = lo > hi ? hi : std::clamp(a, lo, hi);
    delta_ = a - nominal;
    prevNominal_ = nominal;
    return a;
}

void SpectralStretch::analyseChannels(std::int64_t pos)
{
    const auto bins = static_cast<std::size_t>(bins_);
    // The windowed input goes through the memory of the magnitudes, which are written only
    // once every channel's transform has been taken.
    float* timeIn = work_.data();
    for (int c = 0; c < channels_; ++c) {
        readWindowed(c, pos, timeIn);
        fft_->forward(timeIn, spectra_[static_cast<std::size_t>(c)].data());
    }
    if (channels_ == 2) {
        // Both channels' magnitudes and the pair's sum in one pass.
        pairSumMagnitudes(
            spectra_[0].data(), spectra_[1].data(), magsOf(0), magsOf(1), refSpec_.data(), refMag_.data(), bins);
    } else {
        for (int c = 0; c < channels_; ++c)
            magnitudes(spectra_[static_cast<std::size_t>(c)].data(), magsOf(c), bins);
    }
    if (channels_ == 1) {
        std::memcpy(refSpec_.data(), spectra_[0].data(), sizeof(Complex) * bins);
        std::memcpy(refMag_.data(), magsOf(0), sizeof(float) * bins);
    } else if (channels_ > 2) {
        // (Two channels were summed with their magnitudes above.)
        const Complex* first = spectra_[0].data();
        Complex* ref = refSpec_.data();
        float* refMag = refMag_.data();
        // The first two channels' sum is written at once (no copy of the first beforehand).
        const Complex* second = spectra_[1].data();
        for (std::size_t k = 0; k < bins; ++k)
            ref[k] = first[k] + second[k];
        for (int c = 2; c < channels_; ++c) {
            const Complex* more = spectra_[static_cast<std::size_t>(c)].data();
            for (std::size_t k = 0; k < bins; ++k)
                ref[k] += more[k];
        }
        magnitudes(ref, refMag, bins);
    }
}

const Complex* SpectralStretch::frequencyReference(const Frame& fr, std::int64_t& freqDistance)
{
    const std::int64_t distance = fr.pos - prevCentre_;
    freqDistance = distance;
    if (fr.fresh || distance < std::max(1, H_ / 4) || distance > half_) {
        // Too close, too far or no previous frame: measure frequencies against a frame
        // one interval earlier.
        // The magnitudes are taken: the windowed input goes through the (as yet unused)
        // first buffer of shifted frames.
        float* extraIn = reinterpret_cast<float*>(shifted_[0].data());
        readWindowedSum(fr.pos - H_, extraIn);
        fft_->forward(extraIn, extraSpec_.data());
        freqDistance = H_;
        return extraSpec_.data();
    }
    return prevRefSpec_.data();
}

void SpectralStretch::endSilentFrame(const Frame& fr)
{
    // Silence: nothing to add; the phases wait for sound. The spectrum they were kept
    // with is about to go, so they are worked out in full.
    if (phasorsKept_) {
        rotatedUnits(prevRot_.data(), prevRefSpec_.data(), prevPhaseBin_.data(), outPhasor_.data(),
            static_cast<std::size_t>(bins_));
        phasorsKept_ = false;
    }
    // A hit held from a silent frame on (its sound just past the window's edge) is
    // weighed, in the frames that hear it, against what sounded before it, as from any
    // other frame: the base left from an earlier hit, or an earlier run, is stale.
    if (lockStarted_)
        std::swap(hitBase_, prevRefMag_);
    std::swap(refSpec_, prevRefSpec_);
    std::swap(refMag_, prevRefMag_);
    if (lastPeakCount_ > 0)
        rememberPeaks(0);
    prevCentre_ = fr.pos;
    prevA_ = fr.centre;
    havePrev_ = true;
}

void SpectralStretch::findRegionBounds(int peakCount)
{
    // Between two peaks the region bound is the first of the quietest bins.
    const float* refMag = refMag_.data();
    for (int p = 0; p + 1 < peakCount; ++p) {
        int best = peaks_[static_cast<std::size_t>(p)] + 1;
        const int stop = peaks_[static_cast<std::size_t>(p + 1)];
        int k = best + 1;
        // Four bins none of which is quieter than the quietest so far change nothing.
        for (; k + 4 <= stop; k += 4) {
            using dsp::simd::Float4;
            if (laneBits(lessThan(Float4::load(refMag + k), Float4::fill(refMag[best]))) == 0)
                continue;
            for (int j = k; j < k + 4; ++j)
                if (refMag[j] < refMag[best])
                    best = j;
        }
        for (; k < stop; ++k)
            if (refMag[k] < refMag[best])
                best = k;
        bounds_[static_cast<std::size_t>(p)] = best;
    }
}

void SpectralStretch::measurePeakFrequencies(int peakCount, const Complex* freqRef, std::int64_t freqDistance)
{
    // Instantaneous frequency of every peak, in bins, from the phase advance.
    const double binsPerRadian = static_cast<double>(N_) / (kTwoPi * static_cast<double>(freqDistance));
    for (int p = 0; p < peakCount; ++p) {
        const int k = peaks_[static_cast<std::size_t>(p)];
        const Complex z = mul(refSpec_[static_cast<std::size_t>(k)], std::conj(freqRef[k]));
        double f = k;
        if (roundedMagnitude(z) > kSilence) {
            const auto turns = (static_cast<std::int64_t>(k) * freqDistance) % N_;
            const double expected = kTwoPi * static_cast<double>(turns) / N_;
            const double dev = wrapPhase(std::atan2(z.imag(), z.real()) - expected);
            f = k + dev * binsPerRadian;
        }
        peakFreq_[static_cast<std::size_t>(p)] = static_cast<float>(f);
    }
}

void SpectralStretch::turnPeaks(const Frame& fr)
{
    // Each peak's output phase advances by its (transposed) frequency over one interval
    // from where the previous output frame left that bin.
    const bool identity = fr.identity;
    for (int p = 0; p < fr.peaks; ++p) {
        const int k = peaks_[static_cast<std::size_t>(p)];
        const double f = peakFreq_[static_cast<std::size_t>(p)];
        const double g = identity ? f : mapFrequency(f);
        // Untransposed, a peak continues from its own bin, which makes a unit ratio
        // reproduce the input exactly.
        // llround(g) held to the bins: 0 for anything not above 0 (NaN too), else the
        // rounding of g held to the top bin, without the library call.
        const auto target = identity ? static_cast<std::size_t>(k)
            : g > 0.0                ? static_cast<std::size_t>(
                  std::min(dsp::roundNonNegative(std::min(g, static_cast<double>(bins_))), bins_ - 1))
                      : std::size_t {0};
        double turns = g * H_ / N_;
        turns -= dsp::floorOf(turns);
        const double angle = kTwoPi * turns;
        double sine = 0.0;
        double cosine = 1.0;
        sinCos(angle, sine, cosine);
        const Complex advance(static_cast<float>(cosine), static_cast<float>(sine));
        const Complex before = phasorsKept_
            ? unit(
                mul(prevRot_[target], prevRefSpec_[static_cast<std::size_t>(prevPhaseBin_[target])]), prevRot_[target])
            : outPhasor_[target];
        const Complex z = mul(mul(before, advance), std::conj(refSpec_[static_cast<std::size_t>(k)]));
        peakRot_[static_cast<std::size_t>(p)] = unit(z, Complex(1.0f, 0.0f));
    }
}

void SpectralStretch::markPartials(int peakCount)
{
    // How far a peak stands out is weighed against the magnitudes' mean over about the
    // box that smoothMagnitudes() averages: the stretches of a quarter of its reach that
    // the box touches. (Their sums go through prefix_, which the smoothing and the
    // envelope fill anew before they read it.)
    const float* refMag = refMag_.data();
    const int w = smoothingReach();
    const int spanBits = std::bit_width(static_cast<unsigned>(std::max(1, w / 4))) - 1;
    stretchSums(refMag, bins_, 1 << spanBits, prefix_.data());
    std::int32_t* partial = partialMask_.data();
    const float* before = peakFreqAt_.data() + kSteadyReach; // [-kSteadyReach, bins + kSteadyReach)
    for (int p = 0; p < peakCount; ++p) {
        const auto pp = static_cast<std::size_t>(p);
        const int low = p == 0 ? 0 : bounds_[pp - 1];
        const int high = p == peakCount - 1 ? bins_ : bounds_[pp];
        const int k = peaks_[pp];
        const float f = peakFreq_[pp];
        const int first = std::max(0, k - w) >> spanBits;
        const int last = std::min(bins_ - 1, k + w) >> spanBits;
        const double stands
            = static_cast<double>(refMag[k]) * (std::min(bins_, (last + 1) << spanBits) - (first << spanBits));
        const double around = prefix_[static_cast<std::size_t>(last + 1)] - prefix_[static_cast<std::size_t>(first)];
        const bool partialPeak
            = stands > kPartialStands * around || (stands > kSteadyStands * around && heldSteady(before + k, f));
        const std::int32_t mark = partialPeak ? -1 : 0;
        // Four at a time: a region's last stores reach into the next one, which is
        // written after it (the array has room past the last bin).
        const auto marks = dsp::simd::Int4::fill(mark);
        for (int i = low; i < high; i += 4)
            marks.store(partial + i);
    }
}

inline bool SpectralStretch::standsAsPartial(int k) const
{
    const auto kk = static_cast<std::size_t>(k);
    return refMag_[kk] > kPartialPeak * smooth_[kk];
}

void SpectralStretch::moveRegions(Frame& fr)
{
    // Bins follow the peak whose region they are in. A shifted region starts where the one
    // below it ended.
    int shiftedEnd = 0;
    // Whether every bin reads only bins at or below itself (no region moves down), or only
    // bins at or above itself (none moves up): then the shifted frame is built in place.
    bool readsBelow = true;
    bool readsAbove = true;
    const int peakCount = fr.peaks;
    for (int p = 0; p < peakCount; ++p) {
        const Complex u = fr.restart && standsAsPartial(peaks_[static_cast<std::size_t>(p)])
            ? Complex(1.0f, 0.0f)
            : peakRot_[static_cast<std::size_t>(p)];
        if (fr.identity) {
            const int first = p == 0 ? 0 : bounds_[static_cast<std::size_t>(p - 1)];
            const int end = p == peakCount - 1 ? bins_ : bounds_[static_cast<std::size_t>(p)];
            for (int k = first; k < end; ++k) {
                src_[static_cast<std::size_t>(k)] = static_cast<float>(k);
                phaseBin_[static_cast<std::size_t>(k)] = k;
                rot_[static_cast<std::size_t>(k)] = u;
            }
        } else {
            const double f = peakFreq_[static_cast<std::size_t>(p)];
            const double shift = mapFrequency(f) - f;
            readsBelow = readsBelow && shift >= 0.0;
            readsAbove = readsAbove && shift <= 0.0;
            const int first = shiftedEnd;
            const int end = p == peakCount - 1
                ? bins_
                : static_cast<int>(dsp::ceilOf(mapFrequency(bounds_[static_cast<std::size_t>(p)])));
            shiftedEnd = end;
            const int low = p == 0 ? 0 : bounds_[static_cast<std::size_t>(p - 1)];
            const int high = p == peakCount - 1 ? bins_ : bounds_[static_cast<std::size_t>(p)];
            shiftRegion(shift, std::max(0, first), std::min(bins_, end), bins_, low, high,
                fr.spreads ? partialMask_.data() : nullptr, u, src_.data(), phaseBin_.data(), rot_.data());
        }
    }
    fr.readsBelow = readsBelow;
    fr.readsAbove = readsAbove;
}

const std::int32_t* SpectralStretch::markEntryPartials(const Frame& fr)
{
    // Among the close partials of rich tones a peak may not stand out from the smoothed
    // magnitudes by that much, but shifted up it is known as well by the marks of
    // markPartials() (standing out less, and from its second frame on holding steady; the
    // mask still holds each region's mark at its first bin until the region is filled again
    // here).
    std::int32_t* mask = partialMask_.data();
    for (int p = 0; p < fr.peaks; ++p) {
        const auto pp = static_cast<std::size_t>(p);
        const int low = p == 0 ? 0 : bounds_[pp - 1];
        const int high = p == fr.peaks - 1 ? bins_ : bounds_[pp];
        const bool steady = fr.spreads && mask[low] == -1;
        std::fill(mask + low, mask + high, steady || standsAsPartial(peaks_[pp]) ? -1 : 0);
    }
    return mask;
}

void SpectralStretch::takeHits(Frame& fr, bool shortcuts)
{
    // Hits: bins whose energy jumped take the input's own phase at the output bin, which
    // keeps the attack where it was in the frame; the first frame takes it everywhere.
    const bool identity = fr.identity;
    bool anyHit = false;
    // While the window is held on a hit, a bin keeps the input's phase as long as the
    // hit outweighs what sounded in that bin before it: a shifted pitch would otherwise
    // spread the attack, and steady partials go back to being shifted once it fades.
    // The previous magnitudes are not read again after this frame (their array takes
    // the next frame's), so they are taken over rather than copied.
    if (lockStarted_)
        std::swap(hitBase_, prevRefMag_);
    if (!identity) {
        // Only a frame that can take hits reads the gains: the rest skip the fill.
        std::fill(hitGain_.data(), hitGain_.data() + bins_, -1.0f);
        if (!fr.entryFrame)
            smoothMagnitudes(shortcuts);
    }
    const float floor = fr.maxMag * kPeakFloor;
    const auto take = [&](int k) {
        const auto kk = static_cast<std::size_t>(k);
        rot_[kk] = Complex(1.0f, 0.0f);
        phaseBin_[kk] = k;
        if (!identity) {
            // The input bin itself, reshaped by the smooth envelope of where its
            // content moves from: keeps the hit's own time structure, whereas raw
            // magnitudes from other bins would smear it both ways in time.
            const float s = src_[kk];
            const float from = s >= 0.0f ? smoothAt(s) : 0.0f;
            const float here = smooth_[kk];
            hitGain_[kk] = here > kSilence ? std::min(8.0f, from / here) : 0.0f;
            anyHit = true;
        }
    };
    // take() for the bins k + j flagged in bits; all four of a group at once where the
    // machine allows, with the same steps (every flagged bin has a source within the
    // bins, so the clamp of smoothAt() changes nothing and the fraction is exact).
    const auto takeGroup = [&](int k, int bits) {
        if (bits == 0xF) {
            const auto kk = static_cast<std::size_t>(k);
            using namespace dsp::simd;
            const Float4 unitTurn = Float4::of(1.0f, 0.0f, 1.0f, 0.0f);
            unitTurn.store(reinterpret_cast<float*>(rot_.data() + kk));
            unitTurn.store(reinterpret_cast<float*>(rot_.data() + kk + 2));
            (Int4::fill(k) + Int4::of(0, 1, 2, 3)).store(phaseBin_.data() + kk);
            if (identity)
                return;
            const float* sm = smooth_.data();
            const int last = bins_ - 1;
            const Float4 x = minOf(
                Float4::fill(static_cast<float>(last)), maxOf(Float4::fill(0.0f), Float4::load(src_.data() + kk)));
            const Int4 whole = truncated(x);
            const Float4 fr = x - toFloats(whole);
            alignas(16) std::int32_t i0[4];
            whole.storeAligned(i0);
            // Sources that step by one bin (short of the top) read with two loads.
            const bool stepping
                = i0[0] + 4 <= last && byteBits(equalTo(whole, Int4::fill(i0[0]) + Int4::of(0, 1, 2, 3))) == 0xffff;
            const Float4 s0
                = stepping ? Float4::load(sm + i0[0]) : Float4::of(sm[i0[0]], sm[i0[1]], sm[i0[2]], sm[i0[3]]);
            const Float4 s1 = stepping ? Float4::load(sm + i0[0] + 1)
                                       : Float4::of(sm[std::min(i0[0] + 1, last)], sm[std::min(i0[1] + 1, last)],
                                           sm[std::min(i0[2] + 1, last)], sm[std::min(i0[3] + 1, last)]);
            const Float4 from = s0 + fr * (s1 - s0);
            const Float4 here = Float4::load(sm + kk);
            // std::min(8, q), NaN included; quiet lanes are cleared to 0.
            const Float4 gain = minOf(Float4::fill(8.0f), from / here);
            keepWhere(greaterThan(here, Float4::fill(kSilence)), gain).store(hitGain_.data() + kk);
            anyHit = true;
            return;
        }
        for (; bits != 0; bits &= bits - 1)
            take(k + __builtin_ctz(static_cast<unsigned>(bits)));
    };
    if (fr.fresh) {
        for (int k = 0; k < bins_; ++k)
            take(k);
    } else {
        // A hit out of silence under a large shift leaves the partials' bins to the
        // shifted content: their own is the old pitch.
        const std::int32_t* partials = fr.entryFrame ? markEntryPartials(fr) : nullptr;
        if (locked_)
            forRisenBins(src_.data(), refMag_.data(), hitBase_.data(), kDominance, floor, partials, bins_, takeGroup);
        else
            forRisenBins(src_.data(), refMag_.data(), prevRefMag_.data(), kRise, floor, partials, bins_, takeGroup);
    }
    fr.anyHit = anyHit;
}

void SpectralStretch::applyFormants(bool shortcuts)
{
    // Formants: move the spectral envelope from where the shift put it to where it is
    // wanted.
    const float envFactor = formantComp_ ? formant_ : formant_ * transpose_;
    const bool formants = std::fabs(envFactor - transpose_) > 1e-6f * transpose_;
    // The output phases are this frame's turns on its reference spectrum, taken before the
    // formants scale the turns: kept as they are for the next frame, or worked out in full
    // here when the formants will change them (or the shortcuts are switched off).
    phasorsKept_ = !formants && shortcuts;
    if (!phasorsKept_)
        rotatedUnits(
            rot_.data(), refSpec_.data(), phaseBin_.data(), outPhasor_.data(), static_cast<std::size_t>(bins_));
    if (formants) {
        buildEnvelope();
        const double inv = 1.0 / envFactor;
        for (int k = 0; k < bins_; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            const float s = src_[kk];
            if (s < 0.0f)
                continue;
            const float d = std::clamp(envelopeAt(k * inv) - envelopeAt(s), kMinEnvelopeLog, kMaxEnvelopeLog);
            rot_[kk] *= std::exp(d);
        }
    }
}

void SpectralStretch::resynthesise(const Frame& fr, bool shortcuts)
{
    const auto bins = static_cast<std::size_t>(bins_);
    const bool identity = fr.identity;
    // The frame to resynthesise replaces the spectra (no copy) where its reads allow and
    // the shortcuts are on; otherwise it goes to the separate buffers.
    const bool inPlace = identity || (shortcuts && (fr.readsBelow || fr.readsAbove));
    if (!identity) {
        const Complex* specs[kMaxChannels];
        const float* mags[kMaxChannels];
        Complex* ys[kMaxChannels];
        for (int c = 0; c < channels_; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            specs[c] = spectra_[cc].data();
            mags[c] = magsOf(c);
            ys[c] = inPlace ? spectra_[cc].data() : shifted_[cc].data();
        }
        const float* gains = fr.anyHit ? hitGain_.data() : nullptr;
        if (inPlace && fr.readsBelow)
            shiftedBins<true>(rot_.data(), specs, mags, channels_, src_.data(), phaseBin_.data(), gains, ys, bins);
        else
            shiftedBins<false>(rot_.data(), specs, mags, channels_, src_.data(), phaseBin_.data(), gains, ys, bins);
    }

    const int shiftBack = N_ - half_;
    const std::int64_t frameStart = fr.start;
    for (int c = 0; c < channels_; ++c) {
        Complex* y = (inPlace ? spectra_ : shifted_)[static_cast<std::size_t>(c)].data();
        if (identity) {
            for (std::size_t k = 0; k < bins; ++k)
                y[k] = mul(rot_[k], y[k]);
        }
        // The magnitudes are done with: the frame's samples go through their memory.
        float* const timeOut = work_.data();
        fft_->inverse(y, timeOut);
        // Frame index i reads time slot i + shiftBack below half_ and i - half_ from there on.
        float* ring = acc_[static_cast<std::size_t>(c)].data();
        const float* t = timeOut;
        const float* syn = synthesis_.data();
        const auto add = [&](int from, int count, const float* src) {
            ringRuns(frameStart + from, count, accMask_,
                [&](std::size_t at, int j, int n) { multiplyAdd(ring + at, src + j, syn + from + j, n); });
        };
        add(0, half_, t + shiftBack);
        add(half_, N_ - half_, t);
    }
}

void SpectralStretch::rememberPeaks(int count)
{
    float* at = peakFreqAt_.data() + kSteadyReach;
    for (int i = 0; i < lastPeakCount_; ++i)
        at[lastPeaks_[static_cast<std::size_t>(i)]] = kNoPeak;
    for (int p = 0; p < count; ++p) {
        const auto k = static_cast<std::size_t>(peaks_[static_cast<std::size_t>(p)]);
        at[k] = peakFreq_[static_cast<std::size_t>(p)];
        lastPeaks_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(k);
    }
    lastPeakCount_ = count;
}

void SpectralStretch::buildEnvelope()
{
    double width = static_cast<double>(formantBase_) * N_;
    if (!(formantBase_ > 0.0f)) {
        // The spacing of strong harmonics tells the fundamental.
        float maxMag = 0.0f;
        for (int k = 0; k < bins_; ++k)
            maxMag = std::max(maxMag, refMag_[static_cast<std::size_t>(k)]);
        int count = 0;
        int prevPeak = -1;
        const int limit = bins_ / 4;
        for (int k = 2; k < limit; ++k) {
            const float m = refMag_[static_cast<std::size_t>(k)];
            if (m > 0.03f * maxMag && m > refMag_[static_cast<std::size_t>(k - 1)]
                && m >= refMag_[static_cast<std::size_t>(k + 1)]) {
                if (prevPeak >= 0)
                    spacing_[static_cast<std::size_t>(count++)] = k - prevPeak;
                prevPeak = k;
            }
        }
        if (count >= 2) {
            auto mid = spacing_.begin() + count / 2;
            std::nth_element(spacing_.begin(), mid, spacing_.begin() + count);
            width = *mid;
        } else {
            width = N_ / 256.0;
        }
    }
    const int w = static_cast<int>(std::lround(std::clamp(width, 2.0, N_ / 16.0)));
    const int left = w / 2;
    const int right = w - left;
    // Two passes of a box average of the power: a triangle that bridges the harmonics.
    float* env = envelope_.data();
    prefix_[0] = 0.0;
    for (int k = 0; k < bins_; ++k) {
        const double m = refMag_[static_cast<std::size_t>(k)];
        prefix_[static_cast<std::size_t>(k + 1)] = prefix_[static_cast<std::size_t>(k)] + m * m;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < bins_; ++k) {
            const int a = std::max(0, k - left);
            const int b = std::min(bins_, k + right + 1);
            env[k] = static_cast<float>(
                (prefix_[static_cast<std::size_t>(b)] - prefix_[static_cast<std::size_t>(a)]) / (b - a));
        }
        if (pass == 0) {
            for (int k = 0; k < bins_; ++k)
                prefix_[static_cast<std::size_t>(k + 1)] = prefix_[static_cast<std::size_t>(k)] + env[k];
        }
    }
    for (int k = 0; k < bins_; ++k)
        env[k] = 0.5f * std::log(env[k] + 1e-30f);
}

void SpectralStretch::smoothMagnitudes(bool shortcuts)
{
    // A box about 1/64 of the band wide: its impulse response is a few milliseconds. Each
    // bin is the difference of the running sums of the magnitudes at the box's two ends,
    // divided by its width. Both ends keep their own running sum, which steps through the
    // same additions as one sum over all bins would, so nothing but the result is stored.
    const int w = smoothingReach();
    const float* mag = refMag_.data();
    float* out = smooth_.data();
    if (!shortcuts) {
        // The one sum over all bins, stored.
        prefix_[0] = 0.0;
        for (int k = 0; k < bins_; ++k)
            prefix_[static_cast<std::size_t>(k + 1)] = prefix_[static_cast<std::size_t>(k)] + mag[k];
        for (int k = 0; k < bins_; ++k) {
            const int a = std::max(0, k - w);
            const int b = std::min(bins_, k + w + 1);
            out[k] = static_cast<float>(
                (prefix_[static_cast<std::size_t>(b)] - prefix_[static_cast<std::size_t>(a)]) / (b - a));
        }
        return;
    }
    double lowSum = 0.0; // sum of mag[0, low)
    double highSum = 0.0; // sum of mag[0, high)
    int low = 0;
    int high = 0;
    // Each step moves either end by at most one bin.
    const auto boxAt = [&](int k) {
        const int a = std::max(0, k - w);
        const int b = std::min(bins_, k + w + 1);
        if (high < b)
            highSum += mag[high++];
        if (low < a)
            lowSum += mag[low++];
        out[k] = static_cast<float>((highSum - lowSum) / (b - a));
    };
    for (; high < std::min(bins_, w); ++high)
        highSum += mag[high];
    int k = 0;
    for (; k < std::min(bins_, w + 1); ++k)
        boxAt(k);
    // Where the whole box lies inside, both ends move every step.
    const double width = 2 * w + 1;
    // Two bins at a time share the division and the rounding.
    const auto widths = dsp::simd::Double2::fill(width);
    for (; k + w + 2 <= bins_; k += 2) {
        highSum += mag[high++];
        lowSum += mag[low++];
        const double first = highSum - lowSum;
        highSum += mag[high++];
        lowSum += mag[low++];
        const double second = highSum - lowSum;
        storeLowPair(narrow(dsp::simd::Double2::of(first, second) / widths), out + k);
    }
    for (; k + w + 1 <= bins_; ++k) {
        highSum += mag[high++];
        lowSum += mag[low++];
        out[k] = static_cast<float>((highSum - lowSum) / width);
    }
    for (; k < bins_; ++k)
        boxAt(k);
}

float SpectralStretch::smoothAt(double bin) const
{
    return interpolated(smooth_.data(), bins_, bin);
}

float SpectralStretch::envelopeAt(double bin) const
{
    return interpolated(envelope_.data(), bins_, bin);
}

void SpectralStretch::setTransposeFactor(float factor, float tonalityLimit)
{
    transpose_ = (std::isfinite(factor) && factor > 0.0f) ? std::clamp(factor, 1.0f / 16.0f, 16.0f) : 1.0f;
    tonality_ = (std::isfinite(tonalityLimit) && tonalityLimit > 0.0f) ? std::min(tonalityLimit, 0.5f) : 0.0f;
}

void SpectralStretch::setTransposeSemitones(float semitones, float tonalityLimit)
{
    setTransposeFactor(std::exp2(semitones / 12.0f), tonalityLimit);
}

void SpectralStretch::setFormantFactor(float factor, bool compensatePitch)
{
    formant_ = (std::isfinite(factor) && factor > 0.0f) ? std::clamp(factor, 0.25f, 4.0f) : 1.0f;
    formantComp_ = compensatePitch;
}

void SpectralStretch::setFormantSemitones(float semitones, bool compensatePitch)
{
    setFormantFactor(std::exp2(semitones / 12.0f), compensatePitch);
}

void SpectralStretch::setFormantBase(float baseFrequency)
{
    formantBase_ = (std::isfinite(baseFrequency) && baseFrequency > 0.0f) ? std::min(baseFrequency, 0.5f) : 0.0f;
}

} // namespace jorv::stretch::kit
