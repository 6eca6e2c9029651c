/*
 * Drives the master chain with impulses, constants, sines and noise, and checks the sound, the
 * meters and the internal state it leaves. Many tests build a Master, which owns a state and a
 * prepared chain, set parameters on the state and push signal through run(), which calls
 * beginBlock, runDucker, addSendReturns and processMaster in that order for each block. The
 * chain's state carries over from one run() to the next on the same Master, so a test can change a
 * setting between runs and watch ramps, fades and tails. Tests that need one stage alone call the
 * chain directly.
 */
#include "jorv/engine/MasterChain.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using jorv::MasterChain;
using jorv::MasterState;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Both sides start at the same length and size() reads the left one, so code that resizes or
// appends must treat both sides alike.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n = 0, float v = 0.0f)
        : l(n, v)
        , r(n, v)
    {
    }
    std::size_t size() const { return l.size(); }
};

Stereo noise(std::size_t frames, float amplitude, std::uint32_t seed)
{
    const auto a = jorv::test::noise(static_cast<double>(frames) / 48000.0, seed, 48000, amplitude, 2);
    Stereo s;
    s.l = a.channels[0];
    s.r = a.channels[1];
    // The length went to the fixture in seconds and may come back rounded; resizing forces the
    // exact frame count and pads with zeros if it is short.
    s.l.resize(frames);
    s.r.resize(frames);
    return s;
}

Stereo sine(std::size_t frames, double hz, double rate, float amplitude)
{
    Stereo s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s.l[i] = s.r[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * i / rate));
    return s;
}

// One engine's worth of master: the state, the chain, and a block loop that calls the
// chain in the engine's order.
struct Master {
    std::unique_ptr<MasterState> state = std::make_unique<MasterState>();
    std::unique_ptr<MasterChain> chain = std::make_unique<MasterChain>();
    double rate;
    double bpm = 124.0;
    // Takes the gains of the current block from runDucker, written from index 0 each time, so
    // after run() it holds the last block's gains. Its size makes maxBlock the longest block run()
    // may be given. run() collects the gains but does not multiply the bus by them.
    std::vector<float> duck;

    explicit Master(double sampleRate = 48000.0, int maxBlock = 1024)
        : rate(sampleRate)
        , duck(static_cast<std::size_t>(maxBlock), 0.0f)
    {
        chain->prepare(sampleRate, maxBlock);
    }

    // A neutral chain: unity volume, so what goes in comes out delayed and unchanged.
    Master& unity()
    {
        // reset puts the value in place without a ramp, so the first frame is already at unity;
        // set would glide there over the next frames.
        state->masterVolume.reset(1.0f);
        return *this;
    }

    // A null signal means a missing input and reaches the chain as null pointers, except that a
    // missing bus becomes silence. The bus is resized to the run, but the other signals are read
    // through raw pointers and must hold at least as many frames as the run.
    struct Inputs {
        const Stereo* bus = nullptr;
        const Stereo* aux = nullptr;
        const Stereo* delaySend = nullptr;
        const Stereo* reverbSend = nullptr;
        const Stereo* key = nullptr;
        // When false, the chain gets null recording pointers and the copy handed back through rec
        // stays all zeros.
        bool record = true;
    };

    // Runs the whole signal through in blocks of `block`; returns the output, and the
    // recording copy in `rec`.
    Stereo run(const Inputs& in, std::size_t frames, int block, Stereo* rec = nullptr)
    {
        // The chain works in place, so the bus is copied first and the caller's signal can be used
        // again. The resize cuts a longer bus and pads a shorter one with zeros.
        Stereo out = in.bus ? *in.bus : Stereo(frames);
        out.l.resize(frames);
        out.r.resize(frames);
        Stereo recording(frames, 0.0f);
        for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block)) {
            // The last block takes the remainder: 3000 frames in blocks of 256 make eleven full
            // blocks and one of 184.
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - at));
            // Null is tested before the offset is added, since null plus a non-zero offset would
            // no longer look like a missing input from the second block on.
            auto ptr = [at](const Stereo* s, bool left) -> const float* {
                return s == nullptr ? nullptr : (left ? s->l.data() : s->r.data()) + at;
            };
            // beginBlock comes first so that the stages after it work with this block's settings.
            // The returns are mixed into the bus before processMaster, which is why they pass the
            // limiter and reach the recording.
            chain->beginBlock(*state, n, bpm);
            chain->runDucker(*state, ptr(in.key, true), ptr(in.key, false), duck.data(), n);
            chain->addSendReturns(*state, ptr(in.delaySend, true), ptr(in.delaySend, false), ptr(in.reverbSend, true),
                ptr(in.reverbSend, false), out.l.data() + at, out.r.data() + at, n);
            chain->processMaster(*state, out.l.data() + at, out.r.data() + at, ptr(in.aux, true), ptr(in.aux, false), n,
                in.record ? recording.l.data() + at : nullptr, in.record ? recording.r.data() + at : nullptr);
        }
        if (rec != nullptr)
            *rec = recording;
        return out;
    }
};

// The right side carries the opposite sign, so swapped or summed sides show up in the result. The
// position is not checked and must lie below the frame count.
Stereo impulse(std::size_t frames, std::size_t at, float value)
{
    Stereo s(frames);
    s.l[at] = value;
    s.r[at] = -value;
    return s;
}

// The comparison is exact: the smallest residue counts as sound, negative zero counts as silence,
// and a NaN is listed because it is unequal to zero.
std::vector<std::size_t> nonZero(const std::vector<float>& v)
{
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            where.push_back(i);
    return where;
}

// The start must lie below the size, or the mean divides by zero. Callers use it to leave out the
// time a filter needs to settle.
float rms(const std::vector<float>& v, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(v.size() - from)));
}

} // namespace

// The look-ahead is twice one millisecond rounded to whole frames: at 44100 Hz, 44.1 rounds to 44
// and gives 88, so the latency is 106. The clipper's 18 frames are the same at each rate. The aux
// ring has to be exactly as long as the latency, because its length is what delays the click to
// match the music.
TEST(MasterChain, LatencyIsLookAheadPlusTheClipper)
{
    struct Case {
        double rate;
        int lookahead;
    };
    for (const Case c : {Case {44100.0, 88}, Case {48000.0, 96}, Case {96000.0, 192}}) {
        MasterChain chain;
        chain.prepare(c.rate, 512);
        EXPECT_EQ(chain.latency(), c.lookahead + 18);
        EXPECT_EQ(chain.auxDelayL.size(), static_cast<std::size_t>(c.lookahead + 18));
        EXPECT_EQ(chain.auxDelayR.size(), chain.auxDelayL.size());
        EXPECT_EQ(chain.auxWriteIndex, 0);
        EXPECT_EQ(chain.sampleRate, c.rate);
    }
}

