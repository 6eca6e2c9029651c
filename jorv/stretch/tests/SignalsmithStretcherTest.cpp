/*
 * Exercises the spectral stretcher, which collects source frames, runs its kit a chunk at a time
 * and keeps the result in an output ring until it is retrieved. The tests follow the order a
 * player uses: build, prime, then by turns feed samplesRequired frames and retrieve, with
 * applyRuntime or reset in between. Some pin the bookkeeping of chunks, stagger and counts; others
 * play sines, impulses and drum loops through the probe helpers and measure pitch, timing and
 * attack. The last one renders the same audio with the kit's shortcuts on and off and compares the
 * bits.
 */
#include "jorv/stretch/SignalsmithStretcher.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/kit/SpectralStretch.h"
#include "jorv/stretch/tests/StretchProbe.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using jorv::SignalsmithStretcher;
using jorv::StretchEngine;
using jorv::StretchParams;
namespace probe = jorv::stretch::probe;

namespace {

constexpr int kRate = 48000;

// Tempo here is output length over input length, so 1.25 plays slower. Semitones become a ratio by
// 2^(n/12): 12 gives 2.0 and -12 gives 0.5.
StretchParams params(double tempo = 1.0, double semitones = 0.0)
{
    StretchParams p;
    p.engine = StretchEngine::Signalsmith;
    p.tempoRatio = tempo;
    p.pitchRatio = std::exp2(semitones / 12.0);
    return p;
}

bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

TEST(SignalsmithStretcher, ShapeOfTheKitAndTheChunk)
{
    // In these rows the chunk is the smallest multiple of the hop that reaches 512 frames: hop 100
    // gives 600, 16 gives 512, and 1440 is already enough by itself. A zero block or hop replaces
    // both with 0.12 s and 0.03 s, which is 5292 and 1323 at 44100. Block 32 with hop 8 is raised
    // to 64 and 16.
    const struct {
        unsigned rate;
        int block, hop;
        int kitBlock, kitHop, chunk;
    } cases[] = {
        {48000, 4096, 1024, 4096, 1024, 1024},
        {48000, 32, 8, 64, 16, 512},
        {44100, 0, 1024, 5292, 1323, 1323},
        {48000, 4096, 0, 5760, 1440, 1440},
        {48000, 2048, 128, 2048, 128, 512},
        {48000, 2048, 100, 2048, 100, 600},
    };
    for (const auto& c : cases) {
        auto p = params();
        p.sigBlock = c.block;
        p.sigInterval = c.hop;
        SignalsmithStretcher s(c.rate, p);
        EXPECT_EQ(s.kitBlock(), c.kitBlock) << c.block;
        EXPECT_EQ(s.kitInterval(), c.kitHop) << c.block;
        EXPECT_EQ(s.chunk(), c.chunk) << c.block;
        EXPECT_EQ(s.dstRate(), c.rate);
        // The key keeps the values as they stood in the parameters.
        EXPECT_EQ(s.key(), jorv::IStretcher::keyFor(c.rate, p));
        // The low 32 bits of the shape carry the block as requested, so the second row stores 32
        // although its kit runs with 64.
        EXPECT_EQ(s.key().shape & 0xffffffff, static_cast<std::uint32_t>(c.block));
    }
}

TEST(SignalsmithStretcher, StaggerFollowsThePlayerIndex)
{
    // The player number's binary digits mirrored behind the point, as a share of the chunk
    // of 1024 frames: 1 -> 0.1, 2 -> 0.01, 3 -> 0.11, 16 -> 0.00001, 23 (10111) -> 0.11101.
    const struct {
        int player, stagger;
    } cases[] = {{1, 512}, {2, 256}, {3, 768}, {16, 32}, {23, 928}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        auto p = params();
        p.player = c.player;
        SignalsmithStretcher s(kRate, p);
        EXPECT_EQ(s.stagger(), c.stagger) << c.player;
    }
    // The first run after a reset ends at the staggered chunk boundary.
    auto p = params();
    p.player = 1;
    SignalsmithStretcher s(kRate, p);
    std::vector<float> zl(4096, 0.0f), zr(4096, 0.0f);
    // Player 1 has a stagger of 512, so the first run yields 1024 - 512 = 512 frames. The second
    // yields a full chunk, for 1536 in all, since nothing was retrieved in between.
    ASSERT_GT(s.process(zl.data(), zr.data(), s.samplesRequired(), false), 0);
    EXPECT_EQ(s.available(), 1024 - 512);
    ASSERT_GT(s.process(zl.data(), zr.data(), s.samplesRequired(), false), 0);
    EXPECT_EQ(s.available(), 1024 - 512 + 1024);
}

TEST(SignalsmithStretcher, EightPlayersInARowSpreadEvenlyOverTheQuartersOfAChunk)
{
    // Eight players numbered on from a multiple of eight run their kits an eighth of a chunk
    // apart, so every quarter of a chunk (a 256-frame block at a chunk of 1024) holds two of
    // them, and every half four; at other chunks the offsets still come in order, evenly.
    for (const int chunk : {1024, 1440, 512}) {
        for (const int first : {0, 8, 16}) {
            std::array<int, 8> offsets {};
            // Numbers 0 to 7 use three mirrored digits and give multiples of chunk / 8. Starting
            // at 8 adds one more digit, which moves all eight by chunk / 16, or 64 frames at 1024,
            // so the spacing between them is unchanged.
            for (int i = 0; i < 8; ++i)
                offsets[static_cast<std::size_t>(i)] = SignalsmithStretcher::staggerFor(first + i, chunk);
            std::sort(offsets.begin(), offsets.end());
            for (int i = 1; i < 8; ++i) {
                const int gap = offsets[static_cast<std::size_t>(i)] - offsets[static_cast<std::size_t>(i - 1)];
                EXPECT_NEAR(gap, chunk / 8.0, 1.0) << "chunk " << chunk << ", players from " << first;
            }
            if (chunk == 1024) {
                std::array<int, 4> perQuarter {};
                for (int o : offsets)
                    ++perQuarter[static_cast<std::size_t>(o / 256)];
                EXPECT_EQ(perQuarter, (std::array<int, 4> {2, 2, 2, 2})) << "players from " << first;
            }
        }
    }
}

TEST(SignalsmithStretcher, APrimedStretcherKeepsItsPlayersOffset)
{
    // Priming runs the kit to chunk boundaries; the real output must start from the player's
    // offset again, or every primed stretcher would run on the same blocks. A reused one
    // (reset and primed again) the same; tempo and pitch change nothing.
    for (int player : {0, 1, 2, 7}) {
        for (double tempo : {1.0, 0.8, 1.3}) {
            auto p = params(tempo, 3.0);
            p.player = player;
            SignalsmithStretcher s(kRate, p);
            std::vector<float> scratchL(4096), scratchR(4096), zl(4096, 0.0f), zr(4096, 0.0f);
            for (int round = 0; round < 2; ++round) {
                if (round == 1)
                    s.reset();
                jorv::primeForPool(s, scratchL.data(), scratchR.data(), 4096);
                // What priming may have left is subtracted, so the check sees just the gain of the
                // first real run. For player 7 at a chunk of 1024 that is 1024 - 896 = 128 frames.
                const int before = s.available();
                ASSERT_GT(s.process(zl.data(), zr.data(), s.samplesRequired(), false), 0);
                // One source frame is worth up to tempo output frames, so the allowance grows with
                // it: 2 frames at 0.8 and 3 at 1.3.
                const int slack = static_cast<int>(std::ceil(tempo)) + 1;
                EXPECT_NEAR(s.available() - before, s.chunk() - s.stagger(), slack)
                    << "player " << player << " tempo " << tempo << " round " << round;
                s.retrieve(zl.data(), zr.data(), s.available());
                std::fill(zl.begin(), zl.end(), 0.0f);
            }
        }
    }
}

TEST(SignalsmithStretcher, EveryFeedOfSamplesRequiredRunsTheKitOnce)
{
    // Down to the ratio at which one chunk needs more than 4096 source frames.
    for (double tempo : {0.25, 0.37, 0.8, 1.0, 1.25, 3.3, 20.0}) {
        SignalsmithStretcher s(kRate, params(tempo));
        std::vector<float> zl(4096, 0.0f), zr(4096, 0.0f), l(16384), r(16384);
        // One source frame more or less moves the output by up to the ratio.
        const int slack = static_cast<int>(std::ceil(tempo)) + 1;
        for (int i = 0; i < 40; ++i) {
            const int n = s.samplesRequired();
            ASSERT_GE(n, 1);
            ASSERT_LE(n, 4096);
            ASSERT_EQ(s.process(zl.data(), zr.data(), n, false), n);
            // Only the first run is shortened by the stagger; later ones end on regular chunk
            // boundaries. Emptying the ring after each feed makes available() the yield of a
            // single run.
            const int expected = i == 0 ? s.chunk() - s.stagger() : s.chunk();
            EXPECT_NEAR(s.available(), expected, slack) << tempo << " feed " << i;
            s.retrieve(l.data(), r.data(), s.available());
        }
    }
    // Below that, samplesRequired stays within 1 … 4096 and the stage runs when full.
    SignalsmithStretcher slow(kRate, params(0.05));
    std::vector<float> zl(4096, 0.0f), zr(4096, 0.0f);
    for (int i = 0; i < 10; ++i) {
        const int n = slow.samplesRequired();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 4096);
        slow.process(zl.data(), zr.data(), n, false);
    }
    EXPECT_GT(slow.available(), 0);
}

