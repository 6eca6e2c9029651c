/*
 * Checks the state that the message and audio threads share for one player: how much its rings
 * hold, what it starts with, who frees what they carry, and the block-time sums made from its
 * settings. The sums are playSpanAt, which turns markers into sample frames, and stretchParams,
 * which turns tempo, pitch and rates into stretcher settings. Both are fed tables of ordinary and
 * broken values and held to limits that the audio side needs. A last test runs them while another
 * thread changes the settings.
 */
#include "jorv/state/engine/PlayerState.h"
#include "jorv/stems/StemSet.h"

#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <thread>

using jorv::PlayerState;
using jorv::PlayMode;
using jorv::PlaySpan;
using jorv::StretchEngine;

namespace {

// Not-a-number compares false with everything, so limits made of plain comparisons can let it
// through. The tables below use it to show that such a value still gives a usable result.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The mode is stored as a plain 32-bit integer setting, so the enum has to be converted on the way
// in.
void setMode(PlayerState& p, PlayMode m)
{
    p.mode.set(static_cast<std::int32_t>(m));
}

// Counts destructions so tests can see who releases owned objects.
struct CountingStretcher : jorv::IStretcher {
    // Keeps a reference to the caller's counter, which therefore has to outlive the stretcher and
    // whatever ring holds it.
    explicit CountingStretcher(int& deaths)
        : deaths(deaths)
    {
    }
    ~CountingStretcher() override { ++deaths; }
    jorv::StretchKey key() const override { return {}; }
    unsigned dstRate() const override { return 48000; }
    void reset() override { }
    void prime(float*, float*, int) override { }
    void applyRuntime(const jorv::StretchParams&) override { }
    int samplesRequired() const override { return 0; }
    int available() const override { return 0; }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int s) const override { return s; }
    int sourceFramesFor(int o) const override { return o; }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return 0; }
    int process(const float*, const float*, int, bool) override { return 0; }
    int retrieve(float*, float*, int) override { return 0; }
    int& deaths;
};

} // namespace

