/*
 * Pins down how slice positions come out of a sample: cuts on a tempo grid, onsets picked by
 * strength and distance, and markers placed by hand. Positions are fractions of the sample's
 * length, so expected values are written as a frame over the frame count and compared exactly.
 * Some tests call sliceByBeats or pickTransients directly, others go through buildSliceTable,
 * which chooses by slice type and adjusts the settings first. The drum loop tests run the whole
 * chain, from audio through analyzeOnsets to the table. The last tests cover insertSliceMarker,
 * which edits a marker list in place.
 */
#include "jorv/sources/Slicing.h"

#include "tests/support/SliceTestSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace lib = jorv::library;
using jorv::SampleData;
using jorv::SliceType;
using jorv::test::blankSample;
using jorv::test::toSample;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
const std::vector<float> kNoMarkers;

// gridDiv32 counts thirty-seconds of a bar: 8 is a quarter bar, and 1 at 120 BPM and 48 kHz is
// 96000 / 32 = 3000 frames.
std::vector<float> beats(const SampleData& s, double bpm, int gridDiv32, float spanStart = 0.0f, float spanEnd = 1.0f)
{
    return lib::buildSliceTable(s, SliceType::Beats, bpm, gridDiv32, 0.5f, kNoMarkers, spanStart, spanEnd, nullptr);
}

// The sample is built from nothing but the map's frame count, so the positions can only come from
// the onsets handed in.
std::vector<float> transients(const lib::OnsetMap& map, float amount, float spanStart = 0.0f, float spanEnd = 1.0f)
{
    const SampleData s = blankSample(map.frames);
    return lib::buildSliceTable(s, SliceType::Transients, 120.0, 8, amount, kNoMarkers, spanStart, spanEnd, &map);
}

// Onset k belongs to strength k. The lengths are not compared here, so a test can pass fewer
// strengths than onsets.
lib::OnsetMap mapOf(std::int32_t frames, std::vector<std::int32_t> onsetFrames, std::vector<float> strengths)
{
    lib::OnsetMap m;
    m.frames = frames;
    m.onsetFrames = std::move(onsetFrames);
    m.strengths = std::move(strengths);
    return m;
}

// Each value is worked out in double and rounded to float once, because the results are compared
// without a tolerance.
std::vector<float> fractions(std::initializer_list<double> values)
{
    std::vector<float> out;
    for (double v : values)
        out.push_back(static_cast<float>(v));
    return out;
}

} // namespace

