// Degree maps and odds lines, the calculator texts the AI writers read: loops moved onto
// the key with their own numerals and named notes, progressions with a bar's most frequent
// chord, and for every chord run the strong, weak and avoided notes.
#include "jorv/harmony/CalcDegreeMap.h"
#include "jorv/harmony/CalcOdds.h"

#include <gtest/gtest.h>

namespace jorv::harmony::calculator {
namespace {

const Key cMajor = *projectKey(0, "major");

ChordTrack progression(std::vector<std::pair<int, const char*>> beats)
{
    ChordTrack t;
    for (std::size_t i = 0; i < beats.size(); ++i)
        t.spans.push_back({static_cast<double>(i), 1, beats[i].first, beats[i].second, -1});
    t.length = static_cast<double>(beats.size());
    return t;
}

// A loop at 120 BPM in E minor (moved up 5 onto C major) with a chord on each beat.
SampleMap eMinorLoop(std::vector<std::vector<std::pair<int, const char*>>> bars)
{
    SampleMap map;
    map.tempo.bpm = 120;
    map.key = KeyAnswer {};
    map.key->tonic = 4;
    map.key->modeWord = "minor";
    for (const auto& beats : bars) {
        MapBar bar;
        for (const auto& [root, q] : beats) {
            MapBeat b;
            b.root = root;
            b.q = root >= 0 ? q : "";
            b.p = 0.5;
            bar.beats.push_back(b);
        }
        if (!beats.empty()) {
            bar.root = beats[0].first;
            bar.q = beats[0].second;
        }
        map.bars.push_back(bar);
    }
    return map;
}

TEST(CalcDegreeMap, LoopsAreMovedAndNamed)
{
    SampleMap loop = eMinorLoop({{{4, "m"}, {4, "m"}, {9, "m"}, {9, "m"}}, {{11, "7"}, {11, "7"}}});
    loop.bars[1].implied = true;
    loop.notes = {{0.75, 0.25, 59, 0.4, 0}, {1.0, 0.5, 59, 0.4, 0}, {2.5, 0.25, 66, 0.4, 0}};
    const DegreeMap m = degreeMap(loop, cMajor);
    EXPECT_EQ(m.move.semitones, 5);
    EXPECT_EQ(m.keyName, "C major");
    ASSERT_EQ(m.bars.size(), 2u);
    EXPECT_EQ(m.bars[1].beats.size(), 2u) << "six beats: the second bar is short";
    EXPECT_EQ(m.bars[0].beats[2].chord, "Dm");
    EXPECT_EQ(m.bars[0].beats[2].own, "iv");
    EXPECT_EQ(m.bars[0].beats[2].p, 0.5);
    EXPECT_EQ(m.bars[1].chord, "E7");
    EXPECT_EQ(m.bars[1].numeral, "III7");
    EXPECT_EQ(m.bars[1].own, "V7");
    ASSERT_EQ(m.notes.size(), 3u);
    EXPECT_EQ(m.notes[0].pitch, 64);
    EXPECT_EQ(m.notes[0].start, 1.5);
    EXPECT_EQ(m.notes[0].word, "3");
    EXPECT_EQ(degreeText(m),
        (std::vector<std::string> {"bar 1 · Am vi (own: i) · E(3)", "bar 2 · E7 III7 (own: V7) implied · B(7)"}));

    // A bar without a root shows "N.C." when a beat has none, else its first beat.
    SampleMap gaps = eMinorLoop({{{-1, ""}, {4, "m"}, {-1, ""}, {-1, ""}}, {{4, "m"}, {7, "M"}, {7, "M"}, {7, "M"}}});
    gaps.bars[0].root = -1;
    gaps.bars[1].root = -1;
    const DegreeMap g = degreeMap(gaps, cMajor);
    EXPECT_EQ(g.bars[0].chord, "N.C.");
    EXPECT_EQ(g.bars[0].numeral, "");
    EXPECT_EQ(g.bars[1].chord, "Am");
    EXPECT_EQ(degreeText(g)[0], "bar 1 · N.C. ");

    // Without a key answer nothing moves and no own numeral shows.
    SampleMap keyless = loop;
    keyless.key.reset();
    const DegreeMap k = degreeMap(keyless, cMajor);
    EXPECT_EQ(k.move.text, "no key — not moved");
    EXPECT_EQ(k.move.semitones, 0);
    for (const DegreeBar& bar : k.bars) {
        EXPECT_TRUE(bar.own.empty());
        for (const DegreeBeat& b : bar.beats)
            EXPECT_TRUE(b.own.empty());
    }
    EXPECT_EQ(degreeText(k)[0], "bar 1 · Em iii · B(7)");
}

TEST(CalcDegreeMap, ProgressionsShowEachBarsMostFrequentChord)
{
    const DegreeMap m = degreeMapOf(
        progression({{0, "M"}, {0, "M"}, {5, "M"}, {5, "M"}, {0, "M"}, {5, "M"}, {5, "M"}, {7, "7"}}), cMajor);
    EXPECT_EQ(m.move.text, "a progression — not moved");
    EXPECT_TRUE(m.notes.empty());
    EXPECT_EQ(degreeText(m), (std::vector<std::string> {"bar 1 · C I", "bar 2 · F IV"}));
    EXPECT_EQ(m.bars[0].beats[0].p, 1.0);
    EXPECT_FALSE(m.bars[0].implied);
    const DegreeMap silent = degreeMapOf(progression({{-1, ""}, {-1, ""}}), cMajor);
    EXPECT_EQ(degreeText(silent), (std::vector<std::string> {"bar 1 · N.C. "}));
    EXPECT_EQ(silent.bars[0].beats[0].p, 0.0);
}

TEST(CalcOdds, LinesForEveryChordRun)
{
    struct Case {
        std::vector<std::pair<int, const char*>> beats;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{{0, "M"}, {0, "M"}, {0, "M"}, {0, "M"}},
            {"bar 1 · C (I) strong: C 35% · E 28% · G 26% · D(9) 7% | weak: A B F | avoid: F on the beat"}},
        {{{7, "7"}, {7, "7"}, {7, "7"}, {7, "7"}},
            {"bar 1 · G7 (V7) strong: G 31% · B 24% · D 23% · F(7) 14% · A(9) 6% | weak: E C | avoid: C on the beat"}},
        {{{2, "sus4"}, {2, "sus4"}, {2, "sus4"}, {2, "sus4"}},
            {"bar 1 · Dsus4 (IIsus4) strong: D 34% · G 27% · A 26% · E(9) 7% | weak: C F B | avoid: –"}},
        {{{0, "M"}, {0, "M"}, {5, "M"}, {5, "M"}},
            {"bar 1 (beats 1–2) · C (I) strong: C 35% · E 28% · G 26% · D(9) 7% | weak: A B F | avoid: F on the beat",
                "bar 1 (beats 3–4) · F (IV) strong: F 34% · A 27% · C 26% · G(9) 7% | weak: D E B | avoid: –"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oddsLinesOf(progression(c.beats), cMajor), c.lines);

    // Runs: a chord across the bar line gives a line per bar, beats without a chord lengthen the
    // run before them, even into the next bar, and open no line at the start.
    const std::vector<OddsSpan> spans = oddsSpans(perBeatOf(progression(
        {{-1, ""}, {0, "M"}, {0, "M"}, {0, "M"}, {0, "M"}, {0, "M"}, {-1, ""}, {-1, ""}, {-1, ""}, {5, "M"}})));
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].first, 1);
    EXPECT_EQ(spans[0].end, 4);
    EXPECT_EQ(spans[1].bar, 2);
    EXPECT_EQ(spans[1].first, 4);
    EXPECT_EQ(spans[1].end, 9);
    EXPECT_EQ(spans[2].bar, 3);
    EXPECT_EQ(spans[2].first, 9);
    EXPECT_TRUE(oddsLinesOf(progression({{-1, ""}, {-1, ""}}), cMajor).empty());
}

TEST(CalcOdds, RolesAndShares)
{
    BeatChord c;
    c.root = 0;
    c.quality = "M";
    c.tones = {0, 4, 7};
    const int roles[12] = {0, 8, 5, 8, 1, 7, 8, 2, 8, 6, 8, 6};
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(oddsRole(pc, c, cMajor), roles[pc]) << pc;
    BeatChord add9;
    add9.root = 0;
    add9.tones = {0, 4, 7, 2};
    EXPECT_EQ(oddsRole(2, add9, cMajor), 4) << "an added tone beside a third";
    BeatChord m6;
    m6.root = 9;
    m6.tones = {9, 0, 4, 6};
    EXPECT_EQ(oddsRole(6, m6, cMajor), 3);

    // Outside the key: share 0 on the beat, a small share off it, never listed.
    for (const Odd& o : oddsFor(c, cMajor, OddsWeights {}.onBeat))
        EXPECT_NE(o.role, 8);
    const std::vector<Odd> off = oddsFor(c, cMajor, OddsWeights {}.offBeat);
    EXPECT_EQ(off.size(), 12u);
    EXPECT_EQ(off.back().role, 8);
    EXPECT_NEAR(off.back().share, 0.02 / 2.95, 1e-12);
    std::array<double, 9> zero {};
    EXPECT_TRUE(oddsFor(c, cMajor, zero).empty());
}

} // namespace
} // namespace jorv::harmony::calculator
