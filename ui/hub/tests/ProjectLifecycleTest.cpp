// The project's life in the real main window (on a rig without a device, its dialogs
// scripted): a project with players of every kind opens and saves back to the same text;
// the loss question is asked exactly when there is unsaved work and lets the program go on
// only after a save, a "don't save" or nothing to lose; saving keeps a ".bak", adds ".jorv"
// to a bare name, reports a failed write and leaves everything as it was; a restore counts as
// unsaved work and touches neither the recent list nor the project's file; the autosave writes
// only changed, touched work; a crashed run's backup outlives a crash during its offer and is
// restored whole, by the bar or by JORV_RESTORE=1; loaded sounds settle their players and a broken one changes
// nothing; a project player without a sample falls silent; takes are written and land, and a
// take that could not be written says why and is named again when the project is saved;
// finished master recordings are offered one by one and deleted only on "Discard"; the quit
// question names recordings that are not saved; the computer keyboard plays and selects; and
// the first-run guide walks its seven steps, its second card leading to + ADD PACK while the
// AI page stays locked for want of a keyring.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "jorv/synth/FactoryPresets.h"
#include "tests/support/SessionFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/ai/AiPanel.h"
#include "ui/ai/tests/AiTestSupport.h"
#include "ui/hub/Recovery.h"
#include "ui/master/MasterBar.h"
#include "ui/project/GuideOverlay.h"
#include "ui/project/RecentProjects.h"
#include "ui/project/RecoveryBar.h"
#include "ui/project/SessionFile.h"
#include "ui/settings/SettingsWindow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

using jorv::Rig;
using jorv::SessionData;
using jorv::ui::SessionFile;
namespace work = jorv::ui::work;

juce::File lifecycleWav(const juce::File& file, int frames, double rate = 48000.0, int channels = 2)
{
    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), rate, static_cast<unsigned>(channels), 16, juce::StringPairArray(), 0));
    if (writer == nullptr)
        return {};
    out.release();
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, 0.3f * static_cast<float>(std::sin(0.05 * i)));
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return file;
}

class LifecycleTest : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    jorv::test::TestRig rig;
    std::unique_ptr<MainComponent> main;

    std::vector<juce::String> warnings;
    std::optional<work::Answer> answer = work::Cancel;
    int asked = 0;
    juce::String askedExtra;
    juce::File chooseResult;
    std::vector<juce::File> chooserStarts;
    std::vector<juce::String> chooserTitles;
    std::vector<bool> discardAnswers; // popped front first
    int discardsAsked = 0;

    void SetUp() override
    {
        ::setenv("JORV_GUIDE", "off", 1);
        build();
    }
    // A new window, its dialogs scripted (another run of the program, as far as the files
    // in the support folder go).
    void build()
    {
        main.reset();
        main = std::make_unique<MainComponent>(rig);
        auto& d = main->dialogs;
        d.warn
            = [this](const juce::String& title, const juce::String& text) { warnings.push_back(title + ": " + text); };
        d.ask = [this](const work::Question&, const juce::String& extra, work::AnswerFn reply) {
            ++asked;
            askedExtra = extra;
            if (answer)
                reply(*answer);
        };
        d.askQuitKeeping = [this](const juce::String& note, work::AnswerFn reply) {
            ++asked;
            askedExtra = note;
            if (answer)
                reply(*answer);
        };
        d.chooseFile = [this](bool, const juce::String& title, const juce::File& start, const juce::String&,
                           std::function<void(const juce::File&)> chosen) {
            chooserStarts.push_back(start);
            chooserTitles.push_back(title);
            chosen(chooseResult);
        };
        d.askDiscard = [this](std::function<void(bool)> reply) {
            ++discardsAsked;
            if (discardAnswers.empty())
                return;
            const bool discard = discardAnswers.front();
            discardAnswers.erase(discardAnswers.begin());
            reply(discard);
        };
    }
    void TearDown() override
    {
        main.reset();
        ::unsetenv("JORV_GUIDE");
    }

    juce::File file(const juce::String& name) const { return home.home().getChildFile(name); }
    jorv::PlayerState& player(int p) { return *rig.engine.players[static_cast<std::size_t>(p)]; }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    juce::String status() const { return main->masterBar->statusText; }
    juce::Colour statusColour() const { return main->masterBar->statusColour; }
};

// ---- Open and save ----

