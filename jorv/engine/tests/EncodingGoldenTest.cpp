// The hot loops that exist twice, once in the plain SSE2 encoding and once in the
// three-operand (AVX) copy the audio thread picks on machines that have it
// (jorv/dsp/Encodings.h): the EQ stack, delay, limiter, clipper and reverb, the rack's
// EQ8, flanger, phaser and doubler, the synth voice alone and in pairs, and the channel
// strip's drive. Each runs on fixed inputs (silence, noise, full scale, values in the
// denormal range, settings that move between blocks, blocks of uneven sizes) in both
// encodings, and these tests prove two things: the copies give the same bits, as each
// promises, and the output is the sound the tree has always made, by a 64-bit hash of it
// against a value recorded here. Any change to one of these loops that is meant to keep the
// sound must leave every recorded value as it is.
#include "jorv/dsp/Clipper.h"
#include "jorv/dsp/DelayLine.h"
#include "jorv/dsp/EqStack.h"
#include "jorv/dsp/Limiter.h"
#include "jorv/dsp/Reverb.h"
#include "jorv/dsp/TanhOf.h"
#include "jorv/dsp/Encodings.h"
#include "tests/support/BitsHash.h"
#include "tests/support/EitherEncoding.h"
#include "jorv/engine/Engine.h"
#include "jorv/fx/tests/RackFixture.h"
#include "jorv/synth/SynthVoice.h"
#include "jorv/synth/Wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv {
namespace {

using test::Stereo;

// The recorded values below are FNV-1a hashes of the output's bit patterns, left channel
// then right. They were taken from the tree as it was when these tests were written. A
// changed value means a changed sound: change one only for a change of sound that is meant,
// and say so in the commit. The kernels' set-up uses the system's maths library (pow, sin),
// so a new compiler or C library may move them too. To record new values, run
//   build/jorv/engine/jorv_engine_tests --gtest_filter='EncodingGolden.*'
// and copy each "measured" value from the failures into its row.
std::uint64_t hashOf(const Stereo& s)
{
    return test::hashBits(
        test::hashBits(test::kBitsHashStart, s.left.data(), s.left.size()), s.right.data(), s.right.size());
}

std::string hex(std::uint64_t v)
{
    return test::hashText(v);
}

bool sameBits(const Stereo& a, const Stereo& b)
{
    return a.size() == b.size() && std::memcmp(a.left.data(), b.left.data(), a.size() * sizeof(float)) == 0
        && std::memcmp(a.right.data(), b.right.data(), a.size() * sizeof(float)) == 0;
}

// A fixed stereo input from integer noise only (no library maths, so the same on every
// build): silence, noise at half scale, a full-scale square of odd period, noise in the
// denormal range, full-scale noise, a tail of silence for the kernels' memories to ring out,
// and a quiet stretch at the end.
Stereo fixedInput()
{
    std::uint32_t state = 0x9e3779b9u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Exactly representable: a 24-bit integer over 2^23, in [-1, 1).
        return static_cast<float>(static_cast<std::int32_t>(state) >> 8) * 0x1.0p-23f;
    };
    Stereo s;
    // Noise takes a value of its own on each side.
    const auto add = [&](int frames, auto value) {
        for (int i = 0; i < frames; ++i) {
            s.left.push_back(value(i));
            s.right.push_back(value(i));
        }
    };
    const auto noiseAt = [&](float scale) { return [&, scale](int) { return next() * scale; }; };
    add(300, [](int) { return 0.0f; });
    add(2000, noiseAt(0.5f));
    add(1000, [](int i) { return (i / 37) % 2 == 0 ? 1.0f : -1.0f; });
    add(900, noiseAt(0x1.0p-127f));
    add(1000, noiseAt(1.0f));
    add(3000, [](int) { return 0.0f; });
    add(700, noiseAt(0x1.0p-10f));
    return s;
}

// Block sizes that start and end lane groups and control periods at odd places (none above
// 256, the rack's largest block).
constexpr int kBlocks[] = {256, 1, 77, 128, 3, 200, 16, 5, 64, 31};

// Calls step(block number, first frame, frames) over `frames` frames in the uneven blocks.
template <class Step> void walk(std::size_t frames, Step step)
{
    int block = 0;
    for (std::size_t at = 0; at < frames; ++block) {
        const auto n = std::min(frames - at, static_cast<std::size_t>(kBlocks[block % std::size(kBlocks)]));
        step(block, at, static_cast<int>(n));
        at += n;
    }
}

