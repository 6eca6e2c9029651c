// Whole players on a stand-in window over an engine the test clocks by hand: a copy of one
// player onto another lands on the hand-over bar with the same sound, card and fields (the
// target keeping its own mute), one at a time; a copy that a later scene replaced before its
// bar is posted again and lands, while one that landed is never taken for replaced when a
// scene lands right after it; apply takes the sample at hand (the target's own, the scenes'
// decoded samples, the given one) and decodes only what is missing; a landing keeps the
// player's values in their ranges, hands the window its pad picks and deck settings, and
// never links the key master.
#include "ui/library/tests/WholePlayersRig.h"

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"
#include "tests/support/GuiHome.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using jorv::ui::WholePlayers;
using jorv::ui::test::WholePlayersRig;

// One second of a level held at 48 kHz.
std::shared_ptr<const jorv::SampleData> wholeTone(float level)
{
    return jorv::test::makeSample(std::vector<float>(48000, level));
}

class WholePlayersTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    std::unique_ptr<WholePlayersRig> rig = std::make_unique<WholePlayersRig>();

    static int count(const juce::String& text, const juce::String& part)
    {
        int n = 0;
        for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + 1, part))
            ++n;
        return n;
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
    // Player 1 holds a loop from a file, with a kit-less card of its own.
    void giveLoop(WholePlayersRig& r, const juce::String& path)
    {
        r.book.samples[0] = wholeTone(0.25f);
        r.book.samplePaths[0] = path;
        r.book.sampleNames[0] = juce::File(path).getFileNameWithoutExtension();
        r.book.crates[0] = {{path, 3, false}, {"/else/b.wav", -2, true}};
        r.book.pickIndex[0] = 1;
    }
    void play(WholePlayersRig& r)
    {
        r.transport.setPlaying(true);
        for (int k = 0; k < 40; ++k)
            r.block();
    }
};

TEST_F(WholePlayersTest, ACopyLandsOnTheHandoverBarWithItsSoundAndCardAndKeepsTheTargetsMute)
{
    auto& r = *rig;
    giveLoop(r, "/samples/drums.wav");
    r.engine.players[1]->mute.set(true);
    play(r);
    const std::int64_t bar = jorv::handoverBar(r.transport, r.transport.position.load());

    const int landed = r.engine.scenesLanded.load();
    ASSERT_TRUE(r.whole.copy(0, 1));
    ASSERT_TRUE(r.whole.copy(0, 2)); // waits for the first to land
    EXPECT_TRUE(r.whole.posted.has_value());
    EXPECT_EQ(r.whole.queued.size(), 1u);
    EXPECT_TRUE(log().contains("player: 1 copied whole onto 2"));
    EXPECT_TRUE(log().contains("player: 2 replaced whole, posted for bar " + juce::String(bar)));
    EXPECT_EQ(r.book.samplePaths[1], "") << "nothing changes before the bar";

    // The copy completes in the block that holds its bar's first frame.
    std::int64_t landedIn = -1;
    for (int k = 0; k < 4000 && landedIn < 0; ++k) {
        const std::int64_t start = r.transport.position.load();
        r.block();
        if (r.engine.scenesLanded.load() > landed)
            landedIn = start;
    }
    EXPECT_LE(landedIn, r.transport.frameAtBar(bar));
    EXPECT_GT(landedIn + 256, r.transport.frameAtBar(bar));
    r.poll();
    ASSERT_TRUE(log().contains("player: 2 landed whole"));
    EXPECT_EQ(r.engine.scenesLanded.load(), landed + 1) << "the second copy waited for the first";
    EXPECT_EQ(r.book.samplePaths[1], "/samples/drums.wav");
    EXPECT_EQ(r.book.samples[1], r.book.samples[0]) << "a copy decodes nothing";
    ASSERT_EQ(r.book.crates[1].size(), 2u);
    EXPECT_EQ(r.book.crates[1][1].transpose, -2) << "the crate travels whole";
    EXPECT_TRUE(r.book.crates[1][1].wild);
    EXPECT_EQ(r.book.pickIndex[1], 1);
    EXPECT_TRUE(log().contains(juce::String(
        juce::CharPointer_UTF8("player: 2 landed whole \xc2\xb7 0 fields differ \xc2\xb7 card same \xc2\xb7 MUTED"))));
    EXPECT_TRUE(r.engine.players[1]->mute.get());
    EXPECT_EQ(r.host.replaced, std::vector<int> {1}) << "the window shows the landed player";

    ASSERT_TRUE(r.runUntil([&] { return log().contains("player: 3 landed whole"); }));
    EXPECT_EQ(r.book.samplePaths[2], "/samples/drums.wav");
    EXPECT_FALSE(r.whole.posted.has_value());
    EXPECT_TRUE(r.whole.queued.empty());
}

TEST_F(WholePlayersTest, ACopyReplacedBeforeItsBarIsPostedAgainAndALandedOneIsNot)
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
        rig = std::make_unique<WholePlayersRig>();
        auto& r = *rig;
        giveLoop(r, "/samples/bass.wav");
        play(r);
        ASSERT_TRUE(r.whole.copy(0, 5));
        const int before = r.engine.scenesLanded.load();
        // A scene with nothing lit (posted straight to the engine, as the scenes panel would).
        auto quiet = [&] {
            const jorv::SessionData now = r.host.captureProject();
            jorv::SceneCell cell;
            cell.occupied = true;
            cell.session = now;
            return jorv::makeScenePayload(cell, now, {}, jorv::SceneScope::Players, {}, nullptr);
        };
        if (c.sceneBeforeTheBar) {
            ASSERT_TRUE(r.engine.postScene(quiet()));
        } else {
            for (int k = 0; k < 4000 && r.engine.scenesLanded.load() == before; ++k)
                r.block();
            ASSERT_EQ(r.engine.scenesLanded.load(), before + 1);
            ASSERT_TRUE(r.engine.postScene(quiet()));
            for (int k = 0; k < 4000 && r.engine.scenesLanded.load() == before + 1; ++k)
                r.block();
            ASSERT_EQ(r.engine.scenesLanded.load(), before + 2);
        }
        EXPECT_TRUE(r.runUntil([&] { return since().contains("player: 6 landed whole"); }));
        EXPECT_EQ(count(since(), "player: 6 not landed - another scene replaced it; posted again on the next free bar"),
            c.replacedLines);
        EXPECT_EQ(count(since(), "player: 6 replaced whole, posted for bar"), 1 + c.replacedLines);
        EXPECT_EQ(r.book.samplePaths[5], "/samples/bass.wav");
    }
}

