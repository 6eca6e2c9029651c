/*
 * Checks the stretcher that changes pitch and tempo by reading its source at a fractional step,
 * and the factory that chooses between it and the spectral one. The streaming tests drive
 * tabulated sines through StreamCheck, which tracks the read position itself and compares output
 * frames with referenceFrame, a direct read of the whole table. The comparison depends on order:
 * the fed count, the output count and the position must advance by what was really taken or
 * returned, or the two sides read different places. The other tests build their own stretchers and
 * pin exact counts, clamps, refusals, latency and heap use.
 */
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/ResampleStretcher.h"
#include "jorv/stretch/SignalsmithStretcher.h"

#include "jorv/dsp/Resample.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using jorv::ResampleStretcher;
using jorv::StretchEngine;
using jorv::StretchParams;

namespace {

// Largest step still read with the cubic. The test in referenceFrame is inclusive, so this very
// value is cubic and the next double above it is band-limited.
constexpr double kThreshold = jorv::dsp::kBandLimitedReadThreshold;

// The resulting step is pitch over tempo, so 2.0 and 0.5 give 4 source frames per output frame.
// Fields not set here keep their StretchParams defaults.
StretchParams pitchParams(double pitch, double tempo)
{
    StretchParams p;
    p.engine = StretchEngine::Pitch;
    p.pitchRatio = pitch;
    p.tempoRatio = tempo;
    return p;
}

// A step of `step` source frames per output frame.
StretchParams stepParams(double step)
{
    return pitchParams(step, 1.0);
}

// A test signal, two sines per channel (the right a different mix), busy enough that
// reading a wrong frame shows. Tabulated once: the reference reads it millions of times.
constexpr std::int64_t kSignalFrames = (std::int64_t {1} << 20) + 400000;

// Both channels are built on the first call, and the references stay valid for the rest of the
// run. The table holds 1448576 frames, 100000 more than the streaming test's target of 1348576.
// That surplus has to cover the last round's feeds beyond the target, so raising the target means
// raising the length too.
const std::vector<float>& signal(bool left)
{
    static const auto table = [] {
        std::vector<float> l(kSignalFrames), r(kSignalFrames);
        for (std::int64_t i = 0; i < kSignalFrames; ++i) {
            // The phase stays in double: near the table's end 0.41 * i is about 594000, where
            // neighbouring floats lie 0.0625 apart and the sine would turn into steps.
            const auto x = static_cast<double>(i);
            l[static_cast<std::size_t>(i)]
                = static_cast<float>(0.6 * std::sin(0.0123 * x) + 0.3 * std::sin(0.41 * x + 0.2));
            r[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::cos(0.0171 * x) - 0.3 * std::sin(0.37 * x));
        }
        return std::pair {std::move(l), std::move(r)};
    }();
    return left ? table.first : table.second;
}

// Needs 0 <= i < kSignalFrames; referenceFrame clamps negative positions before it calls this.
float sourceLeft(std::int64_t i)
{
    return signal(true)[static_cast<std::size_t>(i)];
}

float sourceRight(std::int64_t i)
{
    return signal(false)[static_cast<std::size_t>(i)];
}

// What one output frame at position p must be, read straight from the whole signal: the
// Catmull-Rom cubic up to 2^(1/4), the band-limited read above; positions before 0 read 0.
void referenceFrame(double p, double step, float& l, float& r)
{
    if (step <= kThreshold) {
        // p = 10.25 gives h = 10 and d = 0.25, and the cubic then reads frames 9 to 12. The
        // subtraction is done in double before narrowing, since past 2^20 a float keeps just three
        // binary digits of fraction.
        const auto h = static_cast<std::int64_t>(std::floor(p));
        const auto d = static_cast<float>(p - static_cast<double>(h));
        const auto at = [](std::int64_t i, bool left) {
            // Positions before the start repeat frame 0 instead of giving silence: at h = 0 the
            // index h - 1 becomes 0, so xm1 equals x0. The right channel starts at 0.5, so a
            // stretcher that used zeros there would miss the error bound as soon as it read
            // between frames 0 and 1.
            const std::int64_t j = std::max<std::int64_t>(0, i);
            return left ? sourceLeft(j) : sourceRight(j);
        };
        // Horner form of the cubic. With d = 0 it returns x0, and with d = 0.5 the four weights
        // are -1/16, 9/16, 9/16 and -1/16, which add up to 1.
        const auto cubic = [d](float xm1, float x0, float x1, float x2) {
            return (((-0.5f * xm1 + 1.5f * x0 - 1.5f * x1 + 0.5f * x2) * d + (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2))
                           * d
                       + (0.5f * x1 - 0.5f * xm1))
                * d
                + x0;
        };
        l = cubic(at(h - 1, true), at(h, true), at(h + 1, true), at(h + 2, true));
        r = cubic(at(h - 1, false), at(h, false), at(h + 1, false), at(h + 2, false));
        return;
    }
    // Reads by absolute position from the whole table, so neither a ring's wrap nor a rebase can
    // affect the reference. The clamp to frame 0 is the same as for the cubic.
    jorv::dsp::bandLimitedRead(
        [](std::int64_t i, float& ol, float& orr) {
            const std::int64_t j = std::max<std::int64_t>(0, i);
            ol = sourceLeft(j);
            orr = sourceRight(j);
        },
        p, step, l, r);
}

// Drives a stretcher in the streaming order (feed what it asks for, then take what is ready)
// and checks every output frame against the reference.
struct StreamCheck {
    ResampleStretcher stretcher;
    double step;
    std::int64_t fed = 0; // source frames taken so far
    std::int64_t made = 0; // output frames checked so far
    // Grows by one step per checked frame and is not rebased, so it stays an absolute position in
    // the table.
    double position = 0.0; // reference read position
    float worst = 0.0f;
    // Stays -1 as long as no error above 0 has been seen.
    std::int64_t worstAt = -1;
    std::vector<float> inL, inR, outL, outR;