SessionData lifecycleProject(const juce::File& sample)
{
    SessionData s;
    s.bpm = 128.25;
    s.root = 5;
    s.mode = 2;
    s.keyAuto = true;
    s.writtenRoot = 3;
    s.masterVolume = 0.7f;
    s.master.slot = 2;
    s.master.heardFrom = "audio";
    s.mcp.source = 1;
    s.mcp.options.push_back({"p1", "Pop", jorv::test::richTrack(2), 0.8f, "bright"});
    s.mcp.chosen = 0;
    s.mcp.track = jorv::test::richTrack(3);
    for (int p = 0; p < SessionData::kPlayerSlots; ++p) {
        SessionData::Player player;
        if (p < 5) {
            player = jorv::test::richPlayer(p, p); // loop, one-shot, slice, synth, kit
            player.keyMaster = p == 0;
            player.keyLink = false;
            player.kit.keyed = p == 4;
            player.isSidechainSource = p == 4;
            player.samplePath = p < 3 ? sample.getFullPathName().toStdString() : "/nowhere/missing drive/loop.wav";
        } else {
            player.family = p % 8;
        }
        s.players.push_back(player);
    }
    return s;
}

TEST_F(LifecycleTest, AProjectOfEveryPlayerKindOpensAndSavesBackToTheSameText)
{
    const juce::File sample = lifecycleWav(file("loop.wav"), 48000);
    const juce::File first = file("first.jorv");
    juce::String error;
    ASSERT_TRUE(SessionFile::save(first, lifecycleProject(sample), error, false, nullptr, nullptr)) << error;

    ASSERT_TRUE(main->replaceWithFile(first, true));
    const auto extras = main->captureExtras();
    EXPECT_EQ(SessionFile::toJson(main->captureProject(), &main->sceneGrid, &extras), first.loadFileAsString());
    EXPECT_EQ(main->projectFile, first);
    EXPECT_EQ(main->book.sampleNames[0], juce::String(juce::CharPointer_UTF8("loop  \xc2\xb7  1.00 s")));
    EXPECT_EQ(main->book.sampleNames[3], "missing: loop.wav");
    EXPECT_EQ(main->masterBar->keyRoot, 5);
    EXPECT_EQ(main->masterBar->mood, 2);

    const juce::File second = file("second.jorv");
    bool saved = false;
    main->writeProject(second, [&saved](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(second.loadFileAsString(), first.loadFileAsString());
    EXPECT_TRUE(log().contains("project: opened first.jorv"));
    EXPECT_TRUE(log().contains("project: strip 2 ARP shape back: v1 rate=1 order=3 steps=0,-1,7 octaves=2 "
                               "gate=450 colour=300 passing=125 feel=1 bars=4 seed=20015998341292"));
    EXPECT_TRUE(log().contains("project: saved second.jorv"));
    juce::StringArray recent;
    recent.add(second.getFullPathName());
    recent.add(first.getFullPathName());
    EXPECT_EQ(jorv::ui::readRecentProjects(), recent);
}

TEST_F(LifecycleTest, TheLossQuestionComesOnlyWithUnsavedWork)
{
    main->newProject();
    EXPECT_EQ(asked, 0) << "an untouched session";
    EXPECT_TRUE(log().contains("project: new -- nothing to lose"));

    player(0).pitchSemitones.set(2.0f);
    answer = work::Cancel;
    main->newProject();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(player(0).pitchSemitones.get(), 2.0f) << "cancelled";

    answer = work::Save; // an untitled project: Save As, which is cancelled
    chooseResult = juce::File();
    main->newProject();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(chooserStarts.size(), 1u);
    EXPECT_EQ(
        chooserStarts[0], juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("Untitled.jorv"));
    EXPECT_EQ(chooserTitles[0], "Save project");
    EXPECT_TRUE(chooserStarts[0].getParentDirectory().isDirectory()) << "the Music folder is made when missing";
    EXPECT_EQ(player(0).pitchSemitones.get(), 2.0f) << "nothing saved, nothing replaced";

    chooseResult = file("Song"); // a bare name becomes a project
    main->newProject();
    EXPECT_TRUE(file("Song.jorv").existsAsFile());
    EXPECT_EQ(player(0).pitchSemitones.get(), 0.0f) << "saved, then the new project";
    EXPECT_EQ(main->projectFile, juce::File()) << "a new project is untitled";
    EXPECT_TRUE(log().contains("project: answered save"));

    player(0).pitchSemitones.set(-1.0f);
    answer = work::DontSave;
    main->newProject();
    EXPECT_EQ(player(0).pitchSemitones.get(), 0.0f);

    // Changed back to exactly the start: nothing to lose.
    player(0).pitchSemitones.set(3.0f);
    player(0).pitchSemitones.set(0.0f);
    const int before = asked;
    main->newProject();
    EXPECT_EQ(asked, before);

    // A question that is up refuses another command (a quit waits for it: see below).
    player(0).pitchSemitones.set(1.0f);
    answer.reset();
    main->newProject();
    main->confirmLoss(work::Open, [] { FAIL() << "open went on while the question was up"; });
    EXPECT_TRUE(log().contains("project: open ignored, a question is already up"));
}

// Closing the window while another command's question is up is never dropped: the quit waits
// for that question and is asked once the command is cancelled, not saved or done. A second
// close while it waits, or while the quit's own question is up, changes nothing.
TEST_F(LifecycleTest, AQuitAskedWhileAnotherQuestionIsUpWaitsForIt)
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
        main->dialogs.ask = [&](const work::Question& q, const juce::String&, work::AnswerFn reply) {
            details.push_back(q.detail);
            replies.push_back(std::move(reply));
        };
        chooseResult = juce::File();
        player(0).pitchSemitones.set(pitch++);
        main->newProject();
        ASSERT_EQ(replies.size(), 1u);

        int quits = 0;
        main->confirmLoss(work::Quit, [&quits] { ++quits; });
        main->confirmLoss(work::Quit, [] { FAIL() << "a second close was kept too"; });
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
            main->confirmLoss(work::Quit, [] { FAIL() << "a close while the quit asks was kept"; });
            replies[1](work::DontSave);
        }
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(replies.size(), c.quitAsks ? 2u : 1u);
        jorv::ui::diag::file().deleteFile(); // each case reads its own lines
    }
}

