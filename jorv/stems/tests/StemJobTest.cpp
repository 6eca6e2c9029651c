#include "jorv/stems/StemJob.h"
#include "jorv/stems/tests/SeparationFixture.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::stems::detail {
namespace {

using jorv::test::makeSample;

// Segment gains of a separation that is linear in its input: each kept source is a fixed
// share of the normalised segment, so every stem frame is known: g·(x − μ) + μ.
constexpr float kGains[kSources] = {0.5f, 0.25f, 0.2f, 0.125f};

struct Recorder {
    std::vector<int> order;
    bool fail = false;

    Job::RunSegment fn()
    {
        return [this](int segment, const float* in, float* out) {
            order.push_back(segment);
            if (fail)
                return false;
            for (int s = 0; s < kSources; ++s)
                for (std::size_t i = 0; i < kSegmentFloats; ++i)
                    out[static_cast<std::size_t>(s) * kSegmentFloats + i] = kGains[s] * in[i];
            return true;
        };
    }
};

std::shared_ptr<const SampleData> wobble(int frames, float rate, float offset = 0.05f)
{
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        l[static_cast<std::size_t>(k)] = offset + 0.4f * std::sin(0.002f * static_cast<float>(k));
        r[static_cast<std::size_t>(k)] = offset + 0.3f * std::sin(0.0031f * static_cast<float>(k) + 1.0f);
    }
    return makeSample(std::move(l), std::move(r), rate);
}

double monoMean(const SampleData& s)
{
    double sum = 0.0;
    for (int k = 0; k < s.frames; ++k)
        sum += 0.5 * (static_cast<double>(s.left[static_cast<std::size_t>(k)]) + s.right[static_cast<std::size_t>(k)]);
    return sum / s.frames;
}

// Largest difference between the stored stems and g·(x − μ) + μ over frames [a, b).
double worstStemError(const StemSet& set, const SampleData& s, int a, int b)
{
    const double mu = monoMean(s);
    const float* stems[3][2] = {{set.drumsL.get(), set.drumsR.get()}, {set.bassL.get(), set.bassR.get()},
        {set.vocalsL.get(), set.vocalsR.get()}};
    const float g[3] = {kGains[kSourceDrums], kGains[kSourceBass], kGains[kSourceVocals]};
    double worst = 0.0;
    for (int j = 0; j < 3; ++j)
        for (int k = a; k < b; ++k) {
            const auto i = static_cast<std::size_t>(k);
            worst = std::max(worst, std::fabs(stems[j][0][i] - (g[j] * (s.left[i] - mu) + mu)));
            worst = std::max(worst, std::fabs(stems[j][1][i] - (g[j] * (s.right[i] - mu) + mu)));
        }
    return worst;
}

