/*
 * Checks that the instrument, definition and family tables fit together. Instruments are plain
 * indices, each family owns an unbroken range of them, and familyOf maps an index back to its
 * family, so a change to one table has to be carried through to the others.
 */
#include "jorv/library/Instruments.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace jorv::library;

TEST(Instruments, FamilyOfFollowsTheFamilyRanges)
{
    // Both ends of each range are tried, where an off-by-one would show. Indices outside the table
    // give -1 instead of a clamped family.
    const struct {
        int instrument;
        int family;
    } cases[] = {
        {0, 0},
        {1, 0}, // kick, toms
        {2, 1},
        {4, 1}, // snare … percussion
        {5, 2},
        {7, 2}, // hihat … cymbals
        {8, 3},
        {9, 3}, // top-loops, drum-loops
        {10, 4},
        {11, 4}, // 808, bass
        {12, 5},
        {13, 5}, // keys/piano, chords
        {14, 6},
        {15, 6}, // leads, vocals
        {16, 7},
        {17, 7}, // ambient, fx
        {18, -1},
        {-1, -1},
        {-3, -1},
        {1000, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(familyOf(c.instrument), c.family) << "instrument " << c.instrument;
}

TEST(Instruments, FamilyTableTilesTheInstrumentsAndAgreesWithFamilyOf)
{
    // The first index not yet covered. Family 4 must start at 10 and ends at 11, which moves this
    // to 12; a gap or an overlap makes the next family's start differ.
    int next = 0;
    for (int f = 0; f < kFamilyCount; ++f) {
        const Family& family = kFamilies[static_cast<std::size_t>(f)];
        EXPECT_EQ(family.first, next) << family.name;
        EXPECT_LE(family.first, family.last) << family.name;
        for (int i = family.first; i <= family.last; ++i)
            EXPECT_EQ(familyOf(i), f) << kInstruments[static_cast<std::size_t>(i)];
        EXPECT_EQ(familyOf(family.defaultInstrument), f) << family.name << " stands for an instrument of its own";
        next = family.last + 1;
    }
    // Without this, instruments after the last family would go unnoticed.
    EXPECT_EQ(next, kInstrumentCount);
}

TEST(Instruments, WordsAreDistinctAndEveryInstrumentHasADefinition)
{
    std::set<std::string> words;
    for (int i = 0; i < kInstrumentCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Both pointers are asserted before use, because std::string cannot be built from null.
        ASSERT_NE(kInstruments[index], nullptr);
        ASSERT_NE(kDefinitions[index], nullptr);
        EXPECT_GT(std::string(kDefinitions[index]).size(), 10u) << kInstruments[index];
        words.insert(kInstruments[index]);
    }
    EXPECT_EQ(words.size(), 18u);
    EXPECT_STREQ(kInstruments[11], "bass");
    EXPECT_STREQ(kFamilies[4].name, "Bass");
    EXPECT_EQ(kFamilies[4].defaultInstrument, 11) << "the bass family is represented by bass, not 808";
}
