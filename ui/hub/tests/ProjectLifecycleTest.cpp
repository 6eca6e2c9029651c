// The project's life in the real main window (on a rig without a device, its dialogs
// scripted): a project with players of every kind opens and saves back to the same text; the
// window's dialogs, a strip's drop and the rig's finished take reach the project's flows (whose
// own decisions ui/project's tests prove without a window); the autosave writes only changed,
// touched work; a crashed run's backup outlives a crash during its offer and is restored
// whole, by the bar or by JORV_RESTORE=1; the computer keyboard reaches the players, the
// focus and the banks; and the first-run guide walks its seven steps, its second card leading
// to + ADD PACK while the AI page stays locked for want of a keyring.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "jorv/synth/FactoryPresets.h"
#include "services/ai/tests/AiTestSupport.h"
#include "services/project/RecentProjects.h"
#include "services/project/SessionFile.h"
#include "services/project/SessionFile.h"
#include "tests/support/SessionFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/Recovery.h"
#include "ui/master/MasterBar.h"
#include "ui/project/GuideOverlay.h"
#include "ui/project/RecoveryBar.h"
#include "ui/project/tests/ProjectRig.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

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

    jorv::ui::test::ScriptedDialogs script;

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
        d.warn = [this](const juce::String& title, const juce::String& text) { script.warn(title, text); };
        d.ask = [this](const work::Question& q, const juce::String& extra, work::AnswerFn reply) {
            script.question(q, extra, std::move(reply));
        };
        d.askQuitKeeping
            = [this](const juce::String& note, work::AnswerFn reply) { script.keeping(note, std::move(reply)); };
        d.chooseFile = [this](bool save, const juce::String& title, const juce::File& start, const juce::String&,
                           std::function<void(const juce::File&)> chosen) {
            script.choose(save, title, start, std::move(chosen));
        };
        d.askDiscard = [this](std::function<void(bool)> reply) { script.askDiscard(std::move(reply)); };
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

    ASSERT_TRUE(main->project->replaceWithFile(first, true));
    const auto extras = main->project->captureExtras();
    EXPECT_EQ(
        SessionFile::toJson(main->project->captureProject(), &main->sceneGrid, &extras), first.loadFileAsString());
    EXPECT_EQ(main->project->projectFile, first);
    EXPECT_EQ(main->book.sampleNames[0], juce::String(juce::CharPointer_UTF8("loop  \xc2\xb7  1.00 s")));
    EXPECT_EQ(main->book.sampleNames[3], "missing: loop.wav");
    EXPECT_EQ(main->masterBar->keyRoot, 5);
    EXPECT_EQ(main->masterBar->mood, 2);

    const juce::File second = file("second.jorv");
    bool saved = false;
    main->project->writeProject(second, [&saved](bool ok) { saved = ok; });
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

TEST_F(LifecycleTest, TheAutosaveWritesOnlyChangedTouchedWork)
{
    const juce::File autosave = jorv::ui::recovery::autosaveFile();
    main->project->maybeAutosave();
    EXPECT_FALSE(autosave.exists()) << "an untouched session";
    player(0).pitchSemitones.set(5.0f);
    main->project->maybeAutosave();
    ASSERT_TRUE(autosave.existsAsFile());
    SessionData back;
    juce::String error;
    ASSERT_TRUE(SessionFile::load(autosave, back, error, nullptr, nullptr));
    EXPECT_EQ(back.players[0].pitchSemitones, 5.0f);
    ASSERT_TRUE(autosave.deleteFile());
    main->project->maybeAutosave();
    EXPECT_FALSE(autosave.exists()) << "unchanged since the last write";
    main->project->startFreshProject();
    main->project->maybeAutosave();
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
    main.project->autosave.last.clear();
    main.project->maybeAutosave();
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
    ASSERT_TRUE(main->project->replaceWithFile(project, false));
    main->project->maybeAutosave();
    const juce::String backup = recovery::autosaveFile().loadFileAsString();
    ASSERT_TRUE(backup.contains("loop.wav") && backup.contains("\r\n"));
    crash(main);

    // The second run is offered the backup, makes and autosaves work of its own and crashes
    // with the offer still open.
    build();
    ASSERT_NE(main->recoveryBar, nullptr);
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), backup);
    player(1).pitchSemitones.set(9.0f);
    main->project->maybeAutosave();
    const juce::String second = recovery::autosaveFile().loadFileAsString();
    ASSERT_TRUE(second.isNotEmpty());
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), backup) << "the second run's autosave wrote over it";
    crash(main);

    // The third start offers the first run's backup again and keeps the second run's work.
    build();
    ASSERT_NE(main->recoveryBar, nullptr);
    EXPECT_EQ(main->recoveryFlow->offered, recovery::offeredFile());
    EXPECT_EQ(recovery::offeredFile().loadFileAsString(), backup);
    EXPECT_EQ(recovery::folder().getChildFile("autosave-kept.jorv").loadFileAsString(), second);
    EXPECT_FALSE(recovery::autosaveFile().exists());

    main->recoveryBar->restore.onClick();
    EXPECT_EQ(script.asked, 0) << "the untouched session has nothing to lose";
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
    ASSERT_TRUE(main->project->replaceWithFile(project, false));
    main->project->maybeAutosave();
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
        EXPECT_TRUE(script.warnings.empty());
        EXPECT_EQ(autosaveAfresh(*main), backup);
        EXPECT_FALSE(recovery::offeredFile().exists());
        crash(main);
    }
    EXPECT_FALSE(log().contains("recovery: restored")) << "the hook restores without a line";
}

