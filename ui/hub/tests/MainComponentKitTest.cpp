// Kits on players, wired into the real main window over a rig without a device: the window's
// poll offers a waiting kit set to the kit ring again; leaving KIT through the player loads
// gives the ducker key back; the pads and a stepped pad's flash reach the strips on screen,
// and a bank shown later shows its kits; a KIT player's sample arrows step through the stored
// kits; saving a kit asks through the window's dialogs; the scripted kit hooks press the pads,
// drop files and save the project. What the kits decide themselves is proved on a stand-in for
// the window (ui/strips/tests/PlayerKitsTest.cpp).
#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "automation/hooks/KitHooks.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/master/MasterBar.h"
#include "ui/strips/StripComponent.h"
#include "ui/strips/tests/KitFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using Kit = jorv::SessionData::Player::Kit;
using jorv::ui::test::drainKitRing;
using jorv::ui::test::kitOf;
using jorv::ui::test::kitWav;

// Each test gets its own window over a prepared engine and talks to the window's parts directly.
// Kit loading finishes later than the call that starts it, so tests wait on the diagnostic log
// before they check what landed.
class MainComponentKitTest : public ::testing::Test, protected GuiTest {
protected:
    // The window is built on a reference to the rig. Members are destroyed in reverse order, so
    // declaring the rig first keeps it alive until the window is gone.
    TestRig rig;
    std::unique_ptr<MainComponent> main;
    jorv::test::TempDir dir;

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        main = std::make_unique<MainComponent>(rig);
        // With the timer stopped, the poll runs only where a test calls it. Otherwise a tick while
        // messages are pumped could hand over a waiting kit before a test has seen it waiting.
        main->stopTimer();
        main->setSize(1420, 900);
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    jorv::PlayerState& player(int p) { return *rig.engine.players[static_cast<std::size_t>(p)]; }

    // A short sound file in the test's folder; its full path.
    std::string wav(const std::string& name, double seconds = 0.05) { return kitWav(dir, name, seconds); }
    // Loads and waits for the landing's log line.
    void loadAndWait(int p, const Kit& kit, bool levels, const juce::String& label, int audition, bool arm)
    {
        // The log keeps growing, so only text past this length counts; an earlier landing with the
        // same label cannot end the wait. The log numbers players from one: index 5 with label
        // "full" waits for "kit: player 6 full". A failed wait leaves only this helper, and the
        // test body carries on.
        const int before = log().length();
        main->playerKits->setKit(p, kit, levels, label, audition, arm);
        ASSERT_TRUE(pumpUntil([&] {
            return log().substring(before).contains("kit: player " + juce::String(p + 1) + " " + label);
        })) << log().substring(before);
    }
    juce::String status() const { return main->masterBar->statusText; }
    juce::Colour statusColour() const { return main->masterBar->statusColour; }
    // The newest set the engine's kit ring holds for the player (the ring emptied).
    std::shared_ptr<const jorv::KitSet> drainRing(int p) { return drainKitRing(player(p)); }
};

TEST_F(MainComponentKitTest, TheWindowsPollOffersAWaitingKitToTheRingAgain)
{
    // Three empty sets fill the ring, so the real kit loaded next finds no slot and has to wait in
    // pending.
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(player(5).kit.kitInbox.push(std::make_shared<jorv::KitSet>()));
    loadAndWait(5, kitOf({{0, wav("k.wav")}}, ""), true, "full", -1, false);
    ASSERT_NE(main->playerKits->pending[5], nullptr);
    std::shared_ptr<const jorv::KitSet> taken;
    // Taking one set out frees a single slot, which is enough for the retry. Two empty sets still
    // sit ahead of the real one, so the check below asks for the newest entry and compares it by
    // pointer with the set in the book.
    ASSERT_TRUE(player(5).kit.kitInbox.pop(taken));
    main->drainSceneRetirement(); // the 40 ms poll retries
    EXPECT_EQ(main->playerKits->pending[5], nullptr);
    EXPECT_EQ(drainRing(5), main->book.kitSets[5]);
}

