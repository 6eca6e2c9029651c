// The channel EQ stack: its sections follow their analytic responses and gains, bad settings
// land on their limits, its state stays finite and its own per channel, and a block run gives
// the bits of frame-by-frame processing, gliding or not, in either instruction encoding.
// Changes of the bell and the shelves glide without a click at any block size, even by tens
// of dB, a band that glides back to 0 dB ends exactly as the untouched identity (and leaves it
// again as cleanly), the response at a fixed setting is the one the stack always had, and
// nothing touches the heap.
#include "jorv/dsp/EqStack.h"

#include "tests/support/EitherEncoding.h"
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

// The same through processBlock, in blocks of `block` frames.
std::vector<float> runInBlocks(EqStack& s, const jorv::test::Audio& in, int block = 256)
{
    std::vector<float> left = in.channels[0];
    std::vector<float> right = in.channels[1];
    for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min(left.size() - at, static_cast<std::size_t>(block)));
        s.processBlock(left.data() + at, right.data() + at, n);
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

TEST(EqStack, ABlockRunClearsOnANonFiniteSampleOfEitherChannelAsProcessDoes)
{
    jorv::test::inEitherEncoding([&] {
        EqParams p;
        p.hpFreq = 100.0f;
        p.midGainDb = 3.0f;
        p.highGainDb = 2.0f;
        const struct {
            int channel;
            float value;
        } cases[] = {{0, kNaN}, {1, kNaN}, {0, kInf}, {1, -kInf}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.channel);
            auto music = jorv::test::noise(0.02, 21, 48000, 0.5f, 2);
            music.channels[static_cast<std::size_t>(c.channel)][300] = c.value;
            std::vector<float> l = music.channels[0];
            std::vector<float> r = music.channels[1];
            EqStack frames = stackFor(p, 48000.0f);
            for (std::size_t i = 0; i < l.size(); ++i)
                frames.process(l[i], r[i]);
            std::vector<float> bl = music.channels[0];
            std::vector<float> br = music.channels[1];
            EqStack block = stackFor(p, 48000.0f);
            block.processBlock(bl.data(), br.data(), static_cast<int>(bl.size()));
            EXPECT_EQ(l[300], 0.0f);
            EXPECT_EQ(r[300], 0.0f);
            EXPECT_EQ(bl, l);
            EXPECT_EQ(br, r);
        }
    });
}

TEST(EqStack, ABlockRunGivesFrameForFrameTheSameBitsAsProcess)
{
    jorv::test::inEitherEncoding([&] {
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
        // Two sections in use, with the one between them flat.
        const EqParams bellAndHighShelf {.midFreq = 2500.0f, .midGainDb = 5.0f, .highGainDb = -3.0f};
        const Case cases[] = {{"flat", flat}, {"every section", full}, {"one shelf", shelvesOnly},
            {"bell and high shelf", bellAndHighShelf}};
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
    });
}

