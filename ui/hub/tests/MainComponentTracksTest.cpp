// The main window's side of the tracks view and the track analysis pass, on a test rig:
// these tests prove that song folders are added, replaced, selected and forgotten by the
// platform's rule for paths (case counts) and saved with CR LF; that opening the view lights
// TRACKS, scans and logs, and a stale scan's rows are dropped while landed results override
// what the cache gave; that JORV_TRACK_PASS decides the folder feeding while a player's load
// is always looked at; and that landing a result keeps the latest per song, refuses an answer
// to an older GRID edit, logs why a song was not analysed, and updates library rows by the
// rules of their sources, in batches of 25.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/master/MasterBar.h"
#include "ui/tracks/TrackScan.h"
#include "ui/tracks/TracksPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace maintracks_test {
namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using Result = jorv::ui::TrackPass::Result;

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
    static Result trackResult(const std::string& path, double bpm)
    {
        Result r;
        r.path = path;
        r.key = jorv::ui::tracks::keyText(7, 7);
        r.asTrack = true;
        r.kept = true;
        r.hasBeat = bpm > 0.0;
        r.bpm = bpm;
        r.seconds = 200.0;
        return r;
    }
};

TEST_F(MainComponentTracksTest, SongFoldersFollowThePlatformsRuleForPaths)
{
    MainComponent main(rig);
    const auto upper = folder("Songs");
    const auto lower = folder("songs");
    const auto inner = folder("Songs/inner");
    main.shelf->addFolder(upper);
    main.shelf->addFolder(lower);
    EXPECT_EQ(main.shelf->folders, (std::vector<juce::File> {upper, lower})) << "two folders on this system";
    main.shelf->addFolder(inner);
    EXPECT_EQ(main.shelf->folders.size(), 2u) << "a folder inside a listed one adds nothing";
    EXPECT_EQ(main.tracksPanel->selectedFolder, inner) << "... and is selected";
    main.shelf->addFolder(juce::File(upper.getFullPathName() + "/missing"));
    EXPECT_EQ(main.shelf->folders.size(), 2u);

    main.shelf->forgetFolder(upper);
    EXPECT_EQ(main.shelf->folders, (std::vector<juce::File> {lower})) << "forgetting Songs keeps songs";
    const auto file = jorv::ui::supportFolder().getChildFile("track-folders.txt");
    EXPECT_EQ(file.loadFileAsString(), lower.getFullPathName() + "\r\n");

    // The parent of two listed folders replaces both.
    main.shelf->addFolder(folder("a/x"));
    main.shelf->addFolder(folder("a/y"));
    main.shelf->addFolder(folder("a"));
    EXPECT_EQ(main.shelf->folders, (std::vector<juce::File> {lower, folder("a")}));
    EXPECT_TRUE(log().contains("tracks view: add folder " + folder("a").getFullPathName()));

    // The list is read back by the next window.
    MainComponent again(rig);
    EXPECT_EQ(again.shelf->folders, main.shelf->folders);
}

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
    main.shelf->results[song.getFullPathName().toStdString()] = trackResult(song.getFullPathName().toStdString(), 124.0);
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

TEST_F(MainComponentTracksTest, TheTrackPassSwitchAndAPlayersLoad)
{
    struct Case {
        const char* value; // null: not set
        bool on;
    };
    for (const Case c :
        {Case {"OFF", false}, Case {"Off", false}, Case {"", true}, Case {"1", true}, Case {nullptr, true}}) {
        if (c.value != nullptr)
            setenv("JORV_TRACK_PASS", c.value, 1);
        else
            unsetenv("JORV_TRACK_PASS");
        MainComponent main(rig);
        ASSERT_TRUE(pumpUntil([&] { return !main.kindPass.isThreadRunning(); }));
        for (int i = 0; i < 95; ++i)
            main.shelf->poll();
        EXPECT_FALSE(main.shelf->passDecided) << "the first 95 polls wait";
        main.shelf->poll();
        EXPECT_TRUE(main.shelf->passDecided);
        EXPECT_EQ(main.shelf->passOn, c.on) << (c.value ? c.value : "not set");
        EXPECT_EQ(main.shelf->pass.threadCount() > 0, c.on);
    }
    unsetenv("JORV_TRACK_PASS");

    // With the pass off a song loaded onto a player is still looked at, and lands.
    setenv("JORV_TRACK_PASS", "off", 1);
    MainComponent main(rig);
    unsetenv("JORV_TRACK_PASS");
    const auto file = folder("load").getChildFile("hit.wav");
    ASSERT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(330.0, 1.0, 8000, 0.1f),
        jorv::test::WavEncoding::pcm16));
    main.loadInto(2, file, true, {});
    ASSERT_TRUE(pumpUntil([&] { return main.shelf->results.count(file.getFullPathName().toStdString()) == 1; }));
    EXPECT_FALSE(main.shelf->results.at(file.getFullPathName().toStdString()).asTrack);
    EXPECT_TRUE(log().contains(juce::String(juce::CharPointer_UTF8("track: strip 3 holds hit.wav \xc2\xb7 a sample"))));
}

