// The four correctors that every rack's TUNE slots share.
#include "jorv/fx/TunePool.h"

#include "jorv/fx/RackDsp.h"
#include "jorv/fx/tests/PitchMeasure.h"
#include "jorv/fx/tests/RackFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using jorv::fx::Effect;
using jorv::fx::TunePool;
using jorv::test::sineStereo;
using jorv::test::Stereo;

TEST(TunePool, NothingToClaimBeforePrepare)
{
    TunePool pool;
    EXPECT_EQ(pool.claim(), nullptr);
    for (const auto& t : pool.tuners)
        EXPECT_EQ(t, nullptr);
}

TEST(TunePool, ClaimsGoLowestFirstAndComeBackReset)
{
    TunePool pool;
    pool.prepare(44100.0, 512, 0);
    std::array<jorv::tune::Tuner*, 4> got {};
    for (int i = 0; i < 4; ++i) {
        got[static_cast<std::size_t>(i)] = pool.claim();
        EXPECT_EQ(got[static_cast<std::size_t>(i)], pool.tuners[static_cast<std::size_t>(i)].get());
        EXPECT_EQ(got[static_cast<std::size_t>(i)]->channels, 2);
        EXPECT_EQ(got[static_cast<std::size_t>(i)]->sampleRate, 44100.0);
    }
    EXPECT_EQ(pool.claim(), nullptr);

    // A corrector handed back and claimed again carries nothing of its last borrower.
    got[1]->ratio = 1.5;
    got[1]->corrector.note = 64;
    pool.release(got[1]);
    EXPECT_FALSE(pool.inUse[1]);
    EXPECT_EQ(pool.claim(), got[1]);
    EXPECT_EQ(got[1]->ratio, 1.0);
    EXPECT_EQ(got[1]->corrector.note, -1);

    // Something the pool never lent is ignored.
    jorv::tune::Tuner stranger;
    pool.release(&stranger);
    pool.release(nullptr);
    EXPECT_EQ(pool.inUse, (std::array<bool, 4> {true, true, true, true}));
}

TEST(TunePool, TheFourCorrectorsStepAQuarterHopApart)
{
    // Four racks claiming correctors on the same block must not all analyse on the same
    // audio blocks: at 48 kHz the hop is 128 frames, and the correctors' first steps come
    // 128, 96, 64 and 32 frames after a reset, however the reset comes about.
    TunePool pool;
    pool.prepare(48000.0, 512, 0);
    std::array<int, 4> firstStep {};
    for (std::size_t i = 0; i < 4; ++i) {
        jorv::tune::Tuner* t = pool.claim();
        ASSERT_EQ(t, pool.tuners[i].get());
        EXPECT_EQ(t->controlHop, 128);
        firstStep[i] = t->countdown;
    }
    EXPECT_EQ(firstStep, (std::array<int, 4> {128, 96, 64, 32}));
    pool.tuners[2]->ratio = 1.2;
    pool.tuners[2]->reset();
    EXPECT_EQ(pool.tuners[2]->countdown, 64) << "a rack's own reset keeps the offset";
    pool.release(pool.tuners[3].get());
    EXPECT_EQ(pool.claim()->countdown, 32);

    // With blocks of 64 frames no block holds more than two of the four steps.
    const Stereo in = sineStereo(220.0, 48000, 48000.0);
    std::array<int, 48000 / 64> steps {};
    for (auto& t : pool.tuners) {
        std::vector<float> outL(64), outR(64);
        for (std::size_t b = 0; b < steps.size(); ++b) {
            const int before = t->countdown;
            const float* io[2] = {in.left.data() + b * 64, in.right.data() + b * 64};
            float* out[2] = {outL.data(), outR.data()};
            t->process(io, out, 64);
            steps[b] += t->countdown > before - 64 ? 1 : 0;
        }
    }
    EXPECT_LE(*std::max_element(steps.begin(), steps.end()), 2);
}

