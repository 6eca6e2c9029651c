// Picks over the master chord track: only candidates whose fit to the track can be measured
// are picked, best first with ties in list order, cut to the count, each with its move and
// its "FIT … over the MCP" line.
#include "jorv/harmony/CalcPicks.h"

#include "jorv/harmony/KeyAnchors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::harmony::calculator {
namespace {

const Key cMajor = *projectKey(0, "major");

ChordTrack cMajorBar()
{
    ChordTrack t;
    t.length = 4;
    t.spans = {{0, 4, 0, "M", -1}};
    t.key.tonic = 0;
    t.key.minor = 0;
    return t;
}

// A one-bar loop at 120 BPM holding one pitch for the bar.
SampleMap holding(const char* name, int pitch, int tonic = -1, const char* mode = "major")
{
    SampleMap map;
    map.name = name;
    map.tempo.bpm = 120;
    map.seconds = 2;
    map.bars.resize(1);
    map.bars[0].beats.resize(4);
    map.notes = {{0, 2, pitch, 0.5, 0}};
    if (tonic >= 0) {
        map.key = KeyAnswer {};
        map.key->tonic = tonic;
        map.key->modeWord = mode;
    }
    return map;
}

TEST(CalcPicks, RankedByFitOverTheMasterTrack)
{
    std::vector<SampleMap> candidates = {holding("rub", 61), holding("root", 60), holding("third", 64),
        holding("em", 64, 4, "minor"), holding("oneshot", 60)};
    candidates[4].bars.clear(); // not calculable: never picked
    const std::vector<Pick> picks = picksOver(cMajorBar(), candidates, cMajor, 10);
    ASSERT_EQ(picks.size(), 4u);
    for (std::size_t i = 1; i < picks.size(); ++i)
        EXPECT_GE(picks[i - 1].fit.points, picks[i].fit.points);
    for (const Pick& p : picks) {
        EXPECT_TRUE(p.fit.ok);
        EXPECT_TRUE(p.fit.parts.empty());
        EXPECT_EQ(p.fit.moveA.semitones, 0);
        EXPECT_EQ(p.fit.moveA.text, "");
        const double measured = *library::fitToTrack(*p.map, cMajorBar(), cMajor);
        EXPECT_EQ(p.fit.points, std::lround(measured)) << p.map->name;
        EXPECT_EQ(p.fit.text,
            "FIT " + std::to_string(p.fit.points) + " over the MCP, moved " + std::to_string(p.fit.moveB.semitones));
        EXPECT_NE(p.map->name, "oneshot");
    }
    EXPECT_EQ(picks.back().map->name, "rub");

    // A candidate without a key is picked all the same, unmoved.
    const auto rootPick = std::find_if(picks.begin(), picks.end(), [](const Pick& p) { return p.map->name == "root"; });
    ASSERT_NE(rootPick, picks.end());
    EXPECT_EQ(rootPick->fit.moveB.text, "no key — not moved");
    EXPECT_TRUE(rootPick->fit.text.ends_with("moved 0"));
    const auto moved = std::find_if(picks.begin(), picks.end(), [](const Pick& p) { return p.map->name == "em"; });
    EXPECT_TRUE(moved->fit.text.ends_with("moved 5"));
}

TEST(CalcPicks, TiesKeepTheirOrderAndTheCountCuts)
{
    const std::vector<SampleMap> same = {holding("first", 60), holding("second", 60), holding("third", 60)};
    const std::vector<Pick> two = picksOver(cMajorBar(), same, cMajor, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].map, &same[0]);
    EXPECT_EQ(two[1].map, &same[1]);
    EXPECT_TRUE(picksOver(cMajorBar(), same, cMajor, 0).empty());
    EXPECT_TRUE(picksOver(cMajorBar(), same, cMajor, -3).empty());
    EXPECT_TRUE(picksOver(cMajorBar(), {}, cMajor, 3).empty());
    ChordTrack silent = cMajorBar();
    silent.spans[0].root = -1;
    EXPECT_TRUE(picksOver(silent, same, cMajor, 3).empty());
    EXPECT_TRUE(picksOver(ChordTrack {}, same, cMajor, 3).empty());
}

} // namespace
} // namespace jorv::harmony::calculator