TEST(SignalsmithStretcher, FeedAndRetrieveLimits)
{
    SignalsmithStretcher s(kRate, params());
    std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
    EXPECT_EQ(s.process(l.data(), r.data(), 5000, false), 4096);
    EXPECT_EQ(s.process(nullptr, r.data(), 100, false), 0);
    EXPECT_EQ(s.process(l.data(), r.data(), 0, false), 0);
    // Read after the refused feeds; the refused retrieves must leave it as it is, and the
    // oversized one must return exactly this many.
    const int avail = s.available();
    ASSERT_GT(avail, 0);
    EXPECT_EQ(s.retrieve(l.data(), r.data(), 0), 0);
    EXPECT_EQ(s.available(), avail);
    EXPECT_EQ(s.retrieve(l.data(), nullptr, 10), 0);
    EXPECT_EQ(s.retrieve(l.data(), r.data(), avail + 500), avail);
    EXPECT_EQ(s.available(), 0);
}

// At tempo 4 a block of 4096 source frames is worth 16384 output frames, so a hundred feeds with
// no retrieve offer far more than can be kept. Process then has to return 0 and not overwrite
// unread output, and must accept frames again once room is made. A caller that loops on process
// without retrieving would therefore hang.
TEST(SignalsmithStretcher, FullRingStopsTheStageUntilRetrieved)
{
    SignalsmithStretcher s(kRate, params(4.0));
    std::vector<float> l(4096, 0.1f), r(4096, 0.1f);
    int taken = 0;
    for (int i = 0; i < 100; ++i)
        taken += s.process(l.data(), r.data(), 4096, false);
    EXPECT_LE(s.available(), SignalsmithStretcher::kRingFrames);
    EXPECT_EQ(s.process(l.data(), r.data(), 4096, false), 0);
    std::vector<float> ol(16384), orr(16384);
    s.retrieve(ol.data(), orr.data(), 16384);
    EXPECT_GT(s.process(l.data(), r.data(), 4096, false), 0);
    EXPECT_GT(taken, 0);
}

