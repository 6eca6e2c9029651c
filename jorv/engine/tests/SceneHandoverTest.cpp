// Scene payloads through the whole block loop: every kind of payload lands its new sounds on
// the exact frame of its bar, newer payloads supersede older ones that have not started,
// late payloads move a bar on, the retire ring holds back what the message thread has not
// taken, a device restart loses nothing, and landing touches no heap.
#include "jorv/engine/ScenePayload.h"

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionApply.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace jorv {
namespace {

using Player = SessionData::Player;
using test::EngineHost;

constexpr int kLoopFrames = 48000;

// A one-second loop of a 1 kHz cosine: it starts at its peak, so its first frame is heard,
// and 48 000 frames hold a whole number of periods, so it loops without a seam.
std::shared_ptr<const SampleData> tone(float level)
{
    std::vector<float> x(kLoopFrames);
    for (int k = 0; k < kLoopFrames; ++k)
        x[static_cast<std::size_t>(k)] = level * static_cast<float>(std::cos(2.0 * M_PI * 1000.0 * k / 48000.0));
    return test::makeSample(x, {});
}

constexpr int kPeriod = 48; // of the tone, in frames

// Stretchers that pass the sample through frame for frame, so the tests can count frames.
constexpr Voice::StretcherFactory kExact = test::delayStretchers<0>;

// A loop's first frame falls on the fade-in's silent first frame: the first sound is the
// frame after it.
constexpr std::int64_t kOnset = 1;

// An engine host with the transport running and helpers for scenes.
struct SceneHost : EngineHost {
    explicit SceneHost(
        double bpm = 120.0, int blockFrames = 256, bool play = true, Voice::StretcherFactory stretchers = kExact)
        : EngineHost(48000, blockFrames, 2048, stretchers)
    {
        transport.setBpm(bpm);
        transport.setPlaying(play);
        for (int i = 0; i < Engine::kPlayers; ++i)
            unity(player(i));
    }

    // The live session as the user interface sees it: captured, with the sample paths the
    // interface keeps.
    SessionData live() const
    {
        SessionData s = captureSession(*engine, transport);
        for (std::size_t i = 0; i < s.players.size(); ++i)
            s.players[i].samplePath = paths[i];
        return s;
    }

    // Player i plays a loop of `level`, panned to one side, from the next bar line on.
    void playLoop(int i, float level, float pan)
    {
        player(i).pan.reset(pan);
        load(i, tone(level));
        paths[static_cast<std::size_t>(i)] = "loop" + std::to_string(i) + ".wav";
        player(i).launchCommand.store(1);
    }

    std::int64_t barFrame(std::int64_t bar) const { return transport.frameAtBar(bar); }
    std::int64_t position() const { return transport.position.load(); }

    // Runs until the music of `frame` has come out of the master chain.
    void runPast(std::int64_t frame) { runUntil(frame + latency() + 2 * block); }

    // First history frame at or after `from` whose music on one side is louder than 1e-9.
    std::int64_t firstSoundOn(bool right, std::int64_t from) const
    {
        for (std::int64_t k = from; k + latency() < rendered(); ++k)
            if (std::fabs(right ? musicR(k) : musicL(k)) > 1e-9f)
                return k;
        return -1;
    }

    // The largest music sample on one side over [from, from + frames).
    float peakOn(bool right, std::int64_t from, int frames) const
    {
        float p = 0.0f;
        for (std::int64_t k = from; k < from + frames; ++k)
            p = std::max(p, std::fabs(right ? musicR(k) : musicL(k)));
        return p;
    }

    // One side repeats itself period by period over [from, from + frames): nothing that
    // plays there was cut, restarted or moved.
    bool steadyOn(bool right, std::int64_t from, int frames) const
    {
        for (std::int64_t k = from; k < from + frames; ++k) {
            const float now = right ? musicR(k) : musicL(k);
            const float before = right ? musicR(k - 100 * kPeriod) : musicL(k - 100 * kPeriod);
            if (std::fabs(now - before) > 1e-5f)
                return false;
        }
        return true;
    }

    // Posts a payload the ring must take.
    void post(ScenePayloadPtr p) { ASSERT_TRUE(engine->postScene(std::move(p))); }

    // Steps block by block until the landed count reaches `count`; the start of the block
    // in which it did, or -1 when it did not within `maxBlocks`.
    std::int64_t stepUntilLanded(int count, int maxBlocks = 4000)
    {
        for (int k = 0; k < maxBlocks; ++k) {
            const std::int64_t start = position();
            step();
            if (engine->scenesLanded.load() >= count)
                return start;
        }
        return -1;
    }

    std::array<std::string, 24> paths {};
};

std::array<std::shared_ptr<const SampleData>, 24> noSamples()
{
    return {};
}

std::array<std::shared_ptr<const KitSet>, 24> noKits()
{
    return {};
}

// A cell in which nobody plays: it lands nothing and stops nobody that is not playing.
ScenePayloadPtr quietScene(SceneHost& h, std::int64_t tag = 0)
{
    const SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    ScenePayloadPtr p = makeScenePayload(cell, live, noSamples(), SceneScope::Players, noKits(), nullptr);
    p->tag = tag;
    return p;
}

// A cell over the live session in which player i takes a new loop of `level`.
ScenePayloadPtr newLoopScene(SceneHost& h, int i, float level, SceneScope scope, std::int64_t bar)
{
    const SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.session.players[static_cast<std::size_t>(i)].samplePath = "new.wav";
    cell.running[static_cast<std::size_t>(i)] = true;
    auto samples = noSamples();
    samples[static_cast<std::size_t>(i)] = tone(level);
    ScenePayloadPtr p = makeScenePayload(cell, live, samples, scope, noKits(), nullptr);
    p->bar = bar;
    return p;
}

TEST(SceneHandover, ACellsNewLoopSoundsFromTheExactFrameOfItsBar)
{
    struct Case {
        double bpm;
        int block;
        std::int64_t postAt; // posted before the block holding this frame
        SceneScope scope;
    };
    for (const Case c : {Case {120, 256, 30000, SceneScope::Whole}, Case {124, 256, 50000, SceneScope::Players},
             Case {97, 500, 1000, SceneScope::Whole}, Case {173, 333, 100000, SceneScope::Players},
             Case {124, 64, 92903 - 3000, SceneScope::Whole}, Case {131, 1024, 70000, SceneScope::Whole}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, blocks of " << c.block << ", posted at " << c.postAt);
        SceneHost h(c.bpm, c.block);
        h.runUntil(c.postAt);
        const std::int64_t bar = handoverBar(h.transport, h.position());
        const std::int64_t barFrame = h.barFrame(bar);
        ScenePayloadPtr p = newLoopScene(h, 0, 0.5f, c.scope, bar);
        p->tag = 77;
        h.post(std::move(p));
        EXPECT_TRUE(h.engine->scenePending());

        // Completion comes in the block that holds the bar's first frame, not before.
        const std::int64_t landedIn = h.stepUntilLanded(1);
        EXPECT_LE(landedIn, barFrame);
        EXPECT_GT(landedIn + c.block, barFrame);
        EXPECT_FALSE(h.engine->scenePending());
        EXPECT_EQ(h.engine->lastSceneTag.load(), 77);
        EXPECT_EQ(h.engine->requestedBpm.load(), c.scope == SceneScope::Whole ? c.bpm : 0.0);

        h.runPast(barFrame);
        EXPECT_EQ(h.firstSound(), barFrame + kOnset);
        EXPECT_EQ(h.player(0).playState.get(), 2);
        EXPECT_EQ(h.player(0).startBeat.get(), 4.0 * static_cast<double>(bar));
        ScenePayloadPtr back = h.engine->takeRetiredScene();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->landed);
        EXPECT_EQ(h.engine->takeRetiredScene(), nullptr);
    }
}

TEST(SceneHandover, OfTwoPayloadsPostedWithinABarOnlyTheNewerLands)
{
    SceneHost h;
    h.runUntil(10000);
    ScenePayloadPtr older = newLoopScene(h, 0, 0.25f, SceneScope::Players, 1);
    older->tag = 1;
    const ScenePayload* olderAddress = older.get();
    h.post(std::move(older));
    h.run(20); // taken and waiting for its bar
    ASSERT_EQ(h.engine->currentScene.get(), olderAddress);
    ScenePayloadPtr newer = newLoopScene(h, 0, 0.5f, SceneScope::Players, 1);
    newer->tag = 2;
    h.post(std::move(newer));
    h.runPast(96000 + 2000);

    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 2);
    EXPECT_FALSE(h.engine->scenePending());
    EXPECT_EQ(h.firstSound(), 96000 + kOnset);
    EXPECT_NEAR(h.peakOn(false, 96000 + 1000, 480), 0.5f, 0.01f); // the newer sample, not the older

    ScenePayloadPtr first = h.engine->takeRetiredScene();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tag, 1);
    EXPECT_FALSE(first->landed);
    EXPECT_FALSE(first->started);
    EXPECT_NE(first->plans[0].sample, nullptr); // untouched: its sample never left it
    EXPECT_FALSE(first->plans[0].done);
    ScenePayloadPtr second = h.engine->takeRetiredScene();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tag, 2);
    EXPECT_TRUE(second->landed);
}

