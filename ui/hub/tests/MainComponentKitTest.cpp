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
#include "automation/hooks/KitHooks.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/master/MasterBar.h"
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
    // One-shot library rows of an instrument for the given files.
    void addOneShots(int instrument, const std::vector<std::string>& paths)
    {
        std::vector<jorv::library::SampleTags> rows;
        for (const auto& path : paths) {
            jorv::library::SampleTags row;
            row.path = path;
            row.instrument.set(instrument, 1.0f, jorv::library::Source::User);
            row.kind.set(jorv::library::Kind::OneShot, 1.0f, jorv::library::Source::User);
            rows.push_back(row);
        }
        main->tagLibrary.store.merge(rows);
    }
    juce::String status() const { return main->masterBar->statusText; }
    juce::Colour statusColour() const { return main->masterBar->statusColour; }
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
    EXPECT_EQ(set, main->book.kitSets[3]);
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
    EXPECT_EQ(main->book.kits[3].name, "MY KIT");
    EXPECT_EQ(main->book.kits[3].volumes[0], 1.0f) << "the record keeps its own levels";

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
    const auto first = main->book.kitSets[0];
    drainRing(0);

    // Pad 1 changes while pad 2 stays: its decoded sample is reused as it is.
    loadAndWait(0, kitOf({{0, b}, {1, c}}), false, "step", -1, false);
    EXPECT_EQ(main->book.kitSets[0]->pads[0]->path, b);
    EXPECT_EQ(main->book.kitSets[0]->pads[1], first->pads[1]) << "the unchanged pad is not decoded again";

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
    EXPECT_EQ(main->book.kits[0].paths[0], d);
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
    EXPECT_EQ(drainRing(5), main->book.kitSets[5]);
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
    main->book.kits[11].paths[0] = kick;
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
    main->book.samplePaths[3] = "/packs/drums/Kick Heavy 01.wav";
    main->playerLoads->carryPartAcrossModes(2, 4, 0);
    main->playerLoads->carryPartAcrossModes(3, 4, 0);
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
    main->book.kits[7] = record;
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

// ---- Picking, stepping and saving ----

TEST_F(MainComponentKitTest, EnteringKitFillsThePadsFromTheLibraryOnce)
{
    player(4).mode.set(4);
    main->enterKitDefault(4);
    EXPECT_EQ(status(),
        juce::String(juce::CharPointer_UTF8("no drum one-shots in the library \xe2\x80\x94 drop one on a pad")));
    EXPECT_EQ(statusColour(), theme::amber);
    EXPECT_FALSE(main->book.kits[4].loaded());

    const std::string kick = wav("Kick A.wav"), snare = wav("Snare A.wav");
    addOneShots(0, {kick});
    addOneShots(2, {snare});
    const int before = log().length();
    main->enterKitDefault(4);
    ASSERT_TRUE(pumpUntil(
        [&] { return log().substring(before).contains("kit: player 5 first press, 2 pads from the library"); }));
    EXPECT_EQ(main->book.kits[4].paths[0], kick);
    EXPECT_EQ(main->book.kits[4].paths[1], snare);
    EXPECT_EQ(main->book.padCrates[4][0].front().path, juce::String(kick));
    EXPECT_TRUE(main->book.padCrates[4][2].empty());
    EXPECT_TRUE(main->kitKeyedDucker[4]) << "a first kit with a kick keys the ducker";

    main->book.kits[4].paths[0] = "/elsewhere.wav";
    main->enterKitDefault(4);
    EXPECT_EQ(main->book.kits[4].paths[0], "/elsewhere.wav") << "a kit with a pad already is left alone";
}