TEST(SignalsmithStretcher, PrimingLeavesNothingToRetrieve)
{
    SignalsmithStretcher s(kRate, params(1.25, 3.0));
    std::vector<float> l(4096, 0.7f), r(4096, 0.7f);
    s.prime(l.data(), r.data(), 4096);
    EXPECT_EQ(s.available(), 0);
    // Null scratch or no frames leave it untouched.
    SignalsmithStretcher t(kRate, params());
    t.prime(nullptr, r.data(), 4096);
    t.prime(l.data(), r.data(), 0);
    // An unprimed stretcher already reports pending frames: the start pad plus the start delay
    // converted to source frames by dividing by the tempo, here 1.0. Equality shows that the two
    // refused prime calls added nothing.
    EXPECT_EQ(t.pendingSourceFrames(), t.preferredStartPad() + std::lround(t.startDelay() / 1.0));
}

// kitRetunes counts settings sent to the kit, so the test follows that count step by step. Each
// value is compared with the one last sent, and a reset keeps those records, which is why the
// applyRuntime after it sends nothing.
TEST(SignalsmithStretcher, RuntimeSettingsAreSentOnlyWhenTheyChange)
{
    auto p = params(1.0, 2.0);
    SignalsmithStretcher s(kRate, p);
    const int first = s.kitRetunes();
    EXPECT_EQ(first, 3); // transpose, formant and base all go out once
    s.applyRuntime(p);
    EXPECT_EQ(s.kitRetunes(), first);
    p.tempoRatio = 1.3; // tempo is the stretcher's own business
    s.applyRuntime(p);
    EXPECT_EQ(s.kitRetunes(), first);
    s.reset();
    s.applyRuntime(p);
    EXPECT_EQ(s.kitRetunes(), first);
    p.pitchRatio = 1.5;
    s.applyRuntime(p);
    EXPECT_EQ(s.kitRetunes(), first + 1);
    p.sigFormantComp = true;
    s.applyRuntime(p);
    EXPECT_EQ(s.kitRetunes(), first + 2);
    p.sigFormantBase = 0.01f;
    s.applyRuntime(p);
    EXPECT_EQ(s.kitRetunes(), first + 3);
    p.sigTonality = std::numeric_limits<float>::quiet_NaN(); // never equal, so always sent
    s.applyRuntime(p);
    s.applyRuntime(p);
    // Two calls with an unchanged NaN add two sends, because NaN compares unequal to itself.
    EXPECT_EQ(s.kitRetunes(), first + 5);
}

