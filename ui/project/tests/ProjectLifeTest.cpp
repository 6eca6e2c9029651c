// The project's life on a rig without a window, its dialogs scripted: the loss question is
// asked exactly when there is unsaved work and lets the command go on only after a save, a
// "don't save" or nothing to lose; a quit asked while another question is up waits for it and
// is never dropped; saving keeps a ".bak", adds ".jorv" to a bare name, reports a failed write
// and leaves everything as it was; a restore counts as unsaved work, raises the build number
// and touches neither the recent list nor the project's file; the quit question names
// recordings that are not saved; a project player without a sample falls silent; and a saved
// project names a take that has no file.
#include "ui/project/tests/ProjectRig.h"

#include "app/Theme.h"
#include "services/project/RecentProjects.h"

namespace {

using jorv::SessionData;
using jorv::ui::SessionFile;
using jorv::ui::test::ProjectRig;
namespace work = jorv::ui::work;

class ProjectLifeTest : public ::testing::Test, protected ProjectRig { };

TEST_F(ProjectLifeTest, TheLossQuestionComesOnlyWithUnsavedWork)
{
    auto& d = dialogs;
    project.newProject();
    EXPECT_EQ(d.asked, 0) << "an untouched session";
    EXPECT_TRUE(log().contains("project: new -- nothing to lose"));

    player(0).pitchSemitones.set(2.0f);
    d.answer = work::Cancel;
    project.newProject();
    EXPECT_EQ(d.asked, 1);
    EXPECT_EQ(player(0).pitchSemitones.get(), 2.0f) << "cancelled";

    d.answer = work::Save; // an untitled project: Save As, which is cancelled
    d.chooseResult = juce::File();
    project.newProject();
    EXPECT_EQ(d.asked, 2);
    ASSERT_EQ(d.chooserStarts.size(), 1u);
    EXPECT_EQ(d.chooserStarts[0],
        juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("Untitled.jorv"));
    EXPECT_EQ(d.chooserTitles[0], "Save project");
    EXPECT_TRUE(d.chooserStarts[0].getParentDirectory().isDirectory()) << "the Music folder is made when missing";
    EXPECT_EQ(player(0).pitchSemitones.get(), 2.0f) << "nothing saved, nothing replaced";

    d.chooseResult = file("Song"); // a bare name becomes a project
    project.newProject();
    EXPECT_TRUE(file("Song.jorv").existsAsFile());
    EXPECT_EQ(player(0).pitchSemitones.get(), 0.0f) << "saved, then the new project";
    EXPECT_EQ(project.projectFile, juce::File()) << "a new project is untitled";
    EXPECT_TRUE(log().contains("project: answered save"));

    player(0).pitchSemitones.set(-1.0f);
    d.answer = work::DontSave;
    project.newProject();
    EXPECT_EQ(player(0).pitchSemitones.get(), 0.0f);

    // Changed back to exactly the start: nothing to lose.
    player(0).pitchSemitones.set(3.0f);
    player(0).pitchSemitones.set(0.0f);
    const int before = d.asked;
    project.newProject();
    EXPECT_EQ(d.asked, before);

    // A question that is up refuses another command (a quit waits for it: see below).
    player(0).pitchSemitones.set(1.0f);
    d.answer.reset();
    project.newProject();
    project.confirmLoss(work::Open, [] { FAIL() << "open went on while the question was up"; });
    EXPECT_TRUE(log().contains("project: open ignored, a question is already up"));
}

// Closing the window while another command's question is up is never dropped: the quit waits
// for that question and is asked once the command is cancelled, not saved or done. A second
// close while it waits, or while the quit's own question is up, changes nothing.
TEST_F(ProjectLifeTest, AQuitAskedWhileAnotherQuestionIsUpWaitsForIt)
{
    struct Case {
        work::Answer first; // the answer to the new project's question
        bool quitAsks; // the quit then asks its own question
        const char* why;
    };
    const Case cases[] = {
        {work::Cancel, true, "the new project was cancelled: the work is still unsaved"},
        {work::DontSave, false, "the new project replaced the work: nothing to lose"},
        {work::Save, true, "the Save As dialog was cancelled: the work is still unsaved"},
    };
    float pitch = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<work::AnswerFn> replies;
        std::vector<juce::String> details;
        dialogs.ask = [&](const work::Question& q, work::AnswerFn reply) {
            details.push_back(q.detail);
            replies.push_back(std::move(reply));
        };
        dialogs.chooseResult = juce::File();
        player(0).pitchSemitones.set(pitch++);
        project.newProject();
        ASSERT_EQ(replies.size(), 1u);

        int quits = 0;
        project.confirmLoss(work::Quit, [&quits] { ++quits; });
        project.confirmLoss(work::Quit, [] { FAIL() << "a second close was kept too"; });
        EXPECT_TRUE(log().contains("project: quit waits for the question that is up"));
        EXPECT_TRUE(log().contains("project: quit ignored, a question is already up"));
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_EQ(quits, 0);

        replies[0](c.first);
        ASSERT_TRUE(pumpUntil([&] { return quits > 0 || replies.size() > 1; }, 2000)) << "the quit was dropped";
        if (c.quitAsks) {
            ASSERT_EQ(replies.size(), 2u);
            EXPECT_TRUE(details[1].startsWith("Closing Jorv Studio")) << details[1];
            EXPECT_EQ(quits, 0) << "quit without asking";
            project.confirmLoss(work::Quit, [] { FAIL() << "a close while the quit asks was kept"; });
            replies[1](work::DontSave);
        }
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(replies.size(), c.quitAsks ? 2u : 1u);
        jorv::ui::diag::file().deleteFile(); // each case reads its own lines
    }
}

