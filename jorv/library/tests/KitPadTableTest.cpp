/*
 * Checks the eight-pad drum kit: what each pad holds, which lane words lead to it and which
 * library rows may be put on it. Pads are indices from 0 to 7 into kKitPadTable, and the word
 * tests look at the file name alone, never at its folders. padCandidates brings the parts together
 * by filtering a store by instrument, kind and, for the two hat pads, by the open-hat wording.
 */
#include "jorv/library/KitPadTable.h"

#include "jorv/library/Instruments.h"
#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace lib = jorv::library;

TEST(KitPadTable, PadsHoldTheirDrumInstrumentsAndNotes)
{
    const int notes[] = {36, 38, 39, 42, 46, 75, 45, 49};
    std::set<std::string> lanes;
    for (int pad = 0; pad < 8; ++pad) {
        const lib::KitPad& p = lib::kKitPadTable[static_cast<std::size_t>(pad)];
        EXPECT_EQ(p.note, notes[pad]) << p.name;
        // Pads 0 and 6 belong to family 0, pads 1, 2 and 5 to family 1, and the hats and crash (3,
        // 4, 7) to family 2. Pad 0 is caught by the first condition, so "pad <= 2" is left to mean
        // 1 and 2.
        EXPECT_EQ(lib::familyOf(p.instrument), pad == 0 || pad == 6 ? 0 : pad <= 2 || pad == 5 ? 1 : 2) << p.name;
        lanes.insert(p.lane);
    }
    EXPECT_EQ(lanes.size(), 8u); // every lane word names one pad
}

