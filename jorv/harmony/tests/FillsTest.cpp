// Fills: button names (the words after an em dash, twelve bytes, never half a character,
// trailing small words dropped), the lane words, one bar of a fill lane read for a strip's
// instrument, a kit strip's named lanes, and the drum fills of a genre sheet dealt out to the
// band's strips and kit pads.
#include "jorv/harmony/Fills.h"

#include <gtest/gtest.h>

namespace jorv::library {
namespace {

TEST(Fills, ButtonNames)
{
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"", "FILL"}, {" \t ", "FILL"}, {"fill — ", "FILL"}, {"snare roll", "SNARE ROLL"},
        {"fill — clap roll into the drop", "CLAP ROLL"}, {"fill — kick out, the hats ride", "KICK OUT"},
        {"fill — the cut, last two beats out", "THE CUT"}, {"fill — crash on the one", "CRASH"},
        {"fill — octave pickup into the drop", "OCTAVE"}, {"supercalifragilistic", "SUPERCALIFRA"},
        {"roll into", "ROLL"}, {"the", "THE"}, {"kick out, the", "KICK OUT"}, {"a — b — c", "B — C"},
        {"—x", "X"}, // the dash alone is three bytes, so it counts
        {"\t drop it \r", "DROP IT"}, {"crescendo…!", "CRESCENDO…"}, // thirteen bytes: cut after the whole ellipsis
        {"crescendos…!", "CRESCENDOS"}, // the cut would split the ellipsis: it goes whole
        {"ÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄ"}, // two-byte letters, kept whole (and not upper-cased)
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillCellName(c.text), c.name) << '"' << c.text << '"';
}

TEST(Fills, LaneWords)
{
    const std::pair<const char*, int> cases[] = {{"Kick", 0}, {"KICK", 0}, {" kick\r", 0}, {"rim", 2}, {"ride", 7},
        {"tom", 1}, {"htom", 1}, {"clap", 3}, {"perc", 4}, {"chat", 5}, {"ohat", 5}, {"shaker", 6}, {"crash", 7},
        {"snare", 2}, {"notes", -1}, {"cowbell", -1}, {"", -1}, {"k ick", -1}};
    for (const auto& [word, instrument] : cases)
        EXPECT_EQ(fillLaneInstrument(word), instrument) << word;
}

TEST(Fills, OneBarOfALane)
{
    const std::vector<Note> kick = readFillLane("x...x...x...x...|x...x...x...x...", 0, -1);
    ASSERT_EQ(kick.size(), 4u) << "a two-bar lane gives its first bar";
    for (const Note& n : kick)
        EXPECT_EQ(n.semi, 0);

    const std::vector<Note> held
        = readFillLane(". . . . . . . . . . . . 0 - - - | - - - - . . . . . . . . . . . .", 14, 0);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].start, 3.0);
    EXPECT_EQ(held[0].len, 1.0) << "held past the bar: cut at its end";

    // A drum text for a bass strip: the pitched reading fails, the drums are taken and their
    // pitch-0 hits seated at the root (A: -3).
    const std::vector<Note> bass = readFillLane("x.x.x.x.x.x.x.x.", 11, 9);
    ASSERT_EQ(bass.size(), 8u);
    EXPECT_EQ(bass[0].semi, -3);

    // A pitched text for a drum strip is taken when the drum reading fails.
    EXPECT_EQ(readFillLane("0 . 0 . 0 . 0 . 0 . 0 . 0 . 0 .", 2, -1).size(), 8u);
    // Neither reads well: the first reading is kept as far as it goes.
    EXPECT_EQ(readFillLane("x.x.q", 0, -1).size(), 2u);
    EXPECT_TRUE(readFillLane("", 0, -1).empty());
    // A chords strip reads one note per chord token.
    EXPECT_EQ(readFillLane("0:M . . . . . . . . . . . . . . .", 13, 0).size(), 1u);
    EXPECT_EQ(readFillLane("0:M . . . . . . . . . . . . . . .", 12, 0).size(), 3u);
}

