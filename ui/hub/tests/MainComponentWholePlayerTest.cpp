// Whole players on the real main window over a rig whose engine the test clocks by hand: a
// copy of one player onto another lands on the hand-over bar with the same sound, card and
// fields (the target keeping its own mute), one at a time; a copy that a later scene replaced
// before its bar is posted again and lands, while one that landed is never taken for replaced
// when a scene lands right after it; without an audio device a copy lands at once and the log
// says so; apply takes the sample at hand (the target's own, the scene cache, the given
// one) and decodes only what is missing; a landing keeps the player's values in their ranges
// and the key master unlinked; a favourite applied whose sample file is gone lands as
// "missing: "; and the
// favourites list is dated, named, refused and removed as the files on disk say.
#include "app/Diagnostics.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"
#include "tests/support/BlockClock.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/library/SamplesPanel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

std::shared_ptr<const jorv::SampleData> wpTone(float level)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.assign(48000, level);
    s->right = s->left;
    s->frames = 48000;
    s->sampleRate = 48000.0f;
    s->peak = level;
    return s;
}

// A rig with a device manager but no device: no block can run.
struct DevicelessRig final : jorv::Rig {
    juce::String audioDescription() const override { return "no audio device"; }
    juce::AudioDeviceManager* devices() override { return &manager; }
    juce::AudioDeviceManager manager;
};

class MainComponentWholePlayerTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::vector<float> outL = std::vector<float>(512), outR = std::vector<float>(512);
    jorv::test::HeapCounts heap {};

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
    }
    void block()
    {
        jorv::test::clockBlock(rig.transport, 256, false, heap, [this] {
            rig.engine.processBlock(
                rig.transport, outL.data(), outR.data(), 256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }
    // Blocks with the window's 40 ms poll every eighth, until `done` holds.
    template <class F> bool runUntil(MainComponent& main, F&& done, int most = 4000)
    {
        for (int k = 0; k < most; ++k) {
            block();
            if (k % 8 == 7)
                main.slowPoll();
            if (done())
                return true;
        }
        return false;
    }
    static int count(const juce::String& text, const juce::String& part)
    {
        int n = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + 1, part))
            ++n;
        return n;
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    // Player 1 plays a loop from a file that exists, with a kit-less card of its own.
    static void giveLoop(MainComponent& main, const juce::String& path)
    {
        main.playerLoads->loadInto(0, juce::File(path), true, wpTone(0.25f));
        main.book.crates[0] = {{path, 3, false}, {"/else/b.wav", -2, true}};
        main.book.pickIndex[0] = 1;
    }
};

TEST_F(MainComponentWholePlayerTest, ACopyLandsOnTheHandoverBarWithItsSoundAndCardAndKeepsTheTargetsMute)
{
    MainComponent main(rig);
    main.stopTimer();
    giveLoop(main, "/samples/drums.wav");
    rig.engine.players[1]->mute.set(true);
    rig.transport.setPlaying(true);
    for (int k = 0; k < 40; ++k)
        block();
    const std::int64_t bar = jorv::handoverBar(rig.transport, rig.transport.position.load());

    const int landed = rig.engine.scenesLanded.load();
    ASSERT_TRUE(main.copyPlayer(0, 1));
    ASSERT_TRUE(main.copyPlayer(0, 2)); // waits for the first to land
    EXPECT_TRUE(main.pendingTransplant.has_value());
    EXPECT_EQ(main.transplants.size(), 1u);
    EXPECT_TRUE(log().contains("player: 1 copied whole onto 2"));
    EXPECT_TRUE(log().contains("player: 2 replaced whole, posted for bar " + juce::String(bar)));
    EXPECT_EQ(main.book.samplePaths[1], "") << "nothing changes before the bar";

    // The copy completes in the block that holds its bar's first frame.
    std::int64_t landedIn = -1;
    for (int k = 0; k < 4000 && landedIn < 0; ++k) {
        const std::int64_t start = rig.transport.position.load();
        block();
        if (rig.engine.scenesLanded.load() > landed)
            landedIn = start;
    }
    EXPECT_LE(landedIn, rig.transport.frameAtBar(bar));
    EXPECT_GT(landedIn + 256, rig.transport.frameAtBar(bar));
    main.slowPoll();
    ASSERT_TRUE(log().contains("player: 2 landed whole"));
    EXPECT_EQ(rig.engine.scenesLanded.load(), landed + 1) << "the second copy waited for the first";
    EXPECT_EQ(main.book.samplePaths[1], "/samples/drums.wav");
    EXPECT_EQ(main.book.samples[1], main.book.samples[0]) << "a copy decodes nothing";
    ASSERT_EQ(main.book.crates[1].size(), 2u);
    EXPECT_EQ(main.book.crates[1][1].transpose, -2) << "the crate travels whole";
    EXPECT_TRUE(main.book.crates[1][1].wild);
    EXPECT_EQ(main.book.pickIndex[1], 1);
    EXPECT_TRUE(log().contains(juce::String(
        juce::CharPointer_UTF8("player: 2 landed whole \xc2\xb7 0 fields differ \xc2\xb7 card same \xc2\xb7 MUTED"))));
    EXPECT_TRUE(rig.engine.players[1]->mute.get());

    ASSERT_TRUE(runUntil(main, [&] { return log().contains("player: 3 landed whole"); }));
    EXPECT_EQ(main.book.samplePaths[2], "/samples/drums.wav");
    EXPECT_FALSE(main.pendingTransplant.has_value());
    EXPECT_TRUE(main.transplants.empty());
}

TEST_F(MainComponentWholePlayerTest, ACopyReplacedBeforeItsBarIsPostedAgainAndALandedOneIsNot)
{
    struct Case {
        const char* what;
        bool sceneBeforeTheBar; // the scene is posted while the copy waits for its bar
        int replacedLines; // "not landed" lines expected
    };
    const Case cases[] = {
        {"a scene posted before the copy's bar replaces it", true, 1},
        {"a scene landing right after the copy, before the poll, does not", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int mark = log().length();
        const auto since = [mark] { return log().substring(mark); };
        TestRig fresh;
        fresh.transport.prepare(48000.0);
        fresh.engine.prepare(48000.0, 512);
        auto clock = [&] {
            jorv::test::clockBlock(fresh.transport, 256, false, heap, [&] {
                fresh.engine.processBlock(fresh.transport, outL.data(), outR.data(), 256, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
            });
        };
        MainComponent main(fresh);
        main.stopTimer();
        giveLoop(main, "/samples/bass.wav");
        fresh.transport.setPlaying(true);
        for (int k = 0; k < 40; ++k)
            clock();
        ASSERT_TRUE(main.copyPlayer(0, 5));
        const int before = fresh.engine.scenesLanded.load();
        // A scene with nothing lit (posted straight to the engine, as the scenes panel would).
        auto quiet = [&] {
            const jorv::SessionData now = main.project->captureProject();
            jorv::SceneCell cell;
            cell.occupied = true;
            cell.session = now;
            return jorv::makeScenePayload(cell, now, {}, jorv::SceneScope::Players, {}, nullptr);
        };
        if (c.sceneBeforeTheBar) {
            ASSERT_TRUE(fresh.engine.postScene(quiet()));
        } else {
            for (int k = 0; k < 4000 && fresh.engine.scenesLanded.load() == before; ++k)
                clock();
            ASSERT_EQ(fresh.engine.scenesLanded.load(), before + 1);
            ASSERT_TRUE(fresh.engine.postScene(quiet()));
            for (int k = 0; k < 4000 && fresh.engine.scenesLanded.load() == before + 1; ++k)
                clock();
            ASSERT_EQ(fresh.engine.scenesLanded.load(), before + 2);
        }
        bool done = false;
        for (int k = 0; k < 8000 && !done; ++k) {
            clock();
            if (k % 8 == 7) {
                main.drainSceneRetirement();
                if (main.checkTransplant())
                    main.scenes->absorbLandings();
                main.pumpTransplants();
            }
            done = since().contains("player: 6 landed whole");
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(count(since(), "player: 6 not landed - another scene replaced it; posted again on the next free bar"),
            c.replacedLines);
        EXPECT_EQ(count(since(), "player: 6 replaced whole, posted for bar"), 1 + c.replacedLines);
        EXPECT_EQ(main.book.samplePaths[5], "/samples/bass.wav");
    }
}

TEST_F(MainComponentWholePlayerTest, WithoutAnAudioDeviceACopyLandsAtOnceAndSaysSo)
{
    DevicelessRig lonely;
    lonely.transport.prepare(48000.0);
    lonely.engine.prepare(48000.0, 512);
    MainComponent main(lonely);
    main.stopTimer();
    giveLoop(main, "/samples/keys.wav");
    ASSERT_TRUE(main.copyPlayer(0, 3));
    EXPECT_TRUE(log().contains("player: 4 replaced whole, posted for bar 0 (no audio device: landed at once)"));
    EXPECT_TRUE(log().contains("player: 4 landed whole"));
    EXPECT_EQ(main.book.samplePaths[3], "/samples/keys.wav");
    EXPECT_FALSE(main.pendingTransplant.has_value());
    EXPECT_FALSE(lonely.engine.scenePending());
}

TEST_F(MainComponentWholePlayerTest, AFavouriteWhoseSampleIsGoneLandsAsMissingOnceTheDecodeWorkerIsBack)
{
    MainComponent main(rig);
    main.stopTimer();
    jorv::ui::wholeplayer::Preset preset;
    preset.name = "GONE";
    preset.player.samplePath = "/nowhere/lost loop.wav";
    preset.card.name = "lost loop";
    juce::String error;
    ASSERT_TRUE(main.favorites.save(preset, error)) << error;

    ASSERT_TRUE(main.applyFavorite("gone", 7, error)) << error;
    EXPECT_TRUE(log().contains("favorites: GONE onto player 8"));
    EXPECT_TRUE(main.transplants.empty()) << "queued only once its decode job is back";
    ASSERT_TRUE(pumpUntil([&] { return main.decodingTransplants.empty(); }));
    ASSERT_TRUE(runUntil(main, [&] { return log().contains("player: 8 landed whole"); }));
    EXPECT_EQ(main.book.sampleNames[7], "missing: lost loop.wav");
    EXPECT_EQ(main.book.samples[7], nullptr);

    EXPECT_FALSE(main.applyFavorite("NO SUCH", 7, error));
    EXPECT_EQ(error, "no favourite called NO SUCH");
    main.applyWholePlayer(30, preset, nullptr, nullptr);
    EXPECT_TRUE(main.transplants.empty());
    EXPECT_TRUE(main.decodingTransplants.empty());
}

TEST_F(MainComponentWholePlayerTest, ApplyTakesTheSampleAtHandAndLeavesOnlyWhatIsMissingToTheDecodeWorker)
{
    MainComponent main(rig);
    main.stopTimer();
    main.playerLoads->loadInto(4, juce::File("/samples/own.wav"), true, wpTone(0.1f));
    const auto own = main.book.samples[4];
    const auto cached = wpTone(0.2f);
    const auto given = wpTone(0.3f);
    main.scenes->sceneSampleCache["/samples/cached.wav"] = cached;

    struct Case {
        const char* what;
        const char* path;
        bool give;
        bool kitPad; // the preset's kit names a pad file
        bool queuedAtOnce;
        std::shared_ptr<const jorv::SampleData> expected;
    };
    const Case cases[] = {
        {"the target's own file: its decoded sample, whatever was given", "/samples/own.wav", true, false, true, own},
        {"a file in the scene-sample cache", "/samples/cached.wav", false, false, true, cached},
        {"a sample given", "/samples/other.wav", true, false, true, given},
        {"no path and no kit pads: nothing to decode", "", false, false, true, nullptr},
        {"a file nowhere at hand: decoded first", "/samples/nowhere.wav", false, false, false, nullptr},
        {"kit pads to decode", "", false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.transplants.clear();
        jorv::ui::wholeplayer::Preset preset;
        preset.player.samplePath = c.path;
        if (c.kitPad)
            preset.player.kit.paths[0] = "/samples/pad.wav";
        main.pendingTransplant = MainComponent::Transplant {}; // holds the pump, so the queue can be read
        main.applyWholePlayer(4, preset, c.give ? given : nullptr, nullptr);
        EXPECT_EQ(main.transplants.size(), c.queuedAtOnce ? 1u : 0u);
        EXPECT_EQ(main.decodingTransplants.size(), c.queuedAtOnce ? 0u : 1u);
        if (c.queuedAtOnce) {
            EXPECT_EQ(main.transplants.front().sample, c.expected);
            EXPECT_EQ(main.transplants.front().kit, nullptr);
        }
        main.decodingTransplants.clear();
        main.pendingTransplant.reset();
    }
    EXPECT_EQ(main.capturePlayer(-1), jorv::ui::wholeplayer::Preset {});
    EXPECT_EQ(main.capturePlayer(24), jorv::ui::wholeplayer::Preset {});
}

TEST_F(MainComponentWholePlayerTest, ALandingMirrorsThePlayerWithinItsRanges)
{
    MainComponent main(rig);
    main.stopTimer();
    main.book.kits[6].name = "OLD KIT";
    main.book.kits[6].paths[0] = "/kits/old.wav";
    main.book.mirrors[6].keyMaster = true;

    jorv::ui::wholeplayer::Preset preset;
    preset.player.samplePath = "/samples/Lead Line.wav";
    preset.player.family = 9;
    preset.player.instrument = 18;
    preset.player.keyLink = true;
    preset.player.kit.name = "NEW";
    preset.player.kit.paths[2] = "/kits/new.wav"; // a kit, but none came with the transplant
    preset.card.child = "my lead";
    preset.card.crate = {{"/samples/a.wav", 0, false}};
    MainComponent::Transplant t;
    t.slot = 6;
    t.preset = preset;
    t.sample = wpTone(0.2f);
    main.pendingTransplant = std::move(t);
    main.landTransplant();

    EXPECT_EQ(main.book.sampleNames[6], "Lead Line") << "an empty card name: the file name";
    EXPECT_EQ(main.book.samplePaths[6], "/samples/Lead Line.wav");
    EXPECT_EQ(main.book.family[6], 7);
    EXPECT_EQ(main.book.instrument[6], -1);
    EXPECT_FALSE(main.djKey->linked[6]) << "the key master never links";
    EXPECT_EQ(main.book.kits[6].name, "OLD KIT") << "no kit set came: the old kit stays";
    EXPECT_EQ(main.book.instrumentName[6], "my lead");
    ASSERT_EQ(main.book.crates[6].size(), 1u);
    EXPECT_EQ(main.book.crates[6][0].path, "/samples/a.wav");
    EXPECT_TRUE(log().contains("player: 7 landed whole"));

    // An empty path clears the slot's sample, path and label.
    MainComponent::Transplant empty;
    empty.slot = 6;
    main.pendingTransplant = std::move(empty);
    main.landTransplant();
    EXPECT_EQ(main.book.samples[6], nullptr);
    EXPECT_TRUE(main.book.samplePaths[6].isEmpty());
    EXPECT_TRUE(main.book.sampleNames[6].isEmpty());
}

TEST_F(MainComponentWholePlayerTest, FavouritesAreNamedDatedRefusedAndRemovedAsTheirFilesSay)
{
    MainComponent main(rig);
    main.stopTimer();
    main.playerLoads->loadInto(0, juce::File("/samples/Funky Drums.wav"), true, wpTone(0.5f));
    const juce::File folder = main.favorites.folder;

    // Saved three times: a base name, then numbered ones.
    for (int k = 0; k < 3; ++k)
        main.addFavorite(0);
    main.favorites.rescan();
    ASSERT_EQ(main.favorites.names.size(), 3);
    const juce::String base = main.favorites.names[0];
    EXPECT_TRUE(main.favorites.names.contains(base + " 2"));
    EXPECT_TRUE(main.favorites.names.contains(base + " 3"));
    EXPECT_TRUE(log().contains("favorites: player 1 saved as " + base + " 3"));

    // Listed newest first by the millisecond, even within one second.
    const auto stampMs = [](const juce::File& f, long ms) {
        const timespec t {1767225600 + ms / 1000, (ms % 1000) * 1000000L}; // 2026-01-01 00:00:00
        const timespec both[2] = {t, t};
        return ::utimensat(AT_FDCWD, f.getFullPathName().toRawUTF8(), both, 0) == 0;
    };
    ASSERT_TRUE(stampMs(main.favorites.fileFor(base), 1));
    ASSERT_TRUE(stampMs(main.favorites.fileFor(base + " 2"), 2));
    ASSERT_TRUE(stampMs(main.favorites.fileFor(base + " 3"), 3));
    main.refreshFavorites();
    ASSERT_EQ(main.samplesPanel->favorites.size(), 3u);
    EXPECT_EQ(main.samplesPanel->favorites[0].name, base + " 3");
    EXPECT_EQ(main.samplesPanel->favorites[2].name, base);

    // Dated by the file load finds even when its case differs.
    const juce::File mixed = folder.getChildFile(base.toLowerCase() + " 2.jorvplayer");
    ASSERT_TRUE(main.favorites.fileFor(base + " 2").moveFileTo(mixed));
    ASSERT_TRUE(mixed.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::hours(1)));
    main.refreshFavorites();
    ASSERT_EQ(main.samplesPanel->favorites.size(), 3u);
    EXPECT_EQ(main.samplesPanel->favorites[0].name, base + " 2");
    EXPECT_EQ(main.samplesPanel->favorites[0].mode, 0);

    // Removing: a file whose case differs goes; a name with no file is said as NOT removed.
    main.removeFavorite(base + " 2");
    EXPECT_FALSE(mixed.exists());
    EXPECT_TRUE(log().contains("favorites: " + base + " 2 removed"));
    main.removeFavorite(base + " 2");
    EXPECT_TRUE(log().contains("favorites: " + base + " 2 NOT removed"));
    EXPECT_EQ(main.samplesPanel->favorites.size(), 2u);

    // Every numbered name taken: the naming stops and says so.
    for (int n = 2; n <= 99; ++n) {
        jorv::ui::wholeplayer::Preset p;
        p.name = (base.substring(0, 21) + " " + juce::String(n)).toStdString();
        juce::String error;
        ASSERT_TRUE(main.favorites.save(p, error)) << error;
    }
    const int files = folder.getNumberOfChildFiles(juce::File::findFiles, "*.jorvplayer");
    main.addFavorite(0);
    EXPECT_TRUE(log().contains("favorites: player 1 NOT saved: no free name"));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.jorvplayer"), files);

    // A player with nothing on it saves nothing and logs nothing.
    const juce::String before = log();
    main.addFavorite(9);
    main.addFavorite(24);
    EXPECT_EQ(log(), before);
}

} // namespace