    explicit StreamCheck(double s)
        : stretcher(48000, stepParams(s))
        , step(s)
        , inL(4096)
        , inR(4096)
        , outL(4096)
        , outR(4096)
    {
    }

    // Offers n frames from the first one not yet taken and returns how many were accepted. Since
    // fed moves by the accepted count, refused frames are offered again next time and the stream
    // has no gap. n may be at most 4096, the size of the buffers.
    int feed(int n)
    {
        for (int i = 0; i < n; ++i) {
            inL[static_cast<std::size_t>(i)] = sourceLeft(fed + i);
            inR[static_cast<std::size_t>(i)] = sourceRight(fed + i);
        }
        const int taken = stretcher.process(inL.data(), inR.data(), n, false);
        fed += taken;
        // A fatal ASSERT returns without a value, so it would not compile in a function returning
        // int.
        EXPECT_LE(stretcher.pendingSourceFrames(), ResampleStretcher::kMaxBuffered)
            << "the ring must keep the widest read's history";
        return taken;
    }

    void take(int n)
    {
        // n must fit the 4096-frame buffers. Position and made advance by the frames actually
        // returned, so a short read keeps the reference in step.
        const int got = stretcher.retrieve(outL.data(), outR.data(), n);
        for (int i = 0; i < got; ++i, ++made, position += step) {
            float l = 0.0f, r = 0.0f;
            referenceFrame(position, step, l, r);
            const float err = std::max(
                std::abs(l - outL[static_cast<std::size_t>(i)]), std::abs(r - outR[static_cast<std::size_t>(i)]));
            if (err > worst) {
                worst = err;
                worstAt = made;
            }
        }
    }

    // One block of the streaming order: feed what it asks for until a block's worth of
    // output is ready (or it asks for nothing more), then take up to a block; `limit` caps
    // the frames taken.
    void round(std::int64_t limit = std::numeric_limits<std::int64_t>::max())
    {
        constexpr int kBlock = 512;
        // At step 64 a block spans 512 * 64 = 32768 source frames. When the ring fills before
        // that, need becomes 0 and the loop has to end with less than a block, or it would spin.
        while (stretcher.available() < kBlock) {
            const int need = stretcher.samplesRequired();
            if (need == 0 || feed(need) == 0)
                break;
        }
        take(static_cast<int>(std::min<std::int64_t>({stretcher.available(), limit, kBlock})));
    }
};

} // namespace

