// Sample audition: one-shots, grid loops and in-key previews, their fades and hand-overs,
// the worker thread, and the rule that the audio side never allocates or frees.
#include "jorv/state/engine/Transport.h"
#include "jorv/sources/Audition.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace jorv {
namespace {

using SamplePtr = Audition::SamplePtr;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

SamplePtr makeSample(std::vector<float> left, std::vector<float> right = {}, float rate = 48000.0f)
{
    auto s = std::make_shared<SampleData>();
    s->name = "test";
    s->frames = static_cast<std::int32_t>(left.size());
    s->left = std::move(left);
    s->right = right.empty() ? s->left : std::move(right);
    s->sampleRate = rate;
    return s;
}

SamplePtr dc(int frames, float value = 0.5f, float rate = 48000.0f)
{
    return makeSample(std::vector<float>(static_cast<std::size_t>(frames), value), {}, rate);
}

// Frame k holds k * slope: read positions come straight out of the output.
SamplePtr ramp(int frames, double slope, float rate = 48000.0f)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = static_cast<float>(k * slope);
    return makeSample(x, {}, rate);
}

SamplePtr sine(int frames, double hz, float rate, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * k / rate));
    return makeSample(x, {}, rate);
}

// A renderer whose output tells what it was asked for: the left channel is the loop
// position (0 ... 0.5 over the pass), the right a level of 0.1 x the pitch ratio. It can be
// held inside a render until released or cancelled, and told to fail.
struct FakeRenderer {
    std::atomic<int> calls {0};
    std::atomic<bool> hold {false};
    std::atomic<bool> fail {false};
    std::atomic<int> cancelled {0};
    std::atomic<bool> inside {false};
    std::mutex m;
    std::vector<RenderSig> sigs;
    std::vector<Clock::time_point> times;

    Audition::Renderer fn()
    {
        return [this](const RenderSig& sig, const SamplePtr& sample, const std::atomic<std::uint32_t>* generation,
                   std::uint32_t expected, const std::atomic<bool>* cancel) -> std::unique_ptr<Bounce> {
            {
                std::lock_guard<std::mutex> g(m);
                sigs.push_back(sig);
                times.push_back(Clock::now());
            }
            calls.fetch_add(1);
            inside.store(true);
            const auto stale = [&] { return generation->load() != expected || cancel->load(); };
            while (hold.load() && !stale())
                std::this_thread::sleep_for(1ms);
            inside.store(false);
            if (stale()) {
                cancelled.fetch_add(1);
                return nullptr;
            }
            if (fail.load() || sample.get() != sig.sample)
                return nullptr;
            auto b = std::make_unique<Bounce>();
            b->sig = sig;
            b->passFrames = bouncePassFrames(sig);
            const auto n = static_cast<std::size_t>(std::ceil(b->passFrames));
            b->left.resize(n);
            b->right.assign(n, static_cast<float>(0.1 * sig.params.pitchRatio));
            for (std::size_t k = 0; k < n; ++k)
                b->left[k] = 0.5f * static_cast<float>(k) / static_cast<float>(n);
            return b;
        };
    }

    RenderSig sig(int i)
    {
        std::lock_guard<std::mutex> g(m);
        return sigs.at(static_cast<std::size_t>(i));
    }
    Clock::time_point time(int i)
    {
        std::lock_guard<std::mutex> g(m);
        return times.at(static_cast<std::size_t>(i));
    }
};

// Drives an audition the way the engine does: the tempo stored, render only while busy,
// every render watched for heap traffic. The test thread is the audio thread.
struct Rig {
    explicit Rig(Audition::Renderer renderer = {}, double rate = kRate)
        : audition(std::make_unique<Audition>(std::move(renderer)))
    {
        transport.prepare(rate);
        audition->prepare(rate);
        history.reserve(1 << 18);
        historyR.reserve(1 << 18);
    }

    Audition& a() { return *audition; }

    void bpm(double value) { transport.setBpm(value); }

    // Starts the transport with its play position at `frame`.
    void startAt(std::int64_t frame)
    {
        transport.setPlaying(true);
        transport.beginBlock();
        transport.setPositionFromHost(frame);
    }

    bool step(int n = 256)
    {
        transport.beginBlock();
        audition->tempo.store(transport.bpm());
        blockL.assign(static_cast<std::size_t>(n), 0.0f);
        blockR.assign(static_cast<std::size_t>(n), 0.0f);
        bool sounded = false;
        const test::HeapCounts c = test::heapOpsDuring([&] {
            if (audition->isBusy())
                sounded = audition->render(transport, blockL.data(), blockR.data(), n);
        });
        heap.allocations += c.allocations;
        heap.frees += c.frees;
        transport.advance(n);
        history.insert(history.end(), blockL.begin(), blockL.end());
        historyR.insert(historyR.end(), blockR.begin(), blockR.end());
        return sounded;
    }