TEST_F(LifecycleTest, SavingKeepsABackupAndAFailedWriteChangesNothing)
{
    chooseResult = file("Song.jorv");
    main->saveProject({});
    const juce::String firstText = file("Song.jorv").loadFileAsString();
    EXPECT_EQ(status(), "saved Song.jorv");
    EXPECT_EQ(statusColour(), theme::green);
    player(1).volume.set(0.3f);
    main->saveProject({});
    EXPECT_EQ(chooserStarts.size(), 1u) << "saved to its file without asking";
    EXPECT_EQ(file("Song.jorv.bak").loadFileAsString(), firstText);
    EXPECT_NE(file("Song.jorv").loadFileAsString(), firstText);

    // A project whose folder has gone: the box says why and nothing moves.
    const juce::File gone = file("gone/Song.jorv");
    chooseResult = gone;
    bool result = true;
    player(1).volume.set(0.4f);
    main->saveProjectAs([&result](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Could not save: could not write " + gone.getFullPathName());
    EXPECT_EQ(main->projectFile, file("Song.jorv"));
    answer = work::Cancel;
    main->newProject();
    EXPECT_EQ(asked, 1) << "the change is still unsaved";
}

TEST_F(LifecycleTest, OpeningFailuresAndRestores)
{
    player(2).pitchSemitones.set(4.0f);
    const juce::File broken = file("broken.jorv");
    ASSERT_TRUE(broken.replaceWithText("this is no project"));
    EXPECT_FALSE(main->replaceWithFile(broken, true));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith("Could not open: not a project file: "));
    EXPECT_EQ(player(2).pitchSemitones.get(), 4.0f) << "the running session stays";

    const juce::File good = file("good.jorv");
    juce::String error;
    SessionData session;
    session.bpm = 101.0;
    ASSERT_TRUE(SessionFile::save(good, session, error, false, nullptr, nullptr));
    const std::int64_t build = main->create->build.number;
    ASSERT_TRUE(main->replaceWithFile(good, false));
    EXPECT_EQ(main->create->build.number, build + 1);
    EXPECT_TRUE(log().contains("build: session replaced by RESTORE, now build " + juce::String(build + 1)));
    EXPECT_EQ(main->projectFile, juce::File()) << "a restore is not the project's file";
    EXPECT_TRUE(jorv::ui::readRecentProjects().isEmpty());
    EXPECT_FALSE(main->create->build.landsNow(build, "plan"));
    EXPECT_TRUE(log().contains("build: a late plan from build " + juce::String(build) + " dropped"));
    main->newProject();
    EXPECT_EQ(asked, 1) << "a restored session counts as unsaved work";
}

TEST_F(LifecycleTest, TheAutosaveWritesOnlyChangedTouchedWork)
{
    const juce::File autosave = jorv::ui::recovery::autosaveFile();
    main->maybeAutosave();
    EXPECT_FALSE(autosave.exists()) << "an untouched session";
    player(0).pitchSemitones.set(5.0f);
    main->maybeAutosave();
    ASSERT_TRUE(autosave.existsAsFile());
    SessionData back;
    juce::String error;
    ASSERT_TRUE(SessionFile::load(autosave, back, error, nullptr, nullptr));
    EXPECT_EQ(back.players[0].pitchSemitones, 5.0f);
    ASSERT_TRUE(autosave.deleteFile());
    main->maybeAutosave();
    EXPECT_FALSE(autosave.exists()) << "unchanged since the last write";
    main->startFreshProject();
    main->maybeAutosave();
    EXPECT_FALSE(autosave.exists()) << "a new project is untouched again";
}

// The window closes without its orderly end: the running flag stays, as after a crash.
void crash(std::unique_ptr<MainComponent>& main)
{
    main.reset();
    ASSERT_TRUE(jorv::ui::recovery::flagFile().create().wasOk());
}

// The autosave, with the file out of the way first, so that what is compared is what this
// run wrote.
juce::String autosaveAfresh(MainComponent& main)
{
    const juce::File file = jorv::ui::recovery::autosaveFile();
    file.deleteFile();
    main.autosave.last.clear();
    main.maybeAutosave();
    return file.loadFileAsString();
}

TEST_F(LifecycleTest, ACrashedRunsBackupOutlivesACrashDuringItsOfferAndIsRestoredWhole)
{
    namespace recovery = jorv::ui::recovery;
    // The first run has players of every kind (samples, loop lengths, pitch) and crashes
    // after its autosave.
    const juce::File sample = lifecycleWav(file("loop.wav"), 48000);
    const juce::File project = file("first.jorv");
    juce::String error;
    ASSERT_TRUE(SessionFile::save(project, lifecycleProject(sample), error, false, nullptr, nullptr)) << error;
    ASSERT_TRUE(main->replaceWithFile(project, false));
    main->maybeAutosave();
    const juce::String backup = recovery::autosaveFile().loadFileAsString();
    ASSERT_TRUE(backup.contains("loop.wav") && backup.contains("\r\n"));
    crash(main);

    // The second run is offered the backup, makes and autosaves work of its own and crashes
    // with the offer still open.
    build();
    ASSERT_NE(main->recoveryBar, nullptr);
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), backup);
    player(1).pitchSemitones.set(9.0f);
    main->maybeAutosave();
    const juce::String second = recovery::autosaveFile().loadFileAsString();
    ASSERT_TRUE(second.isNotEmpty());
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), backup) << "the second run's autosave wrote over it";
    crash(main);

    // The third start offers the first run's backup again and keeps the second run's work.
    build();
    ASSERT_NE(main->recoveryBar, nullptr);
    EXPECT_EQ(main->offeredBackup, recovery::offeredFile());
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), backup);
    EXPECT_EQ(recovery::folder().getChildFile("autosave-kept.jorv").loadFileAsString(), second);
    EXPECT_FALSE(recovery::autosaveFile().exists());

    main->recoveryBar->restore.onClick();
    EXPECT_EQ(asked, 0) << "the untouched session has nothing to lose";
    EXPECT_TRUE(log().contains("recovery: restored"));
    EXPECT_TRUE(log().contains("project: opened autosave-offered.jorv"));
    EXPECT_TRUE(pumpUntil([this] { return main->recoveryBar == nullptr; }));
    EXPECT_FALSE(recovery::offeredFile().exists()) << "answered, no longer on offer";
    EXPECT_EQ(recovery::autosaveFile().loadFileAsString(), backup);
    EXPECT_FLOAT_EQ(player(1).pitchSemitones.get(), -7.0f + 0.001f);
    EXPECT_EQ(autosaveAfresh(*main), backup) << "the restored session is the backup whole";
    main.reset();

    // Answered: an orderly end leaves nothing on offer.
    build();
    EXPECT_EQ(main->recoveryBar, nullptr);
}