// At step 1 the stretcher wants 4096 output frames plus the margin of 3, hence 4099. The first
// request is cut to 4096, which makes 4096 - 3 = 4093 frames, and the 3 still lacking are asked
// for next.
TEST(ResampleStretcher, FreshStretcherAsksFor4099FramesAndMakes4093)
{
    ResampleStretcher s(48000, pitchParams(1.0, 1.0));
    EXPECT_EQ(s.margin(), 3);
    EXPECT_EQ(s.samplesRequired(), 4096) << "4099 wanted, at most 4096 at a time";
    EXPECT_EQ(s.available(), 0);
    std::vector<float> l(4096, 0.25f), r(4096, -0.25f);
    EXPECT_EQ(s.process(l.data(), r.data(), 4096, false), 4096);
    EXPECT_EQ(s.available(), 4093);
    EXPECT_EQ(s.samplesRequired(), 3);
    EXPECT_EQ(s.pendingSourceFrames(), 4096);
    // With no latency, pad or delay, output frame 0 is source frame 0, which is why StreamCheck
    // can start its position at 0.
    EXPECT_EQ(s.latencyOutputFrames(), 0);
    EXPECT_EQ(s.preferredStartPad(), 0);
    EXPECT_EQ(s.startDelay(), 0);
}

TEST(ResampleStretcher, StepAndMarginFromTheParameters)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The step is pitch over tempo, held within 1/64 and 64. An infinite tempo gives 1 / inf = 0
    // and lands on the low end, whereas tempo 0 has to be replaced before the division, since 2 /
    // 0 would otherwise end up at 64 and not at 2. The margin follows the step: one double above
    // the threshold it jumps from 3 to 15, and from step 4 on it stays at 45.
    const struct {
        const char* what;
        double pitch, tempo;
        double step;
        int margin;
    } cases[] = {
        {"unity", 1.0, 1.0, 1.0, 3},
        {"exactly 2^(1/4) stays cubic", kThreshold, 1.0, kThreshold, 3},
        {"just above 2^(1/4) reads band-limited", std::nextafter(kThreshold, 2.0), 1.0, std::nextafter(kThreshold, 2.0),
            15},
        {"step 10: reach capped at 44", 10.0, 1.0, 10.0, 45},
        {"pitch over tempo", 2.0, 0.5, 4.0, 45},
        {"tempo ratio 0 counts as 1", 2.0, 0.0, 2.0, 23},
        {"pitch 1000 clamps to 64", 1000.0, 1.0, 64.0, 45},
        {"slow clamps to 1/64", 0.001, 1.0, 1.0 / 64.0, 3},
        {"negative tempo clamps low", 1.0, -1.0, 1.0 / 64.0, 3},
        {"NaN pitch plays at the source's speed", nan, 1.0, 1.0, 3},
        {"infinite tempo clamps low", 1.0, inf, 1.0 / 64.0, 3},
        {"infinite pitch clamps high", inf, 1.0, 64.0, 45},
    };
    for (const auto& c : cases) {
        ResampleStretcher s(44100, pitchParams(c.pitch, c.tempo));
        // Compared exactly, because the two rows at the threshold differ by a single representable
        // double and a tolerance would accept either step.
        EXPECT_EQ(s.sourcePerOutputFrame(), c.step) << c.what;
        EXPECT_EQ(s.margin(), c.margin) << c.what;
        EXPECT_EQ(s.dstRate(), 44100u);
        // The key is the same in all rows: pitch and tempo do not enter it, so stretchers tuned
        // differently at one rate share a key.
        EXPECT_EQ(s.key().engine, 1);
        EXPECT_EQ(s.key().shape, -1);
        EXPECT_EQ(s.key().rate, 44100u);
    }
}

TEST(ResampleStretcher, FrameCountConversions)
{
    ResampleStretcher s(48000, stepParams(2.5));
    EXPECT_EQ(s.outputFramesFor(1000), 400);
    EXPECT_EQ(s.outputFramesFor(0), 0);
    EXPECT_EQ(s.outputFramesFor(-5), 0);
    // 401 * 2.5 = 1002.5, and the half frame is dropped.
    EXPECT_EQ(s.sourceFramesFor(401), 1002);
    EXPECT_EQ(s.sourceFramesFor(0), 0);
    ResampleStretcher slow(48000, stepParams(1.0 / 64.0));
    EXPECT_EQ(slow.outputFramesFor(std::numeric_limits<int>::max()), std::numeric_limits<int>::max())
        << "saturates instead of overflowing";
}

