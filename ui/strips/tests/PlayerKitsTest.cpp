// Kits on players, on an engine without a window: a kit's pads decode in the background and
// reach the engine through the player's kit ring (a full ring keeps the set until a retry finds
// room), with its levels in the player's smoothed parameters, one log line counting its pads,
// missing ones shown as missing; a pad keeps its decoded sample only when that sample came
// from the very path it is given (so two quick loads never pair a pad with another load's file)
// and only the newest of several loads lands; the kit's kick arms the ducker key by the key
// source and gives it back when the player leaves KIT; a pad auditions only while stopped; pad
// views go only to strips on screen; the kit as it plays carries the live levels; a player's
// first kit comes from the library once, pads step through their crates and the library past
// files that are gone, a dropped file lands on its pad, stored kits are applied and cycled by
// name, and saving keeps the live levels, asks for a name and replaces only on Replace.
#include "ui/strips/tests/KitRig.h"

#include "app/Theme.h"
#include "tests/support/SampleFixtures.h"

#include <algorithm>

namespace jorv::ui::test {
namespace {

// ---- Loading ----

TEST_F(PlayerKitsTest, AKitLandsThroughTheRingWithItsLevelsAndOneLogLine)
{
    // Players are indexed from 0 while the log counts from 1, so index 3 appears as player 4. Mode
    // 4 is KIT.
    player(3).mode.set(4);
    // Pads 0 and 1 can be decoded, pad 2 names a file that was never written and pad 5 names a
    // folder. The other four have no path, so they count neither as loaded nor as missing: 2 of 8
    // pads, 2 missing.
    Kit kit = kitOf({{0, wav("ZTX Kick Punchy.wav")}, {1, wav("Snare 2.wav")}, {2, (dir / "gone.wav").string()},
        {5, dir.path().string()}});
    // Some levels are out of range on purpose. They are limited on their way into the player:
    // volume 2.0 lands as 1.5, drive 3.0 as 1.0 and key source 7 as 2.
    kit.volumes[0] = 2.0f;
    kit.volumes[1] = 0.5f;
    kit.drives[1] = 3.0f;
    kit.ducks[1] = true;
    kit.keySource = 7;
    // After the kit come the flag that applies its levels, the words for the log, the pad to
    // audition (-1 for none) and the flag that lets the kit arm the ducker key.
    loadAndWait(3, kit, true, "kit TEST", -1, false);

    EXPECT_TRUE(log().contains(
        juce::String(juce::CharPointer_UTF8("kit: player 4 kit TEST \xe2\x80\x94 MY KIT, 2 of 8 pads, 2 missing"))))
        << log();
    // The engine's end of the ring must receive the same object that the book holds, not an equal
    // copy, so pointers are compared.
    const auto set = drainRing(3);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, book.kitSets[3]);
    EXPECT_EQ(set->pads[0]->path, kit.paths[0]);
    EXPECT_EQ(set->pads[1]->path, kit.paths[1]);
    EXPECT_EQ(set->pads[2], nullptr) << "an absent file";
    EXPECT_EQ(set->pads[5], nullptr) << "a folder";
    EXPECT_EQ(kits.missing[3], (std::array<bool, 8> {false, false, true, false, false, true, false, false}));
    EXPECT_EQ(kits.pending[3], nullptr);

    auto& k = player(3).kit;
    EXPECT_FLOAT_EQ(k.padVolume[0].get(), 1.5f);
    EXPECT_FLOAT_EQ(k.padVolume[1].get(), 0.5f);
    EXPECT_FLOAT_EQ(k.padDrive[1].get(), 1.0f);
    EXPECT_TRUE(k.padDucks[1].get());
    EXPECT_EQ(k.keySource.get(), 2);
    EXPECT_EQ(book.kits[3].name, "MY KIT");
    EXPECT_EQ(book.kits[3].volumes[0], 1.0f) << "the record keeps its own levels";

