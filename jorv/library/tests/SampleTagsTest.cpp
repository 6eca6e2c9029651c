/*
 * Checks the row type that the library's tags live in: the words for sources and kinds, the
 * splitting of style text, the blank state and copying of a row, and the rule for when a field is
 * settled. The tests share no state; each builds its own rows or fields and drives them through
 * set, or by writing value and confidence directly where a case needs a state of its own. Tables
 * of cases carry the exact spellings, so a new source or a changed word has to be entered here as
 * well.
 */
#include "jorv/library/SampleTags.h"

#include <gtest/gtest.h>

using namespace jorv::library;

TEST(SampleTags, SourceWordsReadAndWriteExactly)
{
    const struct {
        Source source;
        const char* word;
    } words[] = {
        {Source::Default, "default"},
        {Source::Folder, "folder"},
        {Source::Filename, "filename"},
        {Source::Duration, "duration"},
        {Source::Ai, "ai"},
        {Source::User, "user"},
        {Source::Audio, "audio"},
    };
    for (const auto& w : words) {
        EXPECT_STREQ(toString(w.source), w.word);
        Source parsed = Source::Default;
        EXPECT_TRUE(parseSource(w.word, parsed)) << w.word;
        EXPECT_EQ(parsed, w.source) << w.word;
    }
    // Values outside the enumeration, on either side, must give a printable word rather than read
    // past the names.
    EXPECT_STREQ(toString(static_cast<Source>(7)), "?");
    EXPECT_STREQ(toString(static_cast<Source>(-1)), "?");

    for (const char* bad : {"User", "FOLDER", "user ", " ai", "file", "", "defaults"}) {
        // Starts at a value other than Source::Default, so that a parser which resets its output
        // before failing is caught.
        Source out = Source::Audio;
        EXPECT_FALSE(parseSource(bad, out)) << bad;
        EXPECT_EQ(out, Source::Audio) << "a refused word must leave the output alone: " << bad;
    }
    EXPECT_STREQ(toString(Kind::Loop), "loop");
    EXPECT_STREQ(toString(Kind::OneShot), "one-shot");
    // Kind has no "?" word: a value out of range reads as one-shot, unlike Source.
    EXPECT_STREQ(toString(static_cast<Kind>(5)), "one-shot");
}

TEST(SampleTags, StyleWordsSplitAtSingleSpacesOnly)
{
    const struct {
        std::optional<std::string> style;
        std::vector<std::string> words;
    } cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {" ", {}},
        {"dark  warm", {"dark", "warm"}},
        {" dark warm ", {"dark", "warm"}},
        {"Dark\twarm", {"Dark\twarm"}},
        {"lo-fi", {"lo-fi"}},
    };
    for (const auto& c : cases) {
        SampleTags row;
        // The value is written directly because only the text matters here, and so that the absent
        // and the empty style go through the same path.
        row.style.value = c.style;
        EXPECT_EQ(row.styleTags(), c.words) << c.style.value_or("<none>");
    }
    SampleTags row;
    row.style.set("dark warm", 0.85f, Source::Filename);
    EXPECT_TRUE(row.hasStyle("warm"));
    EXPECT_FALSE(row.hasStyle("Warm"));
    // Whole words are compared, so the front part of "warm" does not count.
    EXPECT_FALSE(row.hasStyle("war"));
    EXPECT_FALSE(row.hasStyle(""));
}

TEST(SampleTags, NewRowIsBlankAndCopiesKeepCounters)
{
    SampleTags row;
    EXPECT_TRUE(row.path.empty());
    EXPECT_FALSE(row.kind.known());
    EXPECT_FALSE(row.style.known());
    EXPECT_FALSE(row.play_as.known());
    EXPECT_EQ(row.instrument.confidence, 0.0f);
    EXPECT_EQ(row.seconds.source, Source::Default);
    EXPECT_EQ(row.asked, 0);
    EXPECT_EQ(row.heard, 0);

    row.path = "/a/b.wav";
    row.asked = 2;
    row.heard = 1;
    row.genre.set("house", 0.95f, Source::Filename);
    const SampleTags copy = row;
    EXPECT_EQ(copy, row);
    // The counters are compared one by one too, so the test does not rest on operator== covering
    // them.
    EXPECT_EQ(copy.asked, 2);
    EXPECT_EQ(copy.heard, 1);
}

TEST(SampleTags, SettledMeansUserOrSure)
{
    Field<int> f;
    EXPECT_FALSE(f.settled());
    // 0.89 and 0.9 stand on either side of the threshold; the source is the same, so confidence
    // alone decides.
    f.set(120, 0.89f, Source::Filename);
    EXPECT_FALSE(f.settled());
    f.confidence = 0.9f;
    EXPECT_TRUE(f.settled());
    f.set(120, 0.1f, Source::User);
    EXPECT_TRUE(f.settled());
    f.value.reset(); // cleared by the user: not known, so not settled
    EXPECT_FALSE(f.settled());
}