// Steps from about 3.98 up would ask for more than the ring holds; the request is capped so
// the widest read's history always stays in the ring, and the output is still exact.
TEST(ResampleStretcher, RequestsAlwaysFitTheRing)
{
    for (const double step : {3.98, 4.5, 10.0, 64.0}) {
        ResampleStretcher s(48000, stepParams(step));
        std::vector<float> l(4096, 0.1f), r(4096, 0.1f);
        int total = 0;
        // The break is the expected way out; the limit of 16 keeps the test finite should the
        // requests not reach 0.
        for (int i = 0; i < 16; ++i) {
            const int need = s.samplesRequired();
            if (need == 0)
                break;
            ASSERT_LE(need, 4096);
            total += s.process(l.data(), r.data(), need, false);
        }
        EXPECT_LE(total, ResampleStretcher::kMaxBuffered) << "step " << step;
        EXPECT_EQ(s.samplesRequired(), 0) << "step " << step;
        EXPECT_GT(s.available(), 0) << "step " << step << ": a full ring has output ready";
        // Feeding past what it asked for is refused rather than overwriting unread frames.
        EXPECT_EQ(s.process(l.data(), r.data(), 4096, false), ResampleStretcher::kMaxBuffered - total)
            << "step " << step;
        // The call before filled the ring up to kMaxBuffered, so not even one frame fits now.
        EXPECT_EQ(s.process(l.data(), r.data(), 1, false), 0) << "step " << step;
    }
}

// Output across the ring's wrap and across rebases matches reading the whole signal, for
// both interpolators and for steps far above the ring's natural limit.
TEST(ResampleStretcher, StreamingMatchesTheWholeSignalAcrossWrapsAndRebases)
{
    const double steps[] = {0.5, 0.75, kThreshold, std::nextafter(kThreshold, 2.0), 1.5, 3.98, 10.0, 64.0};
    for (const double step : steps) {
        StreamCheck c(step);
        const std::int64_t target = (std::int64_t {1} << 20) + 300000; // past the first rebase
        while (c.fed < target)
            c.round();
        EXPECT_LT(c.worst, 2e-5f) << "step " << step << ", worst at output frame " << c.worstAt;
        // The error bound alone would pass if nothing came out, so the amount is checked too: at
        // step 64 more than 1348576 / 64 * 0.9, about 18964 frames. The tenth left over allows for
        // frames still buffered.
        EXPECT_GT(c.made, static_cast<std::int64_t>(static_cast<double>(target) / step * 0.9)) << "step " << step;
    }
}

// A rebase that leaves the read position just past 0 still reads the real frames before it.
TEST(ResampleStretcher, ReadJustAfterARebaseUsesTheFramesBeforeIt)
{
    for (const double step : {0.75, 1.5}) {
        StreamCheck c(step);
        // 2^20 + 0.5 = step * stop, exactly representable for both steps.
        const std::int64_t stop = step == 0.75 ? 1398102 : 699051;
        ASSERT_EQ(static_cast<double>(stop) * step, 1048576.5);
        // The limit ends the last round on the exact frame, which whole blocks would overrun:
        // 699051 is 1365 * 512 + 171. The next read then stands half a frame past 2^20 and needs
        // frames from before it.
        while (c.made < stop)
            c.round(stop - c.made);
        // At least one frame is offered even if none is requested, because the rebase happens
        // while feeding.
        c.feed(std::max(1, c.stretcher.samplesRequired())); // the feed that rebases
        for (int i = 0; i < 8; ++i)
            c.round();
        EXPECT_LT(c.worst, 2e-5f) << "step " << step << ", worst at output frame " << c.worstAt;
    }
}

TEST(ResampleStretcher, RetrieveGivesAtMostWhatIsAvailable)
{
    ResampleStretcher s(48000, stepParams(1.0));
    std::vector<float> l(4096, 0.5f), r(4096, 0.5f), outL(8192), outR(8192);
    s.process(l.data(), r.data(), 4096, false);
    EXPECT_EQ(s.retrieve(outL.data(), outR.data(), 8192), 4093);
    EXPECT_EQ(s.available(), 0);
    EXPECT_EQ(s.retrieve(outL.data(), outR.data(), 8192), 0);
}