// A value that sweeps between `low` and `high` and back over the blocks.
float sweep(int block, float low, float high)
{
    const int phase = block % 24;
    const float t = static_cast<float>(phase < 12 ? phase : 24 - phase) / 12.0f;
    return low + (high - low) * t;
}

Stereo runEqStack(const Stereo& in, bool glide)
{
    Stereo out = in;
    dsp::EqStack eq;
    walk(in.size(), [&](int block, std::size_t at, int n) {
        dsp::EqParams p {.hpFreq = 60.0f,
            .hpRes = 0.4f,
            .lpFreq = 9000.0f,
            .lpRes = 0.2f,
            .midFreq = 900.0f,
            .midGainDb = -5.0f,
            .lowGainDb = 3.0f,
            .highGainDb = -2.0f};
        if (glide) {
            p.midFreq = sweep(block, 200.0f, 6000.0f);
            p.midGainDb = sweep(block, -12.0f, 9.0f);
            p.lpFreq = sweep(block + 5, 2000.0f, 18000.0f);
            p.highGainDb = block % 9 == 4 ? 0.0f : -3.0f;
        }
        eq.update(p, 48000.0f, glide ? 48 : 0);
        eq.processBlock(out.left.data() + at, out.right.data() + at, n);
    });
    return out;
}

// Two sections only (the bell and the high shelf), the path that runs two at once.
Stereo runEqStackTwoSections(const Stereo& in)
{
    Stereo out = in;
    dsp::EqStack eq;
    eq.update({.midFreq = 2500.0f, .midGainDb = 5.0f, .highGainDb = -3.0f}, 48000.0f);
    walk(in.size(),
        [&](int, std::size_t at, int n) { eq.processBlock(out.left.data() + at, out.right.data() + at, n); });
    return out;
}

Stereo runDelay(const Stereo& in)
{
    Stereo out(in.size());
    dsp::DelayLine delay;
    delay.prepare(48000.0);
    walk(in.size(), [&](int block, std::size_t at, int n) {
        dsp::DelayParams p;
        p.sync = block % 40 < 20;
        p.timeMs = p.sync ? (block % 40 < 10 ? 62.5f : 125.0f) : sweep(block, 20.0f, 90.0f);
        p.feedback = sweep(block, 0.2f, 0.9f);
        p.pingPong = block % 30 >= 15;
        p.drive = sweep(block + 3, -0.1f, 0.8f);
        p.wow = sweep(block + 7, 0.0f, 1.0f);
        p.colour = {120.0f, 7000.0f, 500.0f, block % 11 < 5 ? 0.0f : 4.0f, 2500.0f, -3.0f};
        delay.update(p);
        delay.processBlock(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at, n);
    });
    return out;
}

Stereo runLimiter(const Stereo& in)
{
    Stereo out = in;
    dsp::Limiter limiter;
    limiter.prepare(48000.0);
    std::vector<float> gains(256);
    walk(in.size(), [&](int block, std::size_t at, int n) {
        limiter.update({block % 50 != 25, sweep(block, -9.0f, -0.1f), sweep(block + 4, 10.0f, 600.0f)}, 48000.0f);
        for (int i = 0; i < n; ++i)
            gains[static_cast<std::size_t>(i)]
                = 0.8f + 2.5f * static_cast<float>((at + static_cast<std::size_t>(i)) % 97) / 97.0f;
        limiter.processRun(out.left.data() + at, out.right.data() + at, gains.data(), n);
    });
    return out;
}

Stereo runClipper(const Stereo& in)
{
    Stereo out = in;
    dsp::Clipper clipper;
    walk(in.size(), [&](int block, std::size_t at, int n) {
        clipper.update(
            {block % 45 != 30, sweep(block, 0.0f, 18.0f), sweep(block + 6, -12.0f, 0.0f), sweep(block + 2, 0.0f, 1.0f)},
            48000.0f);
        clipper.processRun(out.left.data() + at, out.right.data() + at, n);
    });
    return out;
}

Stereo runReverb(const Stereo& in)
{
    Stereo out(in.size());
    auto reverb = std::make_unique<dsp::Reverb>();
    reverb->prepare(48000.0);
    walk(in.size(), [&](int block, std::size_t at, int n) {
        dsp::ReverbParams p;
        p.preDelayMs = block % 30 < 15 ? 0.0f : 35.0f;
        p.size = sweep(block, 0.1f, 1.0f);
        p.decayMs = sweep(block + 3, 200.0f, 4000.0f);
        p.dampHz = block % 20 < 10 ? 20000.0f : 4000.0f;
        p.width = sweep(block + 9, 0.0f, 1.0f);
        p.colour = {block % 25 < 12 ? 20.0f : 200.0f, 9000.0f, 400.0f, 3.0f, 3000.0f, block % 17 < 8 ? 0.0f : -4.0f};
        reverb->update(p);
        reverb->processBlock(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at, n);
    });
    return out;
}