TEST(MasterChain, ClickLandsWithTheMusicAndNeverInTheRecording)
{
    struct Case {
        double rate;
        int block;
        bool clipOn;
    };
    // The blocks of 256 and 1000 are longer than their rings of 114 and 210 frames, so the write
    // index goes round more than once in a block; those of 1, 37 and 64 are shorter than the ring
    // and leave it part way round.
    const Case cases[] = {
        {48000.0, 256, false}, {48000.0, 37, true}, {44100.0, 64, false}, {96000.0, 1000, true}, {48000.0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block << ", clipper " << c.clipOn);
        const std::size_t frames = 3000, at = 1234;
        // Computed here from the rate rather than asked of the chain. At 48000 Hz it is 96, so the
        // click at 1234 is expected at 1234 + 96 + 18 = 1348.
        const int d = 2 * static_cast<int>(std::lround(0.001 * c.rate));

        // The click alone.
        Master m(c.rate);
        // The latency has to be the same with the clipper on or off, or switching it would shift
        // the music against the click.
        m.unity().state->clipOn.set(c.clipOn);
        const Stereo click = impulse(frames, at, 0.75f);
        Stereo rec;
        const Stereo out = m.run({.aux = &click}, frames, c.block, &rec);
        const auto where = nonZero(out.l);
        // A single non-zero sample shows that the click is delayed and nothing else. This check is
        // fatal because the lines below index where[0].
        ASSERT_EQ(where.size(), 1u);
        EXPECT_EQ(where[0], at + static_cast<std::size_t>(d) + 18);
        EXPECT_EQ(out.l[where[0]], 0.75f);
        EXPECT_EQ(out.r[where[0]], -0.75f);
        EXPECT_TRUE(nonZero(rec.l).empty());
        EXPECT_TRUE(nonZero(rec.r).empty());

        // The music through the chain comes out on the same frame.
        Master music(c.rate);
        music.unity().state->clipOn.set(c.clipOn);
        const Stereo hit = impulse(frames, at, 0.5f);
        const Stereo heard = music.run({.bus = &hit}, frames, c.block, &rec);
        // The peak is sought by magnitude, since processed music may leave small residue of either
        // sign around the hit. For the same reason its level gets a tolerance, while the click is
        // compared exactly.
        const auto peak = std::max_element(heard.l.begin(), heard.l.end(), [](float a, float b) {
            return std::abs(a) < std::abs(b);
        }) - heard.l.begin();
        EXPECT_EQ(static_cast<std::size_t>(peak), where[0]);
        EXPECT_NEAR(heard.l[where[0]], 0.5f, 1e-6f);
        EXPECT_EQ(rec.l, heard.l); // no click: the copy is the output
    }
}

// run() hands over both sides of a signal, so a one-sided click needs its own loop. Were the left
// side played alone, the click would show at 10 + 114 = 124, well inside the 600 frames.
TEST(MasterChain, MissingAuxSideFeedsSilence)
{
    Master m;
    m.unity();
    const std::size_t frames = 600;
    const Stereo click = impulse(frames, 10, 1.0f);
    Stereo out(frames);
    for (int b = 0; b < 3; ++b) {
        const std::size_t at = static_cast<std::size_t>(b) * 200;
        m.chain->beginBlock(*m.state, 200, 120.0);
        m.chain->processMaster(
            *m.state, out.l.data() + at, out.r.data() + at, click.l.data() + at, nullptr, 200, nullptr, nullptr);
    }
    EXPECT_TRUE(nonZero(out.l).empty());
    EXPECT_TRUE(nonZero(out.r).empty());
}

TEST(MasterChain, RecordingCopyIsTakenBeforeTheClickAndClamped)
{
    Master m;
    m.unity();
    // With the limiter off, the 1.3 gets as far as the final clamp, which is what this test looks
    // at.
    m.state->limitOn.set(false);
    m.state->limitGain.reset(1.0f);
    const std::size_t frames = 1024;
    const Stereo loud(frames, 1.3f);
    const Stereo click = impulse(frames, 300, 0.5f);
    Stereo rec;
    // The click comes out at 300 + 114 = 414, in the second of four blocks. Two decays follow, 1.8
    // * 0.92 * 0.92 = 1.52, which is still above the music's own 1.3 and so remains the reading.
    const Stereo out = m.run({.bus = &loud, .aux = &click}, frames, 256, &rec);

    // An output of 1.3 before the clamp is written as 1.0 but the meter reads 1.3; with
    // the click on top, 1.8.
    for (std::size_t i = 200; i < frames; ++i) {
        // Comparing starts at 200 because the first 114 frames are the silence of the delay lines.
        // out.r is left out: the click is negative on that side and takes it down to 0.8 at frame
        // 414.
        ASSERT_EQ(out.l[i], 1.0f) << i;
        ASSERT_EQ(rec.l[i], 1.0f) << i;
        ASSERT_EQ(rec.r[i], 1.0f) << i;
    }
    // The click (1.8 with the music) landed two blocks before the last; the music holds 1.3 throughout.
    EXPECT_NEAR(m.state->outPeak.get(), 1.8f * 0.92f * 0.92f, 1e-5f);
    Stereo rec2;
    Master n;
    n.unity().state->limitOn.set(false);
    // One block of 512 contains the click's arrival at 414, so no later block lets the meter fall
    // and it reads the full 1.8.
    n.run({.bus = &loud, .aux = &click}, 512, 512, &rec2);
    EXPECT_NEAR(n.state->outPeak.get(), 1.8f, 1e-5f);

    // The copy is written only when both sides are given.
    Master one;
    // The clamp keeps the chain from writing a 7.0 itself, so finding it intact proves that the
    // one-sided copy was not written.
    Stereo bus(256, 0.25f), r(256, 7.0f);
    one.chain->beginBlock(*one.state, 256, 120.0);
    one.chain->processMaster(*one.state, bus.l.data(), bus.r.data(), nullptr, nullptr, 256, r.l.data(), nullptr);
    EXPECT_EQ(r.l, std::vector<float>(256, 7.0f));
}

// The meter keeps the larger of the block's own peak and the old reading times 0.92. The fall
// therefore shows in the first block whose output is silent, where 1.3 becomes 1.196. The three
// runs share one chain and depend on their order.
TEST(MasterChain, OutPeakFallsByItsDecayPerBlock)
{
    Master m;
    m.unity().state->limitOn.set(false);
    const Stereo loud(2000, 1.3f);
    m.run({.bus = &loud}, 2000, 500);
    ASSERT_NEAR(m.state->outPeak.get(), 1.3f, 1e-6f);
    m.run({}, 256, 256); // the chain's delay lines still hold the loud music
    EXPECT_NEAR(m.state->outPeak.get(), 1.3f, 1e-6f);
    m.run({}, 256, 256);
    EXPECT_NEAR(m.state->outPeak.get(), 1.3f * 0.92f, 1e-6f);
}