    void run(int blocks, int n = 256)
    {
        for (int k = 0; k < blocks; ++k)
            step(n);
    }

    // Renders blocks (pausing a little between them, as a device would) until `done`.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30000ms)
    {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end)
                return false;
            step();
            std::this_thread::sleep_for(200us);
        }
        return true;
    }

    const Audition::Slot* keyedSounding()
    {
        for (const auto& s : audition->slots)
            if (s.active && s.sounding && s.keyed)
                return &s;
        return nullptr;
    }

    std::int64_t firstSound() const
    {
        for (std::size_t k = 0; k < history.size(); ++k)
            if (history[k] != 0.0f || historyR[k] != 0.0f)
                return static_cast<std::int64_t>(k);
        return -1;
    }

    Transport transport;
    std::unique_ptr<Audition> audition;
    std::vector<float> blockL, blockR;
    std::vector<float> history, historyR;
    test::HeapCounts heap {};
};

// Every test ends with the proof that nothing touched the heap on the audio side.
#define EXPECT_REALTIME(rig)                                                                                           \
    EXPECT_EQ((rig).heap.allocations, 0u);                                                                             \
    EXPECT_EQ((rig).heap.frees, 0u)

bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------

TEST(Audition, LoopLengthIsTheNearestBarCountOnALogScale)
{
    struct Case {
        double tempo, seconds;
        int bars;
    } cases[] = {
        {120.0, 7.0, 4}, // 3.5 bars: closer to 4 than to 2 on a log scale
        {120.0, 6.0, 4}, // exactly 3 bars: log2(4/3) < log2(3/2)
        {120.0, 2.0, 1},
        {120.0, 2.8, 1}, // 1.4 bars: just short of half way (1.414) on a log scale
        {120.0, 2.9, 2},
        {120.0, 3.0, 2},
        {120.0, 0.1, 1},
        {120.0, 1000.0, 16},
        {90.0, 32.0, 16},
        {0.0, 2.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 2.0, 1},
        {std::numeric_limits<double>::infinity(), 2.0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auditionLoopBars(c.tempo, c.seconds * 48000.0, 48000.0), c.bars) << c.tempo << " " << c.seconds;
    EXPECT_EQ(auditionLoopBars(120.0, 0.0, 48000.0), 1);
    EXPECT_EQ(auditionLoopBars(120.0, 96000.0, 0.0), 1);
}

TEST(Audition, OnceFadesInPlaysAtTheSamplesOwnRateAndFadesOutAtItsEnd)
{
    Rig rig;
    const SamplePtr s = dc(2000);
    rig.a().play(s, 0.0f, false);
    rig.run(12);
    const auto& y = rig.history;
    for (int k = 0; k < 24; ++k)
        EXPECT_FLOAT_EQ(y[static_cast<std::size_t>(k)], 0.5f * k / 24.0f) << k;
    for (int k = 24; k < 1760; ++k)
        ASSERT_FLOAT_EQ(y[static_cast<std::size_t>(k)], 0.5f) << k;
    // The last 240 frames fade to silence, which the sample's end reaches.
    for (int k = 1760; k < 2000; ++k)
        ASSERT_LT(y[static_cast<std::size_t>(k)], y[static_cast<std::size_t>(k - 1)]) << k;
    for (std::size_t k = 2000; k < y.size(); ++k)
        ASSERT_EQ(y[k], 0.0f) << k;
    EXPECT_FALSE(rig.a().isBusy());
    EXPECT_EQ(rig.a().progress.load(), -1.0f);
    rig.a().releaseRetired();
    EXPECT_EQ(s.use_count(), 1);

    // A 44.1 kHz sample steps 0.91875 source frames per output frame, read between frames.
    Rig other;
    const double slope = 1e-4;
    other.a().play(ramp(20000, slope, 44100.0f), 0.0f, false);
    other.run(8);
    for (int i = 24; i < 2000; ++i)
        ASSERT_NEAR(other.history[static_cast<std::size_t>(i)], i * (44100.0 / 48000.0) * slope, 1e-5) << i;
    EXPECT_REALTIME(rig);
    EXPECT_REALTIME(other);
}

TEST(Audition, AOneShotOfAHundredFramesFadesOutFromItsFirstFrameDuringItsFadeIn)
{
    Rig rig;
    rig.a().play(dc(100, 1.0f), 0.0f, false);
    rig.step();
    // After frame 0 only 99 frames remain: a 99-frame fade runs under the 24-frame fade-in.
    for (int k = 0; k < 99; ++k) {
        const float expected = (1.0f - k / 99.0f) * std::min(k, 24) / 24.0f;
        EXPECT_NEAR(rig.history[static_cast<std::size_t>(k)], expected, 1e-5) << k;
    }
    for (int k = 99; k < 256; ++k)
        EXPECT_EQ(rig.history[static_cast<std::size_t>(k)], 0.0f) << k;
    EXPECT_FALSE(rig.a().slots[0].active);
    EXPECT_REALTIME(rig);
}

TEST(Audition, ReadsFasterThanAQuarterOctaveUpAreBandLimited)
{
    // A 96 kHz sample plays at 48 kHz: two source frames per output frame.
    struct Case {
        double hz;
        float rate;
        double minRms, maxRms;
    } cases[] = {
        {2000.0, 96000.0f, 0.33, 0.37}, // passes (0.5 / sqrt 2)
        {30000.0, 96000.0f, 0.0, 0.02}, // above the output's Nyquist: filtered, not folded to 18 kHz
        {1000.0, 52000.0f, 0.33, 0.37}, // a step of 1.083: the cubic
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.a().play(sine(96000, c.hz, c.rate), 0.0f, false);
        rig.run(20);
        double sum = 0.0;
        for (int k = 1000; k < 4000; ++k)
            sum += rig.history[static_cast<std::size_t>(k)] * rig.history[static_cast<std::size_t>(k)];
        const double rms = std::sqrt(sum / 3000.0);
        EXPECT_GE(rms, c.minRms) << c.hz;
        EXPECT_LE(rms, c.maxRms) << c.hz;
        EXPECT_REALTIME(rig);
    }
}

TEST(Audition, ALoopStartedWhileTheTransportPlaysWaitsForTheNextBarLine)
{
    // 120 BPM at 48 kHz: 24000 frames a beat, so beat 5.5 is frame 132000.
    struct Case {
        std::int64_t at, startsAt;
    } cases[] = {
        {132000, 192000}, // beat 5.5 waits for beat 8
        {96000, 96000}, // the first frame of bar 1 starts at once
        {96001, 192000},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.bpm(120.0);
        rig.startAt(c.at);
        rig.a().play(dc(96000), 0.0f, true); // one bar
        bool early = false;
        while (rig.transport.position.load() + 256 <= c.startsAt)
            early = rig.step() || early;
        rig.run(4);
        EXPECT_FALSE(early) << c.at;
        // The first frame of a start is silent (the start fade begins at 0).
        EXPECT_EQ(rig.firstSound() + c.at, c.startsAt + 1) << c.at;
        EXPECT_EQ(rig.a().slots[0].beats, 4.0);
        EXPECT_REALTIME(rig);
    }
}

TEST(Audition, ALoopKeepsItsPhaseWhenTheTransportStartsAndStops)
{
    Rig rig;
    rig.bpm(120.0);
    const double slope = 1.0 / 96000.0; // one bar of 120 BPM, rising 0 ... 1
    rig.a().play(ramp(96000, slope), 0.0f, true);
    rig.run(60); // standing: the loop starts at once
    rig.transport.setPlaying(true); // rewinds the transport to frame 0
    rig.run(60);
    rig.transport.setPlaying(false);
    rig.run(60);
    const auto& y = rig.history;
    ASSERT_EQ(y.size(), 180u * 256u);
    for (std::size_t k = 30; k < y.size(); ++k) {
        const float d = y[k] - y[k - 1];
        ASSERT_GE(d, -1e-6f) << k; // never jumps back
        ASSERT_LE(d, 2.0f * static_cast<float>(slope)) << k; // nor forward
    }
    EXPECT_NEAR(y.back(), 180.0 * 256.0 * slope, 4 * slope);
    EXPECT_REALTIME(rig);
}

TEST(Audition, ALoopFollowsATempoChangeByVarispeedAtOnce)
{
    Rig rig;
    rig.bpm(120.0);
    rig.startAt(0);
    const double slope = 1e-6;
    rig.a().play(ramp(96000 * 2, slope), 0.0f, true); // two bars at 120
    rig.run(40);
    rig.bpm(150.0);
    rig.run(40);
    const auto& y = rig.history;
    const double before = (y[9000] - y[5000]) / 4000.0;
    const double after = (y[40 * 256 + 4000] - y[40 * 256]) / 4000.0;
    EXPECT_NEAR(before, slope, slope * 0.01);
    EXPECT_NEAR(after / before, 1.25, 0.01);
    EXPECT_REALTIME(rig);
}

TEST(Audition, StopWhileALoopWaitsForItsBarLineDropsItWithoutASound)
{
    Rig rig;
    rig.bpm(120.0);
    rig.startAt(12000); // beat 0.5
    const SamplePtr s = dc(96000);
    rig.a().play(s, 0.0f, true);
    rig.run(4);
    EXPECT_TRUE(rig.a().slots[0].waiting);
    rig.a().stop();
    rig.step();
    EXPECT_FALSE(rig.a().slots[0].active);
    rig.run(400); // past beat 4
    EXPECT_EQ(rig.firstSound(), -1);
    EXPECT_FALSE(rig.a().isBusy());
    rig.a().releaseRetired();
    EXPECT_EQ(s.use_count(), 1);
    EXPECT_REALTIME(rig);
}

TEST(Audition, AWaitingLoopStartsAtOnceWhenTheTransportStops)
{
    Rig rig;
    rig.bpm(120.0);
    rig.startAt(12000);
    rig.a().play(dc(96000), 0.0f, true);
    rig.run(4);
    rig.transport.setPlaying(false);
    rig.run(2);
    EXPECT_EQ(rig.firstSound(), 4 * 256 + 1);
    EXPECT_REALTIME(rig);
}

TEST(Audition, StopFadesAPreviewOutOverTwoHundredFortyFrames)
{
    Rig rig;
    const SamplePtr s = dc(96000);
    rig.a().play(s, 0.0f, true);
    rig.run(10);
    rig.a().stop();
    rig.step(512);
    const std::size_t at = 10 * 256;
    for (int k = 0; k < 240; ++k)
        EXPECT_NEAR(rig.history[at + static_cast<std::size_t>(k)], 0.5f * (1.0f - k / 240.0f), 1e-5) << k;
    for (std::size_t k = at + 240; k < rig.history.size(); ++k)
        ASSERT_EQ(rig.history[k], 0.0f);
    EXPECT_FALSE(rig.a().isBusy());
    EXPECT_EQ(rig.a().progress.load(), -1.0f);
    rig.a().releaseRetired();
    EXPECT_EQ(s.use_count(), 1);
    EXPECT_REALTIME(rig);
}

TEST(Audition, ANewPreviewFadesTheOldOneOutWhileItFadesIn)
{
    Rig rig;
    const SamplePtr a = makeSample(std::vector<float>(96000, 0.5f), std::vector<float>(96000, 0.0f));
    const SamplePtr b = makeSample(std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.5f));
    rig.a().play(a, 0.0f, true);
    rig.run(4);
    rig.a().play(b, 0.0f, false);
    rig.step();
    const std::size_t at = 4 * 256;
    for (int k = 0; k < 240; ++k)
        EXPECT_NEAR(rig.history[at + static_cast<std::size_t>(k)], 0.5f * (1.0f - k / 240.0f), 1e-5) << k;
    for (int k = 0; k < 24; ++k)
        EXPECT_NEAR(rig.historyR[at + static_cast<std::size_t>(k)], 0.5f * k / 24.0f, 1e-6) << k;
    EXPECT_FLOAT_EQ(rig.historyR[at + 100], 0.5f);

    // Four requests inside one block: the fourth takes the quietest released slot (ties go
    // to the first), which is cut at once; the two others fade out.
    std::vector<SamplePtr> s;
    for (int k = 0; k < 4; ++k)
        s.push_back(dc(96000, 0.1f));
    rig.a().stop();
    rig.run(2);
    for (const auto& x : s)
        rig.a().play(x, 0.0f, false);
    rig.step();
    rig.a().releaseRetired();
    EXPECT_EQ(s[0].use_count(), 1);
    EXPECT_EQ(rig.a().slots[0].sample, s[3]);
    EXPECT_TRUE(rig.a().slots[0].sounding);
    EXPECT_FALSE(rig.a().slots[1].active); // faded out within the block
    EXPECT_FALSE(rig.a().slots[2].active);
    EXPECT_REALTIME(rig);
}