TEST(SceneHandover, PayloadsWaitingInTheRingCollapseToTheNewest)
{
    SceneHost h(120, 256, false);
    for (int k = 1; k <= 4; ++k) {
        ScenePayloadPtr p = newLoopScene(h, 0, 0.1f * static_cast<float>(k), SceneScope::Players, -1);
        p->tag = k;
        const bool posted = h.engine->postScene(std::move(p));
        EXPECT_EQ(posted, k <= 3) << "the ring holds three";
    }
    EXPECT_TRUE(h.engine->scenePending()); // a refused post leaves the others counted
    h.step();
    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 3);
    EXPECT_FALSE(h.engine->scenePending());
    for (int k = 1; k <= 3; ++k) {
        ScenePayloadPtr back = h.engine->takeRetiredScene();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->tag, k);
        EXPECT_EQ(back->landed, k == 3);
    }
}

TEST(SceneHandover, APayloadPostedWhileStoppedLandsWholeInTheNextBlockAtOffsetZero)
{
    SceneHost h(124, 256, false);
    h.run(3);
    // 1: a synth player armed and not in the cell; 2: armed, in the cell, silent, with a new
    // sound; 3: a synth player armed and swapped, on.
    for (int i : {1, 2, 3}) {
        h.player(i).mode.set(3);
        h.player(i).launchCommand.store(1);
    }
    h.step();
    for (int i : {1, 2, 3})
        ASSERT_EQ(h.player(i).playState.get(), 1);

    const SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.session.players[0].samplePath = "new.wav";
    cell.session.players[2].markerE = 0.5f;
    cell.session.players[3].markerS = 0.25f;
    cell.running[0] = cell.running[2] = cell.running[3] = true;
    cell.silent[2] = true;
    auto samples = noSamples();
    samples[0] = test::dcSample(kLoopFrames, 0.5f);
    h.post(makeScenePayload(cell, live, samples, SceneScope::Whole, noKits(), nullptr));
    h.step();

    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_EQ(h.player(0).playState.get(), 1); // armed: starts with the transport
    EXPECT_EQ(h.engine->launchAt[0], -1);
    EXPECT_EQ(h.player(1).playState.get(), 0);
    EXPECT_EQ(h.player(2).playState.get(), 0);
    EXPECT_EQ(h.player(3).playState.get(), 1);
    for (int i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        const Engine::Channel& c = h.channel(i);
        ASSERT_EQ(c.eventCount, 1);
        EXPECT_EQ(c.events[0].kind, synth::StopSequenced);
        EXPECT_EQ(c.events[0].frame, 0);
    }
    EXPECT_EQ(h.player(2).markerE.get(), 0.5f);

    // Pressing play starts the armed loop on the first bar, the first frame of the run.
    const std::int64_t startedAt = h.rendered();
    h.transport.setPlaying(true);
    h.run(4 + h.latency() / h.block);
    EXPECT_EQ(h.player(0).playState.get(), 2);
    EXPECT_EQ(h.firstSound(), startedAt + kOnset);
}

