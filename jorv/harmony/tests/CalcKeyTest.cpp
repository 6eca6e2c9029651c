// The calculator's keys: the project key from a root and an exact mode word, the degree
// words of every pitch class, a map's own key, the key move onto the project key with its
// text (same family, relative-key preference, most shared notes, colour notes), and the
// options of a part that follows the key.
#include "jorv/harmony/CalcKey.h"

#include <gtest/gtest.h>

namespace jorv::harmony::calculator {
namespace {

// Checks key arithmetic with tables of inputs and expected answers. mapIn makes a map that holds
// nothing but a key; keyOfMap reads it back, and moveKey takes that optional key on to the project
// key made by projectKey, so an unusable key travels through as an empty value and ends as a move
// of 0. The remaining tests feed project keys straight to the functions that derive degree words,
// estimates and render options.
SampleMap mapIn(int tonic, const char* modeWord)
{
    SampleMap map;
    map.key = KeyAnswer {};
    map.key->tonic = tonic;
    map.key->modeWord = modeWord;
    map.key->mode.p = 0.75;
    map.key->mode.name = "named";
    return map;
}

TEST(CalcKey, ProjectKeys)
{
    // Roots wrap into 0 to 11 in both directions: -3 becomes 9 (A) and 14 becomes 2 (D).
    const auto a = projectKey(-3, "minor");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->root, 9);
    EXPECT_EQ(a->mode, 1);
    EXPECT_EQ(a->name, "A minor");
    // The scale is listed from the root upwards, not sorted, so index 6 is the seventh degree. For
    // D harmonic minor that is C#, pitch class 1.
    EXPECT_EQ(a->scale, (std::array<std::int32_t, 7> {9, 11, 0, 2, 4, 5, 7}));
    const auto d = projectKey(14, "harmonic");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "D harmonic minor");
    EXPECT_EQ(d->scale[6], 1);
    // The word must match exactly, including case. "harmonic minor" is refused even though it
    // appears in the name of the key that "harmonic" gives.
    for (const char* bad : {"Minor", "harmonic minor", "", "aeolian"})
        EXPECT_FALSE(projectKey(0, bad)) << bad;
}

TEST(CalcKey, ScaleModesEstimatesAndFollowOptions)
{
    // The three tables run in parallel with one entry per mode word, so a new mode needs an entry
    // in each and a higher loop bound.
    const int modes[] = {0, 5, 1, 2, 4, 7};
    const char* words[] = {"major", "minor", "dorian", "phrygian", "mixolydian", "harmonic"};
    const int minor[] = {0, 1, 1, 1, 0, 1};
    for (int m = 0; m < 6; ++m) {
        const Key key = *projectKey(7, words[m]);
        EXPECT_EQ(scaleModeOf(key), modes[m]) << words[m];
        const KeyEstimate e = estimateOf(key);
        EXPECT_EQ(e.tonic, 7);
        EXPECT_EQ(e.minor, minor[m]) << words[m];
        EXPECT_EQ(e.confidence, 1.0f);
        EXPECT_EQ(e.source, 1) << "a stated key the key finder keeps";
    }

    const Key d = *projectKey(2, "dorian");
    // These two flags are the caller's and must come through unchanged; the other options checked
    // are set by followOptions from the key and the role.
    RenderOptions in;
    in.stackNotes = true;
    in.keepRegister = false;
    for (Role role : {Role::bass, Role::chords, Role::melody}) {
        const RenderOptions out = followOptions(d, role, in);
        EXPECT_TRUE(out.stackNotes);
        EXPECT_FALSE(out.keepRegister);
        EXPECT_TRUE(out.noAnticipation);
        EXPECT_EQ(out.holdThroughChanges, role != Role::chords);
        // The same value that the table above gives for dorian.
        EXPECT_EQ(out.scaleMode, 1);
        EXPECT_TRUE(out.keyStrict);
    }
}