TEST(TunePool, PrepareAgainKeepsTheCorrectorsAndFreesThemAll)
{
    TunePool pool;
    pool.prepare(48000.0, 256, 0);
    const auto* first = pool.tuners[0].get();
    pool.claim();
    pool.claim();
    pool.prepare(96000.0, 1024, 7);
    EXPECT_EQ(pool.tuners[0].get(), first);
    EXPECT_EQ(pool.tuners[0]->sampleRate, 96000.0);
    EXPECT_EQ(pool.inUse, (std::array<bool, 4> {false, false, false, false}));
}

// Five racks, each with one TUNE slot, run in order every block as the engine does.
struct FiveRacks {
    static constexpr int kBlock = 256;
    TunePool pool;
    std::array<jorv::fx::Rack, 5> racks;
    std::array<jorv::fx::RackDsp, 5> dsps;
    double clock = 0.0;

    FiveRacks()
    {
        for (auto& d : dsps)
            d.prepare(48000.0, kBlock);
        pool.prepare(48000.0, kBlock, 0);
        for (auto& r : racks)
            r.setKind(0, Effect::tune);
    }

    // One block of a 446 Hz sine through every rack; returns what each rack gave out.
    std::array<Stereo, 5> step()
    {
        std::array<Stereo, 5> out;
        for (std::size_t k = 0; k < 5; ++k) {
            out[k] = Stereo(kBlock);
            for (int i = 0; i < kBlock; ++i) {
                const auto v = static_cast<float>(0.4 * std::sin(jorv::test::kTau * 446.0 * (clock + i) / 48000.0));
                out[k].left[static_cast<std::size_t>(i)] = v;
                out[k].right[static_cast<std::size_t>(i)] = v;
            }
            dsps[k].process(racks[k], out[k].left.data(), out[k].right.data(), kBlock, pool);
        }
        clock += kBlock;
        return out;
    }
};

TEST(TunePool, AFifthTuneSlotPassesDryUntilACorrectorComesFree)
{
    FiveRacks f;
    for (int b = 0; b < 40; ++b) {
        const auto out = f.step();
        // The fifth passes its input through untouched and shows no note.
        Stereo dry(FiveRacks::kBlock);
        for (int i = 0; i < FiveRacks::kBlock; ++i)
            dry.left[static_cast<std::size_t>(i)]
                = static_cast<float>(0.4 * std::sin(jorv::test::kTau * 446.0 * (f.clock - 256 + i) / 48000.0));
        ASSERT_EQ(out[4].left, dry.left) << b;
        ASSERT_EQ(f.racks[4].note[0].get(), -1);
        ASSERT_EQ(f.racks[4].meter[0].get(), 0.0f);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(f.dsps[k].slots[0].tuner, f.pool.tuners[k].get());
        EXPECT_EQ(f.racks[k].note[0].get(), 69);
    }
    EXPECT_EQ(f.dsps[4].slots[0].tuner, nullptr);
    EXPECT_EQ(f.racks[4].tuneLatency.get(), 0);

    // The third rack takes another kind: its corrector goes back after its 5 ms fade-out,
    // and the fifth rack, run later in that same block, takes it with its input faded in.
    f.racks[2].setKind(0, Effect::comp);
    f.step();
    EXPECT_TRUE(f.pool.inUse[2]);
    EXPECT_EQ(f.dsps[4].slots[0].tuner, nullptr);
    f.step();
    EXPECT_EQ(f.dsps[2].slots[0].tuner, nullptr);
    ASSERT_EQ(f.dsps[4].slots[0].tuner, f.pool.tuners[2].get());
    const auto& fed = f.dsps[4].scratch[4];
    for (int i = 0; i < 240; ++i) {
        const auto in = static_cast<float>(0.4 * std::sin(jorv::test::kTau * 446.0 * (f.clock - 256 + i) / 48000.0));
        ASSERT_EQ(fed[static_cast<std::size_t>(i)], in * (static_cast<float>(i) / 240.0f)) << i;
    }

    // Then it corrects: the output settles on A4.
    std::vector<float> heard;
    for (int b = 0; b < 160; ++b) {
        const auto out = f.step();
        heard.insert(heard.end(), out[4].left.begin(), out[4].left.end());
    }
    const double hz = jorv::test::zeroCrossingHz(heard, heard.size() / 2, heard.size(), 48000.0);
    EXPECT_NEAR(jorv::test::centsBetween(hz, 440.0), 0.0, 2.0);
    EXPECT_EQ(f.racks[4].note[0].get(), 69);
}

