// Bad input never crashes the engine and never reaches the output as a non-number, and the
// block loop never touches the heap.
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace jorv {
namespace {

using test::EngineHost;

// A quiet NaN fails every ordered comparison, so a range check built only from less-than and
// greater-than tests can let it through. Infinity is caught by such a check but turns into NaN
// once it is multiplied by zero or subtracted from itself.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A busy session: two loops, a one-shot, a live player and a live extra channel.
struct Session {
    // Both members are initialised before this body runs, so the live inputs can point into in.
    // Those are raw pointers: in must keep its buffer for as long as the session runs, so change
    // its samples in place and never resize it.
    Session()
    {
        h.transport.setPlaying(true);
        for (int i : {0, 1}) {
            h.unity(h.player(i));
            h.load(i, test::sineSample(24000, 220.0 * (i + 1)));
            h.player(i).launchCommand.store(1);
        }
        h.player(2).mode.set(1);
        h.load(2, test::dcSample(5000, 0.3f));
        for (std::size_t k = 0; k < in.size(); ++k)
            in[k] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(k)));
        h.useLive = true;
        h.useExtraLive = true;
        // The two inputs cover both shapes: this one has a left pointer and a null right, the
        // extra channel below has both sides.
        h.live[5] = Engine::LiveInput {in.data(), nullptr, 0.7f};
        h.extraLive[0] = Engine::LiveInput {in.data(), in.data(), 1.0f};
        h.record = true;
        // Four blocks run before a test spoils anything, so the bad values land on an engine that
        // already carries state from normal blocks.
        h.run(4);
    }

    // ASSERT macros return from the function they are in, which is why this returns void. A
    // failure ends this call only; the calling test goes on with its next statement.
    void runChecked(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            h.step();
            for (std::size_t k = 0; k < static_cast<std::size_t>(h.block); ++k) {
                // The main outputs must be finite and within -1 to 1, while the recorded signal
                // below has to be finite only. A limit on the outputs therefore does not have to
                // apply to the recording.
                ASSERT_TRUE(std::isfinite(h.outL[k]) && std::isfinite(h.outR[k])) << "block " << b << " frame " << k;
                ASSERT_LE(std::fabs(h.outL[k]), 1.0f);
                ASSERT_LE(std::fabs(h.outR[k]), 1.0f);
                ASSERT_TRUE(std::isfinite(h.recL[k]) && std::isfinite(h.recR[k]));
            }
            // The meters are checked separately because a NaN held in a level would not show in
            // the audio.
            for (int i = 0; i < Engine::kPlayers; ++i) {
                ASSERT_TRUE(std::isfinite(h.player(i).level.get()));
                ASSERT_TRUE(std::isfinite(h.player(i).outLevel.get()));
            }
        }
    }

    EngineHost h {48000, 256};
    std::vector<float> in = std::vector<float>(8192, 0.0f);
};

