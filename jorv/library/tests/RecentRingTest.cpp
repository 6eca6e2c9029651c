/*
 * Pins the memory of recently served paths: record appends to a capped ring without repeats,
 * recencyPenalty looks a row up in it, and the ring travels through text and a file unchanged.
 */
#include "jorv/library/RecentRing.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace jorv::library;

TEST(RecentRing, RemembersTheNewestDistinctPaths)
{
    RecentRing ring;
    ring.record("/a.wav");
    ring.record("/b.wav");
    ring.record("/a.wav");
    ring.record("");
    EXPECT_EQ(ring.paths, (std::deque<std::string> {"/b.wav", "/a.wav"}));

    RecentRing full;
    // One more than the 240 places, so "/s/0.wav" is pushed out and "/s/1.wav" becomes the oldest.
    for (int i = 0; i < 241; ++i)
        full.record("/s/" + std::to_string(i) + ".wav");
    ASSERT_EQ(full.paths.size(), 240u);
    EXPECT_EQ(full.paths.front(), "/s/1.wav");
    EXPECT_EQ(full.paths.back(), "/s/240.wav");

    // The penalty is the same for the oldest and the newest entry, and the path must match in case
    // too. Without a ring there is no penalty.
    SampleTags row;
    row.path = "/s/1.wav";
    EXPECT_EQ(recencyPenalty(row, &full), 1.0f);
    row.path = "/s/240.wav";
    EXPECT_EQ(recencyPenalty(row, &full), 1.0f);
    row.path = "/S/240.wav";
    EXPECT_EQ(recencyPenalty(row, &full), 0.0f);
    row.path = "/s/0.wav";
    EXPECT_EQ(recencyPenalty(row, &full), 0.0f);
    row.path = "/s/5.wav";
    EXPECT_EQ(recencyPenalty(row, nullptr), 0.0f);
}

TEST(RecentRing, TextAndFile)
{
    RecentRing ring;
    ring.record("/x y/a.wav");
    ring.record("/b.wav");
    EXPECT_EQ(ring.toText(), "/x y/a.wav\n/b.wav\n");
    EXPECT_EQ(RecentRing::fromText(ring.toText()), ring);
    EXPECT_EQ(RecentRing::fromText("/x y/a.wav\r\n\r\n/b.wav"), ring);
    EXPECT_EQ(RecentRing::fromText("/b.wav\n/x y/a.wav\n/b.wav\n"), ring) << "a repeat keeps its last place";
    EXPECT_EQ(RecentRing {}.toText(), "");

    jorv::test::TempDir dir;
    // The folder does not exist yet and has a space in its name, so saving must create it.
    const auto file = dir / "Jorv Studio/samples-served.txt";
    std::string error;
    ASSERT_TRUE(saveRecentRing(ring, file, error)) << error;
    EXPECT_EQ(loadRecentRing(file), ring);
    // Saving an empty ring removes the file, and loading a file that is not there gives an empty
    // ring, so the two still agree.
    ASSERT_TRUE(saveRecentRing(RecentRing {}, file, error));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(loadRecentRing(file).paths.empty());
}
