// The chord track's two queries: which span sounds at a beat of the looping track (with
// the one-nanobeat tolerance that moves span edges earlier, negative and later times
// wrapped, gaps answered by the span before them), and when a track counts as empty.
#include "jorv/harmony/ChordTrack.h"

#include <gtest/gtest.h>

#include <limits>

namespace jorv::harmony {
namespace {

ChordTrack twoBars()
{
    ChordTrack t;
    t.length = 8;
    t.spans = {{0, 4, 0, "M", -1}, {4, 4, 9, "m", -1}};
    return t;
}

TEST(ChordTrackAt, AnswersTheSpanOfTheWrappedTime)
{
    const ChordTrack t = twoBars();
    struct Case {
        double beat;
        int span;
    };
    const Case cases[] = {
        {0.0, 0},
        {3.5, 0},
        {3.9999999999, 1}, // within 1e-9 of the second span's start
        {4.0, 1},
        {7.99, 1},
        {8.0, 0},
        {9.0, 0},
        {-1.0, 1},
        {-8.0, 0},
        {1000.5, 0},
    };
    for (const Case& c : cases) {
        const ChordSpan* s = t.at(c.beat);
        ASSERT_NE(s, nullptr) << c.beat;
        EXPECT_EQ(s, &t.spans[static_cast<std::size_t>(c.span)]) << "beat " << c.beat;
    }
}

TEST(ChordTrackAt, AGapBelongsToTheSpanBeforeIt)
{
    ChordTrack t;
    t.length = 8;
    t.spans = {{0, 2, 0, "M", -1}, {4, 2, 7, "M", -1}};
    EXPECT_EQ(t.at(3), &t.spans[0]);
    EXPECT_EQ(t.at(7), &t.spans[1]);

    // Before the first span starts, the first span answers.
    ChordTrack late;
    late.length = 8;
    late.spans = {{2, 2, 0, "M", -1}, {4, 2, 7, "M", -1}};
    EXPECT_EQ(late.at(1), &late.spans[0]);
}

TEST(ChordTrackAt, NoSpansOrNoLengthAnswerNothing)
{
    ChordTrack t = twoBars();
    t.length = 0;
    EXPECT_EQ(t.at(1), nullptr);
    t.length = -4;
    EXPECT_EQ(t.at(1), nullptr);
    ChordTrack none;
    none.length = 8;
    EXPECT_EQ(none.at(1), nullptr);
    // A time that is not a number still answers a span rather than reading outside.
    EXPECT_NE(twoBars().at(std::numeric_limits<double>::quiet_NaN()), nullptr);
}

TEST(ChordTrackEmpty, OnlyATrackWithLengthAndSomeRootIsNotEmpty)
{
    EXPECT_FALSE(twoBars().empty());
    ChordTrack noRoots = twoBars();
    for (ChordSpan& s : noRoots.spans)
        s.root = -1;
    EXPECT_TRUE(noRoots.empty());
    ChordTrack noLength = twoBars();
    noLength.length = 0;
    EXPECT_TRUE(noLength.empty());
    ChordTrack noSpans;
    noSpans.length = 8;
    EXPECT_TRUE(noSpans.empty());
}

} // namespace
} // namespace jorv::harmony
