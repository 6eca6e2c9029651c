#include "jorv/stretch/kit/OnsetFlux.h"
#include "jorv/stretch/kit/SpectralStretch.h"
#include "jorv/stretch/tests/StretchProbe.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using jorv::stretch::kit::OnsetFlux;
using jorv::stretch::kit::SpectralStretch;
namespace probe = jorv::stretch::probe;

namespace {

constexpr int kRate = 48000;

// Runs a stereo signal through the kit in calls of random size at a fixed ratio.
std::vector<float> run(
    SpectralStretch& kit, const std::vector<float>& in, double ratio, std::size_t outFrames, std::uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(1, 3000);
    std::vector<float> out(outFrames, 0.0f), junk(outFrames, 0.0f);
    std::size_t pos = 0, done = 0;
    double frac = 0.0;
    std::vector<float> zeros(8192, 0.0f);
    while (done < outFrames) {
        const int n = size(rng);
        const double x = n * ratio + frac;
        const int o = std::min<int>(static_cast<int>(std::floor(x)), static_cast<int>(outFrames - done));
        frac = x - std::floor(x);
        const float* src = pos + static_cast<std::size_t>(n) <= in.size() ? in.data() + pos : zeros.data();
        const float* ins[2] = {src, src};
        float* outs[2] = {out.data() + done, junk.data() + done};
        kit.process(ins, n, outs, o);
        pos += static_cast<std::size_t>(n);
        done += static_cast<std::size_t>(o);
    }
    return out;
}

} // namespace

TEST(SpectralStretchKit, ConfigureKeepsBlockAndIntervalInRange)
{
    const struct {
        int block, hop, wantBlock, wantHop;
    } cases[] = {{4096, 1024, 4096, 1024}, {10, 8, 32, 8}, {100000, 50000, 32768, 16384}, {1000, 900, 1000, 500},
        {64, 0, 64, 1}};
    for (const auto& c : cases) {
        SpectralStretch kit;
        kit.configure(2, c.block, c.hop);
        EXPECT_EQ(kit.blockSamples(), c.wantBlock);
        EXPECT_EQ(kit.intervalSamples(), c.wantHop);
        EXPECT_EQ(kit.inputLatency(), c.wantBlock / 2);
        EXPECT_EQ(kit.outputLatency(), c.wantBlock - c.wantBlock / 2 + c.wantHop);
    }
}

// At ratio 1 and no transposition, output is the input delayed by both latencies.
TEST(SpectralStretchKit, UnitRatioReconstructsTheInput)
{
    SpectralStretch kit;
    kit.configure(2, 2048, 512);
    auto signal = jorv::test::noise(1.0, 9, kRate, 0.3f, 1).channels[0];
    const auto tone = jorv::test::sine(333.0, 1.0, kRate, 0.3f, 1).channels[0];
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] += tone[i];
    const auto out = run(kit, signal, 1.0, signal.size());
    const int delay = kit.inputLatency() + kit.outputLatency();
    double err = 0.0, ref = 0.0;
    for (std::size_t i = 8000; i + static_cast<std::size_t>(delay) < out.size(); ++i) {
        const double d = out[i + static_cast<std::size_t>(delay)] - signal[i];
        err += d * d;
        ref += static_cast<double>(signal[i]) * signal[i];
    }
    EXPECT_LT(10.0 * std::log10(err / ref), -60.0);
}

TEST(SpectralStretchKit, EveryOutputFrameAskedForIsWritten)
{
    SpectralStretch kit;
    kit.configure(2, 1024, 256);
    std::vector<float> in(50000, 0.25f), a(50000), b(50000);
    const float* ins[2] = {in.data(), in.data()};
    const int sizes[][2] = {{0, 700}, {9000, 0}, {1, 20000}, {20000, 1}, {4097, 4097}, {3, 3}};
    for (const auto& s : sizes) {
        std::fill(a.begin(), a.end(), std::numeric_limits<float>::quiet_NaN());
        std::fill(b.begin(), b.end(), std::numeric_limits<float>::quiet_NaN());
        float* outs[2] = {a.data(), b.data()};
        kit.process(ins, s[0], outs, s[1]);
        for (int i = 0; i < s[1]; ++i)
            ASSERT_TRUE(std::isfinite(a[static_cast<std::size_t>(i)]) && std::isfinite(b[static_cast<std::size_t>(i)]))
                << s[0] << " " << s[1] << " at " << i;
        EXPECT_TRUE(std::isnan(a[static_cast<std::size_t>(s[1])]));
    }
}