// One rack kind in the first slot, its targets moved every block by `move`.
Stereo runRack(const Stereo& in, fx::Effect kind, const std::function<void(fx::Slot&, int)>& move)
{
    auto rig = std::make_unique<test::RackRig>(48000.0, 256);
    rig->engage(0, kind);
    Stereo out = in;
    walk(in.size(), [&](int block, std::size_t at, int n) {
        move(rig->slotAtPosition(0), block);
        rig->dsp.process(rig->rack, out.left.data() + at, out.right.data() + at, n, rig->pool);
    });
    return out;
}

Stereo runEq8(const Stereo& in)
{
    return runRack(in, fx::Effect::eq8, [](fx::Slot& s, int block) {
        // From one band to all eight, each at its own level.
        const int bands = 1 + (block / 6) % 8;
        for (int b = 0; b < 8; ++b)
            s.params[static_cast<std::size_t>(b)].set(b < bands ? sweep(block + 3 * b, -12.0f, 12.0f) : 0.0f);
    });
}

Stereo runFlanger(const Stereo& in)
{
    return runRack(in, fx::Effect::flanger, [](fx::Slot& s, int block) {
        s.params[0].set(sweep(block, 0.05f, 5.0f));
        s.params[1].set(sweep(block + 2, 0.0f, 1.0f));
        s.params[2].set(sweep(block + 5, -0.95f, 0.95f));
        s.params[3].set(sweep(block + 7, 0.0f, 1.0f));
        s.params[4].set(sweep(block + 11, 0.5f, 10.0f));
    });
}

Stereo runPhaser(const Stereo& in)
{
    return runRack(in, fx::Effect::phaser, [](fx::Slot& s, int block) {
        s.params[0].set(sweep(block, 0.05f, 5.0f));
        s.params[1].set(sweep(block + 2, 0.0f, 1.0f));
        s.params[2].set(sweep(block + 5, -0.9f, 0.9f));
        s.params[3].set(sweep(block + 7, 0.0f, 1.0f));
    });
}

Stereo runDoubler(const Stereo& in)
{
    return runRack(in, fx::Effect::doubler, [](fx::Slot& s, int block) {
        s.params[0].set(sweep(block, 0.0f, 1.0f));
        s.params[1].set(sweep(block + 2, 0.0f, 30.0f));
        s.params[2].set(sweep(block + 5, 5.0f, 40.0f));
        s.params[3].set(sweep(block + 7, 0.0f, 1.0f));
    });
}

// Synth voices on a hand-made control snapshot: `voices` notes (one alone, or two rendered
// as a pair while both sound), over `frames` frames in the uneven blocks, with the cutoff
// moving within blocks and a release part-way. The voices add to `in`, as onto other voices'
// sums.
struct Patch {
    bool pair = false;
    float shape = 0.0f; // 0 saw, 1 square, 2 triangle, 3 sine, 4 wavetable
    float unison = 1.0f;
    float type = 0.0f; // filter: 0 low-pass, 1 high-pass, 2 band-pass
    float slope = 0.0f; // 0: 12 dB, 1: 24 dB
    float attackMs = 1.0f;
    bool still = false; // the cutoff holds still: no sweep, no envelope
};