TEST(Audition, TheAudioSideNeverFreesEvenWhenNothingCanBeHandedBack)
{
    // Commands pushed straight into the ring, with nobody draining `retired` meanwhile.
    Rig rig;
    std::vector<SamplePtr> samples;
    for (int k = 0; k < 40; ++k)
        samples.push_back(dc(8, 0.25f));
    std::size_t next = 0;
    bool sawFull = false;
    for (int block = 0; block < 200; ++block) {
        while (next < samples.size()) {
            Audition::Cmd c;
            c.kind = Audition::Once;
            c.sample = samples[next];
            if (!rig.a().commands.push(std::move(c)))
                break;
            ++next;
        }
        rig.step(32);
        const bool parkedFull = rig.a().parked[Audition::kParked - 1] != nullptr;
        sawFull = sawFull || (rig.a().retired.size() == rig.a().retired.capacity() && parkedFull);
    }
    EXPECT_TRUE(sawFull);
    // Every sample posted is still held somewhere by the audition (nothing was released).
    for (std::size_t k = 0; k < next; ++k)
        EXPECT_GE(samples[k].use_count(), 2) << k;
    EXPECT_TRUE(rig.a().isBusy());
    // The message thread drains; the audio side hands back the rest over the next blocks.
    for (int round = 0; round < 20 && rig.a().isBusy(); ++round) {
        rig.a().releaseRetired();
        rig.run(4, 32);
        while (next < samples.size()) {
            Audition::Cmd c;
            c.kind = Audition::Once;
            c.sample = samples[next];
            if (!rig.a().commands.push(std::move(c)))
                break;
            ++next;
        }
    }
    rig.a().releaseRetired();
    EXPECT_EQ(next, samples.size());
    EXPECT_FALSE(rig.a().isBusy());
    for (const auto& s : samples)
        EXPECT_EQ(s.use_count(), 1);
    EXPECT_REALTIME(rig);
}