// Exact equality with the centred chain shows that the filter is skipped on both sides of the
// centre, not run with its cutoffs wide open, which would already alter the samples.
TEST(MasterChain, FilterIsBypassedNearCentre)
{
    const Stereo music = noise(4096, 0.3f, 5);
    Master centre;
    centre.unity();
    const Stereo reference = centre.run({.bus = &music}, 4096, 256);
    for (float pos : {0.019f, -0.019f}) {
        Master m;
        m.unity().state->filterPos.reset(pos);
        const Stereo out = m.run({.bus = &music}, 4096, 256);
        EXPECT_FALSE(m.chain->filterActive);
        EXPECT_EQ(out.l, reference.l);
        EXPECT_EQ(out.r, reference.r);
    }
}

TEST(MasterChain, FilterSweepsFromItsEnds)
{
    // The sign of the position picks the filter that moves, and the other one stays parked at its
    // end: the high-pass at 20 Hz here, the low-pass at 20000 Hz for positive positions.
    const auto lowPass = jorv::masterFilterSetting(-1.0f, 0.5f);
    EXPECT_TRUE(lowPass.active);
    EXPECT_NEAR(lowPass.params.lpFreq, 80.0f, 1e-3f);
    EXPECT_EQ(lowPass.params.lpRes, 0.5f);
    EXPECT_EQ(lowPass.params.hpFreq, 20.0f);
    EXPECT_EQ(lowPass.params.hpRes, 0.0f);
    const auto highPass = jorv::masterFilterSetting(1.0f, 0.2f);
    EXPECT_NEAR(highPass.params.hpFreq, 8000.0f, 1e-2f);
    EXPECT_EQ(highPass.params.hpRes, 0.2f);
    EXPECT_EQ(highPass.params.lpFreq, 20000.0f);
    // Values out of range are held at the ends, so -5 gives the same 80 Hz as -1 and a resonance
    // of 7 becomes 1. A NaN position has no nearest end and must switch the filter off.
    const auto beyond = jorv::masterFilterSetting(-5.0f, 7.0f);
    EXPECT_NEAR(beyond.params.lpFreq, 80.0f, 1e-3f);
    EXPECT_EQ(beyond.params.lpRes, 1.0f);
    EXPECT_FALSE(jorv::masterFilterSetting(kNaN, 0.5f).active);

    // And it sounds like it: at -1 the highs go, at +1 the lows.
    struct Case {
        float pos;
        double passHz, stopHz;
    };
    // (The stack's fixed 20 Hz high-pass and 20 kHz low-pass stay in, so the pass tones sit
    // between them.)
    for (const Case c : {Case {-1.0f, 40.0, 1000.0}, Case {1.0f, 14000.0, 1000.0}}) {
        auto level = [&](double hz) {
            // Each tone gets a fresh chain, so no filter state passes from one to the next. One
            // second is played and the level is taken over its second half, after the filter has
            // settled.
            Master m;
            m.unity().state->filterPos.reset(c.pos);
            m.state->filterRes.reset(0.0f);
            const Stereo s = sine(48000, hz, 48000.0, 0.25f);
            return rms(m.run({.bus = &s}, 48000, 256).l, 24000);
        };
        const float pass = level(c.passHz);
        const float stop = level(c.stopHz);
        // A sine of amplitude 0.25 has an RMS of 0.177. The pass tone must keep a quarter of that,
        // 0.044, and the stop tone must lie about 30 dB below the pass tone.
        EXPECT_GT(pass, 0.25f * 0.7071f * 0.25f) << c.pos;
        EXPECT_LT(stop, pass * 0.03f) << c.pos;
    }
}

TEST(MasterChain, DuckerFollowsTheKeyAndKeepsItsMeters)
{
    Master m;
    // Ratio 20 with a fast attack: a full-scale key settles near -16 dB of ducking
    // (threshold -17, slope 0.95).
    m.state->scAttackMs.reset(0.1f);
    const std::size_t frames = 4800;
    Stereo key(frames, 0.0f);
    // The left side holds full scale for 2400 frames, and in the last one the right side jumps to
    // -1.5. This shows that the level is the larger magnitude of the two sides, not the left side
    // or a signed maximum.
    for (std::size_t i = 0; i < 2400; ++i) {
        key.l[i] = 1.0f;
        key.r[i] = (i == 2399) ? -1.5f : 0.2f;
    }
    m.chain->beginBlock(*m.state, 2400, 124.0);
    std::vector<float> duck(2400, -1.0f);
    m.chain->runDucker(*m.state, key.l.data(), key.r.data(), duck.data(), 2400);
    // Frame 2398 is the last steady one. The key at 0 dB lies 17 dB over the threshold, and 17 *
    // 0.95 = 16.15 dB of ducking is a gain of about 0.156.
    EXPECT_NEAR(20.0f * std::log10(duck[2398]), -0.95f * 17.0f, 0.05f);
    EXPECT_LT(duck.back(), duck[2398]); // the louder last frame ducks deeper
    EXPECT_LT(duck.front(), 1.0f);
    EXPECT_FLOAT_EQ(m.state->scKeyPeak.get(), 1.5f);
    EXPECT_EQ(m.state->scGain.get(), duck.back());
    EXPECT_EQ(m.state->scGainMin.get(), *std::min_element(duck.begin(), duck.end()));
    EXPECT_FLOAT_EQ(m.state->scKeyHold.get(), 1.5f);

    // Silence: the gain recovers with the release and the hold decays over 150 ms.
    m.chain->beginBlock(*m.state, 2400, 124.0);
    m.chain->runDucker(*m.state, key.l.data() + 2400, key.r.data() + 2400, duck.data(), 2400);
    EXPECT_GT(duck.back(), duck.front());
    EXPECT_EQ(m.state->scKeyPeak.get(), 0.0f);
    // After 2400 of the 7200 frames that make up 150 ms, the hold is 1.5 * exp(-1/3), about 1.075.
    EXPECT_NEAR(m.state->scKeyHold.get(), 1.5f * std::exp(-2400.0f / (0.15f * 48000.0f)), 1e-6f);

    // An empty block: no key, unity gains; the hold stays.
    const float held = m.state->scKeyHold.get();
    // With zero frames there is no last gain and no minimum to report, so the meters need values
    // of their own. The hold stays because a decay over no time is a factor of one.
    m.chain->runDucker(*m.state, nullptr, nullptr, duck.data(), 0);
    EXPECT_EQ(m.state->scKeyPeak.get(), 0.0f);
    EXPECT_EQ(m.state->scGain.get(), 1.0f);
    EXPECT_EQ(m.state->scGainMin.get(), 1.0f);
    EXPECT_EQ(m.state->scKeyHold.get(), held);

    // Switched off: unity at once, no envelope, but the key is still metered.
    m.state->sidechainOn.set(false);
    // The loud half of the key is played again, so the unity gains must come from the switch and
    // not from a silent key.
    m.chain->beginBlock(*m.state, 2400, 124.0);
    m.chain->runDucker(*m.state, key.l.data(), key.r.data(), duck.data(), 2400);
    EXPECT_EQ(duck, std::vector<float>(2400, 1.0f));
    EXPECT_EQ(m.chain->sidechain.gainDb, 0.0f);
    EXPECT_EQ(m.state->scGainMin.get(), 1.0f);
    EXPECT_FLOAT_EQ(m.state->scKeyPeak.get(), 1.5f);
}