TEST(SpectralStretchKit, SeekStartsAtFullLevel)
{
    SpectralStretch kit;
    kit.configure(2, 4096, 1024);
    const auto tone = jorv::test::sine(500.0, 1.0, kRate, 0.5f, 1).channels[0];
    const float* ins[2] = {tone.data(), tone.data()};
    kit.seek(ins, 20000, 1.0);
    std::vector<float> a(1024), b(1024);
    float* outs[2] = {a.data(), b.data()};
    kit.process(ins, 1024, outs, 1024);
    const double rms = std::sqrt(probe::energy(a, 0, 1024) / 1024);
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03);
    // Without the seek, the first output is the silence before the input.
    kit.reset();
    kit.process(ins, 1024, outs, 1024);
    EXPECT_LT(probe::energy(a, 0, 1024), 1e-6);
}

// A reset leaves the kit as a freshly configured one, bit for bit, however it was used
// before: played, seeked, reset twice, or never used at all.
TEST(SpectralStretchKit, AResetPlaysAsAFreshKit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(30000);
    for (auto& x : input)
        x = noise(random);
    const float* ins[2] = {input.data(), input.data()};
    const auto play = [&](SpectralStretch& kit) {
        std::vector<float> a(4096), b(4096);
        float* outs[2] = {a.data(), b.data()};
        kit.process(ins, 3000, outs, 4096);
        return a;
    };
    SpectralStretch fresh;
    fresh.configure(2, 4096, 1024);
    const std::vector<float> want = play(fresh);

    const struct {
        const char* name;
        bool play;
        bool seek;
        int resets;
    } cases[] = {
        {"played", true, false, 1},
        {"played and reset twice", true, false, 2},
        {"seeked", false, true, 1},
        {"never used", false, false, 1},
        {"never used, reset twice", false, false, 2},
    };
    for (const auto& c : cases) {
        SpectralStretch kit;
        kit.configure(2, 4096, 1024);
        if (c.play)
            play(kit);
        if (c.seek)
            kit.seek(ins, 25000, 0.8);
        for (int r = 0; r < c.resets; ++r)
            kit.reset();
        const std::vector<float> got = play(kit);
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), want.size() * sizeof(float))) << c.name;
    }
}

// A second run of the same input after a reset plays it the same, bit for bit, however the
// first one ended: hits and tones entering out of silence, shifted by small and large
// intervals, with the entry falling anywhere against the frames.
TEST(SpectralStretchKit, ASecondRunAfterAResetPlaysTheSame)
{
    const auto drums = jorv::test::drumLoop(120.0, 1, kRate, 4, 1).audio.channels[0];
    for (const double semitones : {12.0, -12.0, 3.0}) {
        for (const int silence : {5000, 5133, 5161, 5700}) {
            // Silence, a tone out of it, a drum loop over the tone.
            std::vector<float> input(static_cast<std::size_t>(silence), 0.0f);
            const auto tone = jorv::test::sine(330.0, 3.0, kRate, 0.3f, 1).channels[0];
            input.insert(input.end(), tone.begin(), tone.end());
            for (std::size_t i = 0; i < drums.size(); ++i)
                input[static_cast<std::size_t>(silence) + kRate + i] += drums[i];
            SpectralStretch kit;
            kit.configure(2, 4096, 1024);
            kit.setTransposeSemitones(static_cast<float>(semitones));
            const auto first = run(kit, input, 1.0, input.size());
            kit.reset();
            const auto second = run(kit, input, 1.0, input.size());
            EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(float)))
                << semitones << " st, " << silence << " frames of silence";
        }
    }
}

// Above the tonality limit a partial is moved by a fixed distance, not scaled.
TEST(SpectralStretchKit, TonalityLimitBendsTheMapping)
{
    const double limit = 0.1; // 4.8 kHz
    const double factor = std::exp2(5.0 / 12.0);
    const struct {
        double hz;
        double want;
    } cases[] = {
        {1000.0, 1000.0 * factor},
        {12000.0, limit * kRate + (12000.0 - limit * kRate / factor)},
    };
    for (const auto& c : cases) {
        SpectralStretch kit;
        kit.configure(2, 4096, 1024);
        kit.setTransposeFactor(static_cast<float>(factor), static_cast<float>(limit));
        const auto tone = jorv::test::sine(c.hz, 2.0, kRate, 0.5f, 1).channels[0];
        const auto out = run(kit, tone, 1.0, tone.size());
        const double f = probe::peakFrequency(out.data() + 30000, 48000, kRate);
        EXPECT_NEAR(probe::cents(f, c.want), 0.0, 3.0) << c.hz;
    }
}

