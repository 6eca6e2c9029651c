#include "jorv/dsp/EqStack.h"

#include "jorv/dsp/tests/SineMeasure.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using jorv::Param;
using jorv::dsp::EqControls;
using jorv::dsp::EqParams;
using jorv::dsp::EqStack;
using jorv::test::kTwoPi;
using jorv::test::sineGain;
using jorv::test::toDb;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

EqStack stackFor(const EqParams& p, float fs)
{
    EqStack s;
    s.update(p, fs);
    return s;
}

double gainOf(const EqParams& p, float fs, double hz)
{
    EqStack s = stackFor(p, fs);
    return sineGain([&](float& l, float& r) { s.process(l, r); }, hz, fs);
}

// Continuous second-order prototypes, mapped by the prewarped bilinear transform: the
// state-variable sections must match them exactly at every frequency.
double prewarpedRatio(double hz, double corner, double fs)
{
    return std::tan(kTwoPi / 2.0 * hz / fs) / std::tan(kTwoPi / 2.0 * corner / fs);
}
double secondOrderHighPass(double hz, double corner, double q, double fs)
{
    const double w = prewarpedRatio(hz, corner, fs);
    return w * w / std::hypot(1.0 - w * w, w / q);
}
double secondOrderLowPass(double hz, double corner, double q, double fs)
{
    const double w = prewarpedRatio(hz, corner, fs);
    return 1.0 / std::hypot(1.0 - w * w, w / q);
}
// The one-pole stages, from their difference equations.
double onePoleHighPass(double hz, double corner, double fs)
{
    const double c = std::exp(-kTwoPi * corner / fs);
    const std::complex<double> zi = std::polar(1.0, -kTwoPi * hz / fs);
    return std::abs(c * (1.0 - zi) / (1.0 - c * zi));
}
double onePoleLowPass(double hz, double corner, double fs)
{
    const double c = std::exp(-kTwoPi * corner / fs);
    const std::complex<double> zi = std::polar(1.0, -kTwoPi * hz / fs);
    return std::abs((1.0 - c) / (1.0 - c * zi));
}
double resonanceQ(double r)
{
    return 0.5 * std::pow(36.0, r);
}

// The stack with its bell and shelves at 0 dB: two 18 dB-per-octave slopes.
double expectedFilters(const EqParams& p, double fs, double hz)
{
    return secondOrderHighPass(hz, p.hpFreq, resonanceQ(p.hpRes), fs) * onePoleHighPass(hz, p.hpFreq, fs)
        * secondOrderLowPass(hz, p.lpFreq, resonanceQ(p.lpRes), fs) * onePoleLowPass(hz, p.lpFreq, fs);
}

std::vector<float> runStereo(EqStack& s, const jorv::test::Audio& in, std::vector<float>* right = nullptr)
{
    std::vector<float> left(in.frames());
    if (right)
        right->resize(in.frames());
    for (std::size_t n = 0; n < in.frames(); ++n) {
        float l = in.channels[0][n];
        float r = in.channels[1][n];
        s.process(l, r);
        left[n] = l;
        if (right)
            (*right)[n] = r;
    }
    return left;
}

} // namespace

