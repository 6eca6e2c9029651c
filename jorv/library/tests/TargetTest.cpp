// A brief becomes a Target: its tempo and key from the path detectors, up to two distinct
// genres (a third genre word, or a repeat, falls through to styles or free words), canonical
// style words, and free words that are no stop word, number, key root or mode word, each once
// in brief order. The user's own words add their genres, styles and tempo window where the
// brief left them open, the mean of a tempo window taken without overflow, and leave the free
// words. briefWords keeps the longer content words, then those of the genres.
#include "jorv/library/Target.h"

#include <gtest/gtest.h>

#include <climits>

namespace lib = jorv::library;

namespace {

using Words = std::vector<std::string>;

lib::Concept conceptOf(std::string name, std::optional<std::string> genre, Words style, std::optional<int> lo,
    std::optional<int> hi, Words aliases = {}, std::optional<std::string> genre2 = std::nullopt)
{
    lib::Concept c;
    c.name = std::move(name);
    c.genre = std::move(genre);
    c.genre2 = std::move(genre2);
    c.style = std::move(style);
    c.bpmLo = lo;
    c.bpmHi = hi;
    c.aliases = std::move(aliases);
    return c;
}

} // namespace

TEST(Target, BriefsBecomeTargets)
{
    struct Case {
        const char* brief;
        std::optional<int> bpm;
        std::optional<std::string> genre;
        std::optional<std::string> genre2;
        std::optional<std::string> root;
        std::optional<std::string> scale;
        Words styles;
        Words words;
    };
    const Case cases[] = {
        {"", {}, {}, {}, {}, {}, {}, {}},
        {"make me a track please, just something like that", {}, {}, {}, {}, {}, {}, {}},
        {"dark disco with a bass that leads at 122 bpm in A minor", 122, "disco", {}, "A", "minor", {"dark"},
            {"bass", "leads"}},
        // A third genre, or a genre repeated, is a genre no more.
        {"house techno disco", {}, "house", "techno", {}, {}, {}, {"disco"}},
        {"house house vibe", {}, "house", {}, {}, {}, {}, {"house", "vibe"}},
        {"techno house lofi", {}, "techno", "house", {}, {}, {"lo-fi"}, {}},
        // Numbers are never free words, whether the tempo detector took them or not.
        {"99 problems 2 140", 99, {}, {}, {}, {}, {}, {"problems"}},
        // Mode words are dropped; only the key detector's readings set the scale.
        {"dorian phrygian mixolydian vibe", {}, {}, {}, {}, {}, {}, {"vibe"}},
        // First appearance decides the order; nothing twice.
        {"warm bass warm keys bass Warm", {}, {}, {}, {}, {}, {"warm"}, {"bass", "keys"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brief);
        const lib::Target t = lib::parseTarget(c.brief);
        EXPECT_EQ(t.bpm, c.bpm);
        EXPECT_EQ(t.genre, c.genre);
        EXPECT_EQ(t.genre2, c.genre2);
        EXPECT_EQ(t.root, c.root);
        EXPECT_EQ(t.scale, c.scale);
        EXPECT_EQ(t.styles, c.styles);
        EXPECT_EQ(t.words, c.words);
        EXPECT_FALSE(t.folder.has_value());
    }
}

TEST(Target, OnlyTheKeyRootItselfIsNoFreeWord)
{
    const lib::Target t = lib::parseTarget("F#m keys f#");
    EXPECT_EQ(t.root, "F#");
    EXPECT_EQ(t.scale, "minor");
    EXPECT_EQ(t.words, (Words {"f#m", "keys"}));
}

TEST(Target, TheUsersWordsFillWhatTheBriefLeftOpen)
{
    lib::UserVocab vocab;
    vocab.concepts.push_back(conceptOf("sunnyside", "soul", {"mellow", "warm"}, 100, 125));
    vocab.concepts.push_back(conceptOf("nightdrive", "techno", {"dark"}, {}, 128, {"nocturne"}, "soul"));

    const lib::Target a = lib::parseTarget("sunny side chords with warm keys", vocab);
    EXPECT_EQ(a.genre, "soul");
    EXPECT_EQ(a.bpm, 112) << "(100 + 125) / 2";
    EXPECT_EQ(a.styles, (Words {"warm", "mellow"})) << "the brief's own style first, nothing twice";
    EXPECT_EQ(a.words, (Words {"chords", "keys"})) << "both tokens of the two-token name leave";

    // The brief's own genre and tempo stay; the word's genre becomes the second one, and its
    // second genre is not taken again.
    const lib::Target b = lib::parseTarget("house nocturne 124 bpm", vocab);
    EXPECT_EQ(b.genre, "house");
    EXPECT_EQ(b.genre2, "techno");
    EXPECT_EQ(b.bpm, 124);
    EXPECT_EQ(b.styles, (Words {"dark"}));
    EXPECT_TRUE(b.words.empty());

    // A second genre that equals the first is not taken.
    lib::UserVocab soulOnly;
    soulOnly.concepts.push_back(conceptOf("velvet", {}, {}, {}, 90, {}, "soul"));
    const lib::Target c = lib::parseTarget("soul velvet", soulOnly);
    EXPECT_EQ(c.genre, "soul");
    EXPECT_FALSE(c.genre2.has_value());
    EXPECT_EQ(c.bpm, 90) << "only the upper end";

    // A word the brief does not say changes nothing.
    EXPECT_EQ(lib::parseTarget("cold pads", vocab), lib::parseTarget("cold pads"));
}

TEST(Target, TheMeanOfAWideTempoWindowDoesNotOverflow)
{
    lib::UserVocab vocab;
    vocab.concepts.push_back(conceptOf("huge", {}, {}, INT_MAX - 1, INT_MAX));
    vocab.concepts.push_back(conceptOf("tiny", {}, {}, INT_MIN, INT_MIN + 2));
    EXPECT_EQ(lib::parseTarget("huge", vocab).bpm, INT_MAX - 1);
    EXPECT_EQ(lib::parseTarget("tiny", vocab).bpm, INT_MIN + 1);
}

TEST(Target, BriefWordsAreTheLongerContentWordsThenTheGenres)
{
    lib::Target t;
    t.genre = "drum-and-bass";
    t.genre2 = "lo-fi";
    EXPECT_EQ(lib::briefWords("Deep 808 go with the DRUM rollers", t), (Words {"deep", "drum", "rollers", "bass"}));
    EXPECT_TRUE(lib::briefWords("", lib::Target {}).empty());
}

TEST(Target, ScaleFamilies)
{
    EXPECT_STREQ(lib::scaleFamily("major"), "major");
    EXPECT_STREQ(lib::scaleFamily("mixolydian"), "major");
    for (const char* word : {"minor", "dorian", "phrygian", "lydian", "", "Major"})
        EXPECT_STREQ(lib::scaleFamily(word), "minor") << word;
    EXPECT_EQ(lib::scaleFamily("major"), lib::scaleFamily("mixolydian")) << "one literal";
}
