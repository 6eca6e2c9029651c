// The tag library keeps the rows, the user's words, the recent samples and the library folders
// in four files of the support folder. These tests prove that each file loads on its own (no
// "tags.csv" loses no words, recent samples or folders), that start-up refreshes stale rows and
// saves once while keeping what the user set, that saves replace files whole and delete empty
// ones, that an import reads only a plain file of a sane size and lists the folders of its rows
// without walking them, and that a snapshot holds still while the live store changes.
#include "services/library/TagLibrary.h"

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/RowGuess.h"
#include "tests/support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace lib = jorv::library;
namespace fs = std::filesystem;
using jorv::ui::TagLibrary;
using Strings = std::vector<std::string>;

class TagLibraryTest : public ::testing::Test {
protected:
    TagLibraryTest()
    {
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
            xdg_ = xdg;
        ::unsetenv("XDG_CONFIG_HOME"); // the diagnostics log stays inside the test's home
    }
    ~TagLibraryTest() override
    {
        if (!xdg_.empty())
            ::setenv("XDG_CONFIG_HOME", xdg_.c_str(), 1);
    }

    jorv::test::ScopedHome home;
    jorv::test::TempDir support;
    std::string xdg_;

    juce::File folder() const { return juce::File(juce::String(support.path().string())); }
    fs::path file(const char* name) const { return support / name; }
    std::string home_() const { return home.home().getFullPathName().toStdString(); }

    // Writes bytes exactly as given (no line-end conversion).
    void put(const char* name, const std::string& bytes) const { std::ofstream(file(name), std::ios::binary) << bytes; }
    std::string raw(const char* name) const { return lib::readTextFile(file(name)).value_or("<missing>"); }
    bool exists(const char* name) const { return fs::exists(file(name)); }

    static std::string csvOf(const std::vector<lib::SampleTags>& rows)
    {
        lib::TagStore s;
        s.merge(rows);
        return s.toCsv();
    }
};

lib::SampleTags guessed(const std::string& path)
{
    return lib::analyzePath(path);
}

lib::UserVocab mellotronVocab()
{
    lib::UserVocab v;
    EXPECT_EQ(v.add(lib::UserInstrument {"mellotron", 12, {"mtron"}}), "");
    lib::Concept sunday;
    sunday.name = "sunday";
    sunday.genre = "soul";
    EXPECT_EQ(v.add(sunday), "");
    return v;
}

TEST_F(TagLibraryTest, DefaultLibraryLivesInTheProgramsSupportFolder)
{
    EXPECT_EQ(TagLibrary().supportFolder(), jorv::ui::productSupportFolder("Jorv Studio"));
    const TagLibrary fresh(folder());
    EXPECT_TRUE(fresh.store.rows.empty());
    EXPECT_TRUE(fresh.folders.empty());
    EXPECT_TRUE(fresh.vocab.empty());
    EXPECT_TRUE(fresh.recent.paths.empty());
}

// Without "tags.csv" the other three files still load, so the next save keeps them.
TEST_F(TagLibraryTest, EachFileLoadsOnItsOwnWithoutTheLibraryFile)
{
    put(lib::kVocabFileName, mellotronVocab().toText());
    put(lib::kRecentFileName, "/s/a.wav\r\n/s/b.wav\r\n");
    put(lib::kFoldersFileName, "/Volumes/Packs\r\n");

    TagLibrary library(folder());
    library.load();
    EXPECT_TRUE(library.store.rows.empty());
    EXPECT_EQ(library.vocab, mellotronVocab());
    EXPECT_EQ(std::vector<std::string>(library.recent.paths.begin(), library.recent.paths.end()),
        (Strings {"/s/a.wav", "/s/b.wav"}));
    EXPECT_EQ(library.folderPaths(), Strings {"/Volumes/Packs"});
    EXPECT_FALSE(exists(lib::kTagsFileName)) << "nothing to refresh, nothing written";

    // A word added now is saved beside the words read, not instead of them.
    lib::Concept late;
    late.name = "late";
    late.bpmHi = 90;
    ASSERT_EQ(library.vocab.add(late), "");
    ASSERT_TRUE(library.saveVocab());
    TagLibrary again(folder());
    again.load();
    EXPECT_EQ(again.vocab.instruments.size(), 1u);
    EXPECT_EQ(again.vocab.concepts.size(), 2u);

    // Each loader empties its member first, whatever was there.
    fs::remove(file(lib::kRecentFileName));
    again.loadRecent();
    EXPECT_TRUE(again.recent.paths.empty());
    fs::remove(file(lib::kVocabFileName));
    fs::create_directory(file(lib::kVocabFileName)); // a folder is no file
    again.loadVocab();
    EXPECT_TRUE(again.vocab.empty());
}