TEST_F(WholePlayersTest, ApplyTakesTheSampleAtHandAndLeavesOnlyWhatIsMissingToTheDecodeWorker)
{
    auto& r = *rig;
    const auto own = wholeTone(0.1f);
    r.book.samples[4] = own;
    r.book.samplePaths[4] = "/samples/own.wav";
    const auto cached = wholeTone(0.2f);
    const auto given = wholeTone(0.3f);
    r.host.sceneSamples["/samples/cached.wav"] = cached;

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
        {"a file the scenes decoded", "/samples/cached.wav", false, false, true, cached},
        {"a sample given", "/samples/other.wav", true, false, true, given},
        {"no path and no kit pads: nothing to decode", "", false, false, true, nullptr},
        {"a file nowhere at hand: decoded first", "/samples/nowhere.wav", false, false, false, nullptr},
        {"kit pads to decode", "", false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.whole.queued.clear();
        jorv::ui::wholeplayer::Preset preset;
        preset.player.samplePath = c.path;
        if (c.kitPad)
            preset.player.kit.paths[0] = "/samples/pad.wav";
        r.whole.posted = WholePlayers::Transplant {}; // holds the pump, so the queue can be read
        r.whole.apply(4, preset, c.give ? given : nullptr, nullptr);
        EXPECT_EQ(r.whole.queued.size(), c.queuedAtOnce ? 1u : 0u);
        EXPECT_EQ(r.whole.decoding.size(), c.queuedAtOnce ? 0u : 1u);
        if (c.queuedAtOnce) {
            EXPECT_EQ(r.whole.queued.front().sample, c.expected);
            EXPECT_EQ(r.whole.queued.front().kit, nullptr);
        }
        r.whole.decoding.clear();
        r.whole.posted.reset();
    }
    EXPECT_EQ(r.whole.capture(-1), jorv::ui::wholeplayer::Preset {});
    EXPECT_EQ(r.whole.capture(24), jorv::ui::wholeplayer::Preset {});
    r.whole.apply(30, jorv::ui::wholeplayer::Preset {}, nullptr, nullptr);
    EXPECT_TRUE(r.whole.queued.empty());
    EXPECT_TRUE(r.whole.decoding.empty());
}

TEST_F(WholePlayersTest, ALandingMirrorsThePlayerWithinItsRanges)
{
    auto& r = *rig;
    r.book.kits[6].name = "OLD KIT";
    r.book.kits[6].paths[0] = "/kits/old.wav";
    r.book.mirrors[6].keyMaster = true;

    jorv::ui::wholeplayer::Preset preset;
    preset.player.samplePath = "/samples/Lead Line.wav";
    preset.player.family = 9;
    preset.player.instrument = 18;
    preset.player.keyLink = true;
    preset.player.deckLaunch = 2;
    preset.player.kit.name = "NEW";
    preset.player.kit.paths[2] = "/kits/new.wav"; // a kit, but none came with the transplant
    preset.card.child = "my lead";
    preset.card.crate = {{"/samples/a.wav", 0, false}};
    preset.card.padPick[3] = 5;
    preset.card.synthChosen = true;
    WholePlayers::Transplant t;
    t.slot = 6;
    t.preset = preset;
    t.sample = wholeTone(0.2f);
    r.whole.posted = std::move(t);
    r.whole.land();

    EXPECT_EQ(r.book.sampleNames[6], "Lead Line") << "an empty card name: the file name";
    EXPECT_EQ(r.book.samplePaths[6], "/samples/Lead Line.wav");
    EXPECT_EQ(r.book.family[6], 7);
    EXPECT_EQ(r.book.instrument[6], -1);
    EXPECT_FALSE(r.host.linked[6]) << "the key master never links";
    EXPECT_EQ(r.host.decks[6][0], 2);
    EXPECT_EQ(r.host.pads[6][3], 5);
    EXPECT_TRUE(r.host.synth[6]);
    EXPECT_EQ(r.book.kits[6].name, "OLD KIT") << "no kit set came: the old kit stays";
    EXPECT_TRUE(r.host.kitsArrived.empty());
    EXPECT_EQ(r.book.instrumentName[6], "my lead");
    ASSERT_EQ(r.book.crates[6].size(), 1u);
    EXPECT_EQ(r.book.crates[6][0].path, "/samples/a.wav");
    EXPECT_TRUE(log().contains("player: 7 landed whole"));

    // An empty path clears the slot's sample, path and label.
    WholePlayers::Transplant empty;
    empty.slot = 6;
    r.whole.posted = std::move(empty);
    r.whole.land();
    EXPECT_EQ(r.book.samples[6], nullptr);
    EXPECT_TRUE(r.book.samplePaths[6].isEmpty());
    EXPECT_TRUE(r.book.sampleNames[6].isEmpty());
}

} // namespace
