// The pitch ear: these tests prove how audio is cut into 1,024-sample frames every 10 ms and
// normalised, how frames are batched (at most 256 a call) and cancelled, how the network's
// logits are decoded into a frequency and a confidence (the bins averaged near the edges,
// ties, the designed bin centres), that the ONNX Runtime path opens and runs a stand-in
// graph generated here with the pitch model's inputs and outputs and refuses bytes that are
// no model or a model of the wrong shape, that the program carries no pitch model, and that
// a line falls back to pYIN when there is no model or its run fails, but not when the
// caller cancelled.
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/CrepeModel.h"
#include "jorv/harmony/tests/OnnxStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace jorv::harmony;

namespace {

constexpr double kPi = 3.14159265358979323846;

double binHz(double bin)
{
    return 10.0 * std::exp2((20.0 * bin + 1997.379408437619) / 1200.0);
}

// A model of our own that writes logits from a function of the bin, and records its calls.
class FakeModel final : public CrepeModel {
public:
    std::function<float(int frame, int bin)> logit = [](int, int) { return 0.0f; };
    std::function<void(int call)> onCall;
    std::vector<int> batchSizes;
    std::vector<std::vector<float>> inputs;
    bool fail = false;

    bool run(const float* frames, int n, float* out, const std::atomic<bool>& cancel) override
    {
        if (onCall)
            onCall(static_cast<int>(batchSizes.size()));
        batchSizes.push_back(n);
        inputs.emplace_back(frames, frames + static_cast<std::size_t>(n) * kCrepeFrame);
        if (fail || cancel)
            return false;
        for (int j = 0; j < n; ++j)
            for (int b = 0; b < kCrepeBins; ++b)
                out[static_cast<std::size_t>(j) * kCrepeBins + static_cast<std::size_t>(b)] = logit(j, b);
        return true;
    }
};

std::vector<float> sine(double hz, std::size_t count, double amplitude = 0.5)
{
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / 16000.0));
    return x;
}

// Activation-symmetric logits around `centre` (falling away on both sides).
float peakAt(int centre, int bin)
{
    return 4.0f - 1.5f * static_cast<float>(std::abs(bin - centre));
}

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

} // namespace