// An impulse fed after pool priming comes out at latencyOutputFrames() plus its own
// position times the tempo ratio.
TEST(SignalsmithStretcher, ImpulseArrivesAtTheReportedLatency)
{
    for (double tempo : {0.8, 1.0, 1.25}) {
        for (double semis : {-3.0, 0.0, 3.0}) {
            SignalsmithStretcher s(kRate, params(tempo, semis));
            const int tolerance = s.kitInterval(); // one hop
            std::vector<float> l(60000, 0.0f), r(60000, 0.0f);
            const std::size_t at = 20000;
            l[at] = r[at] = 1.0f;
            const auto out = probe::play(s, l, r, 60000);
            // At tempo 0.8 the impulse at 20000 is due at 16000 and at 1.25 at 25000, each plus
            // the latency. The pitch does not enter, unlike in the resampler, where it changes the
            // step.
            const long expected = s.latencyOutputFrames() + std::lround(static_cast<double>(at) * tempo);
            const auto found = static_cast<long>(probe::loudest(out.left, 0, out.frames()));
            EXPECT_NEAR(found, expected, tolerance) << tempo << " " << semis;
            // In practice it is far closer than a hop.
            EXPECT_NEAR(found, expected, 32) << tempo << " " << semis;
            // Guards against a smeared impulse whose largest sample happens to lie in the right
            // place.
            EXPECT_GT(std::fabs(out.left[static_cast<std::size_t>(found)]), 0.5f);
        }
    }
}

