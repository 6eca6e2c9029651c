// The track shelf without a window: these tests prove that song folders are added, replaced,
// selected and forgotten by the platform's rule for paths (case counts) and saved with CR LF
// for the next start to read; that the pass decides once, after 95 polls and not while the
// kinds pass runs, whether it reads folders (JORV_TRACK_PASS, never in a plug-in); and that
// landing a result keeps the latest per song, refuses an answer to an older GRID edit, logs
// why a song was not analysed, and updates library rows by the rules of their sources, in
// batches of 25.
#include "ui/tracks/tests/DeckRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace trackshelf_test {
namespace {

using jorv::ui::test::DeckRig;
using jorv::ui::test::keptTrack;
using Result = jorv::ui::TrackPass::Result;

struct Music {
    jorv::test::TempDir dir;

    juce::File folder(const std::string& name) const
    {
        const auto p = dir / name;
        std::filesystem::create_directories(p);
        return juce::File(juce::String(p.string()));
    }
};

TEST(TrackShelfTest, SongFoldersFollowThePlatformsRuleForPaths)
{
    DeckRig r;
    Music music;
    auto& shelf = r.shelf;
    const auto upper = music.folder("Songs");
    const auto lower = music.folder("songs");
    const auto inner = music.folder("Songs/inner");
    shelf.addFolder(upper);
    shelf.addFolder(lower);
    EXPECT_EQ(shelf.folders, (std::vector<juce::File> {upper, lower})) << "two folders on this system";
    shelf.addFolder(inner);
    EXPECT_EQ(shelf.folders.size(), 2u) << "a folder inside a listed one adds nothing";
    EXPECT_EQ(r.shelfHost.tracksPanel.selectedFolder, inner) << "... and is selected";
    shelf.addFolder(juce::File(upper.getFullPathName() + "/missing"));
    EXPECT_EQ(shelf.folders.size(), 2u);

    shelf.forgetFolder(upper);
    EXPECT_EQ(shelf.folders, (std::vector<juce::File> {lower})) << "forgetting Songs keeps songs";
    const auto file = jorv::ui::supportFolder().getChildFile("track-folders.txt");
    EXPECT_EQ(file.loadFileAsString(), lower.getFullPathName() + "\r\n");

    // The parent of two listed folders replaces both.
    shelf.addFolder(music.folder("a/x"));
    shelf.addFolder(music.folder("a/y"));
    shelf.addFolder(music.folder("a"));
    EXPECT_EQ(shelf.folders, (std::vector<juce::File> {lower, music.folder("a")}));
    EXPECT_TRUE(r.log().contains("tracks view: add folder " + music.folder("a").getFullPathName()));

    // The list is read back at the next start.
    jorv::ui::TrackShelf again(jorv::ui::supportFolder(), r.book, r.shelfHost);
    again.readFolders();
    EXPECT_EQ(again.folders, shelf.folders);
}

TEST(TrackShelfTest, ThePassDecidesOnceWhetherItReadsFolders)
{
    struct Case {
        const char* value; // null: not set
        bool kindsRunning;
        bool plugin;
        bool on;
    };
    for (const Case c : {Case {"OFF", false, false, false}, Case {"Off", false, false, false},
             Case {"", false, false, true}, Case {"1", false, false, true}, Case {nullptr, false, false, true},
             Case {nullptr, false, true, false}, Case {nullptr, true, false, false}}) {
        if (c.value != nullptr)
            setenv("JORV_TRACK_PASS", c.value, 1);
        else
            unsetenv("JORV_TRACK_PASS");
        const std::string name = std::string(c.value ? c.value : "not set") + (c.plugin ? ", a plug-in" : "")
            + (c.kindsRunning ? ", the kinds pass running" : "");
        DeckRig r;
        r.shelfHost.kindsRunning = c.kindsRunning;
        r.shelfHost.plugin = c.plugin;
        for (int i = 0; i < 95; ++i)
            r.shelf.poll();
        EXPECT_FALSE(r.shelf.passDecided) << "the first 95 polls wait";
        r.shelf.poll();
        EXPECT_EQ(r.shelf.passDecided, !c.kindsRunning) << name;
        EXPECT_EQ(r.shelf.passOn, c.on) << name;
        EXPECT_EQ(r.shelf.pass.threadCount() > 0, c.on) << name;
    }
    unsetenv("JORV_TRACK_PASS");
}

TEST(TrackShelfTest, LandingKeepsTheLatestAndRefusesOlderGridAnswers)
{
    DeckRig r;
    auto& shelf = r.shelf;
    const std::string path = "/music/song.wav";
    const std::string key = jorv::ui::tracks::keyText(7, 7);

    // The players hold 120 BPM for the song; the earlier result has its grid.
    jorv::ui::tracks::UserGrid held;
    held.bpm = 120.0;
    shelf.userGrids[key] = held;
    auto first = keptTrack(path, 120.0);
    first.user.bpm = 120.0000000005; // equal within 1e-9
    first.cueCount = 3;
    shelf.landed(first);
    EXPECT_EQ(shelf.results.at(path).cueCount, 3);

    // An answer for an older edit (121 BPM): grid and cues stay, the rest is new.
    auto older = keptTrack(path, 121.0);
    older.user.bpm = 121.0;
    older.seconds = 321.0;
    older.barEnd = 99;
    older.cues.resize(5);
    jorv::ui::diag::file().deleteFile();
    shelf.landed(older);
    const auto& now = shelf.results.at(path);
    EXPECT_EQ(now.bpm, 120.0);
    EXPECT_TRUE(now.cues.empty());
    EXPECT_EQ(now.barEnd, 0);
    EXPECT_EQ(now.seconds, 321.0);
    EXPECT_TRUE(r.log().contains("track: an answer for an older GRID edit, its grid not taken"));
    EXPECT_FALSE(r.log().contains("track: song.wav")) << "nothing else is said of the song";

    // Grids renumbered by the cache replace the players' grid, which then matches.
    jorv::ui::tracks::UserGrid old;
    old.numbering = 1;
    old.cues[0] = 2;
    shelf.userGrids[key] = old;
    auto renumbered = keptTrack(path, 126.0);
    renumbered.user.cues[0] = 6;
    shelf.landed(renumbered);
    EXPECT_EQ(shelf.userGrids[key].cues[0], 6);
    EXPECT_EQ(shelf.results.at(path).bpm, 126.0) << "landed normally";
    EXPECT_TRUE(
        r.log().contains("track: the player's cues on " + juce::String(key) + " renumbered from the song's start"));

    // Why a song was not analysed.
    struct Why {
        double seconds;
        const char* text;
    };
    for (const Why w : {Why {2400.0, "not analysed (40 min, a mix)"}, Why {1250.0, "not analysed (20.8333 min, a mix)"},
             Why {300.0, "not analysed (could not decode)"}}) {
        Result mix;
        mix.path = "/music/mix.wav";
        mix.asTrack = true;
        mix.notAnalysed = true;
        mix.seconds = w.seconds;
        shelf.landed(mix);
        EXPECT_TRUE(r.log().contains(juce::String(juce::CharPointer_UTF8("track: mix.wav \xc2\xb7 ")) + w.text))
            << w.text;
    }
}

TEST(TrackShelfTest, LibraryRowsTakeLengthsWordsAndTempiByTheirSources)
{
    DeckRig r;
    auto& shelf = r.shelf;
    auto& store = r.shelfHost.rows;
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
    store.merge(rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Result result = keptTrack("/lib/" + std::to_string(i) + ".wav", 127.6);
        result.key.clear();
        result.seconds = cases[i].seconds;
        result.tempoConfidence = 0.8;
        shelf.landed(result);
    }
    shelf.flushRows();
    EXPECT_EQ(r.shelfHost.saves, 1) << "one batch, one save";
    EXPECT_EQ(r.shelfHost.changes, 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto* row = store.find("/lib/" + std::to_string(i) + ".wav");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->seconds.value, cases[i].wantSeconds) << cases[i].name;
        EXPECT_EQ(row->bpm.value, cases[i].wantBpm) << cases[i].name;
    }

    // A word from the player is the user's; 25 changed rows flush at the 25th.
    std::vector<jorv::library::SampleTags> many(25);
    for (int i = 0; i < 25; ++i)
        many[static_cast<std::size_t>(i)].path = "/many/" + std::to_string(i) + ".wav";
    store.merge(many);
    for (int i = 0; i < 25; ++i) {
        Result result;
        result.path = "/many/" + std::to_string(i) + ".wav";
        result.word = 2;
        shelf.landed(result);
        EXPECT_EQ(shelf.pendingRows.size(), i < 24 ? static_cast<std::size_t>(i + 1) : 0u) << i;
    }
    const auto* row = store.find("/many/3.wav");
    ASSERT_TRUE(row->play_as.known());
    EXPECT_EQ(*row->play_as.value, jorv::library::PlayAs::Sample);
    EXPECT_EQ(row->play_as.source, Source::User);
}

} // namespace
} // namespace trackshelf_test
