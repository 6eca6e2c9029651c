/*
 * Checks how the user's own words, when found in a sample's path, are written into that sample's
 * tags, and when they must leave the tags alone. Rows start from a bare path and some get tags set
 * beforehand, so that each test shows which side wins. The last test starts from a row tagged by
 * applyUserVocab and checks when pruneUserInstrument takes the user instrument off again.
 */
#include "jorv/library/VocabApply.h"

#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

using namespace jorv::library;
using namespace jorv::library::test;

namespace {

// Adds the instruments first and the concepts after them, and fails the test with the entry's name
// if one is refused, so a test never runs on a vocabulary smaller than it asked for.
UserVocab vocabOf(std::vector<UserInstrument> instruments, std::vector<Concept> concepts = {})
{
    UserVocab v;
    for (auto& i : instruments)
        EXPECT_EQ(v.add(i), "") << i.name;
    for (auto& c : concepts)
        EXPECT_EQ(v.add(c), "") << c.name;
    return v;
}

// Carries two different genres so that a test can tell which of the row's two genre fields was
// written.
Concept soulWord()
{
    Concept c;
    c.name = "sunday";
    c.genre = "soul";
    c.genre2 = "house";
    return c;
}

} // namespace

TEST(VocabApply, UserInstrumentFoundInThePath)
{
    const UserVocab v = vocabOf({{"mellotron", 12, {}}, {"mtron", 13, {}}});
    // A word found in a folder name gives confidence 0.7 and one in the file name 0.85. M_Tron
    // must match mtron, so the underscore may not hide the word. The voicing has its own
    // confidence but takes its source from the place where the word was found.
    const struct {
        std::string path;
        int instrument;
        float confidence;
        Source source;
        Voicing voicing;
        float voicingConf;
        std::string user;
    } cases[] = {
        {"Packs/Mellotron Flutes/Flute C3.wav", 12, 0.7f, Source::Folder, Voicing::Mono, 0.7f, "mellotron"},
        {"Packs/Keys/Mellotron Flute C3.wav", 12, 0.85f, Source::Filename, Voicing::Mono, 0.7f, "mellotron"},
        {"Packs/M_Tron Stabs.wav", 13, 0.85f, Source::Filename, Voicing::Poly, 0.85f, "mtron"},
    };
    for (const auto& c : cases) {
        SampleTags row = rowAt(c.path);
        EXPECT_TRUE(applyUserVocab(row, v)) << c.path;
        EXPECT_EQ(row.instrument.value, c.instrument) << c.path;
        EXPECT_FLOAT_EQ(row.instrument.confidence, c.confidence) << c.path;
        EXPECT_EQ(row.instrument.source, c.source) << c.path;
        EXPECT_EQ(row.voicing.value, c.voicing) << c.path;
        EXPECT_FLOAT_EQ(row.voicing.confidence, c.voicingConf) << c.path;
        EXPECT_EQ(row.voicing.source, c.source) << c.path;
        EXPECT_EQ(row.user_instrument.value, c.user) << c.path;
        EXPECT_FLOAT_EQ(row.user_instrument.confidence, c.confidence) << c.path;
        // Applying must settle in one pass, because the return value tells the caller whether the
        // row changed.
        EXPECT_FALSE(applyUserVocab(row, v)) << "a second pass changes nothing: " << c.path;
    }

    SampleTags chords = rowAt("Packs/Mellotron Chords.wav");
    // The row already has instrument 13 at 0.95, above the 0.85 a file name match earns. The
    // parent 12 loses, and the user instrument is not written either, since it would contradict
    // the instrument.
    chords.instrument.set(13, 0.95f, Source::Filename);
    EXPECT_FALSE(applyUserVocab(chords, vocabOf({{"mellotron", 12, {}}})));
    EXPECT_FALSE(chords.user_instrument.known());

    SampleTags keys = rowAt("Packs/Mellotron 2.wav");
    // Here the instrument already equals the word's parent, so the user instrument is added while
    // the instrument keeps its source.
    keys.instrument.set(12, 0.6f, Source::Ai);
    EXPECT_TRUE(applyUserVocab(keys, v));
    EXPECT_EQ(keys.instrument.source, Source::Ai);
    EXPECT_EQ(keys.user_instrument.value, "mellotron");
}