TEST(SignalsmithStretcher, OutputCountFollowsTheTempoOverALongRun)
{
    std::mt19937 rng(5);
    for (double tempo : {0.05, 0.8, 1.0, 1.25, 3.7, 20.0}) {
        SignalsmithStretcher s(kRate, params(tempo));
        std::vector<float> l(4096, 0.0f), r(4096, 0.0f), ol(4096), orr(4096);
        long long fed = 0, out = 0;
        std::uniform_int_distribution<int> block(1, 1024);
        // Slow ratios get a longer run because they make less output: 4000000 source frames at
        // 0.05 are 200000 output frames.
        const long long target = tempo < 1.0 ? 4000000 : 1000000;
        while (fed < target) {
            const int b = block(rng);
            // Feeds until the random block can be served whole, so retrieve returns b each time
            // and the uneven block sizes do not line up with the chunks.
            while (s.available() < b)
                fed += s.process(l.data(), r.data(), s.samplesRequired(), false);
            out += s.retrieve(ol.data(), orr.data(), b);
        }
        // What was fed is out, waiting, or staged; the carried fraction is under a frame.
        const double made = static_cast<double>(out + s.available());
        // pendingSourceFrames covers the staged input, the start pad, and the unread output and
        // start delay in source terms. Taking the last three away leaves the staged frames.
        const double staged
            = s.pendingSourceFrames() - s.preferredStartPad() - std::lround((s.available() + s.startDelay()) / tempo);
        // The bound of 1.5 frames does not grow with the length of the run. A rounding loss of
        // even a thousandth of a frame per chunk would add up past it over the several thousand
        // chunks at tempo 3.7.
        EXPECT_NEAR(made + staged * tempo, static_cast<double>(fed) * tempo, 1.5) << tempo;
    }
}

TEST(SignalsmithStretcher, SineKeepsItsPitchUnderStretchAndMovesByThePitchRatio)
{
    const double hz = 441.3;
    const auto tone = jorv::test::sine(hz, 4.0, kRate, 0.5f, 2);
    for (double tempo : {0.8, 1.0, 1.25}) {
        for (double semis : {-3.0, 0.0, 3.0, 7.0}) {
            SignalsmithStretcher s(kRate, params(tempo, semis));
            // Four seconds of input at tempo 0.8 last 3.2 seconds, enough for the 3 seconds asked
            // for.
            const auto out = probe::play(s, tone.channels[0], tone.channels[1], 3 * kRate);
            // Measures the second from 1 s to 2 s, clear of the start. At 441.3 Hz the limit of 2
            // cents is about 0.5 Hz.
            const double f = probe::peakFrequency(out.left.data() + kRate, kRate, kRate);
            EXPECT_NEAR(probe::cents(f, hz * std::exp2(semis / 12.0)), 0.0, 2.0) << tempo << " " << semis;
            // Level holds too.
            const double rms = std::sqrt(probe::energy(out.left, kRate, 2 * kRate) / kRate);
            EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03) << tempo << " " << semis;
        }
    }
}

TEST(SignalsmithStretcher, PitchChangeTakesEffectWithoutReset)
{
    const auto tone = jorv::test::sine(500.0, 6.0, kRate, 0.5f, 2);
    SignalsmithStretcher s(kRate, params());
    std::vector<float> scratchL(4096), scratchR(4096);
    jorv::primeForPool(s, scratchL.data(), scratchR.data(), 4096);
    std::vector<float> outL(6 * kRate), outR(6 * kRate);
    std::size_t pos = 0, done = 0;
    auto p = params();
    // Stops 256 frames before the end, since each pass writes up to 256 frames at done and must
    // stay inside the buffers.
    while (done < outL.size() - 256) {
        // From 2 s of output on, the new ratio is applied before each block, the way a player
        // passes its settings along. Repeats of an equal value are not sent to the kit again.
        if (done >= static_cast<std::size_t>(2 * kRate)) {
            p.pitchRatio = 1.5;
            s.applyRuntime(p);
        }
        while (s.available() < 256)
            pos += static_cast<std::size_t>(
                s.process(tone.channels[0].data() + pos, tone.channels[1].data() + pos, s.samplesRequired(), false));
        done += static_cast<std::size_t>(s.retrieve(outL.data() + done, outR.data() + done, 256));
    }
    EXPECT_NEAR(probe::cents(probe::peakFrequency(outL.data() + kRate / 2, kRate, kRate), 500.0), 0.0, 2.0);
    // Measured from 4 s, two seconds after the change, so that frames made with the old ratio have
    // left the ring and the kit. 500 Hz times 1.5 is 750 Hz.
    EXPECT_NEAR(probe::cents(probe::peakFrequency(outL.data() + 4 * kRate, kRate, kRate), 750.0), 0.0, 2.0);
}