TEST(EqStack, HighAndLowPassFollowTheirAnalyticResponse)
{
    struct Case {
        float fs;
        EqParams p;
        double hz;
    };
    const EqParams flat;
    auto with = [](auto edit) {
        EqParams p;
        edit(p);
        return p;
    };
    const Case cases[] = {
        // The flat stack still shapes the extremes with its end stops, and nothing between.
        {48000.0f, flat, 20.0},
        {48000.0f, flat, 1000.0},
        {48000.0f, flat, 20000.0},
        {44100.0f, flat, 40.0},
        // High-pass corners: Q 0.5 at r = 0, 3 at r = 0.5, 18 at r = 1; then the slope below.
        {48000.0f, with([](EqParams& p) { p.hpFreq = 1000.0f; }), 1000.0},
        {48000.0f, with([](EqParams& p) {
             p.hpFreq = 1000.0f;
             p.hpRes = 0.5f;
         }),
            1000.0},
        {48000.0f, with([](EqParams& p) {
             p.hpFreq = 1000.0f;
             p.hpRes = 1.0f;
         }),
            1000.0},
        {48000.0f, with([](EqParams& p) { p.hpFreq = 1000.0f; }), 125.0},
        {44100.0f, with([](EqParams& p) {
             p.hpFreq = 200.0f;
             p.hpRes = 0.3f;
         }),
            350.0},
        // Low-pass corners and slope.
        {48000.0f, with([](EqParams& p) { p.lpFreq = 2000.0f; }), 2000.0},
        {48000.0f, with([](EqParams& p) {
             p.lpFreq = 2000.0f;
             p.lpRes = 0.5f;
         }),
            2000.0},
        {48000.0f, with([](EqParams& p) {
             p.lpFreq = 2000.0f;
             p.lpRes = 1.0f;
         }),
            2000.0},
        {48000.0f, with([](EqParams& p) { p.lpFreq = 500.0f; }), 4000.0},
        {96000.0f, with([](EqParams& p) {
             p.lpFreq = 8000.0f;
             p.lpRes = 0.8f;
         }),
            6000.0},
        // Both at once: a band-pass.
        {48000.0f, with([](EqParams& p) {
             p.hpFreq = 300.0f;
             p.lpFreq = 3000.0f;
             p.hpRes = 0.2f;
         }),
            900.0},
    };
    for (const Case& c : cases) {
        const double measured = toDb(gainOf(c.p, c.fs, c.hz));
        const double expected = toDb(expectedFilters(c.p, c.fs, c.hz));
        EXPECT_NEAR(measured, expected, 0.05) << "fs " << c.fs << " hp " << c.p.hpFreq << "/" << c.p.hpRes << " lp "
                                              << c.p.lpFreq << "/" << c.p.lpRes << " at " << c.hz << " Hz";
    }
    // The flat stack is within a hair of unity through the middle of the band.
    EXPECT_NEAR(toDb(gainOf(flat, 48000.0f, 1000.0)), 0.0, 0.05);
    // The sections fall at 18 dB per octave: three octaves below a 1 kHz corner, about 54 dB down.
    EqParams hp1k;
    hp1k.hpFreq = 1000.0f;
    EXPECT_NEAR(toDb(gainOf(hp1k, 48000.0f, 125.0)), -54.0, 1.5);
}