TEST(Fills, KitFillFromNamedLanes)
{
    const std::vector<Note> kit = readKitFill({{"kick", "x.......x......."}, {"snare", "....x.......x..."},
        {"shaker", "xxxxxxxxxxxxxxxx"}, {"kick", "X..............."}});
    ASSERT_EQ(kit.size(), 4u);
    EXPECT_EQ(kit[0].semi, 0);
    EXPECT_FLOAT_EQ(kit[0].vel, 1.0f) << "two kick lanes on one sixteenth: one note, the louder";
    EXPECT_EQ(kit[1].semi, 1);
    EXPECT_EQ(kit[1].start, 1.0);
    EXPECT_EQ(kit[2].semi, 0);
    EXPECT_EQ(kit[3].semi, 1);
}

const char* kSheet
    = "A sheet.\n"
      "```pattern\nname: groove\ninstrument: drums\nkick: x...x...x...x...\n```\n"
      "```pattern\nname: fill — clap roll into the drop\ninstrument: drums\n"
      "kick: x...............\nclap: ....x.x.xxxxXXXX\nchat: x.x.x.x.x.x.x.x.\n```\n"
      "```pattern\nname: Fill — kick out, the hats ride\nkick: x...x...........\nkick: ........x...x...\n"
      "kick: x...............\n```\n"
      "```pattern\nname: fill — octave pickup into the drop\ninstrument: bass\nnotes: 0 . 12 . 0 . 12 .\n```\n"
      "```pattern\nname: fill — shaker only\nshaker: xxxxxxxxxxxxxxxx\n```\n"
      "```pattern\nname: fill — crash on the one\ncrash: X...............\n```\n";

TEST(Fills, SheetFillsDealtToTheBand)
{
    const std::array<int, 8> band = {0, kBandKit, kOutOfBand, 11, kOutOfBand, 0, kOutOfBand, kOutOfBand};
    const std::array<std::uint8_t, 8> masks = {0, 0b0000'1100, 0, 0, 0, 0, 0, 0};

    const std::vector<FillIdea> fills = sheetFills(kSheet, band, 10, masks);
    ASSERT_EQ(fills.size(), 2u) << "the pitched pickup, the shaker and the crash play nothing on this band";
    EXPECT_EQ(fills[0].name, "CLAP ROLL");
    EXPECT_EQ(fills[0].parts[0].size(), 1u) << "the kick lane goes to the first kick strip";
    EXPECT_TRUE(fills[0].parts[5].empty());
    ASSERT_FALSE(fills[0].parts[1].empty()) << "clap and closed hat go to the kit";
    for (const Note& n : fills[0].parts[1])
        EXPECT_TRUE(n.semi == 2 || n.semi == 3);
    EXPECT_TRUE(fills[0].parts[3].empty());

    EXPECT_EQ(fills[1].name, "KICK OUT");
    EXPECT_EQ(fills[1].parts[0].size(), 2u);
    EXPECT_EQ(fills[1].parts[5].size(), 2u) << "a second kick lane goes to the second kick strip";
    EXPECT_TRUE(fills[1].parts[1].empty()) << "the third kick lane: the kit has no kick pad";

    std::array<std::uint8_t, 8> withKick = masks;
    withKick[1] |= 1;
    const std::vector<FillIdea> kicks = sheetFills(kSheet, band, 10, withKick);
    ASSERT_GE(kicks.size(), 2u);
    EXPECT_EQ(kicks[1].parts[1].size(), 1u) << "now the third kick lane lands on the kit's kick pad";

    EXPECT_EQ(sheetFills(kSheet, band, 1, masks).size(), 1u);
    EXPECT_TRUE(sheetFills(kSheet, band, 0, masks).empty());
    EXPECT_TRUE(sheetFills(kSheet, band, -1, masks).empty());
    std::array<int, 8> cymbals {};
    cymbals.fill(kOutOfBand);
    cymbals[7] = 7;
    const std::vector<FillIdea> crash = sheetFills(kSheet, cymbals, 10, masks);
    ASSERT_EQ(crash.size(), 1u);
    EXPECT_EQ(crash[0].name, "CRASH");
    EXPECT_TRUE(FillIdea {}.any() == false);
}

} // namespace
} // namespace jorv::library
