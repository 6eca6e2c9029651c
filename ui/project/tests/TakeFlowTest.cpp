// The recording on a rig without a window, its dialogs scripted: a take is written to the
// takes folder and lands as its player's loop, and one that could not be written says why,
// lands all the same and is named when the project is saved; the master record button starts,
// stops or says why it could not; finished recordings that hold nothing are removed, the
// others offered one by one in the save dialog and deleted only on "Discard"; an MP3 export
// runs beside the interface and removes the recording once the MP3 is whole; at quit the
// takes nobody saved go to the takes folder.
#include "ui/project/tests/ProjectRig.h"

#include "app/GeneralPrefs.h"
#include "app/TempFiles.h"
#include "app/Theme.h"

namespace {

using jorv::Rig;
using jorv::ui::test::ProjectRig;

class TakeFlowTest : public ::testing::Test, protected ProjectRig {
protected:
    juce::File textFile(const juce::String& name, const juce::String& text = "RIFF....WAVE")
    {
        const juce::File f = file(name);
        f.replaceWithText(text);
        return f;
    }
};

TEST_F(TakeFlowTest, TakesAreWrittenAndLandAndAnUnwrittenOneSaysWhy)
{
    std::vector<float> left(4800, 0.25f), right(4800, -0.25f);
    takes.landTake(16, left, right, 0);
    const juce::String name = book.sampleNames[16];
    EXPECT_TRUE(name.startsWith("take ")) << name;
    EXPECT_TRUE(book.samplePaths[16].contains("Takes"));
    EXPECT_TRUE(juce::File(book.samplePaths[16]).existsAsFile());
    EXPECT_EQ(player(16).mode.get(), 0);
    EXPECT_TRUE(log().contains("take: strip 17 written to take "));

    const juce::File folder = jorv::ui::supportFolder().getChildFile("Takes");
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("in the way"));
    takes.landTake(3, left, right, 0);
    EXPECT_TRUE(
        status.text.startsWith(juce::String(juce::CharPointer_UTF8("take not saved \xe2\x80\x94 could not make "))));
    EXPECT_EQ(status.colour, theme::amber);
    EXPECT_TRUE(book.samplePaths[3].isEmpty());
    EXPECT_NE(book.samples[3], nullptr) << "it lands all the same";
    EXPECT_TRUE(log().contains("take: strip 4 NOT written -- could not make "));

    project.writeProject(file("with take.jorv"), {});
    EXPECT_EQ(status.text,
        juce::String(
            juce::CharPointer_UTF8("saved with take.jorv \xe2\x80\x94 player 4's take has no file and is not in it")));
    EXPECT_EQ(status.colour, theme::amber);
}

TEST_F(TakeFlowTest, ToggleStartsStopsOrLogsARefusal)
{
    rig.canRecord = false;
    takes.toggleMasterRecord();
    EXPECT_EQ(rig.starts, 0);

    rig.canRecord = true;
    rig.startSucceeds = false;
    takes.toggleMasterRecord();
    EXPECT_EQ(rig.starts, 1);
    EXPECT_TRUE(log().contains("bounce: start refused"));
    EXPECT_FALSE(takeHost.recordingShown);

    rig.startSucceeds = true;
    takes.toggleMasterRecord();
    EXPECT_TRUE(rig.recording);
    EXPECT_TRUE(takeHost.recordingShown);
    EXPECT_EQ(status.text, "recording the master");
    EXPECT_TRUE(log().contains("bounce: recording"));
    takes.toggleMasterRecord();
    EXPECT_FALSE(rig.recording);
    EXPECT_FALSE(takeHost.recordingShown);
    EXPECT_EQ(rig.stops, 1);
}

TEST_F(TakeFlowTest, OfferedTakesAreRemovedWrittenOrKept)
{
    // Holding nothing: removed.
    struct Unusable {
        juce::File file;
        double seconds;
    };
    const juce::File folder = file("folder");
    folder.createDirectory();
    for (const Unusable& u : {Unusable {juce::File(), 1.0}, Unusable {file("gone.wav"), 1.0}, Unusable {folder, 1.0},
             Unusable {textFile("zero.wav"), 0.0}}) {
        takes.offerMasterTake({u.file, u.seconds, 0.0, {}});
    }
    EXPECT_FALSE(file("zero.wav").exists());
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_TRUE(log().contains("bounce: nothing was recorded"));
    EXPECT_TRUE(dialogs.chooserTitles.empty());

    // No target: offered in the save dialog.
    dialogs.chooseResult = file("my take");
    takes.offerMasterTake({textFile("Jorv Studio master x.wav", "saved"), 2.0, 0.0, {}});
    ASSERT_EQ(dialogs.chooserTitles.size(), 1u);
    EXPECT_EQ(dialogs.chooserTitles[0], "Save the recording");
    EXPECT_TRUE(dialogs.chooserSaves[0]);
    EXPECT_EQ(file("my take.wav").loadFileAsString(), "saved");
    EXPECT_TRUE(log().contains("bounce: saved my take.wav"));

    // A target that cannot be written: the take stays where it is and the box says where.
    const juce::File nowhere = file("missing folder/out.wav");
    const juce::File take = textFile("Jorv Studio master y.wav", "y");
    takes.saveMasterTake({take, 1.0, 0.0, {}}, nowhere, false);
    EXPECT_TRUE(take.existsAsFile());
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0],
        "Could not save the recording: Could not write " + nowhere.getFullPathName() + "\n\nThe recording is still at "
            + take.getFullPathName());
}