TEST_F(LifecycleTest, TheRestoreHookLoadsTheBackupWholeWhereverItWaits)
{
    namespace recovery = jorv::ui::recovery;
    const juce::File sample = lifecycleWav(file("loop.wav"), 48000);
    const juce::File project = file("first.jorv");
    juce::String error;
    ASSERT_TRUE(SessionFile::save(project, lifecycleProject(sample), error, false, nullptr, nullptr)) << error;
    ASSERT_TRUE(main->replaceWithFile(project, false));
    main->maybeAutosave();
    const juce::String backup = recovery::autosaveFile().loadFileAsString();
    crash(main);

    for (const char* waits : {"autosave.jorv", "autosave-offered.jorv"}) {
        SCOPED_TRACE(waits);
        if (juce::String(waits) == "autosave-offered.jorv") {
            build(); // offered, unanswered, and crashed again
            ASSERT_NE(main->recoveryBar, nullptr);
            crash(main);
        }
        ASSERT_EQ(recovery::folder().getChildFile(waits).loadFileAsString(), backup);
        ::setenv("JORV_RESTORE", "1", 1);
        build();
        ::unsetenv("JORV_RESTORE");
        EXPECT_EQ(main->recoveryBar, nullptr);
        EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(autosaveAfresh(*main), backup);
        EXPECT_FALSE(recovery::offeredFile().exists());
        crash(main);
    }
    EXPECT_FALSE(log().contains("recovery: restored")) << "the hook restores without a line";
}

