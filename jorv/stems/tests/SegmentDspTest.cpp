/*
 * Tests the segment transform from the inside out. The first tests pin its FFT scaling, window
 * overlap, edge reflection and spectrum layout against values worked out here in double precision,
 * then check that the inverse restores the input. The next ones drive the whole run with
 * EchoModel, whose output is known, to check de-normalising, silence and the paths that return
 * false. The last uses the shipped model on a mix of known parts. One transform object is shared
 * by the whole suite, while each test builds its own signals, buffers and model.
 */
#include "jorv/stems/SegmentDsp.h"
#include "jorv/stems/tests/SeparationFixture.h"

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>

namespace jorv::stems::detail {
namespace {

using test::EchoModel;

class SegmentDspTest : public ::testing::Test {
protected:
    // Built once for the suite, so every test runs on an instance the tests before it may have
    // used; no result may depend on what an earlier call left behind.
    static void SetUpTestSuite() { dsp_ = new SegmentDsp(); }
    static void TearDownTestSuite()
    {
        delete dsp_;
        dsp_ = nullptr;
    }
    static SegmentDsp* dsp_;

    // A planar stereo segment: sines below Nyquist, different per channel, plus an offset.
    static std::vector<float> tones(float offset)
    {
        // The first kSegmentFrames floats are channel 0, the next are channel 1. The faster sine
        // advances 0.71 radians per frame on channel 0 and 1.42 on channel 1, both below the
        // Nyquist limit of π.
        std::vector<float> x(kSegmentFloats);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSegmentFrames; ++i)
                x[static_cast<std::size_t>(c) * kSegmentFrames + static_cast<std::size_t>(i)] = offset
                    + 0.3f * std::sin(0.013f * static_cast<float>(i) + static_cast<float>(c))
                    + 0.1f * std::sin(0.71f * static_cast<float>(i) * static_cast<float>(c + 1));
        return x;
    }
};

// A static member that is not inline needs this definition outside the class; it stays null until
// SetUpTestSuite runs.
SegmentDsp* SegmentDspTest::dsp_ = nullptr;

TEST_F(SegmentDspTest, MeasuresTheFftConventionsAndCoversEverySampleWithWindows)
{
    // FFTW's forward transform is unscaled with e^(−iωn) and its inverse is unscaled.
    EXPECT_EQ(dsp_->imagSign(), 1.0f);
    // 1/64 is 1/√4096. An unscaled forward and inverse pair multiplies by N = 4096, and the two
    // factors of 1/64 cancel exactly that.
    EXPECT_NEAR(dsp_->forwardScale(), 1.0f / 64.0f, 1e-9f);
    EXPECT_NEAR(dsp_->inverseScale(), 1.0f / 64.0f, 1e-9f);
    const float* env = dsp_->windowEnvelope();
    float lo = env[0];
    for (int i = 0; i < kSegmentFrames; ++i)
        lo = std::min(lo, env[i]);
    // Inside, four frames overlap: Σ w² of a Hann window at hop N/4 is 1.5; at the edges
    // only the frames that carry signal count, at least two of them.
    EXPECT_NEAR(env[kSegmentFrames / 2], 1.5f, 1e-3f);
    const auto w2 = [](int n) { return std::pow(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize), 2.0); };
    // Frame 0 starts at −1536 and frame 1 at −512, so sample 0 meets their windows at indices 1536
    // and 512: about 0.729 + 0.021 = 0.75. Frame 2 starts after it.
    EXPECT_NEAR(env[0], w2(1536) + w2(512), 1e-5);
    // The last sample sits at index 2475 of the last frame and, one hop of 1024 further on, at
    // 3499 of the frame before: about 0.84 in all.
    EXPECT_NEAR(env[kSegmentFrames - 1], w2(2475) + w2(3499), 1e-5);
    EXPECT_GT(lo, 0.5f);
}