TEST(ResampleStretcher, BadArgumentsDoNothing)
{
    ResampleStretcher s(48000, stepParams(1.0));
    std::vector<float> l(4096, 0.5f), r(4096, 0.5f);
    EXPECT_EQ(s.process(nullptr, r.data(), 10, false), 0);
    EXPECT_EQ(s.process(l.data(), nullptr, 10, false), 0);
    EXPECT_EQ(s.process(l.data(), r.data(), 0, false), 0);
    EXPECT_EQ(s.process(l.data(), r.data(), -3, false), 0);
    EXPECT_EQ(s.pendingSourceFrames(), 0);
    std::vector<float> big(5000, 0.5f);
    EXPECT_EQ(s.process(big.data(), big.data(), 5000, false), 4096) << "at most 4096 a call";
    // Taken before the refused retrieves, so the last check shows that they consumed nothing.
    const int ready = s.available();
    EXPECT_EQ(s.retrieve(nullptr, r.data(), 10), 0);
    EXPECT_EQ(s.retrieve(l.data(), nullptr, 10), 0);
    EXPECT_EQ(s.retrieve(l.data(), r.data(), 0), 0);
    EXPECT_EQ(s.available(), ready);
}

TEST(ResampleStretcher, ResetStartsOverFromTheNextFrameFed)
{
    ResampleStretcher s(48000, stepParams(1.0));
    std::vector<float> l(4096, 0.9f), r(4096, -0.9f), outL(4096), outR(4096);
    s.process(l.data(), r.data(), 4096, false);
    s.retrieve(outL.data(), outR.data(), 1000);
    s.reset();
    EXPECT_EQ(s.available(), 0);
    EXPECT_EQ(s.pendingSourceFrames(), 0);
    EXPECT_EQ(s.margin(), 3) << "runtime settings survive";
    // At step 1 the reads fall on whole frames, so the output is the ramp itself and frame 3 gives
    // 3e-4. A read position left over from the 1000 frames retrieved earlier would give 0.1 first.
    for (int i = 0; i < 4096; ++i)
        l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(i) * 1e-4f;
    s.process(l.data(), r.data(), 4096, false);
    ASSERT_EQ(s.retrieve(outL.data(), outR.data(), 4), 4);
    EXPECT_EQ(outL[0], 0.0f);
    EXPECT_FLOAT_EQ(outL[3], 3e-4f);
}

// Whatever the input holds, nothing that is not a number leaves the stretcher.
TEST(ResampleStretcher, OutputIsAlwaysFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const double step : {0.7, 1.0, 2.0}) {
        ResampleStretcher s(48000, stepParams(step));
        std::vector<float> l(4096, 0.5f), r(4096, 0.5f), outL(8192), outR(8192);
        l[100] = nan;
        r[200] = std::numeric_limits<float>::infinity();
        // These two are finite, but the cubic's 1.5 * 3.0e38 exceeds the largest float, about
        // 3.4e38. Infinity then arises inside the interpolation, and at d = 0 infinity times 0 is
        // NaN.
        l[300] = 3.0e38f;
        l[301] = -3.0e38f;
        while (s.samplesRequired() > 0)
            s.process(l.data(), r.data(), s.samplesRequired(), false);
        const int got = s.retrieve(outL.data(), outR.data(), 8192);
        ASSERT_GT(got, 0);
        for (int i = 0; i < got; ++i)
            ASSERT_TRUE(
                std::isfinite(outL[static_cast<std::size_t>(i)]) && std::isfinite(outR[static_cast<std::size_t>(i)]))
                << "step " << step << " frame " << i;
    }
}