// A tone with one strong resonance: with compensation the loudest harmonic stays near the
// resonance, without it the resonance moves up with the pitch.
TEST(SpectralStretchKit, FormantCompensationKeepsTheResonance)
{
    std::vector<float> voice(2 * kRate, 0.0f);
    for (int h = 1; h <= 40; ++h) {
        const double f = 200.0 * h;
        const double gain = std::exp(-0.5 * std::pow((f - 1000.0) / 150.0, 2.0)) + 0.01;
        for (std::size_t i = 0; i < voice.size(); ++i)
            voice[i] += static_cast<float>(0.1 * gain * std::sin(2.0 * std::numbers::pi * f * i / kRate + h));
    }
    const double factor = std::exp2(5.0 / 12.0); // harmonics at 267 Hz
    for (bool compensate : {false, true}) {
        SpectralStretch kit;
        kit.configure(2, 4096, 1024);
        kit.setTransposeFactor(static_cast<float>(factor));
        kit.setFormantFactor(1.0f, compensate);
        kit.setFormantBase(200.0f / kRate);
        const auto out = run(kit, voice, 1.0, voice.size());
        const double loudest = probe::peakFrequency(out.data() + 30000, 48000, kRate, 100.0, 4000.0);
        const double want = compensate ? 4 * 200.0 * factor : 5 * 200.0 * factor;
        EXPECT_NEAR(loudest, want, 15.0) << compensate;
    }
}

TEST(SpectralStretchKit, OnsetsAreFoundWhereTheHitsAre)
{
    const auto loop = jorv::test::drumLoop(120.0, 2, kRate, 3, 1);
    OnsetFlux flux;
    const auto& x = loop.audio.channels[0];
    flux.push(x.data(), static_cast<int>(x.size()));
    std::vector<std::int64_t> found;
    std::int64_t p = 0;
    while (flux.peek(p)) {
        found.push_back(p);
        flux.pop();
    }
    ASSERT_EQ(found.size(), loop.hats.size()); // a hat starts every hit
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(static_cast<double>(found[i]), static_cast<double>(loop.hats[i]), 256.0) << i;
    // A steady tone has none.
    OnsetFlux quiet;
    const auto tone = jorv::test::sine(300.0, 1.0, kRate, 0.5f, 1).channels[0];
    quiet.push(tone.data(), static_cast<int>(tone.size()));
    int count = 0;
    while (quiet.peek(p)) {
        ++count;
        quiet.pop();
    }
    EXPECT_LE(count, 1); // at most the tone's own start
}