TEST(Audition, IsBusyWhileAnythingWaitsPlaysOrIsBeingPrepared)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    EXPECT_FALSE(rig.a().isBusy());
    rig.a().play(dc(600), 0.0f, false);
    EXPECT_TRUE(rig.a().isBusy()); // the command waits
    EXPECT_TRUE(rig.step());
    EXPECT_TRUE(rig.a().isBusy()); // it plays
    rig.run(4);
    EXPECT_FALSE(rig.a().isBusy());

    fake.hold.store(true);
    rig.a().playInKey(dc(48000), 0.0f, 0);
    rig.run(4);
    EXPECT_TRUE(rig.a().isBusy()); // being prepared, though nothing sounds
    EXPECT_NE(rig.a().awaitedGeneration, 0u);
    EXPECT_FALSE(rig.step());
    fake.hold.store(false);
    ASSERT_TRUE(rig.until([&] { return rig.keyedSounding() != nullptr; }));
    rig.a().stop();
    rig.run(4);
    EXPECT_FALSE(rig.a().isBusy());
    EXPECT_REALTIME(rig);
}

TEST(Audition, ProgressIsThePlayPositionOfTheLastSoundingPreview)
{
    Rig rig;
    EXPECT_EQ(rig.a().progress.load(), -1.0f);
    rig.a().play(dc(96000), 0.0f, true); // one bar at 124 BPM: 92903 frames
    rig.step(256);
    const double framesPerBar = 4.0 * 60.0 * kRate / Transport::kDefaultBpm;
    rig.run(180);
    EXPECT_NEAR(rig.a().progress.load(), 181.0 * 256.0 / framesPerBar, 1e-4);
    rig.run(200); // wrapped round
    EXPECT_NEAR(rig.a().progress.load(), 381.0 * 256.0 / framesPerBar - 1.0, 1e-4);

    rig.a().play(dc(10000), 0.0f, false);
    rig.run(10);
    EXPECT_NEAR(rig.a().progress.load(), 2560.0 / 10000.0, 1e-6);
    rig.a().stop();
    rig.run(2);
    EXPECT_EQ(rig.a().progress.load(), -1.0f);

    rig.startAt(1000);
    rig.a().play(dc(96000), 0.0f, true);
    rig.step();
    EXPECT_EQ(rig.a().progress.load(), 0.0f); // waiting for its bar line
    EXPECT_REALTIME(rig);
}

