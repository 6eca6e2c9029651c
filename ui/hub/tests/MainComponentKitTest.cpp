// Kits on players, on the real main window over a rig without a device: a kit's pads decode in
// the background and reach the engine through the player's kit ring (a full ring keeps the set
// for the poll to retry), with its levels in the player's smoothed parameters, one log line
// counting its pads, missing ones shown as missing; a pad keeps its decoded sample only when
// that sample came from the very path it is given (so two quick loads never pair a pad with
// another load's file) and only the newest of several loads lands; the kit's kick arms the
// ducker key by the key source and gives it back when the player leaves KIT; a pad auditions
// only while stopped; pad views go only to strips on screen; the kit as it plays carries the
// live levels.
#include "app/Diagnostics.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SampleFixtures.h"
#include "ui/edit/EditWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/hub/tests/TestRig.h"
#include "ui/scenes/SceneActions.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using Kit = jorv::SessionData::Player::Kit;

class MainComponentKitTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::unique_ptr<MainComponent> main;
    jorv::test::TempDir dir;

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
        main = std::make_unique<MainComponent>(rig);
        main->stopTimer();
        main->setSize(1420, 900);
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    jorv::PlayerState& player(int p) { return *rig.engine.players[static_cast<std::size_t>(p)]; }

    // A short sound file in the test's folder; its full path.
    std::string wav(const std::string& name, double seconds = 0.05)
    {
        const auto path = dir / name;
        EXPECT_TRUE(jorv::test::writeWav(path, jorv::test::sine(220.0, seconds)));
        return path.string();
    }
    Kit kitOf(std::initializer_list<std::pair<int, std::string>> pads, const std::string& name = "MY KIT")
    {
        Kit kit;
        kit.name = name;
        for (const auto& [pad, path] : pads)
            kit.paths[static_cast<std::size_t>(pad)] = path;
        return kit;
    }
    // Loads and waits for the landing's log line.
    void loadAndWait(int p, const Kit& kit, bool levels, const juce::String& label, int audition, bool arm)
    {
        const int before = log().length();
        main->setKit(p, kit, levels, label, audition, arm);
        ASSERT_TRUE(pumpUntil([&] {
            return log().substring(before).contains("kit: player " + juce::String(p + 1) + " " + label);
        })) << log().substring(before);
    }
    // The newest set the engine's kit ring holds for the player (the ring emptied).
    std::shared_ptr<const jorv::KitSet> drainRing(int p)
    {
        std::shared_ptr<const jorv::KitSet> set, newest;
        while (player(p).kit.kitInbox.pop(set))
            newest = set;
        return newest;
    }
};

TEST_F(MainComponentKitTest, AKitLandsThroughTheRingWithItsLevelsAndOneLogLine)
{
    player(3).mode.set(4);
    Kit kit = kitOf({{0, wav("ZTX Kick Punchy.wav")}, {1, wav("Snare 2.wav")}, {2, (dir / "gone.wav").string()},
        {5, dir.path().string()}});
    kit.volumes[0] = 2.0f;
    kit.volumes[1] = 0.5f;
    kit.drives[1] = 3.0f;
    kit.ducks[1] = true;
    kit.keySource = 7;
    loadAndWait(3, kit, true, "kit TEST", -1, false);

    EXPECT_TRUE(log().contains(
        juce::String(juce::CharPointer_UTF8("kit: player 4 kit TEST \xe2\x80\x94 MY KIT, 2 of 8 pads, 2 missing"))))
        << log();
    const auto set = drainRing(3);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, main->kitSets[3]);
    EXPECT_EQ(set->pads[0]->path, kit.paths[0]);
    EXPECT_EQ(set->pads[1]->path, kit.paths[1]);
    EXPECT_EQ(set->pads[2], nullptr) << "an absent file";
    EXPECT_EQ(set->pads[5], nullptr) << "a folder";
    EXPECT_EQ(main->kitMissing[3], (std::array<bool, 8> {false, false, true, false, false, true, false, false}));
    EXPECT_EQ(main->pendingKits[3], nullptr);

    auto& k = player(3).kit;
    EXPECT_FLOAT_EQ(k.padVolume[0].get(), 1.5f);
    EXPECT_FLOAT_EQ(k.padVolume[1].get(), 0.5f);
    EXPECT_FLOAT_EQ(k.padDrive[1].get(), 1.0f);
    EXPECT_TRUE(k.padDucks[1].get());
    EXPECT_EQ(k.keySource.get(), 2);
    EXPECT_EQ(main->playerKits[3].name, "MY KIT");
    EXPECT_EQ(main->playerKits[3].volumes[0], 1.0f) << "the record keeps its own levels";

    const auto& tiles = main->strips[3]->kitFace.tiles;
    EXPECT_EQ(tiles[0]->state, jorv::ui::PadState::loaded);
    EXPECT_EQ(tiles[0]->label, "punchy");
    EXPECT_EQ(tiles[0]->fileName, "ZTX Kick Punchy.wav");
    EXPECT_EQ(tiles[2]->state, jorv::ui::PadState::missing);
    EXPECT_EQ(tiles[3]->state, jorv::ui::PadState::empty);
    EXPECT_EQ(main->strips[3]->kit.name, "MY KIT");
}

