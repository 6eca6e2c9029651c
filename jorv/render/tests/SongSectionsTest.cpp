// Scene-grid rows, columns and song plans turned into song sections.
#include "jorv/render/SongSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::render {
namespace {

// A 3 x 4 grid:
//   row 0: A (100 BPM), B (130 BPM, own knobs, player 1 has variant notes), a fill cell, empty
//   row 1: a fill row (its first occupied cell is a fill), then an ordinary cell
//   row 2: empty, C (90 BPM), empty, D (0 BPM, unnamed)
// Every cell's snapshot holds three players: a loop with a sample, a synth and a kit.
SceneCell cell(const char* name, double bpm, bool knobs = false, bool fill = false)
{
    SceneCell c;
    c.occupied = true;
    c.name = name;
    c.knobs = knobs;
    c.fill = fill;
    c.session.bpm = bpm;
    c.session.players.resize(3);
    c.session.players[0].samplePath = "/loops/a.wav";
    c.session.players[0].notes = {{0.0, 1.0, 0, 1.0f}};
    c.session.players[1].playMode = 3;
    c.session.players[1].notes = {{0.0, 1.0, 5, 1.0f}};
    c.session.players[2].playMode = 4;
    for (int j = 0; j < 3; ++j)
        c.running[static_cast<std::size_t>(j)] = true;
    return c;
}

SceneGrid grid()
{
    SceneGrid g({"song", "fills", "other"}, {"intro", "verse", "drop", "outro"});
    *g.cellAt(0, 0) = cell("A", 100.0);
    *g.cellAt(0, 1) = cell("B", 130.0, true);
    g.cellAt(0, 1)->variant.notes[1] = {{2.0, 1.0, 9, 1.0f}};
    *g.cellAt(0, 2) = cell("F", 100.0, false, true);
    *g.cellAt(1, 0) = cell("F1", 100.0, false, true);
    *g.cellAt(1, 1) = cell("X", 100.0);
    *g.cellAt(2, 1) = cell("C", 90.0);
    *g.cellAt(2, 3) = cell("", 0.0);
    return g;
}

TEST(SongSections, RowAndColumnVisitsSkipFills)
{
    const SceneGrid g = grid();
    EXPECT_EQ(rowVisits(g, 0), (std::vector<CellVisit> {{0, 0, 8, -1, false}, {0, 1, 8, -1, false}}));
    EXPECT_TRUE(rowVisits(g, 1).empty()); // a fill row
    EXPECT_EQ(rowVisits(g, 2), (std::vector<CellVisit> {{2, 1, 8, -1, false}, {2, 3, 8, -1, false}}));
    EXPECT_TRUE(rowVisits(g, 3).empty());
    EXPECT_TRUE(rowVisits(g, -1).empty());

    EXPECT_EQ(columnVisits(g, 1), (std::vector<CellVisit> {{0, 1, 8, -1, false}, {2, 1, 8, -1, false}}));
    EXPECT_TRUE(columnVisits(g, 0).size() == 1 && columnVisits(g, 0)[0].row == 0); // row 1's cell is in a fill row
    EXPECT_TRUE(columnVisits(g, 2).empty()); // only a fill cell
    EXPECT_TRUE(columnVisits(g, 4).empty());
}

TEST(SongSections, PlanSectionsKeepTheRunningTempoUnlessTheCellHasItsOwn)
{
    SceneGrid g = grid();
    // B with its variant and section number 2, A, an empty cell, B plain, A again.
    ASSERT_TRUE(g.setSongPlan(0, parseSongPlan("1:4:2:1 0:8 3:8 1:16 0:2")));
    const std::vector<SongSection> s = songSections(g, 0, 120.0);
    ASSERT_EQ(s.size(), 4u); // the empty cell is passed over

    struct Expect {
        int index, col;
        const char* name;
        int bars;
        bool variant;
        double bpm;
    };
    const Expect expected[] = {
        {0, 1, "B", 4, true, 130.0}, // own knobs: its own tempo
        {1, 0, "A", 8, false, 130.0}, // keeps the running tempo, not its own 100
        {3, 1, "B", 16, false, 130.0},
        {4, 0, "A", 2, false, 130.0},
    };
    for (std::size_t k = 0; k < s.size(); ++k) {
        EXPECT_EQ(s[k].index, expected[k].index) << k;
        EXPECT_EQ(s[k].row, 0) << k;
        EXPECT_EQ(s[k].col, expected[k].col) << k;
        EXPECT_EQ(s[k].name, expected[k].name) << k;
        EXPECT_EQ(s[k].bars, expected[k].bars) << k;
        EXPECT_EQ(s[k].variant, expected[k].variant) << k;
        EXPECT_DOUBLE_EQ(s[k].session.bpm, expected[k].bpm) << k;
    }
    // The variant replaces player 1's notes only where asked.
    EXPECT_EQ(s[0].session.players[1].notes, (std::vector<Note> {{2.0, 1.0, 9, 1.0f}}));
    EXPECT_EQ(s[0].session.players[0].notes, (std::vector<Note> {{0.0, 1.0, 0, 1.0f}}));
    EXPECT_EQ(s[2].session.players[1].notes, (std::vector<Note> {{0.0, 1.0, 5, 1.0f}}));

    // With no tempo running, the first section takes its cell's.
    ASSERT_TRUE(g.setSongPlan(0, parseSongPlan("0:8 1:8 0:8")));
    const std::vector<SongSection> t = songSections(g, 0, 0.0);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_DOUBLE_EQ(t[0].session.bpm, 100.0);
    EXPECT_DOUBLE_EQ(t[1].session.bpm, 130.0);
    EXPECT_DOUBLE_EQ(t[2].session.bpm, 130.0);

    // The default plan: one 8-bar step per occupied cell; a variant asked of a cell without
    // one changes nothing.
    const std::vector<SongSection> d = songSections(g, 2, 120.0);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].name, "outro"); // the column's name stands for an unnamed cell
    EXPECT_EQ(d[1].bars, 8);

    EXPECT_TRUE(songSections(g, 1, 120.0).empty()); // a fill row has no plan
    EXPECT_TRUE(songSections(g, 7, 120.0).empty());
}