TEST_F(TakeFlowTest, UnsavedTakesAreKeptAtQuit)
{
    const juce::File waiting = textFile("Jorv Studio master z.wav", "unsaved take");
    takes.masterTakes.push_back({file("gone.wav"), 1.0, 0.0, {}});
    takes.masterTakes.push_back({waiting, 2.0, 0.0, {}});
    takes.keepTakesAtQuit();
    const juce::File kept = jorv::ui::takesFolderToday().getChildFile(waiting.getFileName());
    EXPECT_EQ(kept.loadFileAsString(), "unsaved take");
    EXPECT_FALSE(waiting.exists());
    EXPECT_TRUE(log().contains("quit: master take kept at " + kept.getFullPathName()));
    EXPECT_EQ(log().indexOf("quit: master take kept"), log().lastIndexOf("quit: master take kept"))
        << "a take without its file is not named";
    EXPECT_TRUE(takes.masterTakes.empty());
}

TEST_F(TakeFlowTest, RecordingsAreOfferedInTurnAndDeletedOnlyOnDiscard)
{
    const auto take = [this](const juce::String& name) {
        Rig::MasterTake t;
        t.file = wav(name, 48000);
        t.seconds = 1.0;
        return t;
    };
    auto& d = dialogs;
    d.chooseResult = juce::File(); // the first dialog is cancelled
    d.discardAnswers = {false}; // ... and the question dismissed: offered again, cancelled again
    takes.offerMasterTake(take("one.wav"));
    EXPECT_EQ(d.chooserTitles.size(), 2u);
    EXPECT_EQ(d.discardsAsked, 2);
    EXPECT_TRUE(file("one.wav").existsAsFile()) << "kept: only Discard deletes";
    takes.offerMasterTake(take("two.wav")); // waits behind the first
    EXPECT_EQ(d.chooserTitles.size(), 2u);
    EXPECT_EQ(takes.masterTakes.size(), 2u);

    takes.offeringTake = false; // the question is answered now: Discard
    d.discardAnswers = {true};
    takes.nextMasterTake();
    EXPECT_FALSE(file("one.wav").exists());
    EXPECT_EQ(status.text, "recording discarded");
    EXPECT_EQ(takes.masterTakes.size(), 1u);
    EXPECT_EQ(takes.masterTakes.front().file, file("two.wav")) << "the next in turn";

    d.chooseResult = file("out/first mix");
    ASSERT_TRUE(file("out").createDirectory().wasOk());
    d.discardAnswers = {};
    takes.offeringTake = false;
    takes.nextMasterTake();
    EXPECT_TRUE(file("out/first mix.wav").existsAsFile());
    EXPECT_FALSE(file("two.wav").exists());
    EXPECT_EQ(status.text, "saved first mix.wav");
    EXPECT_EQ(jorv::ui::GeneralPrefs::current().bounceFolder, file("out").getFullPathName());
    EXPECT_TRUE(takes.masterTakes.empty());
}

TEST_F(TakeFlowTest, AnMp3ExportRunsBesideTheInterface)
{
    if (!jorv::ui::mp3::available())
        GTEST_SKIP() << "no MP3 encoder on this machine";
    auto& prefs = jorv::ui::GeneralPrefs::current();
    prefs.bounceMp3 = true;
    Rig::MasterTake t;
    t.file = wav("take.wav", 96000);
    t.seconds = 2.0;
    dialogs.chooseResult = file("mix");
    takes.offerMasterTake(t);
    EXPECT_TRUE(dialogs.chooserStarts.back().getFileName().endsWith(".mp3"));
    ASSERT_TRUE(pumpUntil([this] { return status.text == "saved mix.mp3"; }, 60000)) << status.text;
    EXPECT_TRUE(file("mix.mp3").existsAsFile());
    EXPECT_FALSE(file("take.wav").exists()) << "the recording goes once the MP3 is whole";
    EXPECT_TRUE(log().contains("bounce: saved mix.mp3"));
    prefs.bounceMp3 = false;
}

} // namespace