TEST_F(MainComponentKitTest, LeavingKitThroughThePlayerLoadsGivesTheKeyBack)
{
    for (int p : {2, 3}) {
        player(p).mode.set(4);
        loadAndWait(p, kitOf({{0, wav("k" + std::to_string(p) + ".wav")}}), true, "armed", -1, true);
        ASSERT_TRUE(main->playerKits->keyedDucker[static_cast<std::size_t>(p)]);
    }
    // Only player index 3 gets a sample of its own, a kick by its file name. Both players then go
    // from mode 4, which is KIT, to mode 0, so the path is the one difference between them.
    main->book.samplePaths[3] = "/packs/drums/Kick Heavy 01.wav";
    main->playerLoads->carryPartAcrossModes(2, 4, 0);
    main->playerLoads->carryPartAcrossModes(3, 4, 0);
    EXPECT_FALSE(main->playerKits->keyedDucker[2]);
    EXPECT_FALSE(player(2).isSidechainSource.get());
    EXPECT_TRUE(log().contains("kit: player 3 left KIT, its kick no longer keys the ducker"));
    // The two flags part here: keyedDucker records that the kit gave the key and is cleared, while
    // isSidechainSource stays on for the player's own kick.
    EXPECT_FALSE(main->playerKits->keyedDucker[3]);
    EXPECT_TRUE(player(3).isSidechainSource.get()) << "its own kick goes on keying the ducker";
}

TEST_F(MainComponentKitTest, PadsAndFlashesReachTheStripsOnScreen)
{
    const std::string snare = wav("Snare 2.wav");
    // Three pad states come from one kit: pad 2 has a real file, pad 3 names a file that was never
    // written, and pad 4 has no path. The audition argument 2 is the stepped pad whose flash is
    // checked below.
    loadAndWait(1, kitOf({{2, snare}, {3, (dir / "gone.wav").string()}}, "MY KIT"), false, "stopped", 2, false);
    const auto& tiles = main->strips[1]->kitFace.tiles;
    EXPECT_EQ(tiles[2]->state, jorv::ui::PadState::loaded);
    EXPECT_EQ(tiles[2]->fileName, "Snare 2.wav");
    EXPECT_EQ(tiles[3]->state, jorv::ui::PadState::missing);
    EXPECT_EQ(tiles[4]->state, jorv::ui::PadState::empty);
    EXPECT_EQ(main->strips[1]->kit.name, "MY KIT");
    EXPECT_GT(tiles[2]->flash, 0.0f) << "the stepped pad flashes";

    // Player index 9 shares strip 1 with player index 1, one bank of eight further on (8 + 1). Its
    // kit must leave that strip alone until bank 1 is bound.
    loadAndWait(9, kitOf({{4, wav("Open Hat 3.wav")}}, "BANK B"), false, "off screen", -1, false);
    EXPECT_EQ(main->strips[1]->kitFace.tiles[4]->state, jorv::ui::PadState::empty) << "player 10 is not shown";
    main->bindBank(1);
    EXPECT_EQ(main->strips[1]->kitFace.tiles[4]->state, jorv::ui::PadState::loaded);
    EXPECT_EQ(main->strips[1]->kitFace.tiles[4]->label, "open hat 3") << "nothing but the pad's own words and a number";
    EXPECT_EQ(main->strips[1]->kit.name, "BANK B");
}

TEST_F(MainComponentKitTest, AKitPlayersSampleArrowsStepThroughTheStoredKits)
{
    juce::String error;
    for (const char* name : {"DEEP", "ACID KIT"})
        ASSERT_TRUE(main->kitStore.saveUser(name, kitOf({{0, wav(std::string(name) + ".wav")}}), error)) << error;
    ASSERT_TRUE(main->kitStore.saveProducer("PROD", kitOf({{1, wav("prod.wav")}}), error)) << error;
    // Starting outside KIT makes the mode change below visible as the work of applyKitByName.
    player(0).mode.set(0);
    ASSERT_TRUE(main->playerKits->applyKitByName(0, "DEEP"));
    EXPECT_EQ(player(0).mode.get(), 4) << "the player goes into KIT";
    // The stored kits run ACID KIT, DEEP, PROD, which is not the order they were saved in. DEEP is
    // second, so one step forward reaches PROD, shown as 3 of 3.
    main->create->picks.cycleSample(0, 1);
    // The two escaped bytes are a middle dot in UTF-8, hence the explicit UTF-8 pointer. The space
    // after them also ends the hex escape before the digit.
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("PROD  \xc2\xb7  3 of 3")));
    EXPECT_EQ(statusColour(), theme::green);
}

