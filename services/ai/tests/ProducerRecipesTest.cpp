// What the landings draw from the producer's sheet: a section's sample search (the writer's
// style words and one-shots for strips that play written notes, nothing asked for strips that
// are not the section's sample strips), a producer kit's pad crates (pads with the same words
// share one pick and each keeps its own position's crate), and a strip's arpeggio (the kind
// from its engine and instrument, the seed word from the strip and the build, the hand from
// the main melody's middle against the key's root placed nearest C, a non-note root as C).
#include "services/ai/AiProducer.h"

#include "jorv/harmony/Arpeggio.h"
#include "jorv/library/GenreStyle.h"
#include "jorv/library/tests/RowMaker.h"

#include <gtest/gtest.h>

namespace jorv::ui {
namespace {

using library::CrateEntry;
using library::test::RowMaker;
using Sheet = AiProducer::Sheet;

int genreIndex(const char* word)
{
    for (int g = 0; g < library::kGenreCount; ++g)
        if (std::string(library::kGenres[static_cast<std::size_t>(g)]) == word)
            return g;
    return -1;
}

TEST(ProducerRecipesTest, SearchRecipeAsksOnlyForTheSectionsSampleStrips)
{
    Sheet sheet;
    sheet.recipe.target.genre = "house";
    sheet.recipe.target.root = "A";
    for (std::size_t i = 0; i < 8; ++i) {
        sheet.recipe.slots[i].instrument = 11;
        sheet.recipe.slots[i].styles = {"dark"};
        sheet.recipe.slots[i].preferOneShots = true;
    }
    AiProducer::SectionResult section;
    section.mine.fill(true);
    section.mine[7] = false;
    const Note played {0.0, 1.0, 0, 0.8f};
    sheet.recipe.slots[0].instrument = 12; // written notes, no voicing: a one-shot
    section.parts[0].notes = {played};
    section.styles[0] = {"warm", "bright"};
    sheet.recipe.slots[1].voicing = library::Voicing::Poly; // written notes but a voicing: never
    section.parts[1].notes = {played};
    sheet.recipe.slots[2].oneShotsOnly = true; // hits only, no notes
    // Strip 3 plays its loop: no one-shot preferred, the sheet's words stay.
    sheet.engine[4] = AiProducer::kSynth;
    sheet.engine[5] = AiProducer::kKit;
    sheet.notesOnly[6] = true;

    const library::Recipe recipe = AiProducer::searchRecipe(sheet, section);
    EXPECT_EQ(recipe.target, sheet.recipe.target);
    struct Expect {
        int instrument;
        bool oneShots;
        std::vector<std::string> styles;
    };
    const Expect expected[8] = {
        {12, true, {"warm", "bright"}}, {11, false, {"dark"}}, {11, true, {"dark"}}, {11, false, {"dark"}},
        {-1, true, {"dark"}}, // a synth
        {-1, true, {"dark"}}, // a kit
        {-1, true, {"dark"}}, // new notes only
        {-1, true, {"dark"}}, // not the section's
    };
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(recipe.slots[i].instrument, expected[i].instrument) << i;
        EXPECT_EQ(recipe.slots[i].preferOneShots, expected[i].oneShots) << i;
        EXPECT_EQ(recipe.slots[i].styles, expected[i].styles) << i;
    }
}

TEST(ProducerRecipesTest, KitCratesSharePicksBetweenPadsOfTheSameWords)
{
    std::vector<library::SampleTags> rows;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back(RowMaker("/k/Kick " + n + ".wav").instrument(0).oneShot().style(i % 2 ? "dark" : "warm"));
        rows.push_back(RowMaker("/k/Clap " + n + ".wav").instrument(3).oneShot().style(i % 2 ? "dark" : "warm"));
        rows.push_back(RowMaker("/k/Conga " + n + ".wav").instrument(4).oneShot().style(i % 2 ? "dark" : "warm"));
        rows.push_back(RowMaker("/k/Tom " + n + ".wav").instrument(1).oneShot());
    }
    const library::TagStore store = library::test::storeWith(rows);
    library::RecentRing ring;

    Sheet sheet;
    sheet.recipe.target.genre = "house";
    sheet.engine[2] = AiProducer::kKit;
    AiProducer::KitPlan& kit = sheet.kit[2];
    kit.padMask = 0b00100101; // kick, clap, perc
    kit.pads[0] = {"warm"};
    kit.pads[2] = {"dark"};
    kit.pads[5] = {"dark"};
    kit.pads[6] = {"dark"}; // its bit is clear: no crate