// An impulse fed after priming comes out exactly the reported latency after where its
// source position maps to.
TEST(ResampleStretcher, ImpulseArrivesAtTheReportedLatency)
{
    const double ratios[][2] = {
        {1.0, 1.0},
        {1.0, 0.8},
        {1.0, 1.25},
        {std::exp2(3.0 / 12.0), 1.0},
        {std::exp2(-5.0 / 12.0), 1.1},
        {2.0, 0.5},
        {0.5, 2.0},
        {1.5, 0.9},
    };
    // The slowest case has step 0.5 / 2.0 = 0.25 and puts the impulse at 3000 / 0.25 = 12000 plus
    // the latency, within the 20000 frames collected.
    constexpr int kImpulseAt = 3000;
    for (const auto& pt : ratios) {
        const double pitch = pt[0], tempo = pt[1];
        ResampleStretcher s(48000, pitchParams(pitch, tempo));
        std::vector<float> scratchL(4096, 1.0f), scratchR(4096, 1.0f);
        jorv::primeForPool(s, scratchL.data(), scratchR.data(), 4096);
        std::vector<float> out;
        std::vector<float> inL(4096), inR(4096), oL(4096), oR(4096);
        std::int64_t fed = 0;
        while (out.size() < 20000) {
            const int need = s.samplesRequired();
            for (int i = 0; i < need; ++i) {
                const float v = fed + i == kImpulseAt ? 1.0f : 0.0f;
                inL[static_cast<std::size_t>(i)] = v;
                inR[static_cast<std::size_t>(i)] = v;
            }
            if (need > 0)
                fed += s.process(inL.data(), inR.data(), need, false);
            const int got = s.retrieve(oL.data(), oR.data(), 4096);
            out.insert(out.end(), oL.begin(), oL.begin() + got);
        }
        // Compares magnitudes, so a negative peak would count as well; of equal peaks the first is
        // taken.
        const auto peak = std::max_element(out.begin(), out.end(), [](float a, float b) {
            return std::abs(a) < std::abs(b);
        }) - out.begin();
        const double expected = s.latencyOutputFrames() + kImpulseAt / s.sourcePerOutputFrame();
        EXPECT_NEAR(static_cast<double>(peak), expected, 1.0) << "pitch " << pitch << " tempo " << tempo;
    }
}

TEST(ResampleStretcher, AudioThreadCallsDoNotTouchTheHeap)
{
    ResampleStretcher s(48000, stepParams(1.0));
    std::vector<float> l(4096, 0.3f), r(4096, 0.3f), outL(65536), outR(65536);
    const StretchParams fast = stepParams(10.0);
    const StretchParams slow = stepParams(0.8);
    // Buffers and parameters are made before the counted section, so their own allocations stay
    // out of it. Alternating steps 10 and 0.8 switches between the two interpolators on a
    // stretcher that still holds frames.
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int round = 0; round < 200; ++round) {
            s.applyRuntime(round % 2 == 0 ? fast : slow);
            while (s.samplesRequired() > 0)
                s.process(l.data(), r.data(), s.samplesRequired(), false);
            s.retrieve(outL.data(), outR.data(), std::min(65536, s.available()));
            (void)s.pendingSourceFrames();
            (void)s.latencyOutputFrames();
        }
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

// The step is 1.5 / 0.75 = 2 straight from the factory, with no applyRuntime call. sigBlock is set
// to show that it does not reach the key, whose shape stays -1.
TEST(MakeStretcher, ResamplerForPitchTunedAtOnce)
{
    StretchParams p = pitchParams(1.5, 0.75);
    p.sigBlock = 2048;
    auto s = jorv::makeStretcher(44100, p);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<ResampleStretcher*>(s.get()), nullptr);
    EXPECT_EQ(s->key(), jorv::IStretcher::keyFor(44100, p));
    EXPECT_EQ(s->key().shape, -1);
    EXPECT_DOUBLE_EQ(s->sourcePerOutputFrame(), 2.0);
    EXPECT_EQ(s->dstRate(), 44100u);
}

TEST(MakeStretcher, EveryOtherEngineGetsTheSpectralKey)
{
    // Engine 1 is left out because it selects the resampler. Unknown numbers such as 7 and -1 fall
    // back to the spectral stretcher, and their key is stored as engine 0, so they match
    // stretchers asked for by the proper number. Tempo 0.8 gives 1 / 0.8 = 1.25 source frames per
    // output frame.
    for (const int engine : {0, 2, 3, 7, -1}) {
        StretchParams p;
        p.engine = static_cast<StretchEngine>(engine);
        p.tempoRatio = 0.8;
        p.sigBlock = 2048;
        p.sigInterval = 512;
        auto s = jorv::makeStretcher(48000, p);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(dynamic_cast<jorv::SignalsmithStretcher*>(s.get()), nullptr) << "engine " << engine;
        StretchParams zero = p;
        zero.engine = StretchEngine::Signalsmith;
        EXPECT_EQ(s->key(), jorv::IStretcher::keyFor(48000, zero)) << "engine " << engine;
        EXPECT_EQ(s->key().engine, 0);
        EXPECT_NEAR(s->sourcePerOutputFrame(), 1.25, 1e-9) << "tuned to the parameters, engine " << engine;
    }
}
