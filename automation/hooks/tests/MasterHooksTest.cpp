// The master section's start-up hooks: the chord names they are written in, the hearing
// hook's fake chord tracks (a closing separator allowed, any malformed part refusing them
// all) and the master hook's slot, voicing and screen word.
#include "automation/hooks/MasterHooks.h"

#include "services/master/MasterRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::ui::master {
namespace {

// Feeds fixed strings to three parsers and compares the fields they return. Chord names come
// first, accepted or refused whole, then the hearing hook's tracks, then the master hook. Nothing
// carries over between the parses: `hook` is reused, but each parse assigns it whole.
TEST(MasterHooks, ChordNamesHearingTracksAndMasterFields)
{
    struct Chord {
        const char* text;
        int root; // -1: refused
        const char* quality;
    };
    // Roots count semitones up from C and wrap round, so Cb is 11. The letter must be a capital:
    // "c" is refused.
    for (const Chord& c : std::vector<Chord> {{"C", 0, "M"}, {"Am", 9, "m"}, {"Bb7", 10, "7"}, {"F#maj7", 6, "M7"},
             {"Cbmaj9", 11, "M9"}, {"Gsus4", 7, "sus4"}, {"Dm7b5", 2, "m7b5"}, {"Emadd9", 4, "madd9"}, {"H", -1, ""},
             {"c", -1, ""}, {"Cmaj", -1, ""}, {"C13", -1, ""}, {"", -1, ""}}) {
        const auto chord = parseChordName(c.text);
        ASSERT_EQ(chord.has_value(), c.root >= 0) << c.text;
        if (chord) {
            EXPECT_EQ(chord->root, c.root) << c.text;
            EXPECT_EQ(chord->quality, c.quality) << c.text;
            EXPECT_EQ(chord->bass, -1);
        }
    }

    const auto tracks = parseHearingHook("fake:C.G.Am.F|Dm.G");
    // Each chord lasts 4.0, so four chords make 16.0 and the third, Am, starts at 8.0.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].length, 16.0);
    harmony::ChordSpan am;
    am.start = 8.0;
    am.length = 4.0;
    am.root = 9;
    am.quality = "m";
    EXPECT_EQ(tracks[0].spans[2], am);
    EXPECT_EQ(tracks[0].key, (harmony::KeyEstimate {0, 0, 0.0f, 3}));
    EXPECT_EQ(tracks[1].length, 8.0);
    // The key follows the track's first chord: Dm gives 2 and 1, where C gave 0 and 0.
    EXPECT_EQ(tracks[1].key, (harmony::KeyEstimate {2, 1, 0.0f, 3}));
    EXPECT_EQ(parseHearingHook("C.G.|Am.").size(), 2u) << "a closing separator is allowed";
    for (const char* bad : {"C.H", "C..G", "C||G", "fake:", "C.G|", "|C"}) {
        const bool empty = parseHearingHook(bad).empty();
        EXPECT_EQ(empty, std::string(bad) != "C.G|") << bad;
    }

    MasterHook hook = parseMasterHook("3:mono:Queued");
    EXPECT_EQ(hook.slot, 3);
    EXPECT_EQ(hook.voicing, 1);
    EXPECT_EQ(hook.screenWord, "queued");
    hook = parseMasterHook("99");
    // The slot is clamped, 99 to 23, while text that is no number gives 0.
    EXPECT_EQ(hook.slot, 23);
    EXPECT_FALSE(hook.voicing.has_value());
    EXPECT_EQ(hook.screenWord, "");
    hook = parseMasterHook("x:poly:");
    EXPECT_EQ(hook.slot, 0);
    EXPECT_EQ(hook.voicing, 2);
    EXPECT_EQ(parseMasterHook("-4::sounding 3").screenWord, "sounding 3");
    EXPECT_FALSE(parseMasterHook("-4::sounding 3").voicing.has_value());
}

} // namespace
} // namespace jorv::ui::master