TEST(SongSections, VisitSectionsTakeTheFirstCellsTempo)
{
    const SceneGrid g = grid();
    const std::vector<CellVisit> visits {
        {2, 3, 8, -1, false}, // tempo 0: the given tempo
        {0, 1, 4, -1, true}, // own knobs, yet a later visit keeps the running tempo
        {1, 2, 8, -1, false}, // empty: passed over
        {9, 0, 8, -1, false}, // outside the grid
        {2, 1, 8, -1, false},
    };
    const std::vector<SongSection> s = cellSections(g, visits, 117.0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].index, 0);
    EXPECT_EQ(s[1].index, 1);
    EXPECT_EQ(s[2].index, 4);
    for (const SongSection& x : s)
        EXPECT_DOUBLE_EQ(x.session.bpm, 117.0);
    EXPECT_TRUE(s[1].variant);

    const std::vector<SongSection> c = cellSections(g, columnVisits(g, 1), 117.0);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_DOUBLE_EQ(c[0].session.bpm, 130.0);
    EXPECT_DOUBLE_EQ(c[1].session.bpm, 130.0);
}

TEST(SongSections, PlaysWhatIsLitAndHasSomethingToPlay)
{
    SceneGrid g = grid();
    SceneCell& a = *g.cellAt(0, 0);
    a.running[5] = true; // no such player in the snapshot
    std::vector<SongSection> s = cellSections(g, {{0, 0, 8, -1, false}}, 120.0);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s[0].plays[0]); // a sample
    EXPECT_TRUE(s[0].plays[1]); // a synth always
    EXPECT_FALSE(s[0].plays[2]); // a kit without pads
    EXPECT_FALSE(s[0].plays[5]);

    a.session.players[2].kit.paths[4] = "/kits/oh.wav";
    a.silent[1] = true;
    a.running[0] = false;
    s = cellSections(g, {{0, 0, 8, -1, false}}, 120.0);
    EXPECT_FALSE(s[0].plays[0]); // not taking part
    EXPECT_FALSE(s[0].plays[1]); // silent
    EXPECT_TRUE(s[0].plays[2]); // a loaded kit

    a.running[0] = true;
    a.session.players[0].samplePath.clear();
    s = cellSections(g, {{0, 0, 8, -1, false}}, 120.0);
    EXPECT_FALSE(s[0].plays[0]); // nothing to play
}

TEST(SongSections, PlaysNotes)
{
    struct Case {
        int mode;
        bool followsRoll;
        bool hasNotes;
        bool plays;
    };
    const Case cases[] = {
        {0, false, true, false}, {0, true, true, true}, {1, false, true, true}, {3, false, true, true},
        {4, false, true, true}, {3, false, false, false}, {9, false, true, false}, // an unknown mode is a loop
    };
    for (const Case& c : cases) {
        SessionData::Player p;
        p.playMode = c.mode;
        p.loopFollowsRoll = c.followsRoll;
        if (c.hasNotes)
            p.notes = {{0.0, 1.0, 0, 1.0f}};
        EXPECT_EQ(playsNotes(p), c.plays) << "mode " << c.mode;
    }
}

} // namespace
} // namespace jorv::render