// Five bad values in four groups give 20 cases, and six single cases follow. Each runs on its own
// Session, so damage from one case cannot hide or cause a failure in the next.
TEST(Robustness, BadSettingsNeverReachTheOutputAsNonNumbers)
{
    struct Case {
        const char* name;
        std::function<void(EngineHost&)> spoil;
    };
    const auto everyChannel = [](EngineHost& h, const std::function<void(PlayerState&)>& f) {
        for (int i = 0; i < Engine::kPlayers; ++i)
            f(h.player(i));
        for (int j = 0; j < Engine::kExtras; ++j)
            f(h.extra(j));
    };
    std::vector<Case> cases;
    // The two 1e30 values are finite, so a test for finiteness alone accepts them, yet squaring
    // one gives 1e60, far past the float maximum of about 3.4e38. They need a range limit, not
    // just a NaN check.
    for (const float bad : {kNan, kInf, -kInf, 1e30f, -1e30f}) {
        // The case runs after this loop has ended, so bad and everyChannel must be captured by
        // value; a reference to bad would dangle by then.
        cases.push_back({"mix", [=](EngineHost& h) {
                             everyChannel(h, [=](PlayerState& s) {
                                 for (Param<float>* p : {&s.volume, &s.pan, &s.sumGain, &s.delaySend, &s.reverbSend,
                                          &s.sidechainAmount, &s.drive})
                                     p->set(bad);
                             });
                         }});
        cases.push_back({"eq", [=](EngineHost& h) {
                             everyChannel(h, [=](PlayerState& s) {
                                 for (Param<float>* p : {&s.eq.hpFreq, &s.eq.hpRes, &s.eq.lpFreq, &s.eq.lpRes,
                                          &s.eq.midFreq, &s.eq.midGainDb, &s.eq.lowGainDb, &s.eq.highGainDb})
                                     p->set(bad);
                             });
                         }});
        cases.push_back({"play settings", [=](EngineHost& h) {
                             for (int i = 0; i < Engine::kPlayers; ++i) {
                                 PlayerState& s = h.player(i);
                                 for (Param<float>* p : {&s.markerL, &s.markerS, &s.markerE, &s.sampleBpm,
                                          &s.pitchSemitones, &s.gateReleaseMs, &s.fadeInMs, &s.loopXfadeMs})
                                     p->set(bad);
                                 s.poly.set(true);
                             }
                         }});
        cases.push_back({"live gains", [=](EngineHost& h) {
                             h.live[5].gain = bad;
                             h.extraLive[0].gain = bad;
                         }});
    }
    cases.push_back({"modes out of range", [](EngineHost& h) {
                         // Even players get a mode below the valid ones and odd players one far
                         // above, so both ends are tried in one run.
                         for (int i = 0; i < Engine::kPlayers; ++i)
                             h.player(i).mode.set(i % 2 == 0 ? -7 : 1234);
                     }});
    cases.push_back({"every mode in turn", [](EngineHost& h) {
                         // The remainder spreads modes 0 to 4 over the players, switching channels
                         // that are already running.
                         for (int i = 0; i < Engine::kPlayers; ++i)
                             h.player(i).mode.set(i % 5);
                     }});
    cases.push_back({"loop lengths", [](EngineHost& h) {
                         // At these extremes, multiplying the length or negating the minimum in
                         // 32-bit arithmetic would overflow, which is undefined for signed
                         // integers.
                         h.player(0).loopLengthBarsX100.set(std::numeric_limits<std::int32_t>::max());
                         h.player(1).loopLengthBarsX100.set(std::numeric_limits<std::int32_t>::min());
                     }});
    cases.push_back({"events", [](EngineHost& h) {
                         for (int i = 0; i < 3; ++i) {
                             VoiceEvent e;
                             // Players 0 and 1 get kind 200 and player 2 gets kind 3. The event is
                             // then reused as a kStart, so its position, note and velocity are
                             // still bad when the kind is a regular one.
                             e.kind = static_cast<std::uint8_t>(i == 2 ? 3 : 200);
                             e.offset = std::numeric_limits<std::int32_t>::min();
                             e.position = kNan;
                             e.note = kInf;
                             e.velocity = kNan;
                             // This beat is finite as a double but outside the range of float and
                             // of every integer type, so it has to be limited before any such
                             // conversion.
                             e.beat = -1e300;
                             h.player(i).events.push(e);
                             e.kind = VoiceEvent::kStart;
                             e.offset = std::numeric_limits<std::int32_t>::max();
                             e.beat = std::numeric_limits<double>::quiet_NaN();
                             h.player(i).events.push(e);
                         }
                     }});
    cases.push_back({"launch requests far away", [](EngineHost& h) {
                         h.player(0).launchRequest.store(std::numeric_limits<std::int64_t>::max());
                         h.player(1).launchRequest.store(std::numeric_limits<std::int64_t>::min() + 1);
                         h.player(3).launchCommand.store(99);
                     }});
    cases.push_back({"stem and slice settings", [](EngineHost& h) {
                         h.player(0).stems.set(-1);
                         // Mode 2 is entered here without pushing a slice set, unlike the heap
                         // test below, which pushes one for its mode 2 player.
                         h.player(2).mode.set(2);
                         h.player(2).poly.set(true);
                     }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        c.spoil(s.h);
        s.runChecked(40);
    }
}

TEST(Robustness, BadSamplesNeverReachTheOutputAsNonNumbers)
{
    // Each sample is a private copy of a good one with one thing broken. Here the two channels are
    // hit at different frames, 100 and 2000, so each must be handled by itself.
    auto nanSample = std::make_shared<SampleData>(*test::dcSample(4000, 0.5f));
    nanSample->left[100] = kNan;
    nanSample->right[2000] = kInf;
    auto shortChannels = std::make_shared<SampleData>(*test::dcSample(300, 0.5f));
    // The frame count claims 100000 while right is cut to 120 values. Reading up to frames would
    // run past the end, so the channel sizes have to limit it.
    shortChannels->frames = 100000;
    shortChannels->right.resize(120);
    auto noRight = std::make_shared<SampleData>(*test::dcSample(3000, 0.5f));
    noRight->right.clear();
    auto badRate = std::make_shared<SampleData>(*test::dcSample(3000, 0.5f));
    badRate->sampleRate = kNan;
    auto zeroRate = std::make_shared<SampleData>(*test::dcSample(3000, 0.5f));
    // Dividing by this rate gives infinity, or NaN for zero over zero, so a playback step derived
    // from it needs a check first.
    zeroRate->sampleRate = 0.0f;
    auto negativeFrames = std::make_shared<SampleData>(*test::dcSample(300, 0.5f));
    negativeFrames->frames = -5;

    for (const auto& sample :
        std::vector<std::shared_ptr<SampleData>> {nanSample, shortChannels, noRight, badRate, zeroRate, negativeFrames,
            std::make_shared<SampleData>(*test::dcSample(0)), std::make_shared<SampleData>()}) {
        // Eight samples in three modes make 24 sessions. The same sample object is loaded in all
        // three modes.
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "frames " << sample->frames << " mode " << mode);
            Session s;
            PlayerState& p = s.h.player(7);
            p.mode.set(mode);
            p.poly.set(mode == 1);
            s.h.load(7, sample);
            // These two blocks check the sample merely loaded; the launch and the trigger that
            // follow check it again when asked to play, whichever of the two the mode responds to.
            s.runChecked(2);
            p.launchCommand.store(1);
            VoiceEvent e;
            e.kind = VoiceEvent::kTrigger;
            e.position = 0.5f;
            p.events.push(e);
            s.runChecked(30);
        }
    }
}