TEST(MasterChain, DuckerTakesANonFiniteKeyAsSilence)
{
    Master m;
    std::vector<float> l(256, kNaN), r(256, 0.0f), duck(256);
    l[7] = kInf;
    m.chain->beginBlock(*m.state, 256, 124.0);
    m.chain->runDucker(*m.state, l.data(), r.data(), duck.data(), 256);
    // The lower bound is strict, because an infinite level taken at face value could drive the
    // gain to zero and mute what is ducked.
    for (float g : duck)
        ASSERT_TRUE(std::isfinite(g) && g > 0.0f && g <= 1.0f);
    EXPECT_TRUE(std::isfinite(m.state->scKeyPeak.get()));
    EXPECT_TRUE(std::isfinite(m.state->scKeyHold.get()));
}

TEST(MasterChain, CompressorStartsOnFadesOutAndThenCostsNothing)
{
    Master m;
    m.unity();
    // Switched on before the first beginBlock, so there is no earlier off state to fade from.
    m.state->compOn.set(true);
    m.state->compThresholdDb.reset(-30.0f);
    m.state->compRatio.reset(10.0f);
    m.state->compAttackMs.reset(0.1f);
    m.state->limitCeilingDb.reset(0.0f);
    // A constant 0.5 is about -6 dB, 24 dB over the threshold. Ratio 10 leaves a tenth of that, so
    // the reduction heads for 21.6 dB, well past the 10 dB asked for below. The limiter's ceiling
    // at 0 dB leaves this level alone.
    const Stereo music(48000, 0.5f);
    m.run({.bus = &music}, 256, 256);
    // Enabled from the start: fully on from the first frame.
    EXPECT_EQ(m.chain->compressor.onRamp, 1.0f);
    EXPECT_LT(m.state->compReductionDb.get(), -10.0f);
    EXPECT_EQ(m.state->compReductionDb.get(), m.chain->compressor.gainDb);
    EXPECT_LE(m.state->compReductionMinDb.get(), m.state->compReductionDb.get());

    // Switched off mid-run: 240 frames of fade, then 0 dB and untouched frames.
    m.state->compOn.set(false);
    // 200 frames end inside the 240-frame fade, so the ramp is still above zero. The meter still
    // reads past -10 dB there: it shows the compressor's gain change, not what the fade lets
    // through.
    m.run({.bus = &music}, 200, 200);
    EXPECT_GT(m.chain->compressor.onRamp, 0.0f);
    EXPECT_LT(m.state->compReductionDb.get(), -10.0f);
    m.run({.bus = &music}, 200, 200);
    EXPECT_TRUE(m.chain->compressor.idle());
    // The last 40 frames of the fade fell into the block before, so the meters are read after one
    // more block, which is idle from its first frame.
    m.run({.bus = &music}, 256, 256);
    EXPECT_EQ(m.state->compReductionDb.get(), 0.0f);
    EXPECT_EQ(m.state->compReductionMinDb.get(), 0.0f);
    // Once the fade has left the delay lines, the steady input leaves unchanged.
    const Stereo out = m.run({.bus = &music}, 512, 256);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out.l[i], 0.5f) << i;
}

TEST(MasterChain, MetersOfClipperAndLimiter)
{
    Master m;
    m.unity();
    m.state->clipOn.set(true);
    m.state->clipCeilingDb.reset(-6.0f);
    const Stereo music = sine(9600, 440.0, 48000.0, 1.0f);
    m.run({.bus = &music}, 9600, 256);
    // The sine peaks at 0 dB against a ceiling of -6 dB, so close to 6 dB is cut. The clipper
    // keeps its reduction as a positive number and the state shows it negated, like the other
    // reduction meters.
    EXPECT_LT(m.state->clipReductionDb.get(), -5.0f);
    EXPECT_EQ(m.state->clipReductionDb.get(), -m.chain->clipper.reductionDb);

    // The limiter gets a chain of its own without the clip settings above, which would have taken
    // the peaks down before they reached it.
    Master l;
    l.unity();
    l.state->limitGain.reset(3.98f); // +12 dB into the limiter
    l.run({.bus = &music}, 9600, 256);
    EXPECT_LT(l.state->limitReductionMinDb.get(), -10.0f);
    EXPECT_LE(l.state->limitReductionMinDb.get(), l.state->limitReductionDb.get());
    // The limiter's own minimum restarts after each take.
    EXPECT_EQ(l.chain->limiter.reductionHoldDb, 0.0f);
    const Stereo quiet(256, 0.0f);
    l.run({.bus = &quiet}, 256, 256);
    EXPECT_GT(l.state->limitReductionMinDb.get(), -12.5f);
}

TEST(MasterChain, InputGainAndVolumeRampBetweenBlocks)
{
    Master m;
    m.unity().state->limitOn.set(false);
    const Stereo dc(4096, 0.25f);
    // Fills the delay lines with the constant, so that the next run starts at a steady 0.25.
    m.run({.bus = &dc}, 1024, 256);
    // The ramp shows from frame 0 of the next output and not 114 frames later, so the volume acts
    // after the delay lines. Frame i - 1 has taken i steps: the first is already 1/256 of the way,
    // and frame 255 arrives at 0.125.
    m.state->masterVolume.set(0.5f);
    const Stereo out = m.run({.bus = &dc}, 1024, 256);
    // A linear ramp over 256 frames (the block length is below 256), from 1 to 0.5.
    for (int i = 1; i <= 256; ++i)
        ASSERT_NEAR(out.l[static_cast<std::size_t>(i - 1)], 0.25f * (1.0f - 0.5f * i / 256.0f), 1e-6f) << i;
    EXPECT_EQ(out.l[700], 0.125f);
}