TEST_F(MainComponentKitTest, SteppingAPadWalksItsListPastFilesThatAreGone)
{
    const std::string a = wav("Snare 1.wav"), b = wav("Snare 2.wav"), c = wav("Snare 3.wav");
    const std::string gone = (dir / "Snare gone.wav").string();
    main->book.padCrates[2][1] = {{a, 0}, {gone, 0}, {b, 0}};
    addOneShots(2, {b, c}); // b only once on the list

    struct Step {
        int direction;
        std::string lands;
        const char* says;
    };
    // The list is a, gone, b (the crate), then c (the library; b only once).
    const Step steps[] = {
        {1, b, "SNARE  \xc2\xb7  3 of 4"}, // not on the list: from the last position, past the file that is gone
        {1, c, "SNARE  \xc2\xb7  4 of 4"},
        {1, a, "SNARE  \xc2\xb7  1 of 4"}, // wraps forward
        {-1, c, "SNARE  \xc2\xb7  4 of 4"}, // and back
        {1, a, "SNARE  \xc2\xb7  1 of 4"},
        {1, b, "SNARE  \xc2\xb7  3 of 4"},
    };
    main->book.kits[2].paths[1] = "/not/listed.wav";
    main->padCursor[2][1] = 0;
    for (const Step& step : steps) {
        main->stepPad(2, 1, step.direction);
        EXPECT_EQ(main->book.kits[2].paths[1], step.lands);
        EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8(step.says)));
        EXPECT_EQ(statusColour(), theme::green);
    }

    main->book.padCrates[3][6] = {{wav("Tom.wav"), 0}};
    main->stepPad(3, 6, 1);
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("TOM  \xc2\xb7  1 of 1"))) << "one candidate lands again";

    main->stepPad(3, 7, 1);
    EXPECT_EQ(status(), "no cymbal one-shots in the library");
    EXPECT_EQ(statusColour(), theme::amber);
    main->book.padCrates[3][5] = {{gone, 0}, {(dir / "also gone.wav").string(), 0}};
    main->stepPad(3, 5, -1);
    EXPECT_EQ(status(), "every perc on the list is missing from the disk");
    EXPECT_TRUE(main->book.kits[3].paths[5].empty()) << "the kit is unchanged";
    main->stepPad(3, 5, 0);
    main->stepPad(3, 8, 1);
    main->stepPad(24, 0, 1);
}

TEST_F(MainComponentKitTest, AKitSteppedTwiceInOneTurnPlaysWhatItShows)
{
    player(0).mode.set(4);
    const std::string k1 = wav("Kick 1.wav"), k2 = wav("Kick 2.wav"), k3 = wav("Kick 3.wav");
    const std::string h1 = wav("Hat 1.wav"), h2 = wav("Hat 2.wav");
    main->book.padCrates[0][0] = {{k1, 0}, {k2, 0}, {k3, 0}};
    main->book.padCrates[0][3] = {{h1, 0}, {h2, 0}};
    loadAndWait(0, kitOf({{0, k1}, {3, h1}}), true, "start", -1, false);
    drainRing(0);

    const int before = log().length();
    main->stepPad(0, 0, 1);
    main->stepPad(0, 0, 1);
    main->stepPad(0, 3, 1);
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 1 pad 4 step"); }));
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(log().substring(before).contains("kit: player 1 pad 1 step")) << "the earlier steps land nothing";

    const auto set = drainRing(0);
    ASSERT_NE(set, nullptr);
    const auto& tiles = main->strips[0]->kitFace.tiles;
    EXPECT_EQ(set->pads[0]->path, k3);
    EXPECT_EQ(tiles[0]->fileName, "Kick 3.wav");
    EXPECT_EQ(set->pads[3]->path, h2);
    EXPECT_EQ(tiles[3]->fileName, "Hat 2.wav");
}

TEST_F(MainComponentKitTest, ADroppedFileGoesOnThePadAndAFileThatDoesNotDecodeShowsMissing)
{
    player(6).mode.set(4);
    const std::string clap = wav("Big Clap.wav");
    int before = log().length();
    main->dropOnPad(6, 2, juce::File(clap));
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("CLAP  \xc2\xb7  Big Clap")));
    ASSERT_TRUE(
        pumpUntil([&] { return log().substring(before).contains("kit: player 7 drop on pad 3 (Big Clap.wav)"); }));
    EXPECT_EQ(main->book.kits[6].paths[2], clap);

    const auto text = dir / "notes.wav";
    juce::File(juce::String(text.string())).replaceWithText("not a sound");
    before = log().length();
    main->dropOnPad(6, 5, juce::File(juce::String(text.string())));
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("1 missing"); }));
    EXPECT_EQ(main->strips[6]->kitFace.tiles[5]->state, jorv::ui::PadState::missing);
    EXPECT_EQ(main->strips[6]->kitFace.tiles[2]->state, jorv::ui::PadState::loaded);
}