TEST_F(TagLibraryTest, StartUpRefreshesStaleRowsOnceAndKeepsWhatTheUserSet)
{
    const std::string home = home_();
    // A row saved before the name rules knew better: no instrument, and a genre the user set.
    lib::SampleTags stale;
    stale.path = home + "/Samples/Pack/Mellotron Kick 01.wav";
    stale.genre.set("techno", 1.0f, lib::Source::User);
    stale.kind.set(lib::Kind::Loop, 1.0f, lib::Source::User);
    const lib::SampleTags fresh = guessed(home + "/Samples/Pack/Snare 02.wav");
    put(lib::kTagsFileName, csvOf({stale, fresh})); // LF only: a rewrite shows as CR LF
    put(lib::kVocabFileName, mellotronVocab().toText());
    put(lib::kFoldersFileName, home + "/Samples/Pack\n");

    TagLibrary library(folder());
    library.load();
    ASSERT_EQ(library.store.rows.size(), 2u);
    const lib::SampleTags& row = library.store.rows[0];
    EXPECT_EQ(row.instrument.value, 0) << "the name rules now read the kick";
    EXPECT_EQ(row.genre.value, "techno");
    EXPECT_EQ(row.genre.source, lib::Source::User);
    EXPECT_EQ(row.kind.value, lib::Kind::Loop);
    EXPECT_EQ(library.store.rows[1], lib::TagStore::fromCsv(csvOf({fresh})).rows[0]);
    const std::string saved = raw(lib::kTagsFileName);
    EXPECT_NE(saved.find("\r\n"), std::string::npos) << "refreshed rows are saved";
    EXPECT_EQ(lib::TagStore::fromCsv(saved).rows, library.store.rows);
    EXPECT_FALSE(exists("tags.csv.writing"));

    // The next start has nothing to refresh and writes nothing.
    put(lib::kTagsFileName, library.store.toCsv());
    TagLibrary next(folder());
    next.load();
    EXPECT_EQ(next.store.rows, library.store.rows);
    EXPECT_EQ(raw(lib::kTagsFileName).find('\r'), std::string::npos);
    EXPECT_EQ(raw(lib::kFoldersFileName), home + "/Samples/Pack\n") << "no orphans: the folder list is not rewritten";
}

TEST_F(TagLibraryTest, SaveReplacesTheLibraryFileWholeAndKeepsItWhenTheWriteFails)
{
    TagLibrary library(folder().getChildFile("Jorv Studio")); // created by the save
    library.store.merge({guessed("/s/Kick 1.wav"), guessed("/s/Bass Loop 120 Am.wav")});
    ASSERT_TRUE(library.save());
    const fs::path saved = support / "Jorv Studio" / lib::kTagsFileName;
    EXPECT_EQ(lib::TagStore::fromCsv(lib::readTextFile(saved).value()).rows, library.store.rows);
    EXPECT_FALSE(fs::exists(support / "Jorv Studio" / "tags.csv.writing"));
    EXPECT_EQ(lib::readTextFile(saved)->find("play_as\r\n"), lib::readTextFile(saved)->find("\r\n") - 7);

    // A folder in the way of the writing file: false, and the previous file stays.
    fs::create_directory(support / "Jorv Studio" / "tags.csv.writing");
    library.store.clear();
    EXPECT_FALSE(library.save());
    EXPECT_EQ(lib::TagStore::fromCsv(lib::readTextFile(saved).value()).rows.size(), 2u);
}

