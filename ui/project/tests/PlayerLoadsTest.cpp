// The player loads on a rig without a window: a loaded sound settles its player (mode, loop
// length, names, the sample handed to its ring) and a broken one changes nothing; files
// dropped on a strip land one per strip up to the last; a part and its fill reach the player's
// rings and park when a ring is full, and the edit window showing the player takes the part
// and the fill in the ring's place.
#include "ui/project/tests/ProjectRig.h"

#include <cmath>

namespace {

using jorv::ui::test::ProjectRig;

class PlayerLoadsTest : public ::testing::Test, protected ProjectRig { };

TEST_F(PlayerLoadsTest, ALoadedSoundSettlesItsPlayerAndABrokenOneChangesNothing)
{
    // Four bars at the project's 124 BPM.
    const int frames = static_cast<int>(std::lround(16.0 * 60.0 / 124.0 * 48000.0));
    const juce::File loop = wav("groove.wav", frames);
    players.loadInto(0, loop, true, {});
    EXPECT_EQ(player(0).mode.get(), 0);
    EXPECT_EQ(player(0).loopLengthBarsX100.get(), 400);
    EXPECT_EQ(book.sampleNames[0], "groove");
    EXPECT_EQ(book.samplePaths[0], loop.getFullPathName());
    ASSERT_NE(book.samples[0], nullptr);
    EXPECT_EQ(book.samples[0]->frames, frames);
    EXPECT_EQ(book.samples[0]->sampleRate, 48000.0f);
    EXPECT_TRUE(book.mirrors[0].pickedByHand);
    jorv::PlayerState::SamplePtr pushed;
    ASSERT_TRUE(player(0).samples.pop(pushed));
    EXPECT_EQ(pushed, book.samples[0]);
    EXPECT_TRUE(log().contains(juce::String(
        juce::CharPointer_UTF8("load strip 1: groove.wav \xc2\xb7 7.74 s \xc2\xb7 kind loop (duration)"))));
    ASSERT_EQ(playerHost.pushes.size(), 1u);
    EXPECT_EQ(playerHost.pushes[0].name, "groove");
    EXPECT_EQ(playerHost.trackLoads, std::vector<juce::File> {loop}) << "the tracks view looks at it";

    player(1).mode.set(2);
    const juce::File broken = file("broken.wav");
    ASSERT_TRUE(broken.replaceWithText("RIFF but not a sound"));
    players.loadInto(1, broken, true, {});
    EXPECT_EQ(book.sampleNames[1], "could not decode broken.wav");
    EXPECT_EQ(player(1).mode.get(), 2);
    EXPECT_EQ(book.samples[1], nullptr);
    EXPECT_FALSE(player(1).samples.pop(pushed));
    ASSERT_EQ(playerHost.pushes.size(), 2u);
    EXPECT_TRUE(playerHost.pushes[1].failed) << "the strip shows the failed load";

    // Five files onto strip 5: three land, on strips 5, 6 and 7.
    juce::StringArray five;
    for (int i = 0; i < 5; ++i)
        five.add(wav("hit" + juce::String(i) + ".wav", 4800).getFullPathName());
    players.loadFiles(5, five);
    EXPECT_EQ(book.sampleNames[5], "hit0");
    EXPECT_EQ(book.sampleNames[7], "hit2");
    EXPECT_EQ(book.sampleNames[4], "");
    EXPECT_EQ(player(7).mode.get(), 1) << "a tenth of a second is a one-shot";
}

TEST_F(PlayerLoadsTest, APartAndItsFillLandAndParkWhenTheirRingIsFull)
{
    for (int i = 0; i < 5; ++i)
        players.applyPattern(6, {jorv::Note {0.0, 1.0, i, 1.0f}});
    ASSERT_NE(book.parkedPatterns[6], nullptr);
    EXPECT_EQ(book.parkedPatterns[6]->notes[0].semi, 4);
    EXPECT_EQ(book.notes[6][0].semi, 4);
    jorv::PlayerState::PatternPtr got;
    ASSERT_TRUE(player(6).patterns.pop(got));
    players.retryFills();
    EXPECT_EQ(book.parkedPatterns[6], nullptr);

    players.applyFill(6, {jorv::Note {0.0, 9.0, 2, 1.0f}});
    ASSERT_TRUE(player(6).fills.pop(got));
    EXPECT_EQ(got->lengthBeats, 4.0);
}

// The edit window hands what it shows to the player itself: nothing reaches the rings from
// here, and a part parked before it opened is dropped.
TEST_F(PlayerLoadsTest, TheEditWindowShowingThePlayerTakesItsPartAndFill)
{
    jorv::PlayerState::PatternPtr got;
    while (player(6).patterns.pop(got)) { }
    book.parkedPatterns[6] = std::make_shared<const jorv::Pattern>();
    playerHost.edited = 6;
    players.applyPattern(6, {jorv::Note {0.0, 1.0, 3, 1.0f}});
    players.applyFill(6, {jorv::Note {0.0, 1.0, 5, 1.0f}});
    ASSERT_EQ(playerHost.editNotes.size(), 1u);
    EXPECT_EQ(playerHost.editNotes[0].semi, 3);
    ASSERT_EQ(playerHost.editFill.size(), 1u);
    EXPECT_EQ(playerHost.editFill[0].semi, 5);
    EXPECT_EQ(book.parkedPatterns[6], nullptr);
    EXPECT_FALSE(player(6).patterns.pop(got));
    EXPECT_FALSE(player(6).fills.pop(got));

    playerHost.shownBank = 1; // the same strip now shows player 14: player 6 is off screen
    players.applyPattern(6, {jorv::Note {0.0, 1.0, 7, 1.0f}});
    EXPECT_EQ(playerHost.editNotes[0].semi, 3);
    EXPECT_TRUE(player(6).patterns.pop(got));
}

} // namespace