TEST(Audition, BadInputNeverSoundsWrongOrCrashes)
{
    auto noFrames = std::make_shared<SampleData>();
    auto emptyVectors = std::make_shared<SampleData>();
    emptyVectors->frames = 1000;
    emptyVectors->sampleRate = 48000.0f;
    auto negative = std::make_shared<SampleData>();
    negative->frames = -5;
    negative->left.assign(10, 0.5f);
    negative->right.assign(10, 0.5f);
    const std::vector<SamplePtr> unplayable {nullptr, noFrames, emptyVectors, negative};
    for (const SamplePtr& bad : unplayable) {
        for (int how = 0; how < 3; ++how) {
            Rig rig;
            rig.a().play(dc(96000), 0.0f, true);
            rig.run(4);
            if (how == 0)
                rig.a().play(bad, 0.0f, false);
            else if (how == 1)
                rig.a().play(bad, 0.0f, true);
            else
                rig.a().playInKey(bad, 0.0f, 3);
            rig.run(4);
            // It stops whatever played, like stop.
            EXPECT_FALSE(rig.a().isBusy()) << how;
            EXPECT_FALSE(rig.a().hasWorker());
            EXPECT_REALTIME(rig);
        }
    }

    // Numbers that are not numbers: samples, rates, gains.
    std::vector<float> x(4000, 0.5f);
    x[100] = kNan;
    x[200] = std::numeric_limits<float>::infinity();
    x[300] = 3.0e38f;
    const SamplePtr wild = makeSample(x, {}, kNan);
    const SamplePtr fast = makeSample(x, {}, 1.0e30f);
    const SamplePtr slow = makeSample(x, {}, 1.0e-30f);
    auto shortRight = std::make_shared<SampleData>(*dc(4000));
    shortRight->right.resize(10);
    const float gains[] = {
        0.0f, kNan, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f};
    for (const SamplePtr& s : {wild, fast, slow, SamplePtr(shortRight)})
        for (float g : gains)
            for (bool loop : {false, true}) {
                Rig rig;
                rig.a().play(s, g, loop);
                rig.run(30);
                EXPECT_TRUE(allFinite(rig.history)) << g << loop;
                EXPECT_TRUE(allFinite(rig.historyR)) << g << loop;
                EXPECT_REALTIME(rig);
            }
}