TEST_F(MainComponentKitTest, StoredKitsAreAppliedAndCycledByName)
{
    main->cycleKit(0, 1);
    EXPECT_EQ(
        status(), juce::String(juce::CharPointer_UTF8("no kits saved yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one")));
    EXPECT_FALSE(main->applyKitByName(0, "NOPE"));
    EXPECT_EQ(status(), "no kit called NOPE");

    juce::String error;
    for (const char* name : {"DEEP", "ACID KIT"})
        ASSERT_TRUE(main->kitStore.saveUser(name, kitOf({{0, wav(std::string(name) + ".wav")}}), error)) << error;
    ASSERT_TRUE(main->kitStore.saveProducer("PROD", kitOf({{1, wav("prod.wav")}}), error)) << error;

    player(0).mode.set(0);
    main->book.padCrates[0][3] = {{"/x.wav", 0}};
    main->padCursor[0][3] = 5;
    int before = log().length();
    ASSERT_TRUE(main->applyKitByName(0, "DEEP"));
    EXPECT_EQ(player(0).mode.get(), 4) << "the player goes into KIT";
    EXPECT_TRUE(main->book.padCrates[0][3].empty());
    EXPECT_EQ(main->padCursor[0][3], 0);
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 1 kit DEEP (yours)"); }));

    // Cycling: the user's kits sorted, then the producer's.
    const std::pair<int, const char*> cycle[] = {{1, "PROD  \xc2\xb7  3 of 3"}, {1, "ACID KIT  \xc2\xb7  1 of 3"},
        {-1, "PROD  \xc2\xb7  3 of 3"}, {-1, "DEEP  \xc2\xb7  2 of 3"}};
    for (const auto& [direction, says] : cycle) {
        main->cycleKit(0, direction);
        EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8(says)));
    }
    // The strip's sample arrows step a KIT player through its kits as well.
    main->create->picks.cycleSample(0, 1);
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("PROD  \xc2\xb7  3 of 3")));
    before = log().length();
    main->cycleKit(1, 0); // no name yet: 0 counts as backwards
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("ACID KIT  \xc2\xb7  1 of 3")));
    main->cycleKit(2, -1);
    EXPECT_EQ(status(), juce::String(juce::CharPointer_UTF8("PROD  \xc2\xb7  3 of 3")));
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 3 kit PROD (producer's)"); }));
    main->bindBank(2);
    main->cycleKit(0, 1); // player 17
    EXPECT_EQ(main->book.kits[16].name, "ACID KIT");
    main->cycleKit(9, 1); // player 25: nothing
}

TEST_F(MainComponentKitTest, WritingAKitKeepsItsLiveLevelsAndRefusesABrokenPath)
{
    const std::string snare = wav("s.wav");
    main->book.kits[1] = kitOf({{1, snare}});
    player(1).kit.padVolume[1].set(0.5f);
    player(1).kit.padDrive[1].set(0.25f);
    ASSERT_TRUE(main->writeKit(1, "LIVE"));
    EXPECT_EQ(status(), "saved LIVE to your kits");
    EXPECT_EQ(statusColour(), theme::green);
    EXPECT_EQ(main->book.kits[1].name, "LIVE");
    const juce::File file = main->kitStore.folder.getChildFile("LIVE.jorvkit");
    EXPECT_TRUE(log().contains("kit: player 2 saved LIVE -> " + file.getFullPathName()));
    const auto stored = main->kitStore.load("LIVE");
    ASSERT_TRUE(stored.has_value());
    EXPECT_FLOAT_EQ(stored->volumes[1], 0.5f) << "the level it plays at, not the one it was loaded with";
    EXPECT_FLOAT_EQ(stored->drives[1], 0.25f);

    juce::String error;
    ASSERT_TRUE(main->kitStore.saveProducer("PROD", kitOf({{0, snare}}), error));
    ASSERT_TRUE(main->writeKit(1, "PROD"));
    EXPECT_EQ(status(), "saved PROD into your kits (moved from the producer's)");
    EXPECT_FALSE(main->kitStore.producerKits.contains("PROD"));

    main->book.kits[1].paths[2] = "/packs/two\nlines.wav";
    EXPECT_FALSE(main->writeKit(1, "BROKEN"));
    EXPECT_TRUE(status().startsWith("kit not saved: ")) << status();
    EXPECT_EQ(statusColour(), theme::red);
    EXPECT_FALSE(main->kitStore.folder.getChildFile("BROKEN.jorvkit").exists());
    EXPECT_EQ(main->book.kits[1].name, "PROD") << "the name stays";
}