// 120 BPM at 48 kHz is 96000 frames a bar, so a quarter-bar grid steps 24000 frames.
TEST(SliceByBeats, PositionsLieExactlyOnTheGrid)
{
    const SampleData twoBars = blankSample(192000);
    struct Case {
        const char* name;
        double bpm;
        int gridDiv32;
        float spanStart, spanEnd;
        std::vector<float> want;
    };
    // At 20 BPM a bar is 576000 frames, so one 32nd is 18000 and four are 72000, or 0.375 of the
    // sample. At 240 BPM a bar is 48000 frames and one 32nd is 1500, so a span of 0.125, which is
    // 24000 frames, holds 16 cuts.
    const std::vector<Case> cases {
        {"quarter bars", 120.0, 8, 0.0f, 1.0f, fractions({0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875})},
        {"half bars", 120.0, 16, 0.0f, 1.0f, fractions({0, 0.25, 0.5, 0.75})},
        {"span start included, end excluded", 120.0, 8, 0.25f, 0.75f, fractions({0.25, 0.375, 0.5, 0.625})},
        {"grid from the span start", 120.0, 16, 0.125f, 1.0f, fractions({0.125, 0.375, 0.625, 0.875})},
        {"span clamped to the sample", 120.0, 16, -1.0f, 2.0f, fractions({0, 0.25, 0.5, 0.75})},
        {"10 BPM slices as 20 BPM", 10.0, 1, 0.0f, 1.0f,
            fractions({0, 18000.0 / 192000, 36000.0 / 192000, 54000.0 / 192000, 72000.0 / 192000, 90000.0 / 192000,
                108000.0 / 192000, 126000.0 / 192000, 144000.0 / 192000, 162000.0 / 192000, 180000.0 / 192000})},
        {"a tempo that is not a number as 20 BPM", std::nan(""), 4, 0.0f, 1.0f, fractions({0, 0.375, 0.75})},
        {"grid 0 as one 32nd", 240.0, 0, 0.0f, 0.125f,
            fractions({0, 1500.0 / 192000, 3000.0 / 192000, 4500.0 / 192000, 6000.0 / 192000, 7500.0 / 192000,
                9000.0 / 192000, 10500.0 / 192000, 12000.0 / 192000, 13500.0 / 192000, 15000.0 / 192000,
                16500.0 / 192000, 18000.0 / 192000, 19500.0 / 192000, 21000.0 / 192000, 22500.0 / 192000})},
        {"a negative grid as one 32nd", 240.0, -3, 0.0f, 0.03125f,
            fractions({0, 1500.0 / 192000, 3000.0 / 192000, 4500.0 / 192000})},
        {"a grid longer than the span gives its start", 120.0, 32 * 8, 0.5f, 1.0f, fractions({0.5})},
        {"an empty span", 120.0, 8, 0.5f, 0.5f, {}},
        {"a reversed span", 120.0, 8, 0.75f, 0.25f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(beats(twoBars, c.bpm, c.gridDiv32, c.spanStart, c.spanEnd), c.want);
    }
}

// The grid stops before the span's last frame, not only before its end.
TEST(SliceByBeats, ACutOnTheLastFrameIsDropped)
{
    const SampleData s = blankSample(96001); // half bars at 120 BPM: 0, 48000, 96000 = the last frame
    EXPECT_EQ(beats(s, 120.0, 16), fractions({0, 48000.0 / 96001}));
    // With one frame more the last frame is 96001, so the cut at 96000 stays.
    const SampleData longer = blankSample(96002);
    EXPECT_EQ(beats(longer, 120.0, 16), fractions({0, 48000.0 / 96002, 96000.0 / 96002}));
}

TEST(SliceByBeats, ALongSampleStopsAfterAHundredSlices)
{
    SampleData longSample; // the grid needs only the frame count and the rate
    longSample.frames = 48000 * 600;
    longSample.sampleRate = 48000.0f;
    // The sample has 28800000 / 3000 = 9600 grid steps; the table keeps the first hundred, up to
    // frame 297000, instead of spreading them over the sample.
    const auto got = beats(longSample, 120.0, 1); // every 3000 frames
    ASSERT_EQ(got.size(), 100u);
    // The expected position is worked out afresh from i, so a rounding error that grew from step
    // to step would fail the exact comparison.
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<float>(3000.0 * static_cast<double>(i) / (48000.0 * 600)));
}

// buildSliceTable turns a NaN tempo or a zero grid into usable values, as the cases above show.
// sliceByBeats takes its arguments as given and answers these with an empty list. Its grid is in
// bars, so 0.25 is a quarter bar.
TEST(SliceByBeats, UnusableInputGivesNoSlices)
{
    const SampleData s = blankSample(48000);
    SampleData noRate = s;
    noRate.sampleRate = 0.0f;
    SampleData nanRate = s;
    nanRate.sampleRate = kNan;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        const SampleData* sample;
        double bpm, bars;
    };
    const SampleData empty;
    // At 1.0e9 BPM a bar is 0.01152 frames and a 32nd of it about 0.00036, so a great many cuts
    // would land on the same frame.
    const std::vector<Case> cases {
        {"zero tempo", &s, 0.0, 0.25},
        {"negative tempo", &s, -120.0, 0.25},
        {"tempo not a number", &s, std::nan(""), 0.25},
        {"endless tempo", &s, inf, 0.25},
        {"zero grid", &s, 120.0, 0.0},
        {"grid not a number", &s, 120.0, std::nan("")},
        {"no frames", &empty, 120.0, 0.25},
        {"step under one frame", &s, 1.0e9, 0.03125},
        {"no sample rate", &noRate, 120.0, 0.25},
        {"sample rate not a number", &nanRate, 120.0, 0.25},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(lib::sliceByBeats(*c.sample, c.bpm, c.bars, 0.0f, 1.0f).empty()) << c.name;
}