TEST(CrepeTrack, OneFrameEveryTenMillisecondsInBatchesOfAtMost256)
{
    struct Case {
        std::size_t samples;
        std::size_t frames;
        std::vector<int> batches;
    };
    const Case cases[] = {
        {16000, 100, {100}},
        {319, 1, {1}},
        {0, 1, {1}}, // an empty input still gives one all-zero frame to the network
        {48000, 300, {256, 44}},
        {160 * 512, 512, {256, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        FakeModel model;
        std::atomic<bool> cancel {false};
        const PitchTrack t = crepeTrack(std::vector<float>(c.samples, 0.25f), model, cancel);
        EXPECT_EQ(t.f0.size(), c.frames);
        EXPECT_EQ(t.confidence.size(), c.frames);
        EXPECT_DOUBLE_EQ(t.hop, 0.01);
        EXPECT_DOUBLE_EQ(t.offset, 0.0);
        EXPECT_EQ(model.batchSizes, c.batches);
    }
}

TEST(CrepeTrack, FramesAreCentredOnTheirSampleAndNormalisedAlone)
{
    std::vector<float> audio(4000);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<float>(i % 7) * 0.1f + (i >= 2000 ? 1.0f : 0.0f);
    FakeModel model;
    std::atomic<bool> cancel {false};
    crepeTrack(audio, model, cancel);
    ASSERT_EQ(model.inputs.size(), 1u);
    const std::vector<float>& in = model.inputs[0];
    for (const int k : {0, 3, 12, 24}) {
        SCOPED_TRACE(k);
        // The raw frame: samples 160k − 512 … 160k + 511, zeros outside the audio.
        std::vector<double> raw(kCrepeFrame);
        double mean = 0.0;
        for (int i = 0; i < kCrepeFrame; ++i) {
            const long long at = 160LL * k - 512 + i;
            raw[static_cast<std::size_t>(i)] = at >= 0 && at < 4000 ? audio[static_cast<std::size_t>(at)] : 0.0;
            mean += raw[static_cast<std::size_t>(i)];
        }
        mean /= kCrepeFrame;
        double var = 0.0;
        for (const double v : raw)
            var += (v - mean) * (v - mean);
        const double sd = std::sqrt(var / kCrepeFrame);
        for (int i = 0; i < kCrepeFrame; i += 37)
            ASSERT_NEAR(in[static_cast<std::size_t>(k) * kCrepeFrame + static_cast<std::size_t>(i)],
                (raw[static_cast<std::size_t>(i)] - mean) / sd, 1e-4)
                << i;
    }

    // A silent frame stays all zero.
    FakeModel quiet;
    crepeTrack(std::vector<float>(1600, 0.0f), quiet, cancel);
    for (const float v : quiet.inputs[0])
        ASSERT_EQ(v, 0.0f);
}

TEST(CrepeTrack, LogitsDecodeToTheWeightedCentsNearTheStrongestBin)
{
    struct Case {
        const char* name;
        int centre;
        double hz; // expected, 0 when computed from the averaged bins below
        int from, to; // bins averaged
    };
    const Case cases[] = {
        {"symmetric about bin 100", 100, 100.6, 96, 104},
        {"symmetric about bin 240", 240, 507.2, 236, 244},
        {"strongest bin 2 averages bins 0 to 6", 2, 0.0, 0, 6},
        {"strongest bin 358 averages bins 354 to 359", 358, 0.0, 354, 359},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModel model;
        model.logit = [&](int, int b) { return peakAt(c.centre, b); };
        std::atomic<bool> cancel {false};
        const PitchTrack t = crepeTrack(std::vector<float>(1600, 0.1f), model, cancel);
        ASSERT_EQ(t.f0.size(), 10u);
        double weighted = 0.0, total = 0.0;
        for (int b = c.from; b <= c.to; ++b) {
            const double a = sigmoid(peakAt(c.centre, b));
            weighted += a * (20.0 * b + 1997.379408437619);
            total += a;
        }
        const double expected = 10.0 * std::exp2(weighted / total / 1200.0);
        for (std::size_t k = 0; k < t.f0.size(); ++k) {
            EXPECT_NEAR(t.f0[k], expected, expected * 1e-5);
            EXPECT_FLOAT_EQ(t.confidence[k], sigmoid(4.0f));
            if (c.hz > 0.0) {
                EXPECT_NEAR(t.f0[k], c.hz, 0.05);
                EXPECT_NEAR(t.f0[k], binHz(c.centre), binHz(c.centre) * 1e-5);
            }
        }
    }
    EXPECT_NEAR(binHz(0), 31.7, 0.05);
    EXPECT_NEAR(binHz(359), 2005.5, 0.1);
}

TEST(CrepeTrack, EqualLogitsPickTheLowerBin)
{
    FakeModel model;
    model.logit = [](int, int b) { return b == 50 || b == 51 ? 3.0f : -20.0f; };
    std::atomic<bool> cancel {false};
    const PitchTrack t = crepeTrack(std::vector<float>(320, 0.1f), model, cancel);
    ASSERT_EQ(t.f0.size(), 2u);
    // Bins 46 … 54 around bin 50: the mean of the two loud bins, nudged by the quiet ones.
    EXPECT_NEAR(std::log2(t.f0[0] / 10.0) * 1200.0, 20.0 * 50.5 + 1997.379408437619, 0.5);
    EXPECT_FLOAT_EQ(t.confidence[0], sigmoid(3.0f));
}

TEST(CrepeTrack, FailureOrCancellingGivesTheEmptyTrack)
{
    std::atomic<bool> cancel {false};
    {
        FakeModel model;
        model.fail = true;
        const PitchTrack t = crepeTrack(std::vector<float>(48000, 0.1f), model, cancel);
        EXPECT_EQ(t, PitchTrack {});
    }
    {
        FakeModel model;
        model.onCall = [&](int call) {
            if (call == 1)
                cancel = true; // raised during the second batch
        };
        const PitchTrack t = crepeTrack(std::vector<float>(48000, 0.1f), model, cancel);
        EXPECT_EQ(t, PitchTrack {});
        EXPECT_EQ(t.hop, 0.0);
    }
    {
        FakeModel model;
        cancel = true;
        EXPECT_EQ(crepeTrack(std::vector<float>(48000, 0.1f), model, cancel), PitchTrack {});
        EXPECT_TRUE(model.batchSizes.empty()) << "cancelled before the first batch";
    }
}

TEST(CrepeMono, SixteenKilohertzMonoOfASample)
{
    jorv::SampleData left;
    left.left = {0.5f, -0.25f, 0.75f};
    left.frames = 3;
    left.sampleRate = 16000.0f;
    EXPECT_EQ(mono16k(left), left.left) << "a sample with only a left channel is heard unchanged";

    jorv::SampleData opposite;
    opposite.left = {0.5f, -0.25f, 0.75f};
    opposite.right = {-0.5f, 0.25f, -0.75f};
    opposite.frames = 3;
    opposite.sampleRate = 16000.0f;
    EXPECT_EQ(mono16k(opposite), std::vector<float>(3, 0.0f)) << "opposite channels are silent";

    jorv::SampleData cd;
    cd.frames = 44100;
    cd.left.assign(44100, 0.25f);
    cd.right = cd.left;
    cd.sampleRate = 44100.0f;
    EXPECT_EQ(mono16k(cd).size(), 16000u);
    EXPECT_TRUE(mono16k(jorv::SampleData {}).empty());
}

TEST(CrepeOrt, TheProgramCarriesNoPitchModel)
{
    EXPECT_EQ(crepeModelData(), nullptr);
    EXPECT_EQ(crepeModelSize(), 0u);
    EXPECT_FALSE(CrepeModel::create(1));
}

TEST(CrepeOrt, BytesThatAreNoModelDoNotOpen)
{
    const std::string garbage = "this is not a model";
    const std::string standIn = test::pitchStandIn(std::vector<float>(1024 * 360, 0.0f), std::vector<float>(360, 0.0f));
    EXPECT_FALSE(CrepeModel::fromBytes(nullptr, 100, 1));
    EXPECT_FALSE(CrepeModel::fromBytes(standIn.data(), 0, 1));
    EXPECT_FALSE(CrepeModel::fromBytes(garbage.data(), garbage.size(), 1));
    EXPECT_FALSE(CrepeModel::fromBytes(standIn.data(), standIn.size() / 2, 1)) << "a cut-off model";
    EXPECT_TRUE(CrepeModel::fromBytes(standIn.data(), standIn.size(), 0)) << "0 threads opens with one";
}

TEST(CrepeOrt, AStandInGraphRunsThroughTheRuntime)
{
    // logits = 20 × (frame's normalised centre sample) at bin 100, and 5 at bin 240: a
    // frame whose centre sample is above a quarter of its deviation reads as bin 100.
    std::vector<float> weights(1024 * 360, 0.0f);
    weights[512 * 360 + 100] = 20.0f;
    std::vector<float> bias(360, -10.0f);
    bias[100] = 0.0f;
    bias[240] = 5.0f;
    const std::string bytes = test::pitchStandIn(weights, bias);
    auto model = CrepeModel::fromBytes(bytes.data(), bytes.size(), 1);
    ASSERT_TRUE(model);

    const std::vector<float> audio = sine(37.0, 16000 * 3); // 300 frames: two batches
    std::atomic<bool> cancel {false};
    const PitchTrack t = crepeTrack(audio, *model, cancel);
    ASSERT_EQ(t.f0.size(), 300u);
    int low = 0, high = 0;
    for (std::size_t k = 4; k + 4 < t.f0.size(); ++k) { // frames wholly inside the audio
        // The centre sample of frame k, normalised as the tracker does it.
        double mean = 0.0, sq = 0.0;
        for (int i = 0; i < 1024; ++i)
            mean += audio[k * 160 - 512 + static_cast<std::size_t>(i)];
        mean /= 1024;
        for (int i = 0; i < 1024; ++i) {
            const double c = audio[k * 160 - 512 + static_cast<std::size_t>(i)] - mean;
            sq += c * c;
        }
        const double centre = (audio[k * 160] - mean) / std::sqrt(sq / 1024);
        if (std::abs(20.0 * centre - 5.0) < 0.5)
            continue; // too close to call
        const bool expectLow = 20.0 * centre > 5.0;
        const double expectedHz = expectLow ? binHz(100) : binHz(240);
        EXPECT_NEAR(t.f0[k], expectedHz, expectedHz * 0.01) << "frame " << k;
        (expectLow ? low : high)++;
    }
    EXPECT_GT(low, 20);
    EXPECT_GT(high, 20);

    cancel = true;
    std::vector<float> out(360);
    EXPECT_FALSE(model->run(std::vector<float>(1024, 0.0f).data(), 1, out.data(), cancel));
    cancel = false;
    EXPECT_FALSE(model->run(std::vector<float>(1024, 0.0f).data(), 0, out.data(), cancel));
}

TEST(CrepeOrt, AModelOfTheWrongShapeIsRefused)
{
    // Output [n, 360] promised but the graph answers [n, 1024]: the identity of its input.
    test::Proto graph;
    graph.message(1, test::node("Identity", {"frames"}, "logits"))
        .bytes(2, "wrong")
        .message(11, test::valueInfo("frames", {"n", "1024"}))
        .message(12, test::valueInfo("logits", {"n", "1024"}));
    test::Proto opset;
    opset.bytes(1, "").varint(2, 13);
    test::Proto m;
    m.varint(1, 8).message(7, graph).message(8, opset);
    auto model = CrepeModel::fromBytes(m.str().data(), m.str().size(), 1);
    ASSERT_TRUE(model);
    std::atomic<bool> cancel {false};
    EXPECT_EQ(crepeTrack(sine(220.0, 16000), *model, cancel), PitchTrack {});
}

TEST(LineTrack, FallsBackToPyinUnlessCancelled)
{
    const std::vector<float> audio = sine(220.0, 16000);
    std::atomic<bool> cancel {false};
    {
        SCOPED_TRACE("no model");
        const PitchTrack t = lineTrack(audio, nullptr, 27.5, cancel);
        EXPECT_DOUBLE_EQ(t.hop, 0.011625);
        ASSERT_GT(t.f0.size(), 50u);
        EXPECT_NEAR(t.f0[40], 220.0, 3.0);
    }
    {
        SCOPED_TRACE("a model whose run fails");
        FakeModel model;
        model.fail = true;
        const PitchTrack t = lineTrack(audio, &model, 27.5, cancel);
        EXPECT_DOUBLE_EQ(t.hop, 0.011625) << "heard by pYIN rather than not at all";
        EXPECT_NEAR(t.f0[40], 220.0, 3.0);
    }
    {
        SCOPED_TRACE("a working model");
        FakeModel model;
        model.logit = [](int, int b) { return peakAt(120, b); };
        const PitchTrack t = lineTrack(audio, &model, 27.5, cancel);
        EXPECT_DOUBLE_EQ(t.hop, 0.01);
        EXPECT_EQ(t.f0.size(), 100u);
    }
    {
        SCOPED_TRACE("cancelled while the model runs");
        FakeModel model;
        model.onCall = [&](int) { cancel = true; };
        EXPECT_EQ(lineTrack(audio, &model, 27.5, cancel), PitchTrack {});
        cancel = false;
    }
    {
        SCOPED_TRACE("cancelled before");
        cancel = true;
        EXPECT_EQ(lineTrack(audio, nullptr, 27.5, cancel), PitchTrack {});
    }
}