TEST(EqStack, ABlockRunGivesTheBitsOfProcessWhileBandsGlide)
{
    jorv::test::inEitherEncoding([&] {
        // Glides of every band, one restarted half-way, one that lands at 0 dB and settles, a
        // non-finite frame while a band settles, a return from the identity and a change at once.
        struct Change {
            int frame;
            EqParams p;
            int glide;
        };
        const EqParams start {.hpFreq = 60.0f, .lpFreq = 12000.0f, .midFreq = 800.0f, .midGainDb = -6.0f};
        const Change changes[] = {
            {2000, {.hpFreq = 60.0f, .lpFreq = 12000.0f, .midFreq = 300.0f, .midGainDb = 6.0f, .highGainDb = -40.0f},
                256},
            {2100, {.hpFreq = 60.0f, .lpFreq = 12000.0f, .midFreq = 5000.0f, .midGainDb = 6.0f, .highGainDb = -40.0f},
                300},
            {3000, {.hpFreq = 60.0f, .lpFreq = 12000.0f, .midFreq = 5000.0f}, 512},
            {7000, {.hpFreq = 60.0f, .lpFreq = 12000.0f, .lowGainDb = -20.0f, .highGainDb = 6.0f}, 64},
            {8000, {.midGainDb = 3.0f}, 0},
        };
        auto music = jorv::test::noise(0.2, 13, 48000, 0.8f, 2);
        music.channels[0][3600] = kNaN;
        const auto run = [&](bool blockwise, std::vector<float>& l, std::vector<float>& r) {
            l = music.channels[0];
            r = music.channels[1];
            EqStack s = stackFor(start, 48000.0f);
            const int total = static_cast<int>(l.size());
            const int sizes[] = {1, 7, 64, 256, 3, 32, 100};
            std::size_t next = 0;
            for (int at = 0, k = 0; at < total;) {
                if (next < std::size(changes) && changes[next].frame == at) {
                    s.update(changes[next].p, 48000.0f, changes[next].glide);
                    ++next;
                    continue;
                }
                const int end = next < std::size(changes) ? changes[next].frame : total;
                const int n = blockwise ? std::min(sizes[k++ % 7], end - at) : 1;
                if (blockwise)
                    s.processBlock(l.data() + at, r.data() + at, n);
                else
                    s.process(l[static_cast<std::size_t>(at)], r[static_cast<std::size_t>(at)]);
                at += n;
            }
            return s;
        };
        std::vector<float> frameL, frameR, blockL, blockR;
        const EqStack framewise = run(false, frameL, frameR);
        const EqStack blockwise = run(true, blockL, blockR);
        EXPECT_EQ(blockL, frameL);
        EXPECT_EQ(blockR, frameR);
        EXPECT_EQ(frameL[3600], 0.0f);
        EXPECT_EQ(blockwise.mid.b0, framewise.mid.b0);
        EXPECT_EQ(blockwise.highShelf.a1, framewise.highShelf.a1);
    });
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
// values and gliding over the block, frames processed. A user dragging a control must never
// make the output click.
TEST(EqStack, DraggedControlsNeverClick)
{
    // The filters' sweeps move the tone's level and phase quickly, within half its amplitude;
    // the bell and the shelves glide, within a hundredth.
    struct Sweep {
        const char* what;
        double sineHz;
        EqParams from;
        EqParams to;
        double bound;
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
            }),
            0.5},
        {"low-pass down through the tone with resonance", 200.0, with([](EqParams& p) { p.lpRes = 0.6f; }),
            with([](EqParams& p) {
                p.lpFreq = 60.0f;
                p.lpRes = 0.6f;
            }),
            0.5},
        {"resonance up at the corner", 400.0, with([](EqParams& p) { p.lpFreq = 400.0f; }), with([](EqParams& p) {
             p.lpFreq = 400.0f;
             p.lpRes = 1.0f;
         }),
            0.5},
        {"mid gain from -40 to +6 dB", 1000.0, with([](EqParams& p) { p.midGainDb = -40.0f; }),
            with([](EqParams& p) { p.midGainDb = 6.0f; }), 0.01},
        {"mid bell swept across the tone", 500.0, with([](EqParams& p) {
             p.midFreq = 100.0f;
             p.midGainDb = 6.0f;
         }),
            with([](EqParams& p) {
                p.midFreq = 8000.0f;
                p.midGainDb = 6.0f;
            }),
            0.01},
        {"low shelf from -40 to +6 dB", 100.0, with([](EqParams& p) { p.lowGainDb = -40.0f; }),
            with([](EqParams& p) { p.lowGainDb = 6.0f; }), 0.01},
        {"high shelf from +6 to -40 dB", 5000.0, with([](EqParams& p) { p.highGainDb = 6.0f; }),
            with([](EqParams& p) { p.highGainDb = -40.0f; }), 0.01},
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
            s.update(c.smoothedParams(), fs, block);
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
        EXPECT_LT(meter.worst(), sw.bound * amplitude) << sw.what;
    }
}

