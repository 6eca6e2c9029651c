#include "jorv/engine/TakeRecorder.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using jorv::TakeRecorder;
using jorv::Transport;
using Arm = jorv::TakeRecorder::Arm;

namespace {

// 120 BPM at 48 kHz: 24000 frames a beat, 96000 a bar.
constexpr std::int64_t kBeat = 24000;
constexpr std::int64_t kBar = 4 * kBeat;
constexpr int kMaxBlock = 8192;

using Signal = std::function<float(std::int64_t)>;

// The input at transport frame f is f itself, so a take shows which frames it kept.
const Signal kRamp = [](std::int64_t f) { return static_cast<float>(f); };
const Signal kNegRamp = [](std::int64_t f) { return -static_cast<float>(f); };

// Drives a transport and a take recorder in the audio host's block order. Every call of
// processInput runs inside a real-time section, and each test ends by checking that none of
// them touched the heap.
class TakeRec : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.prepare(48000.0);
        t.setBpm(120.0);
        t.beginBlock();
        inL.assign(kMaxBlock, 0.0f);
        inR.assign(kMaxBlock, 0.0f);
    }

    void TearDown() override
    {
        EXPECT_EQ(heap.allocations, 0u);
        EXPECT_EQ(heap.frees, 0u);
    }

    // One device block: begin, feed the recorder, advance.
    void block(int n = 500, const Signal& left = kRamp, const Signal& right = kNegRamp)
    {
        t.beginBlock();
        const std::int64_t frame = t.position.load();
        for (int i = 0; i < n; ++i) {
            inL[static_cast<std::size_t>(i)] = left ? left(frame + i) : 0.0f;
            inR[static_cast<std::size_t>(i)] = right ? right(frame + i) : 0.0f;
        }
        const float* l = left ? inL.data() : nullptr;
        const float* r = right ? inR.data() : nullptr;
        const jorv::test::HeapCounts c = jorv::test::heapOpsDuring([&] { rec->processInput(t, frame, l, r, n); });
        heap.allocations += c.allocations;
        heap.frees += c.frees;
        t.advance(n);
    }

    // Blocks until a take is ready or `maxFrames` have passed; returns whether one is.
    bool runUntilReady(std::int64_t maxFrames, int n = 500, const Signal& left = kRamp, const Signal& right = kNegRamp)
    {
        for (std::int64_t done = 0; done < maxFrames; done += n) {
            block(n, left, right);
            if (rec->ready.load())
                return true;
        }
        return false;
    }

    void runTo(std::int64_t frame, int n = 500)
    {
        while (t.position.load() + n <= frame)
            block(n);
    }

    // Starts play with one block from frame 0, then places the position like an outside clock.
    void playFrom(std::int64_t frame)
    {
        t.setPlaying(true);
        block();
        t.setPositionFromHost(frame);
    }

    Transport t;
    std::unique_ptr<TakeRecorder> rec = std::make_unique<TakeRecorder>();
    std::vector<float> inL, inR, outL, outR;
    jorv::test::HeapCounts heap;
};

} // namespace

TEST_F(TakeRec, StartAndStopBarsOfEachKindWithLatencyAtBothEnds)
{
    struct Case {
        Arm kind;
        int latency;
        std::int64_t startBar, stopBar;
    };
    const Case cases[] = {
        {Arm::NextBar, 0, 6, 8},
        {Arm::CountIn, 0, 7, 9},
        {Arm::NextBar, 3000, 6, 8},
        {Arm::CountIn, 3000, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " latency " << c.latency);
        t.setPlaying(false);
        block();
        rec->latencyFrames.store(c.latency);
        playFrom(5 * kBar + 2 * kBeat + 123); // inside bar 5
        rec->arm(c.kind, 7, 2);

        std::set<int> countIn;
        while (rec->state.load() != TakeRecorder::kRecording && t.position.load() < 12 * kBar) {
            block();
            countIn.insert(rec->countInBeat.load());
        }
        EXPECT_EQ(rec->startFrame, c.startBar * kBar);
        if (c.kind == Arm::CountIn)
            EXPECT_EQ(countIn, (std::set<int> {0, 1, 2, 3, 4}));
        else
            EXPECT_EQ(countIn, (std::set<int> {0}));

        ASSERT_TRUE(runUntilReady(4 * kBar));
        EXPECT_EQ(rec->slot.load(), 7);
        const int n = rec->collect(outL, outR);
        ASSERT_EQ(n, 2 * kBar);
        ASSERT_EQ(outL.size(), static_cast<std::size_t>(n));
        // Dropped at the start and recorded past the stop bar by the latency.
        EXPECT_EQ(outL.front(), static_cast<float>(c.startBar * kBar + c.latency));
        EXPECT_EQ(outL.back(), static_cast<float>(c.stopBar * kBar + c.latency - 1));
        EXPECT_EQ(outR.back(), -outL.back());
        for (int i = 1; i < n; ++i)
            if (outL[static_cast<std::size_t>(i)] != outL[static_cast<std::size_t>(i - 1)] + 1.0f)
                FAIL() << "gap at " << i;
        EXPECT_FALSE(rec->ready.load());
    }
}

