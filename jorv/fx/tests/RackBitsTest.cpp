// The rack's output pinned to the bits it has always given, for what the encoding tests do
// not already pin: the compressor and the crusher with their settings moving, every kind
// fading in from a fresh slot and out through bypass, the mix ramps between blocks, and the
// tuner in its slot. A fixed input goes through each rack in blocks of uneven sizes, and a
// 64-bit hash of the output is checked against a value recorded here. A change to these
// loops that is meant to keep the sound must leave every recorded value as it is.
//
// The tuner's transforms run on FFTW, which picks its code by the processor: its case skips
// where FFTW computes other bits than where it was recorded (tests/support/FftBits.h); the
// input's set-up uses no library maths. To record new values, run
//   build/jorv/fx/jorv_fx_tests --gtest_filter='RackBits.*'
// and copy each "measured" value from the failures into its row.
#include "jorv/fx/tests/RackFixture.h"
#include "tests/support/BitsHash.h"
#include "tests/support/FftBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace {

using jorv::fx::Effect;
using jorv::test::Stereo;

// Integer noise at half scale under a saw, a full-scale stretch, a quiet one and silence.
Stereo fixedInput()
{
    std::uint32_t state = 0x6a09e667u;
    Stereo s(20000);
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        phase += 147.0 / 48000.0;
        phase -= phase >= 1.0 ? 1.0 : 0.0;
        const float saw = static_cast<float>(0.3 * (2.0 * phase - 1.0));
        const auto noise = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float>(static_cast<std::int32_t>(state) >> 8) * 0x1.0p-24f;
        };
        float scale = 1.0f;
        if (i >= 8000 && i < 10000)
            scale = 3.0f;
        else if (i >= 12000 && i < 14000)
            scale = 0x1.0p-12f;
        else if (i >= 17000)
            scale = 0.0f;
        s.left[i] = (saw + noise()) * scale;
        s.right[i] = (0.5f * saw + noise()) * scale;
    }
    return s;
}

constexpr int kBlocks[] = {256, 1, 77, 128, 3, 200, 16, 5, 64, 31};

// A value that sweeps between `low` and `high` and back over the blocks.
float sweep(int block, float low, float high)
{
    const int phase = block % 24;
    const float t = static_cast<float>(phase < 12 ? phase : 24 - phase) / 12.0f;
    return low + (high - low) * t;
}

// The input through a rack that `move` changes before every block.
std::uint64_t runRack(const std::function<void(jorv::test::RackRig&, int)>& move)
{
    auto rig = std::make_unique<jorv::test::RackRig>(48000.0, 256);
    Stereo s = fixedInput();
    int block = 0;
    for (std::size_t at = 0; at < s.size(); ++block) {
        const auto n = std::min(s.size() - at, static_cast<std::size_t>(kBlocks[block % std::size(kBlocks)]));
        move(*rig, block);
        rig->dsp.process(rig->rack, s.left.data() + at, s.right.data() + at, static_cast<int>(n), rig->pool);
        at += n;
    }
    std::uint64_t h = jorv::test::kBitsHashStart;
    h = jorv::test::hashBits(h, s.left.data(), s.size());
    return jorv::test::hashBits(h, s.right.data(), s.size());
}

} // namespace

TEST(RackBits, KindsFadesAndMixRampsGiveTheRecordedOutput)
{
    const struct {
        const char* name;
        std::function<void(jorv::test::RackRig&, int)> move;
        std::uint64_t recorded;
    } cases[] = {
        {"crusher, bits, rate and mix moving",
            [](jorv::test::RackRig& rig, int block) {
                if (block == 0)
                    rig.engage(0, Effect::crusher);
                auto& p = rig.slotAtPosition(0).params;
                p[0].set(static_cast<float>(1 + block % 16));
                p[1].set(block % 30 < 10 ? 1.0f : sweep(block, 1.0f, 32.0f));
                p[2].set(block % 17 < 6 ? 1.0f : sweep(block + 3, 0.0f, 1.0f));
            },
            0xab5baecc3271d4e9ull},
        {"compressor, threshold, makeup and mix moving",
            [](jorv::test::RackRig& rig, int block) {
                if (block == 0)
                    rig.engage(0, Effect::comp);
                auto& p = rig.slotAtPosition(0).params;
                p[0].set(sweep(block, -40.0f, -6.0f));
                p[1].set(sweep(block + 4, 1.5f, 12.0f));
                p[4].set(sweep(block + 8, 0.0f, 9.0f));
                p[5].set(block % 21 < 7 ? 1.0f : sweep(block + 2, 0.2f, 1.0f));
            },
            0x08ef9345d69f3a09ull},
        {"every kind fading in, then bypassed and back",
            [](jorv::test::RackRig& rig, int block) {
                // Two kinds at a time, set fresh (fading in) every 40 blocks.
                if (block % 40 == 0) {
                    constexpr Effect kinds[] = {
                        Effect::flanger, Effect::phaser, Effect::doubler, Effect::crusher, Effect::comp, Effect::eq8};
                    const int k = (block / 40) % 6;
                    rig.set(0, kinds[k]);
                    rig.set(1, kinds[(k + 2) % 6]);
                    rig.slotAtPosition(1).params[3].set(0.8f);
                }
                rig.slotAtPosition(0).bypass.set(block % 40 >= 25 && block % 40 < 32);
            },
            0x9a9328cd61b1c63cull},
    };
    for (const auto& c : cases) {
        const std::uint64_t got = runRack(c.move);
        EXPECT_EQ(jorv::test::hashText(got), jorv::test::hashText(c.recorded))
            << c.name << ": measured " << jorv::test::hashText(got);
    }
}

TEST(RackBits, TunerInASlotGivesTheRecordedOutput)
{
    JORV_SKIP_UNLESS_FFT_AS_RECORDED();
    const std::uint64_t got = runRack([](jorv::test::RackRig& rig, int block) {
        if (block == 0)
            rig.engage(0, Effect::tune, {{2, 10.0f}});
    });
    EXPECT_EQ(jorv::test::hashText(got), jorv::test::hashText(0x9fa15486898821ddull))
        << "tuner in a slot: measured " << jorv::test::hashText(got);
}
