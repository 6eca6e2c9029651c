// Chord tokens, the text in which the AI reads and writes chords: which texts read as
// which steps and which give nothing, how steps are written back and named in a key, and
// the quality table that is the program's one source of chord intervals.
#include "jorv/harmony/ChordStep.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace jorv::library;

TEST(ChordToken, ReadsTokensAndRefusesWhatIsNoToken)
{
    struct Case {
        std::string text;
        std::optional<ChordStep> step;
    };
    const Case cases[] = {
        {"0:m7", ChordStep {0, "m7", 4, -1}},
        {" 5:M7/9\t", ChordStep {5, "M7", 4, 9}},
        {"10", ChordStep {10, "", 4, -1}},
        {"-2:m", ChordStep {-2, "m", 4, -1}},
        {"0:maj7", ChordStep {0, "", 4, -1}}, // a word outside the table leaves the quality to the key
        {"0:", ChordStep {0, "", 4, -1}},
        {"0:M/x", ChordStep {0, "M", 4, -1}}, // a malformed bass is dropped, the token still reads
        {"0:m/-3", ChordStep {0, "m", 4, -3}},
        {"0/", ChordStep {0, "", 4, -1}},
        {"0/12345", ChordStep {0, "", 4, -1}},
        {"0/-", ChordStep {0, "", 4, -1}},
        {"9999:1/-999", ChordStep {9999, "1", 4, -999}},
        {"-999:sus4", ChordStep {-999, "sus4", 4, -1}},
        {"007:m7b5", ChordStep {7, "m7b5", 4, -1}},
        {"\n\v\f\r3:dim\r\n", ChordStep {3, "dim", 4, -1}},
        {"3:M7 ", ChordStep {3, "M7", 4, -1}},
        {"3:M7 /4", ChordStep {3, "", 4, 4}}, // the blank belongs to the quality text
        {"12345", std::nullopt},
        {"-1234", std::nullopt},
        {"/5", std::nullopt},
        {":m", std::nullopt},
        {"x:m", std::nullopt},
        {"+1:m", std::nullopt},
        {"-", std::nullopt},
        {"-:m", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"0 :m", std::nullopt}, // the blank belongs to the root text
        {"1.5", std::nullopt},
        {"C:m", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readChordToken(c.text, 4), c.step) << "'" << c.text << "'";
    EXPECT_EQ(readChordToken("0:m7", -3)->beats, -3) << "the beats travel through unchanged";
}

TEST(ChordToken, WritesTokensBack)
{
    struct Case {
        ChordStep step;
        const char* token;
    };
    const Case cases[] = {
        {{0, "m7", 4, -1}, "0:m7"},
        {{5, "M7", 2, 9}, "5:M7/9"},
        {{0, "", 4, -1}, "0"},
        {{0, "m", 4, -3}, "0:m"}, // a negative bass is not written
        {{-2, "m", 4, 0}, "-2:m/0"},
        {{14, "sus2", 4, 14}, "14:sus2/14"}, // nothing is reduced modulo 12
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chordToken(c.step), c.token);
        const auto back = readChordToken(chordToken(c.step), c.step.beats);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->root, c.step.root);
        EXPECT_EQ(back->quality, c.step.quality);
    }
    EXPECT_EQ(chordToken(*readChordToken("0:maj7", 4)), "0");
}

TEST(ChordToken, NamesStepsInAKey)
{
    struct Case {
        ChordStep step;
        int tonic;
        const char* name;
    };
    const Case cases[] = {
        {{3, "m", 4, -1}, 9, "Cm"},
        {{0, "M", 4, -1}, 0, "CM"}, // no word is translated
        {{-1, "", 4, -1}, 0, "B"},
        {{-13, "7", 4, -1}, 0, "B7"},
        {{1, "M7", 4, 5}, 2, "D#M7"}, // sharps only; the bass is not shown
        {{0, "m", 4, -1}, -1, "0:m"}, // no key: the token
        {{0, "m", 4, 7}, 12, "0:m/7"},
        {{2, "", 4, -1}, 11, "C#"},
        {{9999, "1", 4, -1}, 11, "D1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chordName(c.step, c.tonic), c.name) << chordToken(c.step) << " in " << c.tonic;
}

TEST(ChordQualities, IntervalsOfTheEighteenWords)
{
    struct Case {
        const char* word;
        std::vector<int> intervals;
    };
    const Case cases[] = {
        {"M", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"5", {0, 7}},
        {"7", {0, 4, 7, 10}},
        {"M7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"m9", {0, 3, 7, 10, 14}},
        {"9", {0, 4, 7, 10, 14}},
        {"M9", {0, 4, 7, 11, 14}},
        {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"dim", {0, 3, 6}},
        {"m6", {0, 3, 7, 9}},
        {"6", {0, 4, 7, 9}},
        {"m7b5", {0, 3, 6, 10}},
        {"1", {0}},
        {"maj7", {}},
        {"min", {}},
        {"M7 ", {}},
        {"", {}},
        {"mM", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chordIntervals(c.word), c.intervals) << "'" << c.word << "'";
    EXPECT_STREQ(kPitchClassNames[10], "A#");
}