TEST_F(TakeRec, ClicksPlayedOnTheBeatLandOnTheBeatAfterCompensation)
{
    // What the user plays on each beat reaches the input a round trip later.
    constexpr int kLatency = 1234;
    const jorv::test::Clicks clicks = jorv::test::clicks(120.0, 40, 48000);
    const std::vector<float>& clickTrack = clicks.audio.channels[0];
    const Signal heard = [&](std::int64_t f) {
        const std::int64_t k = f - kLatency;
        return (k >= 0 && k < static_cast<std::int64_t>(clickTrack.size())) ? clickTrack[static_cast<std::size_t>(k)]
                                                                            : 0.0f;
    };
    rec->latencyFrames.store(kLatency);
    playFrom(5 * kBar + kBeat);
    rec->arm(Arm::NextBar, 0, 1);
    ASSERT_TRUE(runUntilReady(4 * kBar, 256, heard, nullptr));
    ASSERT_EQ(rec->collect(outL, outR), kBar);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < outL.size(); ++i)
        if (outL[i] != 0.0f)
            found.push_back(i);
    EXPECT_EQ(found, (std::vector<std::size_t> {0, kBeat, 2 * kBeat, 3 * kBeat}));
    EXPECT_EQ(outL, outR); // no right input: both channels carry the left
}

TEST_F(TakeRec, ArmedWhileStoppedWaitsThenStartsFromThePlayOrigin)
{
    for (Arm kind : {Arm::NextBar, Arm::CountIn}) {
        SCOPED_TRACE(static_cast<int>(kind));
        t.setPlaying(false);
        block();
        rec->arm(kind, 1, 1);
        for (int i = 0; i < 10; ++i)
            block();
        EXPECT_EQ(rec->state.load(), TakeRecorder::kArmed);
        EXPECT_EQ(rec->startFrame, -1);
        EXPECT_FALSE(rec->ready.load());

        t.setPlaying(true);
        block(); // the start's rewind: frame 0
        const std::int64_t start = kind == Arm::CountIn ? kBar : 0;
        EXPECT_EQ(rec->startFrame, start);
        if (kind == Arm::CountIn) {
            EXPECT_EQ(rec->countInBeat.load(), 1);
            runTo(kBeat + 1000);
            EXPECT_EQ(rec->countInBeat.load(), 2);
        }
        ASSERT_TRUE(runUntilReady(3 * kBar));
        ASSERT_EQ(rec->collect(outL, outR), kBar);
        EXPECT_EQ(outL.front(), static_cast<float>(start));
    }
}

TEST_F(TakeRec, ARestartWhileArmedMovesTheStartToTheNewRun)
{
    rec->latencyFrames.store(500);
    playFrom(5 * kBar + kBeat);
    rec->arm(Arm::CountIn, 0, 1);
    block();
    EXPECT_EQ(rec->startFrame, 7 * kBar);
    t.setPlaying(false);
    block();
    block();
    EXPECT_EQ(rec->state.load(), TakeRecorder::kArmed);
    t.setPlaying(true); // a new run from frame 0, generation + 1
    block();
    EXPECT_EQ(rec->startFrame, kBar); // first bar at or after the origin, + 1 for the count-in
    ASSERT_TRUE(runUntilReady(4 * kBar));
    ASSERT_EQ(rec->collect(outL, outR), kBar);
    EXPECT_EQ(outL.front(), static_cast<float>(kBar + 500));
}