TEST(MasterChain, SilentReturnsSleepAndOneSampleWakesThem)
{
    Master m;
    EXPECT_TRUE(m.chain->delayAsleep);
    EXPECT_TRUE(m.chain->reverbAsleep);
    const int n = 256;
    Stereo sends(static_cast<std::size_t>(n), 0.0f);
    Stereo bus = noise(static_cast<std::size_t>(n), 0.1f, 3);
    const Stereo before = bus;
    // set leaves a ramp waiting, and whether it has moved later tells if the returns ran in a
    // block.
    m.state->delayReturn.set(0.5f);
    // The ducker and processMaster are left out so that the bus shows the returns alone. Nothing
    // clears the bus between calls, so whatever the returns add piles up in it and the checks
    // compare it with a snapshot.
    auto block = [&](const float* dl, const float* dr, const float* rl, const float* rr) {
        m.chain->beginBlock(*m.state, n, 124.0);
        m.chain->addSendReturns(*m.state, dl, dr, rl, rr, bus.l.data(), bus.r.data(), n);
    };
    block(sends.l.data(), sends.r.data(), sends.l.data(), sends.r.data());
    EXPECT_EQ(bus.l, before.l);
    EXPECT_EQ(bus.r, before.r);
    EXPECT_EQ(m.state->delayReturn.ramp, 1.0f) << "a sleeping block does not even move the return ramps";

    // One sample on the reverb send wakes the reverb only, and it runs in this very block.
    sends.r[10] = 0.5f;
    block(nullptr, nullptr, sends.l.data(), sends.r.data());
    EXPECT_FALSE(m.chain->reverbAsleep);
    EXPECT_TRUE(m.chain->delayAsleep);
    // The sample sits at index 10 of 256, so 256 - 1 - 10 = 245 silent frames follow it.
    EXPECT_EQ(m.chain->reverb.inputSilentFrames, static_cast<std::uint64_t>(n - 1 - 10));
    EXPECT_LT(m.state->delayReturn.ramp, 1.0f) << "a running block moves both ramps";
    EXPECT_NE(bus.l, before.l) << "the early reflections are back within the block";

    // -0.0 is silence to the sleeping delay; its last sample still wakes it.
    sends.r[10] = 0.0f;
    sends.l[0] = -0.0f;
    block(sends.l.data(), sends.r.data(), nullptr, nullptr);
    EXPECT_TRUE(m.chain->delayAsleep);
    // The last index of the block is the one a scan that stops early would miss. No silent frame
    // follows it, hence the count of zero below.
    sends.l[255] = 0.25f;
    block(sends.l.data(), sends.r.data(), nullptr, nullptr);
    EXPECT_FALSE(m.chain->delayAsleep);
    EXPECT_EQ(m.chain->delay.silentFrames, 0u);

    // With the sends silent both tails die away and both returns fall asleep again; from
    // then on a block leaves the bus alone.
    sends.l[0] = sends.l[255] = 0.0f;
    int blocks = 0;
    // The limit of 4000 blocks, over 21 seconds of audio, ends the loop if a return stays awake;
    // the checks after it then fail instead of the test hanging.
    while ((!m.chain->delayAsleep || !m.chain->reverbAsleep) && blocks < 4000) {
        block(sends.l.data(), sends.r.data(), sends.l.data(), sends.r.data());
        ++blocks;
    }
    EXPECT_TRUE(m.chain->delayAsleep);
    EXPECT_TRUE(m.chain->reverbAsleep);
    // More than ten blocks shows that the tails rang out and were not cut as soon as the sends
    // went silent.
    EXPECT_GT(blocks, 10);
    // This snapshot is taken with both returns asleep, so one more silent block must leave both
    // the bus and the ramp exactly as they are.
    const Stereo settled = bus;
    const float ramp = m.state->reverbReturn.ramp;
    block(sends.l.data(), sends.r.data(), sends.l.data(), sends.r.data());
    EXPECT_EQ(bus.l, settled.l);
    EXPECT_EQ(m.state->reverbReturn.ramp, ramp);
}

TEST(MasterChain, DelayReturnJoinsTheBusBeforeTheChain)
{
    // Synced 1/4 at 120 BPM: 500 ms, 24000 frames; no feedback, flat colour.
    Master m;
    m.unity();
    m.bpm = 120.0;
    // Without feedback there is a single echo, and with the reverb return at zero nothing else
    // should reach the output.
    m.state->delayFeedback.reset(0.0f);
    m.state->delayReturn.reset(0.5f);
    m.state->reverbReturn.reset(0.0f);
    const std::size_t frames = 24600;
    const Stereo send = impulse(frames, 100, 1.0f);
    const Stereo out = m.run({.delaySend = &send}, frames, 256);
    // 100 + 24000 + 114 = 24214, inside the 24600 frames of the run.
    const std::size_t expected = 100 + 24000 + static_cast<std::size_t>(m.chain->latency());
    EXPECT_NEAR(out.l[expected], 0.5f, 1e-6f);
    EXPECT_NEAR(out.r[expected], -0.5f, 1e-6f);
    float elsewhere = 0.0f;
    for (std::size_t i = 0; i < frames; ++i)
        if (i != expected)
            elsewhere = std::max(elsewhere, std::abs(out.l[i]));
    EXPECT_LT(elsewhere, 1e-6f);

    // The return passes the limiter like the music: a loud return is held at the ceiling.
    Master loud;
    loud.unity();
    loud.bpm = 120.0;
    loud.state->delayFeedback.reset(0.0f);
    loud.state->delayReturn.reset(1.5f);
    loud.state->limitCeilingDb.reset(-6.0f);
    // A 4.0 impulse at a return of 1.5 asks for 6.0, more than 21 dB above the ceiling of about
    // 0.5.
    const Stereo big = impulse(frames, 100, 4.0f);
    Stereo rec;
    const Stereo limited = loud.run({.delaySend = &big}, frames, 256, &rec);
    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_LE(std::abs(rec.l[i]), std::pow(10.0f, -6.0f / 20.0f) + 1e-6f) << i;
    EXPECT_LT(loud.state->limitReductionMinDb.get(), -6.0f);
    // The ceiling check would also pass on silence, so this makes sure that the echo did arrive.
    EXPECT_GT(*std::max_element(limited.l.begin(), limited.l.end()), 0.4f);
}

