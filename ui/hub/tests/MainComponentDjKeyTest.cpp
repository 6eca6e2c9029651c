// The DJ key on a test rig, with songs whose analyses have landed: LINK moves a song by the
// shortest shift into the bar's key and keeps its detune; KEY by hand drops the detune and
// LINK; PITCH by hand releases LINK only when it crosses the linked semitone; MASTER leads
// the bar's key while AUTO is on (keeping a dorian mood when the families agree) and unmarks
// the former MASTER; the mapped KEY value covers -6 ... +6; the song's key is logged once.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/master/BarButtons.h"
#include "ui/master/MasterBar.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class DjKeyTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;

    static juce::String log() { return jorv::ui::diag::readAll(); }

    // A deck on the player playing a song whose landed analysis has this key.
    static void song(MainComponent& main, int player, int tonic, bool minor)
    {
        const auto i = static_cast<std::size_t>(player);
        const std::string path = "/songs/" + std::to_string(player) + ".wav";
        main.deckMemos[i].loaded = jorv::test::makeSample(std::vector<float>(100, 0.1f));
        main.rig.engine.players[i]->deck.hasSong.set(1); // as the deck says once it holds the song
        main.deckMemos[i].path = path;
        auto& r = main.trackResults[path];
        r.path = path;
        r.analysedNow = true;
        r.keyTonic = tonic;
        r.keyMinor = minor;
    }

    float pitch(int player) const { return rig.engine.players[static_cast<std::size_t>(player)]->pitchSemitones.get(); }
};

TEST_F(DjKeyTest, LinkFollowsTheBarByTheShortestShift)
{
    MainComponent main(rig);
    main.bindBank(0);
    main.masterBar->setKeyAndMood(0, "major"); // C major
    struct Case {
        int tonic;
        bool minor;
        float shift;
    };
    const Case cases[] = {{4, false, -4.0f}, {9, true, 0.0f}, {0, false, 0.0f}, {7, false, 5.0f}, {6, false, 6.0f}};
    int p = 0;
    for (const Case& c : cases) {
        song(main, p, c.tonic, c.minor);
        main.djKeyLink(p, true);
        EXPECT_FLOAT_EQ(pitch(p), c.shift) << c.tonic << (c.minor ? "m" : "");
        ++p;
    }
    // LINK off keeps the detune and drops the whole semitones; KEY by hand drops both.
    rig.engine.players[0]->pitchSemitones.set(-3.7f); // linked at -4 with +0.3
    main.djKeyLink(0, false);
    EXPECT_NEAR(pitch(0), 0.3f, 1e-5f);
    main.djKeyLink(0, true);
    EXPECT_NEAR(pitch(0), -3.7f, 1e-5f);
    main.djKeyShift(0, 2);
    EXPECT_FLOAT_EQ(pitch(0), 2.0f);
    EXPECT_FALSE(main.djKeyLinked[0]);
    EXPECT_TRUE(log().contains(juce::String::fromUTF8("key: strip 1 \xc2\xb7 KEY by hand +2 \xc2\xb7 LINK off")));

    // The bar moves: linked songs follow within the poll.
    main.masterBar->setKeyAndMood(2, "major");
    main.pollDjKey();
    EXPECT_FLOAT_EQ(pitch(1), 2.0f) << "A minor into D major";
}

TEST_F(DjKeyTest, HandPitchReleasesLinkOnlyAcrossTheSemitone)
{
    MainComponent main(rig);
    main.bindBank(0);
    main.masterBar->setKeyAndMood(2, "major"); // D major
    song(main, 0, 0, false); // C major: linked at +2
    main.djKeyLink(0, true);
    ASSERT_FLOAT_EQ(pitch(0), 2.0f);
    rig.engine.players[0]->pitchSemitones.set(2.4f);
    main.djKeyHandPitch(0);
    EXPECT_TRUE(main.djKeyLinked[0]);
    rig.engine.players[0]->pitchSemitones.set(2.6f);
    main.djKeyHandPitch(0);
    EXPECT_FALSE(main.djKeyLinked[0]);
    EXPECT_TRUE(log().contains(
        juce::String::fromUTF8("key: strip 1 \xc2\xb7 PITCH by hand +2.60 crossed the linked +2 \xc2\xb7 LINK off")));
}

TEST_F(DjKeyTest, MasterLeadsTheBarWhileAutoIsOn)
{
    MainComponent main(rig);
    main.bindBank(0);
    struct Case {
        int barRoot;
        const char* barMood;
        int root;
        int mood;
    };
    // A minor played 2 up sounds as B minor.
    for (const Case& c : {Case {0, "major", 11, 0}, Case {4, "dorian", 11, 2}}) {
        main.masterBar->setKeyAndMood(c.barRoot, c.barMood);
        main.masterBar->keyAuto->on = false;
        song(main, 4, 9, true);
        rig.engine.players[4]->pitchSemitones.set(2.0f);
        main.djKeyMaster(4, true);
        EXPECT_TRUE(main.masterBar->keyAuto->on) << "MASTER switches AUTO on";
        EXPECT_EQ(main.masterBar->keyRoot, c.root) << c.barMood;
        EXPECT_EQ(main.masterBar->mood, c.mood) << c.barMood;
        EXPECT_EQ(main.masterBar->keyAuto->masterTrack, 5);
    }
    song(main, 1, 0, false);
    main.djKeyLink(1, true);
    ASSERT_TRUE(main.djKeyLinked[1]);
    main.djKeyMaster(1, true);
    EXPECT_FALSE(main.djKeyLinked[1]) << "a MASTER is never linked";
    EXPECT_FALSE(main.book.mirrors[4].keyMaster);
    EXPECT_TRUE(log().contains(
        juce::String::fromUTF8("key: strip 2 \xc2\xb7 MASTER on \xc2\xb7 strip 5 unmarked \xc2\xb7 AUTO on")))
        << log();
    const juce::String before = log();
    main.djKeyLink(1, true);
    EXPECT_FALSE(main.djKeyLinked[1]);
    EXPECT_EQ(log(), before) << "LINK on for the MASTER does nothing and logs nothing";
    EXPECT_EQ(before.indexOf("the song's key C"), before.lastIndexOf("the song's key C")) << "logged once";
}

TEST_F(DjKeyTest, MappedKeyValues)
{
    MainComponent main(rig);
    main.mapping->buildTargets();
    main.bindBank(0);
    main.masterBar->setKeyAndMood(0, "major");
    song(main, 6, 0, false);
    struct Case {
        float v;
        float pitch;
    };
    for (const Case& c : {Case {0.5f, 0.0f}, Case {-1.0f, -6.0f}, Case {1.0f, 6.0f}, Case {0.75f, 3.0f}}) {
        main.mapRegistry.set("p7.keyshift", c.v);
        EXPECT_FLOAT_EQ(pitch(6), c.pitch) << c.v;
    }
    EXPECT_FLOAT_EQ(main.mapRegistry.find("p7.keyshift")->get(), 0.75f);
    main.mapRegistry.set("p7.keylink", 1.0f);
    EXPECT_TRUE(main.djKeyLinked[6]);
    EXPECT_FLOAT_EQ(pitch(6), 0.0f) << "C major in C major";
    EXPECT_EQ(main.mapRegistry.find("p24.keymaster")->group, "DJ KEY");
}

} // namespace