// ---- The window's side of the project's flows ----

// The project's life, the player loads and the recording decide on their own (their tests
// run them without a window); here the window's side of them: its dialogs ask their
// questions, a strip's drop and the rig's finished take reach them, and what they say lands
// in the prompt line.
TEST_F(LifecycleTest, TheWindowsDialogsStripsAndRigReachTheProjectsFlows)
{
    player(0).pitchSemitones.set(2.0f);
    script.answer = work::Cancel;
    main->project->newProject();
    EXPECT_EQ(script.asked, 1) << "the loss question";

    rig.recording = true;
    script.answer = work::Cancel;
    main->project->confirmLoss(work::Quit, [] {});
    EXPECT_EQ(script.asked, 2);
    EXPECT_TRUE(script.askedExtra.startsWith("The master recording still running is kept in ")) << script.askedExtra;
    rig.recording = false;

    const juce::File broken = file("broken.jorv");
    ASSERT_TRUE(broken.replaceWithText("this is no project"));
    EXPECT_FALSE(main->project->replaceWithFile(broken, true));
    ASSERT_EQ(script.warnings.size(), 1u);
    EXPECT_TRUE(script.warnings[0].startsWith("Could not open: "));

    const juce::File loop = lifecycleWav(file("groove.wav"), 48000);
    main->strips[2]->onLoadFile(2, loop);
    EXPECT_EQ(main->book.sampleNames[2], "groove");

    Rig::MasterTake take;
    take.file = lifecycleWav(file("one.wav"), 48000);
    take.seconds = 1.0;
    script.chooseResult = juce::File();
    script.discardAnswers = {true};
    rig.onMasterTake(take);
    EXPECT_EQ(script.chooserTitles, std::vector<juce::String> {"Save the recording"});
    EXPECT_EQ(script.discardsAsked, 1);
    EXPECT_FALSE(take.file.exists());
    EXPECT_EQ(status(), "recording discarded");
    EXPECT_EQ(statusColour(), theme::amber);
}

// ---- Keyboard ----

// The computer keyboard decides on its own (KeyboardPlayTest runs it without a window); here
// the window's side of it: a note key reaches the focused player's ring through the MIDI
// router in its octave and ends there, a number key let go selects through the window's
// focus and MIDI target, and Ctrl+2 shows bank B with the keys on its players.
TEST_F(LifecycleTest, TheComputerKeyboardReachesThePlayersThroughTheWindow)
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
    aDown = false;
    EXPECT_TRUE(main->keyStateChanged(false));
    events = drain(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, jorv::VoiceEvent::kNoteOff);

    for (int i = 0; i < 4; ++i)
        main->keyPressed(juce::KeyPress('z'));
    EXPECT_EQ(main->keyboard->octave, -3);
    main->keyPressed(juce::KeyPress('k'));
    events = drain(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].note, -24.0f);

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

    // Ctrl+2 shows bank B, and the keys play its players.
    main->keyPressed(juce::KeyPress('2', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(main->bank, 1);
    EXPECT_EQ(rig.midiRouter.targetRow.load(), 11);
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