TEST_F(MainComponentTracksTest, LandingKeepsTheLatestAndRefusesOlderGridAnswers)
{
    MainComponent main(rig);
    const std::string path = "/music/song.wav";
    const std::string key = jorv::ui::tracks::keyText(7, 7);

    // The players hold 120 BPM for the song; the earlier result has its grid.
    jorv::ui::tracks::UserGrid held;
    held.bpm = 120.0;
    main.shelf->userGrids[key] = held;
    auto first = trackResult(path, 120.0);
    first.user.bpm = 120.0000000005; // equal within 1e-9
    first.cueCount = 3;
    main.shelf->landed(first);
    EXPECT_EQ(main.shelf->results.at(path).cueCount, 3);

    // An answer for an older edit (121 BPM): grid and cues stay, the rest is new.
    auto older = trackResult(path, 121.0);
    older.user.bpm = 121.0;
    older.seconds = 321.0;
    older.barEnd = 99;
    older.cues.resize(5);
    jorv::ui::diag::file().deleteFile();
    main.shelf->landed(older);
    const auto& now = main.shelf->results.at(path);
    EXPECT_EQ(now.bpm, 120.0);
    EXPECT_TRUE(now.cues.empty());
    EXPECT_EQ(now.barEnd, 0);
    EXPECT_EQ(now.seconds, 321.0);
    EXPECT_TRUE(log().contains("track: an answer for an older GRID edit, its grid not taken"));
    EXPECT_FALSE(log().contains("track: song.wav")) << "nothing else is said of the song";

    // Grids renumbered by the cache replace the players' grid, which then matches.
    jorv::ui::tracks::UserGrid old;
    old.numbering = 1;
    old.cues[0] = 2;
    main.shelf->userGrids[key] = old;
    auto renumbered = trackResult(path, 126.0);
    renumbered.user.cues[0] = 6;
    main.shelf->landed(renumbered);
    EXPECT_EQ(main.shelf->userGrids[key].cues[0], 6);
    EXPECT_EQ(main.shelf->results.at(path).bpm, 126.0) << "landed normally";
    EXPECT_TRUE(
        log().contains("track: the player's cues on " + juce::String(key) + " renumbered from the song's start"));

    // Why a song was not analysed.
    struct Why {
        double seconds;
        const char* text;
    };
    for (const Why w : {Why {2400.0, "not analysed (40 min, a mix)"}, Why {1250.0, "not analysed (20.8333 min, a mix)"},
             Why {300.0, "not analysed (could not decode)"}}) {
        Result r;
        r.path = "/music/mix.wav";
        r.asTrack = true;
        r.notAnalysed = true;
        r.seconds = w.seconds;
        main.shelf->landed(r);
        EXPECT_TRUE(log().contains(juce::String(juce::CharPointer_UTF8("track: mix.wav \xc2\xb7 ")) + w.text))
            << w.text;
    }
}

TEST_F(MainComponentTracksTest, LibraryRowsTakeLengthsWordsAndTempiByTheirSources)
{
    MainComponent main(rig);
    using jorv::library::Source;
    struct Case {
        const char* name;
        double seconds;
        int word;
        std::optional<int> storedBpm;
        Source bpmSource;
        float bpmConfidence;
        std::optional<float> wantSeconds;
        std::optional<int> wantBpm;
    };
    const std::vector<Case> cases {
        {"exactly a minute: no length", 60.0, 0, std::nullopt, Source::Default, 0.0f, std::nullopt, 128},
        {"just over: a length", 60.5, 0, std::nullopt, Source::Default, 0.0f, 60.5f, 128},
        {"the user's tempo stays", 90.0, 0, 100, Source::User, 1.0f, 90.0f, 100},
        {"a file name's 0.8 gives way", 90.0, 0, 100, Source::Filename, 0.8f, 90.0f, 128},
        {"a sure folder tempo stays", 90.0, 0, 100, Source::Folder, 0.95f, 90.0f, 100},
    };
    std::vector<jorv::library::SampleTags> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        jorv::library::SampleTags row;
        row.path = "/lib/" + std::to_string(i) + ".wav";
        if (cases[i].storedBpm)
            row.bpm.set(*cases[i].storedBpm, cases[i].bpmConfidence, cases[i].bpmSource);
        rows.push_back(row);
    }
    main.tagLibrary.store.merge(rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Result r = trackResult("/lib/" + std::to_string(i) + ".wav", 127.6);
        r.key.clear();
        r.seconds = cases[i].seconds;
        r.tempoConfidence = 0.8;
        main.shelf->landed(r);
    }
    main.shelf->flushRows();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto* row = main.tagLibrary.store.find("/lib/" + std::to_string(i) + ".wav");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->seconds.value, cases[i].wantSeconds) << cases[i].name;
        EXPECT_EQ(row->bpm.value, cases[i].wantBpm) << cases[i].name;
    }

    // A word from the player is the user's; 25 changed rows flush at the 25th.
    std::vector<jorv::library::SampleTags> many(25);
    for (int i = 0; i < 25; ++i)
        many[static_cast<std::size_t>(i)].path = "/many/" + std::to_string(i) + ".wav";
    main.tagLibrary.store.merge(many);
    for (int i = 0; i < 25; ++i) {
        Result r;
        r.path = "/many/" + std::to_string(i) + ".wav";
        r.word = 2;
        main.shelf->landed(r);
        EXPECT_EQ(main.shelf->pendingRows.size(), i < 24 ? static_cast<std::size_t>(i + 1) : 0u) << i;
    }
    const auto* row = main.tagLibrary.store.find("/many/3.wav");
    ASSERT_TRUE(row->play_as.known());
    EXPECT_EQ(*row->play_as.value, jorv::library::PlayAs::Sample);
    EXPECT_EQ(row->play_as.source, Source::User);
}

} // namespace
} // namespace maintracks_test