TEST(EqStack, BellAndShelvesReachTheirGains)
{
    struct Case {
        const char* what;
        float fs;
        EqParams p;
        double hz;
        double expectedDb;
        double tolDb;
    };
    auto with = [](auto edit) {
        EqParams p;
        edit(p);
        return p;
    };
    const Case cases[] = {
        // A cookbook bell reaches its full gain at its centre.
        {"bell +6 at centre", 48000.0f, with([](EqParams& p) { p.midGainDb = 6.0f; }), 1000.0, 6.0, 0.02},
        {"bell -12 at centre", 48000.0f, with([](EqParams& p) {
             p.midFreq = 250.0f;
             p.midGainDb = -12.0f;
         }),
            250.0, -12.0, 0.02},
        {"bell -40 at centre", 44100.0f, with([](EqParams& p) {
             p.midFreq = 3000.0f;
             p.midGainDb = -40.0f;
         }),
            3000.0, -40.0, 0.05},
        {"bell +6 far away", 48000.0f, with([](EqParams& p) { p.midGainDb = 6.0f; }), 60.0, 0.0, 0.15},
        // Shelves: half their gain at the corner, the full gain far from it.
        {"low shelf +12 at corner", 48000.0f, with([](EqParams& p) { p.lowGainDb = 12.0f; }), 220.0, 6.0, 0.02},
        {"low shelf +12 far below", 48000.0f, with([](EqParams& p) { p.lowGainDb = 12.0f; }), 25.0, 12.0, 0.3},
        {"low shelf -12 far above", 48000.0f, with([](EqParams& p) { p.lowGainDb = -12.0f; }), 8000.0, 0.0, 0.05},
        {"high shelf +6 at corner", 48000.0f, with([](EqParams& p) { p.highGainDb = 6.0f; }), 3200.0, 3.0, 0.02},
        {"high shelf -24 far above", 48000.0f, with([](EqParams& p) { p.highGainDb = -24.0f; }), 18000.0, -24.0, 0.5},
        {"high shelf -24 far below", 44100.0f, with([](EqParams& p) { p.highGainDb = -24.0f; }), 100.0, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        // Relative to the flat stack, so the end stops drop out.
        const double ratio = gainOf(c.p, c.fs, c.hz) / gainOf(EqParams {}, c.fs, c.hz);
        EXPECT_NEAR(toDb(ratio), c.expectedDb, c.tolDb) << c.what;
    }
}

TEST(EqStack, ShelvesAreSwitchedInOnlyWithAGain)
{
    EqStack s;
    EXPECT_FALSE(s.shelvesActive) << "a new stack is flat";
    EqParams p;
    p.lowGainDb = 3.0f;
    s.update(p, 48000.0f);
    EXPECT_TRUE(s.shelvesActive);
    p.lowGainDb = 0.0f;
    p.highGainDb = -2.0f;
    s.update(p, 48000.0f);
    EXPECT_TRUE(s.shelvesActive);
    p.highGainDb = 0.0f;
    p.midGainDb = 5.0f; // the bell is no shelf
    s.update(p, 48000.0f);
    EXPECT_FALSE(s.shelvesActive);
}

// Out-of-range and unusable values land exactly where the stack's rules put them.
TEST(EqStack, OutOfRangeSettingsActAsTheirLimits)
{
    struct Case {
        const char* what;
        float fs;
        EqParams given;
        EqParams same;
    };
    auto with = [](auto edit) {
        EqParams p;
        edit(p);
        return p;
    };
    const Case cases[] = {
        {"hpFreq 5 is 20", 48000.0f, with([](EqParams& p) { p.hpFreq = 5.0f; }), EqParams {}},
        {"hpFreq -1e30 is 20", 48000.0f, with([](EqParams& p) { p.hpFreq = -1e30f; }), EqParams {}},
        {"hpRes 2 is 1", 48000.0f, with([](EqParams& p) {
             p.hpFreq = 500.0f;
             p.hpRes = 2.0f;
         }),
            with([](EqParams& p) {
                p.hpFreq = 500.0f;
                p.hpRes = 1.0f;
            })},
        {"lpRes -3 is 0", 48000.0f, with([](EqParams& p) {
             p.lpFreq = 500.0f;
             p.lpRes = -3.0f;
         }),
            with([](EqParams& p) { p.lpFreq = 500.0f; })},
        {"lpFreq 30000 is 20000 at 44.1k", 44100.0f, with([](EqParams& p) { p.lpFreq = 30000.0f; }), EqParams {}},
        {"mid bell at 30000 Hz sits at 21609 Hz at 44.1k", 44100.0f, with([](EqParams& p) {
             p.midFreq = 30000.0f;
             p.midGainDb = 6.0f;
         }),
            with([](EqParams& p) {
                p.midFreq = 21609.0f;
                p.midGainDb = 6.0f;
            })},
        {"mid bell at 3 Hz sits at 10 Hz", 48000.0f, with([](EqParams& p) {
             p.midFreq = 3.0f;
             p.midGainDb = 6.0f;
         }),
            with([](EqParams& p) {
                p.midFreq = 10.0f;
                p.midGainDb = 6.0f;
            })},
        {"infinite frequencies hit the end stops", 48000.0f, with([](EqParams& p) {
             p.hpFreq = kInf;
             p.lpFreq = -kInf;
         }),
            with([](EqParams& p) {
                p.hpFreq = 20000.0f;
                p.lpFreq = 20.0f;
            })},
        {"NaN everywhere is the flat stack", 48000.0f, EqParams {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
            EqParams {}},
        {"an unusable sample rate is 48 kHz", kNaN, with([](EqParams& p) { p.hpFreq = 300.0f; }),
            with([](EqParams& p) { p.hpFreq = 300.0f; })},
    };
    const auto noise = jorv::test::noise(0.1, 7, 48000, 0.5f, 2);
    for (const Case& c : cases) {
        EqStack a = stackFor(c.given, c.fs);
        EqStack b = stackFor(c.same, std::isnan(c.fs) ? 48000.0f : c.fs);
        std::vector<float> ar, br;
        const auto al = runStereo(a, noise, &ar);
        const auto bl = runStereo(b, noise, &br);
        EXPECT_EQ(al, bl) << c.what;
        EXPECT_EQ(ar, br) << c.what;
    }
}

TEST(EqStack, LeftAndRightKeepTheirOwnState)
{
    EqParams p;
    p.hpFreq = 150.0f;
    p.hpRes = 0.7f;
    p.midGainDb = 6.0f;
    p.lowGainDb = 3.0f;
    EqStack a = stackFor(p, 48000.0f);
    EqStack b = stackFor(p, 48000.0f);
    const auto music = jorv::test::noise(0.1, 3, 48000, 0.5f, 2);
    for (std::size_t n = 0; n < music.frames(); ++n) {
        float al = music.channels[0][n], ar = 0.0f;
        float bl = music.channels[0][n], br = music.channels[1][n];
        a.process(al, ar);
        b.process(bl, br);
        ASSERT_EQ(ar, 0.0f) << "silence stays silent beside a busy channel, frame " << n;
        ASSERT_EQ(al, bl) << "the right channel leaks into the left at frame " << n;
    }
}

TEST(EqStack, ResetClearsStateAndUpdateKeepsIt)
{
    EqParams p;
    p.hpFreq = 80.0f;
    p.hpRes = 0.9f;
    p.lpFreq = 6000.0f;
    p.midGainDb = -9.0f;
    p.highGainDb = 4.0f;
    const auto first = jorv::test::noise(0.05, 1, 48000, 0.5f, 2);
    const auto second = jorv::test::noise(0.05, 2, 48000, 0.5f, 2);

    EqStack used = stackFor(p, 48000.0f);
    runStereo(used, first);
    used.reset();
    EqStack fresh = stackFor(p, 48000.0f);
    EXPECT_EQ(runStereo(used, second), runStereo(fresh, second)) << "reset leaves nothing behind";

    // Updating with the same values mid-stream must not disturb the filters.
    EqStack a = stackFor(p, 48000.0f);
    EqStack b = stackFor(p, 48000.0f);
    runStereo(a, first);
    runStereo(b, first);
    a.update(p, 48000.0f);
    EXPECT_EQ(runStereo(a, second), runStereo(b, second));
}

TEST(EqStack, StaysFiniteWhateverTheSettings)
{
    const float wild[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, -5.0f, 1e-30f, 0.5f, 1.0f, 12.0f, 999.0f, 20000.0f};
    const float rates[] = {kNaN, 0.0f, -48000.0f, 1.0f, 20.0f, 8000.0f, 44100.0f, 48000.0f, 192000.0f, 1e9f, kInf};
    const auto music = jorv::test::noise(0.2, 11, 48000, 1.0f, 2);
    EqStack s;
    unsigned pick = 1;
    auto next = [&](std::size_t count) {
        pick = pick * 1103515245u + 12345u;
        return (pick >> 16) % count;
    };
    for (std::size_t block = 0; block * 64 < music.frames(); ++block) {
        EqParams p;
        float* fields[]
            = {&p.hpFreq, &p.hpRes, &p.lpFreq, &p.lpRes, &p.midFreq, &p.midGainDb, &p.lowGainDb, &p.highGainDb};
        for (float* f : fields)
            *f = wild[next(std::size(wild))];
        s.update(p, rates[next(std::size(rates))]);
        for (std::size_t n = block * 64; n < std::min(music.frames(), (block + 1) * 64); ++n) {
            float l = music.channels[0][n], r = music.channels[1][n];
            s.process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "block " << block << " frame " << n;
        }
    }
}

TEST(EqStack, ANonFiniteInputDoesNotPoisonTheState)
{
    EqParams p;
    p.hpFreq = 100.0f;
    p.midGainDb = 3.0f;
    p.lowGainDb = -3.0f;
    EqStack s = stackFor(p, 48000.0f);
    const auto music = jorv::test::noise(0.05, 5, 48000, 0.5f, 2);
    runStereo(s, music);
    float l = kNaN, r = 0.25f;
    s.process(l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    // From there on the stack behaves as if freshly cleared.
    EqStack fresh = stackFor(p, 48000.0f);
    EXPECT_EQ(runStereo(s, music), runStereo(fresh, music));
}

TEST(EqStack, ABlockRunGivesFrameForFrameTheSameBitsAsProcess)
{
    // Settings that switch each section in and out; the run is split into uneven pieces, and
    // a non-finite frame in the middle clears the state in both.
    struct Case {
        const char* what;
        EqParams p;
    };
    const EqParams flat;
    const EqParams full {.hpFreq = 90.0f,
        .hpRes = 0.6f,
        .lpFreq = 7000.0f,
        .lpRes = 0.3f,
        .midFreq = 700.0f,
        .midGainDb = -4.0f,
        .lowGainDb = 2.0f,
        .highGainDb = -1.5f};
    const EqParams shelvesOnly {.highGainDb = 6.0f};
    const Case cases[] = {{"flat", flat}, {"every section", full}, {"one shelf", shelvesOnly}};
    auto music = jorv::test::noise(0.05, 11, 48000, 0.8f, 2);
    music.channels[1][1000] = kInf;
    for (const Case& c : cases) {
        EqStack framewise = stackFor(c.p, 48000.0f);
        EqStack blockwise = stackFor(c.p, 48000.0f);
        std::vector<float> right;
        const std::vector<float> left = runStereo(framewise, music, &right);
        std::vector<float> l = music.channels[0];
        std::vector<float> r = music.channels[1];
        const int sizes[] = {1, 7, 64, 256, 3};
        int at = 0;
        for (int k = 0; at < static_cast<int>(l.size()); ++k) {
            const int n = std::min(sizes[k % 5], static_cast<int>(l.size()) - at);
            blockwise.processBlock(l.data() + at, r.data() + at, n);
            at += n;
        }
        EXPECT_EQ(l, left) << c.what;
        EXPECT_EQ(r, right) << c.what;
        EXPECT_EQ(l[1000], 0.0f) << c.what;
    }
}

TEST(EqControls, BeginBlockAdvancesAllEightByTheBlockRule)
{
    EqControls c;
    const EqParams defaults = c.smoothedParams();
    EXPECT_EQ(defaults.hpFreq, 20.0f);
    EXPECT_EQ(defaults.hpRes, 0.0f);
    EXPECT_EQ(defaults.lpFreq, 20000.0f);
    EXPECT_EQ(defaults.lpRes, 0.0f);
    EXPECT_EQ(defaults.midFreq, 1000.0f);
    EXPECT_EQ(defaults.midGainDb, 0.0f);
    EXPECT_EQ(defaults.lowGainDb, 0.0f);
    EXPECT_EQ(defaults.highGainDb, 0.0f);

    Param<float>* all[]
        = {&c.hpFreq, &c.hpRes, &c.lpFreq, &c.lpRes, &c.midFreq, &c.midGainDb, &c.lowGainDb, &c.highGainDb};
    std::vector<float> start, goal;
    for (int i = 0; i < 8; ++i) {
        start.push_back(all[i]->smoothed);
        goal.push_back(start.back() + 8.0f * static_cast<float>(i + 1));
        all[i]->set(goal.back());
    }
    c.beginBlock(0);
    c.beginBlock(-5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(all[i]->smoothed, start[static_cast<std::size_t>(i)]) << "no block, no movement: field " << i;

    c.beginBlock(64); // an eighth of the way, ramps over 256 frames
    for (int i = 0; i < 8; ++i) {
        const float s0 = start[static_cast<std::size_t>(i)], g = goal[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(all[i]->smoothed, s0 + (g - s0) * 0.125f) << "field " << i;
        EXPECT_EQ(all[i]->rampLeft, 256) << "field " << i;
    }
    c.beginBlock(512);
    const EqParams arrived = c.smoothedParams();
    EXPECT_EQ(arrived.hpFreq, goal[0]);
    EXPECT_EQ(arrived.highGainDb, goal[7]);
    const EqParams targets = c.targets();
    EXPECT_EQ(targets.lpFreq, goal[2]);
    EXPECT_EQ(targets.midGainDb, goal[5]);

    c.midFreq.set(5000.0f);
    c.snapNow();
    EXPECT_EQ(c.midFreq.smoothed, 5000.0f);
    EXPECT_EQ(c.midFreq.ramp, 5000.0f);
    EXPECT_EQ(c.midFreq.rampLeft, 0);
}

// Largest departure of a processed sine from a pure sinusoid at its frequency: for any
// steady sine y[n] − 2cos(ω)·y[n−1] + y[n−2] is 0, so what remains is what changing the
// filter added. A click leaves a residual of the order of the whole amplitude.
class ClickMeter {
public:
    ClickMeter(double hz, double fs)
        : twoCos_(2.0 * std::cos(kTwoPi * hz / fs))
    {
    }
    void add(float y)
    {
        if (count_++ >= 2)
            worst_ = std::max(worst_, std::abs(y - twoCos_ * y1_ + y2_));
        y2_ = y1_;
        y1_ = y;
    }
    double worst() const { return worst_; }

private:
    double twoCos_;
    double y1_ = 0.0, y2_ = 0.0, worst_ = 0.0;
    long count_ = 0;
};

// The strip's loop: controls advanced once per block, the stack updated from the smoothed
// values, frames processed. A user dragging a control must never make the output click.
TEST(EqStack, DraggedControlsNeverClick)
{
    struct Sweep {
        const char* what;
        double sineHz;
        EqParams from;
        EqParams to;
    };
    auto with = [](auto edit) {
        EqParams p;
        edit(p);
        return p;
    };
    const Sweep sweeps[] = {
        {"high-pass up through the tone with resonance", 200.0, with([](EqParams& p) { p.hpRes = 0.6f; }),
            with([](EqParams& p) {
                p.hpFreq = 2000.0f;
                p.hpRes = 0.6f;
            })},
        {"low-pass down through the tone with resonance", 200.0, with([](EqParams& p) { p.lpRes = 0.6f; }),
            with([](EqParams& p) {
                p.lpFreq = 60.0f;
                p.lpRes = 0.6f;
            })},
        {"resonance up at the corner", 400.0, with([](EqParams& p) { p.lpFreq = 400.0f; }), with([](EqParams& p) {
             p.lpFreq = 400.0f;
             p.lpRes = 1.0f;
         })},
        {"mid gain from -40 to +6 dB", 1000.0, with([](EqParams& p) { p.midGainDb = -40.0f; }),
            with([](EqParams& p) { p.midGainDb = 6.0f; })},
        {"mid bell swept across the tone", 500.0, with([](EqParams& p) {
             p.midFreq = 100.0f;
             p.midGainDb = 6.0f;
         }),
            with([](EqParams& p) {
                p.midFreq = 8000.0f;
                p.midGainDb = 6.0f;
            })},
        {"low shelf from -40 to +6 dB", 100.0, with([](EqParams& p) { p.lowGainDb = -40.0f; }),
            with([](EqParams& p) { p.lowGainDb = 6.0f; })},
        {"high shelf from +6 to -40 dB", 5000.0, with([](EqParams& p) { p.highGainDb = 6.0f; }),
            with([](EqParams& p) { p.highGainDb = -40.0f; })},
    };
    constexpr float fs = 48000.0f;
    constexpr int block = 256;
    constexpr double amplitude = 0.5;
    for (const Sweep& sw : sweeps) {
        EqControls c;
        const float* from = &sw.from.hpFreq;
        const float* to = &sw.to.hpFreq;
        Param<float>* params[]
            = {&c.hpFreq, &c.hpRes, &c.lpFreq, &c.lpRes, &c.midFreq, &c.midGainDb, &c.lowGainDb, &c.highGainDb};
        for (int i = 0; i < 8; ++i)
            params[i]->reset(from[i]);
        EqStack s = stackFor(c.smoothedParams(), fs);

        // Settle, drag there over 100 ms, hold, drag back over 30 ms, hold.
        ClickMeter meter(sw.sineHz, fs);
        std::size_t frame = 0;
        for (int b = 0; b < static_cast<int>(1.2 * fs) / block; ++b) {
            const double t = b * block / fs;
            const float drag
                = static_cast<float>(std::clamp((t - 0.5) / 0.1, 0.0, 1.0) - std::clamp((t - 0.8) / 0.03, 0.0, 1.0));
            for (int i = 0; i < 8; ++i) {
                // Frequencies move on a log scale, as their knobs do.
                const bool isFreq = i == 0 || i == 2 || i == 4;
                params[i]->set(isFreq ? from[i] * std::pow(to[i] / from[i], drag) : from[i] + drag * (to[i] - from[i]));
            }
            c.beginBlock(block);
            s.update(c.smoothedParams(), fs);
            for (int n = 0; n < block; ++n, ++frame) {
                float l
                    = static_cast<float>(amplitude * std::sin(kTwoPi * sw.sineHz * static_cast<double>(frame) / fs));
                float r = l;
                s.process(l, r);
                ASSERT_TRUE(std::isfinite(l));
                if (t > 0.3)
                    meter.add(l);
            }
        }
        EXPECT_LT(meter.worst(), 0.5 * amplitude) << sw.what;
    }
}

TEST(EqStack, ProcessingAndUpdatingNeverTouchTheHeap)
{
    EqControls c;
    EqStack s;
    const auto music = jorv::test::noise(0.05, 9, 48000, 0.5f, 2);
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t start = 0; start + 256 <= music.frames(); start += 256) {
            c.midGainDb.set(static_cast<float>(start % 12));
            c.lowGainDb.set(-3.0f);
            c.beginBlock(256);
            s.update(c.smoothedParams(), 48000.0f);
            for (std::size_t n = start; n < start + 256; ++n) {
                float l = music.channels[0][n], r = music.channels[1][n];
                s.process(l, r);
            }
        }
        s.reset();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}
