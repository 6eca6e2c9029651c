// The main window's side of the tracks view and the track analysis pass (the track shelf
// itself is tested on its own rig, ui/tracks/tests), on a test rig: opening the view lights
// TRACKS, scans and logs, a stale scan's rows are dropped while landed results override what
// the cache gave, and Ctrl+T shuts it; and a player's load is looked at and reported for its
// strip even with JORV_TRACK_PASS off.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/master/MasterBar.h"
#include "ui/tracks/TrackScan.h"
#include "ui/tracks/TracksPanel.h"
#include "ui/tracks/tests/TrackFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace maintracks_test {
namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentTracksTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    jorv::test::TempDir music;

    juce::File folder(const std::string& name)
    {
        const auto p = music / name;
        std::filesystem::create_directories(p);
        return juce::File(juce::String(p.string()));
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
};

TEST_F(MainComponentTracksTest, OpeningScansAndLandsTheNewestRows)
{
    MainComponent main(rig);
    main.shelf->openView();
    EXPECT_TRUE(main.tracksPanel->isVisible());
    EXPECT_TRUE(main.masterBar->tracksToggle->on);
    ASSERT_TRUE(pumpUntil([] { return log().contains("tracks view: listed "); }));
    EXPECT_TRUE(log().contains(
        juce::String(juce::CharPointer_UTF8("tracks view: listed 0 audio files \xc2\xb7 0 songs \xc2\xb7 0 not read "
                                            "yet \xc2\xb7 0 headers opened \xc2\xb7 "))));
    EXPECT_TRUE(log().contains(juce::String(juce::CharPointer_UTF8("tracks view: open \xc2\xb7 0 song folders"))));
    EXPECT_TRUE(main.tracksPanel->status.isEmpty());

    // A song folder with one song: the scan lists it unread; a result landed this run
    // overrides that; an older scan's rows are dropped.
    const auto songs = folder("songs");
    const auto song = songs.getChildFile("Band - Tune.wav");
    ASSERT_TRUE(jorv::test::writeWav(song.getFullPathName().toStdString(), jorv::test::sine(220.0, 65.0, 8000, 0.1f),
        jorv::test::WavEncoding::pcm16));
    main.shelf->results[song.getFullPathName().toStdString()] = jorv::ui::test::keptTrack(song.getFullPathName().toStdString(), 124.0);
    main.shelf->addFolder(songs);
    EXPECT_TRUE(main.tracksPanel->status.startsWith("SCANNING songs"));
    ASSERT_TRUE(pumpUntil([&] { return main.tracksPanel->entries.size() == 1; }));
    const auto& row = main.tracksPanel->entries.front();
    EXPECT_EQ(row.title, "Tune");
    EXPECT_EQ(row.artist, "Band");
    EXPECT_EQ(row.state, 1);
    EXPECT_EQ(row.bpm, 124.0);
    EXPECT_EQ(main.tracksPanel->selectedFolder, songs);

    main.shelf->landScan(main.shelf->scanNumber - 1, {}, {}, 1.0, {});
    EXPECT_EQ(main.tracksPanel->entries.size(), 1u) << "a stale scan lands nothing";

    main.windowShortcut(juce::KeyPress('t', juce::ModifierKeys::ctrlModifier, 't'));
    EXPECT_FALSE(main.tracksPanel->isVisible());
    EXPECT_FALSE(main.masterBar->tracksToggle->on);
    EXPECT_TRUE(log().contains("tracks view: shut"));
}

// A song loaded onto a player is looked at even with the pass off, and lands.
TEST_F(MainComponentTracksTest, APlayersLoadIsLookedAtWithThePassOff)
{
    setenv("JORV_TRACK_PASS", "off", 1);
    MainComponent main(rig);
    unsetenv("JORV_TRACK_PASS");
    const auto file = folder("load").getChildFile("hit.wav");
    ASSERT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(330.0, 1.0, 8000, 0.1f),
        jorv::test::WavEncoding::pcm16));
    main.playerLoads->loadInto(2, file, true, {});
    ASSERT_TRUE(pumpUntil([&] { return main.shelf->results.count(file.getFullPathName().toStdString()) == 1; }));
    EXPECT_FALSE(main.shelf->results.at(file.getFullPathName().toStdString()).asTrack);
    EXPECT_TRUE(log().contains(juce::String(juce::CharPointer_UTF8("track: strip 3 holds hit.wav \xc2\xb7 a sample"))));
}

} // namespace
} // namespace maintracks_test