TEST(SceneHandover, APayloadWhoseNewSoundCannotBePrimedInTimeLandsABarLater)
{
    struct Case {
        std::int64_t before; // frames between the posting block and bar 1
        Voice::StretcherFactory stretchers;
        int latency; // of those stretchers
        std::int64_t landsOn; // bar
    };
    // Bars of 96000 frames (120 BPM), blocks of 256: the lead-in is latency + 1536 frames.
    for (const Case c :
        {Case {2048, kExact, 0, 1}, Case {1536, kExact, 0, 1}, Case {1280, kExact, 0, 2}, Case {256, kExact, 0, 2},
            Case {4096, test::delayStretchers<2000>, 2000, 1}, Case {3584, test::delayStretchers<2048>, 2048, 1},
            Case {3328, test::delayStretchers<2000>, 2000, 2}, Case {2048, test::delayStretchers<1000>, 1000, 2}}) {
        SCOPED_TRACE(testing::Message() << c.before << " frames before the bar, latency " << c.latency);
        SceneHost h(120, 256, true, c.stretchers);
        h.runUntil(96000 - c.before);
        ASSERT_EQ(h.position(), 96000 - c.before);
        ASSERT_EQ(h.engine->playerLatency(0), c.latency);
        h.post(newLoopScene(h, 0, 0.5f, SceneScope::Players, 1));
        const std::int64_t landedIn = h.stepUntilLanded(1);
        const std::int64_t barFrame = h.barFrame(c.landsOn);
        EXPECT_LE(landedIn, barFrame);
        EXPECT_GT(landedIn + h.block, barFrame);
        h.runPast(barFrame);
        EXPECT_EQ(h.player(0).startBeat.get(), 4.0 * static_cast<double>(c.landsOn));
        EXPECT_EQ(h.firstSound(), barFrame + kOnset); // heard on the bar, through the latency
    }
}