namespace {

enum class Band { low, mid, high };

Param<float>& gainOf(EqControls& c, Band band)
{
    return band == Band::low ? c.lowGainDb : (band == Band::mid ? c.midGainDb : c.highGainDb);
}

// The strip's loop over a sine while one band's gain jumps, 0.2 s in: the largest departure
// of the output from a pure sinusoid from 0.1 s on. With `glide` the stack glides each
// block's change over the block, as the strip has it; without, it applies it at once.
double departureOnJump(Band band, float from, float to, double hz, int block, bool glide)
{
    constexpr float fs = 48000.0f;
    constexpr double amplitude = 0.3;
    EqControls c;
    gainOf(c, band).reset(from);
    EqStack s = stackFor(c.smoothedParams(), fs);
    ClickMeter meter(hz, fs);
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    long frame = 0;
    const int blocks = static_cast<int>(0.6 * fs) / block;
    for (int b = 0; b < blocks; ++b) {
        if (b == blocks / 3)
            gainOf(c, band).set(to);
        c.beginBlock(block);
        s.update(c.smoothedParams(), fs, glide ? block : 0);
        for (std::size_t i = 0; i < l.size(); ++i, ++frame)
            l[i] = r[i] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * static_cast<double>(frame) / fs));
        s.processBlock(l.data(), r.data(), block);
        for (std::size_t i = 0; i < l.size(); ++i)
            if (b >= blocks / 6)
                meter.add(l[i]);
    }
    return meter.worst() / amplitude;
}

} // namespace

// Jumps of each band, as a row or a recalled scene makes them, at several block sizes. On a
// low tone, where a jumping high shelf clicked loudest, a click shows as itself: gliding, the
// output departs from a pure tone by under 2 % of its amplitude. On a tone inside the band the
// output also follows the gain's own movement, which in 512-frame blocks takes the whole jump
// in one block: under 5 %. Applied at once, the same jumps click far beyond that.
TEST(EqStack, JumpingBandsGlideWithoutAClick)
{
    struct Jump {
        const char* what;
        Band band;
        float from, to; // dB
        double bandHz; // a tone inside the band
    };
    const Jump jumps[] = {
        {"HIGH 0 to -40 dB", Band::high, 0.0f, -40.0f, 5000.0},
        {"HIGH +6 to 0 dB", Band::high, 6.0f, 0.0f, 5000.0},
        {"HIGH -40 to +6 dB", Band::high, -40.0f, 6.0f, 5000.0},
        {"MID 0 to -40 dB", Band::mid, 0.0f, -40.0f, 1000.0},
        {"MID +6 to 0 dB", Band::mid, 6.0f, 0.0f, 1000.0},
        {"MID -40 to +6 dB", Band::mid, -40.0f, 6.0f, 1000.0},
        {"LOW 0 to -40 dB", Band::low, 0.0f, -40.0f, 100.0},
        {"LOW +6 to 0 dB", Band::low, 6.0f, 0.0f, 100.0},
        {"LOW -40 to +6 dB", Band::low, -40.0f, 6.0f, 100.0},
    };
    double worstAtOnce = 0.0;
    for (const Jump& j : jumps) {
        for (const double hz : {220.0, j.bandHz}) {
            for (const int block : {64, 256, 512}) {
                const double glided = departureOnJump(j.band, j.from, j.to, hz, block, true);
                EXPECT_LT(glided, hz == 220.0 ? 0.02 : 0.05) << j.what << " on " << hz << " Hz in blocks of " << block;
                worstAtOnce = std::max(worstAtOnce, departureOnJump(j.band, j.from, j.to, hz, block, false));
            }
        }
    }
    EXPECT_GT(worstAtOnce, 0.5) << "the meter would not see the clicks of jumping coefficients";
}

