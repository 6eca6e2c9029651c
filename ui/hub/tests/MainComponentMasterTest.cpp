// The master section on the main window, its engine clocked by hand: a loop master is heard
// from the hearing cache or once by the window's listener, whose answer lands on the message
// thread; the master hooks fake hearings and make a player master after start-up; and a
// master that takes the key reaches the master bar, while a project saved before the retune
// lands already holds the band's new pitches. The section's own rules are tested on a
// stand-in window in ui/master/tests.
#include "tests/support/MasterRig.h"

#include "jorv/harmony/NoteModel.h"
#include "services/ai/MasterListen.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::MasterRigTest;

class MainComponentMasterTest : public MasterRigTest { };

// A loop master is heard once: from the hearing cache at once, else by the listening pass,
// whose answer lands on the message thread; the same file is not asked for again meanwhile.
TEST_F(MainComponentMasterTest, ALoopMasterIsHeardFromTheCacheOrOnceByTheListener)
{
    MainComponent& m = open(0, 1);
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::File chords = home.getChildFile("keys C.wav"), lead = home.getChildFile("lead.wav");
    ASSERT_TRUE(jorv::test::writeWav(chords.getFullPathName().toStdString(), jorv::test::sine(262.0, 2.0)));
    ASSERT_TRUE(jorv::test::writeWav(lead.getFullPathName().toStdString(), jorv::test::sine(330.0, 2.0)));
    ASSERT_TRUE(
        jorv::ui::MasterListen::writeCache(jorv::ui::MasterListen::cacheKey(chords), hearingOf(triads({0, 5, 7, 0}))));
    player(0, kLoop, 5, 13, "C", "major", chords.getFullPathName().toStdString(), 120);
    m.engine.players[0]->loopLengthBarsX100.set(200);
    m.engine.players[0]->sampleBpm.set(120.0f);
    m.masterSection->setMaster(0);
    EXPECT_TRUE(logged("master: player 1 heard before (cache)"));
    EXPECT_FALSE(m.masterSection->listening);
    EXPECT_EQ(m.masterSection->mcp.progression.source, 1) << "the cached chords lock the progression";
    EXPECT_EQ(m.masterSection->masterState.heardFrom, jorv::ui::MasterListen::cacheKey(chords));

    // Not cached: the pass is asked once; here it has no note model and answers so.
    m.masterListen.makeModel = [](int) { return std::unique_ptr<jorv::harmony::NoteModel>(); };
    player(1, kLoop, 6, 14, "C", "major", lead.getFullPathName().toStdString(), 120);
    m.masterSection->setMaster(1);
    ASSERT_TRUE(m.masterSection->listening);
    const unsigned asked = m.masterSection->hearingGeneration;
    m.masterSection->listenToMaster(false);
    m.masterSection->listenToMaster(false);
    EXPECT_EQ(m.masterSection->hearingGeneration, asked) << "a file being heard is not asked for again";
    ASSERT_TRUE(pumpUntil([] { return logged("master: player 2 not heard (no listener, or it failed)"); }));
    EXPECT_FALSE(m.masterSection->listening);
    EXPECT_EQ(m.masterSection->mcp.progression.options.front().name, "keys C") << "no hearing: the progression stays";
}

TEST_F(MainComponentMasterTest, TheMasterHooksFakeAHearingAndMakeAPlayerMaster)
{
    setEnv("JORV_MASTER_HEARING", "fake:C.G.Am.F|Dm.G");
    setEnv("JORV_MASTER", "3:mono:queued");
    MainComponent& m = open();
    EXPECT_TRUE(logged("master hook: fake hearing, 2 track(s)"));
    ASSERT_EQ(m.masterSection->hookTracks.size(), 2u);
    EXPECT_EQ(m.masterSection->hookVoicing, 1);
    EXPECT_EQ(m.masterSection->hookScreenWord, "queued");
    player(3, kSynth, 6);
    ASSERT_TRUE(pumpUntil([] { return logged("master hook: player 4"); }));
    EXPECT_EQ(m.masterSection->masterState.slot, 3);
    EXPECT_TRUE(logged(juce::String(juce::CharPointer_UTF8("master hook: player 4 \xc2\xb7 queued \xc2\xb7 "))));
    // A synth master heard as one line in the melodies: the fake tracks become fitted choices.
    ASSERT_EQ(m.masterSection->mcp.progression.options.size(), 2u);
    EXPECT_EQ(m.masterSection->mcp.progression.options[1].name, "FAKE 2");
    EXPECT_TRUE(logged("the fake ears, 2 options"));

    main.reset();
    setEnv("JORV_MASTER_HEARING", "C.H");
    setEnv("JORV_MASTER", "99");
    open();
    EXPECT_TRUE(logged("master hook: fake hearing, 0 track(s)"));
    ASSERT_TRUE(pumpUntil([] { return logged("master hook: player 24"); }));
    EXPECT_TRUE(logged("master: refused player 24")) << "an empty player cannot lead; the hook says so all the same";
}

TEST_F(MainComponentMasterTest, TheKeyAMasterTakesReachesTheBarAndAProjectSavedBeforeItsBar)
{
    MainComponent& m = open(9, 0); // A minor
    player(0, kSynth, 5); // the master: C, F, G, C played as triads
    m.book.notes[0] = triads({0, 5, 7, 0});
    player(1, kOneShot, 4, 11, "A", {}, "/lib/bass A.wav");
    pitch(1, -2.0f);

    play();
    runIntoBar(2, false);
    m.masterSection->setMaster(0);
    EXPECT_EQ(m.masterBar->keyRoot, 0);
    EXPECT_EQ(m.masterBar->mood, 1);
    ASSERT_TRUE(m.masterSection->pendingRetune.has_value());
    EXPECT_EQ(pitchOf(1), -2.0f) << "nothing moved yet";
    EXPECT_EQ(m.project->captureProject().players[1].pitchSemitones, 1.0f) << "a project saved now has the band's new pitches";
}

} // namespace
