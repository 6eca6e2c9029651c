#include "jorv/stretch/MakeStretcher.h"
#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/stretch/StretchParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using jorv::IStretcher;
using jorv::StretchEngine;
using jorv::StretchKey;
using jorv::StretchParams;

TEST(StretchEngine, DisplayNames)
{
    // Raw integers are used so that values on either side of 0 to 3 can be cast to the enum and
    // reach the "?" fallback.
    const struct {
        int value;
        const char* name;
    } cases[] = {
        {0, "Signalsmith"},
        {1, "Pitch"},
        {2, "Bungee"},
        {3, "RubberBand"},
        {4, "?"},
        {-1, "?"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(jorv::toString(static_cast<StretchEngine>(c.value)), c.name) << c.value;
}

TEST(StretchParams, DefaultsMatchAFreshPlayer)
{
    const StretchParams p;
    EXPECT_EQ(p.engine, StretchEngine::RubberBand);
    EXPECT_EQ(p.tempoRatio, 1.0);
    EXPECT_EQ(p.sigBlock, 4096);
    EXPECT_EQ(p.sigInterval, 1024);
    EXPECT_EQ(p.player, -1);
    EXPECT_EQ(p.rbEngine, 1);
    EXPECT_TRUE(p.rbStereoTog);
    EXPECT_EQ(p.rbPitchQuality, 1);
}

TEST(StretchParams, EqualityIgnoresOnlyThePlayer)
{
    StretchParams a;
    StretchParams b;
    b.player = 17;
    EXPECT_TRUE(a == b) << "records differing only in player are equal";

    // Every other field takes part.
    const std::vector<std::pair<std::string, void (*)(StretchParams&)>> changes = {
        {"engine", [](StretchParams& p) { p.engine = StretchEngine::Pitch; }},
        {"tempoRatio", [](StretchParams& p) { p.tempoRatio = 1.5; }},
        {"pitchRatio", [](StretchParams& p) { p.pitchRatio = 2.0; }},
        {"rateRatio", [](StretchParams& p) { p.rateRatio = 0.5; }},
        {"sigBlock", [](StretchParams& p) { p.sigBlock = 2048; }},
        {"sigInterval", [](StretchParams& p) { p.sigInterval = 512; }},
        {"sigTonality", [](StretchParams& p) { p.sigTonality = 8000.0f; }},
        {"sigFormant", [](StretchParams& p) { p.sigFormant = 1.0f; }},
        {"sigFormantComp", [](StretchParams& p) { p.sigFormantComp = true; }},
        {"sigFormantBase", [](StretchParams& p) { p.sigFormantBase = 100.0f; }},
        {"bungeeHop", [](StretchParams& p) { p.bungeeHop = 1; }},
        {"rbEngine", [](StretchParams& p) { p.rbEngine = 0; }},
        {"rbWindow", [](StretchParams& p) { p.rbWindow = 2; }},
        {"rbSmoothing", [](StretchParams& p) { p.rbSmoothing = true; }},
        {"rbStereoTog", [](StretchParams& p) { p.rbStereoTog = false; }},
        {"rbTransients", [](StretchParams& p) { p.rbTransients = 2; }},
        {"rbDetector", [](StretchParams& p) { p.rbDetector = 1; }},
        {"rbPhase", [](StretchParams& p) { p.rbPhase = 1; }},
        {"rbPitchQuality", [](StretchParams& p) { p.rbPitchQuality = 2; }},
        {"rbFormantOn", [](StretchParams& p) { p.rbFormantOn = true; }},
        {"rbFormantScale", [](StretchParams& p) { p.rbFormantScale = 0.5f; }},
    };
    for (const auto& [name, change] : changes) {
        // Each round starts from defaults, so exactly one field differs from a. A new entry must
        // therefore set something other than the default: rbStereoTog starts true, so its entry
        // clears it.
        StretchParams c;
        change(c);
        EXPECT_FALSE(a == c) << name;
    }
}

// Equality follows floating-point rules rather than comparing bytes. Code that uses == to spot
// changed settings will see a change every time while a field holds NaN.
TEST(StretchParams, NaNIsUnequalEvenToItself)
{
    StretchParams p;
    p.sigTonality = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(p == p);
}

// The ratio is source frames used per output frame. With pitch 2 and tempo 0.5 the resampler gives
// 2 / 0.5 = 4, and the spectral engine gives 1 / 0.5 = 2. The last row keeps the sign, 1 / -2 =
// -0.5, so the guard against tiny tempos must not swallow ordinary negative ones.
TEST(StretchParams, SourcePerOutputFrame)
{
    const struct {
        StretchEngine engine;
        double pitch;
        double tempo;
        double expected;
    } cases[] = {
        {StretchEngine::Pitch, 2.0, 0.5, 4.0}, // the resampler reads pitch / tempo
        {StretchEngine::Signalsmith, 2.0, 0.5, 2.0}, // others read 1 / tempo
        {StretchEngine::RubberBand, 1.0, 0.0, 1.0}, // a tempo of 0 counts as 1
        {StretchEngine::Pitch, 3.0, 5e-10, 3.0}, // so does one below 1e-9
        {StretchEngine::Signalsmith, 1.0, -2.0, -0.5},
    };
    for (const auto& c : cases) {
        StretchParams p;
        p.engine = c.engine;
        p.pitchRatio = c.pitch;
        p.tempoRatio = c.tempo;
        EXPECT_DOUBLE_EQ(jorv::sourcePerOutputFrame(p), c.expected) << static_cast<int>(c.engine) << " " << c.tempo;
    }
}

TEST(StretchKey, KeyForFoldsEnginesAndPacksBlockAndHop)
{
    StretchParams p;
    p.sigBlock = 2048;
    p.sigInterval = 512;

    p.engine = StretchEngine::Signalsmith;
    const StretchKey k0 = IStretcher::keyFor(48000, p);
    EXPECT_EQ(k0.rate, 48000u);
    EXPECT_EQ(k0.engine, 0);
    // The hop fills the upper 32 bits and the block the lower: 512 * 2^32 + 2048 = 2199023257600.
    EXPECT_EQ(k0.shape, (std::int64_t {512} << 32) | 2048);

    // The value 9 shows that folding also covers numbers outside the named engines: whatever is
    // not the resampler gets engine 0.
    for (StretchEngine e : {StretchEngine::Bungee, StretchEngine::RubberBand, static_cast<StretchEngine>(9)}) {
        p.engine = e;
        EXPECT_EQ(IStretcher::keyFor(48000, p), k0) << static_cast<int>(e) << " plays through the spectral engine";
    }

    // Tempo, pitch and formant are not in the key; the hop and the rate are.
    p.engine = StretchEngine::Signalsmith;
    p.tempoRatio = 3.0;
    p.pitchRatio = 0.5;
    p.sigFormant = 4.0f;
    EXPECT_EQ(IStretcher::keyFor(48000, p), k0);
    p.sigInterval = 256;
    EXPECT_NE(IStretcher::keyFor(48000, p), k0);
    // The hop goes back to 512 first, so that the rate is the only difference left in the next
    // comparison.
    p.sigInterval = 512;
    EXPECT_NE(IStretcher::keyFor(44100, p), k0);

    // The resampler's key ignores the block and hop.
    p.engine = StretchEngine::Pitch;
    const StretchKey k1 = IStretcher::keyFor(48000, p);
    EXPECT_EQ(k1.engine, 1);
    EXPECT_EQ(k1.shape, -1);
    // Neither value would suit a spectral engine, yet the resampler's key must stay the same, or
    // moving an unused setting would force a new stretcher.
    p.sigBlock = 123;
    p.sigInterval = -5;
    EXPECT_EQ(IStretcher::keyFor(48000, p), k1);
}

TEST(StretchKey, NegativeBlockSettingsKeepTheirOwnBits)
{
    // "0 or less: follow the rate" must not collide with another explicit setting.
    StretchParams a;
    // Block -1 with hop 0 is set against block 0 with hop -1. Widening a negative block to 64 bits
    // with its sign would fill the upper half with ones and hide the hop, so the block has to be
    // cut to 32 bits before packing.
    a.engine = StretchEngine::Signalsmith;
    a.sigBlock = -1;
    a.sigInterval = 0;
    StretchParams b = a;
    b.sigBlock = 0;
    b.sigInterval = -1;
    EXPECT_NE(IStretcher::keyFor(48000, a), IStretcher::keyFor(48000, b));
    EXPECT_EQ(IStretcher::keyFor(48000, a).shape & 0xffffffff, 0xffffffff);
}

namespace {

// A stretcher that records what it is fed: a fixed latency of `latency` output frames at
// tempo ratio 1, taking at most `chunk` frames per process call.
class RecordingStretcher : public IStretcher {
public:
    int latency = 1000;
    int chunk = 4096;
    int primed = 0;
    // Grows by what process takes and falls only on reset, since retrieve hands nothing out.
    int pending = 0;
    int calls = 0;
    bool nonSilentInput = false;

    StretchKey key() const override { return {}; }
    unsigned dstRate() const override { return 48000; }
    void reset() override { pending = 0; }
    void prime(float*, float*, int frames) override { primed = frames; }
    void applyRuntime(const StretchParams&) override { }
    int samplesRequired() const override { return 1; }
    int available() const override { return 0; }
    int preferredStartPad() const override { return latency / 2; }
    // Taking the remainder rather than halving again keeps the sum exact for odd values: 1001
    // splits into 500 and 501.
    int startDelay() const override { return latency - latency / 2; }
    int outputFramesFor(int source) const override { return source; }
    int sourceFramesFor(int output) const override { return output; }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return pending; }
    int process(const float* l, const float* r, int frames, bool) override
    {
        // Calls that take nothing count too, which is how the test with chunk 0 sees a single
        // attempt.
        ++calls;
        for (int i = 0; i < frames; ++i)
            if (l[i] != 0.0f || r[i] != 0.0f)
                nonSilentInput = true;
        const int taken = std::min(frames, chunk);
        pending += taken;
        return taken;
    }
    int retrieve(float*, float*, int) override { return 0; }
};

} // namespace

TEST(PrimeForPool, FeedsSilenceUntilTheWholeLatencyIsHeld)
{
    RecordingStretcher s;
    // At 700 frames a call, fourteen calls hold 9800 and the last may offer only 200. Offering a
    // full buffer each time would end at 10500 and fail the exact check below.
    s.latency = 10000;
    s.chunk = 700;
    std::vector<float> l(4096, 0.5f), r(4096, -0.5f); // scratch: contents are overwritten
    jorv::primeForPool(s, l.data(), r.data(), 4096);
    EXPECT_EQ(s.primed, 4096);
    EXPECT_EQ(s.latencyOutputFrames(), 10000) << "base latency: output frames of the start pad plus the delay";
    EXPECT_EQ(s.pendingSourceFrames(), 10000);
    // The scratch buffers began at 0.5 and -0.5, so feeding them without clearing them first would
    // show up here.
    EXPECT_FALSE(s.nonSilentInput);
}

// With chunk 0 the held amount never nears the latency of 1000, so a loop that waited only for
// that total would never end. A call that takes nothing has to end the priming.
TEST(PrimeForPool, StopsWhenTheStretcherTakesNothing)
{
    RecordingStretcher s;
    s.chunk = 0;
    std::vector<float> l(64), r(64);
    jorv::primeForPool(s, l.data(), r.data(), 64);
    EXPECT_EQ(s.calls, 1);
}

// One null channel is enough to refuse the work, and the refusal comes before prime, not just
// before the first process call.
TEST(PrimeForPool, NullBuffersOrNoFramesLeaveTheStretcherUntouched)
{
    std::vector<float> buf(16);
    const struct {
        float* l;
        float* r;
        int frames;
    } cases[] = {
        {nullptr, buf.data(), 16},
        {buf.data(), nullptr, 16},
        {buf.data(), buf.data(), 0},
        {buf.data(), buf.data(), -4},
    };
    for (const auto& c : cases) {
        RecordingStretcher s;
        jorv::primeForPool(s, c.l, c.r, c.frames);
        EXPECT_EQ(s.primed, 0);
        EXPECT_EQ(s.calls, 0);
    }
}