// A band that glided away and back to 0 dB keeps its cookbook form only while its state dies
// away; then it is the identity again, the shelves are skipped and the output is, bit for
// bit, that of a stack that never moved. Leaving 0 dB again is exactly as clean as the first
// time.
TEST(EqStack, ABandBackAtZeroEndsAsTheUntouchedIdentity)
{
    constexpr float fs = 48000.0f;
    constexpr int block = 256;
    const EqParams flat {.hpFreq = 40.0f, .lpFreq = 15000.0f};
    EqParams away = flat;
    away.midFreq = 200.0f;
    away.midGainDb = 6.0f;
    away.lowGainDb = -40.0f;
    away.highGainDb = -40.0f;
    const auto music = jorv::test::noise(1.0, 17, 48000, 0.5f, 2);
    EqStack still = stackFor(flat, fs);
    EqStack moved = stackFor(flat, fs);
    std::vector<float> stillL = music.channels[0], stillR = music.channels[1];
    std::vector<float> movedL = stillL, movedR = stillR;
    const int blocks = static_cast<int>(stillL.size()) / block;
    int firstSame = -1; // the first block after the return from which both agree
    for (int b = 0; b < blocks; ++b) {
        const EqParams& p = (b >= 20 && b < 60) || b >= 150 ? away : flat;
        still.update(b >= 150 ? away : flat, fs, block);
        moved.update(p, fs, block);
        const auto at = static_cast<std::size_t>(b * block);
        still.processBlock(stillL.data() + at, stillR.data() + at, block);
        moved.processBlock(movedL.data() + at, movedR.data() + at, block);
        const auto same = [&] {
            for (std::size_t i = at; i < at + block; ++i)
                if (stillL[i] != movedL[i] || stillR[i] != movedR[i])
                    return false;
            return true;
        }();
        if (b == 61)
            EXPECT_TRUE(moved.shelvesActive) << "the shelves still settle just after the glide back";
        if (b >= 61 && b < 150) {
            if (same && firstSame < 0)
                firstSame = b;
            if (firstSame >= 0)
                ASSERT_TRUE(same) << "block " << b << " after agreeing from block " << firstSame;
        }
        if (b == 149) {
            EXPECT_FALSE(moved.shelvesActive);
            EXPECT_EQ(moved.mid.b0, 1.0);
            EXPECT_EQ(moved.mid.a1, 0.0);
        }
        if (b >= 150)
            ASSERT_TRUE(same) << "leaving 0 dB again differs from the first time, block " << b;
    }
    EXPECT_GT(firstSame, 61) << "the settling sections were dropped while they still held signal";
    EXPECT_LT(firstSame, 100) << "the sections never settled";
}

// The response at a fixed setting is the one the stack has always had, whether it starts
// there or glides there from elsewhere (the figures were measured before the bands glided);
// a finished glide leaves the very coefficients the setting gets at once.
TEST(EqStack, AFixedSettingKeepsItsResponse)
{
    struct Point {
        double hz;
        double db;
    };
    struct Setting {
        const char* what;
        EqParams p;
        float fs;
        Point points[6];
    };
    const Setting settings[] = {
        {"every section", {80.0f, 0.3f, 9000.0f, 0.2f, 1500.0f, -4.0f, 3.0f, -6.0f}, 48000.0f,
            {{50.0, -8.1722}, {220.0, 1.6254}, {700.0, -1.6822}, {1500.0, -4.3288}, {3200.0, -4.7325},
                {10000.0, -10.3870}}},
        {"deep cuts", {.midFreq = 700.0f, .midGainDb = -40.0f, .lowGainDb = 6.0f, .highGainDb = -40.0f}, 48000.0f,
            {{50.0, 0.9195}, {220.0, -11.2304}, {700.0, -40.8148}, {1500.0, -26.1247}, {3200.0, -30.6843},
                {10000.0, -41.2649}}},
        {"lifts at 44.1 kHz", {.midFreq = 250.0f, .midGainDb = 6.0f, .lowGainDb = -40.0f, .highGainDb = 6.0f}, 44100.0f,
            {{50.0, -40.4014}, {220.0, -14.3208}, {700.0, -1.3927}, {1500.0, 0.4170}, {3200.0, 2.9883},
                {10000.0, 5.3618}}},
    };
    const auto music = jorv::test::noise(0.1, 19, 48000, 0.5f, 2);
    for (const Setting& set : settings) {
        EqStack fresh = stackFor(set.p, set.fs);
        EqStack glided = stackFor(EqParams {.midFreq = 3000.0f, .midGainDb = 4.0f}, set.fs);
        runInBlocks(glided, music);
        glided.update(set.p, set.fs, 256);
        runInBlocks(glided, music);
        // The glide ends on exactly the coefficients the setting has when applied at once.
        for (const auto& [mine, theirs] : {std::pair {&glided.mid, &fresh.mid},
                 std::pair {&glided.lowShelf, &fresh.lowShelf}, std::pair {&glided.highShelf, &fresh.highShelf}}) {
            EXPECT_EQ(mine->b0, theirs->b0) << set.what;
            EXPECT_EQ(mine->b1, theirs->b1) << set.what;
            EXPECT_EQ(mine->b2, theirs->b2) << set.what;
            EXPECT_EQ(mine->a1, theirs->a1) << set.what;
            EXPECT_EQ(mine->a2, theirs->a2) << set.what;
        }
        for (const Point& pt : set.points) {
            EXPECT_NEAR(toDb(sineGain([&](float& l, float& r) { fresh.process(l, r); }, pt.hz, set.fs)), pt.db, 0.01)
                << set.what << " at " << pt.hz << " Hz";
            EXPECT_NEAR(toDb(sineGain([&](float& l, float& r) { glided.process(l, r); }, pt.hz, set.fs)), pt.db, 0.01)
                << set.what << ", glided there, at " << pt.hz << " Hz";
        }
    }
}