TEST(SceneHandover, APayloadWithoutANewSoundIsNeverMovedByTheLeadIn)
{
    // Player 0 holds its loop but is stopped; the cell starts it as it is, posted 256 frames
    // before the bar: nothing needs priming, so it still starts on that bar.
    SceneHost h;
    h.load(0, test::dcSample(kLoopFrames, 0.5f));
    h.paths[0] = "same.wav";
    h.runUntil(96000 - 257);
    const SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.running[0] = true;
    ScenePayloadPtr p = makeScenePayload(cell, live, noSamples(), SceneScope::Players, noKits(), nullptr);
    ASSERT_FALSE(p->plans[0].swapSound);
    p->bar = 1;
    h.post(std::move(p));
    h.runPast(96000);
    EXPECT_EQ(h.firstSound(), 96000 + kOnset);
}

// The three posters that change some players and leave the others alone.
using Poster = std::function<ScenePayloadPtr(const SessionData& live, std::shared_ptr<const SampleData>, std::int64_t)>;

TEST(SceneHandover, OptionsTransplantsAndRepicksLandOnTheBarAndLeaveTheOtherPlayersPlaying)
{
    struct Case {
        const char* name;
        Poster post;
    };
    const Case cases[] = {
        {"option",
            [](const SessionData& live, std::shared_ptr<const SampleData> sample, std::int64_t bar) {
                std::vector<OptionStrip> strips(1);
                strips[0].player = 0;
                strips[0].sample = std::move(sample);
                strips[0].state = live.players[0];
                strips[0].state.samplePath = "option.wav";
                strips[0].on = true;
                return optionPayload(live, std::move(strips), bar);
            }},
        {"transplant",
            [](const SessionData& live, std::shared_ptr<const SampleData> sample, std::int64_t bar) {
                PlayerTransplant t;
                t.player = 0;
                t.sample = std::move(sample);
                t.state = live.players[0];
                t.state.samplePath = "moved.wav";
                t.state.pan = 1.0f;
                t.state.volume = 1.0f;
                t.on = true;
                t.fromTop = true;
                return playerPayload(live, std::move(t), bar);
            }},
        {"repick",
            [](const SessionData& live, std::shared_ptr<const SampleData> sample, std::int64_t bar) {
                std::vector<Repick> picks(1);
                picks[0].player = 0;
                picks[0].sample = std::move(sample);
                picks[0].state = live.players[0];
                picks[0].state.samplePath = "picked.wav";
                return repickPayload(live, std::move(picks), bar);
            }},
    };
    for (const Case& c : cases) {
        for (const double bpm : {120.0, 124.0}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << bpm << " BPM");
            SceneHost h(bpm, 256);
            h.playLoop(0, 0.25f, 1.0f); // right
            h.playLoop(1, 0.25f, -1.0f); // left
            h.runUntil(h.barFrame(2) + 3000);
            ASSERT_EQ(h.player(0).playState.get(), 2);
            const std::int64_t bar = handoverBar(h.transport, h.position());
            const std::int64_t barFrame = h.barFrame(bar);
            h.post(c.post(h.live(), tone(0.5f), bar));
            h.runPast(barFrame + 2000);

            EXPECT_EQ(h.engine->scenesLanded.load(), 1);
            const float before = h.peakOn(true, barFrame - 5000, 480);
            EXPECT_GT(before, 0.3f);
            EXPECT_LT(h.peakOn(true, barFrame - 1000, 1000), 1e-3f); // the old loop stopped ahead of the bar
            EXPECT_EQ(h.firstSoundOn(true, barFrame - 900), barFrame + kOnset);
            EXPECT_NEAR(h.peakOn(true, barFrame + 1000, 480), 2.0f * before, 0.02f * before); // the new loop
            EXPECT_EQ(h.player(0).startBeat.get(), 0.0) << "launched from the top";
            // Player 1 never missed a frame.
            EXPECT_EQ(h.player(1).playState.get(), 2);
            EXPECT_TRUE(h.steadyOn(false, barFrame - 4000, 6000));
        }
    }
}

