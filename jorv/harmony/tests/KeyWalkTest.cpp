// Walking pitches along a key's scale (snapping onto it first, lower neighbour first, then
// whole scale steps up or down) and the tones a hand plays for a chord in its octave.
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyWalk.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jorv::harmony;

TEST(KeyWalk, SnapsOntoTheKeyAndWalksScaleSteps)
{
    const auto cMajor = detail::keyPcs({0, 0, 1.0f, 1}, -1);
    const auto aMinor = detail::keyPcs({9, 1, 1.0f, 1}, -1);
    const auto dPhrygianDominant = detail::keyPcs({2, 1, 1.0f, 1}, 8);
    struct Case {
        const std::array<bool, 12>* key;
        int pitch;
        int steps;
        int result;
    };
    const Case cases[] = {
        {&cMajor, 60, 0, 60},
        {&cMajor, 61, 0, 60}, // C#: the lower neighbour first
        {&cMajor, 61, 1, 62},
        {&cMajor, 60, -2, 57}, // B, then A
        {&cMajor, 60, 7, 72},
        {&cMajor, 60, -7, 48},
        {&cMajor, 60, 9, 76},
        {&cMajor, 60, -9, 45},
        {&cMajor, 66, 0, 65}, // F# snaps to F
        {&cMajor, -1, 1, 0},
        {&cMajor, -13, -1, -15},
        {&aMinor, 56, 0, 55}, // G# snaps to G
        {&aMinor, 57, 2, 60},
        {&dPhrygianDominant, 62, 1, 63},
        {&dPhrygianDominant, 62, 2, 66},
        {&cMajor, 60, 70, 60 + 120},
        {&cMajor, 60, -71, 60 - 120 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::walkKey(*c.key, c.pitch, c.steps), c.result) << c.pitch << " by " << c.steps;

    const std::array<bool, 12> none {};
    EXPECT_EQ(detail::walkKey(none, 61, 3), 61) << "an empty key set cannot be walked";
    std::array<bool, 12> one {};
    one[4] = true;
    EXPECT_EQ(detail::walkKey(one, 60, 2), 88) << "snaps up to E, then two octaves";
}

TEST(KeyWalk, HandTonesSitInTheHandsOctave)
{
    struct Case {
        int low;
        ChordSpan span;
        std::vector<int> tones;
    };
    const Case cases[] = {
        {-5, {0, 4, 0, "M", -1}, {-5, 0, 4}}, // G below, C, E
        {0, {0, 4, 0, "M", -1}, {0, 4, 7}},
        {-5, {0, 4, 9, "m7", -1}, {-5, -3, 0, 4}}, // four tones keep their fifth
        {0, {0, 4, 0, "7", -1}, {0, 4, 7, 10}},
        {-5, {0, 4, 0, "m9", -1}, {-2, 0, 2, 3}}, // five tones drop the fifth
        {2, {0, 4, 2, "M9", -1}, {2, 4, 6, 13}},
        {-5, {0, 4, 7, "1", -1}, {-5}},
        {0, {0, 4, 2, "xyz", -1}, {2}}, // a word without intervals: the root alone
        {0, {0, 4, 2, "", -1}, {2}},
        {0, {0, 4, -3, "M", -1}, {1, 4, 9}},
        {-17, {0, 4, 0, "M", 4}, {-17, -12, -8}}, // the bass plays no part
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::handTones(c.low, c.span), c.tones) << c.span.root << c.span.quality << " from " << c.low;
}
