// The computer keyboard's piano: the seventeen note keys in either case, octaves held to
// -3 ... +1, kit mode without octaves, and notes beyond three octaves silent.
#include "ui/hub/ComputerKeys.h"

#include <gtest/gtest.h>

namespace {

namespace keys = jorv::ui::keys;

TEST(ComputerKeys, NoteKeysOctavesAndRange)
{
    const char* order = "AWSEDFTGYHUJKOLP;";
    for (int i = 0; order[i] != '\0'; ++i) {
        EXPECT_EQ(keys::semitoneOfKey(order[i]), i) << order[i];
        if (order[i] >= 'A' && order[i] <= 'Z')
            EXPECT_EQ(keys::semitoneOfKey(order[i] - 'A' + 'a'), i) << "lower case";
    }
    for (const int other : {int('Z'), int('X'), int('R'), int('Q'), int('1'), int(' '), 0, 300})
        EXPECT_EQ(keys::semitoneOfKey(other), -1) << other;

    int octave = 0;
    for (int i = 0; i < 3; ++i)
        octave = keys::stepOctave(octave, +1);
    EXPECT_EQ(octave, 1) << "X three times from 0 stops at +1";
    octave = 0;
    for (int i = 0; i < 4; ++i)
        octave = keys::stepOctave(octave, -1);
    EXPECT_EQ(octave, -3);

    EXPECT_EQ(keys::noteFor(12, -3, false), -24) << "K at octave -3";
    EXPECT_EQ(keys::noteFor(0, -3, true), 0) << "A in kit mode, whatever the octave";
    EXPECT_EQ(keys::noteFor(16, 1, false), 28);
    EXPECT_EQ(keys::noteFor(0, -3, false), -36);
    EXPECT_EQ(keys::noteFor(16, 2, false), keys::kNoNote) << "beyond +36";
}

} // namespace
