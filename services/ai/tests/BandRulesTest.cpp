// The band rules: role words read in any spelling, the brief test that only whole words in
// order pass, and settling a reply's band — misfit roles give way to the instrument's own,
// missing core roles land on free strips by the target order (empty strip, third extra,
// doubled role from the top, any extra), each change and refusal written as one note, and the
// brief's own band switching the additions off.
#include "services/ai/BandRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace jorv::ui::band {
namespace {

Strip strip(int instrument, Role role, bool open, std::uint8_t engine = kSample, std::string preset = {})
{
    Strip s;
    s.instrument = instrument;
    s.engine = engine;
    s.role = role;
    s.open = open;
    s.preset = std::move(preset);
    return s;
}

// A library that can play every core role from samples.
Stock fullStock()
{
    Stock stock;
    stock.playable.fill(3);
    stock.loops.fill(3);
    stock.shots.fill(3);
    stock.kitPads = 8;
    return stock;
}

// Six fixed strips holding the default band, two open strips behind them.
std::array<Strip, 8> defaultBand()
{
    return {strip(0, Role::drumKit, false, kKit), strip(11, Role::bass, false), strip(12, Role::chords, false),
        strip(14, Role::mainMelody, false), strip(8, Role::topLoop, false), strip(14, Role::arp, false),
        strip(16, Role::ambient, true), strip(9, Role::drumLoop, true)};
}

TEST(BandRulesTest, RoleWords)
{
    struct Case {
        const char* word;
        std::optional<Role> role;
    };
    const Case cases[] = {
        {"Drum-Kit", Role::drumKit},
        {"drum kit", Role::drumKit},
        {"DRUMKIT", Role::drumKit},
        {"melody", Role::mainMelody},
        {"Main-Melody", Role::mainMelody},
        {"Ambient (long string)", Role::ambient},
        {"percussion", Role::perc},
        {"second drum loop", Role::drumLoop},
        {"drums", std::nullopt},
        {"lead", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roleFromWord(c.word), c.role) << c.word;
    EXPECT_EQ(rolesForPrompt(),
        "\"CHORDS\", \"BASS\", \"MAIN MELODY\", \"ARP\", \"DRUM KIT\", \"TOP LOOP\", \"AMBIENT\", \"DRUM LOOP\", "
        "\"PERC\", \"FX\"");
    EXPECT_STREQ(roleWord(Role::topLoop), "TOP LOOP");
    EXPECT_STREQ(roleWord(static_cast<Role>(11)), "");
    const int sections[] = {-1, 2, 1, 3, 4, 0, 0, 4, 0, 0, 4};
    for (int r = 0; r <= kRoleCount; ++r)
        EXPECT_EQ(sectionOfRole(static_cast<Role>(r)), sections[r]) << r;
}

TEST(BandRulesTest, BriefSaysOnlyWholeWordsInOrder)
{
    struct Case {
        const char* brief;
        const char* phrase;
        bool says;
    };
    const Case cases[] = {
        {"pi and piano", "pi", false}, // too short
        {"2 4 time", "2 4", false}, // no letter
        {"Piano\xe2\x80\x94"
         "and voice",
            "piano and voice", true}, // an em dash separates words
        {"no drumsticks", "drums", false},
        {"just PIANO, and\xc2\xa0voice!", "piano and voice", true},
        {"piano and voice", "voice and piano", false},
        {"a \xe2\x80\x9c"
         "dark pad\xe2\x80\x9d please",
            "dark pad", true},
        {"caf\xc3\xa9 bass", "caf\xc3\xa9", true}, // other bytes above 0x7f stay part of the word
        {"cafe bass", "caf\xc3\xa9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(briefSays(c.brief, c.phrase), c.says) << c.brief << " / " << c.phrase;
}

TEST(BandRulesTest, AFittingFixedBandStaysAsItIs)
{
    const auto band = defaultBand();
    const Verdict v = settle(band, false, fullStock());
    EXPECT_EQ(v.strips, band);
    EXPECT_TRUE(v.notes.empty());
    for (const bool c : v.changed)
        EXPECT_FALSE(c);
}

TEST(BandRulesTest, AMisfitTakesItsInstrumentsRoleAndTheMissingRoleIsAdded)
{
    auto band = defaultBand();
    band[5] = strip(11, Role::arp, true); // a bass answered as the ARP
    band[6] = strip(-1, Role::none, true);
    const Verdict v = settle(band, false, fullStock());
    EXPECT_EQ(v.strips[5].role, Role::bass);
    ASSERT_EQ(v.notes.size(), 2u);
    EXPECT_EQ(v.notes[0], "strip 5: ARP does not fit bass, plays BASS");
    // The ARP follows the MAIN MELODY's leads sample onto the first free strip without a role.
    EXPECT_EQ(v.notes[1], "strip 6: ARP added (leads, on an empty strip)");
    EXPECT_EQ(v.strips[6], strip(14, Role::arp, true));
    EXPECT_TRUE(v.changed[6]);
    EXPECT_FALSE(v.changed[5]);
}

TEST(BandRulesTest, TheBriefsOwnBandOnlyFitsRoles)
{
    std::array<Strip, 8> band;
    band[0] = strip(0, Role::bass, true, kKit);
    band[1] = strip(-1, Role::chords, true);
    const Verdict v = settle(band, true, fullStock());
    EXPECT_EQ(v.strips[0].role, Role::drumKit);
    EXPECT_EQ(v.strips[1].role, Role::none);
    ASSERT_EQ(v.notes.size(), 2u);
    EXPECT_EQ(v.notes[0], "strip 0: BASS does not fit a KIT, plays DRUM KIT");
    EXPECT_EQ(v.notes[1], "the brief asked for its own band: the default six are not enforced");
    for (const bool c : v.changed)
        EXPECT_FALSE(c);
}

TEST(BandRulesTest, TooFewFreeStripsDropTheLaterRoles)
{
    auto band = defaultBand();
    band[2] = strip(-1, Role::none, false); // no CHORDS
    band[4] = strip(-1, Role::none, false); // no TOP LOOP
    band[5] = strip(-1, Role::none, false); // no ARP
    const Verdict v = settle(band, false, fullStock());
    ASSERT_EQ(v.notes.size(), 3u);
    EXPECT_EQ(v.notes[0], "only 2 strips free: no ARP");
    // No empty free strip, no third extra, no doubled role: the first free extra strips give way.
    EXPECT_EQ(v.notes[1], "strip 6: CHORDS added (keys/piano, in place of AMBIENT)");
    EXPECT_EQ(v.notes[2], "strip 7: TOP LOOP added (top-loops, in place of DRUM LOOP)");
}

TEST(BandRulesTest, NothingInTheLibraryForTheKit)
{
    auto band = defaultBand();
    band[0] = strip(-1, Role::none, false);
    Stock stock = fullStock();
    stock.kitPads = 0;
    const Verdict v = settle(band, false, stock);
    ASSERT_EQ(v.notes.size(), 1u);
    EXPECT_EQ(v.notes[0], "nothing in the library can play DRUM KIT");
    EXPECT_EQ(v.strips, band);
}

TEST(BandRulesTest, TheThirdExtraGivesWay)
{
    std::array<Strip, 8> band {strip(0, Role::drumKit, false, kKit), strip(11, Role::bass, false),
        strip(12, Role::chords, false), strip(14, Role::mainMelody, false), strip(8, Role::topLoop, false),
        strip(16, Role::ambient, true), strip(4, Role::perc, true), strip(17, Role::fx, true)};
    Stock stock; // nothing playable: the ARP comes from the synth
    const Verdict v = settle(band, false, stock);
    ASSERT_EQ(v.notes.size(), 1u);
    EXPECT_EQ(v.notes[0], "strip 7: ARP added (the SYNTH, TRANCE PLUCK, in place of FX)");
    EXPECT_EQ(v.strips[7], strip(12, Role::arp, true, kSynth, "TRANCE PLUCK"));
}

TEST(BandRulesTest, ADoubledRoleGivesWayFromTheTop)
{
    std::array<Strip, 8> band {strip(0, Role::drumKit, false, kKit), strip(11, Role::bass, true),
        strip(12, Role::chords, false), strip(14, Role::mainMelody, false), strip(8, Role::topLoop, false),
        strip(14, Role::arp, false), strip(10, Role::bass, true), strip(12, Role::chords, false)};
    band[1].open = true;
    band[6].open = true;
    // BASS is held only by free strips, so it counts as missing, but strips hold it: nothing
    // is added, and the band stays.
    Verdict v = settle(band, false, fullStock());
    EXPECT_TRUE(v.notes.empty());
    // With the MAIN MELODY gone, it replaces the later of the two free BASS strips.
    band[3] = strip(-1, Role::none, false);
    v = settle(band, false, fullStock());
    ASSERT_EQ(v.notes.size(), 1u);
    EXPECT_EQ(v.notes[0], "strip 6: MAIN MELODY added (leads, in place of BASS)");
}

TEST(BandRulesTest, WhatTheStockCanPlay)
{
    std::array<Strip, 8> none;
    Stock stock;
    EXPECT_EQ(fillFor(Role::bass, stock, none)->preset, "HOUSE BASS");
    stock.playable[10] = 1;
    EXPECT_EQ(fillFor(Role::bass, stock, none)->instrument, 10);
    stock.playable[11] = 1;
    EXPECT_EQ(fillFor(Role::bass, stock, none)->instrument, 11);
    EXPECT_EQ(fillFor(Role::chords, stock, none)->preset, "POLY STAB");
    EXPECT_EQ(fillFor(Role::mainMelody, stock, none)->preset, "SQUARE LEAD");
    EXPECT_FALSE(fillFor(Role::topLoop, stock, none));
    stock.loops[6] = 2;
    EXPECT_EQ(fillFor(Role::topLoop, stock, none)->instrument, 6);
    EXPECT_FALSE(fillFor(Role::ambient, stock, none));
    EXPECT_FALSE(fillFor(Role::drumKit, stock, none));
    EXPECT_TRUE(fits(Role::arp, 16, kSynth));
    EXPECT_FALSE(fits(Role::arp, 16, kSample));
    EXPECT_FALSE(fits(Role::drumKit, 0, kSynth));
    EXPECT_TRUE(fits(Role::ambient, 12, kSynth));
}

} // namespace
} // namespace jorv::ui::band