// A library file that is there but cannot be read is not saved over: the next save would
// otherwise replace the user's whole library with whatever was added since.
TEST_F(TagLibraryTest, UnreadableLibraryFileIsNotSavedOver)
{
    // A file that is there and that no one can read, root included.
    jorv::test::UnreadableFile unreadable(file(lib::kTagsFileName));
    ASSERT_TRUE(unreadable.ok());
    TagLibrary library(folder());
    library.load();
    EXPECT_TRUE(library.store.rows.empty());
    library.store.merge({guessed("/s/New.wav")});
    EXPECT_FALSE(library.save());
    EXPECT_TRUE(unreadable.stillThere()) << "the library file was saved over";
    EXPECT_NE(jorv::ui::diag::readAll().indexOf("library: could not read"), -1);

    // Once the file reads again, its rows load and the guard is lifted.
    unreadable.remove();
    const std::string text = csvOf({guessed("/s/Kick 1.wav")});
    put(lib::kTagsFileName, text);
    library.load();
    EXPECT_EQ(library.store.rows.size(), 1u);
    EXPECT_TRUE(library.save()) << "a load that reads the file lifts the guard";
}

TEST_F(TagLibraryTest, EmptyRingVocabularyAndFolderListDeleteTheirFiles)
{
    TagLibrary library(folder());
    library.recent.record("/s/a.wav");
    library.vocab = mellotronVocab();
    library.folders.emplace_back("/Volumes/Packs");
    ASSERT_TRUE(library.saveRecent());
    ASSERT_TRUE(library.saveVocab());
    library.saveFolders();
    EXPECT_EQ(raw(lib::kRecentFileName), "/s/a.wav\r\n");
    EXPECT_EQ(raw(lib::kFoldersFileName), "/Volumes/Packs\r\n");
    EXPECT_NE(raw(lib::kVocabFileName).find("this file.\r\n"), std::string::npos);

    library.recent = {};
    library.vocab = {};
    library.folders.clear();
    EXPECT_TRUE(library.saveRecent());
    EXPECT_TRUE(library.saveVocab());
    library.saveFolders();
    EXPECT_FALSE(exists(lib::kRecentFileName));
    EXPECT_FALSE(exists(lib::kVocabFileName));
    EXPECT_FALSE(exists(lib::kFoldersFileName));
    EXPECT_TRUE(library.saveRecent()) << "already absent";

    fs::create_directory(file(lib::kRecentFileName));
    EXPECT_FALSE(library.saveRecent()) << "a folder where the file goes cannot be deleted as a file";
}

TEST_F(TagLibraryTest, FolderListReadsTrimmedPathsAndSkipsBlankLines)
{
    put(lib::kFoldersFileName, "  /Volumes/A Pack  \r\n\n   \r\t\r/Users/me/B\r/Users/me/B\n relative/c \n/last");
    TagLibrary library(folder());
    library.loadFolders();
    EXPECT_EQ(library.folderPaths(), (Strings {"/Volumes/A Pack", "/Users/me/B", "/Users/me/B", "/last"}))
        << "paths are neither tested for existence nor de-duplicated; a relative line names nothing";
}

TEST_F(TagLibraryTest, FolderLinesThatAreNotUtf8AreLeftOut)
{
    // A Latin-1 name from another system and a damaged one: 0xE9 and 0x8D are no UTF-8 of
    // their own (read as characters they would end a line or be trimmed as a blank); an
    // overlong NUL would cut the line to "/Volumes/Pack". The lines round them read as they are.
    put(lib::kFoldersFileName,
        "/Volumes/Caf\xe9\n/Volumes/m\xc3\xbcller\r\n/home/me\x8d"
        "Samples/Pack\r\n/Volumes/Pack\xc0\x80s\n/Volumes/Last");
    TagLibrary library(folder());
    library.loadFolders();
    EXPECT_EQ(library.folderPaths(), (Strings {"/Volumes/m\xc3\xbcller", "/Volumes/Last"}));

    library.saveFolders();
    TagLibrary again(folder());
    again.loadFolders();
    EXPECT_EQ(again.folderPaths(), library.folderPaths()) << "the list reads back as it was saved";
}

