// One bar of a chord track and a degree part rendered over it: the slice wraps over the
// track from any start (before the track's start too), merges neighbouring pieces of one
// chord, keeps the track's key, is empty for a track without chords, and what is rendered
// over it never sounds past the bar.
#include "services/master/BarSlice.h"

#include "jorv/harmony/DegreeGrid.h"

#include <gtest/gtest.h>

namespace jorv::ui::master {
namespace {

harmony::ChordSpan sliceChord(double start, double length, int root, const char* quality = "M")
{
    return {start, length, root, quality, -1};
}

harmony::ChordTrack sliceTrack(double length, std::vector<harmony::ChordSpan> spans)
{
    harmony::ChordTrack track;
    track.length = length;
    track.spans = std::move(spans);
    track.key.tonic = 0;
    track.key.minor = 0;
    return track;
}

TEST(BarSlice, WrapsMergesAndKeepsTheKey)
{
    const harmony::ChordTrack cg = sliceTrack(8.0, {sliceChord(0, 4, 0), sliceChord(4, 4, 7)});
    struct Case {
        const char* name;
        harmony::ChordTrack track;
        double start;
        std::vector<harmony::ChordSpan> want;
    };
    const std::vector<Case> cases {
        {"from beat 6", cg, 6.0, {sliceChord(0, 2, 7), sliceChord(2, 2, 0)}},
        {"before the start", cg, -2.0, {sliceChord(0, 2, 7), sliceChord(2, 2, 0)}},
        {"far past the end", cg, 8.0 * 1000 + 4.0, {sliceChord(0, 4, 7)}},
        {"one chord, 16 beats", sliceTrack(16.0, {sliceChord(0, 16, 9, "m")}), 5.0, {sliceChord(0, 4, 9, "m")}},
        {"the same chord twice", sliceTrack(4.0, {sliceChord(0, 2, 5), sliceChord(2, 2, 5)}), 0.0,
            {sliceChord(0, 4, 5)}},
        {"a two-beat loop", sliceTrack(2.0, {sliceChord(0, 1, 0), sliceChord(1, 1, 7)}), 0.0,
            {sliceChord(0, 1, 0), sliceChord(1, 1, 7), sliceChord(2, 1, 0), sliceChord(3, 1, 7)}},
    };
    for (const Case& c : cases) {
        const harmony::ChordTrack bar = barSlice(c.track, c.start);
        EXPECT_EQ(bar.length, 4.0) << c.name;
        EXPECT_EQ(bar.key, c.track.key) << c.name;
        ASSERT_EQ(bar.spans.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(bar.spans[i].start, c.want[i].start, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(bar.spans[i].length, c.want[i].length, 1e-9) << c.name << " " << i;
            EXPECT_EQ(bar.spans[i].root, c.want[i].root) << c.name << " " << i;
            EXPECT_EQ(bar.spans[i].quality, c.want[i].quality) << c.name << " " << i;
        }
    }
}

TEST(BarSlice, NoChordsGiveAnEmptyBar)
{
    for (const harmony::ChordTrack& track : {harmony::ChordTrack {}, sliceTrack(0.0, {sliceChord(0, 4, 0)}),
             sliceTrack(8.0, {}), sliceTrack(8.0, {sliceChord(0, 8, -1)})}) {
        const harmony::ChordTrack bar = barSlice(track, 0.0);
        EXPECT_EQ(bar.length, 0.0);
        EXPECT_TRUE(bar.spans.empty());
    }
    // Many very short chords still end: at most 64 pieces.
    std::vector<harmony::ChordSpan> tiny;
    for (int i = 0; i < 1000; ++i)
        tiny.push_back(sliceChord(i * 0.001, 0.001, i % 12));
    EXPECT_LE(barSlice(sliceTrack(1.0, tiny), 0.0).spans.size(), 64u);
}

TEST(BarSlice, APartOverABarStaysInsideIt)
{
    const harmony::ChordTrack cg = sliceTrack(8.0, {sliceChord(0, 4, 0), sliceChord(4, 4, 7)});
    // Held notes that would run over the bar line, over two bars of grid.
    const harmony::DegreePart part = harmony::parseDegreeGrid(
        "@1 - - - - - - - @3 - - - - - - - | @5 - - - - - - - @1 - - - - - - -", cg, harmony::Role::melody, true);
    ASSERT_FALSE(part.notes.empty());
    for (const long long bar : {0LL, 1LL, 7LL}) {
        const std::vector<Note> notes = fillForBar(part, cg, 0.0, bar, harmony::Role::melody, {});
        ASSERT_FALSE(notes.empty()) << bar;
        for (const Note& n : notes) {
            EXPECT_LT(n.start, 4.0) << bar;
            EXPECT_LE(n.start + n.len, 4.0 + 1e-9) << bar;
        }
    }
    // Bar 1 with the master started at beat 6 is the slice from beat -2: G first.
    const std::vector<Note> late = fillForBar(part, cg, 6.0, 1, harmony::Role::melody, {});
    const std::vector<Note> fromSix = fillForBar(part, cg, 0.0, 0, harmony::Role::melody, {});
    ASSERT_FALSE(late.empty());
    EXPECT_NE(late.front().semi % 12, fromSix.front().semi % 12) << "a different chord under the first note";
}

} // namespace
} // namespace jorv::ui::master
