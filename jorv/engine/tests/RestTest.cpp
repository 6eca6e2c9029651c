// The engine at rest: once nothing can sound and the master chain has rung out, the chain
// is cleared and skipped. Every case runs beside a twin engine that may never rest, fed the
// same, so what the rest changes shows as a difference between the two outputs.
#include "jorv/engine/SessionApply.h"
#include "jorv/synth/FactoryPresets.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace jorv {
namespace {

using test::EngineHost;

constexpr Voice::StretcherFactory kExact = test::delayStretchers<0>;
constexpr int kBlock = 256;

void trigger(PlayerState& s, float note = 0.0f)
{
    VoiceEvent e;
    e.kind = VoiceEvent::kTrigger;
    e.note = note;
    e.live = true;
    s.events.push(e);
}

// Two engines fed alike: `rests` may rest, `runs` runs its chain in every block. Both start
// with the program's own master chain (limiter engaged, master volume 0.85), not the test
// host's transparent one.
struct Twins {
    EngineHost rests {48000, kBlock, 2048, kExact};
    EngineHost runs {48000, kBlock, 2048, kExact};

    Twins()
    {
        runs.engine->restWhenQuiet = false;
        both([](EngineHost& h) {
            h.engine->master.masterVolume.reset(0.85f);
            h.engine->master.limitOn.set(true);
            h.record = true;
        });
    }

    void both(const std::function<void(EngineHost&)>& f)
    {
        f(rests);
        f(runs);
    }

    void step()
    {
        rests.step();
        runs.step();
    }