TEST(SceneHandover, ACellStopsEveryPlayerThatIsNotRunningOrIsSilentOnItsBar)
{
    for (const SceneScope scope : {SceneScope::Whole, SceneScope::Players}) {
        SCOPED_TRACE(static_cast<int>(scope));
        SceneHost h(124, 256);
        h.playLoop(0, 0.25f, -1.0f); // left: running and lit, the same sound
        h.playLoop(1, 0.25f, 1.0f); // right: running but silent
        h.playLoop(2, 0.25f, 1.0f); // right: not in the cell
        h.runUntil(h.barFrame(1) + 5000);
        const SessionData live = h.live();
        SceneCell cell;
        cell.occupied = true;
        cell.session = live;
        cell.running[0] = cell.running[1] = true;
        cell.silent[1] = true;
        ScenePayloadPtr p = makeScenePayload(cell, live, noSamples(), scope, noKits(), nullptr);
        const std::int64_t bar = handoverBar(h.transport, h.position());
        const std::int64_t barFrame = h.barFrame(bar);
        p->bar = bar;
        h.post(std::move(p));
        h.runPast(barFrame + 2000);

        EXPECT_EQ(h.player(0).playState.get(), 2);
        EXPECT_EQ(h.player(1).playState.get(), 0);
        EXPECT_EQ(h.player(2).playState.get(), 0);
        EXPECT_GT(h.peakOn(true, barFrame - 2000, 480), 0.5f);
        // Untouched up to the bar; the 240-frame fade starts on the bar's frame, whose gain is
        // still whole, so the frame after it is the first one lowered.
        EXPECT_TRUE(h.steadyOn(true, barFrame - 1000, 1001));
        EXPECT_FALSE(h.steadyOn(true, barFrame + 1, 1));
        EXPECT_LT(h.peakOn(true, barFrame + 120, kPeriod), 0.6f * h.peakOn(true, barFrame - 2000, 480));
        EXPECT_LT(h.peakOn(true, barFrame + 400, 1000), 1e-3f);
        EXPECT_TRUE(h.steadyOn(false, barFrame - 1000, 2000));
    }
}

TEST(SceneHandover, AStopAtCompletionComesAtTheBarsFrameInsideTheBlock)
{
    SceneHost h(124, 256);
    h.player(5).mode.set(3);
    h.player(5).launchCommand.store(1);
    h.runUntil(h.barFrame(1) + 100);
    ASSERT_EQ(h.player(5).playState.get(), 2);
    const SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    ScenePayloadPtr p = makeScenePayload(cell, live, noSamples(), SceneScope::Players, noKits(), nullptr);
    p->bar = 2;
    h.post(std::move(p));
    const std::int64_t landedIn = h.stepUntilLanded(1);
    const std::int64_t offset = h.barFrame(2) - landedIn;
    ASSERT_GT(offset, 0) << "the bar falls inside a block at 124 BPM";
    const Engine::Channel& c = h.channel(5);
    ASSERT_EQ(c.eventCount, 1);
    EXPECT_EQ(c.events[0].kind, synth::StopSequenced);
    EXPECT_EQ(c.events[0].frame, offset);
}