TEST(SpectralStretchKit, HugeAndBrokenSamplesStayFinite)
{
    SpectralStretch kit;
    kit.configure(2, 2048, 512);
    kit.setTransposeFactor(1.3f, 0.2f);
    kit.setFormantFactor(1.5f, true);
    std::vector<float> in(40000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN()
            : i % 5 == 1   ? std::numeric_limits<float>::infinity()
            : i % 5 == 2   ? 3.0e38f
                           : -3.0e38f;
    const auto out = run(kit, in, 0.9, 36000);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

// The channels of a frame are shifted side by side and the channel sum only scales the
// analysis by a power of two, so a stereo kit fed the same audio on both sides plays, on
// each, exactly what a mono kit plays: drums over a tone, untransposed, shifted down and up,
// with hits held at pitch.
TEST(SpectralStretchKit, StereoWithBothSidesAlikePlaysTheMonoOutput)
{
    auto loop = jorv::test::drumLoop(120.0, 2, kRate, 3, 1).audio.channels[0];
    const auto tone = jorv::test::sine(440.0, 4.0, kRate, 0.2f, 1).channels[0];
    for (std::size_t i = 0; i < loop.size() && i < tone.size(); ++i)
        loop[i] += tone[i];
    const struct {
        float transpose;
        double ratio;
    } cases[] = {{1.0f, 0.8}, {0.75f, 1.21}, {1.5f, 0.73}};
    constexpr int kPiece = 700;
    for (const auto& c : cases) {
        SpectralStretch mono;
        SpectralStretch stereo;
        mono.configure(1, 4096, 1024);
        stereo.configure(2, 4096, 1024);
        mono.setTransposeFactor(c.transpose);
        stereo.setTransposeFactor(c.transpose);
        const auto outFrames = static_cast<int>(std::floor(kPiece * c.ratio));
        std::vector<float> m(static_cast<std::size_t>(outFrames)), l(m.size()), r(m.size());
        int mismatches = 0;
        for (std::size_t pos = 0; pos + kPiece <= loop.size(); pos += kPiece) {
            const float* in[2] = {loop.data() + pos, loop.data() + pos};
            float* monoOut[1] = {m.data()};
            float* stereoOut[2] = {l.data(), r.data()};
            mono.process(in, kPiece, monoOut, outFrames);
            stereo.process(in, kPiece, stereoOut, outFrames);
            mismatches += std::memcmp(m.data(), l.data(), m.size() * sizeof(float)) != 0;
            mismatches += std::memcmp(m.data(), r.data(), m.size() * sizeof(float)) != 0;
        }
        EXPECT_EQ(mismatches, 0) << "transpose " << c.transpose;
    }
}

namespace {

// Sends the kit down its general paths while alive.
struct GeneralPathsOnly {
    GeneralPathsOnly() { jorv::stretch::kit::shortcutsAllowed = false; }
    ~GeneralPathsOnly() { jorv::stretch::kit::shortcutsAllowed = true; }
    GeneralPathsOnly(const GeneralPathsOnly&) = delete;
    GeneralPathsOnly& operator=(const GeneralPathsOnly&) = delete;
};

// Drums over two tones, a little noise and a slow wobble, different on every channel, with
// two stretches of digital silence longer than any block here. The wobble (well below
// the first bin) flips the sign of bin 0 from frame to frame now and then, which reads as
// a negative frequency: that peak's region moves against all the others.
std::vector<std::vector<float>> busyInput(int channels, double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::vector<float>> in;
    for (int c = 0; c < channels; ++c) {
        const auto seed = static_cast<std::uint32_t>(c + 3);
        auto x = jorv::test::drumLoop(120.0, 2, kRate, seed, 1).audio.channels[0];
        x.resize(frames, 0.0f);
        const auto low = jorv::test::sine(180.0 + 37.0 * c, seconds, kRate, 0.2f, 1).channels[0];
        const auto high = jorv::test::sine(2300.0 - 110.0 * c, seconds, kRate, 0.05f, 1).channels[0];
        const auto hiss = jorv::test::noise(seconds, seed, kRate, 0.01f, 1).channels[0];
        const auto wobble = jorv::test::sine(7.0 + c, seconds, kRate, 0.25f, 1).channels[0];
        for (std::size_t i = 0; i < frames; ++i)
            x[i] = 0.6f * x[i] + low[i] + high[i] + hiss[i] + wobble[i];
        for (const double gap : {0.45, 1.3})
            std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(gap * kRate), 12000, 0.0f);
        in.push_back(std::move(x));
    }
    return in;
}

// Every channel of a run through the kit in calls of uneven size, the ratio swaying around
// `ratio`.
std::vector<std::vector<float>> renderKit(const std::vector<std::vector<float>>& in, int block, int hop, double ratio,
    const std::function<void(SpectralStretch&)>& tune)
{
    const auto channels = static_cast<int>(in.size());
    SpectralStretch kit;
    kit.configure(channels, block, hop);
    tune(kit);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> size(1, 2500);
    std::uniform_real_distribution<double> sway(0.85, 1.15);
    const std::size_t total = in[0].size();
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(2 * total, 0.0f));
    std::size_t pos = 0, done = 0;
    double frac = 0.0;
    while (pos < total) {
        const int n = std::min<int>(size(rng), static_cast<int>(total - pos));
        const double x = n * ratio * sway(rng) + frac;
        const int o = static_cast<int>(std::floor(x));
        frac = x - o;
        const float* ins[SpectralStretch::kMaxChannels];
        float* outs[SpectralStretch::kMaxChannels];
        for (std::size_t c = 0; c < in.size(); ++c) {
            ins[c] = in[c].data() + pos;
            outs[c] = out[c].data() + done;
        }
        kit.process(ins, n, outs, o);
        pos += static_cast<std::size_t>(n);
        done += static_cast<std::size_t>(o);
    }
    for (auto& ch : out)
        ch.resize(done);
    return out;
}

} // namespace

