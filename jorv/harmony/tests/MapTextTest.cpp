// Reading a sample's path: meters standing alone in the file name (and the ones not
// reported), the tempo from the file name, the folders or glued to a word in that order,
// the key from the file name before the folders, the name key and scale set of a root, and
// the bass words of a file name when the row has no instrument.
#include "jorv/harmony/MapText.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace jorv::harmony;

// A meter counts only when no letter or digit touches it: "a6_8", "x_6_8th" and "6_80" give
// nothing, and in "16_8" the 6 is not taken on its own.
TEST(MapText, MetersStandAloneInTheFileName)
{
    struct Case {
        const char* name;
        std::optional<Meter> meter;
    };
    // The first reportable meter wins, so 5/4 beats a later 6/8. A 4/4 is passed over without
    // ending the search, which is how "Loop_4_4_then_9_8.wav" still gives 9/8. A leading zero is
    // dropped from both the text and the number: "06_8" becomes "6/8".
    const Case cases[] = {
        {"Keys_6_8_Am.wav", Meter {"6/8", 6, 8}},
        {"Loop-12-8.wav", Meter {"12/8", 12, 8}},
        {"Waltz 3-4 Piano.wav", Meter {"3/4", 3, 4}},
        {"7_8", Meter {"7/8", 7, 8}},
        {"beat_4_4.wav", std::nullopt},
        {"beat_2_4.wav", std::nullopt},
        {"x_6_8th.wav", std::nullopt},
        {"a6_8", std::nullopt},
        {"Loop_5_4_and_6_8.wav", Meter {"5/4", 5, 4}},
        {"Loop_4_4_then_9_8.wav", Meter {"9/8", 9, 8}},
        {"16_8.wav", std::nullopt},
        {"06_8.wav", Meter {"6/8", 6, 8}},
        {"6_80.wav", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meterOf(c.name), c.meter) << c.name;
}

TEST(MapText, TempoFromTheFileNameTheFoldersOrGlued)
{
    struct Case {
        const char* path;
        int bpm;
        const char* from;
    };
    // The first row holds two tempos, 124 in the folder and 120 in the file name, so it proves the
    // order rather than mere detection. A glued number counts in either place. No tempo is 0 with
    // an empty source.
    const Case cases[] = {
        {"/packs/House 124/Keys 120 Am.wav", 120, "filename"},
        {"/packs/House 124 BPM/Keys Am.wav", 124, "folder"},
        {"/packs/Loops/dnb174 Keys.wav", 174, "glued"},
        {"/packs/dnb174/Keys.wav", 174, "glued"},
        {"/packs/Loops/Keys.wav", 0, ""},
    };
    for (const Case& c : cases) {
        const MapText t = mapText(c.path);
        EXPECT_EQ(t.bpm, c.bpm) << c.path;
        EXPECT_EQ(t.bpmFrom, c.from) << c.path;
        // The std::string is needed because == on two const char* compares addresses, not text.
        if (std::string(c.from) == "glued")
            EXPECT_FLOAT_EQ(t.bpmConfidence, 0.6f);
    }
}

TEST(MapText, KeyFromTheFileNameBeforeTheFolders)
{
    const MapText file = mapText("/packs/C Minor/Keys F#m.wav");
    EXPECT_EQ(file.keyRoot, "F#");
    EXPECT_EQ(file.keyScale, "minor");
    EXPECT_EQ(file.keyFrom, "filename");
    EXPECT_GT(file.keyConfidence, 0.0f);

    // "03" is no key, so the same folder that lost to F#m above now supplies it.
    const MapText folder = mapText("/packs/C Minor/Keys 03.wav");
    EXPECT_EQ(folder.keyRoot, "C");
    EXPECT_EQ(folder.keyScale, "minor");
    EXPECT_EQ(folder.keyFrom, "folder");

    const MapText none = mapText("/packs/Loops/Keys 03.wav");
    EXPECT_TRUE(none.keyRoot.empty());
    EXPECT_TRUE(none.keyFrom.empty());
    EXPECT_FALSE(nameKey(none));
    EXPECT_FALSE(none.meter);

    EXPECT_EQ(mapText("/x/Keys_6_8_Am.wav").meter, (Meter {"6/8", 6, 8}));
}

TEST(MapText, NameKeysOfRoots)
{
    struct Case {
        const char* root;
        const char* scale;
        int pc; // -1: no name key
        const char* keyScale;
    };
    // Accidentals wrap around the octave: Cb is 0 - 1, giving 11, and B# is 11 + 1, giving 0. A
    // scale word other than major or minor keeps the root but leaves the scale empty, as "dorian"
    // does. The root must be a capital A to G with at most one accidental and nothing after it.
    const Case cases[] = {
        {"F#", "minor", 6, "minor"},
        {"Bb", "major", 10, "major"},
        {"Cb", "", 11, ""},
        {"B#", "minor", 0, "minor"},
        {"A", "dorian", 9, ""},
        {"f#", "minor", -1, ""},
        {"H", "minor", -1, ""},
        {"Fx", "minor", -1, ""},
        {"F#m", "minor", -1, ""},
        {"", "minor", -1, ""},
    };
    for (const Case& c : cases) {
        // Filled by hand, so that roots the path reader might never produce can reach nameKey.
        MapText t;
        t.keyRoot = c.root;
        t.keyScale = c.scale;
        t.keyFrom = "filename";
        const std::optional<NameKey> k = nameKey(t);
        // scaleSet has to refuse the same roots as nameKey. The continue keeps these rows away
        // from the dereference below.
        if (c.pc < 0) {
            EXPECT_FALSE(k) << c.root;
            EXPECT_FALSE(scaleSet(c.root, c.scale)) << c.root;
            continue;
        }
        ASSERT_TRUE(k) << c.root;
        EXPECT_EQ(*k, (NameKey {c.pc, c.keyScale, "filename"})) << c.root;
    }
}

TEST(MapText, ScaleSetsOfTheNamesKey)
{
    // The set is in ascending pitch class order, not from the root up. A minor is 9, 11, 0, 2, 4,
    // 5, 7 from its root, which sorts to the same set as C major.
    EXPECT_EQ(scaleSet("A", "minor"), (std::array<int, 7> {0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(scaleSet("A", "dorian"), (std::array<int, 7> {1, 2, 4, 6, 8, 9, 11})) << "any other word is major";
    EXPECT_EQ(scaleSet("A", ""), (std::array<int, 7> {1, 2, 4, 6, 8, 9, 11}));
    EXPECT_EQ(scaleSet("C", "major"), (std::array<int, 7> {0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(scaleSet("Eb", "minor"), (std::array<int, 7> {1, 3, 5, 6, 8, 10, 11}));
}

TEST(MapText, BassWords)
{
    struct Case {
        const char* instrument;
        const char* name;
        bool bass;
    };
    // Words match whole and in any case, so "Subtle" and "bassy" fail, and the text after the last
    // dot is read too ("Keys.808s"). Once an instrument is given it decides alone: "leads"
    // overrules "Sub" in the name. The instrument is matched with its case, so "Bass" is not
    // "bass".
    const Case cases[] = {
        {"", "Deep Sub 01.wav", true},
        {"", "Reese_Am.wav", true},
        {"", "BASSLINE-1.wav", true},
        {"", "acid 303 loop.wav", true},
        {"", "Subtle Pad.wav", false},
        {"", "Bass.wav", true},
        {"", "bassy.wav", false},
        {"", "Keys.808s", true},
        {"leads", "Sub Lead.wav", false},
        {"808", "Pad.wav", true},
        {"bass", "Keys.wav", true},
        {"Bass", "Sub.wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBass(c.instrument, c.name), c.bass) << c.instrument << " " << c.name;
}