TEST(TunePool, AnEmptiedSlotReturnsItsCorrectorAfterItsFadeAndABypassedOneKeepsIt)
{
    FiveRacks f;
    f.step();
    f.racks[0].at(0)->bypass.set(true);
    for (int b = 0; b < 20; ++b)
        f.step();
    EXPECT_TRUE(f.pool.inUse[0]);
    EXPECT_EQ(f.dsps[0].slots[0].tuner, f.pool.tuners[0].get());
    EXPECT_EQ(f.dsps[4].slots[0].tuner, nullptr);

    f.racks[1].setKind(0, Effect::empty);
    f.step(); // fading out: frames 0-239 of this block
    EXPECT_TRUE(f.pool.inUse[1]);
    f.step(); // adopts the empty kind and hands the corrector on to the fifth rack
    EXPECT_EQ(f.dsps[1].slots[0].kind, Effect::empty);
    EXPECT_EQ(f.dsps[1].slots[0].tuner, nullptr);
    EXPECT_EQ(f.dsps[4].slots[0].tuner, f.pool.tuners[1].get());
}

TEST(TunePool, PreparingAgainFreesEveryCorrectorAndTheRacksClaimInRunningOrder)
{
    FiveRacks f;
    f.step();
    // New rate and block: racks first, then the pool, as the engine prepares.
    for (auto& d : f.dsps)
        d.prepare(44100.0, 512);
    f.pool.prepare(44100.0, 512, 0);
    EXPECT_EQ(f.pool.inUse, (std::array<bool, 4> {false, false, false, false}));
    for (const auto& d : f.dsps)
        EXPECT_EQ(d.slots[0].tuner, nullptr);
    // Run the racks in reverse: the fourth in running order now gets the first corrector.
    for (std::size_t k = 5; k-- > 0;) {
        Stereo s = sineStereo(300.0, 512, 44100.0);
        f.dsps[k].process(f.racks[k], s.left.data(), s.right.data(), 512, f.pool);
    }
    EXPECT_EQ(f.dsps[4].slots[0].tuner, f.pool.tuners[0].get());
    EXPECT_EQ(f.dsps[1].slots[0].tuner, f.pool.tuners[3].get());
    EXPECT_EQ(f.dsps[0].slots[0].tuner, nullptr);
}

TEST(TunePool, SixTuneSlotsInOneRackCorrectWithFourAndCountOnlyThoseFour)
{
    jorv::test::RackRig rig(48000.0, 256);
    for (int p = 0; p < 6; ++p)
        rig.set(p, Effect::tune);
    auto s = sineStereo(446.0, 4800);
    rig.run(s);
    int with = 0;
    for (int p = 0; p < 6; ++p)
        with += rig.dspAtPosition(p).tuner != nullptr ? 1 : 0;
    EXPECT_EQ(with, 4);
    EXPECT_EQ(rig.dspAtPosition(4).tuner, nullptr);
    EXPECT_EQ(rig.dspAtPosition(5).tuner, nullptr);
    const auto latency = rig.pool.tuners[0]->latencyFrames();
    EXPECT_EQ(rig.rack.tuneLatency.get(), 4 * latency);
    EXPECT_EQ(rig.rack.note[5].get(), -1);
}

} // namespace
