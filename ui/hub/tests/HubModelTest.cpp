// The main window's bookkeeping without a window: the timer's slow poll comes on every
// fifth tick and the autosave on its period (never with a period of 0); the record buttons
// show the armed strip's take; the input badges read the routing; and the files
// of an older support folder are copied without overwriting anything.
#include "ui/hub/HubModel.h"

#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace hub = jorv::ui::hub;

TEST(HubModelTest, SlowPollOnEveryFifthTickAndAutosaveOnItsPeriod)
{
    hub::Ticks ticks;
    std::vector<int> slow;
    int autosaves = 0;
    for (int tick = 1; tick <= 14400 * 2; ++tick) {
        const auto due = hub::countTick(ticks);
        if (due.slowPoll && slow.size() < 3)
            slow.push_back(tick);
        if (due.autosave) {
            ++autosaves;
            EXPECT_EQ(tick % 14400, 0) << tick;
        }
    }
    EXPECT_EQ(slow, (std::vector<int> {5, 10, 15}));
    EXPECT_EQ(autosaves, 2);

    for (const int period : {0, -3}) {
        hub::Ticks off;
        off.autosaveTicks = period;
        for (int tick = 0; tick < 20000; ++tick)
            EXPECT_FALSE(hub::countTick(off).autosave);
        EXPECT_EQ(off.autosaveCount, 0);
    }
    hub::Ticks one;
    one.autosaveTicks = 120;
    int seen = 0;
    for (int tick = 1; tick <= 600; ++tick)
        seen += hub::countTick(one).autosave ? 1 : 0;
    EXPECT_EQ(seen, 5);
}

// While nothing moves the timer ticks every 40 ms, each tick counting as five: the slow poll
// stays due every 40 ms and the autosave every period, whichever pace the ticks came at.
TEST(HubModelTest, SlowTicksKeepTheSlowPollAndTheAutosaveOnTime)
{
    // A minute of 8 ms ticks in stretches of either pace, starting at odd phases.
    struct Stretch {
        int ticks; // 8 ms ticks of time
        bool slow;
    };
    const std::vector<Stretch> stretches = {{3, false}, {600, true}, {7, false}, {1200, true}, {1, false},
        {2500, false}, {1000, true}, {2, false}, {2187, true}};
    hub::Ticks ticks;
    ticks.autosaveTicks = 1200; // ten seconds
    int time = 0;
    int autosaves = 0;
    std::vector<int> slowPolls;
    for (const Stretch& s : stretches) {
        const int steps = s.slow ? hub::kSlowEvery : 1;
        for (int t = 0; t < s.ticks; t += steps) {
            time += steps;
            const auto due = hub::countTick(ticks, steps);
            autosaves += due.autosave ? 1 : 0;
            if (due.slowPoll)
                slowPolls.push_back(time);
            if (s.slow)
                EXPECT_TRUE(due.slowPoll) << "every slow tick is a slow poll, at " << time;
        }
    }
    // The slow polls are never more than one slow tick (plus the phase carried in) apart.
    for (std::size_t k = 1; k < slowPolls.size(); ++k)
        EXPECT_LE(slowPolls[k] - slowPolls[k - 1], 2 * hub::kSlowEvery - 1) << "at " << slowPolls[k];
    EXPECT_GE(static_cast<int>(slowPolls.size()), time / hub::kSlowEvery - 10);
    // Autosaves: one per 1200 ticks of time (a slow tick may be up to four late).
    EXPECT_EQ(autosaves, time / 1200);
}

TEST(HubModelTest, TheTimerSlowsAfterAQuietSecondAndSpeedsUpAtTheFirstMove)
{
    hub::Pace pace;
    int changes = 0;
    for (int t = 1; t < hub::kQuietTicksBeforeSlow; ++t)
        changes += hub::nextPace(pace, false, 1) ? 1 : 0;
    EXPECT_FALSE(pace.slow) << "not yet a quiet second";
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(hub::nextPace(pace, false, 1));
    EXPECT_TRUE(pace.slow);
    EXPECT_FALSE(hub::nextPace(pace, false, hub::kSlowEvery)) << "stays slow";
    EXPECT_TRUE(hub::nextPace(pace, true, hub::kSlowEvery)) << "something moves";
    EXPECT_FALSE(pace.slow);
    // A move in the middle of a quiet stretch starts the second anew.
    for (int t = 0; t < hub::kQuietTicksBeforeSlow - 1; ++t)
        hub::nextPace(pace, false, 1);
    hub::nextPace(pace, true, 1);
    for (int t = 0; t < hub::kQuietTicksBeforeSlow - 1; ++t)
        hub::nextPace(pace, false, 1);
    EXPECT_FALSE(pace.slow);
}