TEST(Audition, PrepareForgetsEverythingInFlight)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    const SamplePtr loop = dc(96000);
    rig.a().play(loop, 0.0f, true);
    rig.run(4);
    fake.hold.store(true);
    const SamplePtr keyed = dc(48000);
    rig.a().playInKey(keyed, 0.0f, 2);
    ASSERT_TRUE(rig.until([&] { return fake.inside.load(); }));
    rig.a().prepare(44100.0);
    EXPECT_EQ(rig.a().rate.load(), 44100.0);
    EXPECT_EQ(rig.a().progress.load(), -1.0f);
    EXPECT_FALSE(rig.a().isBusy());
    EXPECT_EQ(loop.use_count(), 1);
    // The render under way was made stale and gives up; nothing of it ever sounds.
    fake.hold.store(false);
    ASSERT_TRUE(rig.until([&] { return fake.cancelled.load() == 1; }));
    rig.run(20);
    EXPECT_EQ(rig.firstSound(), 1); // only the loop from before
    for (std::size_t k = 4 * 256 + 240; k < rig.history.size(); ++k)
        ASSERT_EQ(rig.history[k], 0.0f);
    EXPECT_REALTIME(rig);
}

// ---------------------------------------------------------------------------------------
// In key

TEST(Audition, InKeyRendersTheSampleFittedToTheTempoAndShifted)
{
    struct Case {
        int semitones;
        double pitch;
    } cases[] = {{7, std::pow(2.0, 7.0 / 12.0)}, {30, 4.0}, {-30, 0.25}, {0, 1.0}};
    for (const Case& c : cases) {
        FakeRenderer fake;
        Rig rig(fake.fn());
        rig.bpm(100.0);
        rig.step();
        const SamplePtr s = dc(5 * 44100, 0.5f, 44100.0f); // 5 s at 100 BPM: 2.08 bars, so 2
        rig.a().playInKey(s, -6.0f, c.semitones);
        ASSERT_TRUE(rig.until([&] { return rig.keyedSounding() != nullptr; }));
        const RenderSig sig = fake.sig(0);
        EXPECT_EQ(sig.sample, s.get());
        EXPECT_EQ(sig.start, 0);
        EXPECT_EQ(sig.end, 5 * 44100);
        EXPECT_EQ(sig.rate, 48000u);
        EXPECT_EQ(sig.params.engine, StretchEngine::RubberBand);
        const double outFrames = 60.0 * 48000.0 / 100.0 * 8.0; // two bars
        EXPECT_DOUBLE_EQ(sig.params.tempoRatio, outFrames / (5 * 44100));
        EXPECT_DOUBLE_EQ(sig.params.pitchRatio, c.pitch);
        EXPECT_DOUBLE_EQ(sig.params.rateRatio, 44100.0 / 48000.0);
        EXPECT_EQ(sig.params.sigBlock, 8192);
        EXPECT_EQ(sig.params.sigInterval, 512);
        EXPECT_EQ(sig.fadeInMs, 0.0f);
        EXPECT_EQ(sig.fadeOutMs, 0.0f);
        EXPECT_EQ(sig.loopXfadeMs, 0.0f);
        EXPECT_EQ(sig.cutFrame, -1);
        EXPECT_EQ(sig.cutFadeFrames, 0);
        const Audition::Slot& slot = *rig.keyedSounding();
        EXPECT_TRUE(slot.looped);
        EXPECT_EQ(slot.source, s.get());
        EXPECT_EQ(slot.beats, 8.0);
        EXPECT_NEAR(slot.gain, std::pow(10.0, -6.0 / 20.0), 1e-6);
        EXPECT_EQ(slot.sample->name, "audition in key");
        EXPECT_TRUE(slot.sample->path.empty());
        EXPECT_NEAR(slot.sample->frames, outFrames, 1.0);
        EXPECT_EQ(slot.sample->sampleRate, 48000.0f);
        EXPECT_EQ(static_cast<const KeyedPass&>(*slot.sample).source, s);
        EXPECT_REALTIME(rig);
    }
}

TEST(Audition, InKeyWithTheRealRendererSoundsInKeyAndInTime)
{
    Rig rig; // renderBounce
    rig.bpm(120.0);
    rig.step();
    // 1.9 s of 440 Hz at 44.1 kHz: one bar at 120 BPM.
    const SamplePtr s = sine(static_cast<int>(1.9 * 44100), 440.0, 44100.0f);
    rig.a().playInKey(s, 0.0f, 12);
    ASSERT_TRUE(rig.until([&] { return rig.keyedSounding() != nullptr; }, 120000ms));
    EXPECT_NEAR(rig.keyedSounding()->sample->frames, 96000, 1); // 2 s at 48 kHz
    const std::size_t from = rig.history.size();
    rig.run(200);
    // Count rising zero crossings over 48000 frames: 880 Hz.
    int crossings = 0;
    for (std::size_t k = from + 1001; k < from + 49001; ++k)
        if (rig.history[k - 1] < 0.0f && rig.history[k] >= 0.0f)
            ++crossings;
    EXPECT_NEAR(crossings, 880, 15);
    EXPECT_REALTIME(rig);
}