// The shortcuts (the shifted frame built in place of the spectra, output phases worked out
// only where the next frame's peaks read them, hit smoothing by two running sums) play the
// same bits as the general paths, over channel counts, blocks that are not powers of two
// (with odd and even counts of bins), shifts up, down and both ways at once, formant moves,
// the tonality limit, silent gaps and hits.
TEST(SpectralStretchKit, ShortcutsPlayTheGeneralPathsBits)
{
    const struct {
        const char* name;
        int channels, block, hop;
        double ratio;
        float transpose, tonality, formant;
        bool compensate;
    } cases[] = {
        {"mono, up", 1, 4096, 1024, 1.1, 1.5f, 0.0f, 1.0f, false},
        {"mono 900, down", 1, 900, 225, 0.8, 0.7f, 0.0f, 1.0f, false},
        {"stereo 1500, up", 2, 1500, 375, 1.3, 1.26f, 0.0f, 1.0f, false},
        {"stereo 2048, down", 2, 2048, 512, 0.9, 0.6f, 0.0f, 1.0f, false},
        // An even count of bins (block ÷ 2 odd) ends the smoothing's middle stretch on an
        // odd bin.
        {"stereo 1350, up", 2, 1350, 450, 1.05, 1.12f, 0.0f, 1.0f, false},
        {"mono 1350, down, tonality limit", 1, 1350, 270, 0.85, 0.9f, 0.12f, 1.0f, false},
        {"stereo, unshifted", 2, 4096, 1024, 0.75, 1.0f, 0.0f, 1.0f, false},
        {"stereo 1500, up, tonality limit", 2, 1500, 375, 1.0, 1.4f, 0.05f, 1.0f, false},
        {"stereo 900, down, tonality limit", 2, 900, 300, 1.2, 0.8f, 0.08f, 1.0f, false},
        {"stereo, up, formants kept", 2, 4096, 1024, 0.9, 1.33f, 0.0f, 1.0f, true},
        {"stereo 1500, formants moved alone", 2, 1500, 375, 1.1, 1.0f, 0.0f, 1.3f, true},
        {"three 900, up, formants down", 3, 900, 225, 0.95, 1.2f, 0.1f, 0.8f, false},
        {"three 1500, down", 3, 1500, 500, 1.25, 0.75f, 0.0f, 1.0f, false},
        {"three 4096, up", 3, 4096, 1024, 0.7, 2.0f, 0.0f, 1.0f, false},
        // Large shifts leave gaps between the regions (up) and crop them (down).
        {"stereo, octave up", 2, 4096, 1024, 1.0, 2.0f, 0.0f, 1.0f, false},
        {"stereo 1500, two octaves up", 2, 1500, 375, 1.2, 4.0f, 0.0f, 1.0f, false},
        {"mono 2048, octave down", 1, 2048, 512, 0.8, 0.5f, 0.0f, 1.0f, false},
        {"stereo, two octaves down, formants kept", 2, 4096, 1024, 1.1, 0.25f, 0.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        const auto in = busyInput(c.channels, 2.0);
        const auto tune = [&](SpectralStretch& kit) {
            kit.setTransposeFactor(c.transpose, c.tonality);
            kit.setFormantFactor(c.formant, c.compensate);
        };
        const auto fast = renderKit(in, c.block, c.hop, c.ratio, tune);
        std::vector<std::vector<float>> general;
        {
            const GeneralPathsOnly only;
            general = renderKit(in, c.block, c.hop, c.ratio, tune);
        }
        ASSERT_EQ(fast.size(), general.size()) << c.name;
        for (std::size_t ch = 0; ch < fast.size(); ++ch) {
            ASSERT_EQ(fast[ch].size(), general[ch].size()) << c.name;
            const auto at = std::mismatch(fast[ch].begin(), fast[ch].end(), general[ch].begin(),
                [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; });
            EXPECT_TRUE(at.first == fast[ch].end())
                << c.name << ", channel " << ch << ": first difference at frame " << (at.first - fast[ch].begin());
        }
        // Something was played.
        EXPECT_GT(probe::energy(fast[0], 0, static_cast<long>(fast[0].size())), 1.0) << c.name;
    }
}
