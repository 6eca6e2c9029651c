// A genre sheet's head, pattern blocks and form are read from its fences: only blocks whose
// info word is exactly "sheet" or "pattern" count, the first head block and the first bars,
// swing and tempo lines decide (numbers read the way the C library reads a leading integer,
// clamped to int), the last name and instrument win, every other key line is kept in order,
// and an unclosed fence ends the reading.
#include "jorv/library/GenreSheet.h"

#include <gtest/gtest.h>

#include <climits>

namespace lib = jorv::library;

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(GenreSheet, PatternBlocksAreReadInTextOrder)
{
    const char* sheet = "# Deep house\n"
                        "Some prose about the genre.\n"
                        "```sheet\ngenre: deep house\ntempo: 122\n```\n"
                        "```pattern\n"
                        "name: fill — snare roll\n"
                        "instrument: drums\n"
                        "bars: 1\n"
                        "swing: 56\n"
                        "kick: x...x...x...x...\n"
                        "# snare: ....x.......x...\n"
                        "this line has no colon\n"
                        "\n"
                        "  snare :  ....x...xxxxXXXX  \n"
                        "length: 1:30\n"
                        "```\n"
                        "```form\nintro 8\n```\n"
                        "```pattern   \n"
                        "name: bass\nname: walking bass\ninstrument: bass\nnotes: 0 . 7 .\ntempo: 96 bpm\n"
                        "```\n";
    const auto patterns = lib::sheetPatterns(sheet);
    ASSERT_EQ(patterns.size(), 2u);

    const lib::SheetPattern& fill = patterns[0];
    EXPECT_EQ(fill.name, "fill — snare roll");
    EXPECT_EQ(fill.instrument, "drums");
    EXPECT_EQ(fill.bars, 1);
    EXPECT_EQ(fill.swing, 56);
    EXPECT_FALSE(fill.tempo.has_value());
    EXPECT_EQ(fill.lines, (Lines {{"kick", "x...x...x...x..."}, {"snare", "....x...xxxxXXXX"}, {"length", "1:30"}}));

    const lib::SheetPattern& bass = patterns[1];
    EXPECT_EQ(bass.name, "walking bass") << "the last name line wins";
    EXPECT_EQ(bass.bars, 1) << "no bars line";
    EXPECT_EQ(bass.tempo, 96) << "the word after the number is ignored";
    EXPECT_EQ(bass.lines, (Lines {{"notes", "0 . 7 ."}}));
}

TEST(GenreSheet, TheFirstNumberLineDecides)
{
    struct Case {
        const char* body;
        int bars;
        std::optional<int> swing;
    };
    const Case cases[] = {
        {"bars: 2\nbars: 4\n", 2, std::nullopt},
        {"bars:\nbars: 4\n", 1, std::nullopt}, // an empty first line gives no number
        {"bars: two\n", 1, std::nullopt},
        {"bars:  -3\n", -3, std::nullopt},
        {"bars: +8x\n", 8, std::nullopt},
        {"bars: 99999999999999999999\n", INT_MAX, std::nullopt}, // clamped, never wrapped
        {"bars: -99999999999\n", INT_MIN, std::nullopt},
        {"swing: \nswing: 60\n", 1, std::nullopt},
        {"swing: 58\n", 1, 58},
    };
    for (const Case& c : cases) {
        const auto patterns = lib::sheetPatterns(std::string("```pattern\n") + c.body + "```\n");
        ASSERT_EQ(patterns.size(), 1u) << c.body;
        EXPECT_EQ(patterns[0].bars, c.bars) << c.body;
        EXPECT_EQ(patterns[0].swing, c.swing) << c.body;
        EXPECT_TRUE(patterns[0].lines.empty()) << c.body;
    }
}

TEST(GenreSheet, OnlyExactPatternFencesCount)
{
    struct Case {
        const char* sheet;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0}, {"no fences at all", 0}, {"```Pattern\nname: a\n```\n", 0}, {"```patterns\nname: a\n```\n", 0},
        {"```form\nname: a\n```\n```pattern\nname: b\n```\n", 1},
        {"prose ```pattern\nname: a\n``` more prose", 1}, // a fence may stand inside a line
        {"```pattern\nname: a\n```\n```pattern\nname: b\n", 1}, // unclosed: dropped
        {"```pattern\nname: a\n```\nprose ``` and no more fences\n```pattern\nname: b\n```\n", 1},
        {"```pattern", 0}, // no line end after the info word
        {"```pattern\n```\n", 1}, // an empty block still gives a pattern
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::sheetPatterns(c.sheet).size(), c.count) << c.sheet;
}

TEST(GenreSheet, TheHeadIsTheFirstSheetBlock)
{
    struct Case {
        const char* sheet;
        lib::SheetHead head;
    };
    const Case cases[] = {
        {"# Hip-hop\n```sheet\ngenre: hip-hop\napp_genre: hip-hop (boom bap and trap alike)\ntempo: 90\n"
         "swing: 58\nscale: minor, dorian: and blues notes\n```\n",
            {"hip-hop", "hip-hop", "minor, dorian: and blues notes", 90, 58}},
        {"no blocks at all", {"", "", "", 0, 50}},
        {"```sheet\ngenre: jazz\nswing:\ntempo: fast\n```\n", {"jazz", "", "", 0, 50}},
        {"```sheet\nswing: lazy\n```\n", {"", "", "", 0, 50}},
        // A pattern block before the head does not hide it; a second head is not read.
        {"```pattern\nname: a\ntempo: 100\n```\n```sheet\ntempo: 120\n```\n```sheet\ntempo: 130\ngenre: x\n```\n",
            {"", "", "", 120, 50}},
        // Only the first line of a key counts; an unclosed head is dropped.
        {"```sheet\ngenre: a\ngenre: b\n```\n", {"a", "", "", 0, 50}},
        {"```sheet\ngenre: a\n", {"", "", "", 0, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::sheetHead(c.sheet), c.head) << c.sheet;
}

TEST(GenreSheet, TheFormIsTheFormFence)
{
    const char* sheet = "# Disco\n```sheet\ngenre: disco\n```\n## Form\nProse.\n"
                        "```form\nsections: intro 8, chorus 16\norder: intro, chorus, chorus\n```\n"
                        "```pattern\nname: a\n```\n";
    const lib::FormBlock form = lib::sheetForm(sheet);
    EXPECT_EQ(form, lib::readFormBlock(sheet));
    ASSERT_EQ(form.sections.size(), 2u);
    EXPECT_EQ(form.order.size(), 3u);
    EXPECT_EQ(lib::sheetPatterns(sheet).size(), 1u) << "the form fence is no pattern";
    EXPECT_EQ(lib::sheetForm("```sheet\ngenre: x\n```\n"), lib::FormBlock {});
}
