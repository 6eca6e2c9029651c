/*
 * Checks how incoming rows are folded into the held ones, and how those are then found, filtered
 * and dropped. The rows sit in a public list, and find depends on an index that has to agree with
 * it after a merge, a removal, a clear or a direct assignment. Merging goes field by field and
 * weighs where a value came from before how sure it is.
 */
#include "jorv/library/TagStore.h"

#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

using namespace jorv::library;
using namespace jorv::library::test;

TEST(TagStore, MergeKeepsWhatTheUserSetAndWhatWasMeasured)
{
    TagStore store;
    SampleTags stored = rowAt("/a/loop.wav", 11);
    stored.genre.set("techno", 1.0f, Source::User);
    // The reset has to come first, since it would also wipe the source set below. An empty value
    // marked User still outranks the later "dark".
    stored.style = {};
    stored.style.source = Source::User; // cleared by the user
    stored.notes.set("mine", 1.0f, Source::User);
    stored.bright.set(0.3f, 1.0f, Source::Audio);
    stored.distorted.set(0.2f, 1.0f, Source::Audio);
    stored.bpm.set(124, 0.7f, Source::Audio);
    stored.asked = 2;
    stored.heard = 1;
    ASSERT_EQ(store.merge({stored}), 1);

    SampleTags answer = rowAt("/a/loop.wav", 12);
    answer.genre.set("house", 0.8f, Source::Ai);
    answer.style.set("dark", 0.8f, Source::Ai);
    answer.notes.set("theirs", 1.0f, Source::User); // an incoming user field replaces a stored one
    // Replaces the measured 0.2 although its confidence is lower, 0.5 against 1.0; a measured
    // tempo, by contrast, holds against Ai.
    answer.distorted.set(0.9f, 0.5f, Source::Ai);
    answer.bpm.set(120, 0.95f, Source::Filename);
    EXPECT_EQ(store.merge({answer}), 0);

    ASSERT_EQ(store.rows.size(), 1u);
    const SampleTags& m = store.rows[0];
    EXPECT_EQ(m.genre.value, "techno");
    EXPECT_FLOAT_EQ(m.genre.confidence, 1.0f);
    EXPECT_EQ(m.genre.source, Source::User);
    EXPECT_FALSE(m.style.known());
    EXPECT_EQ(m.style.source, Source::User);
    EXPECT_EQ(m.notes.value, "theirs");
    EXPECT_EQ(m.instrument.value, 12);
    EXPECT_EQ(m.bright.value, 0.3f);
    EXPECT_EQ(m.distorted.value, 0.9f);
    EXPECT_EQ(m.bpm.value, 124);
    EXPECT_EQ(m.asked, 0) << "asked and heard come from the newcomer";
    EXPECT_EQ(m.heard, 0);

    const struct {
        Source source;
        int expected;
    } tempos[] = {{Source::Filename, 124}, {Source::Ai, 124}, {Source::User, 120}, {Source::Audio, 120}};
    for (const auto& t : tempos) {
        TagStore s;
        // A fresh store for each source, so that a tempo accepted in one round cannot become the
        // stored value of the next.
        s.merge({stored});
        SampleTags in = rowAt("/a/loop.wav");
        in.bpm.set(120, 0.95f, t.source);
        s.merge({in});
        EXPECT_EQ(s.rows[0].bpm.value, t.expected) << toString(t.source);
    }
}

TEST(TagStore, MergeAddsNewPathsOnceAndSkipsEmptyOnes)
{
    TagStore store;
    SampleTags first = rowAt("/p/new.wav", 0);
    SampleTags second = rowAt("/p/new.wav", 2);
    // The empty path is skipped, first is added and second lands on the row just made, so a batch
    // of three counts as 1.
    EXPECT_EQ(store.merge({rowAt(""), first, second}), 1);
    ASSERT_EQ(store.rows.size(), 1u);
    EXPECT_EQ(store.rows[0].instrument.value, 2);
    EXPECT_EQ(store.find("/p/new.wav"), &store.rows[0]);
    EXPECT_EQ(store.find("/P/new.wav"), nullptr);
    EXPECT_EQ(store.find(""), nullptr);
}