TEST(SceneHandover, APatternAndAFollowStagedByAPayloadPlayFromTheBar)
{
    // A one-shot player takes a new sample and a pattern with a note on beat 0: the note's
    // sound starts on the bar's frame.
    SceneHost h(124, 256);
    h.runUntil(40000);
    std::vector<OptionStrip> strips(1);
    strips[0].player = 3;
    strips[0].sample = tone(0.5f);
    strips[0].state.samplePath = "hit.wav";
    strips[0].state.playMode = 1;
    auto pattern = std::make_shared<Pattern>();
    pattern->notes = {{0.0, 1.0, 0, 1.0f}};
    pattern->lengthBeats = 4.0;
    strips[0].pattern = pattern;
    auto follow = std::make_shared<Pattern>();
    follow->notes = {{0.0, 0.5, 0, 1.0f}};
    follow->lengthBeats = 4.0;
    strips[0].follow = follow;
    strips[0].followTag = -2;
    strips[0].on = true;
    const std::int64_t bar = handoverBar(h.transport, h.position());
    h.post(optionPayload(h.live(), std::move(strips), bar));
    h.runPast(h.barFrame(bar));
    EXPECT_EQ(h.player(3).playMode(), PlayMode::OneShot);
    EXPECT_EQ(h.firstSound(), h.barFrame(bar) + kOnset);
    EXPECT_EQ(h.player(3).followBar.get(), bar);
    EXPECT_EQ(h.player(3).followTag.get(), -2);
}

TEST(SceneHandover, WithTheRetireRingFullALandedPayloadIsKeptAndNothingNewerIsTaken)
{
    SceneHost h(120, 256, false);
    for (int k = 1; k <= 3; ++k) {
        h.post(quietScene(h, k));
        h.step();
    }
    ASSERT_EQ(h.engine->sceneRetire.size(), 3u); // nobody drained it

    ScenePayloadPtr fourth = newLoopScene(h, 1, 0.5f, SceneScope::Whole, -1);
    fourth->tag = 4;
    fourth->tempo = 150.0;
    h.post(std::move(fourth));
    h.step();
    EXPECT_EQ(h.engine->scenesLanded.load(), 4);
    EXPECT_EQ(h.engine->requestedBpm.exchange(0.0), 150.0);
    ASSERT_NE(h.engine->currentScene, nullptr);
    EXPECT_TRUE(h.engine->currentScene->landed); // held: there is no room to give it back

    ScenePayloadPtr fifth = newLoopScene(h, 2, 0.5f, SceneScope::Players, -1);
    fifth->tag = 5;
    h.post(std::move(fifth));
    h.run(20);
    EXPECT_EQ(h.engine->scenesLanded.load(), 4); // the held one is not landed again...
    EXPECT_EQ(h.engine->requestedBpm.load(), 0.0);
    EXPECT_EQ(h.engine->sceneRing.size(), 1u); // ...and the newer one not taken
    EXPECT_TRUE(h.engine->scenePending());

    ASSERT_NE(h.engine->takeRetiredScene(), nullptr);
    h.step();
    EXPECT_EQ(h.engine->scenesLanded.load(), 5);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 5);
    EXPECT_FALSE(h.engine->scenePending());
    int back = 0;
    while (h.engine->takeRetiredScene() != nullptr)
        ++back;
    h.step();
    while (h.engine->takeRetiredScene() != nullptr)
        ++back;
    EXPECT_EQ(back, 4); // two of the first three, the fourth and the fifth
}