// Strongest first, then strength weighted by the distance to what is already taken.
TEST(PickTransients, SpreadsThePicksOverTheSpan)
{
    const auto map = mapOf(1000, {100, 120, 800}, {1.0f, 0.9f, 0.5f});
    struct Case {
        int count;
        std::vector<float> want;
    };
    // After 0.1 the onset at 0.12 scores 0.9 x sqrt(0.02) = 0.13 and the one at 0.8 scores 0.5 x
    // sqrt(0.7) = 0.42, so the weaker one comes second. Asking for 50 gives the three there are.
    for (const Case& c : {Case {1, fractions({0.1})}, Case {2, fractions({0.1, 0.8})},
             Case {3, fractions({0.1, 0.12, 0.8})}, Case {50, fractions({0.1, 0.12, 0.8})}}) {
        EXPECT_EQ(lib::pickTransients(map, c.count, 0.0f, 1.0f), c.want) << c.count;
    }
    // The distance weighs by its square root: a strong near onset can still beat a weak far one
    // (0.9 x sqrt(0.05) against 0.3 x sqrt(0.4)).
    const auto near = mapOf(1000, {450, 500, 900}, {0.9f, 1.0f, 0.3f});
    // The scores are 0.201 and 0.190; by plain distance they would be 0.045 and 0.12, and the far
    // onset would win. The result is sorted by position, though 0.5 was picked first.
    EXPECT_EQ(lib::pickTransients(near, 2, 0.0f, 1.0f), fractions({0.45, 0.5}));
}

TEST(PickTransients, TiesGoToTheEarlierOnset)
{
    // After the strongest at 0.5, the onsets at 0.25 and 0.75 score the same.
    const auto map = mapOf(1024, {256, 512, 768}, {0.5f, 1.0f, 0.5f});
    // Both score 0.5 x sqrt(0.25) = 0.25. Quarters are exact in binary, so this is a true tie and
    // not a matter of rounding.
    EXPECT_EQ(lib::pickTransients(map, 2, 0.0f, 1.0f), fractions({0.25, 0.5}));
    // Equal strengths: the earlier in the map is taken first.
    const auto level = mapOf(1024, {768, 256}, {1.0f, 1.0f});
    // The map is out of order on purpose: the tie goes to the first entry, frame 768, and not to
    // the lower frame.
    EXPECT_EQ(lib::pickTransients(level, 1, 0.0f, 1.0f), fractions({0.75}));
}

TEST(PickTransients, OnlyOnsetsInsideTheSpanCount)
{
    const auto map = mapOf(1000, {100, 250, 500, 750, 900}, {1.0f, 0.2f, 0.3f, 0.9f, 0.8f});
    // The span includes its start and excludes its end: 250 stays, while 750 is left out although
    // it is stronger than both onsets kept.
    EXPECT_EQ(lib::pickTransients(map, 10, 0.25f, 0.75f), fractions({0.25, 0.5}));
    EXPECT_EQ(lib::pickTransients(map, 1, 0.25f, 0.75f), fractions({0.5}));
    EXPECT_EQ(lib::pickTransients(map, 10, -1.0f, 5.0f).size(), 5u);
}

TEST(PickTransients, UnusableInputGivesNoSlices)
{
    const auto map = mapOf(1000, {100, 500}, {1.0f, 0.5f});
    EXPECT_TRUE(lib::pickTransients(map, 0, 0.0f, 1.0f).empty());
    EXPECT_TRUE(lib::pickTransients(map, -4, 0.0f, 1.0f).empty());
    // With a length of 0 frames no onset can be turned into a fraction, even though the map lists
    // one.
    EXPECT_TRUE(lib::pickTransients(mapOf(0, {100}, {1.0f}), 5, 0.0f, 1.0f).empty());
    EXPECT_TRUE(lib::pickTransients(mapOf(1000, {}, {}), 5, 0.0f, 1.0f).empty());
    EXPECT_TRUE(lib::pickTransients(map, 5, 0.6f, 0.9f).empty());
    EXPECT_TRUE(lib::pickTransients(map, 5, 0.9f, 0.1f).empty());
    // Comparisons with NaN are false, so a check that only asks whether the end lies at or before
    // the start would let this span through.
    EXPECT_TRUE(lib::pickTransients(map, 5, kNan, kNan).empty());
}