    const auto& pads = host.shownPads.at(3);
    EXPECT_EQ(pads[0].state, PadState::loaded);
    // The label drops the leading ZTX and the word Kick, which the pad already says, and is put in
    // lower case. The file name is shown whole.
    EXPECT_EQ(pads[0].label, "punchy");
    EXPECT_EQ(pads[0].fileName, "ZTX Kick Punchy.wav");
    EXPECT_EQ(pads[2].state, PadState::missing);
    EXPECT_EQ(pads[3].state, PadState::empty);
    EXPECT_EQ(host.shownKits.at(3).name, "MY KIT");
}

TEST_F(PlayerKitsTest, OnlyTheNewestOfQuickLoadsLandsAndPadsKeepOnlyTheirOwnSamples)
{
    const std::string a = wav("a.wav"), b = wav("b.wav"), c = wav("c.wav"), d = wav("d.wav");
    loadAndWait(0, kitOf({{0, a}, {1, c}}), true, "first", -1, false);
    // Keeping the first set alive lets the check below compare pointers: the same address for pad
    // 2 proves that its sample was handed on instead of decoded again.
    const auto first = book.kitSets[0];
    drainRing(0);

    // Pad 1 changes while pad 2 stays: its decoded sample is reused as it is.
    loadAndWait(0, kitOf({{0, b}, {1, c}}), false, "step", -1, false);
    EXPECT_EQ(book.kitSets[0]->pads[0]->path, b);
    EXPECT_EQ(book.kitSets[0]->pads[1], first->pads[1]) << "the unchanged pad is not decoded again";

    // Two loads in one turn of the loop: the record holds d while the set still has b. The
    // second load keeps pad 1 at d and must not take the b it finds decoded there.
    drainRing(0);
    // The log keeps growing through the test, so its length is noted and only the text added
    // afterwards is searched.
    const int before = log().length();
    // The message loop does not run between these two calls, so the first result cannot land
    // before the second load starts. Reuse has to compare the path inside the decoded sample:
    // comparing the two kits alone would find d unchanged and keep the sample of b.
    kits.setKit(0, kitOf({{0, d}, {1, c}}), false, "one", -1, false);
    kits.setKit(0, kitOf({{0, d}, {1, a}}), false, "two", -1, false);
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 1 two"); }));
    pumpUntil([] { return false; }, 200); // a late first result would land meanwhile
    EXPECT_FALSE(log().substring(before).contains("kit: player 1 one")) << "a stale result lands nothing";
    const auto set = drainRing(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->pads[0]->path, d) << "the pad plays what it shows";
    EXPECT_EQ(set->pads[1]->path, a);
    EXPECT_EQ(book.kits[0].paths[0], d);
}

TEST_F(PlayerKitsTest, AFullRingKeepsTheSetUntilARetryFindsRoom)
{
    // Three sets fill the inbox. They are empty ones, so the set that arrives later cannot be
    // confused with them.
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(player(5).kit.kitInbox.push(std::make_shared<KitSet>()));
    loadAndWait(5, kitOf({{0, wav("k.wav")}}, ""), true, "full", -1, false);
    EXPECT_TRUE(log().contains(juce::String(
        juce::CharPointer_UTF8("kit: player 6 full \xe2\x80\x94 NEW KIT, 1 of 8 pads (ring full, retrying)"))));
    ASSERT_NE(kits.pending[5], nullptr);
    // A retry on a full ring must leave the pending set in place; dropping it here would leave the
    // engine without the kit that the strip shows.
    kits.retryKits();
    EXPECT_NE(kits.pending[5], nullptr) << "still no room";
    std::shared_ptr<const KitSet> taken;
    // Taking one set out makes room for exactly one. Two empty sets are still queued ahead of the
    // pending one, so the last check also relies on drainRing() returning the newest set it finds.
    ASSERT_TRUE(player(5).kit.kitInbox.pop(taken));
    kits.retryKits();
    EXPECT_EQ(kits.pending[5], nullptr);
    EXPECT_EQ(drainRing(5), book.kitSets[5]);
}

TEST_F(PlayerKitsTest, TheKitArmsTheDuckerKeyByItsKeySource)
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
    // Key source 0 listens to the kick pad, 1 to any pad and 2 to none. The last two rows show
    // that a player outside KIT is not armed, and that a player which already keys the ducker is
    // not marked as armed by its kit.
    const Case cases[] = {
        {"KICK with a kick", 4, 0, false, true, true},
        {"KICK without a kick", 4, 0, false, false, false},
        {"KIT with any pad", 4, 1, false, false, true},
        {"OFF never", 4, 2, false, true, false},
        {"not in KIT", 0, 0, false, true, false},
        {"already a source", 4, 0, true, true, false},
    };
    // Every case gets a player of its own, so a key armed by one row cannot leak into the next.
    int p = 0;
    for (const Case& c : cases) {
        player(p).mode.set(c.mode);
        player(p).isSidechainSource.set(c.alreadySource);
        Kit kit = c.withKick ? kitOf({{0, kick}, {3, hat}}) : kitOf({{3, hat}});
        kit.keySource = c.key;
        loadAndWait(p, kit, true, c.what, -1, true);
        // keyedDucker records that the kit raised the source flag, and isSidechainSource is the
        // flag itself. They differ in the last case: the player stays a source, but its kit has
        // nothing to give back later.
        EXPECT_EQ(kits.keyedDucker[static_cast<std::size_t>(p)], c.armed) << c.what;
        EXPECT_EQ(player(p).isSidechainSource.get(), c.armed || c.alreadySource) << c.what;
        ++p;
    }

