/*
 * Checks how chosen chips narrow a set of tagged rows and how many rows stand behind each chip. A
 * Filter is built up by toggles, then apply returns the matching rows and countTags the numbers,
 * both reading the same Filter against the rows of sampleStore. Choices within one group are
 * alternatives, while the groups and the folder must all agree. When a group is counted its own
 * chips are left out, so its numbers still cover the choices that are not selected.
 */
#include "jorv/library/Filter.h"

#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

using namespace jorv::library;
using namespace jorv::library::test;

namespace {

// kick house dark · snare techno · bass (g2 house) dark deep · keys house/house · unknown-instrument techno dark
TagStore sampleStore()
{
    TagStore s;
    // The same genre in both slots makes this row show up as 2 in the house count if the slots are
    // added up without checking for a repeat.
    SampleTags mine = rowOf("Packs/Keys/m.wav", 12, "house", "house");
    mine.user_instrument.set("mellotron", 0.85f, Source::Filename);
    // No genre, and a user word that no vocabulary in these tests contains. The row drops out as
    // soon as a genre is asked for, and its word must not appear in the counts.
    SampleTags stray = rowOf("Packs/Keys/n.wav", 12, std::nullopt);
    stray.user_instrument.set("gone", 0.85f, Source::Filename);
    // The expected lists below keep this order, k.wav before b.wav, so they would fail if apply
    // sorted by path.
    s.merge({rowOf("Packs/Bass/k.wav", 0, "house", std::nullopt, "dark"), rowOf("Packs/Bass2/s.wav", 2, "techno"),
        rowOf("Packs/Bass/b.wav", 11, std::nullopt, "house", "dark deep"), mine,
        rowOf("Other/u.wav", std::nullopt, "techno", "house", "dark"), stray});
    return s;
}

// The band decides which group the word joins: the tests pair 0 with a genre and 1 with style
// words.
Concept wordOf(const std::string& name, int band, std::optional<std::string> genre, std::vector<std::string> style = {})
{
    Concept c;
    c.name = name;
    c.band = band;
    c.genre = std::move(genre);
    c.style = std::move(style);
    return c;
}

} // namespace

TEST(Filter, ChipsNarrowTheRows)
{
    const TagStore store = sampleStore();
    EXPECT_EQ(apply(Filter {}, store).size(), store.rows.size());

    // Either genre is enough, in either genre slot: b.wav has house only in the second. Adding a
    // style then cuts the five rows to the three that also carry dark.
    Filter f;
    f.toggleGenre("house");
    f.toggleGenre("techno");
    EXPECT_EQ(pathsOf(apply(f, store)),
        (Paths {"Packs/Bass/k.wav", "Packs/Bass2/s.wav", "Packs/Bass/b.wav", "Packs/Keys/m.wav", "Other/u.wav"}));
    f.toggleStyle("dark");
    EXPECT_EQ(pathsOf(apply(f, store)), (Paths {"Packs/Bass/k.wav", "Packs/Bass/b.wav", "Other/u.wav"}));

    // Built-in and user instruments form one group, so m.wav passes by its user word although its
    // instrument is 12, not 0.
    Filter g;
    g.toggleInstrument(0);
    g.toggleUserInstrument("mellotron");
    EXPECT_EQ(pathsOf(apply(g, store)), (Paths {"Packs/Bass/k.wav", "Packs/Keys/m.wav"}));
    // The folder is a case-sensitive path prefix. Its closing slash matters: without it,
    // "Packs/Bass" would also take in "Packs/Bass2/s.wav".
    g.folder = "Packs/Bass/";
    EXPECT_EQ(pathsOf(apply(g, store)), (Paths {"Packs/Bass/k.wav"}));
    g.folder = "packs/Bass/";
    EXPECT_TRUE(apply(g, store).empty());

    Filter words;
    words.toggleConcept(wordOf("soulful", 0, "soul"));
    EXPECT_TRUE(apply(words, store).empty()) << "a genre-row word alone makes the genre group require it";
    // The concept's soul and the chip's techno are alternatives in one group, so the rows with
    // techno come back although none has soul.
    words.toggleGenre("techno");
    EXPECT_EQ(pathsOf(apply(words, store)), (Paths {"Packs/Bass2/s.wav", "Other/u.wav"}));
    Filter deep;
    deep.toggleConcept(wordOf("deepone", 1, std::nullopt, {"deep"}));
    EXPECT_EQ(pathsOf(apply(deep, store)), (Paths {"Packs/Bass/b.wav"}));
}