TEST(Robustness, NonNumbersInLiveInputsAndTheClickAreSilenced)
{
    Session s;
    // The buffer is overwritten in place, so the pointers set by Session stay valid. It feeds the
    // live player and both sides of the extra channel, and frames 64 to 99 stay good between the
    // bad ones.
    std::fill(s.in.begin(), s.in.begin() + 64, kNan);
    s.in[100] = kInf;
    std::vector<float> click(256, kNan);
    s.h.clickL = click.data();
    s.h.clickR = click.data();
    s.runChecked(10);
}

TEST(Robustness, MissingPointersAreAllowed)
{
    EngineHost h(48000, 256);
    h.transport.setPlaying(true);
    h.unity(h.player(0));
    h.load(0, test::dcSample(48000));
    h.player(0).launchCommand.store(1);
    h.run(2);
    Engine& e = *h.engine;
    std::vector<float> l(256, 7.0f), r(256, 7.0f), click(256, 0.25f);
    for (int b = 0; b < 10; ++b) {
        // The transport begins and advances once per round, so all five calls below see the same
        // position.
        h.transport.beginBlock();
        e.processBlock(h.transport, nullptr, nullptr, 256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Here l is passed in two places, so the engine must cope with one buffer serving as two
        // of its arguments.
        e.processBlock(h.transport, l.data(), nullptr, 256, click.data(), nullptr, nullptr, l.data(), nullptr, nullptr);
        e.processBlock(h.transport, nullptr, r.data(), 256, nullptr, click.data(), nullptr, nullptr, r.data(), nullptr);
        e.processBlock(h.transport, l.data(), r.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // A negative count turned into an unsigned size would become huge, so it must be rejected
        // before any loop or fill uses it.
        e.processBlock(h.transport, l.data(), r.data(), -64, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        h.transport.advance(256);
    }
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
    for (float v : r)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(Robustness, ABlockBeforeTheFirstPrepareIsSilent)
{
    Engine e;
    Transport t;
    // The buffers start at 3 so that leaving them untouched fails: the engine has to write the
    // zeros itself, even before it is prepared.
    std::vector<float> l(512, 3.0f), r(512, 3.0f);
    e.processBlock(t, l.data(), r.data(), 512, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t k = 0; k < 512; ++k) {
        ASSERT_EQ(l[k], 0.0f);
        ASSERT_EQ(r[k], 0.0f);
    }
}

// Every path the tests drive, clocked inside a real-time section: not one allocation or free.
TEST(Robustness, TheBlockLoopNeverTouchesTheHeap)
{
    EngineHost h(48000, 256);
    h.keepHistory = false;
    std::vector<float> in(256, 0.0f), click(256, 0.0f);
    for (std::size_t k = 0; k < in.size(); ++k)
        in[k] = 0.25f * static_cast<float>(std::sin(0.07 * static_cast<double>(k)));
    click[0] = 0.5f;
    // The test holds its own reference to these samples until it ends, so dropping one elsewhere
    // does not destroy it. The slice sets pushed below have no such owner, and the last release of
    // a replaced set would free memory.
    auto loopA = test::sineSample(20000, 330.0);
    auto loopB = test::sineSample(30000, 440.0);
    auto shot = test::dcSample(3000, 0.4f);
    auto empty = test::dcSample(0);
    for (int i = 0; i < 8; ++i) {
        h.unity(h.player(i));
        h.load(i, i == 6 ? shot : (i % 2 == 0 ? loopA : loopB));
    }
    h.player(6).mode.set(1);
    h.player(7).mode.set(2);
    h.player(7).sliceSets.push(std::make_shared<const SliceSet>(SliceSet {{0.0f, 0.25f, 0.5f, 0.75f}}));
    h.player(3).rack.setKind(0, 1);
    h.player(4).isSidechainSource.set(true);
    h.player(5).sidechainAmount.set(1.0f);
    h.player(1).delaySend.set(0.3f);

    // Set once the first set-up is done. The test still allocates between runs, for example with
    // make_shared, yet the final check expects zero, so only heap use inside the block loop may
    // count.
    h.realtime = true;
    const auto trig = [&](int player, float note) {
        VoiceEvent e;
        e.kind = VoiceEvent::kTrigger;
        e.note = note;
        // Offset 17 puts the event inside the 256-frame block instead of on its edge.
        e.offset = 17;
        h.player(player).events.push(e);
    };

    h.run(3); // stopped: samples adopted
    for (int i = 0; i < 6; ++i)
        h.player(i).launchCommand.store(1);
    h.transport.setPlaying(true);
    h.run(20); // launches on the first bar, loops wrap
    trig(6, 0.0f);
    trig(7, 2.0f);
    h.run(10);
    h.player(2).launchCommand.store(2); // stop
    h.player(0).mode.set(3); // loop to synth
    h.player(1).mode.set(4); // loop to kit
    h.run(10);
    h.player(0).mode.set(0); // back to loop: restarts in phase
    h.player(1).mode.set(0);
    h.player(3).mute.set(true);
    h.extra(3).solo.set(true);
    h.useLive = h.useExtraLive = true;
    h.live[9] = Engine::LiveInput {in.data(), nullptr, 0.8f};
    h.extraLive[3] = Engine::LiveInput {in.data(), in.data(), 1.2f};
    h.clickL = h.clickR = click.data();
    h.record = true;
    h.run(20);
    // The use flags stay on, so these channels go from a fed input to an empty one in mid-run.
    h.live[9] = Engine::LiveInput {};
    h.extraLive[3] = Engine::LiveInput {};
    h.extra(3).solo.set(false);
    h.player(3).mute.set(false);
    h.player(4).poly.set(true);
    h.player(7).sliceSets.push(std::make_shared<const SliceSet>(SliceSet {{0.0f, 0.5f}}));
    h.load(2, loopB); // a new sample for a player that has stopped
    h.load(6, empty);
    // This trigger asks player 6 to play just after its sample was replaced by one of zero length.
    trig(6, 0.0f);
    h.run(30);
    h.transport.setPlaying(false); // stop: everything re-arms and fades
    h.run(10);
    h.transport.setPlaying(true);
    h.player(5).launchRequest.store(1000);
    h.run(30);
    h.engine->resetExtraMix(3);
    h.run(10);

    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    // The runs add up to 143 blocks. This guards against the heap check passing merely because
    // little was run.
    EXPECT_GT(h.blocks, 100);
    EXPECT_EQ(h.engine->droppedBlocks(), 1); // the empty sample
}

} // namespace
} // namespace jorv