TEST_F(TakeRec, StopRequests)
{
    struct Case {
        const char* name;
        bool atBar;
        bool transportStops; // the transport is stopped before the request
        int latency;
        std::int64_t stopAt; // where the request is made
        std::int64_t expectedFrames; // of the take, from its start at bar 1
    };
    const Case cases[] = {
        {"at bar while playing", true, false, 0, 2 * kBar + kBeat, 2 * kBar},
        {"at bar with latency", true, false, 700, 2 * kBar + kBeat, 2 * kBar},
        {"at once", false, false, 0, 2 * kBar + kBeat, kBar + kBeat},
        // The block that stops the transport still records its 100 frames.
        {"at bar while stopped", true, true, 0, 2 * kBar + kBeat, kBar + kBeat + 100},
        {"in the latency tail", true, false, 4800, 3 * kBar + 1000, 2 * kBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->cancel();
        t.setPlaying(false);
        block();
        rec->latencyFrames.store(c.latency);
        t.setPlaying(true);
        block(); // frames 0-499
        t.setPositionFromHost(kBar / 2);
        rec->arm(Arm::NextBar, 0, c.name == std::string("in the latency tail") ? 2 : 0);
        runTo(c.stopAt);
        // Land the request exactly at stopAt.
        t.setPositionFromHost(c.stopAt);
        if (c.transportStops) {
            t.setPlaying(false);
            block(100, kRamp, kNegRamp);
        }
        rec->stop(c.atBar);
        ASSERT_TRUE(runUntilReady(3 * kBar, 100));
        const int n = rec->collect(outL, outR);
        EXPECT_EQ(n, c.expectedFrames);
        EXPECT_EQ(outL.front(), static_cast<float>(kBar + c.latency));
    }
}

TEST_F(TakeRec, StopWhileArmedLeavesNoTake)
{
    playFrom(kBeat);
    rec->arm(Arm::CountIn, 0, 0);
    block();
    rec->stop(true);
    block();
    EXPECT_EQ(rec->state.load(), TakeRecorder::kIdle);
    EXPECT_EQ(rec->countInBeat.load(), 0);
    EXPECT_FALSE(rec->ready.load());
    runTo(4 * kBar);
    EXPECT_FALSE(rec->ready.load());
    outL = {9.0f};
    EXPECT_EQ(rec->collect(outL, outR), 0);
    EXPECT_EQ(outL, std::vector<float> {9.0f});
}

TEST_F(TakeRec, ATempoChangeMovesTheStopBar)
{
    rec->latencyFrames.store(1000);
    playFrom(kBeat);
    rec->arm(Arm::NextBar, 0, 2); // bars 1 to 3
    runTo(2 * kBar);
    t.setBpm(60.0); // lands at the next block's start, exactly bar 2
    ASSERT_TRUE(runUntilReady(5 * kBar));
    // Bar 2 now lasts two bars' worth of frames at 120 BPM.
    ASSERT_EQ(rec->collect(outL, outR), 3 * kBar);
    EXPECT_EQ(outL.back(), static_cast<float>(4 * kBar + 1000 - 1));
}

TEST_F(TakeRec, KeepsRecordingWhileTheTransportIsStopped)
{
    playFrom(kBeat);
    rec->arm(Arm::NextBar, 0, 0);
    runTo(2 * kBar);
    t.setPlaying(false);
    block();
    const int before = rec->written.load();
    for (int i = 0; i < 20; ++i)
        block();
    EXPECT_EQ(rec->written.load(), before + 20 * 500);
    EXPECT_EQ(rec->state.load(), TakeRecorder::kRecording);
    rec->stop(true); // stopped transport: at once
    block();
    EXPECT_TRUE(rec->ready.load());
    EXPECT_EQ(rec->collect(outL, outR), before + 20 * 500);
}

TEST_F(TakeRec, SixtySecondsAt44100EndTheTake)
{
    t.prepare(44100.0);
    rec->prepare(44100.0);
    EXPECT_EQ(rec->capacity.load(), 2'646'000);
    playFrom(0);
    rec->arm(Arm::NextBar, 0, 0);
    const Signal quarter = [](std::int64_t) { return 0.25f; };
    ASSERT_TRUE(runUntilReady(3'000'000, 4096, quarter, nullptr));
    EXPECT_EQ(rec->state.load(), TakeRecorder::kIdle);
    EXPECT_EQ(rec->written.load(), 2'646'000);
    ASSERT_EQ(rec->collect(outL, outR), 2'646'000);
    EXPECT_EQ(outL.back(), 0.25f);
}

TEST_F(TakeRec, PrepareFallsBackAndBoundsTheBuffers)
{
    struct Case {
        double rate;
        double expectedRate;
        std::int32_t capacity;
    };
    const Case cases[] = {
        {0.0, 48000.0, 2'880'000},
        {-1.0, 48000.0, 2'880'000},
        {std::numeric_limits<double>::quiet_NaN(), 48000.0, 2'880'000},
        {96000.0, 96000.0, 5'760'000},
        {1.0e12, 1.0e12, 23'040'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        rec->prepare(c.rate);
        EXPECT_EQ(rec->sampleRate.load(), c.expectedRate);
        EXPECT_EQ(rec->capacity.load(), c.capacity);
        EXPECT_EQ(rec->left.size(), static_cast<std::size_t>(c.capacity));
        EXPECT_TRUE(rec->resetRequested.load());
    }
}

TEST_F(TakeRec, MissingAndGarbageInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Signal garbage = [=](std::int64_t f) {
        switch (f % 4) {
        case 0:
            return nan;
        case 1:
            return inf;
        case 2:
            return -inf;
        default:
            return 0.5f;
        }
    };
    const Signal seven = [](std::int64_t) { return 0.7f; };
    struct Case {
        const char* name;
        Signal left, right;
        float expectL, expectR; // at frames f % 4 == 3
    };
    const Case cases[] = {
        {"both", garbage, seven, 0.5f, 0.7f},
        {"left only", garbage, nullptr, 0.5f, 0.5f},
        {"right only", nullptr, seven, 0.0f, 0.7f},
        {"neither", nullptr, nullptr, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec->cancel();
        t.setPlaying(false);
        block();
        playFrom(0);
        rec->arm(Arm::NextBar, 0, 1);
        ASSERT_TRUE(runUntilReady(3 * kBar, 512, c.left, c.right));
        ASSERT_EQ(rec->collect(outL, outR), kBar);
        for (std::size_t i = 0; i < outL.size(); ++i) {
            ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << i;
            if (i % 4 == 3) {
                ASSERT_EQ(outL[i], c.expectL) << i;
                ASSERT_EQ(outR[i], c.expectR) << i;
            }
        }
    }
}

TEST_F(TakeRec, NonsenseBlocksChangeNothingHarmful)
{
    playFrom(kBeat);
    rec->arm(Arm::NextBar, 0, 1);
    block();
    const std::int64_t frame = t.position.load();
    for (int n : {0, -5, std::numeric_limits<int>::min()})
        rec->processInput(t, frame, inL.data(), inR.data(), n);
    EXPECT_EQ(rec->written.load(), 0);
    // Frames far outside any session do not overflow the block arithmetic.
    rec->processInput(t, std::numeric_limits<std::int64_t>::max() - 10, inL.data(), inR.data(), 512);
    rec->processInput(t, std::numeric_limits<std::int64_t>::min() + 10, inL.data(), inR.data(), 512);
    EXPECT_LE(rec->written.load(), 1024);
}

TEST_F(TakeRec, CancelDropsTheTakeAndAnyRequestNotYetTaken)
{
    // While recording: no take.
    playFrom(kBeat);
    rec->arm(Arm::NextBar, 0, 0);
    runTo(2 * kBar);
    EXPECT_EQ(rec->state.load(), TakeRecorder::kRecording);
    rec->cancel();
    block();
    EXPECT_EQ(rec->state.load(), TakeRecorder::kIdle);
    EXPECT_FALSE(rec->ready.load());
    EXPECT_EQ(rec->written.load(), 0);

    // An arm cancelled before the audio thread took it never arms.
    rec->arm(Arm::NextBar, 0, 0);
    rec->cancel();
    block();
    EXPECT_EQ(rec->state.load(), TakeRecorder::kIdle);

    // A stop still pending when a new take is armed does not kill the new take.
    rec->stop(true);
    rec->arm(Arm::NextBar, 0, 0);
    block();
    EXPECT_EQ(rec->state.load(), TakeRecorder::kArmed);
}

TEST_F(TakeRec, ATakeIsNotCollectedOnceANewerArmIsPosted)
{
    playFrom(kBeat);
    rec->arm(Arm::NextBar, 3, 1);
    ASSERT_TRUE(runUntilReady(3 * kBar));
    // The user re-arms before the take was collected: the new take will overwrite the
    // buffers, so the old one is gone.
    rec->arm(Arm::NextBar, 3, 1);
    EXPECT_EQ(rec->collect(outL, outR), 0);
    block();
    EXPECT_FALSE(rec->ready.load());
    ASSERT_TRUE(runUntilReady(3 * kBar));
    EXPECT_EQ(rec->collect(outL, outR), kBar);
}

TEST_F(TakeRec, CancelWhileIdleClearsAReadyTakeAtOnce)
{
    playFrom(kBeat);
    rec->arm(Arm::NextBar, 0, 1);
    ASSERT_TRUE(runUntilReady(3 * kBar));
    rec->cancel();
    EXPECT_FALSE(rec->ready.load());
    EXPECT_EQ(rec->written.load(), 0);
    EXPECT_EQ(rec->collect(outL, outR), 0);
}