// A map that did not come from the analysis: strengths missing or not numbers still give
// the number of slices asked for, all real positions.
TEST(PickTransients, DamagedStrengthsStillGiveSlices)
{
    // The first strength is NaN, and the onsets at 500 and 700 have none. Only the one at 300 has
    // a usable strength, so it wins when a single slice is asked for.
    const auto map = mapOf(1000, {100, 300, 500, 700}, {kNan, 0.5f});
    const auto got = lib::pickTransients(map, 4, 0.0f, 1.0f);
    EXPECT_EQ(got, fractions({0.1, 0.3, 0.5, 0.7}));
    EXPECT_EQ(lib::pickTransients(map, 1, 0.0f, 1.0f), fractions({0.3}));
}

TEST(BuildSliceTable, TransientAmountSetsTheSliceCount)
{
    std::vector<std::int32_t> onsetFrames;
    std::vector<float> strengths;
    // Onset 40 is the one clear maximum; the others lie between 0.5 and 0.506 with many equal
    // strengths, so the picks also have to cope with ties.
    for (int i = 0; i < 150; ++i) {
        onsetFrames.push_back(i * 1024);
        strengths.push_back(i == 40 ? 1.0f : 0.5f + 0.001f * static_cast<float>(i % 7));
    }
    const auto map = mapOf(150 * 1024, onsetFrames, strengths);
    struct Case {
        float amount;
        std::size_t count;
    };
    // The count is 1 plus the amount times 99, rounded: 0.25 gives 24.75, so 26 slices, and 0.004
    // gives 0.396, so 1. Amounts are held to 0 to 1, and NaN counts as 0.
    for (const Case c : {Case {0.0f, 1}, Case {-2.0f, 1}, Case {kNan, 1}, Case {0.5f, 51}, Case {0.25f, 26},
             Case {0.004f, 1}, Case {0.006f, 2}, Case {1.0f, 100}, Case {7.0f, 100}}) {
        const auto got = transients(map, c.amount);
        EXPECT_EQ(got.size(), c.count) << c.amount;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    }
    // With no amount, the one slice is the strongest onset of the span.
    EXPECT_EQ(transients(map, 0.0f), fractions({40.0 / 150}));
    // Onset 40 lies at 0.267, outside this half, so the single slice must be the strongest onset
    // within the span and not that of the whole map.
    EXPECT_EQ(transients(map, 0.0f, 0.5f, 1.0f).size(), 1u);
    EXPECT_GE(transients(map, 0.0f, 0.5f, 1.0f)[0], 0.5f);
    // Fewer onsets than asked for: all of them.
    EXPECT_EQ(transients(mapOf(1000, {100, 500}, {1.0f, 0.5f}), 1.0f), fractions({0.1, 0.5}));
}

TEST(BuildSliceTable, TransientsNeedAnOnsetMap)
{
    const SampleData s = blankSample(48000);
    EXPECT_TRUE(
        lib::buildSliceTable(s, SliceType::Transients, 120.0, 8, 1.0f, kNoMarkers, 0.0f, 1.0f, nullptr).empty());
}

