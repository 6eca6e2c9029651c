/*
 * Checks that a fresh groove is straight with nothing measured, and that comparing two grooves
 * looks inside their arrays.
 */
#include "jorv/groove/Groove.h"

#include <gtest/gtest.h>

using jorv::groove::Groove;

TEST(Groove, DefaultIsStraightAndUnmeasured)
{
    const Groove g;
    EXPECT_EQ(g.bpm, 0.0);
    EXPECT_TRUE(g.bpmFrom.empty());
    EXPECT_EQ(g.bars, 0);
    EXPECT_EQ(g.swing8, 50.0) << "50 percent is straight";
    EXPECT_EQ(g.swing16, 50.0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(g.offset[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_EQ(g.accent[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_EQ(g.hits[static_cast<std::size_t>(i)], 0);
    }
    EXPECT_FALSE(g.kick);
    EXPECT_EQ(g.v, 1);
    EXPECT_EQ(g.seconds, 0.0);
}

TEST(Groove, EqualityComparesThePerStepTables)
{
    Groove a;
    a.bpm = 124;
    a.hits[3] = 65535;
    Groove b = a;
    EXPECT_EQ(a, b);
    // The last step alone differs, so the comparison has to reach the end of the array.
    b.offset[15] = 0.1f;
    EXPECT_NE(a, b);
    b = a;
    b.bandDensity[2] = 1.0;
    EXPECT_NE(a, b);
}