Stereo runSynth(const Stereo& in, const Patch& patch)
{
    using namespace synth;
    BlockCtl ctl;
    ctl.rate = 48000.0f;
    const auto set = [&ctl](P p, float v) {
        const auto i = static_cast<std::size_t>(p);
        ctl.from[i] = ctl.values[i] = ctl.to[i] = v;
        ctl.steps[i] = static_cast<std::int32_t>(std::lround(v));
    };
    set(O1Shape, patch.shape);
    set(O1Unison, patch.unison);
    set(O1Level, 0.8f);
    set(O2Level, 0.5f);
    set(FltType, patch.type);
    set(FltSlope, patch.slope);
    set(FltReso, 0.7f);
    set(FltCutoff, 1200.0f);
    set(FltEnv, patch.still ? 0.0f : 0.3f);
    set(AmpAtt, patch.attackMs);
    set(AmpRel, 40.0f);
    const Wavetables& tables = *Wavetables::shared();
    SynthVoice a;
    SynthVoice b;
    SynthVoice::Start start;
    start.seed = 7;
    a.start(start, ctl, 0, tables, 1);
    start.note = 7;
    start.seed = 11;
    start.velocity = 0.6f;
    if (patch.pair)
        b.start(start, ctl, 0, tables, 2);
    // Scaled down so the voices, not the input, fill the hash.
    Stereo out = in;
    for (auto* channel : {&out.left, &out.right})
        for (float& v : *channel)
            v *= 0x1.0p-4f;
    const std::size_t frames = std::min<std::size_t>(out.size(), 6000);
    out.left.resize(frames);
    out.right.resize(frames);
    walk(frames, [&](int block, std::size_t at, int n) {
        const auto i = static_cast<std::size_t>(FltCutoff);
        ctl.frames = n;
        ctl.from[i] = ctl.to[i];
        if (!patch.still)
            ctl.values[i] = ctl.to[i] = sweep(block, 300.0f, 5000.0f);
        if (block == 40) {
            a.release();
            b.release();
        }
        float* l = out.left.data() + at;
        float* r = out.right.data() + at;
        if (a.active() && b.active())
            SynthVoice::renderPair(a, b, ctl, tables, l, r, 0, n);
        else
            for (SynthVoice* v : {&a, &b})
                if (v->active())
                    v->render(ctl, tables, l, r, 0, n);
    });
    return out;
}

// The channel strip's insert (its EQ, then the drive) with the drive moving between blocks.
Stereo runDrive(const Stereo& in, bool withDrive)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare(48000, 512);
    PlayerState state;
    ToneStack tone;
    Stereo out = in;
    walk(in.size(), [&](int block, std::size_t at, int n) {
        state.drive.reset(withDrive ? sweep(block, 0.05f, 1.0f) : 0.0f);
        engine->runInsert(tone, state, 0.0f, 0.0f, out.left.data() + at, out.right.data() + at, n);
    });
    return out;
}

struct Kernel {
    const char* name;
    std::function<Stereo(const Stereo&)> run;
    std::uint64_t recorded;
};

// The run of `kernel` in each encoding, plain first; the three-operand one only where the
// machine has it.
std::vector<Stereo> inBothEncodings(const Kernel& kernel, const Stereo& in)
{
    std::vector<Stereo> outs;
    test::inEitherEncoding([&] {
        if (dsp::simd::vexAllowed && !dsp::simd::kVexMachine)
            return;
        outs.insert(dsp::simd::vexAllowed ? outs.end() : outs.begin(), kernel.run(in));
    });
    return outs;
}

// The plain run's hash against the recorded one, the copies against each other, and that
// the run made some sound.
void checkRuns(const Kernel& k, const std::vector<Stereo>& outs)
{
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(hex(hashOf(outs[0])), hex(k.recorded)) << k.name << ": measured " << hex(hashOf(outs[0]));
    if (outs.size() == 2)
        EXPECT_TRUE(sameBits(outs[1], outs[0])) << k.name << ": the three-operand copy gives other bits";
    // A run that stays silent or goes non-finite proves nothing about the loops.
    bool sounding = false;
    bool finite = true;
    for (const auto* channel : {&outs[0].left, &outs[0].right})
        for (const float v : *channel) {
            sounding = sounding || v != 0.0f;
            finite = finite && std::isfinite(v);
        }
    EXPECT_TRUE(sounding) << k.name;
    EXPECT_TRUE(finite) << k.name;
}

void checkKernels(const std::vector<Kernel>& kernels)
{
    if (!dsp::simd::kVexMachine)
        std::printf("This machine has no AVX: the three-operand copies are not run, only the plain ones.\n");
    const Stereo in = fixedInput();
    for (const Kernel& k : kernels) {
        SCOPED_TRACE(k.name);
        checkRuns(k, inBothEncodings(k, in));
    }
}

} // namespace

TEST(EncodingGolden, DspBlocksGiveTheSameBitsInBothEncodingsAndTheRecordedSound)
{
    checkKernels({
        {"eq stack, settled", [](const Stereo& in) { return runEqStack(in, false); }, 0x1d8b338ddd2fa796ull},
        {"eq stack, gliding", [](const Stereo& in) { return runEqStack(in, true); }, 0xf3eee15af3f40fdcull},
        {"eq stack, two sections", runEqStackTwoSections, 0x19f5861a9ab04053ull},
        {"delay", runDelay, 0x6d286881d833a73eull},
        {"limiter", runLimiter, 0x08c53c9bf0991cbcull},
        {"clipper", runClipper, 0xe40b0fd54e538e81ull},
        {"reverb", runReverb, 0xfafb466b85a53724ull},
    });
}