// The drum loop at 120 BPM: eighths every 12000 frames. Its first hit has no onset (there is
// no frame before it to rise from), so 15 slices are the 15 later hits.
TEST(BuildSliceTable, TransientSlicesOfADrumLoopFallOnItsHits)
{
    const auto loop = jorv::test::drumLoop(120.0, 2);
    const SampleData sample = toSample(loop.audio);
    const auto map = lib::analyzeOnsets(sample);
    const auto frames = static_cast<double>(sample.frames);

    // An amount of 14 / 99 asks for 1 + 14 = 15 slices.
    const auto fifteen
        = lib::buildSliceTable(sample, SliceType::Transients, 120.0, 8, 14.0f / 99.0f, kNoMarkers, 0.0f, 1.0f, &map);
    ASSERT_EQ(fifteen.size(), 15u);
    for (std::size_t k = 0; k < fifteen.size(); ++k) {
        // A slice may start on its hit or less than 1024 frames before it, but not after it. The
        // index k + 1 skips the first hit.
        const double at = fifteen[k] * frames;
        const auto hit = static_cast<double>(loop.hats[k + 1]);
        EXPECT_TRUE(at <= hit && hit < at + 1024.0) << "slice " << k << " at " << at << ", hit " << hit;
    }

    // More amount, more slices, and every earlier slice stays.
    std::vector<float> previous;
    for (float amount = 0.0f; amount <= 1.0f; amount += 0.05f) {
        const auto got
            = lib::buildSliceTable(sample, SliceType::Transients, 120.0, 8, amount, kNoMarkers, 0.0f, 1.0f, &map);
        EXPECT_GE(got.size(), previous.size());
        // std::includes needs both ranges sorted. Picks depend only on those taken before them, so
        // a higher count adds slices without replacing any; the empty list of the first round
        // passes trivially.
        EXPECT_TRUE(std::includes(got.begin(), got.end(), previous.begin(), previous.end())) << amount;
        previous = got;
    }
}