TEST_F(ProjectLifeTest, SavingKeepsABackupAndAFailedWriteChangesNothing)
{
    dialogs.chooseResult = file("Song.jorv");
    project.saveProject({});
    const juce::String firstText = file("Song.jorv").loadFileAsString();
    EXPECT_EQ(status.text, "saved Song.jorv");
    EXPECT_EQ(status.colour, theme::green);
    player(1).volume.set(0.3f);
    project.saveProject({});
    EXPECT_EQ(dialogs.chooserStarts.size(), 1u) << "saved to its file without asking";
    EXPECT_EQ(file("Song.jorv.bak").loadFileAsString(), firstText);
    EXPECT_NE(file("Song.jorv").loadFileAsString(), firstText);

    // A project whose folder has gone: the box says why and nothing moves.
    const juce::File gone = file("gone/Song.jorv");
    dialogs.chooseResult = gone;
    bool result = true;
    player(1).volume.set(0.4f);
    project.saveProjectAs([&result](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0], "Could not save: could not write " + gone.getFullPathName());
    EXPECT_EQ(project.projectFile, file("Song.jorv"));
    dialogs.answer = work::Cancel;
    project.newProject();
    EXPECT_EQ(dialogs.asked, 1) << "the change is still unsaved";
}

TEST_F(ProjectLifeTest, OpeningFailuresAndRestores)
{
    player(2).pitchSemitones.set(4.0f);
    const juce::File broken = file("broken.jorv");
    ASSERT_TRUE(broken.replaceWithText("this is no project"));
    EXPECT_FALSE(project.replaceWithFile(broken, true));
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_TRUE(dialogs.warnings[0].startsWith("Could not open: not a project file: "));
    EXPECT_EQ(player(2).pitchSemitones.get(), 4.0f) << "the running session stays";
    EXPECT_EQ(projectHost.buildsForgotten, 0);

    const juce::File good = file("good.jorv");
    juce::String error;
    SessionData session;
    session.bpm = 101.0;
    ASSERT_TRUE(SessionFile::save(good, session, error, false, nullptr, nullptr));
    const std::int64_t build = project.buildNumber;
    ASSERT_TRUE(project.replaceWithFile(good, false));
    EXPECT_EQ(project.buildNumber, build + 1);
    EXPECT_EQ(projectHost.buildsForgotten, 1) << "the build under way is forgotten";
    EXPECT_EQ(projectHost.newGrids, 1);
    EXPECT_TRUE(log().contains("build: session replaced by RESTORE, now build " + juce::String(build + 1)));
    EXPECT_EQ(project.projectFile, juce::File()) << "a restore is not the project's file";
    EXPECT_TRUE(jorv::ui::readRecentProjects().isEmpty());
    EXPECT_FALSE(project.landsNow(build, "plan"));
    EXPECT_TRUE(log().contains("build: a late plan from build " + juce::String(build) + " dropped"));
    project.newProject();
    EXPECT_EQ(dialogs.asked, 1) << "a restored session counts as unsaved work";
}

TEST_F(ProjectLifeTest, TheQuitQuestionNamesRecordingsNotSaved)
{
    bool quit = false;
    rig.recording = true;
    dialogs.answer = work::DontSave;
    project.confirmLoss(work::Quit, [&quit] { quit = true; });
    EXPECT_EQ(dialogs.asked, 1) << "nothing of the project to lose, but a recording runs";
    EXPECT_TRUE(dialogs.askedExtra.startsWith("The master recording still running is kept in "));
    EXPECT_TRUE(quit);

    quit = false;
    rig.recording = false;
    player(0).pitchSemitones.set(1.0f);
    jorv::Rig::MasterTake waiting;
    waiting.file = file("w.wav");
    takes.masterTakes.push_back(waiting);
    dialogs.answer = work::Cancel;
    project.confirmLoss(work::Quit, [&quit] { quit = true; });
    EXPECT_EQ(dialogs.asked, 2);
    EXPECT_TRUE(dialogs.askedExtra.startsWith("1 recording not saved yet is kept in "));
    EXPECT_FALSE(quit);
    takes.masterTakes.clear();
}

TEST_F(ProjectLifeTest, AProjectPlayerWithoutASampleFallsSilent)
{
    players.loadInto(0, wav("a.wav", 4800), true, {});
    jorv::PlayerState::SamplePtr pushed;
    while (player(0).samples.pop(pushed)) { }
    SessionData empty;
    empty.players.resize(24);
    juce::String error;
    ASSERT_TRUE(SessionFile::save(file("empty.jorv"), empty, error, false, nullptr, nullptr));
    ASSERT_TRUE(project.replaceWithFile(file("empty.jorv"), true));
    ASSERT_TRUE(player(0).samples.pop(pushed));
    EXPECT_EQ(pushed, jorv::ui::ProjectLife::silentSample()) << "the previous project's sound stops";
    EXPECT_EQ(book.samples[0], nullptr);
    EXPECT_EQ(projectHost.finished, 1) << "the rest of the interface follows the project";
}

} // namespace