TEST(EncodingGolden, RackKindsGiveTheSameBitsInBothEncodingsAndTheRecordedSound)
{
    checkKernels({
        {"eq8", runEq8, 0xb52aab37002bd0acull},
        {"flanger", runFlanger, 0x5f6fa411a688c1faull},
        {"phaser", runPhaser, 0x3624ce4e526bef55ull},
        {"doubler", runDoubler, 0x46c6aa278af7311bull},
    });
}

TEST(EncodingGolden, SynthVoicesGiveTheSameBitsInBothEncodingsAndTheRecordedSound)
{
    // Steady oscillators take the period-at-once path; a pair whose envelopes have settled,
    // or still move, takes the paired filter and envelope groups.
    const struct {
        const char* name;
        Patch patch;
        std::uint64_t recorded;
    } patches[] = {
        {"one voice, saw unison, low-pass 12 dB", {.unison = 3.0f}, 0xf60d0bb16121fdddull},
        {"one voice, wavetable, low-pass 24 dB", {.shape = 4.0f, .slope = 1.0f}, 0x67eec5a1b02273beull},
        {"one voice, sine, high-pass 24 dB", {.shape = 3.0f, .type = 1.0f, .slope = 1.0f}, 0x252c5a0678eb0438ull},
        {"one voice, saw, band-pass 12 dB", {.type = 2.0f}, 0x621985b91de1822full},
        {"pair, square, low-pass 12 dB", {.pair = true, .shape = 1.0f}, 0x6c0826572baadc6full},
        {"pair, saw unison, low-pass 24 dB, slow attack",
            {.pair = true, .unison = 5.0f, .slope = 1.0f, .attackMs = 30.0f}, 0x3bd2cf2b9135be8eull},
        {"pair, saw, low-pass 12 dB, cutoff still", {.pair = true, .still = true}, 0x7fe1c65475740089ull},
        {"pair, saw, low-pass 24 dB, cutoff still", {.pair = true, .slope = 1.0f, .still = true},
            0x39f6324078b87ea3ull},
        {"pair, saw, high-pass 12 dB, cutoff still", {.pair = true, .type = 1.0f, .still = true},
            0x41151330d8595b1eull},
        {"pair, saw, high-pass 24 dB, cutoff still", {.pair = true, .type = 1.0f, .slope = 1.0f, .still = true},
            0x770aa799663390d8ull},
        {"pair, triangle, high-pass 12 dB", {.pair = true, .shape = 2.0f, .type = 1.0f}, 0x4d3b921965ee9996ull},
        {"pair, saw, band-pass 24 dB, slow attack", {.pair = true, .type = 2.0f, .slope = 1.0f, .attackMs = 30.0f},
            0x183f549b2d76c9ddull},
    };
    std::vector<Kernel> kernels;
    for (const auto& p : patches)
        kernels.push_back({p.name, [patch = p.patch](const Stereo& in) { return runSynth(in, patch); }, p.recorded});
    checkKernels(kernels);
}

TEST(EncodingGolden, ChannelDriveGivesTheBitsOfThePlainSaturatorInBothEncodings)
{
    const Stereo in = fixedInput();
    // What the drive must add to the insert: the EQ alone (plain encoding), then the plain
    // saturator frame by frame with the block's drive.
    Stereo want;
    {
        const bool was = dsp::simd::vexAllowed;
        dsp::simd::vexAllowed = false;
        want = runDrive(in, false);
        dsp::simd::vexAllowed = was;
    }
    walk(in.size(), [&](int block, std::size_t at, int n) {
        const float gain = 1.0f + 9.0f * sweep(block, 0.05f, 1.0f);
        const float makeup = 1.0f / std::max(1e-6f, std::tanh(gain));
        for (auto* channel : {&want.left, &want.right})
            for (int i = 0; i < n; ++i) {
                float& x = (*channel)[at + static_cast<std::size_t>(i)];
                x = dsp::tanhOf(gain * x) * makeup;
            }
    });
    const Kernel drive {"channel drive", [](const Stereo& s) { return runDrive(s, true); }, 0xd1c7836dbd8432cfull};
    const std::vector<Stereo> outs = inBothEncodings(drive, in);
    checkRuns(drive, outs);
    for (const Stereo& got : outs)
        EXPECT_TRUE(sameBits(got, want));
}

} // namespace jorv