TEST(BuildSliceTable, TransientSlicesOfALongLoopStopAtAHundred)
{
    const auto loop = jorv::test::drumLoop(120.0, 8);
    const SampleData sample = toSample(loop.audio);
    const auto map = lib::analyzeOnsets(sample);
    // Without more than a hundred onsets the limit would not come into play and the checks below
    // would prove nothing about it.
    ASSERT_GT(map.onsetFrames.size(), 100u);
    const auto got = lib::buildSliceTable(sample, SliceType::Transients, 120.0, 8, 1.0f, kNoMarkers, 0.0f, 1.0f, &map);
    ASSERT_EQ(got.size(), 100u);
    // A set drops duplicates, so an equal size shows that no position was picked twice.
    EXPECT_EQ(std::set<float>(got.begin(), got.end()).size(), 100u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    // Starts at 1 because the first hit has no onset. Each later hit must still have a slice,
    // although some onsets were left out.
    for (std::size_t k = 1; k < loop.hats.size(); ++k) {
        const auto hit = static_cast<double>(loop.hats[k]);
        EXPECT_TRUE(std::any_of(got.begin(), got.end(),
            [&](float p) {
                const double at = p * static_cast<double>(sample.frames);
                return at <= hit && hit < at + 1024.0;
            }))
            << "hit " << hit;
    }
}

TEST(BuildSliceTable, UserMarkersKeepTheirOrderInsideTheSpan)
{
    const SampleData s = blankSample(48000);
    struct Case {
        const char* name;
        std::vector<float> markers;
        float spanStart, spanEnd;
        std::vector<float> want;
    };
    // A marker on the span's start, 0.2, is kept and one on its end, 0.8, is not. When the span
    // reaches past the sample, a marker at exactly 1.0 still counts.
    const std::vector<Case> cases {
        {"stored order", fractions({0.9, 0.3, 0.6, 0.4}), 0.0f, 1.0f, fractions({0.9, 0.3, 0.6, 0.4})},
        {"outside the span", fractions({0.1, 0.8, 0.2, 0.5, 0.85}), 0.2f, 0.8f, fractions({0.2, 0.5})},
        {"not fractions of the sample", {kNan, -0.25f, 0.5f, 1.5f, 1.0f}, -1.0f, 2.0f, fractions({0.5, 1.0})},
        {"none", {}, 0.0f, 1.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            lib::buildSliceTable(s, SliceType::UserMarkers, 120.0, 8, 0.5f, c.markers, c.spanStart, c.spanEnd, nullptr),
            c.want);
    }

    // The markers fall from 149/150 to 0, so sorting them before the cut to a hundred would keep
    // different ones.
    std::vector<float> many;
    for (int i = 0; i < 150; ++i)
        many.push_back(static_cast<float>(149 - i) / 150.0f);
    const auto got = lib::buildSliceTable(s, SliceType::UserMarkers, 120.0, 8, 0.5f, many, 0.0f, 1.0f, nullptr);
    EXPECT_EQ(got, std::vector<float>(many.begin(), many.begin() + 100));
}

TEST(BuildSliceTable, OtherTypesGiveNoSlices)
{
    // The sample, the map and the markers would each give slices for their own type, so an empty
    // result can only come from the type value.
    const SampleData s = blankSample(192000);
    const auto map = mapOf(192000, {256, 512}, {1.0f, 0.5f});
    const auto markers = fractions({0.25, 0.5});
    for (int type : {3, -1, 255})
        EXPECT_TRUE(
            lib::buildSliceTable(s, static_cast<SliceType>(type), 120.0, 8, 1.0f, markers, 0.0f, 1.0f, &map).empty())
            << type;
}

TEST(InsertSliceMarker, KeepsOrderAndGaps)
{
    struct Case {
        const char* name;
        std::vector<float> markers;
        float position, minGap;
        int index;
        std::vector<float> after;
    };
    // The result is the index of the new marker, or -1 with the list left unchanged. A distance
    // equal to the gap is accepted. Clamping comes before the gap check: 3.0 becomes 1.0, only
    // 0.0625 from 0.9375, and is refused. A marker equal to an existing one goes in before it.
    const std::vector<Case> cases {
        {"into an empty list", {}, 0.5f, 0.1f, 0, fractions({0.5})},
        {"between two", fractions({0.25, 0.75}), 0.5f, 0.0625f, 1, fractions({0.25, 0.5, 0.75})},
        {"exactly the gap on both sides", fractions({0.25, 0.75}), 0.5f, 0.25f, 1, fractions({0.25, 0.5, 0.75})},
        {"closer than the gap above", fractions({0.25, 0.75}), 0.6875f, 0.125f, -1, fractions({0.25, 0.75})},
        {"closer than the gap below", fractions({0.25, 0.75}), 0.3125f, 0.125f, -1, fractions({0.25, 0.75})},
        {"before the first", fractions({0.25, 0.75}), 0.0f, 0.25f, 0, fractions({0.0, 0.25, 0.75})},
        {"below 0 is 0", fractions({0.25}), -0.5f, 0.25f, 0, fractions({0.0, 0.25})},
        {"above 1 is 1", fractions({0.25}), 1.5f, 0.25f, 1, fractions({0.25, 1.0})},
        {"clamped, then too close", fractions({0.9375}), 3.0f, 0.125f, -1, fractions({0.9375})},
        {"on a marker with no gap", fractions({0.25, 0.5}), 0.5f, 0.0f, 1, fractions({0.25, 0.5, 0.5})},
        {"not a number", fractions({0.25}), kNan, 0.0f, -1, fractions({0.25})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call edits the list it is given, so each case works on a copy.
        auto markers = c.markers;
        EXPECT_EQ(lib::insertSliceMarker(markers, c.position, c.minGap), c.index);
        EXPECT_EQ(markers, c.after);
    }
}

TEST(InsertSliceMarker, AHundredAndFirstIsRefused)
{
    std::vector<float> markers;
    // The markers are 1/128 apart, twice the gap, and each goes in at the end, so the returned
    // index equals i.
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(lib::insertSliceMarker(markers, static_cast<float>(i) / 128.0f, 1.0f / 256.0f), i);
    EXPECT_EQ(lib::insertSliceMarker(markers, 0.9f, 1.0f / 256.0f), 99);
    const auto full = markers;
    // 0.95 is about 0.05 from its nearest neighbour, far more than the gap of 1/256, so the
    // refusal comes from the count alone.
    EXPECT_EQ(lib::insertSliceMarker(markers, 0.95f, 1.0f / 256.0f), -1);
    EXPECT_EQ(markers, full);
}