TEST(KitPadTable, RideIsTheStartOfAFileNameWord)
{
    struct Case {
        const char* text;
        bool ride;
    };
    // A word only has to begin with "ride", so "rides" and "RIDE01" count while "Bride" does not.
    // Where words are cut decides the rest: separators, dots and a capital after a small letter
    // all start a new one.
    const Case cases[] = {
        {"Ride_Bell", true},
        {"rides", true},
        {"Bride", false},
        {"ri", false},
        {"", false},
        {"/packs/Cymbals/Jazz Ride 02.wav", true},
        {"C:\\kits\\BigRide.wav", true}, // a capital after a small letter starts a word
        {"RIDE01.aif", true},
        {"rIde.wav", false}, // "r" and "Ide"
        {"/packs/Ride/Crash 1.wav", false}, // only the file name counts
        {"crash.ride", true}, // the extension is a word of its own
        {"Overrides.wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::isRide(c.text), c.ride) << c.text;
}

TEST(KitPadTable, LaneWordsNameTheirPads)
{
    struct Case {
        const char* lane;
        int pad;
    };
    // Several lane words may share a pad, such as "snare" and "rim" on 1. A word that is not known
    // gives -1, which callers must check before using it as an index.
    const Case cases[] = {
        {"kick", 0}, {"snare", 1}, {"clap", 2}, {"chat", 3}, {"ohat", 4}, {"perc", 5}, {"tom", 6}, {"crash", 7},
        {"rim", 1}, {"htom", 6}, {"ride", 7}, {" CHat ", 3}, // blanks go and case does not count
        {"Snare\r", 1}, {"k i\tck", 0}, // blanks inside the word go too
        {"hat", -1}, {"shaker", -1}, {"", -1}, {"  ", -1}, {"kick\n", -1}, // a line feed is not a blank here
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::kitPadForLane(c.lane), c.pad) << '"' << c.lane << '"';
}

namespace {

// Passing std::nullopt leaves the kind unset, which is different from any real kind and is needed
// for the row that must be refused.
lib::SampleTags drumRow(const std::string& path, int instrument, std::optional<lib::Kind> kind = lib::Kind::OneShot)
{
    lib::SampleTags r = lib::test::rowAt(path, instrument);
    if (kind)
        r.kind.set(*kind, 0.9f, lib::Source::Filename);
    return r;
}

} // namespace

TEST(KitPadTable, PadCandidatesAreOneShotsOfThePadsInstrumentWithHatsToldApart)
{
    lib::TagStore store;
    store.merge({
        drumRow("/k/Kick 1.wav", 0),
        drumRow("/k/Kick Loop.wav", 0, lib::Kind::Loop), // a loop never sits on a pad
        drumRow("/k/Kick Unknown.wav", 0, std::nullopt), // nor a row without a kind
        lib::test::rowAt("/k/No Instrument.wav"),
        drumRow("/h/HH_Open_03.wav", 5),
        drumRow("/h/Hat_Closed_Open.wav", 5), // a closed-hat word wins
        drumRow("/h/OH 2.wav", 5), // the exact word "oh"
        drumRow("/h/Ohio.wav", 5), // "ohio" is no open-hat word
        drumRow("/h/Open/Hat 1.wav", 5), // only the file name counts
        drumRow("/c/Crash.wav", 7),
    });
    // An instrument-0 one-shot like "Kick 1.wav", differing in that it is set to play as a track;
    // that alone must keep it off the pad.
    lib::SampleTags track = drumRow("/k/Kick Song.wav", 0);
    track.play_as.set(lib::PlayAs::Track, 1.0f, lib::Source::User);
    store.merge({track});

    using lib::test::Paths;
    EXPECT_EQ(lib::test::pathsOf(lib::padCandidates(store, 0)), Paths {"/k/Kick 1.wav"});
    // Pads 3 and 4 both draw on instrument 5. The open-hat test sends each row to just one of
    // them, and pad 3 takes whatever is not clearly open, so "Ohio.wav" lands there.
    EXPECT_EQ(lib::test::pathsOf(lib::padCandidates(store, 4)), (Paths {"/h/HH_Open_03.wav", "/h/OH 2.wav"}));
    EXPECT_EQ(lib::test::pathsOf(lib::padCandidates(store, 3)),
        (Paths {"/h/Hat_Closed_Open.wav", "/h/Ohio.wav", "/h/Open/Hat 1.wav"}));
    EXPECT_EQ(lib::test::pathsOf(lib::padCandidates(store, 7)), Paths {"/c/Crash.wav"});
    // No row has the snare instrument, so the list is empty. Pad numbers outside 0 to 7 also give
    // an empty list, not a read past the table.
    EXPECT_TRUE(lib::padCandidates(store, 1).empty());
    EXPECT_TRUE(lib::padCandidates(store, -1).empty());
    EXPECT_TRUE(lib::padCandidates(store, 8).empty());
}

TEST(KitPadTable, OpenHatIsAnOpenWordWithNoClosedWord)
{
    // "open" and "closed" count even inside a longer word, as "Reopened" and "Enclosed" show,
    // while short forms such as "OH" and "CH" must be whole words. A closed word beats an open one
    // in either order.
    const struct {
        const char* path;
        bool open;
    } cases[] = {
        {"HH_Open_03.wav", true},
        {"Hat_Closed_Open.wav", false},
        {"Open_Hat_Closed", false},
        {"OH 2", true},
        {"OHH.wav", true},
        {"ohat", true},
        {"Ohio", false},
        {"Reopened Hat", true},
        {"CH Open", false},
        {"Chat Open", false},
        {"Enclosed OH", false},
        {"Hat 1", false},
        {"", false},
        {"/Open Hats/Hat 1.wav", false},
        {"C:\\Open\\OH.wav", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib::isOpenHat(c.path), c.open) << c.path;
}

TEST(KitPadTable, FillsAreToldByStyleOrFileWords)
{
    // Either the style tags or the file name is enough. Whole words are compared, with plurals
    // allowed: "Fills" counts, "Fillet" and "Rollin" do not. A style can hold several tags, so
    // "dark roll" matches by its second.
    const struct {
        const char* path;
        const char* style;
        bool fill;
    } cases[] = {
        {"/d/Snare Roll 4.wav", nullptr, true},
        {"/d/Rollin Kick.wav", nullptr, false},
        {"/d/Tom Fills.wav", nullptr, true},
        {"/d/Riser.wav", nullptr, true},
        {"/fills/Snare.wav", nullptr, false},
        {"/d/Snare.wav", "fill", true},
        {"/d/Snare.wav", "dark roll", true},
        {"/d/Snare.wav", "rolling", false},
        {"/d/Fillet.wav", nullptr, false},
    };
    for (const auto& c : cases) {
        lib::SampleTags row = lib::test::rowAt(c.path, 2);
        if (c.style)
            row.style.set(c.style, 0.8f, lib::Source::Ai);
        // The style may be null here, and streaming a null char pointer is undefined, hence the
        // fallback to an empty text.
        EXPECT_EQ(lib::isFillHit(row), c.fill) << c.path << " " << (c.style ? c.style : "");
    }
    // One matching word is enough, whatever its case, and an empty list asks for nothing.
    EXPECT_TRUE(lib::asksForFills({"dark", "Fills"}));
    EXPECT_TRUE(lib::asksForFills({"ROLL"}));
    EXPECT_TRUE(lib::asksForFills({"risers"}));
    EXPECT_FALSE(lib::asksForFills({"fillet", "rolling"}));
    EXPECT_FALSE(lib::asksForFills({}));
}

TEST(KitPadTable, NamesAnotherPadWhenAFileWordIsAnotherDrumsAlias)
{
    // The pad number passed in decides what "another" means, not the row's instrument, which stays
    // 2 throughout. "Snare_Rim" on pad 1 is fine because both words lead there, while "Clap Snare"
    // on pad 2 also names pad 1. Words that belong to no pad, such as "Bass", are ignored, and a
    // pad outside the table gives false.
    const struct {
        const char* path;
        int pad;
        bool other;
    } cases[] = {
        {"/d/Kick_Snare_Layer.wav", 1, true},
        {"/d/Snare_Rim.wav", 1, false}, // rim is a snare word
        {"/d/Shaker_Hat.wav", 3, false}, // shakers are excepted
        {"/d/Shaker_Hat.wav", 4, false},
        {"/d/Clap Snare.wav", 2, true},
        {"/d/Kick 1.wav", 0, false},
        {"/d/Crash Kick.wav", 7, true},
        {"/Kick/Snare 1.wav", 1, false}, // only the file name counts
        {"/d/Kick_Snare.wav", 8, false},
        {"/d/Kick_Snare.wav", -1, false},
        {"/d/Bass Kick.wav", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib::namesAnotherPad(lib::test::rowAt(c.path, 2), c.pad), c.other) << c.path << " pad " << c.pad;
}
