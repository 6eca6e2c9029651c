// Choosing what the share sheet is on, from a small grid: the target a sheet opens on in its
// order of preference (selected row header, selected column header, song row, landed row,
// first shareable row), a row with a song plan opening as SONG and one without as ROW, a grid
// with nothing to share giving (SONG, -1); the column COLUMN goes to; steps that stop at the
// ends and find the nearest neighbour of an index that is no longer shareable; targets' names;
// the missing-sample sentence and the blocker it gives way to; and the render key, which
// changes with the bars, a clip or its digest and not otherwise.
#include "ui/share/ShareChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::share {
namespace {

// Rows: 0 "INTRO" (cells 0, 1), 1 fills only, 2 unnamed (cell 2, with a song plan), 3 empty.
SceneGrid grid()
{
    SceneGrid g({"INTRO", "FILLS", "", ""}, {"A", "", "C"});
    g.cellAt(0, 0)->occupied = true;
    g.cellAt(0, 1)->occupied = true;
    g.cellAt(1, 0)->occupied = true;
    g.cellAt(1, 0)->fill = true;
    g.cellAt(2, 2)->occupied = true;
    g.songs[2].steps.push_back({2, 8, -1, false});
    return g;
}

TEST(ShareChoice, DefaultTargetInItsOrderOfPreference)
{
    const SceneGrid g = grid();
    struct Case {
        GridFocus focus;
        Pick pick;
        const char* why;
    };
    const Case cases[] = {
        {{2, 0, 0, 0, 0}, {What::SONG, 2}, "the selected row, with a song plan"},
        {{1, 2, 0, 0, 0}, {What::COLUMN, 2}, "a fill row is passed over for the selected column"},
        {{-1, 1, 2, 0, 0}, {What::COLUMN, 1}, "the selected column"},
        {{-1, -1, 2, 0, 0}, {What::SONG, 2}, "the song row"},
        {{-1, -1, 3, 0, 0}, {What::ROW, 0}, "an empty song row gives way to the landed row"},
        {{-1, -1, -1, 7, 0}, {What::ROW, 0}, "a landed row beyond the grid gives way to the first row"},
        {{-1, -1, -1, -1, -1}, {What::ROW, 0}, "the first shareable row"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultTarget(g, c.focus), c.pick) << c.why;

    const SceneGrid empty;
    EXPECT_EQ(defaultTarget(empty, {0, 0, 0, 0, 0}), (Pick {What::SONG, -1}));
    EXPECT_EQ(columnTarget(empty, {}), -1);
    EXPECT_EQ(rowPick(g, 9), (Pick {What::ROW, 9}));
}

TEST(ShareChoice, ColumnForAPressOfColumn)
{
    const SceneGrid g = grid();
    EXPECT_EQ(columnTarget(g, {-1, 1, -1, -1, 2}), 1); // the selected header
    EXPECT_EQ(columnTarget(g, {-1, -1, -1, -1, 2}), 2); // the landed cell's column
    EXPECT_EQ(columnTarget(g, {-1, 4, -1, -1, 5}), 0); // the first shareable one
}

TEST(ShareChoice, StepsStopAtTheEndsAndFindTheNearestNeighbour)
{
    const std::vector<int> list {0, 2, 5};
    struct Case {
        int current, step, to;
    };
    const Case cases[] = {
        {0, -1, -1},
        {0, 1, 2},
        {2, 1, 5},
        {5, 1, -1},
        {5, -1, 2},
        {3, -1, 2},
        {3, 1, 5},
        {-1, 1, 0},
        {9, -1, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepTarget(list, c.current, c.step), c.to) << c.current << " " << c.step;
    EXPECT_EQ(stepTarget({}, 0, 1), -1);
}

TEST(ShareChoice, TargetNames)
{
    const SceneGrid g = grid();
    EXPECT_EQ(targetName(g, What::ROW, 0), "INTRO");
    EXPECT_EQ(targetName(g, What::SONG, 2), "SONG 3");
    EXPECT_EQ(targetName(g, What::COLUMN, 0), "A");
    EXPECT_EQ(targetName(g, What::COLUMN, 1), "PART 2");
    EXPECT_EQ(targetName(g, What::COLUMN, 3), "");
    EXPECT_EQ(targetName(g, What::ROW, -1), "");
}

TEST(ShareChoice, MissingSampleSentenceComesAfterTheLimits)
{
    Plan plan;
    plan.missing = {"/music/packs/Kick 01.wav", "/other.wav"};
    const Totals small;
    EXPECT_EQ(
        missingSentence(plan), "A sample here is missing: Kick 01.wav. Put it back, or turn its player off in a snap.");
    EXPECT_EQ(blockerText(plan, small, false), missingSentence(plan));
    EXPECT_EQ(blockerText(plan, small, true), "") << "nothing is judged while samples load";
    Totals huge;
    huge.totalBytes = kMaxTotalBytes + 1;
    EXPECT_EQ(blockerText(plan, huge, false), blocker(plan, huge));
    EXPECT_EQ(missingSentence(Plan {}), "");
}

TEST(ShareChoice, RenderKeyFollowsWhatShapesTheRender)
{
    Plan plan;
    plan.bpm = 124.0;
    render::SongSection s;
    s.row = 0;
    s.col = 1;
    s.bars = 8;
    plan.sections.push_back(s);
    std::array<int, kPlayers> clips;
    clips.fill(-1);
    clips[3] = 0;
    plan.clipOf.push_back(clips);
    Clip c;
    c.player = 3;
    c.file = "p3-c0.wav";
    c.digest = 18446744073709551615ull;
    plan.clips.push_back(c);
    Midi m;
    m.file = "p3-s0.mid";
    plan.midi.push_back(m);

    const std::string key = renderKey(What::ROW, 0, plan);
    EXPECT_EQ(key.substr(0, 15), "1:0|124.000000|");
    EXPECT_NE(key.find("|0.1:8,-1,-1,-1,0,-1"), std::string::npos) << key;
    EXPECT_NE(key.find("|p3-c0.wav=18446744073709551615|p3-s0.mid"), std::string::npos) << key;

    const std::vector<std::pair<const char*, std::function<void(Plan&)>>> changes {
        {"bars", [](Plan& p) { p.sections[0].bars = 16; }},
        {"clip", [](Plan& p) { p.clipOf[0][3] = -1; }},
        {"digest", [](Plan& p) { p.clips[0].digest = 7; }},
        {"tempo", [](Plan& p) { p.bpm = 124.5; }},
        {"midi", [](Plan& p) { p.midi.clear(); }},
    };
    for (const auto& [name, change] : changes) {
        Plan other = plan;
        change(other);
        EXPECT_NE(renderKey(What::ROW, 0, other), key) << name;
    }
    EXPECT_NE(renderKey(What::SONG, 0, plan), key);
    Plan renamed = plan;
    renamed.sections[0].name = "another name"; // not part of the render
    EXPECT_EQ(renderKey(What::ROW, 0, renamed), key);
}

TEST(ShareChoice, ColourTexts)
{
    EXPECT_EQ(colourText(0xFF8B7CFFu), "#8b7cff");
    EXPECT_EQ(colourText(0x00000A0Bu), "#000a0b");
}

} // namespace
} // namespace jorv::share