TEST(TagStore, LookupsLeaveOutTracks)
{
    TagStore store;
    SampleTags song = rowAt("/s/Song.wav", 11);
    song.seconds.set(200.0f, 1.0f, Source::Audio);
    SampleTags mine = rowAt("/s/mello.wav", 12);
    mine.user_instrument.set("mellotron", 0.85f, Source::Filename);
    SampleTags bad = rowAt("/s/bad.wav", 40);
    store.merge({rowAt("/s/808.wav", 10), song, rowAt("/s/sub.wav", 11), rowAt("/s/x.wav"), mine, bad,
        rowAt("/s/clap.wav", 3)});

    EXPECT_EQ(pathsOf(store.byFamily(4)), (Paths {"/s/808.wav", "/s/sub.wav"}));
    // Family -1 gathers rows without a usable instrument: x.wav has none, and the 40 of bad.wav is
    // out of range.
    EXPECT_EQ(pathsOf(store.byFamily(-1)), (Paths {"/s/x.wav", "/s/bad.wav"}));
    EXPECT_TRUE(store.byInstrument(18).empty());
    EXPECT_TRUE(store.byInstrument(-1).empty());
    EXPECT_EQ(pathsOf(store.byInstrument(11)), (Paths {"/s/sub.wav"}));
    EXPECT_EQ(pathsOf(store.byUserInstrument(12, "mellotron")), (Paths {"/s/mello.wav"}));
    EXPECT_TRUE(store.byUserInstrument(12, "Mellotron").empty());
    EXPECT_TRUE(store.byUserInstrument(12, "").empty());
    // No row carries "nobody", so the pick widens to rows without that word instead of coming back
    // empty.
    EXPECT_EQ(pathsOf(store.candidates(1, 3, "nobody")), (Paths {"/s/clap.wav"}));
    EXPECT_EQ(pathsOf(store.candidates(4, -1, "mellotron")), (Paths {"/s/808.wav", "/s/sub.wav"}));
    EXPECT_EQ(pathsOf(store.candidates(5, 12, "mellotron")), (Paths {"/s/mello.wav"}));
    EXPECT_TRUE(store.candidates(0, 30, "").empty());
}

TEST(TagStore, RemoveUnderTakesTheFolderAndItsSubfoldersOnly)
{
    TagStore store;
    store.merge({rowAt("/Packs/Bass/a.wav"), rowAt("/Packs/Bass 2/b.wav"), rowAt("/Packs/Bass/Sub/c.wav"),
        rowAt("/Packs/Bass"), rowAt("/Packs/bass/d.wav"), rowAt("/Packs/Keys/e.wav")});
    EXPECT_EQ(store.removeUnder(""), 0);
    // A separator must follow the folder name, so "Bass 2" stays, and so does the row whose path
    // is exactly "/Packs/Bass".
    EXPECT_EQ(store.removeUnder("/Packs/Bass"), 2);
    Paths kept;
    for (const auto& r : store.rows)
        kept.push_back(r.path);
    EXPECT_EQ(kept, (Paths {"/Packs/Bass 2/b.wav", "/Packs/Bass", "/Packs/bass/d.wav", "/Packs/Keys/e.wav"}));
    // Removal shifts the survivors, "Bass 2" from slot 1 to 0, so a stale index would lead find to
    // the wrong row.
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(store.find(kept[i]), &store.rows[i]);
    EXPECT_EQ(store.find("/Packs/Bass/a.wav"), nullptr);
    EXPECT_EQ(store.removeUnder("/Packs/Keys/"), 1);
    EXPECT_EQ(store.rows.size(), 3u);
}

TEST(TagStore, ReindexKeepsTheFirstOfTwoRowsWithOnePath)
{
    TagStore store;
    store.rows = {rowAt("/d.wav", 0), rowAt("/e.wav"), rowAt("/d.wav", 2)};
    // Assigning rows directly bypasses the index, so this has to run before find.
    store.reindex();
    EXPECT_EQ(store.find("/d.wav"), &store.rows[0]);
    store.clear();
    EXPECT_TRUE(store.rows.empty());
    EXPECT_EQ(store.find("/e.wav"), nullptr);
}