TEST(Audition, AnInKeyRequestThatWouldLastOverFortyFiveSecondsPlaysThePlainSource)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    rig.bpm(80.0);
    rig.step();
    // 48 s at 80 BPM is 16 bars; 16 bars at 80 BPM last 48 s.
    const SamplePtr s = dc(48 * 48000, 0.5f);
    rig.a().playInKey(s, 0.0f, 5);
    ASSERT_TRUE(rig.until([&] { return rig.a().slots[0].active; }));
    EXPECT_EQ(fake.calls.load(), 0);
    const Audition::Slot& slot = rig.a().slots[0];
    EXPECT_EQ(slot.sample, s);
    EXPECT_FALSE(slot.keyed);
    EXPECT_TRUE(slot.looped);
    EXPECT_EQ(slot.beats, 64.0);

    // A renderer that gives nothing without being cancelled: the same fall-back.
    fake.fail.store(true);
    const SamplePtr t = dc(48000, 0.5f);
    rig.a().playInKey(t, 0.0f, 5);
    ASSERT_TRUE(rig.until([&] {
        for (const auto& x : rig.a().slots)
            if (x.active && x.sounding && x.sample == t)
                return true;
        return false;
    }));
    EXPECT_EQ(fake.calls.load(), 1);
    EXPECT_REALTIME(rig);
}

TEST(Audition, AnotherKeyKeepsTheKeyedLoopUntilItsRenderArrivesThenCrossfades)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    rig.bpm(120.0);
    rig.startAt(0);
    const SamplePtr s = dc(96000, 0.5f); // one bar
    rig.a().playInKey(s, 0.0f, 0);
    ASSERT_TRUE(rig.until([&] {
        const auto* k = rig.keyedSounding();
        return k != nullptr && !k->waiting;
    }));
    rig.run(10);

    fake.hold.store(true);
    rig.a().playInKey(s, 0.0f, 5);
    ASSERT_TRUE(rig.until([&] { return fake.inside.load(); }));
    const std::size_t held = rig.history.size();
    rig.run(20);
    for (std::size_t k = held; k < rig.history.size(); ++k)
        ASSERT_FLOAT_EQ(rig.historyR[k], 0.1f) << k; // the old key sounds on, at full level
    const Audition::SamplePtr old = rig.keyedSounding()->sample;

    fake.hold.store(false);
    ASSERT_TRUE(rig.until([&] {
        const auto* k = rig.keyedSounding();
        return k != nullptr && k->sample != old;
    }));
    // The block that took the new render: the new key fades in over 240 frames while the
    // old one fades out, at the same loop position.
    const std::size_t at = rig.history.size() - 256;
    const float m0 = 0.1f, m5 = static_cast<float>(0.1 * std::pow(2.0, 5.0 / 12.0));
    for (int k = 0; k < 256; ++k) {
        const float w = std::min(k, 240) / 240.0f;
        ASSERT_NEAR(rig.historyR[at + static_cast<std::size_t>(k)], m0 * (1.0f - w) + m5 * w, 2e-5) << k;
    }
    for (std::size_t k = at - 8; k < at + 256; ++k) {
        const float d = rig.history[k] - rig.history[k - 1];
        ASSERT_TRUE(std::fabs(d) < 1e-4f || std::fabs(d + 0.5f) < 1e-3f) << k; // steady, or the loop's wrap
    }
    EXPECT_EQ(fake.calls.load(), 2);
    EXPECT_REALTIME(rig);
}

TEST(Audition, ATempoChangeIsFollowedAtOnceAndReRenderedOnceItHolds)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    rig.bpm(120.0);
    rig.step();
    const SamplePtr s = dc(96000, 0.5f);
    rig.a().playInKey(s, 0.0f, 3);
    ASSERT_TRUE(rig.until([&] { return rig.keyedSounding() != nullptr; }));
    EXPECT_NEAR(rig.keyedSounding()->step, 1.0, 1e-4);

    rig.bpm(150.0);
    const auto changed = Clock::now();
    rig.step();
    EXPECT_NEAR(rig.keyedSounding()->step, 1.25, 1e-4); // varispeed at once
    ASSERT_TRUE(rig.until([&] { return std::abs(rig.keyedSounding()->sample->frames - 76800) <= 1; }));
    ASSERT_EQ(fake.calls.load(), 2);
    EXPECT_GE(fake.time(1) - changed, 250ms);
    const RenderSig again = fake.sig(1);
    EXPECT_DOUBLE_EQ(again.params.tempoRatio, 76800.0 / 96000.0); // the same four beats at 150
    EXPECT_DOUBLE_EQ(again.params.pitchRatio, std::pow(2.0, 3.0 / 12.0));
    EXPECT_EQ(rig.keyedSounding()->beats, 4.0);
    EXPECT_NEAR(rig.keyedSounding()->step, 1.0, 1e-4);

    // A preview of something else drops the held job: no more re-renders.
    rig.a().play(dc(1000), 0.0f, false);
    rig.run(10);
    rig.bpm(100.0);
    const auto end = Clock::now() + 600ms;
    while (Clock::now() < end) {
        rig.step();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(fake.calls.load(), 2);
    EXPECT_REALTIME(rig);
}