TEST(SceneHandover, WithTheRetireRingFullAWaitingPayloadIsNotSupersededButLands)
{
    SceneHost h(120, 256);
    for (int k = 1; k <= 3; ++k) {
        h.post(quietScene(h, k));
        h.stepUntilLanded(k);
    }
    ASSERT_EQ(h.engine->sceneRetire.size(), 3u);
    const std::int64_t bar = h.transport.barAt(h.position()) + 2;
    ScenePayloadPtr first = newLoopScene(h, 0, 0.5f, SceneScope::Players, bar);
    first->tag = 10;
    h.post(std::move(first));
    h.step();
    ScenePayloadPtr second = newLoopScene(h, 0, 0.25f, SceneScope::Players, bar);
    second->tag = 11;
    h.post(std::move(second));
    h.runPast(h.barFrame(bar));
    EXPECT_EQ(h.engine->scenesLanded.load(), 4);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 10);
    EXPECT_EQ(h.firstSound(h.barFrame(bar) - 3000), h.barFrame(bar) + kOnset);
    EXPECT_EQ(h.engine->sceneRing.size(), 1u);
}

TEST(SceneHandover, APayloadSurvivesADeviceRestart)
{
    SceneHost h;
    h.runUntil(10000);
    ScenePayloadPtr p = newLoopScene(h, 0, 0.5f, SceneScope::Players, 2);
    p->tag = 9;
    h.post(std::move(p));
    h.run(4);
    ASSERT_NE(h.engine->currentScene, nullptr);
    h.engine->prepare(48000, 2048); // the device restarts
    EXPECT_TRUE(h.engine->scenePending());
    EXPECT_NE(h.engine->currentScene, nullptr);
    h.runPast(h.barFrame(2));
    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 9);
    EXPECT_FALSE(h.engine->scenePending());
    EXPECT_EQ(h.firstSound(), h.barFrame(2) + kOnset);
}

TEST(SceneHandover, ATransplantsTagIsKeptWhenALaterSceneLandsAfterIt)
{
    // A whole player's payload carries a tag with bit 63 set. The engine keeps the last such
    // tag apart from the last tag of any payload, so a scene that lands after the transplant
    // (before the message thread looked) does not hide that the transplant landed.
    constexpr std::int64_t kTransplant = static_cast<std::int64_t>(0x8000000000000005ULL);
    SceneHost h;
    h.runUntil(10000);
    ScenePayloadPtr whole = newLoopScene(h, 0, 0.25f, SceneScope::Players, 1);
    whole->tag = kTransplant;
    h.post(std::move(whole));
    ASSERT_GE(h.stepUntilLanded(1), 0);
    EXPECT_EQ(h.engine->lastSceneTag.load(), kTransplant);
    EXPECT_EQ(h.engine->lastTransplantTag.load(), kTransplant);

    h.post(quietScene(h, 9));
    ASSERT_GE(h.stepUntilLanded(2), 0);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 9);
    EXPECT_EQ(h.engine->lastTransplantTag.load(), kTransplant);
}

TEST(SceneHandover, WithoutBlocksLandScenesNowLandsWhatWasPostedAtOnce)
{
    // No audio device: the message thread lands posted payloads itself, whole, as a stopped
    // transport's next block would, even while the transport says it plays.
    SceneHost h;
    h.runUntil(10000);
    ScenePayloadPtr p = newLoopScene(h, 0, 0.5f, SceneScope::Players, 7);
    p->tag = 3;
    h.post(std::move(p));
    h.engine->landScenesNow(h.transport);
    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_EQ(h.engine->lastSceneTag.load(), 3);
    EXPECT_FALSE(h.engine->scenePending());
    ScenePayloadPtr back = h.engine->takeRetiredScene();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->landed);
    h.engine->landScenesNow(h.transport); // nothing posted: nothing lands
    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
}

TEST(SceneHandover, AnEmptyPayloadIsRefused)
{
    Engine e;
    EXPECT_FALSE(e.postScene(nullptr));
    EXPECT_FALSE(e.scenePending());
    EXPECT_EQ(e.takeRetiredScene(), nullptr);
}