// Hits of the drum loop keep their attack: little energy before each one and a rise of
// about a millisecond, at the place the tempo puts them.
TEST(SignalsmithStretcher, DrumHitsStaySharp)
{
    const auto loop = jorv::test::drumLoop(120.0, 4, kRate, 3, 2);
    std::vector<std::size_t> hits;
    for (const auto* v : {&loop.kicks, &loop.snares, &loop.hats})
        hits.insert(hits.end(), v->begin(), v->end());
    // Without a pitch change the echo before a hit must average below -40 dB; with one, -22 dB is
    // accepted.
    const struct {
        double tempo, semis, maxPreEchoDb;
    } cases[] = {{0.8, 0, -40}, {1.0, 0, -40}, {1.25, 0, -40}, {1.0, 3, -22}, {1.0, -3, -22}, {1.25, 3, -22}};
    for (const auto& c : cases) {
        SignalsmithStretcher s(kRate, params(c.tempo, c.semis));
        // The extra 20000 frames leave room for the latency after the last hit.
        const auto out = probe::play(s, loop.audio.channels[0], loop.audio.channels[1],
            static_cast<std::size_t>(static_cast<double>(loop.audio.frames()) * c.tempo) + 20000);
        double pre = 0.0, attack = 0.0;
        int n = 0;
        for (auto h : hits) {
            // Hits near the start are skipped, because the measurement looks at the output ahead
            // of the hit: kRate / 40 is 1200 frames, or 25 ms.
            if (h < 4096)
                continue;
            const long at = s.latencyOutputFrames() + std::lround(static_cast<double>(h) * c.tempo);
            pre += probe::preEchoDb(out.left, at, kRate / 40, kRate / 500);
            attack += probe::attackMs(out.left, at, kRate);
            ++n;
        }
        EXPECT_LT(pre / n, c.maxPreEchoDb) << c.tempo << " " << c.semis;
        EXPECT_LT(attack / n, 2.0) << c.tempo << " " << c.semis;
    }
}

TEST(SignalsmithStretcher, AudioThreadCallsDoNotTouchTheHeap)
{
    const auto loop = jorv::test::drumLoop(120.0, 2, kRate, 3, 2);
    auto p = params(1.25, 3.0);
    p.sigFormantComp = true;
    p.player = 5;
    SignalsmithStretcher s(kRate, p);
    std::vector<float> scratchL(4096), scratchR(4096), outL(256), outR(256);
    jorv::primeForPool(s, scratchL.data(), scratchR.data(), 4096);
    const auto& l = loop.audio.channels[0];
    const auto& r = loop.audio.channels[1];
    std::size_t pos = 0;
    // Covers the calls made while playing: applyRuntime, process, retrieve and reset. Building and
    // priming come before it and may allocate. The settings change every 50 blocks, and the
    // formant value block % 7 differs from one change to the next, so the retuning paths run too.
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int block = 0; block < 600; ++block) {
            if (block % 50 == 0) {
                p.tempoRatio = block % 100 == 0 ? 0.8 : 1.25;
                p.pitchRatio = block % 100 == 0 ? 1.0 : 0.8;
                p.sigFormant = static_cast<float>(block % 7);
                s.applyRuntime(p);
            }
            while (s.available() < 256) {
                const int n = s.samplesRequired();
                // Starts the loop over when the next request would read past its end.
                if (pos + static_cast<std::size_t>(n) > l.size())
                    pos = 0;
                pos += static_cast<std::size_t>(s.process(l.data() + pos, r.data() + pos, n, false));
            }
            s.retrieve(outL.data(), outR.data(), 256);
        }
        s.reset();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