    // A step (no levels) arms only a kit that had no kick before.
    player(10).mode.set(4);
    loadAndWait(10, kitOf({{0, kick}}), false, "had none", -1, true);
    EXPECT_TRUE(kits.keyedDucker[10]);
    player(11).mode.set(4);
    // The kick is written straight into the record, as if the player had held it before. Loading
    // the same kick as a step is then no first kick, so the key stays as the user left it.
    book.kits[11].paths[0] = kick;
    loadAndWait(11, kitOf({{0, kick}}), false, "had one", -1, true);
    EXPECT_FALSE(kits.keyedDucker[11]);
}

TEST_F(PlayerKitsTest, LeavingKitGivesTheKeyBackUnlessTheSampleIsAKick)
{
    for (int p : {2, 3}) {
        player(p).mode.set(4);
        loadAndWait(p, kitOf({{0, wav("k" + std::to_string(p) + ".wav")}}), true, "armed", -1, true);
        ASSERT_TRUE(kits.keyedDucker[static_cast<std::size_t>(p)]);
    }
    // Only the player at index 3 gets a kick as its own sample. Both releases clear keyedDucker,
    // but this one keeps its source flag and writes no log line.
    book.samplePaths[3] = "/packs/drums/Kick Heavy 01.wav";
    kits.releaseKitKey(2);
    kits.releaseKitKey(3);
    EXPECT_FALSE(kits.keyedDucker[2]);
    EXPECT_FALSE(player(2).isSidechainSource.get());
    EXPECT_TRUE(log().contains("kit: player 3 left KIT, its kick no longer keys the ducker"));
    EXPECT_FALSE(kits.keyedDucker[3]);
    EXPECT_TRUE(player(3).isSidechainSource.get()) << "its own kick goes on keying the ducker";
    EXPECT_FALSE(log().contains("kit: player 4 left KIT"));

    // What the library says of a sample comes before what its path says.
    book.samplePaths[4] = "/packs/drums/Kick Heavy 02.wav";
    EXPECT_TRUE(kits.sampleIsKick(4));
    // The first argument is a library class, not a pad index. Class 2 holds snares, so the
    // library's answer overrules the word Kick in the path.
    addOneShots(2, {"/packs/drums/Kick Heavy 02.wav"});
    EXPECT_FALSE(kits.sampleIsKick(4));
    EXPECT_FALSE(kits.sampleIsKick(5)) << "no sample";
}

TEST_F(PlayerKitsTest, APadAuditionsOnlyWhileStopped)
{
    const std::string snare = wav("snare.wav");
    VoiceEvent event;
    // The queue is emptied first, so that the one event expected below can only come from this
    // load.
    while (player(1).events.pop(event)) { }
    loadAndWait(1, kitOf({{2, snare}}), false, "stopped", 2, false);
    ASSERT_TRUE(player(1).events.pop(event));
    EXPECT_EQ(event.kind, VoiceEvent::kTrigger);
    // A trigger carries the pad index as its note, here 2, at full velocity. The next pop must
    // fail: one step sends one event.
    EXPECT_EQ(event.note, 2.0f);
    EXPECT_EQ(event.velocity, 1.0f);
    EXPECT_FALSE(player(1).events.pop(event));
    EXPECT_EQ(host.flashes, (std::vector<std::pair<int, int>> {{1, 2}})) << "the stepped pad flashes";

    // Only the transport changes between the two loads. With it running, neither the trigger nor
    // the flash may appear, so the flash count stays at 1.
    engineHost.transport.playing.store(true);
    loadAndWait(1, kitOf({{2, snare}}), false, "playing", 2, false);
    EXPECT_FALSE(player(1).events.pop(event)) << "no audition while the transport plays";
    EXPECT_EQ(host.flashes.size(), 1u);
}