TEST_F(MainComponentKitTest, OnlyTheNewestOfQuickLoadsLandsAndPadsKeepOnlyTheirOwnSamples)
{
    const std::string a = wav("a.wav"), b = wav("b.wav"), c = wav("c.wav"), d = wav("d.wav");
    loadAndWait(0, kitOf({{0, a}, {1, c}}), true, "first", -1, false);
    const auto first = main->kitSets[0];
    drainRing(0);

    // Pad 1 changes while pad 2 stays: its decoded sample is reused as it is.
    loadAndWait(0, kitOf({{0, b}, {1, c}}), false, "step", -1, false);
    EXPECT_EQ(main->kitSets[0]->pads[0]->path, b);
    EXPECT_EQ(main->kitSets[0]->pads[1], first->pads[1]) << "the unchanged pad is not decoded again";

    // Two loads in one turn of the loop: the record holds d while the set still has b. The
    // second load keeps pad 1 at d and must not take the b it finds decoded there.
    drainRing(0);
    const int before = log().length();
    main->setKit(0, kitOf({{0, d}, {1, c}}), false, "one", -1, false);
    main->setKit(0, kitOf({{0, d}, {1, a}}), false, "two", -1, false);
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 1 two"); }));
    pumpUntil([] { return false; }, 200); // a late first result would land meanwhile
    EXPECT_FALSE(log().substring(before).contains("kit: player 1 one")) << "a stale result lands nothing";
    const auto set = drainRing(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->pads[0]->path, d) << "the pad plays what it shows";
    EXPECT_EQ(set->pads[1]->path, a);
    EXPECT_EQ(main->playerKits[0].paths[0], d);
}

TEST_F(MainComponentKitTest, AFullRingKeepsTheSetForThePoll)
{
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(player(5).kit.kitInbox.push(std::make_shared<jorv::KitSet>()));
    loadAndWait(5, kitOf({{0, wav("k.wav")}}, ""), true, "full", -1, false);
    EXPECT_TRUE(log().contains(juce::String(
        juce::CharPointer_UTF8("kit: player 6 full \xe2\x80\x94 NEW KIT, 1 of 8 pads (ring full, retrying)"))));
    ASSERT_NE(main->pendingKits[5], nullptr);
    main->retryKits();
    EXPECT_NE(main->pendingKits[5], nullptr) << "still no room";
    std::shared_ptr<const jorv::KitSet> taken;
    ASSERT_TRUE(player(5).kit.kitInbox.pop(taken));
    main->drainSceneRetirement(); // the 40 ms poll retries
    EXPECT_EQ(main->pendingKits[5], nullptr);
    EXPECT_EQ(drainRing(5), main->kitSets[5]);
}

TEST_F(MainComponentKitTest, TheKitArmsTheDuckerKeyByItsKeySource)
{
    const std::string kick = wav("kick.wav"), hat = wav("hat.wav");
    struct Case {
        const char* what;
        int mode;
        int key;
        bool alreadySource;
        bool withKick;
        bool armed;
    };
    const Case cases[] = {
        {"KICK with a kick", 4, 0, false, true, true},
        {"KICK without a kick", 4, 0, false, false, false},
        {"KIT with any pad", 4, 1, false, false, true},
        {"OFF never", 4, 2, false, true, false},
        {"not in KIT", 0, 0, false, true, false},
        {"already a source", 4, 0, true, true, false},
    };
    int p = 0;
    for (const Case& c : cases) {
        player(p).mode.set(c.mode);
        player(p).isSidechainSource.set(c.alreadySource);
        Kit kit = c.withKick ? kitOf({{0, kick}, {3, hat}}) : kitOf({{3, hat}});
        kit.keySource = c.key;
        loadAndWait(p, kit, true, c.what, -1, true);
        EXPECT_EQ(main->kitKeyedDucker[static_cast<std::size_t>(p)], c.armed) << c.what;
        EXPECT_EQ(player(p).isSidechainSource.get(), c.armed || c.alreadySource) << c.what;
        ++p;
    }

    // A step (no levels) arms only a kit that had no kick before.
    player(10).mode.set(4);
    loadAndWait(10, kitOf({{0, kick}}), false, "had none", -1, true);
    EXPECT_TRUE(main->kitKeyedDucker[10]);
    player(11).mode.set(4);
    main->playerKits[11].paths[0] = kick;
    loadAndWait(11, kitOf({{0, kick}}), false, "had one", -1, true);
    EXPECT_FALSE(main->kitKeyedDucker[11]);
}