TEST(MasterChain, BeginBlockSetsTheReturnsFromTheControls)
{
    Master m;
    m.bpm = 124.0; // 1/4 straight at 124: 483.87 ms
    m.chain->beginBlock(*m.state, 256, m.bpm);
    // 60000 / 124 = 483.87 ms is about 23225.8 frames; the target is kept as a fraction, not
    // rounded to a whole frame.
    EXPECT_NEAR(m.chain->delay.target, 0.48387097 * 48000.0, 0.05);

    m.state->delayTimeNorm.set(1.0f); // 2 bars, dotted, at 40: 18000 ms held at 8000
    m.state->delayFeel.store(2);
    m.chain->beginBlock(*m.state, 256, 40.0);
    // Eight beats of 1500 ms are 12000 ms, and dotted they are 18000. The hold at 8000 ms leaves
    // 384000 frames.
    EXPECT_NEAR(m.chain->delay.target, 8.0 * 48000.0, 0.5);

    m.state->reverbDamp.reset(1.0f);
    m.state->reverbDecay.reset(1.0f);
    m.chain->beginBlock(*m.state, 256, 124.0);
    // Damping runs against the frequency: full damping gives the lowest cutoff, 1000 Hz, and zero
    // damping the highest, 20000 Hz.
    EXPECT_FLOAT_EQ(m.chain->reverb.lastDampHz, 1000.0f);
    EXPECT_NEAR(m.chain->reverb.lastDecayMs, 8000.0f, 0.01f);
    m.state->reverbDamp.reset(0.0f);
    m.chain->beginBlock(*m.state, 256, 124.0);
    EXPECT_FLOAT_EQ(m.chain->reverb.lastDampHz, 20000.0f);
}

TEST(MasterChain, NothingLeavesUnclampedOrNonFiniteWhateverTheSettings)
{
    // The values near the end of the float range are finite on their own but overflow to infinity
    // in the first larger product, a case that checking the settings for NaN and infinity alone
    // would miss.
    const float odd[] = {kNaN, kInf, -kInf, 3.0e38f, -3.0e38f, -1.0f, 1.0e6f};
    const std::size_t frames = 2048;
    Stereo music = noise(frames, 2.0f, 9);
    // The bad samples fall on both sides and in different blocks, so a chain that has already met
    // one must still give bounded output for the rest of the run.
    music.l[100] = kNaN;
    music.r[101] = kInf;
    music.l[900] = -kInf;
    Stereo sends = noise(frames, 1.0f, 10);
    sends.l[50] = kNaN;
    sends.r[60] = 1.0e30f;
    Stereo aux = noise(frames, 3.0f, 11);
    aux.l[70] = kInf;
    aux.r[80] = kNaN;
    const Stereo key = noise(frames, 1.0f, 12);

    auto check = [&](Master& m, const char* what) {
        Stereo rec;
        const Stereo out = m.run(
            {.bus = &music, .aux = &aux, .delaySend = &sends, .reverbSend = &sends, .key = &key}, frames, 256, &rec);
        for (std::size_t i = 0; i < frames; ++i) {
            // Written as a less-or-equal test so that a NaN fails it too. A fatal check leaves
            // only this lambda, so the loops below go on with the next setting.
            ASSERT_TRUE(std::abs(out.l[i]) <= 1.0f && std::abs(out.r[i]) <= 1.0f) << what << " frame " << i;
            ASSERT_TRUE(std::abs(rec.l[i]) <= 1.0f && std::abs(rec.r[i]) <= 1.0f) << what << " frame " << i;
        }
        for (float d : m.duck)
            ASSERT_TRUE(std::isfinite(d)) << what;
        for (const jorv::AtomicParam<float>* meter : {&m.state->outPeak, &m.state->compReductionDb,
                 &m.state->limitReductionDb, &m.state->clipReductionDb, &m.state->scKeyPeak, &m.state->scGain,
                 &m.state->compReductionMinDb, &m.state->limitReductionMinDb, &m.state->scGainMin, &m.state->scKeyHold})
            ASSERT_TRUE(std::isfinite(meter->get())) << what;
    };

    // The pointers lead into the state passed in, so the list is built anew for each Master, and
    // an index names the same setting in each list. A float setting added to the state is tested
    // here only once it is entered in this list.
    auto params = [](MasterState& s) {
        return std::vector<jorv::Param<float>*> {&s.filterPos, &s.filterRes, &s.delayTimeNorm, &s.delayFeedback,
            &s.delayReturn, &s.delayDrive, &s.delayWow, &s.delayColour.hpHz, &s.delayColour.lpHz,
            &s.delayColour.bell1Hz, &s.delayColour.bell1Db, &s.delayColour.bell2Hz, &s.delayColour.bell2Db,
            &s.reverbSize, &s.reverbDecay, &s.reverbDamp, &s.reverbReturn, &s.reverbPreDelayMs, &s.reverbWidth,
            &s.reverbColour.hpHz, &s.reverbColour.lpHz, &s.reverbColour.bell1Hz, &s.reverbColour.bell1Db,
            &s.reverbColour.bell2Hz, &s.reverbColour.bell2Db, &s.scThresholdDb, &s.scRatio, &s.scAttackMs,
            &s.scReleaseMs, &s.clipDriveDb, &s.clipCeilingDb, &s.clipSoft, &s.compThresholdDb, &s.compRatio,
            &s.compAttackMs, &s.compReleaseMs, &s.compMakeupDb, &s.compMix, &s.limitCeilingDb, &s.limitReleaseMs,
            &s.limitGain, &s.masterVolume};
    };
    // Each setting alone at each odd value, with every stage switched on.
    const std::size_t paramCount = params(*std::make_unique<MasterState>()).size();
    for (std::size_t p = 0; p < paramCount; ++p) {
        for (float v : odd) {
            Master m;
            m.state->clipOn.set(true);
            m.state->compOn.set(true);
            m.state->delaySync.store(p % 2 == 0);
            // The feel index is far out of range on both ends. NaN takes the negative one, because
            // comparing it with zero is false.
            m.state->delayFeel.store(v > 0.0f ? 1000 : -1000);
            // Set before the setting under test, so that the filter is working in the other cases
            // and this value is overwritten when the filter position is itself the one tested.
            m.state->filterPos.reset(0.5f);
            m.bpm = v;
            params(*m.state)[p]->set(v);
            check(m, "one setting");
        }
    }

    // Everything odd at once, switched both ways.
    for (float v : odd) {
        for (bool on : {false, true}) {
            Master m;
            for (auto* p : params(*m.state))
                p->set(v);
            m.state->clipOn.set(on);
            m.state->compOn.set(on);
            m.state->limitOn.set(on);
            m.state->sidechainOn.set(on);
            check(m, "all settings");
        }
    }
}