TEST(CalcKey, DegreeWords)
{
    struct Case {
        const char* mode;
        int root;
        int pc;
        const char* word;
    };
    // Degrees are numbered against the mode's own scale. In A minor the plain 3 is C, so C# is
    // "#3"; in A harmonic minor the plain 7 is G#, so G is "b7". Pitch classes wrap, so 12 reads
    // as 0 and -1 as 11.
    const Case cases[] = {
        {"major", 0, 4, "3"}, {"major", 0, 6, "#4"}, {"major", 0, 8, "b6"}, {"major", 0, 10, "b7"},
        {"major", 0, 1, "b2"}, {"major", 0, 3, "b3"}, {"major", 0, 12, "1"}, {"major", 0, -1, "7"},
        {"minor", 9, 1, "#3"}, {"minor", 9, 6, "#6"}, {"minor", 9, 8, "#7"}, {"minor", 9, 10, "b2"},
        {"harmonic", 9, 7, "b7"}, {"phrygian", 4, 5, "2"},
        {"phrygian", 4, 6, "b3"}, // between the second and the third: the flat third
    };
    for (const Case& c : cases)
        EXPECT_EQ(degreeWord(c.pc, *projectKey(c.root, c.mode)), c.word) << c.mode << " " << c.root << " pc " << c.pc;
}

TEST(CalcKey, MapKeys)
{
    const auto k = keyOfMap(mapIn(4, "minor"));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->tonic, 4);
    EXPECT_EQ(k->mode, 1);
    EXPECT_EQ(k->p, 0.75);
    // The name is passed on from the map's mode, not put together from tonic and mode word.
    EXPECT_EQ(k->name, "named");
    EXPECT_FALSE(keyOfMap(SampleMap {}));
    EXPECT_FALSE(keyOfMap(mapIn(-1, "minor")));
    // A map can hold a key and still give none: a tonic of -1 or a mode word outside the exact
    // list is enough.
    EXPECT_FALSE(keyOfMap(mapIn(4, "harmonic minor")));
}

TEST(CalcKey, MovesOntoTheProjectKey)
{
    struct Case {
        int projectRoot;
        const char* projectMode;
        int tonic;
        const char* mode;
        int semitones;
        int shared;
        bool home;
        const char* text;
    };
    // A shared home outranks shared notes: G mixolydian has all seven notes of C major unmoved,
    // yet goes up 5 to C and keeps six. Major and minor keys meet as relatives, so E minor goes to
    // A minor. The shorter way is taken, A major going up 3 and not down 9, and the tritone,
    // equally far both ways, goes down.
    const Case cases[] = {
        {0, "major", 4, "minor", 5, 7, false, "E minor: up 5 — the same seven notes, its home elsewhere"},
        {0, "major", 9, "major", 3, 7, true, "A major: up 3 — the same seven notes"},
        {0, "major", 0, "major", 0, 7, true, "C major: home already on the project's — the same seven notes"},
        {0, "major", 6, "major", -6, 7, true, "F# major: down 6 — the same seven notes"},
        {0, "major", 9, "harmonic", 0, 6, false,
            "A harmonic minor: not moved — its colour: G# (b6) where the project plays G (5)"},
        {0, "major", 7, "mixolydian", 5, 6, true,
            "G mixolydian: up 5 — its colour: A# (b7) where the project plays B (7)"},
        {9, "minor", 2, "major", -2, 7, false, "D major: down 2 — the same seven notes, its home elsewhere"},
        {9, "minor", 0, "minor", -3, 7, true, "C minor: down 3 — the same seven notes"},
    };
    for (const Case& c : cases) {
        const Move m = moveKey(keyOfMap(mapIn(c.tonic, c.mode)), *projectKey(c.projectRoot, c.projectMode));
        EXPECT_EQ(m.semitones, c.semitones) << c.text;
        EXPECT_EQ(m.shared, c.shared) << c.text;
        EXPECT_EQ(m.homeOnHome, c.home) << c.text;
        EXPECT_EQ(m.text, c.text);
    }

    // An unusable key arrives here as an empty optional, and the move must still be complete, with
    // a text that can be shown.
    const Move none = moveKey(keyOfMap(mapIn(-1, "minor")), *projectKey(0, "major"));
    EXPECT_EQ(none.semitones, 0);
    EXPECT_EQ(none.shared, 0);
    EXPECT_TRUE(none.colour.empty() && none.plays.empty());
    EXPECT_EQ(none.text, "no key — not moved");
}

TEST(CalcKey, Joined)
{
    EXPECT_EQ(joined({}, ", "), "");
    EXPECT_EQ(joined({"a"}, ", "), "a");
    EXPECT_EQ(joined({"a", "b", "c"}, " · "), "a · b · c");
}

} // namespace
} // namespace jorv::harmony::calculator