TEST(StemPlan, SegmentsCoverTheirChunks)
{
    using V = std::vector<std::vector<int>>;
    struct Case {
        int frames;
        bool loop;
        V covers;
        std::vector<int> counts;
    };
    for (const auto& c : {
             Case {600'000, false, V {{0, 1}, {1, 2}, {2}}, {1, 2, 2}},
             Case {600'000, true, V {{0, 1}, {0, 1, 2}, {0, 1, 2}}, {3, 3, 2}},
             Case {50'000, false, V {{0}}, {1}},
             Case {100'000, true, V {{0}}, {1}},
             Case {515'970, true, V {{0, 1}, {0, 1}}, {2, 2}},
             Case {0, true, V {}, {}},
             Case {-5, false, V {}, {}},
         }) {
        const Plan p = Plan::make(c.frames, c.loop);
        EXPECT_EQ(p.chunks, static_cast<int>(c.covers.size())) << c.frames << " " << c.loop;
        EXPECT_EQ(p.covers, c.covers) << c.frames << " " << c.loop;
        EXPECT_EQ(p.coverCount, c.counts) << c.frames << " " << c.loop;
    }
}

TEST(StemJob, BlendsSegmentsBackIntoExactStems)
{
    // A long one-shot (the last segments centred with silence), a loop whose segments wrap,
    // a short one-shot centred in one segment and a short loop repeated within it.
    struct Case {
        int frames;
        bool loop;
    };
    for (const Case c : {Case {600'000, false}, Case {600'000, true}, Case {50'000, false}, Case {100'000, true}}) {
        const auto sample = wobble(c.frames, 44100.0f);
        auto set = std::make_shared<StemSet>(sample, c.loop);
        Job job(set);
        Recorder rec;
        int steps = 0;
        while (!job.done() && steps++ < 10)
            ASSERT_TRUE(job.step(rec.fn()));
        ASSERT_TRUE(job.done()) << c.frames << " " << c.loop;
        EXPECT_EQ(static_cast<int>(rec.order.size()), job.plan().chunks);
        EXPECT_TRUE(set->complete());
        EXPECT_LT(worstStemError(*set, *sample, 0, c.frames), 1e-4) << c.frames << " " << c.loop;
    }
}

TEST(StemJob, ChunksArePublishedAsSoonAsTheirSegmentsHaveRun)
{
    struct Case {
        bool loop;
        std::vector<int> order;
        std::vector<std::vector<bool>> readyAfter; // chunk readiness after each step
    };
    for (const auto& c : {
             Case {false, {0, 1, 2}, {{true, false, false}, {true, true, false}, {true, true, true}}},
             Case {true, {2, 0, 1}, {{false, false, false}, {false, false, false}, {true, true, true}}},
         }) {
        const auto sample = wobble(600'000, 44100.0f);
        auto set = std::make_shared<StemSet>(sample, c.loop);
        Job job(set);
        Recorder rec;
        for (std::size_t step = 0; step < c.order.size(); ++step) {
            ASSERT_TRUE(job.step(rec.fn()));
            for (int chunk = 0; chunk < 3; ++chunk)
                EXPECT_EQ(set->chunkIsReady(chunk), c.readyAfter[step][static_cast<std::size_t>(chunk)])
                    << c.loop << " step " << step << " chunk " << chunk;
        }
        EXPECT_EQ(rec.order, c.order) << c.loop;
        EXPECT_TRUE(job.done());
    }
}

TEST(StemJob, RunsTheSegmentsPlayersWantFirst)
{
    const int chunks = 10;
    const auto sample = wobble(chunks * kJobHop - 1000, 44100.0f);
    struct Case {
        const char* what;
        std::vector<int> want; // slot positions, in chunks (+ a bit); −1 unused
        std::vector<int> order;
    };
    const auto at = [](int chunk) { return chunk * kJobHop + 1234; };
    for (const auto& c : {
             Case {"one position", {at(5)}, {4, 5, 6, 7, 8, 9, 0, 1, 2, 3}},
             Case {"a jump ahead", {at(5), at(8)}, {4, 5, 7, 8, 6, 9, 0, 1, 2, 3}},
             Case {"slot 0 unused", {-1, -1, at(2)}, {1, 2, 0, 3, 4, 5, 6, 7, 8, 9}},
             Case {"the start", {0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
             Case {"beyond the end", {at(40)}, {8, 9, 0, 1, 2, 3, 4, 5, 6, 7}},
         }) {
        auto set = std::make_shared<StemSet>(sample, false);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            set->want[i].store(c.want[i]);
        Job job(set);
        Recorder rec;
        for (int i = 0; i < chunks; ++i)
            ASSERT_TRUE(job.step(rec.fn()));
        EXPECT_EQ(rec.order, c.order) << c.what;
        EXPECT_TRUE(job.done()) << c.what;
    }
    // The chunk under a player is ready after at most two model runs.
    auto set = std::make_shared<StemSet>(sample, false);
    set->want[0].store(at(5));
    Job job(set);
    Recorder rec;
    ASSERT_TRUE(job.step(rec.fn()));
    ASSERT_TRUE(job.step(rec.fn()));
    EXPECT_TRUE(set->ready(at(5), at(5) + 1000));
    EXPECT_FALSE(set->chunkIsReady(4));
}

TEST(StemJob, AFailedSegmentStaysToBeRunAgain)
{
    const auto sample = wobble(600'000, 44100.0f);
    auto set = std::make_shared<StemSet>(sample, false);
    Job job(set);
    Recorder rec;
    ASSERT_TRUE(job.step(rec.fn()));
    rec.fail = true;
    EXPECT_FALSE(job.step(rec.fn()));
    EXPECT_FALSE(job.segmentRan(1));
    EXPECT_EQ(job.cursor(), 1);
    EXPECT_FALSE(set->chunkIsReady(1));
    rec.fail = false;
    ASSERT_TRUE(job.step(rec.fn()));
    EXPECT_EQ(rec.order, (std::vector<int> {0, 1, 1}));
    EXPECT_TRUE(set->chunkIsReady(0));
    EXPECT_TRUE(set->chunkIsReady(1));
}

TEST(StemJob, SilenceAndEmptySamplesFinishWithoutTheModel)
{
    for (const auto& sample : {makeSample(std::vector<float>(300'000, 0.0f), {}, 44100.0f),
             makeSample(std::vector<float>(300'000, 0.25f), {}, 48000.0f), makeSample({}, {}, 44100.0f)}) {
        auto set = std::make_shared<StemSet>(sample, false);
        // Stems start as whatever memory held; silence must overwrite them.
        for (int k = 0; k < set->frames; ++k)
            set->drumsL[static_cast<std::size_t>(k)] = 9.0f;
        Job job(set);
        EXPECT_TRUE(job.done());
        EXPECT_TRUE(set->complete());
        Recorder rec;
        EXPECT_TRUE(job.step(rec.fn()));
        EXPECT_TRUE(rec.order.empty());
        for (int k = 0; k < set->frames; ++k)
            ASSERT_EQ(set->drumsL[static_cast<std::size_t>(k)], 0.0f);
    }
}

TEST(StemJob, AnotherRateIsResampledAndPublishedOnlyWhenItsModelRangeIsFinal)
{
    const int frames = 600'000;
    const auto sample = wobble(frames, 48000.0f);
    auto set = std::make_shared<StemSet>(sample, false);
    ASSERT_EQ(set->chunkFrames, 280'800);
    ASSERT_EQ(set->chunks, 3);
    Job job(set);
    EXPECT_FALSE(job.native());
    EXPECT_EQ(job.plan().frames, 551'250);
    Recorder rec;
    // Set chunk 0 reaches just past model chunk 0; set chunk 1 just into model chunk 2.
    const std::vector<std::vector<bool>> readyAfter {{false, false, false}, {true, false, false}, {true, true, true}};
    for (std::size_t step = 0; step < 3; ++step) {
        ASSERT_TRUE(job.step(rec.fn()));
        for (int chunk = 0; chunk < 3; ++chunk)
            EXPECT_EQ(set->chunkIsReady(chunk), readyAfter[step][static_cast<std::size_t>(chunk)])
                << "step " << step << " chunk " << chunk;
    }
    EXPECT_TRUE(job.done());
    // Resampled twice with a low-passed kernel: slow waves come back closely, away from the
    // ends where the kernel reads silence.
    EXPECT_LT(worstStemError(*set, *sample, 200, frames - 200), 2e-3);
}

TEST(StemJob, SamplesThatAreNotFiniteGiveFiniteStems)
{
    auto sample = std::make_shared<SampleData>(*wobble(300'000, 44100.0f));
    sample->left[1000] = std::numeric_limits<float>::quiet_NaN();
    sample->right[2000] = std::numeric_limits<float>::infinity();
    auto set = std::make_shared<StemSet>(std::shared_ptr<const SampleData>(sample), false);
    Job job(set);
    Recorder rec;
    while (!job.done())
        ASSERT_TRUE(job.step(rec.fn()));
    for (int k = 0; k < set->frames; ++k)
        ASSERT_TRUE(std::isfinite(set->bassL[static_cast<std::size_t>(k)])) << k;
}

} // namespace
} // namespace jorv::stems::detail

namespace jorv::stems::detail {
namespace {

// The shipped model on a song three segments long: where segments overlap and hand over,
// each stem runs on without a step. Measured on the stem's deviation from the part it
// should hold, whose frame-to-frame change is tiny unless a seam breaks it.
TEST(StemJobSeams, SegmentHandOversMakeNoStep)
{
    const auto model = createCoreMLStemModel(stemModelPathIn(test::kShippedResources));
    ASSERT_NE(model, nullptr);
    SegmentDsp transform;
    const int frames = 600'000;
    const test::ThreeParts parts(frames, 44100.0, 1e9); // no clicks: bass and tone only
    const auto sample = makeSample(parts.mix, parts.mix, 44100.0f);
    auto set = std::make_shared<StemSet>(sample, false);
    Job job(set);
    while (!job.done())
        ASSERT_TRUE(
            job.step([&](int, const float* in, float* out) { return transform.run(*model, in, out, nullptr); }));

    struct Stem {
        const char* what;
        const float* stem;
        const std::vector<float>& part;
    };
    for (const Stem s :
        {Stem {"bass", set->bassL.get(), parts.bass}, Stem {"vocals", set->vocalsR.get(), parts.tone}}) {
        const auto step = [&](int k) {
            const auto i = static_cast<std::size_t>(k);
            return std::fabs((s.stem[i + 1] - s.part[i + 1]) - (s.stem[i] - s.part[i]));
        };
        float seams = 0.0f, elsewhere = 0.0f;
        for (int k = 4096; k < frames - 4097; ++k) {
            // Segment starts and ends, and the chunk edges where one segment's weight
            // takes over from the other's.
            bool nearSeam = false;
            for (const int seam : {kJobHop, kJobSegment, 2 * kJobHop, kJobHop + kJobSegment - 982})
                nearSeam = nearSeam || std::abs(k - seam) < 2048;
            (nearSeam ? seams : elsewhere) = std::max(nearSeam ? seams : elsewhere, step(k));
        }
        // Near the seams the stem follows its part as closely as a tenth of the part's own
        // largest frame-to-frame change.
        float partStep = 0.0f;
        for (int k = 4096; k < frames - 4097; ++k)
            partStep = std::max(
                partStep, std::fabs(s.part[static_cast<std::size_t>(k) + 1] - s.part[static_cast<std::size_t>(k)]));
        EXPECT_LT(seams, 0.1f * partStep) << s.what;
        EXPECT_LT(seams, 4.0f * elsewhere + 1e-6f) << s.what << " seams " << seams << " elsewhere " << elsewhere;
    }
}

} // namespace
} // namespace jorv::stems::detail