TEST(MasterChain, AudioThreadCallsNeverTouchTheHeap)
{
    Master m;
    m.state->compOn.set(true);
    m.state->clipOn.set(true);
    m.state->filterPos.set(-0.6f);
    const std::size_t frames = 256;
    const Stereo music = noise(frames, 0.5f, 1);
    const Stereo sends = noise(frames, 0.3f, 2);
    const Stereo aux = impulse(frames, 3, 1.0f);
    Stereo bus = music;
    Stereo rec(frames);
    std::vector<float> duck(frames);
    // Buffers are built before the count starts, and run() is not used inside it because it
    // allocates its output and recording.
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int block = 0; block < 40; ++block) {
            bus = music; // same size: no allocation
            // Switching the compressor off halfway takes the count through its fade-out and its
            // idle path as well as its working one.
            if (block == 20)
                m.state->compOn.set(false);
            m.chain->beginBlock(*m.state, 256, 124.0);
            m.chain->runDucker(*m.state, sends.l.data(), sends.r.data(), duck.data(), 256);
            m.chain->addSendReturns(*m.state, sends.l.data(), sends.r.data(), sends.l.data(), sends.r.data(),
                bus.l.data(), bus.r.data(), 256);
            m.chain->processMaster(
                *m.state, bus.l.data(), bus.r.data(), aux.l.data(), aux.r.data(), 256, rec.l.data(), rec.r.data());
        }
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

TEST(MasterChain, PrepareAgainTakesTheNewRate)
{
    Master m;
    const Stereo click = impulse(2000, 5, 1.0f);
    // 50 frames are fewer than the latency of 114, so the click has gone in and not come out. A
    // ring that kept its content would play it within the 400 frames checked below.
    m.unity().run({.aux = &click}, 50, 50); // the click is inside the ring now
    m.chain->prepare(96000.0, 512);
    EXPECT_EQ(m.chain->latency(), 192 + 18);
    EXPECT_EQ(m.chain->auxWriteIndex, 0);
    const Stereo out = m.run({}, 400, 128);
    EXPECT_TRUE(nonZero(out.l).empty()) << "prepare clears the ring";

    // Before any prepare the chain still runs: no returns, no ring, but a finite output.
    MasterState s;
    MasterChain raw;
    Stereo bus = noise(256, 0.5f, 4);
    const Stereo aux = impulse(256, 0, 1.0f);
    raw.beginBlock(s, 256, 120.0);
    raw.addSendReturns(s, bus.l.data(), bus.r.data(), bus.l.data(), bus.r.data(), bus.l.data(), bus.r.data(), 256);
    // A click is given although there is no ring to hold it, so the write index must not be
    // wrapped by a length of zero.
    raw.processMaster(s, bus.l.data(), bus.r.data(), aux.l.data(), aux.r.data(), 256, nullptr, nullptr);
    for (float x : bus.l)
        ASSERT_TRUE(std::abs(x) <= 1.0f);
}

TEST(MasterChain, UserInterfaceWritesAndReadsWhileTheAudioThreadRuns)
{
    Master m;
    std::atomic<bool> done {false};
    // Gives the meter reads on the other thread a result that is used, and one finite value to
    // check at the end.
    std::atomic<float> sink {0.0f};
    // The thread holds m, done and sink by reference, so it must be joined before they go out of
    // scope. There is no fatal check between here and the join: returning early would destroy a
    // running thread object, which ends the program.
    std::thread ui([&] {
        MasterState& s = *m.state;
        for (int i = 0; !done.load(); ++i) {
            // Sweeps from -1 to 0.99 through the bypass at the centre. The settings below repeat
            // with different periods, so their combinations keep changing.
            s.filterPos.set(static_cast<float>(i % 200) / 100.0f - 1.0f);
            s.compOn.set(i % 3 == 0);
            s.clipOn.set(i % 5 == 0);
            s.sidechainOn.set(i % 7 != 0);
            s.delaySync.store(i % 2 == 0);
            s.delayFeel.store(i % 3);
            s.masterVolume.set(0.5f + static_cast<float>(i % 10) / 20.0f);
            jorv::applyDelayPreset(s, i % 3);
            jorv::applyReverbPreset(s, (i + 1) % 3);
            const int matched = jorv::matchingDelayPreset(s) + jorv::matchingReverbPreset(s);
            sink.store(s.outPeak.get() + s.scGain.get() + s.compReductionDb.get() + s.limitReductionMinDb.get()
                + s.scKeyHold.get() + static_cast<float>(matched));
        }
    });
    const std::size_t frames = 256;
    const Stereo music = noise(frames, 0.7f, 21);
    const Stereo sends = noise(frames, 0.2f, 22);
    // This thread plays the audio thread. The sound depends on timing and is not checked; the test
    // is worth most when run under a data race detector.
    for (int block = 0; block < 400; ++block)
        m.run({.bus = &music, .delaySend = &sends, .reverbSend = &sends, .key = &music}, frames, 256);
    done.store(true);
    ui.join();
    EXPECT_TRUE(std::isfinite(sink.load()));
}

TEST(MasterChain, HowABlockIsSplitNeverChangesTheChainsOutput)
{
    // Filter, driven clipper, compressor and a limiter pushed into reduction, all working on
    // loud noise: blocks of one frame, of 37 and of 256 give the same bits (the offline
    // bounce and the live render split their blocks differently), and the compressor ends
    // on the same gain change.
    const std::size_t frames = 4096;
    const Stereo music = noise(frames, 0.9f, 77u);
    Stereo outs[3];
    float gainDb[3] = {};
    int k = 0;
    // 4096 is no multiple of 37, so that run ends in a block of 26. The settings are fixed before
    // the first block, since a change in mid-run would take effect at a block border and so differ
    // between the splits.
    for (const int block : {1, 37, 256}) {
        Master m;
        m.unity();
        m.state->filterPos.reset(-0.3f);
        m.state->clipOn.set(true);
        m.state->clipDriveDb.reset(4.0f);
        m.state->compOn.set(true);
        m.state->compThresholdDb.reset(-18.0f);
        m.state->compAttackMs.reset(0.5f);
        m.state->limitGain.reset(2.0f);
        outs[k] = m.run({.bus = &music}, frames, block);
        gainDb[k] = m.chain->compressor.gainDb;
        ++k;
    }
    EXPECT_LT(gainDb[0], -3.0f); // the compressor works
    for (int j = 1; j < 3; ++j) {
        // Comparing bytes also tells 0.0 from -0.0, which comparing values would not.
        EXPECT_EQ(0, std::memcmp(outs[0].l.data(), outs[j].l.data(), frames * sizeof(float))) << j;
        EXPECT_EQ(0, std::memcmp(outs[0].r.data(), outs[j].r.data(), frames * sizeof(float))) << j;
        EXPECT_EQ(gainDb[0], gainDb[j]) << j;
    }
}

