// The song folders' scan apart from the main window: these tests prove how file names are
// cleaned into titles and split into artist and title, how the song-folder file reads back,
// and that a scan lists only songs (by length, a sure loop guess or the user's word) with
// what the cache knows, opens headers only where it must, walks a link loop once and posts
// nothing when stopped.
#include "ui/tracks/TrackScan.h"

#include "app/Utf8Text.h"
#include "tests/support/AudioFixtures.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace trackscan_test {
namespace {

using jorv::ui::TrackCache;
namespace tracks = jorv::ui::tracks;

juce::File fileOf(const std::filesystem::path& p)
{
    return juce::File(juce::String(p.string()));
}

TEST(TrackScanTest, FileNamesCleanIntoTitles)
{
    struct Case {
        const char* name;
        const char* clean;
        const char* part;
    };
    for (const Case c : {
             Case {"01 - Artist - Song.mp3", "Artist - Song", "Song"},
             Case {"07) My_Track.wav", "My Track", ""},
             Case {"123 Song.wav", "123 Song", ""},
             Case {"1.wav", "1", ""},
             Case {"Mix.Part.One", "Mix.Part", ""},
             Case {".hidden", ".hidden", ""},
             Case {"song.backup123", "song.backup123", ""},
             Case {"Artist - ", "Artist -", ""},
             Case {" - Song", "- Song", ""},
             Case {"Band \xe2\x80\x93 Title.flac", "Band \xe2\x80\x93 Title", "Title"},
             Case {"  a   b  .wav", "a b", ""},
         }) {
        const auto [clean, part] = jorv::ui::deck::songTitle(c.name);
        EXPECT_EQ(clean, c.clean) << c.name;
        EXPECT_EQ(part, c.part) << c.name;
    }

    struct Row {
        const char* file;
        const char* artistTag;
        const char* titleTag;
        const char* title;
        const char* artist;
    };
    for (const Row r : {
             Row {"01 - Artist - Song.mp3", "", "", "Song", "Artist"},
             Row {"01 - Artist - Song.mp3", " Tagged ", "\t", "Song", "Tagged"},
             Row {"Band \xe2\x80\x93 Title.flac", "", "", "Title", "Band"},
             Row {"AB - C.wav", "", "", "C", "AB"},
             Row {"_.wav", "", "", "_.wav", ""},
             Row {"x.wav", "", "Named", "Named", ""},
         }) {
        const auto [title, artist] = tracks::nameRow(juce::String::fromUTF8(r.file), r.artistTag, r.titleTag);
        EXPECT_EQ(title, juce::String::fromUTF8(r.title)) << r.file;
        EXPECT_EQ(artist, juce::String::fromUTF8(r.artist)) << r.file;
    }
}

TEST(TrackScanTest, TheFolderListReadsBack)
{
    const std::vector<juce::File> folders {juce::File("/m/Songs"), juce::File("/m/songs")};
    const juce::String text = tracks::folderListText(folders);
    EXPECT_EQ(text, "/m/Songs\n/m/songs\n");
    EXPECT_EQ(tracks::readFolderList(text.toStdString()), folders);
    EXPECT_EQ(tracks::readFolderList("  /a  \r\n\r\n\t\rrelative/path\r/b\n/bad\xff\n"),
        (std::vector<juce::File> {juce::File("/a"), juce::File("/b")}));
    EXPECT_TRUE(tracks::readFolderList("").empty());
    EXPECT_EQ(tracks::sixDigits(1250.0 / 60.0), "20.8333");
    EXPECT_EQ(tracks::sixDigits(40.0), "40");
}

// Each hostile line alone in a file of exactly its bytes, between good ones: the line is
// dropped and the lines around it read. (Made text before the check, a line ending in a lead
// byte sent the framework's trim past the end of its block.)
TEST(TrackScanTest, TheFolderListDropsLinesThatAreNotPathText)
{
    const std::vector<juce::File> good {juce::File("/m/Songs"), juce::File(jorv::ui::fromUtf8("/m/Caf\xc3\xa9"))};
    for (const char* line : {"/a\xf0", "/a\xf0\x9f", "/ab\xe2", "\x80\x80", "  /b\xc0\xbc  ", "/c\xe0\x80\x80",
             "/d\xed\xa0\x80", "/e\xf4\x90\x80\x80", "/Caf\xe9", "/f\xc0\x80x", "\xef\xbb\xbf\xf0"}) {
        for (const std::string& text :
            {std::string(line), "/m/Songs\r\n" + std::string(line) + "\r\n/m/Caf\xc3\xa9\r\n"}) {
            const std::unique_ptr<char[]> block(new char[text.size()]);
            std::copy(text.begin(), text.end(), block.get());
            const auto read = tracks::readFolderList(std::string_view(block.get(), text.size()));
            EXPECT_EQ(read, text.size() == std::strlen(line) ? std::vector<juce::File>() : good) << line;
        }
    }
}

TEST(TrackScanTest, ScansListSongsWithWhatTheCacheKnows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::TempDir dir;
    TrackCache cache(fileOf(dir / "Tracks"));
    const auto root = dir / "songs";
    const auto write = [&](const std::filesystem::path& p, double seconds, double hz) {
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(jorv::test::writeWav(p, jorv::test::sine(hz, seconds, 8000, 0.1f), jorv::test::WavEncoding::pcm16));
    };
    write(root / "01 - Band - Long Song.wav", 70.0, 200.0);
    write(root / "sub" / "short.wav", 10.0, 300.0);
    write(root / "sub" / "short but a track.wav", 10.0, 400.0);
    write(root / "Loops" / "beat 124bpm.wav", 70.0, 500.0);
    std::filesystem::create_directory_symlink(root, root / "sub" / "again");

    // The cache knows one song's key, with an analysis, and another's word.
    const auto known = root / "01 - Band - Long Song.wav";
    const std::string key = TrackCache::keyOf(fileOf(known));
    cache.remember({known.string(), 0, 0, 70.0, key});
    jorv::track::TrackAnalysis a;
    a.bpm = 128.0;
    a.key.tonic = 2;
    a.key.minor = true;
    ASSERT_TRUE(cache.storeAnalysis(key, a));
    const auto word = root / "sub" / "short but a track.wav";
    const std::string wordKey = TrackCache::keyOf(fileOf(word));
    cache.remember({word.string(), 0, 0, 10.0, wordKey});
    jorv::ui::tracks::UserGrid g;
    g.playAs = 1;
    ASSERT_TRUE(cache.storeUser(wordKey, g));

    const auto out = tracks::scanSongs({fileOf(root)}, cache, [] { return false; });
    ASSERT_TRUE(out);
    EXPECT_EQ(out->audioFiles, 4) << "the link back up the tree is walked once";
    EXPECT_EQ(out->headersOpened, 4) << "WAV headers are always opened, for their tags";
    ASSERT_EQ(out->rows.size(), 2u);
    std::map<juce::String, jorv::ui::TracksPanel::Entry> rows;
    for (const auto& r : out->rows)
        rows[r.title] = r;
    ASSERT_TRUE(rows.count("Long Song"));
    EXPECT_EQ(rows["Long Song"].artist, "Band");
    EXPECT_EQ(rows["Long Song"].state, 1);
    EXPECT_EQ(rows["Long Song"].bpm, 128.0);
    EXPECT_EQ(rows["Long Song"].keyRoot, 2);
    EXPECT_NEAR(rows["Long Song"].seconds, 70.0, 0.01);
    EXPECT_EQ(rows["Long Song"].folder, juce::String(root.string()));
    ASSERT_TRUE(rows.count("short but a track"));
    EXPECT_EQ(rows["short but a track"].state, 0) << "a track not analysed yet";

    EXPECT_FALSE(tracks::scanSongs({fileOf(root)}, cache, [] { return true; })) << "a stopped scan lists nothing";
}

} // namespace
} // namespace trackscan_test