    // Blocks until the resting engine rests, at most `limit`; true when it does.
    bool untilResting(int limit)
    {
        for (int b = 0; b < limit && !rests.engine->resting; ++b)
            step();
        return rests.engine->resting;
    }
};

bool blockSilent(const EngineHost& h)
{
    for (int k = 0; k < kBlock; ++k)
        if (h.outL[static_cast<std::size_t>(k)] != 0.0f || h.outR[static_cast<std::size_t>(k)] != 0.0f
            || h.recL[static_cast<std::size_t>(k)] != 0.0f || h.recR[static_cast<std::size_t>(k)] != 0.0f)
            return false;
    return true;
}

// The first history frame at which the two outputs differ in any bit; -1 for none.
std::int64_t firstDifference(const EngineHost& a, const EngineHost& b)
{
    const std::size_t n = std::min(a.historyL.size(), b.historyL.size());
    for (std::size_t k = 0; k < n; ++k)
        if (a.historyL[k] != b.historyL[k] || a.historyR[k] != b.historyR[k])
            return static_cast<std::int64_t>(k);
    return -1;
}

// From `rest` on, the resting twin is silent and the one that never rests stays below the
// floor.
void expectRestedFrom(const Twins& t, std::int64_t rest)
{
    for (std::int64_t k = rest; k < t.runs.rendered(); ++k) {
        const auto i = static_cast<std::size_t>(k);
        ASSERT_LT(std::fabs(t.runs.historyL[i]), Engine::kRestFloor) << k;
        ASSERT_LT(std::fabs(t.runs.historyR[i]), Engine::kRestFloor) << k;
        ASSERT_EQ(t.rests.historyL[i], 0.0f) << k;
        ASSERT_EQ(t.rests.historyR[i], 0.0f) << k;
    }
}

// Every way of making sound, taken while the engine rests, runs the chain in that same
// block: the block comes out as the engine that never rests renders it, bit for bit, and
// so do the blocks after it. Settings changed while resting are in place when it wakes.
TEST(EngineRest, EachWayOfSoundingLeavesTheRestInItsOwnBlock)
{
    std::vector<float> input(kBlock);
    for (int k = 0; k < kBlock; ++k)
        input[static_cast<std::size_t>(k)] = 0.4f * static_cast<float>(std::sin(0.05 * k));
    std::vector<float> click(kBlock, 0.0f);
    click[3] = 0.5f;

    struct Case {
        const char* name;
        std::function<void(EngineHost&)> setUp; // before the rest
        std::function<void(EngineHost&)> whileResting; // a change that must not wake it
        std::function<void(EngineHost&)> wake;
        bool sounds = true; // the waking block carries sound
    };
    const auto oneShot = [](EngineHost& h) {
        h.unity(h.player(2));
        h.player(2).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
        h.load(2, test::sineSample(9600, 330.0));
    };
    const auto nothing = [](EngineHost&) {};
    const Case cases[] = {
        {"a key on a one-shot", oneShot, nothing, [](EngineHost& h) { trigger(h.player(2)); }},
        {"a note on a synth",
            [](EngineHost& h) {
                h.unity(h.player(5));
                h.player(5).mode.set(static_cast<std::int32_t>(PlayMode::Synth));
            },
            nothing, [](EngineHost& h) { trigger(h.player(5), 7.0f); }},
        {"the transport starting an armed loop",
            [](EngineHost& h) {
                h.unity(h.player(0));
                h.load(0, test::sineSample(48000, 220.0));
                h.player(0).launchCommand.store(1);
            },
            nothing, [](EngineHost& h) { h.transport.setPlaying(true); }},
        {"the transport alone", nothing, nothing, [](EngineHost& h) { h.transport.setPlaying(true); }, false},
        {"a player's live input", nothing, nothing,
            [&](EngineHost& h) {
                h.unity(h.player(3));
                h.useLive = true;
                h.live[3] = Engine::LiveInput {input.data(), nullptr, 1.0f};
            }},
        {"an extra channel's live input", nothing, nothing,
            [&](EngineHost& h) {
                h.useExtraLive = true;
                h.extraLive[6] = Engine::LiveInput {input.data(), input.data(), 1.0f};
            }},
        {"an audition", nothing, nothing,
            [](EngineHost& h) { h.engine->audition.play(test::dcSample(4800, 0.3f), 0.0f, false); }},
        {"a click", nothing,
            [](EngineHost& h) {
                static const std::vector<float> silence(kBlock, 0.0f);
                h.clickL = h.clickR = silence.data(); // the metronome on, silent while stopped
            },
            [&](EngineHost& h) { h.clickL = h.clickR = click.data(); }},
        {"a key after the master volume moved", oneShot, [](EngineHost& h) { h.engine->master.masterVolume.set(0.4f); },
            [](EngineHost& h) { trigger(h.player(2)); }},
        {"a key after the limiter was switched off and the master filter moved", oneShot,
            [](EngineHost& h) {
                h.engine->master.limitOn.set(false);
                h.engine->master.filterPos.set(-0.5f);
            },
            [](EngineHost& h) { trigger(h.player(2)); }},
        {"a key after the compressor was switched on", oneShot,
            [](EngineHost& h) {
                h.engine->master.compOn.set(true);
                h.engine->master.compThresholdDb.reset(-30.0f);
            },
            [](EngineHost& h) { trigger(h.player(2)); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Twins t;
        t.both(c.setUp);
        ASSERT_TRUE(t.untilResting(400));
        t.both(c.whileResting);
        for (int b = 0; b < 4; ++b) {
            t.step();
            ASSERT_TRUE(t.rests.engine->resting);
            ASSERT_TRUE(blockSilent(t.rests));
        }

        // The waking block, off the heap (and so out of the histories).
        t.both(c.wake);
        t.both([](EngineHost& h) { h.realtime = true; });
        t.step();
        t.both([](EngineHost& h) { h.realtime = false; });
        EXPECT_FALSE(t.rests.engine->resting);
        EXPECT_TRUE(t.rests.heap.clean());
        EXPECT_EQ(blockSilent(t.runs), !c.sounds);
        EXPECT_EQ(t.rests.outL, t.runs.outL);
        EXPECT_EQ(t.rests.outR, t.runs.outR);
        EXPECT_EQ(t.rests.recL, t.runs.recL);
        EXPECT_EQ(t.rests.recR, t.runs.recR);
        for (int b = 0; b < 20; ++b)
            t.step();
        EXPECT_EQ(firstDifference(t.rests, t.runs), -1);
    }
}

// After sound, the engine rests only once every tail has played out below the floor: up to
// the block in which it comes to rest its output is the never-resting engine's, bit for bit,
// and from there on that engine puts out nothing above the floor. A sound after the rest
// comes out as from the engine that never rested, and the meters read as it reads them.
TEST(EngineRest, TailsPlayOutToTheFloorBeforeTheChainRests)
{
    struct Case {
        const char* name;
        std::function<void(EngineHost&)> setUp;
        int seconds; // the longest the tail may take, and how long the twins are watched
    };
    const auto sends = [](float delay, float reverb) {
        return [=](EngineHost& h) {
            h.player(2).delaySend.reset(delay);
            h.player(2).reverbSend.reset(reverb);
        };
    };
    const Case cases[] = {
        {"dry", [](EngineHost&) {}, 3},
        {"a reverb tail", sends(0.0f, 0.8f), 30},
        {"a delay tail", sends(0.8f, 0.0f), 60},
        {"a long echo on its way",
            [&](EngineHost& h) {
                sends(1.0f, 0.0f)(h);
                h.engine->master.delaySync.store(false);
                h.engine->master.delayTimeNorm.reset(1.0f); // 4 s: seconds of silence before it
                h.engine->master.delayFeedback.reset(0.0f);
            },
            15},
        {"the limiter pushed with its slowest release",
            [](EngineHost& h) {
                h.player(2).volume.reset(8.0f);
                h.engine->master.limitReleaseMs.reset(1000.0f);
            },
            30},
        {"the compressor with a slow release",
            [](EngineHost& h) {
                MasterState& m = h.engine->master;
                m.compOn.set(true);
                m.compThresholdDb.reset(-30.0f);
                m.compRatio.reset(10.0f);
                m.compReleaseMs.reset(1500.0f);
            },
            60},
        {"a resonant master filter",
            [](EngineHost& h) {
                h.engine->master.filterPos.reset(-0.6f);
                h.engine->master.filterRes.reset(1.0f);
            },
            5},
        {"the clipper driven",
            [](EngineHost& h) {
                MasterState& m = h.engine->master;
                m.clipOn.set(true);
                m.clipDriveDb.reset(18.0f);
                m.clipCeilingDb.reset(-12.0f);
            },
            10},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Twins t;
        t.both([&](EngineHost& h) {
            h.unity(h.player(2));
            h.player(2).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
            h.load(2, test::sineSample(24000, 440.0, 0.8f));
            c.setUp(h);
        });
        t.step();
        t.both([](EngineHost& h) { trigger(h.player(2)); });
        t.step();
        ASSERT_FALSE(blockSilent(t.runs));
        ASSERT_TRUE(t.untilResting(c.seconds * 48000 / kBlock));

        // Bit for bit up to the rest; beyond it the tail was below the floor.
        const std::int64_t rest = t.rests.rendered();
        EXPECT_EQ(firstDifference(t.rests, t.runs), -1);
        while (t.runs.rendered() < c.seconds * 48000)
            t.step();
        expectRestedFrom(t, rest);
        const MasterState& a = t.rests.engine->master;
        const MasterState& b = t.runs.engine->master;
        EXPECT_NEAR(a.outPeak.get(), b.outPeak.get(), 1e-6f);
        EXPECT_NEAR(a.scKeyHold.get(), b.scKeyHold.get(), 1e-6f);
        EXPECT_NEAR(a.compReductionDb.get(), b.compReductionDb.get(), 1e-3f);
        EXPECT_NEAR(a.limitReductionDb.get(), b.limitReductionDb.get(), 1e-3f);
        EXPECT_NEAR(a.clipReductionDb.get(), b.clipReductionDb.get(), 1e-3f);
        EXPECT_EQ(a.compReductionDb.get(), 0.0f);
        EXPECT_EQ(a.limitReductionDb.get(), 0.0f);

        // The next dry sound as from a chain that never rested, within far less than can be
        // heard. (A cleared return starts its modulation afresh, so its tails differ in
        // waveform: MasterChain's tests hold the cleared chain to a fresh one.)
        t.both([](EngineHost& h) {
            h.player(2).delaySend.reset(0.0f);
            h.player(2).reverbSend.reset(0.0f);
            trigger(h.player(2));
        });
        const std::int64_t wake = t.rests.rendered();
        for (int w = 0; w < 60; ++w)
            t.step();
        float worst = 0.0f;
        for (std::int64_t k = wake; k < t.runs.rendered(); ++k) {
            const auto i = static_cast<std::size_t>(k);
            worst = std::max({worst, std::fabs(t.rests.historyL[i] - t.runs.historyL[i]),
                std::fabs(t.rests.historyR[i] - t.runs.historyR[i])});
        }
        EXPECT_LT(worst, 1e-5f);
        EXPECT_GT(t.runs.musicPeak(wake, 4096), 0.1f);
    }
}

// Opening a project pushes a silent sample to every player without one, so that nothing of
// the previous session goes on sounding in it. Only a sample mode's voice takes a waiting
// sample in; a synth, a kit or a song on the deck leaves it waiting for the mode the player
// may switch to, and the engine rests beside it all the same. Switched to a sample mode, the
// player takes the waiting sample in, not the one its voice held before.
TEST(EngineRest, ASampleWaitingForASampleModeLeavesTheRest)
{
    constexpr int kSlot = 7;
    struct Case {
        const char* name;
        std::function<void(EngineHost&)> setUp;
    };
    const Case cases[] = {
        {"the pad synth of an opened session",
            [](EngineHost& h) {
                // As the program's idle session saves it and opens it again.
                SessionData session;
                session.players.resize(SessionData::kPlayerSlots);
                SessionData::Player& pad = session.players[kSlot];
                pad.playMode = 3;
                pad.poly = true;
                const synth::FactoryPreset* preset = synth::factoryPreset("PAD");
                ASSERT_NE(preset, nullptr);
                pad.synth = synth::parsePatch(preset->text);
                pad.synth.poly = true;
                pad.notes = {{0.0, 3.5, -12, 0.6f}, {0.0, 3.5, -5, 0.6f}, {0.0, 3.5, 0, 0.6f}};
                pad.seqLengthBarsX100 = 200;
                applySession(session, *h.engine, h.transport);
            }},
        {"a kit", [](EngineHost& h) { h.player(kSlot).mode.set(static_cast<std::int32_t>(PlayMode::Kit)); }},
        {"a song on the deck",
            [](EngineHost& h) {
                h.player(kSlot).mode.set(static_cast<std::int32_t>(PlayMode::Loop));
                auto load = std::make_unique<track::DeckLoad>();
                load->sample = test::sineSample(48000, 220.0);
                ASSERT_TRUE(h.player(kSlot).deckLoads.push(std::move(load)));
            }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Twins t;
        t.both([&](EngineHost& h) {
            // The voice holds a loud one-shot from before.
            h.unity(h.player(kSlot));
            h.player(kSlot).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
            h.load(kSlot, test::sineSample(9600, 330.0));
            h.step();
            c.setUp(h);
            h.step();
            ASSERT_EQ(h.player(kSlot).playMode() == PlayMode::Loop, h.channel(kSlot).deck.hasSong());
            ASSERT_TRUE(h.load(kSlot, test::dcSample(64, 0.0f)));
        });
        if (!t.untilResting(400)) {
            ADD_FAILURE() << "no rest";
            continue;
        }
        EXPECT_FALSE(t.rests.player(kSlot).samples.empty());

        t.both([](EngineHost& h) { h.player(kSlot).mode.set(static_cast<std::int32_t>(PlayMode::OneShot)); });
        for (int b = 0; b < 4; ++b)
            t.step();
        t.both([](EngineHost& h) { trigger(h.player(kSlot)); });
        for (int b = 0; b < 20; ++b) {
            t.step();
            ASSERT_TRUE(blockSilent(t.rests));
        }
        EXPECT_TRUE(t.rests.player(kSlot).samples.empty());
        EXPECT_EQ(firstDifference(t.rests, t.runs), -1);
    }
}

// Every factory synth sound and every rack effect kind, played and let go with the transport
// stopped, lets the engine rest within a couple of seconds of its tail falling below the
// floor: up to the rest the output is the never-resting engine's, bit for bit, and from there
// on that engine puts out nothing above the floor. So does the pad of the idle session,
// played by the transport and stopped.
TEST(EngineRest, EverySynthSoundAndRackEffectRestsAfterItsTail)
{
    constexpr int kSlot = 4;
    struct Case {
        std::string name;
        SessionData::Player player;
        bool byTransport = false; // played by the transport for two bars, else a key held 0.5 s
    };
    std::vector<Case> cases;
    for (const synth::FactoryPreset& preset : synth::factoryPresets()) {
        Case c {"the synth sound " + std::string(preset.name), {}};
        c.player.playMode = 3;
        c.player.synth = synth::parsePatch(preset.text);
        c.player.poly = c.player.synth.poly;
        cases.push_back(std::move(c));
    }
    for (int kind = 1; kind < fx::kKinds; ++kind) {
        Case c {"the rack effect " + std::string(fx::nameOf(static_cast<fx::Effect>(kind))), {}};
        c.player.playMode = 1;
        SessionData::Player::FxSlot& slot = c.player.fx[0];
        slot.kind = kind;
        const auto params = fx::paramsFor(static_cast<fx::Effect>(kind));
        for (std::size_t k = 0; k < params.size() && k < slot.params.size(); ++k)
            slot.params[k] = params[k].def;
        cases.push_back(std::move(c));
    }
    {
        Case c {"the idle session's pad, played and stopped", {}, true};
        c.player.playMode = 3;
        c.player.synth = synth::parsePatch(synth::factoryPreset("PAD")->text);
        c.player.poly = c.player.synth.poly = true;
        c.player.notes = {{0.0, 3.5, -12, 0.6f}, {0.0, 3.5, -5, 0.6f}, {0.0, 3.5, 0, 0.6f}, {4.0, 3.5, -9, 0.6f},
            {4.0, 3.5, -2, 0.6f}, {4.0, 3.5, 3, 0.6f}};
        c.player.seqLengthBarsX100 = 200;
        cases.push_back(std::move(c));
    }

    constexpr int kSeconds = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Twins t;
        t.both([&](EngineHost& h) {
            SessionData session;
            session.bpm = 120.0;
            session.players.resize(SessionData::kPlayerSlots);
            session.players[kSlot] = c.player;
            applySession(session, *h.engine, h.transport);
            h.unity(h.player(kSlot));
            // A synth player holds the silent sample an opened project leaves with it.
            h.load(kSlot, c.player.playMode == 3 ? test::dcSample(64, 0.0f) : test::sineSample(24000, 440.0, 0.8f));
        });
        t.step();
        if (c.byTransport) {
            t.both([](EngineHost& h) {
                h.player(kSlot).launchCommand.store(1);
                h.transport.setPlaying(true);
            });
            while (t.rests.rendered() < 4 * 48000)
                t.step();
            t.both([](EngineHost& h) { h.transport.setPlaying(false); });
        } else {
            t.both([](EngineHost& h) { trigger(h.player(kSlot)); });
            while (t.rests.rendered() < 48000 / 2)
                t.step();
            t.both([](EngineHost& h) {
                VoiceEvent off;
                off.kind = VoiceEvent::kNoteOff;
                off.live = true;
                h.player(kSlot).events.push(off);
            });
        }
        ASSERT_GT(t.runs.musicPeak(0, static_cast<int>(t.runs.rendered())), 0.01f);
        const std::int64_t letGo = t.rests.rendered();
        if (!t.untilResting(kSeconds * 48000 / kBlock)) {
            ADD_FAILURE() << "no rest within " << kSeconds << " s";
            continue;
        }
        const std::int64_t rest = t.rests.rendered();
        // Within a couple of seconds of the last frame above the floor.
        std::int64_t lastHeard = letGo;
        for (std::int64_t k = letGo; k < rest; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (std::fabs(t.runs.historyL[i]) >= Engine::kRestFloor
                || std::fabs(t.runs.historyR[i]) >= Engine::kRestFloor)
                lastHeard = k;
        }
        EXPECT_LE(rest - lastHeard, 2 * 48000);
        EXPECT_EQ(firstDifference(t.rests, t.runs), -1);
        while (t.runs.rendered() < rest + 5 * 48000)
            t.step();
        expectRestedFrom(t, rest);
    }
}

} // namespace
} // namespace jorv

namespace jorv {
namespace {

// A resting session of every kind of player: a one-shot, a loop, a poly one-shot, a synth
// holding a pattern, a kit; player 9 holds a silent sample that only a sample mode takes in.
constexpr int kOneShot = 1, kLoop = 2, kPoly = 3, kSynth = 5, kKit = 6, kWaiting = 9;

void dozingSession(EngineHost& h)
{
    h.unity(h.player(kOneShot));
    h.player(kOneShot).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
    h.load(kOneShot, test::sineSample(9600, 330.0));
    h.unity(h.player(kLoop));
    h.load(kLoop, test::sineSample(48000, 220.0));
    h.unity(h.player(kPoly));
    h.player(kPoly).mode.set(static_cast<std::int32_t>(PlayMode::OneShot));
    h.player(kPoly).poly.set(true);
    h.load(kPoly, test::sineSample(9600, 440.0));
    h.unity(h.player(kSynth));
    h.player(kSynth).mode.set(static_cast<std::int32_t>(PlayMode::Synth));
    auto pattern = std::make_shared<Pattern>();
    pattern->notes = {{0.0, 1.0, 0, 0.8f}, {2.0, 1.0, 7, 0.8f}};
    pattern->lengthBeats = 4.0;
    h.player(kSynth).patterns.push(std::move(pattern));
    PlayerState& kit = h.player(kKit);
    h.unity(kit);
    kit.mode.set(static_cast<std::int32_t>(PlayMode::Kit));
    readyKitStore(kit.kit);
    auto set = std::make_shared<KitSet>();
    set->pads[0] = test::sineSample(48000, 110.0);
    set->pads[3] = test::sineSample(48000, 660.0);
    kit.kit.kitInbox.push(std::move(set));
    h.player(kWaiting).mode.set(static_cast<std::int32_t>(PlayMode::Synth));
    h.load(kWaiting, test::dcSample(64, 0.0f));
    // As a project opens, every player's deck is told its launch quantize, whatever its mode.
    for (int i = 0; i < Engine::kPlayers; ++i) {
        track::DeckCommand quantize;
        quantize.kind = track::DeckCommand::kQuantize;
        quantize.quantize = 2;
        h.player(i).deckCommands.push(quantize);
    }
}

// What the audio thread shows the rest of the program of every player after a block.
std::string readouts(EngineHost& h)
{
    std::string out;
    for (int i = 0; i < Engine::kPlayers; ++i) {
        PlayerState& s = h.player(i);
        out += std::to_string(i) + ": " + std::to_string(s.playState.get()) + " " + std::to_string(s.level.get()) + " "
            + std::to_string(s.outLevel.get()) + " " + std::to_string(s.busy.get()) + " "
            + std::to_string(s.kit.kitPadsLit.get()) + " " + std::to_string(s.seqBeat.get()) + " "
            + std::to_string(s.isSidechainSource.get()) + " " + std::to_string(s.samples.empty()) + "\n";
    }
    return out;
}

int asleep(EngineHost& h)
{
    int count = 0;
    for (int i = 0; i < Engine::kPlayers; ++i)
        count += h.engine->doze[static_cast<std::size_t>(i)].asleep ? 1 : 0;
    return count;
}

// While the engine rests with the transport stopped every player sleeps and no player's block
// runs, the one whose sample waits for a sample mode too, and so do the players whose decks
// were told a quantize out of their mode; every kind of hand-over, change and touch wakes the
// player it is for in the very block it comes before, and from then on the engine's output
// and every player's readouts are the never-resting engine's, block by block.
// Settings changed while a player slept are in place as it wakes.
TEST(EngineDoze, EveryHandOverWakesItsPlayerInTheBlockItComesBefore)
{
    struct Case {
        const char* name;
        std::function<void(EngineHost&)> act;
        bool sounds = true; // the never-resting engine sounds within the blocks compared
    };
    const auto key = [](int player, float note) {
        return [player, note](EngineHost& h) { trigger(h.player(player), note); };
    };
    const Case cases[] = {
        {"a key on the one-shot", key(kOneShot, 0.0f)},
        {"a note on the synth", key(kSynth, 4.0f)},
        {"a pad of the kit", key(kKit, 3.0f)},
        {"a key held on the poly one-shot, as the MIDI router holds one",
            [](EngineHost& h) {
                trigger(h.player(kPoly), 2.0f);
                h.player(kPoly).heldKeys[0].fetch_or(std::uint64_t {1} << 38);
            }},
        {"the kit's parts switched", [](EngineHost& h) { h.player(kKit).kitParts.fetch_xor(1u << 3); }, false},
        {"a launch asked for", [](EngineHost& h) { h.player(kLoop).launchCommand.store(1); }, false},
        {"a new sample for the loop, then the transport",
            [](EngineHost& h) {
                h.load(kLoop, test::sineSample(24000, 330.0));
                h.player(kLoop).launchCommand.store(1);
                h.transport.setPlaying(true);
            }},
        {"a pattern for the synth, then the transport",
            [](EngineHost& h) {
                auto p = std::make_shared<Pattern>();
                p->notes = {{0.0, 0.5, 12, 1.0f}};
                p->lengthBeats = 4.0;
                h.player(kSynth).patterns.push(std::move(p));
                h.player(kSynth).launchCommand.store(1);
                h.transport.setPlaying(true);
            }},
        {"a sample mode for the waiting sample",
            [](EngineHost& h) { h.player(kWaiting).mode.set(static_cast<std::int32_t>(PlayMode::OneShot)); }, false},
        {"a fader, a pan and a send moved, then a key",
            [](EngineHost& h) {
                h.player(kOneShot).volume.set(0.3f);
                h.player(kOneShot).pan.set(-0.7f);
                h.player(kOneShot).sumGain.set(0.5f);
                h.step();
                trigger(h.player(kOneShot));
            }},
        {"a solo on a sleeping player, then a key on another",
            [](EngineHost& h) {
                h.player(kLoop).solo.set(true);
                h.step();
                trigger(h.player(kOneShot));
            },
            false},
        {"a song for the loop's deck, which takes the quantize that waited",
            [](EngineHost& h) {
                auto load = std::make_unique<track::DeckLoad>();
                load->sample = test::sineSample(48000, 220.0);
                h.player(kLoop).deckLoads.push(std::move(load));
            },
            false},
        {"a live input", [](EngineHost& h) {
             static const std::vector<float> input(kBlock, 0.25f);
             h.useLive = true;
             h.live[kLoop] = Engine::LiveInput {input.data(), nullptr, 1.0f};
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Twins t;
        t.both(dozingSession);
        ASSERT_TRUE(t.untilResting(600));
        for (int b = 0; b < 4; ++b)
            t.step();
        ASSERT_EQ(asleep(t.rests), Engine::kPlayers);
        for (int i = 0; i < Engine::kPlayers; ++i)
            ASSERT_FALSE(t.rests.engine->doze[static_cast<std::size_t>(i)].runs) << i;
        ASSERT_FALSE(t.rests.player(kWaiting).samples.empty());
        ASSERT_EQ(readouts(t.rests), readouts(t.runs));

        t.both(c.act);
        bool sounded = false;
        for (int b = 0; b < 24; ++b) {
            t.step();
            sounded = sounded || !blockSilent(t.runs);
            ASSERT_EQ(readouts(t.rests), readouts(t.runs)) << "block " << b;
            ASSERT_EQ(t.rests.outL, t.runs.outL) << "block " << b;
            ASSERT_EQ(t.rests.recL, t.runs.recL) << "block " << b;
        }
        EXPECT_EQ(sounded, c.sounds);
        EXPECT_EQ(firstDifference(t.rests, t.runs), -1);
    }
}

// A sleeping player's settings that change nothing audible (its stretcher's shape) still reach
// its stretch pool
// within kDozeServiceFrames, and every kDozeRoundsPerRefresh of those every sleeper runs one
// block; in between a resting block runs none.
TEST(EngineDoze, SleepersTellTheirPoolOfANewKeySoonAndRunNowAndThen)
{
    EngineHost h {48000, kBlock, 2048, kExact};
    dozingSession(h);
    for (int b = 0; b < 600 && !h.engine->resting; ++b)
        h.step();
    ASSERT_TRUE(h.engine->resting);
    WakeSignal pool;
    h.player(kLoop).stretchWake.store(&pool);
    const int serviceBlocks = Engine::kDozeServiceFrames / kBlock;
    for (int b = 0; b < 2 * serviceBlocks; ++b)
        h.step();
    while (pool.waitFor(0)) { }

    h.player(kLoop).sigBlock.set(2048); // another stretcher for the pool to prime
    int told = -1;
    for (int b = 0; b < serviceBlocks + 1 && told < 0; ++b) {
        h.step();
        if (pool.waitFor(0))
            told = b;
    }
    EXPECT_GE(told, 0) << "the pool was never told";

    int runs = 0, quietBlocks = 0;
    const int refresh = serviceBlocks * Engine::kDozeRoundsPerRefresh;
    for (int b = 0; b < 2 * refresh; ++b) {
        h.step();
        int ran = 0;
        for (int i = 0; i < Engine::kPlayers; ++i)
            ran += h.engine->doze[static_cast<std::size_t>(i)].runs ? 1 : 0;
        if (ran == Engine::kPlayers)
            ++runs;
        else if (ran == 0)
            ++quietBlocks;
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(quietBlocks, 2 * refresh - 2);
    h.player(kLoop).stretchWake.store(nullptr);
}

} // namespace
} // namespace jorv