// reset() in the middle of a glide puts every band at its goal with an empty state, exactly a
// new stack at that setting; and the next change applies at once, as on a new stack.
TEST(EqStack, ResetEndsAGlideAtItsGoal)
{
    constexpr float fs = 48000.0f;
    const EqParams a {.midGainDb = -12.0f, .highGainDb = 6.0f};
    const EqParams b {.hpFreq = 70.0f, .midFreq = 300.0f, .midGainDb = 6.0f, .lowGainDb = -40.0f};
    const EqParams c {.midFreq = 2000.0f, .midGainDb = -3.0f, .highGainDb = -20.0f};
    const auto first = jorv::test::noise(0.05, 21, 48000, 0.5f, 2);
    const auto second = jorv::test::noise(0.05, 22, 48000, 0.5f, 2);

    EqStack s = stackFor(a, fs);
    runInBlocks(s, first);
    s.update(b, fs, 4800);
    runInBlocks(s, first, 100); // well inside the glide
    ASSERT_TRUE(s.gliding);
    s.reset();
    EqStack atB = stackFor(b, fs);
    EXPECT_EQ(runInBlocks(s, second), runInBlocks(atB, second));

    s.reset();
    s.update(c, fs, 4800);
    EXPECT_FALSE(s.gliding);
    EqStack atC = stackFor(c, fs);
    EXPECT_EQ(runInBlocks(s, second), runInBlocks(atC, second));
}

TEST(EqStack, ProcessingAndUpdatingNeverTouchTheHeap)
{
    EqControls c;
    EqStack s;
    EqStack glided; // as the strip runs it: gliding over each block, a block at a time
    const auto music = jorv::test::noise(0.05, 9, 48000, 0.5f, 2);
    std::vector<float> l = music.channels[0], r = music.channels[1];
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t start = 0; start + 256 <= music.frames(); start += 256) {
            c.midGainDb.set(static_cast<float>(start % 12));
            c.lowGainDb.set(-3.0f);
            c.highGainDb.set(start % 1024 == 0 ? -40.0f : 0.0f);
            c.beginBlock(256);
            s.update(c.smoothedParams(), 48000.0f);
            for (std::size_t n = start; n < start + 256; ++n) {
                float fl = music.channels[0][n], fr = music.channels[1][n];
                s.process(fl, fr);
            }
            glided.update(c.smoothedParams(), 48000.0f, 256);
            glided.processBlock(l.data() + start, r.data() + start, 256);
        }
        s.reset();
        glided.reset();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}