TEST_F(MainComponentKitTest, SavingAsksForANameAndReplacesOnlyOnReplace)
{
    std::vector<juce::String> asked;
    std::optional<juce::String> typed;
    std::vector<juce::String> questions;
    bool replace = false;
    main->dialogs.askSaveName = [&](const juce::String& title, const juce::String& message, const juce::String& initial,
                                    std::function<void(std::optional<juce::String>)> answer) {
        asked.push_back(title + "|" + message + "|" + initial);
        answer(typed);
    };
    main->dialogs.askReplace
        = [&](const juce::String& title, const juce::String& message, std::function<void(bool)> answer) {
              questions.push_back(title + "|" + message);
              answer(replace);
          };
    main->book.kits[5] = kitOf({{0, wav("k.wav")}}, "");
    main->saveKit(5, false);
    EXPECT_TRUE(asked.empty()) << "only a KIT player saves";

    player(5).mode.set(4);
    typed = std::nullopt;
    main->saveKit(5, false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save kit|A name for this kit, up to 12 letters or digits.|MY KIT");
    EXPECT_EQ(main->kitStore.userKits.size(), 0) << "cancelled";

    typed = "  !!  ";
    main->saveKit(5, true);
    EXPECT_EQ(status(), "no name, so nothing was saved");

    typed = "deep kit";
    main->saveKit(5, true);
    EXPECT_EQ(main->book.kits[5].name, "DEEP KIT") << "saved under the cleaned name";
    EXPECT_TRUE(questions.empty());

    main->saveKit(5, false); // its name is stored: written at once
    EXPECT_EQ(asked.size(), 3u);

    const juce::File file = main->kitStore.folder.getChildFile("DEEP KIT.jorvkit");
    const juce::String before = file.loadFileAsString();
    player(5).kit.padVolume[0].set(0.2f);
    typed = "Deep Kit";
    replace = false;
    main->saveKit(5, true);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Replace DEEP KIT?|You already have a kit called DEEP KIT.");
    EXPECT_EQ(file.loadFileAsString(), before) << "Cancel keeps the stored kit";
    replace = true;
    main->saveKit(5, true);
    EXPECT_NE(file.loadFileAsString(), before) << "Replace writes it";

    main->book.kits[5].name = "ELSEWHERE";
    typed = std::nullopt;
    main->saveKit(5, false);
    EXPECT_TRUE(asked.back().endsWith("|ELSEWHERE")) << "a name not stored asks, holding the kit's name";
}

TEST_F(MainComponentKitTest, HookActionsDriveThePadsAndSaveTheProject)
{
    using Kind = jorv::ui::hooks::KitAction::Kind;
    player(1).mode.set(4);
    main->strips[1]->resized();
    jorv::ui::hooks::KitAction a;
    a.kind = Kind::pad;
    a.strip = 1;
    a.stripText = "1";
    a.padText = "2";
    a.pad = 1;
    a.action = "m";
    main->runKitAction(a);
    EXPECT_TRUE(player(1).kit.padMuted[1].get());
    a.action = "drv=0.6";
    main->runKitAction(a);
    EXPECT_FLOAT_EQ(player(1).kit.padDrive[1].get(), 0.6f);
    a.action = "duck";
    main->runKitAction(a);
    EXPECT_TRUE(player(1).kit.padDucks[1].get());
    a.pad = 4;
    a.padText = "5";
    main->runKitAction(a);
    EXPECT_FALSE(player(1).kit.padDucks[4].get()) << "pad 5 has no duck pill";
    EXPECT_TRUE(log().contains("hook: kit pad 5 duck on strip 1")) << "logged all the same";
    a.action = "nonsense";
    main->runKitAction(a);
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
    main->runKitAction(drop);
    EXPECT_TRUE(log().substring(before).contains("hook: kit drop at ")) << log().substring(before);
    const int pad = main->strips[1]->kitFace.padAt({static_cast<int>(0.05 * main->strips[1]->kitFace.getWidth()),
        static_cast<int>(0.05 * main->strips[1]->kitFace.getHeight())});
    EXPECT_EQ(main->book.kits[1].paths[static_cast<std::size_t>(pad)], hat)
        << "the file lands on the pad under the point";

    jorv::ui::hooks::KitAction project;
    project.kind = Kind::project;
    project.path = (dir / "kit.jorv").string();
    main->runKitAction(project);
    main->runKitAction(project);
    EXPECT_TRUE(log().contains("hook: kit project saved kit.jorv"));
    EXPECT_TRUE(juce::File(juce::String((dir / "kit.jorv.bak").string())).existsAsFile())
        << "the second save keeps a backup";
    project.path = (dir / "no such folder" / "x.jorv").string();
    juce::File(juce::String((dir / "no such folder").string())).replaceWithText("a file, not a folder");
    main->runKitAction(project);
    EXPECT_TRUE(log().contains("hook: kit project NOT saved (")) << log();

    jorv::ui::hooks::KitAction geometry;
    geometry.kind = Kind::geometry;
    main->runKitAction(geometry);
    EXPECT_FALSE(log().contains("kit geom:")) << "no face is on screen";
}

} // namespace
