// The main window's side of the DJ key (the DJ key itself is tested on its own rig,
// ui/tracks/tests), with songs whose analyses have landed: MASTER leads the master bar's key
// while AUTO is on (switching AUTO on, keeping a dorian mood when the families agree, showing
// the leading track) and unmarks the former MASTER, with the pitch blocks' words in the log;
// the window's mapping holds the DJ key's targets; the song's key is logged once.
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
        main.decks->memos[i].loaded = jorv::test::makeSample(std::vector<float>(100, 0.1f));
        main.rig.engine.players[i]->deck.hasSong.set(1); // as the deck says once it holds the song
        main.decks->memos[i].path = path;
        auto& r = main.shelf->results[path];
        r.path = path;
        r.analysedNow = true;
        r.keyTonic = tonic;
        r.keyMinor = minor;
    }

    float pitch(int player) const { return rig.engine.players[static_cast<std::size_t>(player)]->pitchSemitones.get(); }
};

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
        main.djKey->keyMaster(4, true);
        EXPECT_TRUE(main.masterBar->keyAuto->on) << "MASTER switches AUTO on";
        EXPECT_EQ(main.masterBar->keyRoot, c.root) << c.barMood;
        EXPECT_EQ(main.masterBar->mood, c.mood) << c.barMood;
        EXPECT_EQ(main.masterBar->keyAuto->masterTrack, 5);
    }
    song(main, 1, 0, false);
    main.djKey->keyLink(1, true);
    ASSERT_TRUE(main.djKey->linked[1]);
    main.djKey->keyMaster(1, true);
    EXPECT_FALSE(main.djKey->linked[1]) << "a MASTER is never linked";
    EXPECT_FALSE(main.book.mirrors[4].keyMaster);
    EXPECT_TRUE(log().contains(
        juce::String::fromUTF8("key: strip 2 \xc2\xb7 MASTER on \xc2\xb7 strip 5 unmarked \xc2\xb7 AUTO on")))
        << log();
    const juce::String before = log();
    main.djKey->keyLink(1, true);
    EXPECT_FALSE(main.djKey->linked[1]);
    EXPECT_EQ(log(), before) << "LINK on for the MASTER does nothing and logs nothing";
    EXPECT_EQ(before.indexOf("the song's key C"), before.lastIndexOf("the song's key C")) << "logged once";
}

// The window's mapping holds the DJ key's targets (their values: ui/tracks/tests/DjKeyTest).
TEST_F(DjKeyTest, TheMappingHoldsTheKeyTargets)
{
    MainComponent main(rig);
    main.mapping->buildTargets();
    main.bindBank(0);
    main.masterBar->setKeyAndMood(0, "major");
    song(main, 6, 0, false);
    main.mapRegistry.set("p7.keylink", 1.0f);
    EXPECT_TRUE(main.djKey->linked[6]);
    EXPECT_EQ(main.mapRegistry.find("p24.keymaster")->group, "DJ KEY");
}

} // namespace