// Pins the sizes, since a changed ring alters how much one thread can hand over before the other
// must take it. The rings hold one less than a power of two, and events is counted in cells
// instead. A deliberate change of size has to be made here too.
TEST(PlayerState, RingsHaveTheirSlotCounts)
{
    using P = PlayerState;
    // The capacities come from the types through decltype, so no player has to be built. The name
    // goes into the failure message.
    const struct {
        const char* ring;
        std::size_t capacity;
        std::size_t expected;
    } cases[] = {
        {"samples", decltype(P::samples)::capacity(), 3},
        {"sampleRetire", decltype(P::sampleRetire)::capacity(), 63},
        {"stemSets", decltype(P::stemSets)::capacity(), 3},
        {"stemRetire", decltype(P::stemRetire)::capacity(), 15},
        {"patterns", decltype(P::patterns)::capacity(), 3},
        {"patternRetire", decltype(P::patternRetire)::capacity(), 15},
        {"fills", decltype(P::fills)::capacity(), 3},
        {"follows", decltype(P::follows)::capacity(), 3},
        {"sliceSets", decltype(P::sliceSets)::capacity(), 3},
        {"sliceRetire", decltype(P::sliceRetire)::capacity(), 15},
        {"stretchers", decltype(P::stretchers)::capacity(), 3},
        {"stretcherRetire", decltype(P::stretcherRetire)::capacity(), 7},
        {"renderRequests", decltype(P::renderRequests)::capacity(), 3},
        {"bounces", decltype(P::bounces)::capacity(), 3},
        {"bounceRetire", decltype(P::bounceRetire)::capacity(), 7},
        {"deckLoads", decltype(P::deckLoads)::capacity(), 3},
        {"deckLoadRetire", decltype(P::deckLoadRetire)::capacity(), 7},
        {"deckCommands", decltype(P::deckCommands)::capacity(), 31},
        {"kit.kitInbox", decltype(jorv::KitState::kitInbox)::capacity(), 3},
        {"kit.kitRetired", decltype(jorv::KitState::kitRetired)::capacity(), 15},
        {"events (cells)", decltype(P::events)::kCells, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.capacity, c.expected) << c.ring;
}

// What a resting block reads of a sleeping player (its mode, kit parts, held keys, knocks and
// launch requests) shares the state's first cache line, so a block reads one line a player.
TEST(PlayerState, WhatASleepingPlayerWatchesIsOnItsFirstLine)
{
    const auto s = std::make_unique<PlayerState>(3);
    const auto* first = reinterpret_cast<const char*>(s.get());
    // Needed for the rest of the test to mean anything: if the object did not start on a 64-byte
    // boundary, its first 64 bytes would lie across two cache lines.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    // Requires the whole field to fit, its last byte included. A field that starts at byte 60 and
    // is eight bytes long fails.
    const auto within = [&](const auto& field) {
        const auto* at = reinterpret_cast<const char*>(&field);
        return at >= first && at + sizeof(field) <= first + 64;
    };
    EXPECT_TRUE(within(s->mode));
    EXPECT_TRUE(within(s->knocks));
    EXPECT_TRUE(within(s->launchCommand));
    EXPECT_TRUE(within(s->kitParts));
    EXPECT_TRUE(within(s->heldKeys));
    EXPECT_TRUE(within(s->launchRequest));
}

// Other code and saved projects' missing values may lean on these starting values, so a change
// here should be a deliberate one.
TEST(PlayerState, FreshStateDefaults)
{
    auto p = std::make_unique<PlayerState>(7);
    EXPECT_EQ(p->id, 7);
    EXPECT_EQ(p->playMode(), PlayMode::Loop);
    EXPECT_EQ(p->markerE.get(), 1.0f);
    // The smoothed value starts equal to its target. If it began at 0, the first blocks would
    // glide towards the setting. Volume is checked for the same reason.
    EXPECT_EQ(p->markerE.smoothed, 1.0f);
    EXPECT_EQ(p->markerLE.get(), 1.0f);
    EXPECT_TRUE(p->linkSL.get());
    EXPECT_EQ(p->loopXfadeMs.get(), 10.0f);
    EXPECT_EQ(p->sampleBpm.get(), 124.0f);
    EXPECT_EQ(p->gateReleaseMs.get(), 60.0f);
    EXPECT_EQ(p->volume.get(), 0.85f);
    EXPECT_EQ(p->volume.smoothed, 0.85f);
    EXPECT_EQ(p->sumGain.get(), 1.0f);
    EXPECT_EQ(p->eq.lpFreq.get(), 20000.0f);
    EXPECT_EQ(p->eq.hpFreq.get(), 20.0f);
    EXPECT_EQ(p->eq.midFreq.get(), 1000.0f);
    EXPECT_EQ(p->engine.get(), 3);
    EXPECT_EQ(p->sigBlock.get(), 4096);
    EXPECT_EQ(p->sigInterval.get(), 1024);
    EXPECT_EQ(p->rbEngine.get(), 1);
    EXPECT_TRUE(p->rbStereoTog.get());
    // Here -1 stands for no request, because 0 could be a real value. The beat, bar and tag
    // settings below start at -1 likewise.
    EXPECT_EQ(p->launchRequest.load(), -1);
    EXPECT_EQ(p->seqBeat.get(), -1.0);
    EXPECT_EQ(p->seqSpan.get(), -1.0);
    EXPECT_EQ(p->fillBar.get(), -1);
    EXPECT_EQ(p->followBar.get(), -1);
    EXPECT_EQ(p->followTag.get(), -1);
    EXPECT_EQ(p->sliceType.get(), 2);
    EXPECT_EQ(p->sliceGridDiv32.get(), 8);
    EXPECT_EQ(p->transientAmount.get(), 0.5f);
    EXPECT_TRUE(p->bounceAllowed.get());
    EXPECT_FALSE(p->renderersRunning.get());
    EXPECT_EQ(p->kit.padVolume[3].get(), 1.0f);
    EXPECT_EQ(p->kit.padDrive[3].get(), 0.0f);
    // Eight set bits: a new player starts with all its kit parts on.
    EXPECT_EQ(p->kitParts.load(), 0xff);
    EXPECT_TRUE(p->kit.partBus.get());
    const jorv::track::DeckView view = p->deck.view.read();
    // The lowest 32-bit integer is used for an unset bar, which keeps it apart from bar 0 and from
    // -1.
    EXPECT_EQ(view.positionBar, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(view.targetBar, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(view.positionSec, 0.0);
    EXPECT_FALSE(view.hasSong);
}

// Puts an object into many of the rings, destroys the player without taking anything out, and then
// checks that the test holds the last reference again. A count above 1 afterwards would be a leak.
TEST(PlayerState, DestructionReleasesWhatTheRingsStillHold)
{
    auto sample = std::make_shared<const jorv::SampleData>();
    auto pattern = std::make_shared<const jorv::Pattern>();
    auto slices = std::make_shared<const jorv::SliceSet>();
    auto kitSet = std::make_shared<const jorv::KitSet>();
    auto stemSample = std::make_shared<const jorv::SampleData>();
    auto stemSet = std::make_shared<const jorv::stems::StemSet>(stemSample, true);
    // Declared outside the inner scope, because the stretchers write to it while the player is
    // being destroyed.
    int stretcherDeaths = 0;
    {
        auto p = std::make_unique<PlayerState>();
        // The temporary is a copy of the pointer, so the ring owns a reference of its own and the
        // test keeps the original for counting.
        ASSERT_TRUE(p->samples.push(PlayerState::SamplePtr(sample)));
        ASSERT_TRUE(p->sampleRetire.push(PlayerState::SamplePtr(sample)));
        ASSERT_TRUE(p->patterns.push(PlayerState::PatternPtr(pattern)));
        ASSERT_TRUE(p->fills.push(PlayerState::PatternPtr(pattern)));
        ASSERT_TRUE(p->sliceSets.push(PlayerState::SliceSetPtr(slices)));
        ASSERT_TRUE(p->kit.kitInbox.push(std::shared_ptr<const jorv::KitSet>(kitSet)));
        ASSERT_TRUE(p->stemSets.push(PlayerState::StemSetPtr(stemSet)));
        ASSERT_TRUE(p->stemRetire.push(PlayerState::StemSetPtr(stemSet)));
        // One stretcher waits to be taken and one waits to be freed. The player must destroy both,
        // which makes the two deaths counted at the end.
        ASSERT_TRUE(p->stretchers.push(std::make_unique<CountingStretcher>(stretcherDeaths)));
        ASSERT_TRUE(p->stretcherRetire.push(std::make_unique<CountingStretcher>(stretcherDeaths)));
        jorv::RenderRequest request;
        request.sample = sample;
        ASSERT_TRUE(p->renderRequests.push(std::move(request)));
        auto bounce = std::make_unique<jorv::Bounce>();
        bounce->sampleRef = sample;
        ASSERT_TRUE(p->bounces.push(std::move(bounce)));
        auto load = std::make_unique<jorv::track::DeckLoad>();
        load->sample = sample;
        ASSERT_TRUE(p->deckLoads.push(std::move(load)));
        // One reference is the test's own. The others sit in samples, sampleRetire, the render
        // request, the bounce and the deck load, which makes 6.
        EXPECT_EQ(sample.use_count(), 6);
    }
    EXPECT_EQ(sample.use_count(), 1);
    EXPECT_EQ(pattern.use_count(), 1);
    EXPECT_EQ(slices.use_count(), 1);
    EXPECT_EQ(kitSet.use_count(), 1);
    EXPECT_EQ(stemSet.use_count(), 1);
    EXPECT_EQ(stretcherDeaths, 2);
}

// Runs the calls that a block makes on this state and counts heap operations meanwhile. An
// allocation or a free can block for an unbounded time, which an audio callback cannot afford.
TEST(PlayerState, HandOffsTouchNoHeapOnTheAudioSide)
{
    auto p = std::make_unique<PlayerState>();
    // What needs memory is made before the measured part, so the count is about the hand-over
    // alone.
    auto sample = std::make_shared<const jorv::SampleData>();
    ASSERT_TRUE(p->samples.push(PlayerState::SamplePtr(sample)));
    jorv::track::DeckCommand command;
    command.kind = jorv::track::DeckCommand::kJumpBar;
    command.bar = 12;
    ASSERT_TRUE(p->deckCommands.push(command));
    PlayerState::SamplePtr current;
    const auto counts = jorv::test::heapOpsDuring([&] {
        // What the block loop does with them: take the new sample, hand it back, read events.
        p->samples.pop(current);
        // The reference is moved into the retire ring and not dropped. Dropping the last reference
        // on the audio side would free the sample there.
        p->sampleRetire.push(std::move(current));
        jorv::track::DeckCommand taken;
        p->deckCommands.pop(taken);
        jorv::VoiceEvent e;
        e.kind = jorv::VoiceEvent::kTrigger;
        p->events.push(e);
        p->events.pop(e);
        p->heldKeys[0].fetch_or(1u << 5);
        p->voiceGeneration.fetch_add(1);
        (void)p->launchCommand.exchange(0);
        (void)p->playSpanAt(48000, 48000.0f, 100);
        (void)p->stretchParams(120.0, 44100.0, 48000.0, 0.0f);
        jorv::track::DeckView view;
        view.positionSec = 3.0;
        p->deck.view.publish(view);
    });
    EXPECT_TRUE(counts.clean());
    PlayerState::SamplePtr back;
    // The same object must come back. This shows that the moves passed the sample through and that
    // a clean count was not the result of pushes that did nothing.
    ASSERT_TRUE(p->sampleRetire.pop(back));
    EXPECT_EQ(back, sample);
}

// A bar of four beats at 120 BPM and 48 kHz is 96000 frames, and from a loop marker at 0.25 of
// 200000 frames it runs from 50000 to 146000. If the sample is shorter, end stops at its last
// frame while barEnd stays at the full bar. A span is never empty: an end at or before the start
// becomes start + 1.
TEST(PlaySpanAt, EdgeCases)
{
    struct Case {
        const char* name;
        PlayMode mode;
        // Loops start at markerL, one-shots and slices at markerS. All three are fractions of the
        // sample.
        float markerL, markerS, markerE;
        int frames;
        float rate;
        // Loop length in hundredths of a bar. 100 is one bar, 0 takes the span up to the end
        // marker, and -1 runs on to the end of the sample.
        int lengthX100;
        float sampleBpm;
        PlaySpan expected;
    };
    // Multiplied by the frame count this is far beyond an int, and converting it unchecked would
    // be undefined. It has to be limited while still a float.
    const float big = 1e30f;
    const Case cases[] = {
        {"empty sample", PlayMode::Loop, 0, 0, 1, 0, 48000, 100, 120, {0, 1, -1, -1, -1, 0.0}},
        {"negative frames", PlayMode::OneShot, 0, 0, 1, -5, 48000, 0, 120, {0, 1, -1, -1, -1, 0.0}},
        {"one-shot end before start", PlayMode::OneShot, 0, 0.5f, 0.4f, 1000, 48000, 0, 120, {500, 501, -1, -1, -1, 0}},
        {"slice span", PlayMode::Slice, 0, 0.25f, 0.75f, 1000, 48000, 100, 120, {250, 750, -1, -1, -1, 0}},
        {"one bar at 120", PlayMode::Loop, 0, 0, 1, 200000, 48000, 100, 120, {0, 96000, -1, -1, 96000, 96000.0}},
        {"one bar, short sample", PlayMode::Loop, 0, 0, 1, 50000, 48000, 100, 120, {0, 50000, -1, -1, 96000, 96000.0}},
        {"one bar from a loop marker", PlayMode::Loop, 0.25f, 0, 1, 200000, 48000, 100, 120,
            {50000, 146000, -1, -1, 146000, 96000.0}},
        {"half a bar", PlayMode::Loop, 0, 0, 1, 200000, 48000, 50, 120, {0, 48000, -1, -1, 48000, 48000.0}},
        {"markers' span", PlayMode::Loop, 0.1f, 0, 0.5f, 1000, 48000, 0, 120, {100, 500, -1, -1, 500, 0}},
        {"whole sample", PlayMode::Loop, 0.1f, 0, 0.5f, 1000, 48000, -1, 120, {100, 1000, -1, -1, 1000, 0}},
        {"loop marker at the very end", PlayMode::Loop, 1.0f, 0, 1, 1000, 48000, 0, 120, {1000, 1001, -1, -1, 1001, 0}},
        {"NaN markers", PlayMode::OneShot, 0, kNaN, kNaN, 1000, 48000, 0, 120, {0, 1, -1, -1, -1, 0}},
        {"huge markers", PlayMode::OneShot, 0, big, big, 1000, 48000, 0, 120, {1000, 1001, -1, -1, -1, 0}},
        {"negative markers", PlayMode::OneShot, 0, -3.0f, -1.0f, 1000, 48000, 0, 120, {0, 1, -1, -1, -1, 0}},
        {"infinite loop marker", PlayMode::Loop, -kInf, 0, kInf, 1000, 48000, 0, 120, {0, 1000, -1, -1, 1000, 0}},
        {"rate 0 taken as 48 kHz", PlayMode::Loop, 0, 0, 1, 200000, 0.0f, 100, 120, {0, 96000, -1, -1, 96000, 96000.0}},
        {"tempo below 1 taken as 1", PlayMode::Loop, 0, 0, 1, 200000, 48000, 1, 0.0f,
            {0, 115200, -1, -1, 115200, 115200.0}},
    };
    for (const auto& c : cases) {
        // A fresh player for each case, so no marker or mode carries over from the one before.
        PlayerState p;
        setMode(p, c.mode);
        p.markerL.set(c.markerL);
        p.markerS.set(c.markerS);
        p.markerE.set(c.markerE);
        p.sampleBpm.set(c.sampleBpm);
        const PlaySpan s = p.playSpanAt(c.frames, c.rate, c.lengthX100);
        EXPECT_EQ(s.start, c.expected.start) << c.name;
        EXPECT_EQ(s.end, c.expected.end) << c.name;
        EXPECT_EQ(s.loopStart, c.expected.loopStart) << c.name;
        EXPECT_EQ(s.loopEnd, c.expected.loopEnd) << c.name;
        EXPECT_EQ(s.barEnd, c.expected.barEnd) << c.name;
        EXPECT_DOUBLE_EQ(s.barFrames, c.expected.barFrames) << c.name;
    }
}

// With 1000 frames the span is 100 to 800. The loop's ends are drawn into it, so 0.05 becomes 100
// and 0.95 becomes 800. What is left must be at least two frames long: 500 to 502 is kept, while
// 799 to 800 gives no loop, shown as -1 at both ends.
TEST(PlaySpanAt, OneShotSustainLoop)
{
    const struct {
        const char* name;
        PlayMode mode;
        float ls, le;
        int loopStart, loopEnd;
    } cases[] = {
        {"inside the span", PlayMode::OneShot, 0.2f, 0.6f, 200, 600},
        {"start below the span start", PlayMode::OneShot, 0.05f, 0.6f, 100, 600},
        {"end past the span end", PlayMode::OneShot, 0.2f, 0.95f, 200, 800},
        {"start past the span end", PlayMode::OneShot, 0.9f, 1.0f, -1, -1}, // s = 799, e = 800: too short
        {"end at or before the start", PlayMode::OneShot, 0.5f, 0.3f, -1, -1},
        {"two frames", PlayMode::OneShot, 0.5f, 0.5025f, 500, 502},
        {"slice mode has none", PlayMode::Slice, 0.2f, 0.6f, -1, -1},
        {"NaN ends", PlayMode::OneShot, kNaN, kNaN, -1, -1},
    };
    for (const auto& c : cases) {
        PlayerState p;
        setMode(p, c.mode);
        p.markerS.set(0.1f);
        p.markerE.set(0.8f);
        p.sustainLoop.set(true);
        p.markerLS.set(c.ls);
        p.markerLE.set(c.le);
        const PlaySpan s = p.playSpanAt(1000, 48000.0f, 0);
        EXPECT_EQ(s.start, 100) << c.name;
        EXPECT_EQ(s.end, 800) << c.name;
        EXPECT_EQ(s.loopStart, c.loopStart) << c.name;
        EXPECT_EQ(s.loopEnd, c.loopEnd) << c.name;
    }
    // The same markers on a player whose sustain switch is left at its default show that markers
    // alone do not make a loop.
    PlayerState off;
    setMode(off, PlayMode::OneShot);
    off.markerLS.set(0.2f);
    off.markerLE.set(0.6f);
    EXPECT_EQ(off.playSpanAt(1000, 48000.0f, 0).loopStart, -1) << "no loop while sustainLoop is off";
}

TEST(PlaySpanAt, HugeLengthsAndFrameCountsStayInRange)
{
    PlayerState p;
    p.sampleBpm.set(1.0f);
    // At 1 BPM and 192 kHz a bar is 46,080,000 frames, and this length asks for over 21 million
    // bars. The product does not fit 32 bits, so barEnd must stop at the largest value while end
    // stays at the sample's 1000 frames.
    const PlaySpan s = p.playSpanAt(1000, 192000.0f, std::numeric_limits<int>::max());
    EXPECT_EQ(s.barEnd, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(s.end, 1000);
    EXPECT_TRUE(std::isfinite(s.barFrames));

    // Puts the loop start at the very end of the longest possible sample. There start + 1 would
    // overflow an int, so the span has to keep room for its one frame.
    p.markerL.set(1.0f);
    const int maxFrames = std::numeric_limits<int>::max();
    const PlaySpan edge = p.playSpanAt(maxFrames, 48000.0f, -1);
    EXPECT_GT(edge.end, edge.start) << "even a span starting at the last representable frame";

    // One-shots take their start from another marker, so the same limit is tried on that path as
    // well.
    setMode(p, PlayMode::OneShot);
    p.markerS.set(1.0f);
    const PlaySpan oneShot = p.playSpanAt(maxFrames, 48000.0f, 0);
    EXPECT_GT(oneShot.end, oneShot.start);
}

// Tries 20000 mixed settings against the rules that a reader of the span depends on: it starts at
// 0 or later, holds at least one frame, has a finite bar length, and any sustain loop lies inside
// it.
TEST(PlaySpanAt, AlwaysNonEmptyForAnySettings)
{
    // A fixed seed, so that a failing index can be run again.
    std::mt19937 rng(7);
    const float specials[] = {kNaN, kInf, -kInf, 0.0f, 1.0f, -1.0f, 1e20f, 0.5f, 1e-30f};
    // One draw in three is a special value. The others run from -0.5 to 1.5, so markers on both
    // sides of the sample are common.
    auto pick = [&] {
        return rng() % 3 == 0 ? specials[rng() % std::size(specials)]
                              : std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng);
    };
    // One player serves all rounds, which works because every setting used here is written again
    // in each.
    PlayerState p;
    for (int i = 0; i < 20000; ++i) {
        setMode(p, static_cast<PlayMode>(rng() % 6));
        p.markerL.set(pick());
        p.markerS.set(pick());
        p.markerE.set(pick());
        p.markerLS.set(pick());
        p.markerLE.set(pick());
        p.sustainLoop.set(rng() % 2 == 0);
        p.sampleBpm.set(pick() * 300.0f);
        // A third of the draws use the full 32 bits, and about half of those turn negative in the
        // conversion. Empty, negative and enormous samples are thus covered along with ordinary
        // ones.
        const int frames = static_cast<int>(rng() % 3 == 0 ? rng() : rng() % 5000);
        const int length = static_cast<int>(rng() % 4 == 0 ? rng() : rng() % 1000) - 100;
        const PlaySpan s = p.playSpanAt(frames, pick() * 96000.0f, length);
        ASSERT_GT(s.end, s.start) << i;
        ASSERT_GE(s.start, 0) << i;
        ASSERT_TRUE(std::isfinite(s.barFrames)) << i;
        // A negative loopStart means that there is no loop, and then its end says nothing.
        if (s.loopStart >= 0) {
            ASSERT_GE(s.loopStart, s.start) << i;
            ASSERT_LE(s.loopEnd, s.end) << i;
            ASSERT_GT(s.loopEnd - s.loopStart, 1) << i;
        }
    }
}

// The ratio is output length over source length: sample tempo over song tempo, times output rate
// over sample rate. A 120 BPM loop in a 60 BPM song gives 2.0. Where the mode does not follow the
// tempo the first factor is left out, so a 44.1 kHz one-shot still gives 48000 / 44100.
TEST(StretchParamsOfAPlayer, TempoRatioFollowsTheModeRules)
{
    struct Case {
        const char* name;
        PlayMode mode;
        // A set bpmManual makes a one-shot follow the tempo, unless pitchMode is on. For a slice,
        // poly selects the Pitch engine and stops it following.
        bool bpmManual, pitchMode, poly;
        float sampleBpm;
        double tempo, sampleRate, outputRate;
        StretchEngine engine;
        double ratio;
    };
    // A song tempo below 20 counts as 20, hence 120 / 20 = 6 at 2 BPM. The result is then held
    // between 0.05 and 20: 300 / 20 * 48000 / 8000 would be 90 and is cut to 20.
    const Case cases[] = {
        {"loop at half tempo", PlayMode::Loop, false, false, false, 120, 60, 48000, 48000, StretchEngine::RubberBand,
            2.0},
        {"loop below 20 BPM", PlayMode::Loop, false, false, false, 120, 2, 48000, 48000, StretchEngine::RubberBand,
            6.0},
        {"loop with rate change", PlayMode::Loop, false, false, false, 120, 120, 44100, 48000,
            StretchEngine::RubberBand, 48000.0 / 44100.0},
        {"loop in pitch mode still follows", PlayMode::Loop, false, true, false, 120, 60, 48000, 48000,
            StretchEngine::Pitch, 2.0},
        {"one-shot ignores tempo", PlayMode::OneShot, false, false, false, 120, 60, 44100, 48000,
            StretchEngine::RubberBand, 48000.0 / 44100.0},
        {"one-shot ignores tempo at 2 BPM", PlayMode::OneShot, false, false, false, 120, 2, 44100, 48000,
            StretchEngine::RubberBand, 48000.0 / 44100.0},
        {"manual one-shot follows", PlayMode::OneShot, true, false, false, 120, 60, 48000, 48000,
            StretchEngine::RubberBand, 2.0},
        {"manual one-shot resampling does not", PlayMode::OneShot, true, true, false, 120, 60, 48000, 48000,
            StretchEngine::Pitch, 1.0},
        {"slice follows", PlayMode::Slice, false, false, false, 120, 60, 48000, 48000, StretchEngine::RubberBand, 2.0},
        {"poly slice does not", PlayMode::Slice, false, false, true, 120, 60, 48000, 48000, StretchEngine::Pitch, 1.0},
        {"kit never follows", PlayMode::Kit, true, false, false, 120, 60, 48000, 48000, StretchEngine::RubberBand, 1.0},
        {"synth follows its sample tempo", PlayMode::Synth, false, false, false, 120, 60, 48000, 48000,
            StretchEngine::RubberBand, 2.0},
        {"clamped at 20", PlayMode::Loop, false, false, false, 300, 20, 8000, 48000, StretchEngine::RubberBand, 20.0},
        {"clamped at 0.05", PlayMode::Loop, false, false, false, 20, 300, 192000, 8000, StretchEngine::RubberBand,
            0.05},
        {"sample rate 0 uses the output rate", PlayMode::Loop, false, false, false, 120, 120, 0, 48000,
            StretchEngine::RubberBand, 1.0},
    };
    for (const auto& c : cases) {
        // The id is given so that the last check can show it is passed on with the settings.
        PlayerState p(5);
        setMode(p, c.mode);
        p.bpmManual.set(c.bpmManual);
        p.pitchMode.set(c.pitchMode);
        p.poly.set(c.poly);
        p.sampleBpm.set(c.sampleBpm);
        const jorv::StretchParams s = p.stretchParams(c.tempo, c.sampleRate, c.outputRate, 0.0f);
        EXPECT_EQ(s.engine, c.engine) << c.name;
        EXPECT_NEAR(s.tempoRatio, c.ratio, 1e-12) << c.name;
        EXPECT_EQ(s.player, 5) << c.name;
    }
}

// Gives the stretcher settings values of their own and looks for them in the result, so a field
// that is forgotten or mixed up on the way is noticed. A new setting needs a line in both halves.
TEST(StretchParamsOfAPlayer, PitchRateAndCopiedSettings)
{
    PlayerState p(11);
    p.pitchSemitones.set(12.0f);
    p.engine.set(0);
    p.sigBlock.set(2048);
    p.sigInterval.set(256);
    p.sigTonality.set(8000.0f);
    p.sigFormant.set(-2.0f);
    p.sigFormantComp.set(true);
    p.sigFormantBase.set(150.0f);
    p.bungeeHop.set(-1);
    p.rbEngine.set(0);
    p.rbWindow.set(2);
    p.rbTransients.set(1);
    p.rbDetector.set(2);
    p.rbPhase.set(1);
    p.rbPitchQuality.set(2);
    p.rbSmoothing.set(true);
    p.rbStereoTog.set(false);
    p.rbFormantOn.set(true);
    p.rbFormantScale.set(0.7f);

    jorv::StretchParams s = p.stretchParams(124.0, 44100.0, 48000.0, 0.0f);
    // Twelve semitones double the frequency.
    EXPECT_DOUBLE_EQ(s.pitchRatio, 2.0);
    EXPECT_DOUBLE_EQ(s.rateRatio, 44100.0 / 48000.0);
    EXPECT_EQ(s.engine, StretchEngine::Signalsmith);
    EXPECT_EQ(s.sigBlock, 2048);
    EXPECT_EQ(s.sigInterval, 256);
    EXPECT_EQ(s.sigTonality, 8000.0f);
    EXPECT_EQ(s.sigFormant, -2.0f);
    EXPECT_TRUE(s.sigFormantComp);
    EXPECT_EQ(s.sigFormantBase, 150.0f);
    EXPECT_EQ(s.player, 11);
    EXPECT_EQ(s.bungeeHop, -1);
    EXPECT_EQ(s.rbEngine, 0);
    EXPECT_EQ(s.rbWindow, 2);
    EXPECT_EQ(s.rbTransients, 1);
    EXPECT_EQ(s.rbDetector, 2);
    EXPECT_EQ(s.rbPhase, 1);
    EXPECT_EQ(s.rbPitchQuality, 2);
    EXPECT_TRUE(s.rbSmoothing);
    EXPECT_FALSE(s.rbStereoTog);
    EXPECT_TRUE(s.rbFormantOn);
    EXPECT_EQ(s.rbFormantScale, 0.7f);

    p.pitchSemitones.set(0.0f);
    p.detuneCents.set(50.0f);
    // 50 cents up and half a semitone down cancel out, which leaves a ratio of exactly 1. The
    // sample rate of 0 cannot be divided by the output rate sensibly, so the rate ratio falls back
    // to 1 as well.
    s = p.stretchParams(124.0, 0.0, 48000.0, -0.5f);
    EXPECT_DOUBLE_EQ(s.pitchRatio, 1.0) << "cents and the extra semitones add up";
    EXPECT_EQ(s.rateRatio, 1.0) << "no rate ratio without a sample rate";
    // 0.5 + 6.5 makes 7 semitones. The expected value is built from six of them, the square root
    // of 2, and one more.
    s = p.stretchParams(124.0, 44100.0, 48000.0, 6.5f);
    EXPECT_NEAR(s.pitchRatio, std::sqrt(2.0) * std::exp2(1.0 / 12.0), 1e-12);
}

// The exact result for broken input is left open. What is fixed is that the tempo ratio stays
// within 0.05 to 20 and that the other two are finite and above zero, since a stretcher could not
// work with anything else.
TEST(StretchParamsOfAPlayer, BrokenInputsGiveFiniteBoundedSettings)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        float sampleBpm, pitch, cents, extra;
        double tempo, sampleRate, outputRate;
    } cases[] = {
        {"NaN tempo", 120, 0, 0, 0, nan, 48000, 48000},
        {"infinite tempo", 120, 0, 0, 0, inf, 48000, 48000},
        {"NaN sample tempo", kNaN, 0, 0, 0, 120, 48000, 48000},
        {"NaN pitch", 120, kNaN, 0, 0, 120, 48000, 48000},
        {"infinite pitch", 120, kInf, 0, 0, 120, 48000, 48000},
        {"huge cents", 120, 0, 1e30f, 0, 120, 48000, 48000},
        {"NaN extra", 120, 0, 0, kNaN, 120, 48000, 48000},
        {"zero output rate", 120, 0, 0, 0, 120, 48000, 0},
        {"NaN rates", 120, 0, 0, 0, 120, nan, nan},
        {"negative rates", 120, 0, 0, 0, 120, -1, -1},
        {"infinite sample rate", 120, 0, 0, 0, 120, inf, 48000},
    };
    for (const auto& c : cases) {
        PlayerState p;
        p.sampleBpm.set(c.sampleBpm);
        p.pitchSemitones.set(c.pitch);
        p.detuneCents.set(c.cents);
        const jorv::StretchParams s = p.stretchParams(c.tempo, c.sampleRate, c.outputRate, c.extra);
        // A not-a-number fails this comparison too, so it needs no check of its own.
        EXPECT_GE(s.tempoRatio, 0.05) << c.name;
        EXPECT_LE(s.tempoRatio, 20.0) << c.name;
        EXPECT_TRUE(std::isfinite(s.pitchRatio) && s.pitchRatio > 0.0) << c.name;
        EXPECT_TRUE(std::isfinite(s.rateRatio) && s.rateRatio > 0.0) << c.name;
    }
}

// The message thread writes settings while the audio thread reads them once per block.
TEST(PlayerState, SettingsWrittenDuringBlocksAreReadWhole)
{
    // Each setting is read whole, but the settings are not read together. A block may see a start
    // marker of 0.99 with an end marker of 0 from another round, and playSpanAt must still give a
    // span that is not empty.
    auto p = std::make_unique<PlayerState>();
    std::atomic<bool> done {false};
    std::thread message([&] {
        for (int i = 0; i < 20000; ++i) {
            p->markerS.set(static_cast<float>(i % 100) / 100.0f);
            p->markerE.set(static_cast<float>(i % 37) / 37.0f);
            p->mode.set(i % 5);
            p->sampleBpm.set(60.0f + static_cast<float>(i % 120));
            p->pitchMode.set(i % 3 == 0);
            p->volume.set(static_cast<float>(i % 10) / 10.0f);
        }
        // Stored after the last write, so the loop below keeps running for as long as the settings
        // are changing.
        done.store(true);
    });
    int blocks = 0;
    while (!done.load()) {
        // Alternates between one bar and the markers' span, so both ways of finding the end run
        // against changing markers.
        const PlaySpan s = p->playSpanAt(48000, 48000.0f, blocks % 2 ? 100 : 0);
        ASSERT_GT(s.end, s.start);
        const jorv::StretchParams sp = p->stretchParams(120.0, 48000.0, 48000.0, 0.0f);
        ASSERT_GE(sp.tempoRatio, 0.05);
        // The smoothed value belongs to the reading side. The other thread sets just the target,
        // so moving it here needs no lock.
        p->volume.advance(256);
        p->level.set(p->volume.smoothed);
        ++blocks;
    }
    // The thread uses the player through a reference, so it must have ended before the player is
    // destroyed.
    message.join();
}