TEST(Filter, TogglesAndMembership)
{
    Filter f;
    f.toggleGenre("house");
    f.toggleGenre("techno");
    // A second toggle takes the word out again and leaves the others in place.
    f.toggleGenre("house");
    EXPECT_EQ(f.genres, std::vector<std::string> {"techno"});
    EXPECT_TRUE(f.hasGenre("techno"));
    EXPECT_FALSE(f.hasGenre("Techno"));
    f.toggleInstrument(3);
    f.toggleInstrument(5);
    f.toggleInstrument(3);
    EXPECT_EQ(f.instruments, std::vector<int> {5});
    EXPECT_TRUE(f.hasInstrument(5));

    Concept a = wordOf("sunday", 0, "soul");
    f.toggleConcept(a);
    EXPECT_TRUE(f.hasConcept("sunday"));
    // Same name, but another band and genre. The selected copy must still go, or a word edited
    // after being selected could not be switched off.
    Concept changed = wordOf("sunday", 1, "house");
    f.toggleConcept(changed);
    EXPECT_FALSE(f.hasConcept("sunday")) << "toggling by name removes the selected copy";
    EXPECT_TRUE(f.concepts.empty());
}

TEST(Filter, CountsIgnoreTheirOwnGroup)
{
    const TagStore store = sampleStore();
    Filter f;
    f.toggleInstrument(0);
    // Only k.wav has instrument 0, so genres and styles are counted over that one row. Values that
    // no row reaches get no map entry, which is why whole maps can be compared.
    const Counts c = countTags(store, f);
    EXPECT_EQ(c.instruments[0], 1);
    EXPECT_EQ(c.instruments[2], 1) << "instrument counts ignore the instrument chips";
    EXPECT_EQ(c.instruments[11], 1);
    EXPECT_EQ(c.instruments[12], 2);
    EXPECT_EQ(c.genres, (std::map<std::string, int> {{"house", 1}}));
    EXPECT_EQ(c.styles, (std::map<std::string, int> {{"dark", 1}}));

    const Counts all = countTags(store, Filter {});
    EXPECT_EQ(all.genres.at("house"), 4) << "house/house counts once, techno/house counts for both";
    EXPECT_EQ(all.genres.at("techno"), 2);
    EXPECT_EQ(all.styles.at("dark"), 3);
    EXPECT_EQ(all.styles.at("deep"), 1);
    int total = 0;
    for (int n : all.instruments)
        total += n;
    // Six rows, of which u.wav has no instrument.
    EXPECT_EQ(total, 5) << "a row without an instrument adds to no instrument count";

    Filter dark;
    dark.toggleStyle("dark");
    dark.folder = "Packs/";
    // Genres and instruments see only k.wav and b.wav, the dark rows under "Packs/". That gives
    // house 2 and leaves the techno row s.wav out of instrument 2.
    const Counts d = countTags(store, dark);
    EXPECT_EQ(d.genres, (std::map<std::string, int> {{"house", 2}}));
    EXPECT_EQ(d.styles.at("deep"), 1) << "style counts ignore the style chips";
    EXPECT_EQ(d.instruments[2], 0);
}

TEST(Filter, CountsOfTheUsersOwnWords)
{
    const TagStore store = sampleStore();
    UserVocab v;
    // An empty string from add means the word was accepted; asserting it keeps later counts from
    // failing for a rejected word.
    ASSERT_EQ(v.add(UserInstrument {"mellotron", 12, {}}), "");
    ASSERT_EQ(v.add(UserInstrument {"kazoo", 14, {}}), "");
    Concept houseish = wordOf("houseish", 0, "house");
    ASSERT_EQ(v.add(houseish), "");
    Concept gloomy = wordOf("gloomy", 1, std::nullopt, {"dark"});
    ASSERT_EQ(v.add(gloomy), "");

    Filter f;
    f.toggleStyle("deep");
    const Counts c = countTags(store, f, v);
    // Unlike genres and styles, each user instrument of the vocabulary is listed even at 0. The
    // mellotron row has no style, so the deep chip removes it.
    EXPECT_EQ(c.userInstruments, (std::map<std::string, int> {{"kazoo", 0}, {"mellotron", 0}}));
    EXPECT_EQ(c.concepts.at("houseish"), 1) << "genre-row words count under the style chips";
    EXPECT_EQ(c.concepts.at("gloomy"), 3) << "style-row words ignore the style chips";
    EXPECT_EQ(c.genres.at("house"), 1);

    const Counts open = countTags(store, Filter {}, v);
    EXPECT_EQ(open.userInstruments.at("mellotron"), 1);
    // Counting starts from the vocabulary, not from the rows, so a word found only on a row gets
    // no entry.
    EXPECT_EQ(open.userInstruments.count("gone"), 0u);
    EXPECT_EQ(open.concepts.at("houseish"), 4);

    const Counts none = countTags(store, Filter {}, UserVocab {});
    EXPECT_TRUE(none.userInstruments.empty());
    EXPECT_TRUE(none.concepts.empty());
}
