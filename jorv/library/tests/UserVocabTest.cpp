/*
 * Checks the life of a user's own instruments and words, from the raw text to the rows they match.
 * Text is first reduced to a canonical form, and that form is held against the built-in vocabulary
 * and the user's earlier entries. An entry that passes is tidied and stored, and lookups by name
 * then expect the canonical form. Adding and refusing share one convention: an empty string means
 * accepted, and other text is the reason for the refusal.
 */
#include "jorv/library/UserVocab.h"

#include <gtest/gtest.h>

using namespace jorv::library;

namespace {

UserInstrument mellotron(std::vector<std::string> aliases = {})
{
    return UserInstrument {"Mellotron", 12, std::move(aliases)};
}

// Has a name but no meaning yet. That is enough for matches and definition, but add refuses a word
// until a genre, style or tempo is filled in.
Concept word(std::string name)
{
    Concept c;
    c.name = std::move(name);
    return c;
}

} // namespace

TEST(UserVocab, CanonicalWordsAndTokensSay)
{
    EXPECT_EQ(canonicalWord("Top-Loops"), "toploops");
    EXPECT_EQ(canonicalWord("Lo-Fi Keys!"), "lofikeys");
    // The accented letters are two bytes each outside ASCII and are dropped, not turned into "e",
    // so just the "t" is left.
    EXPECT_EQ(canonicalWord("\xC3\x89t\xC3\xA9"), "t");
    EXPECT_EQ(canonicalWord("---"), "");

    const auto t = tokenize("deep lo fi");
    // A word is said by one whole token or by two neighbours joined in order: "lo" and "fi" give
    // "lofi".
    for (const char* yes : {"deep", "lofi", "deeplo", "lo", "fi"})
        EXPECT_TRUE(tokensSay(t, yes)) << yes;
    // These fail in turn because the tokens are not adjacent, are reversed, number three, are
    // absent, or are cut short.
    for (const char* no : {"deepfi", "filo", "deeplofi", "", "dee", "lof"})
        EXPECT_FALSE(tokensSay(t, no)) << no;
    EXPECT_FALSE(tokensSay({}, "deep"));
}

TEST(UserVocab, RefusalsNameTheReason)
{
    UserVocab v;
    ASSERT_EQ(v.add(mellotron({"mtron"})), "");
    Concept sunday = word("sunday");
    sunday.genre = "soul";
    sunday.aliases = {"lazyday"};
    ASSERT_EQ(v.add(sunday), "");

    // Where several reasons could apply, the order of the checks decides which one is given. The
    // kind matters for style words: "mellow" is refused as a word but free as an instrument. It
    // does not matter for the user's own entries, where "MTron" as a word meets an instrument's
    // alias and "lazy day" as an instrument meets a word's alias.
    const struct {
        std::string text;
        VocabKind kind;
        std::string reason;
    } cases[] = {
        {"Top-Loops", VocabKind::Instrument, "that is one of the eighteen instruments"},
        {"808", VocabKind::Word, "that is one of the eighteen instruments"},
        {"Keys/Piano", VocabKind::Word, "that is one of the eighteen instruments"},
        {"kicks", VocabKind::Instrument, "the parser already reads that word as an instrument"},
        {"guitar", VocabKind::Word, "the parser already reads that word as an instrument"},
        {"808kick", VocabKind::Instrument, "the parser already reads that word as an instrument"},
        {"", VocabKind::Word, "a word needs at least one letter or digit"},
        {"!!!", VocabKind::Instrument, "a word needs at least one letter or digit"},
        {"---", VocabKind::Word, "a word needs at least one letter or digit"},
        {"house", VocabKind::Instrument, "that is already a genre"},
        {"lofi", VocabKind::Word, "that is already a genre"},
        {"mellow", VocabKind::Word, "that is already a style word"},
        {"mellow", VocabKind::Instrument, ""},
        {"Minor", VocabKind::Word, "that is a mood"},
        {"Mellotron", VocabKind::Instrument, "that word is already yours"},
        {"MTron", VocabKind::Word, "that word is already yours"},
        {"lazy day", VocabKind::Instrument, "that word is already yours"},
        {"Sunday!", VocabKind::Word, "that word is already yours"},
        {"vibey", VocabKind::Word, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v.reasonRefused(c.text, c.kind), c.reason) << c.text;
}

TEST(UserVocab, AddingInstrumentsCleansNamesParentsAndAliases)
{
    UserVocab v;
    // The parent is an index from 0 to 17, so 18 and -1 fall just outside, and a refused entry
    // leaves the list untouched.
    EXPECT_EQ(v.add(UserInstrument {"x", 18, {}}), "an instrument of yours sits under one of the eighteen");
    EXPECT_EQ(v.add(UserInstrument {"x", -1, {}}), "an instrument of yours sits under one of the eighteen");
    EXPECT_TRUE(v.instruments.empty());
    EXPECT_EQ(v.add(UserInstrument {"zero", 0, {}}), "");
    EXPECT_EQ(v.add(UserInstrument {"seventeen", 17, {}}), "");

    // Unusable aliases are dropped without failing the add. The first two equal the name itself,
    // the third is empty, "kick" is an instrument already, "MTron" repeats "mtron", and "zero"
    // belongs to the entry added above.
    ASSERT_EQ(v.add(mellotron({"Mellotron", "mellotron!", "", "kick", "mtron", "MTron", "zero"})), "");
    const UserInstrument* m = v.instrument("mellotron");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->aliases, std::vector<std::string> {"mtron"});
    EXPECT_EQ(v.add(mellotron()), "that word is already yours");
    EXPECT_EQ(v.instrumentForWord("mtron"), m);
    EXPECT_EQ(v.instrument("mtron"), nullptr) << "names only";
    EXPECT_EQ(v.instrument("Mellotron"), nullptr) << "callers pass canonical words";
    ASSERT_EQ(v.childrenOf(12).size(), 1u);
    EXPECT_EQ(v.childrenOf(12)[0], m);
    EXPECT_TRUE(v.childrenOf(5).empty());

    EXPECT_FALSE(v.remove("mtron")) << "aliases are not names";
    // Unlike instrument(), remove reduces its argument to the canonical form, so the capital does
    // no harm here.
    EXPECT_TRUE(v.remove("Mellotron"));
    EXPECT_EQ(v.instrument("mellotron"), nullptr);
    EXPECT_EQ(v.instruments.size(), 2u);
    EXPECT_FALSE(v.remove("nothing"));
}