TEST(Audition, ANewRequestCancelsARenderInProgressAndItsResultNeverSounds)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    rig.step();
    fake.hold.store(true);
    const SamplePtr a = dc(48000);
    const SamplePtr b = dc(48000, 0.25f);
    rig.a().playInKey(a, 0.0f, 4);
    ASSERT_TRUE(rig.until([&] { return fake.inside.load(); }));
    rig.a().play(b, 0.0f, true);
    ASSERT_TRUE(rig.until([&] { return fake.cancelled.load() == 1; }));
    rig.run(20);
    EXPECT_EQ(rig.a().slots[0].sample, b);
    EXPECT_EQ(rig.keyedSounding(), nullptr);
    EXPECT_EQ(rig.a().awaitedGeneration, 0u);
    EXPECT_TRUE(rig.a().ready.empty());
    EXPECT_REALTIME(rig);
}

TEST(Audition, TheWorkerStartsOnTheFirstInKeyRequestAndIsJoinedMidRender)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    rig.a().play(dc(1000), 0.0f, true);
    rig.a().stop();
    rig.run(4);
    EXPECT_FALSE(rig.a().hasWorker());
    fake.hold.store(true);
    rig.a().playInKey(dc(48000), 0.0f, 1);
    EXPECT_TRUE(rig.a().hasWorker());
    ASSERT_TRUE(rig.until([&] { return fake.inside.load(); }));
    const auto t0 = Clock::now();
    rig.audition.reset(); // cancels the render and joins
    EXPECT_LT(Clock::now() - t0, 20s); // generous for a loaded machine: a render that ignored the cancel would never end
    EXPECT_EQ(fake.cancelled.load(), 1);
    EXPECT_REALTIME(rig);
}

TEST(Audition, TheWorkerHandsBackWhatTheAudioSideRetired)
{
    FakeRenderer fake;
    Rig rig(fake.fn());
    rig.a().playInKey(dc(48000), 0.0f, 1);
    ASSERT_TRUE(rig.until([&] { return rig.keyedSounding() != nullptr; }));
    // A one-shot posted without the message thread's drain; when it ends only the worker
    // is left to release it.
    const SamplePtr s = dc(300);
    Audition::Cmd c;
    c.kind = Audition::Once;
    c.sample = s;
    ASSERT_TRUE(rig.a().commands.push(std::move(c)));
    ASSERT_TRUE(rig.until([&] { return s.use_count() == 1; }, 5000ms));
    EXPECT_REALTIME(rig);
}

TEST(Audition, WithoutATempoTheWorkerWaitsForOneThenTakes120)
{
    {
        // No tempo for two seconds: 120 BPM.
        FakeRenderer fake;
        Audition a(fake.fn());
        a.prepare(kRate);
        a.tempo.store(std::numeric_limits<double>::quiet_NaN());
        const auto t0 = Clock::now();
        a.playInKey(dc(96000), 0.0f, 0);
        while (fake.calls.load() == 0 && Clock::now() - t0 < 10s)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(fake.calls.load(), 1);
        EXPECT_GE(fake.time(0) - t0, 1900ms);
        EXPECT_DOUBLE_EQ(fake.sig(0).params.tempoRatio, 1.0); // one bar at 120 is the sample's length
    }
    {
        // A tempo that turns up while the worker waits is taken.
        FakeRenderer fake;
        Audition a(fake.fn());
        a.prepare(kRate);
        a.playInKey(dc(96000), 0.0f, 0);
        std::this_thread::sleep_for(50ms);
        a.tempo.store(96.0);
        const auto t0 = Clock::now();
        while (fake.calls.load() == 0 && Clock::now() - t0 < 10s)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(fake.calls.load(), 1);
        EXPECT_DOUBLE_EQ(fake.sig(0).params.tempoRatio, 1.25); // one bar at 96 lasts 2.5 s
    }
    {
        // A request replaced while the worker waits for a tempo is never rendered.
        FakeRenderer fake;
        Audition a(fake.fn());
        a.prepare(kRate);
        a.tempo.store(-5.0);
        a.playInKey(dc(96000), 0.0f, 0);
        std::this_thread::sleep_for(30ms);
        a.stop();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(fake.calls.load(), 0);
    }
}

} // namespace
} // namespace jorv