TEST(MasterChain, DuckerGainsAreTheSidechainCompressorsFrameAfterFrame)
{
    // A key that crosses the knee, with silent stretches, NaNs, infinities and samples
    // beyond the level limit, in blocks that are no multiple of four: every duck gain and the
    // meters are exactly what the sidechain compressor makes of each frame's level (the
    // louder side, NaN as silence, held at 1e8) one frame at a time.
    Master m;
    m.state->scAttackMs.reset(0.2f);
    m.state->scReleaseMs.reset(30.0f);
    Stereo key = noise(1100, 1.5f, 5u);
    // The silence reaches over the border at frame 391 between the last two blocks, so the release
    // has to carry on from one block to the next.
    for (std::size_t i = 300; i < 420; ++i)
        key.l[i] = key.r[i] = 0.0f;
    key.l[3] = kNaN;
    key.r[4] = kNaN;
    key.l[5] = kInf;
    key.r[6] = -kInf;
    key.l[7] = 3.0e9f;
    key.l[8] = kNaN;
    key.r[8] = kNaN;
    const auto level = [](float l, float r) {
        // The order of the arguments matters: std::max returns its first one when the comparison
        // is false. A NaN on the left makes the whole frame silent, as at frame 3, while a NaN on
        // the right leaves the left side's level, as at frame 4.
        const float k = std::max(std::abs(l), std::abs(r));
        // NaN and infinity both fail the first comparison, and the NaN test then separates them:
        // NaN becomes 0, while infinity and the 3.0e9 sample become 1e8.
        return k <= 1.0e8f ? k : (std::isnan(k) ? 0.0f : 1.0e8f);
    };
    std::size_t at = 0;
    // The lengths add up to 1100, the length of the key; a longer list would read past its end.
    for (const int n : {1, 131, 3, 256, 709}) {
        m.chain->beginBlock(*m.state, n, 124.0);
        // Copied after beginBlock and before runDucker, so it has this block's settings and the
        // gain carried over from the last block. An earlier copy would miss a settings update and
        // a later one would already have followed the key.
        jorv::dsp::Compressor want = m.chain->sidechain;
        std::vector<float> gains(static_cast<std::size_t>(n), -1.0f);
        float peak = 0.0f;
        float lowest = 1.0f;
        for (int i = 0; i < n; ++i) {
            const float k = level(key.l[at + static_cast<std::size_t>(i)], key.r[at + static_cast<std::size_t>(i)]);
            want.follow(want.curveDb(k));
            gains[static_cast<std::size_t>(i)] = jorv::dsp::Compressor::gainOf(want.gainDb) * want.makeup;
            peak = std::max(peak, k);
            lowest = std::min(lowest, gains[static_cast<std::size_t>(i)]);
        }
        // No gain is negative, so a frame that runDucker left unwritten would differ from the
        // expected one.
        std::vector<float> duck(static_cast<std::size_t>(n), -1.0f);
        m.chain->runDucker(*m.state, key.l.data() + at, key.r.data() + at, duck.data(), n);
        EXPECT_EQ(0, std::memcmp(gains.data(), duck.data(), gains.size() * sizeof(float))) << n;
        EXPECT_EQ(0, std::memcmp(&want.gainDb, &m.chain->sidechain.gainDb, sizeof(float))) << n;
        EXPECT_EQ(m.state->scKeyPeak.get(), peak) << n;
        EXPECT_EQ(m.state->scGainMin.get(), lowest) << n;
        EXPECT_EQ(m.state->scGain.get(), gains.back()) << n;
        at += static_cast<std::size_t>(n);
    }
    EXPECT_LT(m.state->scGainMin.get(), 0.5f); // it ducked
}

// A chain cleared after heavy use (every stage working, both returns ringing, the click ring
// full) is the chain prepare() leaves: the next music comes out of both alike, bit for bit,
// with the same meters, and clearing touches no heap.
TEST(MasterChain, AClearedChainSoundsAsAFreshlyPreparedOne)
{
    const auto engage = [](MasterState& s) {
        s.compOn.set(true);
        s.compThresholdDb.reset(-24.0f);
        s.compRatio.reset(6.0f);
        s.clipOn.set(true);
        s.clipDriveDb.reset(12.0f);
        s.filterPos.reset(0.4f);
        s.filterRes.reset(0.8f);
        s.limitCeilingDb.reset(-6.0f);
        s.masterVolume.reset(1.0f);
        s.delaySync.store(false);
        s.delayTimeNorm.reset(0.555f); // about 100 ms: echoes inside the run
    };
    const std::size_t frames = 6000;
    const Stereo loud = noise(frames, 0.9f, 7);
    const Stereo music = noise(frames, 0.6f, 8);
    // It would come out at 5900 + 114 = 6014, just after the 6000 frames of the run.
    const Stereo click = impulse(frames, 5900, 0.5f); // still in the ring when the run ends

    Master used;
    engage(*used.state);
    used.run({.bus = &loud, .aux = &click, .delaySend = &loud, .reverbSend = &loud, .key = &loud}, frames, 256);
    // Without this the test could pass with nothing to clear.
    ASSERT_FALSE(used.chain->settled());
    // clear also takes the state, where the meters live; outPeak and scKeyHold decay from their
    // last readings, so old values could carry over into the comparison.
    const auto counts = jorv::test::heapOpsDuring([&] { used.chain->clear(*used.state); });
    EXPECT_TRUE(counts.clean());
    EXPECT_TRUE(used.chain->settled());

    Master fresh;
    engage(*fresh.state);
    // Silence first, in which the fresh chain's switches fade in as the used one's had, then
    // the music.
    Stereo next(2048);
    // Makes 2048 frames of silence followed by 6000 of music, 8048 in all. The same signal feeds
    // the bus, both sends and the key.
    next.l.insert(next.l.end(), music.l.begin(), music.l.end());
    next.r.insert(next.r.end(), music.r.begin(), music.r.end());
    const Master::Inputs in {.bus = &next, .delaySend = &next, .reverbSend = &next, .key = &next};
    Stereo usedRec, freshRec;
    const Stereo a = used.run(in, next.size(), 256, &usedRec);
    const Stereo b = fresh.run(in, next.size(), 256, &freshRec);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(usedRec.l, freshRec.l);
    // Two silent outputs would also be equal, so the level is checked as well.
    EXPECT_GT(rms(a.l, 0), 0.05f);
    const MasterState& u = *used.state;
    const MasterState& f = *fresh.state;
    // The first pair names its type, from which the list's element type is deduced; the others can
    // then be plain braces.
    for (const auto& [x, y] : {std::pair {&u.outPeak, &f.outPeak}, {&u.compReductionDb, &f.compReductionDb},
             {&u.limitReductionDb, &f.limitReductionDb}, {&u.clipReductionDb, &f.clipReductionDb},
             {&u.scKeyHold, &f.scKeyHold}, {&u.scGain, &f.scGain}})
        EXPECT_EQ(x->get(), y->get());
}