TEST(SignalsmithStretcher, BrokenInputAndSettingsStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double tempo, pitch;
        float formant, base, tonality;
        float sample;
    } cases[] = {
        {nan, 1.0, 0, 0, 0, 0.3f},
        {1.0, nan, 0, 0, 0, 0.3f},
        {-2.0, -1.0, 0, 0, 0, 0.3f},
        {1e9, 1e9, 1e9f, 1e9f, 1e9f, 0.3f},
        {1.0, 1.5, static_cast<float>(nan), static_cast<float>(nan), static_cast<float>(nan), 0.3f},
        {0.8, 1.2, 3.0f, 0.0f, 0.1f, std::numeric_limits<float>::quiet_NaN()},
        {1.25, 0.8, -5.0f, 0.01f, 0.0f, std::numeric_limits<float>::infinity()},
        {1.0, 1.0, 0, 0, 0, 3.0e38f},
        {1.0, 1.3, 0, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        auto p = params();
        p.tempoRatio = c.tempo;
        p.pitchRatio = c.pitch;
        p.sigFormant = c.formant;
        p.sigFormantBase = c.base;
        p.sigTonality = c.tonality;
        p.sigFormantComp = true;
        SignalsmithStretcher s(kRate, p);
        EXPECT_TRUE(std::isfinite(s.sourcePerOutputFrame()));
        std::vector<float> in(30000);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = (i % 3 == 0) ? c.sample : 0.5f * std::sin(0.05f * static_cast<float>(i));
        const auto out = probe::play(s, in, in, 40000);
        EXPECT_TRUE(allFinite(out.left) && allFinite(out.right)) << c.tempo << " " << c.pitch << " " << c.sample;
        EXPECT_EQ(out.frames(), 40000u); // it kept producing
        // Holds for the last row alone. Finite output could also be plain silence, so here the
        // energy must exceed 1.
        if (c.sample == 0.0f && c.tempo == 1.0)
            EXPECT_GT(probe::energy(out.left, 10000, 40000), 1.0);
    }
    // Silence in, silence out.
    SignalsmithStretcher s(kRate, params(1.25, 3.0));
    const std::vector<float> quiet(20000, 0.0f);
    const auto out = probe::play(s, quiet, quiet, 30000);
    // Exactly zero, not merely small: silent input must not leave rounding noise or a denormal
    // tail in the output.
    EXPECT_EQ(probe::energy(out.left, 0, 30000), 0.0);
}