// ---- Sounds ----

TEST_F(LifecycleTest, ALoadedSoundSettlesItsPlayerAndABrokenOneChangesNothing)
{
    // Four bars at the project's 124 BPM.
    const int frames = static_cast<int>(std::lround(16.0 * 60.0 / 124.0 * 48000.0));
    const juce::File loop = lifecycleWav(file("groove.wav"), frames);
    main->loadInto(0, loop, true, {});
    EXPECT_EQ(player(0).mode.get(), 0);
    EXPECT_EQ(player(0).loopLengthBarsX100.get(), 400);
    EXPECT_EQ(main->book.sampleNames[0], "groove");
    EXPECT_EQ(main->book.samplePaths[0], loop.getFullPathName());
    ASSERT_NE(main->book.samples[0], nullptr);
    EXPECT_EQ(main->book.samples[0]->frames, frames);
    EXPECT_EQ(main->book.samples[0]->sampleRate, 48000.0f);
    EXPECT_TRUE(main->book.mirrors[0].pickedByHand);
    jorv::PlayerState::SamplePtr pushed;
    ASSERT_TRUE(player(0).samples.pop(pushed));
    EXPECT_EQ(pushed, main->book.samples[0]);
    EXPECT_TRUE(log().contains(juce::String(
        juce::CharPointer_UTF8("load strip 1: groove.wav \xc2\xb7 7.74 s \xc2\xb7 kind loop (duration)"))));

    player(1).mode.set(2);
    const juce::File broken = file("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("RIFF but not a sound"));
    main->loadInto(1, broken, true, {});
    EXPECT_EQ(main->book.sampleNames[1], "could not decode broken.wav");
    EXPECT_EQ(player(1).mode.get(), 2);
    EXPECT_EQ(main->book.samples[1], nullptr);
    EXPECT_FALSE(player(1).samples.pop(pushed));

    // Five files onto strip 5: three land, on strips 5, 6 and 7.
    juce::StringArray five;
    for (int i = 0; i < 5; ++i)
        five.add(lifecycleWav(file("hit" + juce::String(i) + ".wav"), 4800).getFullPathName());
    main->loadFiles(5, five);
    EXPECT_EQ(main->book.sampleNames[5], "hit0");
    EXPECT_EQ(main->book.sampleNames[7], "hit2");
    EXPECT_EQ(main->book.sampleNames[4], "");
    EXPECT_EQ(player(7).mode.get(), 1) << "a tenth of a second is a one-shot";
}

TEST_F(LifecycleTest, AProjectPlayerWithoutASampleFallsSilent)
{
    main->loadInto(0, lifecycleWav(file("a.wav"), 4800), true, {});
    jorv::PlayerState::SamplePtr pushed;
    while (player(0).samples.pop(pushed)) { }
    SessionData empty;
    empty.players.resize(24);
    juce::String error;
    ASSERT_TRUE(SessionFile::save(file("empty.jorv"), empty, error, false, nullptr, nullptr));
    ASSERT_TRUE(main->replaceWithFile(file("empty.jorv"), true));
    ASSERT_TRUE(player(0).samples.pop(pushed));
    EXPECT_EQ(pushed, MainComponent::silentSample()) << "the previous project's sound stops";
    EXPECT_EQ(main->book.samples[0], nullptr);
}

// ---- Takes ----

TEST_F(LifecycleTest, TakesAreWrittenAndLandAndAnUnwrittenOneSaysWhy)
{
    std::vector<float> left(4800, 0.25f), right(4800, -0.25f);
    main->landTake(16, left, right, 0);
    const juce::String name = main->book.sampleNames[16];
    EXPECT_TRUE(name.startsWith("take ")) << name;
    EXPECT_TRUE(main->book.samplePaths[16].contains("Takes"));
    EXPECT_TRUE(juce::File(main->book.samplePaths[16]).existsAsFile());
    EXPECT_EQ(player(16).mode.get(), 0);
    EXPECT_TRUE(log().contains("take: strip 17 written to take "));

    const juce::File takes = jorv::ui::supportFolder().getChildFile("Takes");
    ASSERT_TRUE(takes.deleteRecursively());
    ASSERT_TRUE(takes.replaceWithText("in the way"));
    main->landTake(3, left, right, 0);
    EXPECT_TRUE(
        status().startsWith(juce::String(juce::CharPointer_UTF8("take not saved \xe2\x80\x94 could not make "))));
    EXPECT_EQ(statusColour(), theme::amber);
    EXPECT_TRUE(main->book.samplePaths[3].isEmpty());
    EXPECT_NE(main->book.samples[3], nullptr) << "it lands all the same";
    EXPECT_TRUE(log().contains("take: strip 4 NOT written -- could not make "));

    main->writeProject(file("with take.jorv"), {});
    EXPECT_EQ(status(),
        juce::String(
            juce::CharPointer_UTF8("saved with take.jorv \xe2\x80\x94 player 4's take has no file and is not in it")));
    EXPECT_EQ(statusColour(), theme::amber);
}

// ---- Master recordings ----

TEST_F(LifecycleTest, RecordingsAreOfferedInTurnAndDeletedOnlyOnDiscard)
{
    const auto take = [this](const juce::String& name) {
        Rig::MasterTake t;
        t.file = lifecycleWav(file(name), 48000);
        t.seconds = 1.0;
        return t;
    };
    chooseResult = juce::File(); // the first dialog is cancelled
    discardAnswers = {false}; // ... and the question dismissed: offered again, cancelled again
    main->offerMasterTake(take("one.wav"));
    EXPECT_EQ(chooserTitles.size(), 2u);
    EXPECT_EQ(discardsAsked, 2);
    EXPECT_TRUE(file("one.wav").existsAsFile()) << "kept: only Discard deletes";
    main->offerMasterTake(take("two.wav")); // waits behind the first
    EXPECT_EQ(chooserTitles.size(), 2u);
    EXPECT_EQ(main->masterTakes.size(), 2u);

    main->offeringTake = false; // the question is answered now: Discard
    discardAnswers = {true};
    main->nextMasterTake();
    EXPECT_FALSE(file("one.wav").exists());
    EXPECT_EQ(status(), "recording discarded");
    EXPECT_EQ(main->masterTakes.size(), 1u);
    EXPECT_EQ(main->masterTakes.front().file, file("two.wav")) << "the next in turn";

    chooseResult = file("out/first mix");
    ASSERT_TRUE(file("out").createDirectory().wasOk());
    discardAnswers = {};
    main->offeringTake = false;
    main->nextMasterTake();
    EXPECT_TRUE(file("out/first mix.wav").existsAsFile());
    EXPECT_FALSE(file("two.wav").exists());
    EXPECT_EQ(status(), "saved first mix.wav");
    EXPECT_EQ(jorv::ui::GeneralPrefs::current().bounceFolder, file("out").getFullPathName());
    EXPECT_TRUE(main->masterTakes.empty());
}

TEST_F(LifecycleTest, AnMp3ExportRunsBesideTheInterface)
{
    if (!jorv::ui::mp3::available())
        GTEST_SKIP() << "no MP3 encoder on this machine";
    auto& prefs = jorv::ui::GeneralPrefs::current();
    prefs.bounceMp3 = true;
    Rig::MasterTake t;
    t.file = lifecycleWav(file("take.wav"), 96000);
    t.seconds = 2.0;
    chooseResult = file("mix");
    main->offerMasterTake(t);
    EXPECT_TRUE(chooserStarts.back().getFileName().endsWith(".mp3"));
    ASSERT_TRUE(pumpUntil([this] { return status() == "saved mix.mp3"; }, 60000)) << status();
    EXPECT_TRUE(file("mix.mp3").existsAsFile());
    EXPECT_FALSE(file("take.wav").exists()) << "the recording goes once the MP3 is whole";
    EXPECT_TRUE(log().contains("bounce: saved mix.mp3"));
    prefs.bounceMp3 = false;
}

TEST_F(LifecycleTest, TheQuitQuestionNamesRecordingsNotSaved)
{
    bool quit = false;
    rig.recording = true;
    answer = work::DontSave;
    main->confirmLoss(work::Quit, [&quit] { quit = true; });
    EXPECT_EQ(asked, 1) << "nothing of the project to lose, but a recording runs";
    EXPECT_TRUE(askedExtra.startsWith("The master recording still running is kept in "));
    EXPECT_TRUE(quit);

    quit = false;
    rig.recording = false;
    player(0).pitchSemitones.set(1.0f);
    Rig::MasterTake waiting;
    waiting.file = file("w.wav");
    main->masterTakes.push_back(waiting);
    answer = work::Cancel;
    main->confirmLoss(work::Quit, [&quit] { quit = true; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(askedExtra.startsWith("1 recording not saved yet is kept in "));
    EXPECT_FALSE(quit);
    main->masterTakes.clear();
}

// ---- Keyboard ----

TEST_F(LifecycleTest, TheComputerKeyboardPlaysAndSelects)
{
    bool aDown = true;
    main->isKeyDown = [&aDown](int code) { return code == 'A' && aDown; };
    const auto drain = [this](int p) {
        std::vector<jorv::VoiceEvent> got;
        jorv::VoiceEvent e;
        while (player(p).events.pop(e))
            got.push_back(e);
        return got;
    };
    drain(0);
    EXPECT_TRUE(main->keyPressed(juce::KeyPress('a')));
    auto events = drain(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, jorv::VoiceEvent::kTrigger);
    EXPECT_EQ(events[0].note, 0.0f);
    EXPECT_TRUE(main->keyPressed(juce::KeyPress('a'))) << "a repeat";
    EXPECT_TRUE(drain(0).empty());
    aDown = false;
    EXPECT_TRUE(main->keyStateChanged(false));
    events = drain(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, jorv::VoiceEvent::kNoteOff);

    for (int i = 0; i < 4; ++i)
        main->keyPressed(juce::KeyPress('z'));
    EXPECT_EQ(main->keyOctave, -3);
    main->keyPressed(juce::KeyPress('k'));
    events = drain(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].note, -24.0f);
    EXPECT_TRUE(main->keyPressed(juce::KeyPress('l', juce::ModifierKeys::ctrlModifier, 0))) << "Ctrl+L is taken";
    EXPECT_TRUE(main->keyPressed(juce::KeyPress('o', juce::ModifierKeys::ctrlModifier, 0))) << "swallowed";
    EXPECT_TRUE(drain(0).empty());
    EXPECT_FALSE(main->keyPressed(juce::KeyPress('q')));

    // 4 pressed and released alone selects screen position 4.
    main->isKeyDown = [](int) { return false; };
    main->keyPressed(juce::KeyPress('4'));
    main->keyStateChanged(false);
    EXPECT_EQ(main->focusSlot, 3);
    EXPECT_EQ(rig.midiRouter.targetRow.load(), 3);
    EXPECT_TRUE(log().contains("midi in: keys play player 4 (screen position 4)"));
    // Binding the same bank again (every scene landing does) keeps the target and logs nothing.
    const auto targetLines = [] {
        const juce::String all = log();
        return all.length() - all.replace("midi in: keys play", "").length();
    };
    const int before = targetLines();
    main->bindBank(main->bank);
    EXPECT_EQ(targetLines(), before);
    EXPECT_EQ(rig.midiRouter.targetRow.load(), 3);

    // 1 and 3 held, then space while stopped: the transport and players 1 and 3 start.
    bool held = true;
    main->isKeyDown = [&held](int code) { return held && (code == '1' || code == '3'); };
    main->keyPressed(juce::KeyPress('1'));
    main->keyPressed(juce::KeyPress('3'));
    main->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_TRUE(rig.transport.playing.load());
    EXPECT_EQ(player(0).launchCommand.load(), 1);
    EXPECT_EQ(player(2).launchCommand.load(), 1);
    EXPECT_EQ(player(1).launchCommand.load(), 0);
    held = false;
    main->keyStateChanged(false);
    EXPECT_EQ(main->focusSlot, 3) << "the space bar used the keys: nobody is selected";

    // Ctrl+2 shows bank B, and the keys play its players.
    main->keyPressed(juce::KeyPress('2', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(main->bank, 1);
    EXPECT_EQ(rig.midiRouter.targetRow.load(), 11);
}

TEST_F(LifecycleTest, APartAndItsFillLandAndParkWhenTheirRingIsFull)
{
    for (int i = 0; i < 5; ++i)
        main->applyPattern(6, {jorv::Note {0.0, 1.0, i, 1.0f}});
    ASSERT_NE(main->book.parkedPatterns[6], nullptr);
    EXPECT_EQ(main->book.parkedPatterns[6]->notes[0].semi, 4);
    EXPECT_EQ(main->book.notes[6][0].semi, 4);
    jorv::PlayerState::PatternPtr got;
    ASSERT_TRUE(player(6).patterns.pop(got));
    main->retryFills();
    EXPECT_EQ(main->book.parkedPatterns[6], nullptr);

    main->applyFill(6, {jorv::Note {0.0, 9.0, 2, 1.0f}});
    ASSERT_TRUE(player(6).fills.pop(got));
    EXPECT_EQ(got->lengthBeats, 4.0);
}

// ---- The guide ----

TEST_F(LifecycleTest, TheGuideWalksItsSevenSteps)
{
    auto& prefs = jorv::ui::GeneralPrefs::current();
    prefs.guideSeen = false;
    main->startGuide(0);
    EXPECT_TRUE(prefs.guideSeen);
    EXPECT_TRUE(jorv::ui::GeneralPrefs::load().guideSeen) << "saved before the first step shows";
    auto& overlay = *main->guideOverlay;
    ASSERT_TRUE(overlay.isActive());
    ASSERT_EQ(overlay.steps.size(), 7u);
    EXPECT_EQ(overlay.steps[0].title, "WELCOME TO JORV STUDIO");
    const auto right = [&overlay] { overlay.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); };

    right(); // step 2 opens the settings window on its AI page
    ASSERT_NE(main->settingsWindow(), nullptr);
    EXPECT_TRUE(main->settingsWindow()->isVisible());
    right(); // and closes it on the way out
    EXPECT_FALSE(main->settingsWindow()->isVisible());
    right();
    EXPECT_EQ(overlay.nextButton.word, "NEXT") << "an empty library: no creation";
    for (int i = 0; i < 3; ++i)
        right();
    EXPECT_EQ(overlay.currentStep(), 6);
    EXPECT_EQ(overlay.nextButton.word, "DONE");
    overlay.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(overlay.isActive());
    const juce::String lines = log();
    EXPECT_TRUE(lines.contains("guide: start at step 1"));
    EXPECT_TRUE(lines.contains("guide: step 7"));
    EXPECT_TRUE(lines.contains("guide: ended"));
}

// Step 2 opens the AI page, whose owner check answers later: with no Secret Service on the
// bus the card turns into the way that needs no key, laid out again on the spot; with keys
// kept for the run (the keychain off) the page opens and the card stays the designed one.
TEST_F(LifecycleTest, TheSecondCardLeadsToAddPackWhenNoKeyringRuns)
{
    struct Case {
        const char* name;
        std::optional<std::string> keychainOff;
        bool leadsToPacks;
    };
    const Case cases[] = {{"no keyring", std::nullopt, true}, {"keychain off", std::string("1"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jorv::test::ScopedEnv keychain("JORV_NO_KEYCHAIN", c.keychainOff);
        jorv::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/jorv/bus"));
        jorv::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        build();
        main->startGuide(1);
        auto& overlay = *main->guideOverlay;
        ASSERT_EQ(overlay.currentStep(), 1);
        const juce::String designed = overlay.steps[1].text;
        EXPECT_TRUE(designed.startsWith("In the window that opened: UNLOCK AI SETTINGS, then AI SETUP > API KEY"));
        const int designedHeight = overlay.cardLayout().card.getHeight();
        auto& ai = *main->settingsWindow()->aiPage;
        ai.requestUnlock(); // as the page asks once it shows
        ASSERT_TRUE(pumpUntil([&ai] { return !ai.unlockPending; }, 30000));
        const juce::String card = overlay.steps[1].text;
        if (c.leadsToPacks) {
            EXPECT_FALSE(ai.unlocked);
            for (const char* what : {"No keyring runs on this computer", "open SAMPLES (Ctrl+L)", "press + ADD PACK",
                     "Close the window to carry on."})
                EXPECT_TRUE(card.contains(what)) << what;
            EXPECT_FALSE(card.contains("CHOOSE FOLDER"));
            EXPECT_NE(overlay.cardLayout().card.getHeight(), designedHeight) << "the card is laid out for its new text";
            EXPECT_TRUE(log().contains("guide: step 2 shows the way without a keyring"));
        } else {
            EXPECT_TRUE(ai.unlocked);
            EXPECT_EQ(card, designed);
        }
        overlay.finish();
    }
}

} // namespace