TEST_F(PlayerKitsTest, PadViewsGoOnlyToStripsOnScreen)
{
    loadAndWait(9, kitOf({{4, wav("Open Hat 3.wav")}}, "BANK B"), false, "off screen", -1, false);
    EXPECT_TRUE(host.shownPads.empty()) << "player 10 is not shown";
    // A bank shows eight players, so index 9 is strip 1 of bank 1 (8 x 1 + 1). Changing the bank
    // draws nothing here until pushKitView() is called.
    host.shownBank = 1;
    kits.pushKitView(9);
    ASSERT_EQ(host.shownPads.count(1), 1u);
    EXPECT_EQ(host.shownPads.at(1)[4].state, PadState::loaded);
    // Removing the pad's own words would leave only the number 3, so the label keeps the whole
    // name, in contrast to a name with a further word in it.
    EXPECT_EQ(host.shownPads.at(1)[4].label, "open hat 3") << "nothing but the pad's own words and a number";
    EXPECT_EQ(host.shownKits.at(1).name, "BANK B");
    // Valid players run from 0 to 23. An index on either side must add no strip to the map.
    kits.pushKitView(24);
    kits.pushKitView(-1);
    EXPECT_EQ(host.shownPads.size(), 1u);
}

TEST_F(PlayerKitsTest, TheLiveKitCarriesThePlayersLevels)
{
    Kit record = kitOf({{0, "/k.wav"}});
    record.muted[2] = true;
    record.playing[3] = false;
    // The record is written without a load, so its levels and the player's differ. That makes it
    // visible which of the two each field of the live kit is taken from.
    book.kits[7] = record;
    auto& k = player(7).kit;
    k.padVolume[0].set(0.25f);
    k.padDrive[1].set(0.5f);
    k.padDucks[2].set(true);
    k.keySource.set(1);
    // The player's mute on pad 4 differs from the record's on pad 2. The live kit must show only
    // the record's, because mutes are not among the levels it reads from the player.
    k.padMuted[4].set(true);
    const Kit live = kits.liveKit(7);
    EXPECT_EQ(live.paths, record.paths);
    EXPECT_EQ(live.volumes[0], 0.25f);
    EXPECT_EQ(live.drives[1], 0.5f);
    EXPECT_TRUE(live.ducks[2]);
    EXPECT_EQ(live.keySource, 1);
    EXPECT_EQ(live.muted, record.muted) << "mutes and parts stay the record's";
    EXPECT_EQ(live.playing, record.playing);
    EXPECT_EQ(kits.liveKit(24), Kit {});

    // The sample is planted in the host's cache under a path with no file behind it.
    // kitSetFromCache() only looks paths up: a hit returns the cached object itself, a miss marks
    // the pad missing.
    host.sceneSamples["/k.wav"] = jorv::test::makeSample({0.1f, 0.2f});
    std::array<bool, 8> missing {};
    const Kit cached = kitOf({{0, "/k.wav"}, {1, "/not-decoded.wav"}});
    const auto set = kits.kitSetFromCache(cached, &missing);
    EXPECT_EQ(set->pads[0], host.sceneSamples["/k.wav"]);
    EXPECT_EQ(set->pads[1], nullptr);
    EXPECT_EQ(missing, (std::array<bool, 8> {false, true, false, false, false, false, false, false}));
}

// ---- Picking, stepping and saving ----

TEST_F(PlayerKitsTest, EnteringKitFillsThePadsFromTheLibraryOnce)
{
    // The library is still empty, so this first attempt leaves the kit without pads. It must not
    // use up the default either: the same call succeeds once one-shots exist.
    player(4).mode.set(4);
    kits.enterKitDefault(4);
    EXPECT_EQ(host.status,
        juce::String(juce::CharPointer_UTF8("no drum one-shots in the library \xe2\x80\x94 drop one on a pad")));
    EXPECT_EQ(host.statusColour, theme::amber);
    EXPECT_FALSE(book.kits[4].loaded());

    const std::string kick = wav("Kick A.wav"), snare = wav("Snare A.wav");
    // Class 0 fills pad 0 and class 2 fills pad 1, so class numbers and pad indices must not be
    // mixed up. With no claps in the library, pad 2 gets neither a file nor a crate.
    addOneShots(0, {kick});
    addOneShots(2, {snare});
    const int before = log().length();
    kits.enterKitDefault(4);
    ASSERT_TRUE(
        pumpUntil([&] { return log().substring(before).contains("kit: player 5 first press, 2 pads from the library"); }));
    EXPECT_EQ(book.kits[4].paths[0], kick);
    EXPECT_EQ(book.kits[4].paths[1], snare);
    EXPECT_EQ(book.padCrates[4][0].front().path, juce::String(kick));
    EXPECT_TRUE(book.padCrates[4][2].empty());
    EXPECT_TRUE(kits.keyedDucker[4]) << "a first kit with a kick keys the ducker";

    // A path unknown to the library is planted, because a second filling would visibly replace it
    // with the kick.
    book.kits[4].paths[0] = "/elsewhere.wav";
    kits.enterKitDefault(4);
    EXPECT_EQ(book.kits[4].paths[0], "/elsewhere.wav") << "a kit with a pad already is left alone";
}