TEST(VocabApply, ClearedInstrumentStaysClearedButWordsStillApply)
{
    const UserVocab v = vocabOf({{"mellotron", 12, {}}}, {soulWord()});
    SampleTags row = rowAt("Sunday Session/Mellotron 1.wav");
    // A User source without a value means the instrument was cleared by hand, and a matching word
    // may not fill it again.
    row.instrument.source = Source::User;
    EXPECT_TRUE(applyUserVocab(row, v));
    EXPECT_FALSE(row.instrument.known());
    EXPECT_FALSE(row.user_instrument.known());
    EXPECT_EQ(row.genre.value, "soul");
    EXPECT_FLOAT_EQ(row.genre.confidence, 0.7f);
    EXPECT_EQ(row.genre.source, Source::Folder);
    EXPECT_EQ(row.genre2.value, "house");

    SampleTags house = rowAt("Sunday Session/Loop.wav");
    // 0.9 beats the 0.7 of a folder word, so house stays, and the concept's second genre would
    // only repeat it.
    house.genre.set("house", 0.9f, Source::Folder);
    applyUserVocab(house, v);
    EXPECT_EQ(house.genre.value, "house");
    EXPECT_FALSE(house.genre2.known()) << "a second genre equal to the first is not written";
}

TEST(VocabApply, StyleWordsAccumulateUpToFive)
{
    Concept moody;
    moody.name = "moody";
    moody.style = {"mellow", "dark"};
    const UserVocab v = vocabOf({}, {moody});

    SampleTags row = rowAt("Packs/Moody Keys.wav");
    // The concept brings mellow and dark; dark is already there, so only mellow is appended. The
    // existing confidence and source stay.
    row.style.set("dark deep", 0.85f, Source::Filename);
    EXPECT_TRUE(applyUserVocab(row, v));
    EXPECT_EQ(row.style.value, "dark deep mellow");
    EXPECT_FLOAT_EQ(row.style.confidence, 0.85f);
    EXPECT_EQ(row.style.source, Source::Filename);

    SampleTags full = rowAt("Packs/Moody Keys.wav");
    // Five words is the limit, so mellow finds no room and the call reports no change.
    full.style.set("dark deep warm hard soft", 0.85f, Source::Filename);
    EXPECT_FALSE(applyUserVocab(full, v));

    SampleTags user = rowAt("Packs/Moody Keys.wav");
    // A style set by the user is closed to additions even though there is room for more words.
    user.style.set("warm", 1.0f, Source::User);
    EXPECT_FALSE(applyUserVocab(user, v));
    EXPECT_EQ(user.style.value, "warm");

    // With no style to add to, the concept's words are written in their own order, at the
    // confidence of a folder match.
    SampleTags fresh = rowAt("Moody/Keys.wav");
    EXPECT_TRUE(applyUserVocab(fresh, v));
    EXPECT_EQ(fresh.style.value, "mellow dark");
    EXPECT_FLOAT_EQ(fresh.style.confidence, 0.7f);

    SampleTags none = rowAt("");
    EXPECT_FALSE(applyUserVocab(none, v));
    SampleTags any = rowAt("Moody/Keys.wav");
    EXPECT_FALSE(applyUserVocab(any, UserVocab {}));
}

TEST(VocabApply, PruneTakesOffTagsThatNoLongerHold)
{
    UserVocab v = vocabOf({{"mellotron", 12, {}}});
    SampleTags row = rowAt("Packs/Mellotron 1.wav");
    ASSERT_TRUE(applyUserVocab(row, v));
    EXPECT_FALSE(pruneUserInstrument(row, v));

    SampleTags moved = row;
    // The word still exists, but its parent is 12 and the row now says 14, so the tag no longer
    // fits.
    moved.instrument.set(14, 1.0f, Source::User);
    EXPECT_TRUE(pruneUserInstrument(moved, v));
    EXPECT_FALSE(moved.user_instrument.known());

    v.remove("mellotron");
    // The copy still has instrument 12, so the removed word is the only reason left to prune.
    SampleTags byHand = row;
    byHand.user_instrument.source = Source::User;
    EXPECT_TRUE(pruneUserInstrument(byHand, v)) << "pruning clears whatever the source";
    EXPECT_FALSE(byHand.user_instrument.known());
    // The source goes back to Default along with the value, and the next prune then finds nothing
    // to do.
    EXPECT_EQ(byHand.user_instrument.source, Source::Default);
    EXPECT_FALSE(pruneUserInstrument(byHand, v));
}