// The pool and the bounce threads build and run stretchers at the same time.
TEST(SignalsmithStretcher, StretchersAreBuiltAndRunOnSeveralThreadsAtOnce)
{
    const auto tone = jorv::test::sine(300.0, 0.5, kRate, 0.5f, 2);
    std::vector<double> level(4, 0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                auto p = params(0.8 + 0.2 * t, t - 1.0);
                p.sigBlock = 1024 << (round % 3);
                p.sigInterval = p.sigBlock / 4;
                SignalsmithStretcher s(kRate, p);
                const auto out = probe::play(s, tone.channels[0], tone.channels[1], 20000);
                // Each thread writes its own element of a vector that is not resized meanwhile, so
                // no lock is needed; the checks read it after the joins. Later rounds overwrite
                // earlier ones, leaving the level of the 4096 block.
                level[static_cast<std::size_t>(t)] = probe::energy(out.left, 0, 20000);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (double e : level)
        EXPECT_GT(e, 100.0);
}

// The kit taking a caller's frames straight (no staging) and writing a chunk straight into
// the output ring where it fits before the ring's end (a copy through scratch where it
// wraps) plays the same bits as staging and copying every chunk: feeds of exactly what is
// required (straight from the caller), of uneven sizes (staged) and both by turns,
// retrieved in uneven amounts so that chunks fall across the ring's end.
TEST(SignalsmithStretcher, ChunksTakenAndWrittenInPlacePlayTheStagedBits)
{
    const auto loop = jorv::test::drumLoop(120.0, 4, kRate, 5, 2);
    const auto& left = loop.audio.channels[0];
    const auto& right = loop.audio.channels[1];
    enum class Feed { Required, Uneven, ByTurns };
    const struct {
        const char* name;
        double tempo, semitones;
        int player, block, hop;
        Feed feed;
    } cases[] = {
        {"required, unstretched", 1.0, 0.0, 3, 4096, 1024, Feed::Required},
        {"required, slower, up", 1.37, 4.0, 5, 4096, 1024, Feed::Required},
        {"required, faster, down, hop 375", 0.8, -5.0, 1, 1500, 375, Feed::Required},
        {"uneven, slower", 1.2, 0.0, 6, 4096, 1024, Feed::Uneven},
        {"by turns, block 900, up", 0.9, 3.0, 7, 900, 225, Feed::ByTurns},
    };
    // Renders one case from a fresh stretcher and a generator with a fixed seed. Both renders thus
    // draw the same feed and retrieve sizes, and a difference in the result can come only from the
    // path taken through the kit.
    const auto render = [&](const auto& c) {
        auto p = params(c.tempo, c.semitones);
        p.player = c.player;
        p.sigBlock = c.block;
        p.sigInterval = c.hop;
        SignalsmithStretcher s(kRate, p);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> piece(1, 3000);
        std::vector<float> outL, outR, l(16384), r(16384);
        std::size_t pos = 0;
        // A call takes at most 4096 frames, so requiring that many to remain keeps the read inside
        // the loop.
        for (int call = 0; pos + 4096 <= left.size(); ++call) {
            // By turns, calls 0, 3, 6 and so on feed a random size and the two between them feed
            // exactly what is required, so staged frames are left over when a direct feed comes
            // next.
            const bool required = c.feed == Feed::Required || (c.feed == Feed::ByTurns && call % 3 != 0);
            const int n = required ? s.samplesRequired() : piece(rng);
            pos += static_cast<std::size_t>(s.process(left.data() + pos, right.data() + pos, n, false));
            const int got = s.retrieve(l.data(), r.data(), std::min(s.available(), piece(rng)));
            outL.insert(outL.end(), l.begin(), l.begin() + got);
            outR.insert(outR.end(), r.begin(), r.begin() + got);
        }
        // Right is appended to left so that one comparison covers both; a first difference in the
        // second half lies in the right channel.
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    };
    for (const auto& c : cases) {
        const auto fast = render(c);
        std::vector<float> general;
        {
            // The switch is shared by the whole process. The destructor turns it back on when the
            // block ends, even by an exception, so later tests do not run with the shortcuts off.
            struct GeneralPathsOnly {
                GeneralPathsOnly() { jorv::stretch::kit::shortcutsAllowed = false; }
                ~GeneralPathsOnly() { jorv::stretch::kit::shortcutsAllowed = true; }
            } const only;
            general = render(c);
        }
        ASSERT_EQ(fast.size(), general.size()) << c.name;
        // Far more than the ring holds went through it.
        EXPECT_GT(fast.size(), 4u * SignalsmithStretcher::kRingFrames) << c.name;
        const auto at = std::mismatch(fast.begin(), fast.end(), general.begin(),
            [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; });
        EXPECT_TRUE(at.first == fast.end()) << c.name << ": first difference at " << (at.first - fast.begin());
    }
}
