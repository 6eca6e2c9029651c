// The calculator's vocabulary: pitch-class names, the six modes and their words, names and
// steps, scale-set names, and Roman numerals and chord words of chords in a key, checked
// against the worked examples (including the flat and sharp look-ups around the tonic).
#include "jorv/harmony/CalcVocabulary.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace jorv::harmony;

TEST(CalcVocabulary, PitchNamesWrapEveryValue)
{
    const std::pair<int, const char*> cases[] = {{0, "C"}, {1, "C#"}, {11, "B"}, {-1, "B"}, {14, "D"}, {-13, "B"},
        {-12, "C"}, {120, "C"}, {10, "A#"}};
    for (const auto& [pc, name] : cases)
        EXPECT_STREQ(calc::pcName(pc), name) << pc;
}

TEST(CalcVocabulary, ModesHaveWordsNamesAndSteps)
{
    struct Case {
        const char* word;
        const char* name;
        std::array<int, 7> steps;
        bool minor;
    };
    const Case cases[] = {
        {"major", "major", {0, 2, 4, 5, 7, 9, 11}, false},
        {"minor", "minor", {0, 2, 3, 5, 7, 8, 10}, true},
        {"dorian", "dorian", {0, 2, 3, 5, 7, 9, 10}, true},
        {"phrygian", "phrygian", {0, 1, 3, 5, 7, 8, 10}, true},
        {"mixolydian", "mixolydian", {0, 2, 4, 5, 7, 9, 10}, false},
        {"harmonic", "harmonic minor", {0, 2, 3, 5, 7, 8, 11}, true},
    };
    for (int i = 0; i < calc::kModeCount; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(calc::modeIndex(c.word), i);
        EXPECT_STREQ(calc::modeKey(i), c.word);
        EXPECT_STREQ(calc::modeName(i), c.name);
        EXPECT_EQ(calc::modeSteps(i), c.steps);
        EXPECT_EQ(calc::modeIsMinor(i), c.minor) << i;
    }
    for (const char* other : {"Minor", "harmonic minor", "", "lydian", "major "})
        EXPECT_EQ(calc::modeIndex(other), -1) << other;
    EXPECT_FALSE(calc::modeIsMinor(-1));
    EXPECT_FALSE(calc::modeIsMinor(6));
}

TEST(CalcVocabulary, ScaleSetNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"D0", "C major / A minor"},
        {"D6", "F# major / D# minor"},
        {"D11", "B major / G# minor"},
        {"H9", "A harmonic minor"},
        {"H0", "C harmonic minor"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(calc::setNameOf(id), name) << id;
}

TEST(CalcVocabulary, NumeralsOfChordsInAKey)
{
    struct Case {
        int root;
        const char* quality;
        int tonic;
        int mode;
        const char* numeral;
    };
    const Case cases[] = {
        // C major
        {2, "m7", 0, 0, "ii7"},
        {7, "7", 0, 0, "V7"},
        {11, "m7b5", 0, 0, "vii\xC3\xB8"
                           "7"},
        {11, "dim", 0, 0, "vii\xC2\xB0"},
        {5, "M7", 0, 0, "IVmaj7"},
        {10, "M", 0, 0, "bVII"},
        {3, "M", 0, 0, "bIII"},
        {6, "dim", 0, 0, "bv\xC2\xB0"},
        {0, "M", 0, 0, "I"},
        {0, "m", 0, 0, "i"},
        {0, "M9", 0, 0, "Imaj9"},
        {9, "m9", 0, 0, "vi9"},
        {4, "madd9", 0, 0, "iiiadd9"},
        {7, "aug", 0, 0, "V"}, // a word outside the suffix table adds nothing
        {7, "sus4", 0, 0, "Vsus4"},
        {1, "M", 0, 0, "bII"},
        // C minor
        {8, "M", 0, 1, "VI"},
        {11, "dim", 0, 1, "#vii\xC2\xB0"}, // a semitone below the tonic never reads as bI
        {9, "m", 0, 1, "bvii"},
        // other tonics and modes
        {9, "m", 7, 0, "ii"}, // Am in G major
        {2, "7", 7, 0, "V7"},
        {5, "M", 7, 4, "VII"}, // F in G mixolydian
        {5, "M", 7, 0, "bVII"}, // F in G major
        {7, "M", 0, 5, "V"}, // G in C harmonic minor
        {1, "M", 0, 3, "II"}, // Db in C phrygian
        // nothing to say
        {-1, "M", 0, 0, ""},
        {0, "M", -1, 0, ""},
        {0, "M", 0, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calc::numeralOf(c.root, c.quality, c.tonic, c.mode), c.numeral)
            << c.root << c.quality << " in " << c.tonic << "/" << c.mode;
}

TEST(CalcVocabulary, ChordWords)
{
    struct Case {
        int root;
        const char* quality;
        const char* word;
    };
    const Case cases[] = {
        {0, "M", "C"},
        {0, "m", "Cm"},
        {0, "M7", "CM7"},
        {6, "m7b5", "F#m7b5"},
        {7, "sus4", "Gsus4"},
        {-1, "M", "N.C."},
        {9, "", "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calc::chordWordOf(c.root, c.quality), c.word);
}