TEST_F(SegmentDspTest, EdgeFramesReadTheSegmentReflected)
{
    const auto x = tones(0.1f);
    std::vector<float> spec(kSpecFloats);
    dsp_->stft(x.data(), spec.data());
    // The first frame starts 1536 samples before the segment, the last ends 1,620 after it.
    const auto reflect = [](int m) {
        // The edge sample itself is not repeated: −1 reads sample 1, and kSegmentFrames reads
        // kSegmentFrames − 2. One fold at each end is enough, as the frames overhang by far less
        // than a segment.
        if (m < 0)
            m = -m;
        if (m >= kSegmentFrames)
            m = 2 * (kSegmentFrames - 1) - m;
        return m;
    };
    for (const int t : {0, kSpecFrames - 1})
        for (const int c : {0, 1})
            for (const int k : {0, 3, 1000}) {
                // A direct DFT of the windowed, reflected frame in double precision, sharing no
                // code with the transform it checks.
                std::complex<double> sum;
                for (int n = 0; n < kFftSize; ++n) {
                    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize);
                    const double v = x[static_cast<std::size_t>(c) * kSegmentFrames
                        + static_cast<std::size_t>(reflect(kFftHop * t - 1536 + n))];
                    sum += v * w * std::polar(1.0, -2.0 * std::numbers::pi * k * n / kFftSize);
                }
                sum /= 64.0;
                // Planes run real then imaginary for channel 0, then the same for channel 1.
                // Within a plane the frames of one bin are adjacent, so time is the fastest index.
                const auto at = [&](int plane) {
                    return spec[(static_cast<std::size_t>(plane) * kSpecBins + static_cast<std::size_t>(k))
                            * kSpecFrames
                        + static_cast<std::size_t>(t)];
                };
                EXPECT_NEAR(at(2 * c), sum.real(), 2e-3) << t << " " << c << " " << k;
                // Bin 0 of a real signal is a plain sum, so its imaginary part must be zero.
                EXPECT_NEAR(at(2 * c + 1), k == 0 ? 0.0 : sum.imag(), 2e-3) << t << " " << c << " " << k;
            }
}

TEST_F(SegmentDspTest, InverseUndoesForward)
{
    const auto x = tones(0.0f);
    std::vector<float> spec(kSpecFloats), y(kSegmentFloats);
    dsp_->stft(x.data(), spec.data());
    // With a factor of 1 and an offset of 0 the output must match x directly, including at the
    // edges where fewer windows overlap.
    dsp_->istft(spec.data(), 1.0f, 0.0f, y.data());
    double worst = 0.0;
    for (std::size_t i = 0; i < kSegmentFloats; ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(x[i] - y[i])));
    EXPECT_LT(worst, 1e-4);
}

TEST_F(SegmentDspTest, DeNormalisesBothEstimates)
{
    // Every source gets the whole normalised input on both paths, so each comes back as
    // the segment twice over (once through each path), offsets and scale restored.
    const auto x = tones(0.25f);
    // The tones average close to zero, so the 0.25 offset makes up nearly all of the mean; losing
    // it on the way back would far exceed the 2e-3 tolerance.
    std::vector<float> out(kOutputFloats, 0.0f);
    EchoModel model;
    ASSERT_TRUE(dsp_->run(model, x.data(), out.data(), nullptr));
    for (int s = 0; s < kSources; ++s) {
        double worst = 0.0;
        for (std::size_t i = 0; i < kSegmentFloats; ++i)
            worst = std::max(worst, std::fabs(out[static_cast<std::size_t>(s) * kSegmentFloats + i] - 2.0 * x[i]));
        EXPECT_LT(worst, 2e-3) << s;
    }
}