TEST(UserVocab, AddingWordsNormalisesTheirMeaning)
{
    UserVocab v;
    Concept twice = word("twice");
    twice.genre = "House";
    twice.genre2 = "house";
    // The repeat goes once case is ignored, "grimy" is no known style and is dropped, and
    // "Distortion" becomes its canonical word "distorted".
    twice.style = {"Dark", "dark", "grimy", "Distortion"};
    // The ends are given the wrong way round and are stored swapped, as 120 to 140.
    twice.bpmLo = 140;
    twice.bpmHi = 120;
    ASSERT_EQ(v.add(twice), "");
    const Concept* t = v.conceptNamed("twice");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->genre, "house");
    EXPECT_FALSE(t->genre2.has_value());
    EXPECT_EQ(t->style, (std::vector<std::string> {"dark", "distorted"}));
    EXPECT_EQ(t->bpmLo, 120);
    EXPECT_EQ(t->bpmHi, 140);

    Concept zero = word("zerotempo");
    // A tempo of 0 counts as no tempo, which leaves the word without any meaning.
    zero.bpmHi = 0;
    EXPECT_EQ(v.add(zero), "a word of yours is made of at least one genre, style word or tempo");
    Concept noGenre = word("nogenre");
    noGenre.genre = "future bass";
    noGenre.genre2 = "techno";
    ASSERT_EQ(v.add(noGenre), "");
    EXPECT_EQ(v.conceptNamed("nogenre")->genre, std::nullopt);
    // Dropping the unknown first genre does not move the second one up, so code reading a word
    // must expect genre2 without genre.
    EXPECT_EQ(v.conceptNamed("nogenre")->genre2, "techno");
    EXPECT_EQ(v.concepts.size(), 2u);
}

TEST(UserVocab, WordsMatchRowsAndDescribeThemselves)
{
    SampleTags row;
    row.genre.set("techno", 0.9f, Source::Folder);
    row.genre2.set("house", 0.8f, Source::Ai);
    row.style.set("dark mellow", 0.85f, Source::Filename);
    row.bpm.set(90, 0.95f, Source::Filename);

    const struct {
        Concept c;
        bool matches;
        std::string definition;
    } cases[] = {
        {[] {
             auto c = word("a");
             c.genre = "house";
             // A single genre may sit in either slot of the row; here it is the second.
             return c;
         }(),
            true, "house"},
        {[] {
             auto c = word("b");
             c.genre = "house";
             c.genre2 = "techno";
             return c;
         }(),
            true, "house + techno"},
        {[] {
             auto c = word("c");
             c.genre = "house";
             // With two genres the row needs both, in either order, and "soul" is missing.
             c.genre2 = "soul";
             return c;
         }(),
            false, "house + soul"},
        {[] {
             auto c = word("d");
             c.genre = "soul";
             c.style = {"mellow"};
             // Style and tempo fit, yet the genre alone fails the match: the parts must hold
             // together.
             c.bpmHi = 90;
             return c;
         }(),
            false, "soul + mellow, up to 90 bpm"},
        {[] {
             auto c = word("e");
             c.style = {"mellow", "dark"};
             return c;
         }(),
            true, "mellow + dark"},
        {[] {
             auto c = word("f");
             // Matching and describing take the style as it stands, so the capital finds nothing
             // in "dark mellow"; add would have lowered it.
             c.style = {"Mellow"};
             return c;
         }(),
            false, "Mellow"},
        {[] {
             auto c = word("g");
             c.bpmLo = 90;
             return c;
         }(),
            true, "from 90 bpm"},
        {[] {
             auto c = word("h");
             c.bpmLo = 80;
             // Both ends of the window are inclusive, so a row at exactly 90 still fits.
             c.bpmHi = 90;
             return c;
         }(),
            true, "80-90 bpm"},
        {[] {
             auto c = word("i");
             c.bpmLo = 91;
             return c;
         }(),
            false, "from 91 bpm"},
        {word("empty"), false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.c.matches(row), c.matches) << c.c.name;
        EXPECT_EQ(c.c.definition(), c.definition) << c.c.name;
    }
    SampleTags noTempo;
    Concept slow = word("slow");
    slow.bpmHi = 90;
    // An unknown tempo does not pass as a low one, even where just an upper end is set.
    EXPECT_FALSE(slow.matches(noTempo));
}