TEST_F(TagLibraryTest, ForgettingAFolderMatchesItsPathExactlyAndKeepsTheRows)
{
    TagLibrary library(folder());
    library.folders = {juce::File("/Volumes/Packs"), juce::File("/Volumes/Other"), juce::File("/VOLUMES/packs")};
    library.store.merge({guessed("/Volumes/Packs/Kick.wav"), guessed("/Volumes/Packs/Sub/Snare.wav"),
        guessed("/Volumes/Packs 2/Hat.wav")});
    EXPECT_EQ(library.rowsUnder(juce::File("/Volumes/Packs")), 2);
    EXPECT_EQ(library.rowsUnder(juce::File("/volumes/packs")), 0) << "rows are counted case-sensitively";

    // Another letter case names another folder on this system: nothing goes, nothing is written.
    library.forgetFolder(juce::File("/volumes/PACKS"));
    EXPECT_EQ(library.folders.size(), 3u);
    EXPECT_FALSE(exists(lib::kFoldersFileName));

    library.forgetFolder(juce::File("/Volumes/Packs"));
    EXPECT_EQ(library.folderPaths(), (Strings {"/Volumes/Other", "/VOLUMES/packs"}));
    EXPECT_EQ(raw(lib::kFoldersFileName), "/Volumes/Other\r\n/VOLUMES/packs\r\n");
    EXPECT_EQ(library.store.rows.size(), 3u);

    fs::remove(file(lib::kFoldersFileName));
    library.forgetFolder(juce::File("/Volumes/None"));
    EXPECT_FALSE(exists(lib::kFoldersFileName)) << "nothing removed, nothing written";
}

TEST_F(TagLibraryTest, OrphanRowsGetFoldersTwoBelowHomeOrThreeBelowTheRoot)
{
    const std::string home = home_();
    TagLibrary library(folder());
    library.folders = {juce::File(juce::String(home + "/Listed"))};
    library.store.merge({
        guessed(home + "/Listed/Pack/Kick.wav"), // adopted already
        guessed(home + "/Music/Packs/A/Kick.wav"), guessed(home + "/Music/Packs/B/Snare.wav"),
        guessed(home + "/Downloads/x.wav"), guessed("/Volumes/Disk/Packs/A/k.wav"),
        guessed("/Volumes/Disk/Packs/B/s.wav"),
        guessed("C:\\S\\a.wav"), // another system's path: no folder here
        guessed("C:/S/Packs/a.wav"), guessed("Samples/Packs/Drums/k.wav"), // nor for a relative path
        guessed("/Volumes/Disk/Two\nLines/Pack/k.wav"), // nor for one the list cannot hold
        guessed("/Volumes//Other/./Pack/k.wav"), // nor for one no folder of the list would hold
        guessed("/Volumes/Caf\xe9/Pack/k.wav"), // nor for one that is not UTF-8
        guessed("/Volumes/Disk/Pack /k.wav"), // nor for one the list would read back trimmed
    });
    library.adoptOrphanFolders();
    const Strings adopted {home + "/Listed", home + "/Downloads", home + "/Music/Packs", "/Volumes/Disk/Packs"};
    EXPECT_EQ(library.folderPaths(), adopted);
    EXPECT_EQ(raw(lib::kFoldersFileName),
        home + "/Listed\r\n" + home + "/Downloads\r\n" + home + "/Music/Packs\r\n/Volumes/Disk/Packs\r\n");
    library.adoptOrphanFolders();
    EXPECT_EQ(library.folderPaths(), adopted) << "the next start adopts nothing more";

    // With every row under a listed folder nothing changes and nothing is written.
    TagLibrary tidy(folder());
    tidy.folders = {juce::File("/Volumes")};
    tidy.store.merge({guessed("/Volumes/Disk/a.wav")});
    fs::remove(file(lib::kFoldersFileName));
    tidy.adoptOrphanFolders();
    EXPECT_EQ(tidy.folders.size(), 1u);
    EXPECT_FALSE(exists(lib::kFoldersFileName));
}