TEST_F(PlayerKitsTest, SteppingAPadWalksItsListPastFilesThatAreGone)
{
    const std::string a = wav("Snare 1.wav"), b = wav("Snare 2.wav"), c = wav("Snare 3.wav");
    const std::string gone = (dir / "Snare gone.wav").string();
    // One entry of the crate has no file on disk. It keeps its place in the count, which is why
    // the step past it reads 3 of 4 and not 2 of 3.
    book.padCrates[2][1] = {{a, 0}, {gone, 0}, {b, 0}};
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
    // The pad's current file is on no list, so stepping starts from the remembered cursor at 0.
    // Position 1 is the file that is gone, so the step lands on b at position 2, shown as 3 of 4.
    book.kits[2].paths[1] = "/not/listed.wav";
    kits.padCursor[2][1] = 0;
    for (const Step& step : steps) {
        // The record and the status change inside the call, before decoding ends. The checks
        // therefore need no waiting, and a quick second step starts from the file chosen by the
        // first.
        kits.stepPad(2, 1, step.direction);
        EXPECT_EQ(book.kits[2].paths[1], step.lands);
        EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8(step.says)));
        EXPECT_EQ(host.statusColour, theme::green);
    }

    book.padCrates[3][6] = {{wav("Tom.wav"), 0}};
    kits.stepPad(3, 6, 1);
    EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8("TOM  \xc2\xb7  1 of 1"))) << "one candidate lands again";

    kits.stepPad(3, 7, 1);
    EXPECT_EQ(host.status, "no cymbal one-shots in the library");
    EXPECT_EQ(host.statusColour, theme::amber);
    // With no file left on the list, the search must stop after one round instead of circling
    // forever, and report it without touching the kit.
    book.padCrates[3][5] = {{gone, 0}, {(dir / "also gone.wav").string(), 0}};
    kits.stepPad(3, 5, -1);
    EXPECT_EQ(host.status, "every perc on the list is missing from the disk");
    EXPECT_TRUE(book.kits[3].paths[5].empty()) << "the kit is unchanged";
    // Nothing is checked after these three calls; they only have to return. They pass a direction
    // of 0, a pad past the last index 7 and a player past the last index 23.
    kits.stepPad(3, 5, 0);
    kits.stepPad(3, 8, 1);
    kits.stepPad(24, 0, 1);
}

TEST_F(PlayerKitsTest, AKitSteppedTwiceInOneTurnPlaysWhatItShows)
{
    player(0).mode.set(4);
    const std::string k1 = wav("Kick 1.wav"), k2 = wav("Kick 2.wav"), k3 = wav("Kick 3.wav");
    const std::string h1 = wav("Hat 1.wav"), h2 = wav("Hat 2.wav");
    book.padCrates[0][0] = {{k1, 0}, {k2, 0}, {k3, 0}};
    book.padCrates[0][3] = {{h1, 0}, {h2, 0}};
    loadAndWait(0, kitOf({{0, k1}, {3, h1}}), true, "start", -1, false);
    drainRing(0);

    const int before = log().length();
    // Three steps run without a turn of the message loop between them. Each one starts a load of
    // the whole kit, so the last carries Kick 3 and Hat 2 together and the two before it are
    // outdated before they can land.
    kits.stepPad(0, 0, 1);
    kits.stepPad(0, 0, 1);
    kits.stepPad(0, 3, 1);
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 1 pad 4 step"); }));
    // The condition is never true, so this simply runs the message loop for 200 ms. A late result
    // from an earlier step would land in that time and be caught by the next check.
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(log().substring(before).contains("kit: player 1 pad 1 step")) << "the earlier steps land nothing";

    const auto set = drainRing(0);
    ASSERT_NE(set, nullptr);
    const auto& pads = host.shownPads.at(0);
    // The set that plays and the pads on screen are checked against the same files. Pad 1 was
    // decoded as Kick 1 at the start, so reusing that sample would show one kick and play another.
    EXPECT_EQ(set->pads[0]->path, k3);
    EXPECT_EQ(pads[0].fileName, "Kick 3.wav");
    EXPECT_EQ(set->pads[3]->path, h2);
    EXPECT_EQ(pads[3].fileName, "Hat 2.wav");
}

