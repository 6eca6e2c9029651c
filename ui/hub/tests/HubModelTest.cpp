// The main window's bookkeeping without a window: the timer's slow poll comes on every
// fifth tick and the autosave on its period (never with a period of 0); a scene landing
// runs a waiting press undo instead of the cell bookkeeping, brings a fill back (moving the
// song step's start bar when the song keeps its bars), lands an armed cell and arms the
// return from a fill cell only while the transport plays, and always advances a pending
// song step; the record buttons show the armed strip's take; the dropped prompt is said
// again only when the count crosses zero; the input badges read the routing; and the files
// of an older support folder are copied without overwriting anything.
#include "ui/hub/HubModel.h"

#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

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

struct Recorded {
    std::vector<std::string> calls;
    std::vector<std::string> logs;
    std::int64_t armedBar = -999;

    hub::LandingActions actions()
    {
        hub::LandingActions a;
        a.landPressUndo = [this] { calls.push_back("undo"); };
        a.applySceneUi = [this](const jorv::SceneCell& c, jorv::SceneScope) { calls.push_back("ui " + c.name); };
        a.panelStopsArmed = [this] { calls.push_back("stop armed"); };
        a.panelShowsPlaying
            = [this](int r, int c) { calls.push_back("playing " + std::to_string(r) + "," + std::to_string(c)); };
        a.armReturn = [this](const jorv::SceneCell& c, jorv::SceneScope, std::int64_t bar) {
            calls.push_back("arm " + c.name);
            armedBar = bar;
        };
        a.log = [this](const std::string& line) { logs.push_back(line); };
        return a;
    }
};

jorv::SceneCell namedCell(const char* name)
{
    jorv::SceneCell cell;
    cell.occupied = true;
    cell.name = name;
    return cell;
}

TEST(HubModelTest, LandingRunsAWaitingPressUndoAndStillAdvancesTheSong)
{
    hub::SceneFlow flow;
    flow.pressUndoPending = true;
    flow.pressUndoLanding = 4;
    flow.armed = true;
    flow.armedRow = 1;
    flow.armedCell = namedCell("a");
    flow.songRow = 0;
    flow.songStep = 2;
    flow.songPendingStep = 3;
    Recorded r;
    hub::landScene(flow, 7, {true, 12}, false, r.actions());
    EXPECT_EQ(r.calls, (std::vector<std::string> {"undo"}));
    EXPECT_TRUE(flow.armed); // no cell bookkeeping
    EXPECT_EQ(flow.landingsSeen, 7);
    EXPECT_EQ(flow.songStep, 3);
    EXPECT_EQ(flow.songPendingStep, -1);
    EXPECT_EQ(flow.songStepBar, std::optional<std::int64_t>(12));

    // The landing the press expects is an ordinary landing.
    hub::SceneFlow expected = flow;
    expected.pressUndoLanding = 8;
    Recorded r2;
    hub::landScene(expected, 8, {false, 0}, false, r2.actions());
    EXPECT_EQ(r2.calls.front(), "stop armed");
}

TEST(HubModelTest, FillComesBackAndTheSongKeepsItsBars)
{
    struct Case {
        bool playing;
        int songRow;
        int keepsBars;
        std::int64_t stepBarAfter;
        const char* log;
    };
    const Case cases[] = {
        {true, 0, 2, 9, "fill: back on bar 20 \xc2\xb7 the song keeps its bars"},
        {true, 0, -1, 8, "fill: back on bar 20"}, {false, -1, -1, 8, "fill: back"},
        {false, -1, 1, 8, "fill: back \xc2\xb7 the song keeps its bars"}, // no song: the bar stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        hub::SceneFlow flow;
        flow.fillReturnPending = true;
        flow.returnCell = namedCell("ret");
        flow.playingRow = 2;
        flow.playingColumn = 3;
        flow.songRow = c.songRow;
        flow.songKeepsBars = c.keepsBars;
        flow.songStepBar = 8;
        Recorded r;
        hub::landScene(flow, 1, {c.playing, 20}, false, r.actions());
        EXPECT_EQ(r.calls, (std::vector<std::string> {"ui ret", "playing -1,-1"}));
        EXPECT_FALSE(flow.fillReturnPending);
        EXPECT_EQ(flow.playingRow, -1);
        EXPECT_EQ(flow.songStepBar, std::optional<std::int64_t>(c.stepBarAfter));
        EXPECT_EQ(r.logs, (std::vector<std::string> {c.log}));
        EXPECT_EQ(flow.songKeepsBars, -1);
    }
}