TEST_F(MainComponentKitTest, LeavingKitGivesTheKeyBackUnlessTheSampleIsAKick)
{
    for (int p : {2, 3}) {
        player(p).mode.set(4);
        loadAndWait(p, kitOf({{0, wav("k" + std::to_string(p) + ".wav")}}), true, "armed", -1, true);
        ASSERT_TRUE(main->kitKeyedDucker[static_cast<std::size_t>(p)]);
    }
    main->samplePaths[3] = "/packs/drums/Kick Heavy 01.wav";
    main->carryPartAcrossModes(2, 4, 0);
    main->carryPartAcrossModes(3, 4, 0);
    EXPECT_FALSE(main->kitKeyedDucker[2]);
    EXPECT_FALSE(player(2).isSidechainSource.get());
    EXPECT_TRUE(log().contains("kit: player 3 left KIT, its kick no longer keys the ducker"));
    EXPECT_FALSE(main->kitKeyedDucker[3]);
    EXPECT_TRUE(player(3).isSidechainSource.get()) << "its own kick goes on keying the ducker";
    EXPECT_FALSE(log().contains("kit: player 4 left KIT"));
}

TEST_F(MainComponentKitTest, APadAuditionsOnlyWhileStopped)
{
    const std::string snare = wav("snare.wav");
    jorv::VoiceEvent event;
    while (player(1).events.pop(event)) { }
    loadAndWait(1, kitOf({{2, snare}}), false, "stopped", 2, false);
    ASSERT_TRUE(player(1).events.pop(event));
    EXPECT_EQ(event.kind, jorv::VoiceEvent::kTrigger);
    EXPECT_EQ(event.note, 2.0f);
    EXPECT_EQ(event.velocity, 1.0f);
    EXPECT_FALSE(player(1).events.pop(event));

    auto& tile = *main->strips[1]->kitFace.tiles[2];
    EXPECT_GT(tile.flash, 0.0f) << "the stepped pad flashes";
    tile.stopFlash();
    rig.transport.playing.store(true);
    loadAndWait(1, kitOf({{2, snare}}), false, "playing", 2, false);
    EXPECT_FALSE(player(1).events.pop(event)) << "no audition while the transport plays";
    EXPECT_EQ(tile.flash, 0.0f);
}

TEST_F(MainComponentKitTest, PadViewsGoOnlyToStripsOnScreen)
{
    loadAndWait(9, kitOf({{4, wav("Open Hat 3.wav")}}, "BANK B"), false, "off screen", -1, false);
    EXPECT_EQ(main->strips[1]->kitFace.tiles[4]->state, jorv::ui::PadState::empty) << "player 10 is not shown";
    main->bindBank(1);
    EXPECT_EQ(main->strips[1]->kitFace.tiles[4]->state, jorv::ui::PadState::loaded);
    EXPECT_EQ(main->strips[1]->kitFace.tiles[4]->label, "open hat 3") << "nothing but the pad's own words and a number";
    EXPECT_EQ(main->strips[1]->kit.name, "BANK B");
}

TEST_F(MainComponentKitTest, TheLiveKitCarriesThePlayersLevels)
{
    Kit record = kitOf({{0, "/k.wav"}});
    record.muted[2] = true;
    record.playing[3] = false;
    main->playerKits[7] = record;
    auto& k = player(7).kit;
    k.padVolume[0].set(0.25f);
    k.padDrive[1].set(0.5f);
    k.padDucks[2].set(true);
    k.keySource.set(1);
    k.padMuted[4].set(true);
    const Kit live = main->liveKit(7);
    EXPECT_EQ(live.paths, record.paths);
    EXPECT_EQ(live.volumes[0], 0.25f);
    EXPECT_EQ(live.drives[1], 0.5f);
    EXPECT_TRUE(live.ducks[2]);
    EXPECT_EQ(live.keySource, 1);
    EXPECT_EQ(live.muted, record.muted) << "mutes and parts stay the record's";
    EXPECT_EQ(live.playing, record.playing);
    EXPECT_EQ(main->liveKit(24), Kit {});

    main->scenes->sceneSampleCache["/k.wav"] = jorv::test::makeSample({0.1f, 0.2f});
    std::array<bool, 8> missing {};
    const Kit cached = kitOf({{0, "/k.wav"}, {1, "/not-decoded.wav"}});
    const auto set = main->kitSetFromCache(cached, &missing);
    EXPECT_EQ(set->pads[0], main->scenes->sceneSampleCache["/k.wav"]);
    EXPECT_EQ(set->pads[1], nullptr);
    EXPECT_EQ(missing, (std::array<bool, 8> {false, true, false, false, false, false, false, false}));
}

} // namespace