TEST_F(PlayerKitsTest, ADroppedFileGoesOnThePadAndAFileThatDoesNotDecodeShowsMissing)
{
    player(6).mode.set(4);
    const std::string clap = wav("Big Clap.wav");
    int before = log().length();
    kits.dropOnPad(6, 2, juce::File(clap));
    // The status is written at once, with the pad's word and the file name without its extension.
    // The record and the log line are checked after decoding.
    EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8("CLAP  \xc2\xb7  Big Clap")));
    ASSERT_TRUE(
        pumpUntil([&] { return log().substring(before).contains("kit: player 7 drop on pad 3 (Big Clap.wav)"); }));
    EXPECT_EQ(book.kits[6].paths[2], clap);

    // The file exists and has the right extension, but holds plain text. Being on disk is not
    // enough: a pad counts as loaded only when its sample decodes.
    const auto text = dir / "notes.wav";
    juce::File(juce::String(text.string())).replaceWithText("not a sound");
    before = log().length();
    kits.dropOnPad(6, 5, juce::File(juce::String(text.string())));
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("1 missing"); }));
    EXPECT_EQ(host.shownPads.at(6)[5].state, PadState::missing);
    // The second drop reloads the whole kit, so the clap from the first drop has to come through
    // the failure on the other pad.
    EXPECT_EQ(host.shownPads.at(6)[2].state, PadState::loaded);
}

TEST_F(PlayerKitsTest, StoredKitsAreAppliedAndCycledByName)
{
    kits.cycleKit(0, 1);
    EXPECT_EQ(
        host.status, juce::String(juce::CharPointer_UTF8("no kits saved yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one")));
    EXPECT_FALSE(kits.applyKitByName(0, "NOPE"));
    EXPECT_EQ(host.status, "no kit called NOPE");

    juce::String error;
    for (const char* name : {"DEEP", "ACID KIT"})
        ASSERT_TRUE(store.saveUser(name, kitOf({{0, wav(std::string(name) + ".wav")}}), error)) << error;
    ASSERT_TRUE(store.saveProducer("PROD", kitOf({{1, wav("prod.wav")}}), error)) << error;

    player(0).mode.set(0);
    // A crate entry and a cursor from an earlier kit are planted. Applying a stored kit has to
    // clear both, or the next step on that pad would walk the old list.
    book.padCrates[0][3] = {{"/x.wav", 0}};
    kits.padCursor[0][3] = 5;
    int before = log().length();
    ASSERT_TRUE(kits.applyKitByName(0, "DEEP"));
    EXPECT_EQ(player(0).mode.get(), 4) << "the player goes into KIT";
    // The change from mode 0 to 4 is reported through the host exactly once. The cycling below
    // starts from a player already in KIT, so this list must not grow.
    EXPECT_EQ(host.modeChanges, (std::vector<FakeKitHost::ModeChange> {{0, 0, 4}})) << "its slices and part follow";
    EXPECT_EQ(host.synced, std::vector<int> {0});
    EXPECT_TRUE(book.padCrates[0][3].empty());
    EXPECT_EQ(kits.padCursor[0][3], 0);
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 1 kit DEEP (yours)"); }));

    // Cycling: the user's kits sorted, then the producer's.
    const std::pair<int, const char*> cycle[] = {{1, "PROD  \xc2\xb7  3 of 3"}, {1, "ACID KIT  \xc2\xb7  1 of 3"},
        {-1, "PROD  \xc2\xb7  3 of 3"}, {-1, "DEEP  \xc2\xb7  2 of 3"}};
    for (const auto& [direction, says] : cycle) {
        kits.cycleKit(0, direction);
        EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8(says)));
    }
    EXPECT_EQ(host.modeChanges.size(), 1u) << "a KIT player stays in KIT";
    before = log().length();
    kits.cycleKit(1, 0); // no name yet: 0 counts as backwards
    EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8("ACID KIT  \xc2\xb7  1 of 3")));
    // Without a current name, stepping back lands on the last kit, while 0 above and +1 below land
    // on the first.
    kits.cycleKit(2, -1);
    EXPECT_EQ(host.status, juce::String(juce::CharPointer_UTF8("PROD  \xc2\xb7  3 of 3")));
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 3 kit PROD (producer's)"); }));
    // cycleKit() takes a strip, not a player. With bank 2 on screen, strip 0 is the player at
    // index 16 (8 x 2 + 0).
    host.shownBank = 2;
    kits.cycleKit(0, 1); // player 17
    EXPECT_EQ(book.kits[16].name, "ACID KIT");
    kits.cycleKit(9, 1); // player 25: nothing
}