TEST_F(MainComponentKitTest, SavingAKitAsksThroughTheWindowsDialogs)
{
    std::vector<juce::String> asked, questions;
    std::optional<juce::String> typed = juce::String("deep kit");
    main->dialogs.askSaveName = [&](const juce::String& title, const juce::String& message, const juce::String& initial,
                                    std::function<void(std::optional<juce::String>)> answer) {
        asked.push_back(title + "|" + message + "|" + initial);
        answer(typed);
    };
    main->dialogs.askReplace
        = [&](const juce::String& title, const juce::String& message, std::function<void(bool)> answer) {
              questions.push_back(title + "|" + message);
              answer(true);
          };
    player(5).mode.set(4);
    // The kit has no name, so the dialog is expected to offer MY KIT; the typed "deep kit" comes
    // back in capitals as both kit name and file name.
    main->book.kits[5] = kitOf({{0, wav("k.wav")}}, "");
    main->playerKits->saveKit(5, true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save kit|A name for this kit, up to 12 letters or digits.|MY KIT");
    EXPECT_EQ(main->book.kits[5].name, "DEEP KIT");
    EXPECT_TRUE(main->kitStore.folder.getChildFile("DEEP KIT.jorvkit").existsAsFile());
    EXPECT_EQ(status(), "saved DEEP KIT to your kits");
    main->playerKits->saveKit(5, true);
    // Comparing the whole list also proves that the first save, with no kit of that name stored,
    // asked nothing.
    EXPECT_EQ(questions, std::vector<juce::String> {"Replace DEEP KIT?|You already have a kit called DEEP KIT."});
}

TEST_F(MainComponentKitTest, HookActionsDriveThePadsAndSaveTheProject)
{
    using Kind = jorv::ui::hooks::KitAction::Kind;
    player(1).mode.set(4);
    // The mode was set straight on the player's state, so the strip is laid out by hand before the
    // drop below measures its kit face.
    main->strips[1]->resized();
    jorv::ui::hooks::KitAction a;
    a.kind = Kind::pad;
    a.strip = 1;
    // The action carries both the index that is acted on and the text that is logged. Pad index 1
    // goes with text "2", so the two must be changed together when the object is reused.
    a.stripText = "1";
    a.padText = "2";
    a.pad = 1;
    a.action = "m";
    main->playerKits->runHookAction(a);
    EXPECT_TRUE(player(1).kit.padMuted[1].get());
    a.action = "drv=0.6";
    main->playerKits->runHookAction(a);
    EXPECT_FLOAT_EQ(player(1).kit.padDrive[1].get(), 0.6f);
    a.action = "duck";
    main->playerKits->runHookAction(a);
    EXPECT_TRUE(player(1).kit.padDucks[1].get());
    a.pad = 4;
    a.padText = "5";
    main->playerKits->runHookAction(a);
    EXPECT_FALSE(player(1).kit.padDucks[4].get()) << "pad 5 has no duck pill";
    EXPECT_TRUE(log().contains("hook: kit pad 5 duck on strip 1")) << "logged all the same";
    // An unknown word is logged like a known one, so a log line alone does not show that an action
    // took effect.
    a.action = "nonsense";
    main->playerKits->runHookAction(a);
    EXPECT_TRUE(log().contains("hook: kit pad 5 nonsense on strip 1"));

    const std::string hat = wav("Open Hat.wav");
    jorv::ui::hooks::KitAction drop;
    drop.kind = Kind::drop;
    drop.strip = 1;
    drop.stripText = "1";
    drop.fx = 0.05;
    drop.fy = 0.05;
    drop.path = hat;
    const int before = log().length();
    main->playerKits->runHookAction(drop);
    EXPECT_TRUE(log().substring(before).contains("hook: kit drop at ")) << log().substring(before);
    // The expected pad is worked out from the same fractions of the face, cut to whole pixels: a
    // width of 200 would give x = 10. No pad number is fixed here, so the check follows the
    // layout.
    const int pad = main->strips[1]->kitFace.padAt({static_cast<int>(0.05 * main->strips[1]->kitFace.getWidth()),
        static_cast<int>(0.05 * main->strips[1]->kitFace.getHeight())});
    EXPECT_EQ(main->book.kits[1].paths[static_cast<std::size_t>(pad)], hat)
        << "the file lands on the pad under the point";

    jorv::ui::hooks::KitAction project;
    project.kind = Kind::project;
    project.path = (dir / "kit.jorv").string();
    main->playerKits->runHookAction(project);
    // The first save creates the file; the second finds it there and has something to back up.
    main->playerKits->runHookAction(project);
    EXPECT_TRUE(log().contains("hook: kit project saved kit.jorv"));
    EXPECT_TRUE(juce::File(juce::String((dir / "kit.jorv.bak").string())).existsAsFile())
        << "the second save keeps a backup";
    project.path = (dir / "no such folder" / "x.jorv").string();
    // A plain file takes the folder's name, so the folder cannot be created and the save has to
    // fail.
    juce::File(juce::String((dir / "no such folder").string())).replaceWithText("a file, not a folder");
    main->playerKits->runHookAction(project);
    EXPECT_TRUE(log().contains("hook: kit project NOT saved (")) << log();

    jorv::ui::hooks::KitAction geometry;
    geometry.kind = Kind::geometry;
    main->playerKits->runHookAction(geometry);
    // This searches the whole log, so no earlier step of the test may print a geometry line
    // either.
    EXPECT_FALSE(log().contains("kit geom:")) << "no face is on screen";
}

} // namespace