TEST(SceneHandover, LandingAFullPayloadTouchesNoHeap)
{
    SceneHost h(124, 256);
    // What the payload replaces: a playing loop, a kit, patterns.
    h.playLoop(0, 0.25f, 0.0f);
    h.player(1).mode.set(4);
    auto oldKit = std::make_shared<KitSet>();
    oldKit->pads[0] = test::dcSample(480, 0.5f);
    h.player(1).kit.kitInbox.push(oldKit);
    oldKit.reset();
    h.player(2).mode.set(1);
    auto oldPattern = std::make_shared<Pattern>();
    oldPattern->notes = {{0.0, 0.5, 0, 1.0f}};
    h.player(2).patterns.push(oldPattern);
    oldPattern.reset();
    h.player(2).launchCommand.store(1);
    h.runUntil(h.barFrame(1) + 1000);

    SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.running.fill(true);
    Player& a = cell.session.players[0];
    a.samplePath = "new.wav";
    a.notes = {{0.0, 1.0, 0, 1.0f}};
    Player& k = cell.session.players[1];
    k.kit.paths[0] = "kick.wav";
    k.kit.volumes[0] = 0.5f;
    Player& b = cell.session.players[2];
    b.notes = {{1.0, 1.0, 0, 1.0f}};
    b.fill = {{0.0, 0.25, 0, 1.0f}};
    b.fx[0] = {1, true, {}};
    b.volume = 0.7f;
    auto samples = noSamples();
    samples[0] = test::dcSample(kLoopFrames, 0.5f);
    auto kits = noKits();
    auto kit = std::make_shared<KitSet>();
    kit->pads[0] = test::dcSample(480, 0.5f);
    kits[1] = kit;
    kit.reset();
    std::array<SceneFollow, 24> follows {};
    follows[2] = {true, std::make_shared<Pattern>(), -1};
    ScenePayloadPtr p = makeScenePayload(cell, live, samples, SceneScope::Whole, kits, &follows);
    samples = {};
    kits = {};
    follows = {};
    p->plans[2].applyStrip = true;
    p->tempo = 130.0;
    p->bar = h.transport.barAt(h.position()) + 1;
    const std::int64_t barFrame = h.barFrame(p->bar);
    h.post(std::move(p));

    h.realtime = true;
    h.runPast(barFrame + 5000);
    h.realtime = false;
    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_EQ(h.player(2).rack.at(0)->kind.get(), fx::Effect::comp);
    EXPECT_EQ(h.engine->master.masterVolume.get(), live.masterVolume);
    EXPECT_EQ(h.engine->requestedBpm.load(), 130.0);

    // Everything it replaced came back through the retire rings to be released here.
    ScenePayloadPtr back = h.engine->takeRetiredScene();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->landed);
    std::shared_ptr<const SampleData> retiredSample;
    EXPECT_TRUE(h.player(0).sampleRetire.pop(retiredSample));
    std::shared_ptr<const KitSet> retiredKit;
    EXPECT_TRUE(h.player(1).kit.kitRetired.pop(retiredKit));
    std::shared_ptr<const Pattern> retiredPattern;
    EXPECT_TRUE(h.player(2).patternRetire.pop(retiredPattern) || h.channel(2).sequencer.patternParked != nullptr);
}

TEST(SceneHandover, WhatAPlayerCannotTakeYetStaysInThePayloadAndIsReleasedWithIt)
{
    // The sequencer holds a pattern and a parked one and its retire ring is full: it cannot
    // let go of anything, so the payload's new pattern must not be dropped on the audio
    // thread but come back with the payload.
    SceneHost h(120, 256, false);
    Engine::Channel& c = h.channel(0);
    auto held = std::make_shared<Pattern>();
    c.sequencer.pattern = held;
    c.sequencer.patternParked = std::make_shared<Pattern>();
    while (h.player(0).patternRetire.push(std::make_shared<Pattern>())) { }
    const SessionData live = h.live();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.session.players[0].notes = {{0.0, 1.0, 0, 1.0f}};
    cell.running[0] = true;
    ScenePayloadPtr p = makeScenePayload(cell, live, noSamples(), SceneScope::Players, noKits(), nullptr);
    const std::shared_ptr<const Pattern> staged = p->plans[0].pattern;
    ASSERT_NE(staged, nullptr);
    h.post(std::move(p));

    h.realtime = true;
    h.step();
    h.realtime = false;
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_EQ(h.engine->scenesLanded.load(), 1);
    EXPECT_EQ(c.sequencer.pattern, held);
    ScenePayloadPtr back = h.engine->takeRetiredScene();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->plans[0].pattern, staged); // released here, on the message thread
}

} // namespace
} // namespace jorv