    const auto crates = AiProducer::kitCrates(store, sheet, 2, 77, &ring);
    library::Slot asked;
    asked.styles = {"dark"};
    const auto dark
        = library::pickPadCrates(store, sheet.recipe.target, asked, 77, &ring, 3, library::CrateDepth::standard);
    asked.styles = {"warm"};
    const auto warm
        = library::pickPadCrates(store, sheet.recipe.target, asked, 77, &ring, 3, library::CrateDepth::standard);
    ASSERT_FALSE(dark[2].empty());
    ASSERT_FALSE(dark[5].empty());
    EXPECT_EQ(crates[0], warm[0]);
    EXPECT_EQ(crates[2], dark[2]);
    EXPECT_EQ(crates[5], dark[5]) << "the second pad of the same words takes its own position's crate";
    for (const std::size_t p : {1u, 3u, 4u, 6u, 7u})
        EXPECT_TRUE(crates[p].empty()) << p;

    for (const int strip : {1, -1, 8}) {
        const auto none = AiProducer::kitCrates(store, sheet, strip, 77, &ring);
        for (const auto& crate : none)
            EXPECT_TRUE(crate.empty()) << strip;
    }
}

TEST(ProducerRecipesTest, ArpeggioShapes)
{
    Sheet sheet;
    sheet.recipe.target.genre = "house";
    sheet.recipe.slots[3].instrument = 14;
    sheet.recipe.slots[4].instrument = 16;
    sheet.engine[4] = AiProducer::kSynth;
    sheet.recipe.slots[5].instrument = 12;
    const int house = genreIndex("house");
    ASSERT_GE(house, 0);

    struct Case {
        int strip;
        bool guitar;
        const char* genre;
        int genreIndex;
        int kind;
    };
    const Case cases[] = {
        {3, false, "house", house, 14},
        {4, true, "house", house, harmony::arp::kAskSynth}, // a synth named guitar stays a synth
        {5, true, "house", house, harmony::arp::kAskBroken},
        {5, false, "house", house, 12},
        {3, false, "", -1, 14},
        {3, false, "House", -1, 14}, // compared exactly
        {9, false, "house", house, -1},
    };
    for (const Case& c : cases) {
        if (*c.genre != '\0')
            sheet.recipe.target.genre = c.genre;
        else
            sheet.recipe.target.genre.reset();
        harmony::arp::Shape expected = harmony::arp::shapeFor(c.genreIndex, c.kind);
        expected.seed = static_cast<std::uint64_t>(c.strip) | (std::uint64_t {0xabcdef12} << 8);
        EXPECT_EQ(AiProducer::arpShapeFor(sheet, c.strip, c.guitar, 0xabcdef12u), expected)
            << c.strip << ' ' << c.genre;
    }
    EXPECT_EQ(AiProducer::arpShapeFor(sheet, 3, false, 0).seed, 3u);
}

TEST(ProducerRecipesTest, TheArpeggioSitsAnOctaveFromTheMelody)
{
    const harmony::arp::Shape shape = harmony::arp::shapeFor(genreIndex("house"), 14);
    // Pitches 60, 64, 67, 70: the lower median is 64.
    const std::vector<Note> melody {{0, 1, 67, 0.8f}, {1, 1, 60, 0.8f}, {2, 1, 70, 0.8f}, {3, 1, 64, 0.8f}};
    struct Case {
        const char* root; // empty: the sheet has none
        std::optional<int> hand;
    };
    const Case cases[] = {
        {"F#", 58}, {"G", 69}, // G counts as -5
        {"C", 64}, {"Bb", 66}, {"", 64}, {"H", 64}, // no note name: counts as C
    };
    for (const Case& c : cases) {
        Sheet sheet;
        if (*c.root != '\0')
            sheet.recipe.target.root = c.root;
        EXPECT_EQ(AiProducer::arpPartFor(shape, sheet, &melody), harmony::arp::write(shape, c.hand)) << c.root;
    }
    Sheet sheet;
    sheet.recipe.target.root = "F#";
    const std::vector<Note> none;
    EXPECT_EQ(AiProducer::arpPartFor(shape, sheet, nullptr), harmony::arp::write(shape, std::nullopt));
    EXPECT_EQ(AiProducer::arpPartFor(shape, sheet, &none), harmony::arp::write(shape, std::nullopt));
    EXPECT_NE(harmony::arp::write(shape, 58), harmony::arp::write(shape, std::nullopt)) << "the hand is felt";
}

} // namespace
} // namespace jorv::ui
