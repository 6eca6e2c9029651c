// The chord-detection helpers: chord tones of every quality word, metrical weights (negative
// steps too), histograms, the overtone and short-note filters, polyphony and coverage on a
// pitch-class roll (including steps and spans that would make no roll), per-beat chroma and
// bass, and the template score of the detect types.
#include "jorv/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jorv::harmony::detail {
namespace {

TEST(ChordHelpers, ChordTones)
{
    struct Case {
        int root;
        const char* quality;
        std::vector<int> tones;
    };
    const Case cases[] = {
        {2, "M", {2, 6, 9}},
        {11, "M7", {11, 3, 6, 10}},
        {5, "", {5}},
        {5, "maj7", {5}},
        {-1, "M", {}},
        {0, "m9", {0, 3, 7, 10, 2}},
        {0, "add9", {0, 4, 7, 2}},
        {14, "1", {2}},
        {9, "5", {9, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chordTones(c.root, c.quality), c.tones) << c.root << c.quality;
        const std::array<bool, 12> pcs = chordPcs(c.root, c.quality);
        for (int pc = 0; pc < 12; ++pc)
            EXPECT_EQ(pcs[static_cast<std::size_t>(pc)], std::find(c.tones.begin(), c.tones.end(), pc) != c.tones.end())
                << c.root << c.quality << " pc " << pc;
    }
}

TEST(ChordHelpers, MetricalWeights)
{
    const std::pair<int, float> cases[] = {{0, 1.0f}, {4, 0.5f}, {8, 0.75f}, {12, 0.5f}, {16, 1.0f}, {2, 0.25f},
        {3, 0.12f}, {-16, 1.0f}, {-8, 0.75f}, {-4, 0.5f}, {-2, 0.25f}, {-1, 0.12f}, {24, 0.75f}};
    for (const auto& [step, weight] : cases)
        EXPECT_FLOAT_EQ(metricalWeight(step), weight) << step;
}

TEST(ChordHelpers, ViewsOfAWindow)
{
    Hearing seconds;
    seconds.length = 10;
    seconds.notes = {{0.5, 1.0, 60, 0.9f}, {1.5, 1.0, 64, 0.5f}, {4.0, 0.5, 67, 1.0f}, {2.0, 0.0, 70, 1.0f}};
    struct Case {
        double from, to, bpm, beats;
        bool timed;
        double length;
    };
    const Case cases[] = {
        {0.1, 0.3, 120, 0, true, 4}, // two seconds at 120: one bar
        {0.0, 0.5, 120, 0, true, 12}, // five seconds: 2.5 bars round to 3
        {0.1, 0.2, 120, 0, true, 4}, // one second: still a bar
        {0.1, 0.3, 0, 8, true, 8},
        {0.1, 0.3, 0, 0, false, 2},
        {-1, 2, 0, 0, false, 10}, // clamped to the whole hearing
        {0.5, 0.5, 120, 0, false, 0},
        {0.6, 0.4, 120, 0, false, 0},
    };
    for (const Case& c : cases) {
        const BeatView v = view(seconds, {c.from, c.to, c.bpm, c.beats, 0});
        EXPECT_EQ(v.timed, c.timed) << c.from << "-" << c.to;
        EXPECT_DOUBLE_EQ(v.length, c.length) << c.from << "-" << c.to;
    }

    // A window from 1 s to 3 s at 120 BPM: notes clipped and scaled by two beats a second.
    const BeatView v = view(seconds, {0.1, 0.3, 120, 0, -12});
    ASSERT_EQ(v.notes.size(), 2u) << "a note of no length never overlaps";
    EXPECT_DOUBLE_EQ(v.notes[0].start, 0.0) << "clipped to the window's start";
    EXPECT_DOUBLE_EQ(v.notes[0].end, 1.0);
    EXPECT_EQ(v.notes[0].pitch, 48);
    EXPECT_FLOAT_EQ(v.notes[0].velocity, 0.9f);
    EXPECT_DOUBLE_EQ(v.notes[1].start, 1.0);
    EXPECT_DOUBLE_EQ(v.notes[1].end, 3.0);

    // Notes that only touch the window, at either end, are left out.
    const BeatView touched = view(seconds, {0.15, 0.4, 0, 0, 0});
    ASSERT_EQ(touched.notes.size(), 1u);
    EXPECT_EQ(touched.notes[0].pitch, 64);

    // A hearing in beats keeps its times; the region's beats set the window's length.
    Hearing played;
    played.beats = true;
    played.length = 8;
    played.notes = {{1, 2, 60, 1}, {6, 4, 62, 1}};
    const BeatView whole = view(played, {0, 1, 90, 0, 0});
    EXPECT_TRUE(whole.timed);
    EXPECT_DOUBLE_EQ(whole.length, 8);
    EXPECT_DOUBLE_EQ(whole.notes[1].end, 8);
    const BeatView firstBar = view(played, {0, 1, 0, 4, 0});
    EXPECT_DOUBLE_EQ(firstBar.length, 4);
    ASSERT_EQ(firstBar.notes.size(), 1u);

    // Without a length the window runs to the last note's end.
    Hearing unsized = seconds;
    unsized.length = 0;
    EXPECT_DOUBLE_EQ(view(unsized, {0.5, 0.6, 0, 0, 0}).length, 4.5);
    EXPECT_FALSE(view(Hearing {}, {}).timed);
    EXPECT_TRUE(view(Hearing {}, {}).notes.empty());
}

TEST(ChordHelpers, HistogramIsSoundingTimePerPitchClass)
{
    const std::vector<BeatNote> notes = {{0, 1, 60, 0.1f}, {1, 1.5, 72, 1.0f}, {0, 2, -1, 1.0f}};
    const std::array<double, 12> h = pcHistogram(notes);
    EXPECT_DOUBLE_EQ(h[0], 1.5);
    EXPECT_DOUBLE_EQ(h[11], 2.0) << "a negative pitch wraps into 0-11";
    EXPECT_DOUBLE_EQ(h[4], 0.0);
}

TEST(ChordHelpers, FiltersOfHeardNotes)
{
    const std::vector<NoteEvent> notes = {{0, 1, 60, 0.9f}, {0, 1, 79, 0.5f}, {0, 0.05, 64, 0.8f}};
    EXPECT_EQ(dropShort(notes, 0.1).size(), 2u);
    EXPECT_EQ(dropShort(notes, 0.05).size(), 3u);

    struct Case {
        NoteEvent low, high;
        bool highKept;
    };
    const Case cases[] = {
        {{0, 1, 60, 0.9f}, {0, 1, 79, 0.5f}, false}, // the third harmonic of the louder 60
        {{0, 1, 60, 0.5f}, {0, 1, 79, 0.5f}, true}, // equal velocities: kept
        {{0, 1, 60, 0.9f}, {0, 1, 67, 0.5f}, true}, // a fifth is no partial
        {{0, 1, 60, 0.9f}, {0, 1, 72, 0.5f}, false}, {{0, 1, 60, 0.9f}, {0, 1, 84, 0.5f}, false},
        {{0, 1, 60, 0.9f}, {0, 1, 88, 0.5f}, false},
        {{0, 0.5, 60, 0.9f}, {0, 1, 72, 0.5f}, true}, // explained for only half its length
        {{0, 0.6, 60, 0.9f}, {0, 1, 72, 0.5f}, false},
        {{1, 1, 60, 0.9f}, {0, 1, 72, 0.5f}, true}, // touching is no overlap
    };
    for (const Case& c : cases) {
        const std::vector<NoteEvent> kept = dropPartials({c.low, c.high});
        EXPECT_EQ(kept.size(), c.highKept ? 2u : 1u) << c.low.pitch << "/" << c.high.pitch;
        EXPECT_EQ(kept.front(), c.low) << "the lower note stays";
    }
}

TEST(ChordHelpers, PolyphonyAndCoverage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<NoteEvent> notes;
        double length, step;
        float poly, coverage;
    };
    const Case cases[] = {
        {{{0, 2, 60, 1}}, 2, 0.5, 0.0f, 1.0f},
        {{{0, 2, 60, 1}, {0, 2, 64, 1}}, 2, 0.5, 1.0f, 1.0f},
        {{{0, 2, 60, 1}, {0, 2, 72, 1}}, 2, 0.5, 0.0f, 1.0f}, // octaves are one pitch class
        {{{0, 1, 60, 1}, {0.5, 1, 64, 1}}, 2, 0.5, 1.0f / 3.0f, 0.75f},
        {{{0, 1, 60, 1}}, 4, 1, 0.0f, 0.25f}, // a note ending on a boundary leaves the next cell
        {{{0.2, 0.1, 60, 1}}, 4, 1, 0.0f, 0.25f}, // every note covers at least one cell
        {{{-1, 0.5, 60, 1}}, 4, 1, 0.0f, 0.25f}, // a start before 0 counts from cell 0
        {{}, 4, 1, 0.0f, 0.0f},
        {{{0, 2, 60, 1}}, 0, 0.5, 0.0f, 0.0f}, // no length: no coverage, polyphony still read
        {{{0, 2, 60, 1}}, 2, 0, 0.0f, 0.0f}, // no step: no roll
        {{{0, 2, 60, 1}}, 2, nan, 0.0f, 0.0f},
        {{{0, std::numeric_limits<double>::infinity(), 60, 1}}, 2, 0.5, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(polyShare(c.notes, c.length, c.step), c.poly) << c.notes.size() << " notes over " << c.length;
        EXPECT_FLOAT_EQ(noteCoverage(c.notes, c.length, c.step), c.coverage)
            << c.notes.size() << " notes over " << c.length;
    }
}

TEST(ChordHelpers, BeatFeatures)
{
    const std::vector<BeatNote> notes = {{0.9, 1.2, 48, 0.5f}, {1.0, 3.0, 55, 1.0f}, {1.0, 2.0, 2000, 1.0f}};
    const BeatFeatures f = beatFeatures(notes, 3);
    ASSERT_EQ(f.chroma.size(), 3u);
    EXPECT_NEAR(f.chroma[0][0], 0.05, 1e-12);
    EXPECT_NEAR(f.chroma[1][0], 0.1, 1e-12);
    EXPECT_NEAR(f.chroma[1][7], 1.0, 1e-12);
    EXPECT_EQ(f.bass[0], -1) << "0.1 beat is too short for a bass";
    EXPECT_EQ(f.bass[1], 55) << "the 48 sounds only 0.2 beat here, and pitches from 1000 never count";
    EXPECT_EQ(f.bass[2], 55);
    EXPECT_TRUE(beatFeatures(notes, 0).chroma.empty());
    EXPECT_TRUE(beatFeatures(notes, -3).bass.empty());
}

TEST(ChordHelpers, TemplateScores)
{
    std::array<double, 12> ceg {};
    ceg[0] = ceg[4] = ceg[7] = 1.0;
    struct Case {
        int bass, root, type;
        double score;
    };
    const Case cases[] = {
        {-1, 0, 0, 1.0},
        {-1, 0, 2, std::sqrt(2.0) / std::sqrt(3.0) - 0.06},
        {-1, 9, 1, 2.0 / 3.0}, // A minor holds C and E of the three
        {-1, -1, 0, -1.0},
        {0, 0, 0,
            (3 / std::sqrt(3.0) + 0.35)
                / (std::sqrt(3.0) * std::sqrt(2.0 / 3.0 + std::pow(1 / std::sqrt(3.0) + 0.35, 2)))},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(chordScore(ceg, c.bass, c.root, kDetectTypes[static_cast<std::size_t>(c.type)]), c.score, 1e-6)
            << "root " << c.root << " " << kDetectTypes[static_cast<std::size_t>(c.type)].quality;
    EXPECT_EQ(chordScore({}, -1, 0, kDetectTypes[0]), -1.0);
}

} // namespace
} // namespace jorv::harmony::detail