TEST_F(PlayerKitsTest, WritingAKitKeepsItsLiveLevelsAndRefusesABrokenPath)
{
    const std::string snare = wav("s.wav");
    book.kits[1] = kitOf({{1, snare}});
    // The levels are set on the player only, after the kit was put in the book. Reading 0.5 and
    // 0.25 back from the stored file proves that writeKit() saves what plays.
    player(1).kit.padVolume[1].set(0.5f);
    player(1).kit.padDrive[1].set(0.25f);
    ASSERT_TRUE(kits.writeKit(1, "LIVE"));
    EXPECT_EQ(host.status, "saved LIVE to your kits");
    EXPECT_EQ(host.statusColour, theme::green);
    EXPECT_EQ(book.kits[1].name, "LIVE");
    EXPECT_EQ(host.shownKits.at(1).name, "LIVE") << "the strip shows the kit's new name";
    const juce::File file = store.folder.getChildFile("LIVE.jorvkit");
    EXPECT_TRUE(log().contains("kit: player 2 saved LIVE -> " + file.getFullPathName()));
    const auto stored = store.load("LIVE");
    ASSERT_TRUE(stored.has_value());
    EXPECT_FLOAT_EQ(stored->volumes[1], 0.5f) << "the level it plays at, not the one it was loaded with";
    EXPECT_FLOAT_EQ(stored->drives[1], 0.25f);

    juce::String error;
    // The name exists only among the producer's kits. Writing it as the user's own moves it, so
    // one name never stands in both lists here.
    ASSERT_TRUE(store.saveProducer("PROD", kitOf({{0, snare}}), error));
    ASSERT_TRUE(kits.writeKit(1, "PROD"));
    EXPECT_EQ(host.status, "saved PROD into your kits (moved from the producer's)");
    EXPECT_FALSE(store.producerKits.contains("PROD"));

    // A line break inside a path makes the store refuse the kit. The failure must leave no file
    // behind and must not rename the kit in the book, which would then claim a stored copy that
    // does not exist.
    book.kits[1].paths[2] = "/packs/two\nlines.wav";
    EXPECT_FALSE(kits.writeKit(1, "BROKEN"));
    EXPECT_TRUE(host.status.startsWith("kit not saved: ")) << host.status;
    EXPECT_EQ(host.statusColour, theme::red);
    EXPECT_FALSE(store.folder.getChildFile("BROKEN.jorvkit").exists());
    EXPECT_EQ(book.kits[1].name, "PROD") << "the name stays";
}