TEST(HubModelTest, ArmedCellLandsAndAFillCellArmsTheReturnOnlyWhilePlaying)
{
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        hub::SceneFlow flow;
        flow.armed = true;
        flow.armedRow = 1;
        flow.armedColumn = 2;
        flow.armedCell = namedCell("fill");
        flow.fillReturnRequested = true;
        flow.returnCell = namedCell("back");
        flow.songArmed = true;
        Recorded r;
        hub::landScene(flow, 3, {playing, 40}, true, r.actions());
        std::vector<std::string> calls {"stop armed", "playing 1,2", "ui fill"};
        if (playing)
            calls.push_back("arm back");
        EXPECT_EQ(r.calls, calls);
        EXPECT_FALSE(flow.armed);
        EXPECT_EQ(flow.playingRow, 1);
        EXPECT_EQ(flow.playingColumn, 2);
        EXPECT_FALSE(flow.songArmed);
        EXPECT_FALSE(flow.fillReturnRequested); // a stopped transport drops the request
        EXPECT_EQ(flow.fillReturnPending, playing);
        if (playing) {
            EXPECT_EQ(r.armedBar, 41);
            EXPECT_EQ(r.logs, (std::vector<std::string> {"fill: playing bar 40 \xc2\xb7 back on bar 41"}));
        } else {
            EXPECT_TRUE(r.logs.empty());
        }
    }

    // Not a fill cell: the request waits for one.
    hub::SceneFlow flow;
    flow.armed = true;
    flow.fillReturnRequested = true;
    Recorded r;
    hub::landScene(flow, 1, {true, 1}, false, r.actions());
    EXPECT_TRUE(flow.fillReturnRequested);
    EXPECT_FALSE(flow.fillReturnPending);

    // Nothing armed: only the count is taken.
    hub::SceneFlow idle;
    Recorded none;
    hub::landScene(idle, 9, {true, 1}, false, none.actions());
    EXPECT_TRUE(none.calls.empty());
    EXPECT_EQ(idle.landingsSeen, 9);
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

TEST(HubModelTest, DroppedPromptOnlyWhenTheCountCrossesZero)
{
    EXPECT_TRUE(hub::droppedPromptAgain(0, 1));
    EXPECT_TRUE(hub::droppedPromptAgain(7, 0));
    EXPECT_FALSE(hub::droppedPromptAgain(1, 2));
    EXPECT_FALSE(hub::droppedPromptAgain(0, 0));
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

    hub::copyLegacyFiles(legacy, support);
    EXPECT_EQ(support.getChildFile("tags.csv").loadFileAsString(), "old tags");
    EXPECT_EQ(support.getChildFile("general.json").loadFileAsString(), "kept");
    EXPECT_FALSE(support.getChildFile("sub").exists());
    EXPECT_TRUE(legacy.getChildFile("tags.csv").existsAsFile()); // nothing is deleted

    // The same folder, in another letter case, or no folder at all: nothing happens.
    const juce::File other = home.home().getChildFile("other");
    hub::copyLegacyFiles(home.home().getChildFile("missing"), other);
    EXPECT_FALSE(other.exists());
    hub::copyLegacyFiles(support, juce::File(support.getFullPathName().toUpperCase()));
    EXPECT_FALSE(juce::File(support.getFullPathName().toUpperCase()).exists());
}

} // namespace