TEST_F(SegmentDspTest, SilenceGivesSilentSourcesWhateverTheModelSays)
{
    const std::vector<float> x(kSegmentFloats, 0.0f);
    // Filled with ones so that a run which returns true without writing the output fails too.
    std::vector<float> out(kOutputFloats, 1.0f);
    EchoModel model;
    ASSERT_TRUE(dsp_->run(model, x.data(), out.data(), nullptr));
    for (const float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(SegmentDspTest, AFailedOrCancelledModelCallLeavesTheOutputAlone)
{
    const auto x = tones(0.0f);
    struct Case {
        const char* what;
        bool fail;
        bool raiseBefore;
        bool raiseDuring;
    };
    for (const Case c : {Case {"model fails", true, false, false}, Case {"cancelled before", false, true, false},
             Case {"cancelled during", false, false, true}}) {
        // The fill value 3 marks untouched output. In the "cancelled during" case EchoModel has
        // already written its estimates when it returns false, so these must not have reached the
        // caller's buffer.
        std::vector<float> out(kOutputFloats, 3.0f);
        std::atomic<bool> cancel {c.raiseBefore};
        EchoModel model;
        model.fail = c.fail;
        model.raiseDuring = c.raiseDuring ? &cancel : nullptr;
        EXPECT_FALSE(dsp_->run(model, x.data(), out.data(), &cancel)) << c.what;
        // A flag raised beforehand must stop the run before the model is called; in the other two
        // cases the model is entered once.
        EXPECT_EQ(model.calls, c.raiseBefore ? 0 : 1) << c.what;
        EXPECT_EQ(out.front(), 3.0f) << c.what;
        EXPECT_EQ(out.back(), 3.0f) << c.what;
    }
}

TEST_F(SegmentDspTest, TheShippedModelPutsEachPartOfAMixInItsStemAndTheStemsSumToTheMix)
{
    const auto model = createCoreMLStemModel(stemModelPathIn(test::kShippedResources));
    ASSERT_NE(model, nullptr);
    const test::ThreeParts parts(kSegmentFrames, 44100.0);
    std::vector<float> x(kSegmentFloats);
    std::copy(parts.mix.begin(), parts.mix.end(), x.begin());
    std::copy(parts.mix.begin(), parts.mix.end(), x.begin() + kSegmentFrames);
    std::vector<float> out(kOutputFloats);
    ASSERT_TRUE(dsp_->run(*model, x.data(), out.data(), nullptr));

    const auto source = [&](int s) { return out.data() + static_cast<std::size_t>(2 * s) * kSegmentFrames; };
    // Away from the segment's edges, where reflection makes its own sound.
    constexpr std::size_t a = 8192, n = kSegmentFrames - 2 * 8192;
    struct Expect {
        const char* what;
        int source;
        const std::vector<float>& part;
    };
    for (const Expect e : {Expect {"bass", kSourceBass, parts.bass}, Expect {"drums", kSourceDrums, parts.clicks},
             Expect {"vocals", kSourceVocals, parts.tone}}) {
        // source() points at a source's first channel, so only that one is scored; the mix is the
        // same in both.
        const double err = test::errorEnergy(source(e.source) + a, e.part.data() + a, n);
        const double part = test::energy(e.part.data() + a, n);
        // An error of 0.15 of the part's energy corresponds to an SDR of about 8.2 dB.
        EXPECT_LT(err, 0.15 * part) << e.what << ": " << err / part;
    }
    std::vector<float> sum(kSegmentFloats, 0.0f);
    for (int s = 0; s < kSources; ++s)
        for (std::size_t i = 0; i < kSegmentFloats; ++i)
            sum[i] += out[static_cast<std::size_t>(s) * kSegmentFloats + i];
    // Every source is de-normalised with the segment's mean, so the four together carry it
    // three times too often; apart from that they add up to the mix.
    double mean = 0.0;
    for (const float v : x)
        mean += v;
    mean /= static_cast<double>(kSegmentFloats);
    // The clicks are never negative and lift the mean: each adds up to 6.5 and one comes every
    // 11025 frames, giving about 5.9e-4. Three times that is above the 1e-3 tolerance below, so
    // the mean term really is tested.
    ASSERT_GT(mean, 1e-4);
    double worst = 0.0;
    for (std::size_t i = 0; i < kSegmentFloats; ++i)
        worst = std::max(worst, std::fabs(sum[i] - x[i] - 3.0 * mean));
    EXPECT_LT(worst, 1e-3);
}

} // namespace
} // namespace jorv::stems::detail
