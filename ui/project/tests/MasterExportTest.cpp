// Saving master recordings: the proposed name, folder and dialog title; the format a typed
// name asks for (".wav" always WAV, ".mp3" only with the encoder, no extension the dialog's
// format); the WAV move, which replaces an earlier file only with a whole new one and keeps the
// recording when it cannot; and the quit question's note on recordings not saved.
#include "ui/project/MasterExport.h"

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

namespace {

namespace bounce = jorv::ui::bounce;
using jorv::Rig;
using jorv::test::ScopedHome;

// Makes takes as small real files in the test's home folder. Each holds its own name as text, so a
// test can tell from the content which take ended up where.
class MasterExportTest : public ::testing::Test {
protected:
    ScopedHome home;
    juce::File file(const juce::String& name) { return home.home().getChildFile(name); }
    Rig::MasterTake take(const juce::String& name, double seconds = 2.0)
    {
        Rig::MasterTake t;
        t.file = file(name);
        t.file.replaceWithText("RIFF take " + name);
        t.seconds = seconds;
        return t;
    }
};

TEST_F(MasterExportTest, NameFolderAndTitle)
{
    const juce::Time at(2026, 11, 15, 14, 5, 33, 0, true); // 15 December 2026 (months from 0)
    // The name is the project's without its extension, then the date and the time without a colon.
    // An untitled project uses the application's name, and characters unfit for a file name are
    // dropped, so "a:b?" gives "ab".
    EXPECT_EQ(bounce::proposedName(juce::File("/music/My Song.jorv"), at, ".mp3"), "My Song 2026-12-15 1405.mp3");
    EXPECT_EQ(bounce::proposedName(juce::File(), at, ".wav"), "Jorv Studio 2026-12-15 1405.wav");
    EXPECT_EQ(bounce::proposedName(juce::File("/music/a:b?.jorv"), at, ".wav"), "ab 2026-12-15 1405.wav");

    const juce::File music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    EXPECT_EQ(bounce::proposedFolder(""), music);
    EXPECT_EQ(bounce::proposedFolder(file("gone").getFullPathName()), music) << "a folder that no longer exists";
    // A relative path falls back to the Music folder too; it is not resolved against the working
    // directory.
    EXPECT_EQ(bounce::proposedFolder("relative/folder"), music);
    EXPECT_EQ(bounce::proposedFolder(home.home().getFullPathName()), home.home());

    Rig::MasterTake t;
    EXPECT_EQ(bounce::dialogTitle(t), "Save the recording");
    t.reason = "the audio device changed";
    EXPECT_EQ(bounce::dialogTitle(t), "Save the recording (stopped: the audio device changed)");
    // The stop reason and the dropped time each add their own brackets, the reason first.
    t.droppedMs = 12.5;
    EXPECT_EQ(bounce::dialogTitle(t),
        "Save the recording (stopped: the audio device changed) (the disk fell behind: 12.5 ms missing)");
}

TEST_F(MasterExportTest, TheChosenNameDecidesTheFormat)
{
    struct Case {
        const char* chosen;
        bool proposedMp3;
        bool encoder;
        const char* file;
        bool asMp3;
    };
    // An unknown extension is replaced, not added to: "a.aiff" becomes "a.mp3" or "a.wav" by the
    // dialog's format. ".MP3" is matched in either case and written in lower case. Without the
    // encoder the extension changes along with the format, so an MP3 name never ends up on WAV
    // data.
    const Case cases[] = {
        {"/m/a.wav", true, true, "/m/a.wav", false}, // ".wav" is always WAV
        {"/m/a.mp3", false, true, "/m/a.mp3", true},
        {"/m/a.MP3", false, true, "/m/a.mp3", true},
        {"/m/a.mp3", true, false, "/m/a.wav", false}, // no encoder
        {"/m/a", true, true, "/m/a.mp3", true}, // no extension: the dialog's format
        {"/m/a", false, true, "/m/a.wav", false},
        {"/m/a.aiff", true, true, "/m/a.mp3", true},
        {"/m/a.aiff", false, true, "/m/a.wav", false},
    };
    for (const Case& c : cases) {
        const bounce::Destination d = bounce::destinationFor(juce::File(c.chosen), c.proposedMp3, c.encoder);
        EXPECT_EQ(d.file.getFullPathName(), c.file) << c.chosen;
        EXPECT_EQ(d.asMp3, c.asMp3) << c.chosen;
    }
}

TEST_F(MasterExportTest, UsableTakesAndTheirLogLine)
{
    Rig::MasterTake t = take("t.wav", 12.345);
    EXPECT_FALSE(bounce::unusable(t));
    EXPECT_EQ(bounce::takeLine(t), "bounce: take 12.35 s, dropped 0.0 ms");
    t.reason = "the audio device changed";
    // 3.25 is held exactly in binary, a tie that prints as 3.2, while 12.345 is stored slightly
    // above its written value and so prints as 12.35.
    t.droppedMs = 3.25;
    EXPECT_EQ(bounce::takeLine(t), "bounce: take 12.35 s, dropped 3.2 ms, stopped: the audio device changed");
    EXPECT_TRUE(bounce::unusable(Rig::MasterTake {}));
    EXPECT_TRUE(bounce::unusable(take("zero.wav", 0.0)));
    // A length alone is not enough: the file must exist.
    Rig::MasterTake gone;
    gone.file = file("gone.wav");
    gone.seconds = 1.0;
    EXPECT_TRUE(bounce::unusable(gone));
    Rig::MasterTake folder;
    // The path exists here, but a folder is no recording.
    folder.file = home.home();
    folder.seconds = 1.0;
    EXPECT_TRUE(bounce::unusable(folder));
}

TEST_F(MasterExportTest, TheWavMoveReplacesOnlyWithAWholeFile)
{
    const juce::File dest = file("out/song.wav");
    // The folder has to be there first, because saveWav does not make it; the missing folder
    // further down makes the save fail.
    ASSERT_TRUE(dest.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(dest.replaceWithText("earlier"));
    const Rig::MasterTake first = take("first.wav");
    EXPECT_TRUE(bounce::saveWav(first, dest));
    EXPECT_EQ(dest.loadFileAsString(), "RIFF take first.wav");
    // The take is moved, not copied, so its old place is empty after a successful save.
    EXPECT_FALSE(first.file.exists());

    // A destination that cannot be written: the recording stays where it was.
    const Rig::MasterTake second = take("second.wav");
    EXPECT_FALSE(bounce::saveWav(second, file("no/such/folder/x.wav")));
    // An existing folder as the destination must not be replaced by the file.
    EXPECT_FALSE(bounce::saveWav(second, home.home()));
    EXPECT_EQ(second.file.loadFileAsString(), "RIFF take second.wav");
    EXPECT_EQ(dest.loadFileAsString(), "RIFF take first.wav");
}

TEST_F(MasterExportTest, TheQuitNoteNamesWhatIsKept)
{
    // Only the path's text is used, so the folder need not exist.
    const juce::File takes("/home/u/.config/Jorv Studio/Takes/2026-01-02");
    // With nothing to keep the note is empty, and askInBox then adds no paragraph to the question.
    EXPECT_EQ(bounce::keptNote(false, 0, takes), "");
    EXPECT_EQ(bounce::keptNote(true, 0, takes),
        "The master recording still running is kept in /home/u/.config/Jorv Studio/Takes/2026-01-02.");
    EXPECT_EQ(bounce::keptNote(false, 1, takes),
        "1 recording not saved yet is kept in /home/u/.config/Jorv Studio/Takes/2026-01-02.");
    EXPECT_EQ(bounce::keptNote(false, 3, takes),
        "3 recordings not saved yet are kept in /home/u/.config/Jorv Studio/Takes/2026-01-02.");
    // A running recording and one waiting take are two things, so the verb turns plural although
    // each alone takes "is".
    EXPECT_EQ(bounce::keptNote(true, 1, takes),
        "The master recording still running and 1 recording not saved yet are kept in "
        "/home/u/.config/Jorv Studio/Takes/2026-01-02.");
}

} // namespace
