// Everything the program keeps of the user's in the support folder (the log, the settings
// files, the recent list, the library's files, the hearing cache, the stores, the autosave) is
// readable by the user alone: each file is 0600 after its first write and after a rewrite of a
// file an older version left open to others (0644), and the folder is 0700. These tests write
// each file through the program's own writer, so a writer that goes back to the framework's
// replace-with-text (files 0644 under the usual umask) is caught.
#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/InputMatrix.h"
#include "app/MidiMap.h"
#include "app/MidiMatrix.h"
#include "app/tests/TestHome.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/RowGuess.h"
#include "services/ai/AiConfig.h"
#include "services/ai/MasterListen.h"
#include "services/library/TagLibrary.h"
#include "services/project/Autosave.h"
#include "services/project/RecentProjects.h"
#include "ui/hub/Recovery.h"
#include "ui/library/SampleHearts.h"
#include "ui/strips/SynthPresetStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

namespace jorv::ui {
namespace {

namespace lib = jorv::library;

class PrivateFilesTest : public ::testing::Test {
protected:
    PrivateFilesTest()
        : umaskWas(::umask(022)) // a usual desktop's: what the framework makes is open to all
    {
    }
    ~PrivateFilesTest() override { ::umask(umaskWas); }

    jorv::test::ScopedHome home;
    mode_t umaskWas;
};

TEST_F(PrivateFilesTest, EverythingKeptOfTheUsersIsTheirsAlone)
{
    ASSERT_TRUE(makeSupportFolderPrivate());
    EXPECT_EQ(jorv::test::modeOf(supportFolder()), 0700u);

    TagLibrary library(supportFolder());
    struct Kept {
        juce::File file;
        std::function<bool()> write;
    };
    const Kept kept[] = {
        {diag::file(),
            [] {
                diag::log("project: saved");
                return true;
            }},
        {GeneralPrefs::file(),
            [] {
                GeneralPrefs p;
                p.shareArtist = "Me";
                return p.save();
            }},
        {InputMatrix::file(), [] { return InputMatrix().save(); }},
        {MidiMatrix::file(), [] { return MidiMatrix().save(); }},
        {MidiMap::file(),
            [] {
                MidiMap().save();
                return true;
            }},
        {AiConfig::file(),
            [] {
                AiConfig c;
                c.avoid_repeats = true;
                c.save();
                return true;
            }},
        {supportFolder().getChildFile("recent-projects.txt"),
            [this] {
                noteRecentProject(home.home().getChildFile("song.jorv"));
                return true;
            }},
        {supportFolder().getChildFile(lib::kTagsFileName),
            [&library] {
                library.store.merge({lib::analyzePath("/s/Kick 1.wav")});
                return library.save();
            }},
        {supportFolder().getChildFile(lib::kVocabFileName),
            [&library] {
                library.vocab = {};
                EXPECT_EQ(library.vocab.add(lib::UserInstrument {"mellotron", 12, {"mtron"}}), "");
                return library.saveVocab();
            }},
        {supportFolder().getChildFile(lib::kRecentFileName),
            [&library] {
                library.recent.record("/s/a.wav");
                return library.saveRecent();
            }},
        {supportFolder().getChildFile(lib::kFoldersFileName),
            [&library] {
                library.folders = {juce::File("/Volumes/Packs")};
                library.saveFolders();
                return true;
            }},
        {MasterListen::cacheFile("0123456789abcdef-v1"),
            [] {
                harmony::Hearing h;
                h.length = 2.0;
                return MasterListen::writeCache("0123456789abcdef-v1", h);
            }},
        {recovery::autosaveFile(),
            [] {
                static int n = 0;
                recovery::Autosave autosave;
                return autosave.offer("{\"n\": " + juce::String(++n) + "}", false)
                    == recovery::Autosave::Outcome::Written;
            }},
        {supportFolder().getChildFile("hearts.txt"),
            [] { return hearts::write(supportFolder().getChildFile("hearts.txt"), {"/s/a.wav"}); }},
        {supportFolder().getChildFile("Presets").getChildFile("MINE.jorvsynth"),
            [] {
                SynthPresetStore store(supportFolder().getChildFile("Presets"));
                juce::String error;
                return store.save("MINE", {}, error);
            }},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.file.getFullPathName());
        ASSERT_TRUE(k.write());
        ASSERT_TRUE(k.file.existsAsFile());
        EXPECT_EQ(jorv::test::modeOf(k.file), 0600u) << "after the first write";
        ASSERT_EQ(::chmod(k.file.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_TRUE(k.write());
        EXPECT_EQ(jorv::test::modeOf(k.file), 0600u) << "after rewriting a file that was 0644";
    }
}

} // namespace
} // namespace jorv::ui