// At rest (nothing moved for a second and the window unseen, or nothing on it repainted or
// touched for five seconds either) the timer ticks every 250 ms; anything on the window ends
// the rest at once, movement brings the fast pace back.
TEST(HubModelTest, TheTimerRestsWhenNothingMovesOrShowsAndWakesAtOnce)
{
    // Ticks at the pace of the moment until the pace is `want`, at most `limit` ms of them;
    // the milliseconds it took, or -1.
    const auto msUntil = [](hub::Pace& pace, auto want, int limit = 20000) {
        for (int ms = 0; ms < limit;) {
            ms += hub::intervalMs(pace);
            hub::nextPace(pace, false, hub::stepsOf(pace));
            if (want(pace))
                return ms;
        }
        return -1;
    };
    const auto resting = [](const hub::Pace& p) { return p.rest; };
    constexpr int kSlowMs = hub::kSlowEvery * 1000 / hub::kTimerHz;
    constexpr int kRestMs = hub::kRestEvery * 1000 / hub::kTimerHz;
    static_assert(kRestMs == 250);

    struct Case {
        const char* name;
        bool seen;
        bool stirEveryTick; // something on the window repaints on every tick
        int atLeastMs, atMostMs; // when the rest comes (-1: never)
        bool playing = false; // the transport plays: slow after the quiet second, never at rest
    };
    const Case cases[] = {
        {"shown, nothing repaints", true, false, 4800, 5100},
        {"unseen: rest after the quiet second", false, false, 900, 1000},
        {"shown, a meter moves", true, true, -1, -1},
        {"unseen, repaints turned away", false, true, 900, 1000},
        {"playing, shown, nothing repaints", true, false, -1, -1, true},
        {"playing, unseen", false, false, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub::Pace pace;
        pace.playing = c.playing;
        hub::setSeen(pace, c.seen);
        int ms = 0, restAt = -1;
        while (ms < 10000 && restAt < 0) {
            ms += hub::intervalMs(pace);
            if (c.stirEveryTick)
                hub::stir(pace);
            hub::nextPace(pace, false, hub::stepsOf(pace));
            if (pace.rest)
                restAt = ms;
        }
        if (c.atLeastMs < 0) {
            EXPECT_EQ(restAt, -1);
            EXPECT_TRUE(pace.slow);
            continue;
        }
        EXPECT_GE(restAt, c.atLeastMs);
        EXPECT_LE(restAt, c.atMostMs);
        EXPECT_EQ(hub::intervalMs(pace), kRestMs);
        EXPECT_EQ(hub::stepsOf(pace), hub::kRestEvery);
    }

    // A rest ends at once: a repaint or input (the slow pace), the window shown again, or a
    // tick that finds something moving (the fast pace).
    hub::Pace pace;
    ASSERT_GT(msUntil(pace, resting), 0);
    EXPECT_TRUE(hub::stir(pace)) << "the interval changes now, not at the next tick";
    EXPECT_FALSE(pace.rest);
    EXPECT_EQ(hub::intervalMs(pace), kSlowMs);
    EXPECT_FALSE(hub::stir(pace)) << "no rest to end";
    EXPECT_GE(msUntil(pace, resting), 4900) << "the calm spell starts anew";

    EXPECT_FALSE(hub::setSeen(pace, false)) << "already at rest";
    EXPECT_TRUE(pace.rest);
    EXPECT_FALSE(hub::stir(pace)) << "an unseen window's rest is not ended by what it does not show";
    EXPECT_TRUE(pace.rest);
    EXPECT_TRUE(hub::setSeen(pace, true)) << "shown again";
    EXPECT_FALSE(pace.rest);
    EXPECT_TRUE(pace.slow);

    EXPECT_TRUE(hub::setSeen(pace, false)) << "a slow timer rests as soon as the window is unseen";
    EXPECT_TRUE(pace.rest);
    EXPECT_TRUE(hub::nextPace(pace, true, hub::kRestEvery));
    EXPECT_FALSE(pace.rest || pace.slow);
    EXPECT_EQ(hub::intervalMs(pace), 1000 / hub::kTimerHz);
    hub::setSeen(pace, true);
    EXPECT_FALSE(hub::setSeen(pace, false)) << "a fast timer does not rest";
    EXPECT_FALSE(pace.rest);

    // Nor does a slow one while the transport plays, hidden or not; once it stops, the rest
    // comes at the next tick.
    hub::Pace playing;
    playing.playing = true;
    ASSERT_GT(msUntil(playing, [](const hub::Pace& p) { return p.slow; }), 0);
    EXPECT_FALSE(hub::setSeen(playing, false));
    EXPECT_FALSE(playing.rest);
    EXPECT_FALSE(hub::nextPace(playing, false, hub::kSlowEvery));
    EXPECT_EQ(hub::intervalMs(playing), kSlowMs);
    playing.playing = false;
    EXPECT_TRUE(hub::nextPace(playing, false, hub::kSlowEvery));
    EXPECT_TRUE(playing.rest);
}

// At rest each tick counts kRestEvery: it stands for the slow polls of its time (what counts
// them keeps to its time), and the autosave keeps its period to within a tick.
TEST(HubModelTest, RestingTicksKeepTheSlowPollsAndTheAutosaveOnTime)
{
    hub::Ticks ticks;
    ticks.autosaveTicks = 1200; // ten seconds
    ticks.phase = 3;
    int time = 0, autosaves = 0, lastSave = 0, polls = 0;
    while (time < 12000) { // 100 s
        time += hub::kRestEvery;
        const auto due = hub::countTick(ticks, hub::kRestEvery);
        EXPECT_TRUE(due.slowPoll) << time;
        EXPECT_EQ(due.slowPolls, hub::kRestEvery / hub::kSlowEvery) << time;
        polls += due.slowPolls;
        if (due.autosave) {
            ++autosaves;
            EXPECT_LE(time - lastSave, 1200 + hub::kRestEvery - 1) << time;
            lastSave = time;
        }
    }
    EXPECT_EQ(autosaves, 10);
    EXPECT_EQ(polls, 12000 / hub::kSlowEvery);
}

TEST(HubModelTest, RecordButtonsShowTheArmedStripsTake)
{
    struct Case {
        int state, count;
        bool midi;
        int armed, strip;
        hub::RecordShow show;
    };
    const Case cases[] = {
        {1, 3, false, 2, 2, {true, false, 3}},
        {1, 0, true, 2, 2, {true, false, 0}},
        {2, 4, false, 2, 2, {false, true, 0}},
        {3, 0, false, 2, 2, {false, true, 0}}, // the audio take records until the next bar
        {3, 0, true, 2, 2, {false, false, 0}}, // the MIDI recorder has no state 3
        {2, 0, true, 2, 2, {false, true, 0}},
        {1, 3, false, 2, 5, {}}, // another strip
        {2, 0, false, -1, 0, {}}, // no strip armed
        {0, 0, false, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.midi << " " << c.strip);
        EXPECT_EQ(hub::recordShow(c.state, c.count, c.midi, c.armed, c.strip), c.show);
    }
}

TEST(HubModelTest, InputBadges)
{
    EXPECT_EQ(hub::audioBadge(false, 0 * 2 + 1), "A1+2");
    EXPECT_EQ(hub::audioBadge(false, 2 * 2), "A3");
    EXPECT_EQ(hub::audioBadge(false, 2 * 2 + 1), "A3+4");
    EXPECT_EQ(hub::audioBadge(true, 5), ""); // follows the default source
    EXPECT_EQ(hub::audioBadge(false, -1), "");
    EXPECT_EQ(hub::midiBadge(-1), "");
    EXPECT_EQ(hub::midiBadge(0), "M*");
    EXPECT_EQ(hub::midiBadge(32 + 10), "M10");
    EXPECT_EQ(hub::midiBadge(3 * 32), "M*");
}

TEST(HubModelTest, LegacyFilesAreCopiedNeverOverwritten)
{
    jorv::test::ScopedHome home;
    const juce::File legacy = home.home().getChildFile("old");
    const juce::File support = home.home().getChildFile("new");
    legacy.getChildFile("sub").createDirectory();
    legacy.getChildFile("sub/deep.txt").replaceWithText("deep");
    legacy.getChildFile("tags.csv").replaceWithText("old tags");
    legacy.getChildFile("general.json").replaceWithText("old prefs");
    support.getChildFile("general.json").create();
    support.getChildFile("general.json").replaceWithText("kept");
    const std::string latin1 = legacy.getFullPathName().toStdString() + "/caf\xe9.txt"; // not UTF-8
    std::ofstream(latin1) << "raw name";

    hub::copyLegacyFiles(legacy, support);
    EXPECT_EQ(support.getChildFile("tags.csv").loadFileAsString(), "old tags");
    EXPECT_EQ(support.getChildFile("general.json").loadFileAsString(), "kept");
    EXPECT_FALSE(support.getChildFile("sub").exists());
    EXPECT_TRUE(legacy.getChildFile("tags.csv").existsAsFile()); // nothing is deleted
    std::ifstream copied(support.getFullPathName().toStdString() + "/caf\xe9.txt");
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "raw name") << "a name that is not UTF-8 is copied byte for byte";

    // The same folder, in another letter case, or no folder at all: nothing happens.
    const juce::File other = home.home().getChildFile("other");
    hub::copyLegacyFiles(home.home().getChildFile("missing"), other);
    EXPECT_FALSE(other.exists());
    hub::copyLegacyFiles(support, juce::File(support.getFullPathName().toUpperCase()));
    EXPECT_FALSE(juce::File(support.getFullPathName().toUpperCase()).exists());
}

} // namespace
