// A request on another thread reads a snapshot of the library while the message thread goes on
// merging rows into the live store. These tests prove that a snapshot neither sees nor is
// disturbed by those merges (its row pointers stay valid while the live rows move), that its
// recent ring and vocabulary are copies, and that a default snapshot reads as an empty library.
#include "jorv/library/LibrarySnapshot.h"

#include "jorv/library/tests/TagRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lib = jorv::library;

TEST(LibrarySnapshot, DefaultSnapshotReadsAsAnEmptyLibrary)
{
    const lib::LibrarySnapshot none;
    EXPECT_TRUE(none.tags().rows.empty());
    EXPECT_EQ(none.tags().find("/x.wav"), nullptr);
}

TEST(LibrarySnapshot, ReadersSeeTheirSnapshotWhileTheLiveStoreMergesOnAnotherThread)
{
    lib::TagStore live;
    for (int i = 0; i < 200; ++i)
        live.merge({lib::test::rowAt("/s/Kick " + std::to_string(i) + ".wav", 0)});
    lib::RecentRing recent;
    recent.record("/s/Kick 1.wav");
    lib::UserVocab vocab;
    ASSERT_EQ(vocab.add(lib::UserInstrument {"mellotron", 12, {}}), "");

    const lib::LibrarySnapshot snap = lib::takeSnapshot(live, recent, vocab);
    const lib::SampleTags* first = snap.tags().find("/s/Kick 0.wav");
    ASSERT_NE(first, nullptr);

    std::atomic<bool> stop {false};
    std::atomic<int> rounds {0};
    std::atomic<bool> steady {true};
    std::thread reader([&] {
        // What a request does: look rows up, list an instrument's rows, walk them all.
        while (!stop.load() || rounds.load() < 3) {
            bool same = snap.tags().rows.size() == 200 && snap.tags().find("/s/Kick 0.wav") == first
                && snap.tags().byInstrument(0).size() == 200 && snap.recent.paths.size() == 1
                && snap.vocab.instruments.size() == 1;
            for (const auto& row : snap.tags().rows)
                same = same && row.instrument.value == 0;
            if (!same)
                steady.store(false);
            rounds.fetch_add(1);
        }
    });
    // Meanwhile the owner merges rows one at a time (the store grows and its rows move),
    // edits the rows it has and changes its ring and words.
    for (int i = 0; i < 2000; ++i) {
        live.merge({lib::test::rowAt("/t/Snare " + std::to_string(i) + ".wav", 2)});
        live.rows[0].instrument.set(2, 1.0f, lib::Source::User);
        recent.record("/t/Snare " + std::to_string(i) + ".wav");
    }
    vocab.remove("mellotron");
    stop.store(true);
    reader.join();

    EXPECT_TRUE(steady.load());
    EXPECT_EQ(first->path, "/s/Kick 0.wav");
    EXPECT_EQ(first->instrument.value, 0);
    EXPECT_EQ(live.rows.size(), 2200u);
}