TEST_F(PlayerKitsTest, SavingAsksForANameAndReplacesOnlyOnReplace)
{
    book.kits[5] = kitOf({{0, wav("k.wav")}}, "");
    kits.saveKit(5, false);
    EXPECT_TRUE(host.asked.empty()) << "only a KIT player saves";

    player(5).mode.set(4);
    // An empty optional stands for a cancelled dialog, which differs from a typed name that cleans
    // to nothing: cancelling stores nothing, while the latter also reports why.
    host.typed = std::nullopt;
    kits.saveKit(5, false);
    ASSERT_EQ(host.asked.size(), 1u);
    // The fake host joins title, text and suggested name with bars. A kit without a name suggests
    // MY KIT.
    EXPECT_EQ(host.asked[0], "Save kit|A name for this kit, up to 12 letters or digits.|MY KIT");
    EXPECT_EQ(store.userKits.size(), 0) << "cancelled";

    host.typed = "  !!  ";
    kits.saveKit(5, true);
    EXPECT_EQ(host.status, "no name, so nothing was saved");

    // The second argument forces the question for a name. The typed text is turned into capitals
    // before it is used, so the record and the file both carry DEEP KIT.
    host.typed = "deep kit";
    kits.saveKit(5, true);
    EXPECT_EQ(book.kits[5].name, "DEEP KIT") << "saved under the cleaned name";
    EXPECT_TRUE(host.questions.empty());

    kits.saveKit(5, false); // its name is stored: written at once
    // Three names were asked for so far: the cancelled one, the one without letters and this
    // kit's. The plain save must not add a fourth.
    EXPECT_EQ(host.asked.size(), 3u);

    const juce::File file = store.folder.getChildFile("DEEP KIT.jorvkit");
    const juce::String before = file.loadFileAsString();
    // The level is changed so that a new file would differ from the stored one. Without it, the
    // comparison could not tell Cancel from Replace.
    player(5).kit.padVolume[0].set(0.2f);
    // Other capitals clean to the same stored name, so the match is found after cleaning and the
    // user is asked before the file is overwritten.
    host.typed = "Deep Kit";
    host.replace = false;
    kits.saveKit(5, true);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], "Replace DEEP KIT?|You already have a kit called DEEP KIT.");
    EXPECT_EQ(file.loadFileAsString(), before) << "Cancel keeps the stored kit";
    host.replace = true;
    kits.saveKit(5, true);
    EXPECT_NE(file.loadFileAsString(), before) << "Replace writes it";

    book.kits[5].name = "ELSEWHERE";
    host.typed = std::nullopt;
    kits.saveKit(5, false);
    EXPECT_TRUE(host.asked.back().endsWith("|ELSEWHERE")) << "a name not stored asks, holding the kit's name";
}

// ---- Kits that arrive decoded ----

TEST_F(PlayerKitsTest, AKitThatArrivesDecodedOrOpensVoidsTheLoadStillDecoding)
{
    const std::string kick = wav("kick.wav"), snare = wav("snare.wav");
    // Only pad 1 of this set is decoded, although the kit that comes with it names two files. Pad
    // 2 must therefore be reported as missing.
    auto set = std::make_shared<KitSet>();
    set->pads[0] = jorv::test::makeSample({0.1f});

    // A scene's kit lands while a load is decoding: the load lands nothing afterwards.
    int before = log().length();
    kits.setKit(2, kitOf({{0, kick}, {1, snare}}), false, "late", -1, false);
    // The kit is taken while the load above is still decoding. Taking it has to outdate that load,
    // or its result would later replace the scene's kit; the 300 ms of message loop give it the
    // time to try.
    kits.takeDecoded(2, kitOf({{0, kick}, {1, snare}}, "SCENE"), set);
    pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(log().substring(before).contains("kit: player 3 late")) << "the older load lands nothing";
    EXPECT_EQ(book.kitSets[2], set);
    EXPECT_EQ(book.kits[2].name, "SCENE");
    EXPECT_EQ(kits.missing[2], (std::array<bool, 8> {false, true, false, false, false, false, false, false}));
    kits.takeDecoded(6, kitOf({{0, kick}}), nullptr);
    EXPECT_TRUE(kits.missing[6][0]) << "no set: every pad with a path is missing";

    // A project with no kit: whatever the player held goes silent through its ring.
    drainRing(2);
    // An empty kit still sends a set, one with eight null pads. Sending nothing would leave the
    // engine holding the pads of the kit before.
    kits.openKit(2, Kit {});
    const auto silent = drainRing(2);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent, book.kitSets[2]);
    EXPECT_TRUE(std::all_of(silent->pads.begin(), silent->pads.end(), [](const auto& s) { return s == nullptr; }));
    // This player has no earlier set to silence, so its ring has to stay empty.
    kits.openKit(3, Kit {});
    EXPECT_EQ(drainRing(3), nullptr) << "a player that never held a kit is sent nothing";

    // A project's kit loads as it is held.
    before = log().length();
    // A kit with a path takes the ordinary route instead: it decodes in the background and logs
    // when it lands, so the check has to wait for it.
    kits.openKit(4, kitOf({{0, kick}}, "OPENED"));
    ASSERT_TRUE(pumpUntil([&] { return log().substring(before).contains("kit: player 5 opened"); }));
}

} // namespace
} // namespace jorv::ui::test