TEST_F(TagLibraryTest, ImportRefusesWhatIsNoPlainLibraryFileAndWritesNothing)
{
    TagLibrary library(folder());
    const juce::File inbox = folder().getChildFile("inbox");
    ASSERT_TRUE(inbox.createDirectory().wasOk());
    const juce::File fifo = inbox.getChildFile("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::File huge = inbox.getChildFile("huge.csv");
    {
        std::ofstream(huge.getFullPathName().toStdString(), std::ios::binary) << csvOf({guessed("/s/Kick.wav")});
    }
    fs::resize_file(huge.getFullPathName().toStdString(), TagLibrary::kImportLimitBytes + 1); // sparse: no disk used

    const struct {
        juce::File file;
        const char* why;
    } refused[] = {
        {juce::File(), "no path"},
        {inbox.getChildFile("missing.csv"), "missing"},
        {inbox, "a folder"},
        {fifo, "a pipe, which could feed the reader without end"},
        {huge, "larger than the cap"},
        {juce::File("/dev/zero"), "a device"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(library.import(c.file), -1) << c.why;
        EXPECT_TRUE(library.store.rows.empty()) << c.why;
    }
    EXPECT_FALSE(exists(lib::kTagsFileName));
    EXPECT_FALSE(exists(lib::kFoldersFileName));
}

TEST_F(TagLibraryTest, ImportMergesListsTheFoldersOfItsRowsAndWalksNone)
{
    // The folder the imported rows name exists and holds other samples: they stay unknown.
    const juce::File pack = folder().getChildFile("elsewhere/Disk/Packs/Drums");
    ASSERT_TRUE(pack.createDirectory().wasOk());
    ASSERT_TRUE(pack.getChildFile("Unlisted Clap.wav").replaceWithText("RIFF"));
    const std::string packPath = pack.getFullPathName().toStdString();
    const std::string kick = packPath + "/Kick 1.wav";

    TagLibrary library(folder());
    lib::SampleTags mine = guessed(kick);
    mine.genre.set("techno", 1.0f, lib::Source::User);
    library.store.merge({mine});
    ASSERT_TRUE(library.save());

    const juce::File other = folder().getChildFile("other.csv");
    lib::SampleTags theirs = guessed(kick);
    theirs.genre.set("house", 0.8f, lib::Source::Ai);
    ASSERT_TRUE(other.replaceWithText(csvOf({theirs, guessed(packPath + "/Snare 1.wav")})));
    EXPECT_EQ(library.import(other), 1);
    ASSERT_EQ(library.store.rows.size(), 2u) << "the folder is listed, not walked";
    EXPECT_EQ(library.store.find(kick)->genre.value, "techno") << "what the user set survives an import";
    EXPECT_EQ(library.store.find(packPath + "/Unlisted Clap.wav"), nullptr);
    EXPECT_EQ(lib::TagStore::fromCsv(raw(lib::kTagsFileName)).rows.size(), 2u);
    ASSERT_EQ(library.folders.size(), 1u);
    EXPECT_EQ(lib::TagStore::fromCsv(raw(lib::kTagsFileName)).rows, library.store.rows);
    const std::string adopted = library.folderPaths()[0];
    EXPECT_TRUE(packPath.starts_with(adopted)) << adopted;
    EXPECT_EQ(raw(lib::kFoldersFileName), adopted + "\r\n");

    // Known paths add nothing, but the library is still saved and orphans adopted.
    fs::remove(file(lib::kTagsFileName));
    library.folders.clear();
    EXPECT_EQ(library.import(other), 0);
    EXPECT_TRUE(exists(lib::kTagsFileName));
    EXPECT_EQ(library.folderPaths(), Strings {adopted});

    // A file of another kind is read as well as it can be: no rows.
    const juce::File text = folder().getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("just words\nnothing more"));
    EXPECT_EQ(library.import(text), 0);
    EXPECT_EQ(library.store.rows.size(), 2u);
}

TEST_F(TagLibraryTest, ImportSaysWhetherTagsCsvWasWritten)
{
    TagLibrary library(folder());
    const juce::File other = folder().getChildFile("other.csv");
    ASSERT_TRUE(other.replaceWithText(csvOf({guessed("/s/Kick.wav")})));
    bool written = false;
    EXPECT_EQ(library.import(other, &written), 1);
    EXPECT_TRUE(written);

    // A folder in the way of "tags.csv": the rows are merged in memory, the write fails.
    fs::remove(file(lib::kTagsFileName));
    ASSERT_TRUE(folder().getChildFile(lib::kTagsFileName).getChildFile("in-the-way").create().wasOk());
    ASSERT_TRUE(other.replaceWithText(csvOf({guessed("/s/Snare.wav")})));
    EXPECT_EQ(library.import(other, &written), 1);
    EXPECT_FALSE(written);
    EXPECT_EQ(library.store.rows.size(), 2u);
}

TEST_F(TagLibraryTest, ApplyingTheVocabularyAddsAndPrunesButKeepsWhatTheUserSet)
{
    TagLibrary library(folder());
    library.vocab = mellotronVocab();
    library.store.merge({guessed("/s/Keys/Mellotron Flutes.wav"), guessed("/s/Keys/Mtron Strings.wav"),
        guessed("/s/Sunday/Rhodes.wav"), guessed("/s/Other/Piano.wav")});
    EXPECT_EQ(library.applyVocabToRows(), 3);
    EXPECT_EQ(library.store.rows[0].user_instrument.value, "mellotron");
    EXPECT_EQ(library.store.rows[1].user_instrument.value, "mellotron");
    EXPECT_EQ(library.store.rows[2].genre.value, "soul");
    const lib::TagStore saved = lib::TagStore::fromCsv(raw(lib::kTagsFileName));
    ASSERT_EQ(saved.rows.size(), 4u);
    EXPECT_EQ(saved.rows[1].user_instrument.value, "mellotron");
    EXPECT_EQ(saved.rows[2].genre.value, "soul");
    EXPECT_EQ(library.applyVocabToRows(), 0) << "nothing left to change";

    // The user sets one row's instrument by hand, then removes the word from the vocabulary.
    library.store.rows[1].user_instrument.set("mellotron", 1.0f, lib::Source::User);
    ASSERT_TRUE(library.vocab.remove("mellotron"));
    fs::remove(file(lib::kTagsFileName));
    EXPECT_EQ(library.applyVocabToRows(), 2) << "the hand-set row still counts as changed";
    EXPECT_FALSE(library.store.rows[0].user_instrument.known());
    EXPECT_EQ(library.store.rows[1].user_instrument.value, "mellotron") << "the merge keeps what the user set";
    EXPECT_TRUE(exists(lib::kTagsFileName));
}

TEST_F(TagLibraryTest, SnapshotHoldsStillWhileTheLiveLibraryChanges)
{
    TagLibrary library(folder());
    library.store.merge({guessed("/s/Kick 1.wav"), guessed("/s/Snare 1.wav")});
    library.recent.record("/s/Kick 1.wav");
    library.vocab = mellotronVocab();

    const lib::LibrarySnapshot snap = library.snapshot();
    const lib::SampleTags* kick = snap.tags().find("/s/Kick 1.wav");
    ASSERT_NE(kick, nullptr);

    // Enough new rows to move the live rows elsewhere in memory, a row removed, a word dropped.
    std::vector<lib::SampleTags> more;
    for (int i = 0; i < 5000; ++i)
        more.push_back(guessed("/s/more/Hat " + std::to_string(i) + ".wav"));
    library.store.merge(std::move(more));
    library.store.removeUnder("/s/more");
    library.store.merge({guessed("/t/Clap.wav")});
    library.recent.record("/t/Clap.wav");
    library.vocab.remove("mellotron");

    EXPECT_EQ(snap.tags().rows.size(), 2u);
    EXPECT_EQ(snap.tags().find("/s/Kick 1.wav"), kick) << "pointers into the snapshot stay valid";
    EXPECT_EQ(kick->path, "/s/Kick 1.wav");
    EXPECT_EQ(snap.recent.paths.size(), 1u);
    EXPECT_EQ(snap.vocab, mellotronVocab());
    EXPECT_EQ(library.snapshot().tags().rows.size(), 3u);
}

} // namespace
