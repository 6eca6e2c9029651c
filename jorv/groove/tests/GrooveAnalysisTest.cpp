// Groove analysis of drum loops made by the test fixtures: the tempo from the loop's length
// and the stated tempo (or from the loop's periodicity, or the name alone), bars, the swing
// of eighths and sixteenths as played, per-step offsets, accents and hits, densities and the
// kick, and a confidence that drops to nothing for a loop that does not start on its beat.
// Short and cancelled analyses give the defaults with the length; offsets are always held
// inside their beats.
#include "jorv/groove/GrooveAnalysis.h"
#include "jorv/state/engine/SampleData.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace jorv::groove;

namespace {

constexpr int kRate = 48000;

// A one-channel fixture is played on both sides, so the analysis gets a left and a right of equal
// length. At least one channel must exist, since the first is read without a check.
jorv::SampleData toSample(const jorv::test::Audio& a)
{
    jorv::SampleData s;
    s.left = a.channels[0];
    s.right = a.channels.size() > 1 ? a.channels[1] : a.channels[0];
    s.frames = static_cast<std::int32_t>(s.left.size());
    s.sampleRate = static_cast<float>(a.sampleRate);
    return s;
}

GrooveInput stated(double bpm)
{
    GrooveInput in;
    in.statedBpm = bpm;
    return in;
}

// Noise bursts at the given beat positions of every beat of `beats`, at a tempo.
jorv::SampleData bursts(double bpm, int beats, const std::vector<double>& within, double seconds = 0.0)
{
    // A positive `seconds` overrides the length that the beats would give: 2 beats at 120 make 1
    // s, while the 0.4 s asked for below cuts one beat of 0.5 s short.
    const double length = seconds > 0.0 ? seconds : beats * 60.0 / bpm;
    std::vector<float> x(static_cast<std::size_t>(std::lround(length * kRate)), 0.0f);
    // The fixed seed makes repeated calls with the same arguments return the same samples, which
    // keeps the measured values repeatable.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int b = 0; b < beats; ++b) {
        for (std::size_t k = 0; k < within.size(); ++k) {
            const auto at = static_cast<std::size_t>(std::lround((b + within[k]) * 60.0 / bpm * kRate));
            // The first position of each beat is louder than the others, so the beat stands out
            // from its off-beats.
            const float gain = k == 0 ? 0.8f : 0.5f;
            // A burst lasts 1200 frames, 25 ms at 48000, and fades by exp(-6) to about a quarter
            // of a percent. The second condition cuts a burst that would run past the end of the
            // buffer.
            for (std::size_t i = 0; i < 1200 && at + i < x.size(); ++i)
                x[at + i] += gain * std::exp(-6.0f * static_cast<float>(i) / 1200.0f) * dist(rng);
        }
    }
    jorv::SampleData s;
    s.left = x;
    s.right = x;
    s.frames = static_cast<std::int32_t>(x.size());
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

} // namespace

TEST(GrooveAnalysis, UnderHalfASecondGivesTheDefaults)
{
    // Setting the length alone and comparing whole grooves proves that no other member was
    // touched. The length is 19200 frames over 48000, which rounds to the same double as 0.4, so
    // an exact comparison can hold.
    Groove expected;
    expected.seconds = 0.4;
    EXPECT_EQ(analyzeGroove(bursts(120, 1, {0.0}, 0.4), stated(120), nullptr), expected);
    EXPECT_EQ(analyzeGroove(jorv::SampleData {}, GrooveInput {}, nullptr), Groove {});

    // The flag is already set when the analysis starts. Four bars at 120 are 16 beats of half a
    // second, hence the 8 s that is still reported.
    std::atomic<bool> cancel {true};
    expected.seconds = 8.0;
    EXPECT_EQ(analyzeGroove(toSample(jorv::test::drumLoop(120, 4).audio), stated(120), &cancel), expected);
}

TEST(GrooveAnalysis, TheTempoFromTheLengthAndTheStatedTempo)
{
    const jorv::SampleData loop = toSample(jorv::test::drumLoop(120, 4).audio); // exactly 8 s
    // Over 8 s a tempo of 119 would make 3.97 bars and 121.2 would make 4.04. Both are within one
    // percent of the 4 bars at 120, so the stated value picks the candidate and the length sets
    // the exact tempo.
    for (double bpm : {120.0, 119.0, 121.2}) {
        const Groove g = analyzeGroove(loop, stated(bpm), nullptr);
        EXPECT_DOUBLE_EQ(g.bpm, 120.0) << bpm << ": the candidate's tempo wins";
        EXPECT_EQ(g.bpmConfidence, 1.0);
        EXPECT_EQ(g.bpmFrom, "length+name");
        EXPECT_EQ(g.bars, 4);
        EXPECT_DOUBLE_EQ(g.seconds, 8.0);
    }

    // Without a stated tempo, 2 bars at 60 and 4 at 120 both fit; the periodicity of this
    // evenly repeating loop scores them within 15 %.
    const Groove free = analyzeGroove(loop, GrooveInput {}, nullptr);
    EXPECT_EQ(free.bpmFrom, "length");
    EXPECT_TRUE(free.bpm == 60.0 || free.bpm == 120.0) << free.bpm;
    EXPECT_EQ(free.bpmConfidence, 0.6);

    // A stated tempo that no length fits leaves the choice to the periodicity too.
    EXPECT_EQ(analyzeGroove(loop, stated(100), nullptr).bpmFrom, "length");
}

TEST(GrooveAnalysis, ASecondLongSampleTakesTheNamesTempo)
{
    const Groove g = analyzeGroove(bursts(120, 2, {0.0, 0.5}), stated(120), nullptr);
    EXPECT_EQ(g.bpm, 120.0);
    EXPECT_EQ(g.bpmConfidence, 0.4);
    EXPECT_EQ(g.bpmFrom, "name");
    // One second at 120 holds two beats, half a bar, yet a groove with a tempo reports at least
    // one bar here.
    EXPECT_EQ(g.bars, 1);
    EXPECT_LE(g.confidence, 0.5) << "halved for a tempo from the name alone";
    EXPECT_GT(g.confidence, 0.0);

    // The same audio without a stated tempo has no beat grid to measure against, so swing stays at
    // the straight 50 and bars at 0, while the length is still filled in.
    const Groove none = analyzeGroove(bursts(120, 2, {0.0, 0.5}), GrooveInput {}, nullptr);
    EXPECT_EQ(none.bpm, 0.0) << "no candidate, too short for periodicity, nothing stated";
    EXPECT_EQ(none.bars, 0);
    EXPECT_EQ(none.swing8, 50.0);
    EXPECT_DOUBLE_EQ(none.seconds, 1.0);
}

TEST(GrooveAnalysis, SixteenthSwingAsPlayed)
{
    for (double swing : {50.0, 54.0, 58.0, 62.0, 66.0, 70.0}) {
        SCOPED_TRACE(swing);
        const jorv::test::DrumLoop loop = jorv::test::swungLoop(124, 4, swing);
        const Groove g = analyzeGroove(toSample(loop.audio), stated(124), nullptr);
        // Four bars at 124 last about 371612.9 frames. Being off by less than one frame shifts the
        // tempo by at most 124 / 371612, about 0.0003, which the tolerance covers.
        EXPECT_NEAR(g.bpm, 124.0, 1e-3) << "the length of whole frames";
        EXPECT_EQ(g.bars, 4);
        EXPECT_NEAR(g.swing16, swing, 0.5);
        EXPECT_EQ(g.swing8, 50.0);
        for (std::size_t s = 0; s < 16; ++s) {
            // Swing is the odd sixteenth's place as a percentage of an eighth, and the offset is
            // in sixteenths. At 62 the step falls at 0.62 × 2 = 1.24 sixteenths, which is 0.24
            // late, the same as (62 − 50) / 50.
            EXPECT_NEAR(g.offset[s], s % 2 == 1 ? (swing - 50.0) / 50.0 : 0.0, 0.03) << "step " << s;
            // Hits are summed over the bars: a step sounding once in each of the 4 bars counts 4,
            // and 16 such steps give the density of 16 expected below.
            EXPECT_EQ(g.hits[s], 4) << "step " << s;
        }
        EXPECT_FLOAT_EQ(*std::max_element(g.accent.begin(), g.accent.end()), 1.0f);
        EXPECT_GT(g.accent[0], g.accent[1]) << "the kick's step is stronger than a swung hat";
        EXPECT_NEAR(g.density, 16.0, 0.5);
        EXPECT_TRUE(g.kick);
        EXPECT_GE(g.kickShare, 0.5);
        EXPECT_GT(g.bandDensity[0], 0.0);
        EXPECT_GT(g.bandDensity[2], g.bandDensity[0]) << "hats are busier than kicks";
        EXPECT_GE(g.confidence, 0.9);
    }
}

TEST(GrooveAnalysis, EighthSwingAndStepsNeverHit)
{
    // Hats on the beat and on the swung off-beat at 60 % of the beat.
    const Groove g = analyzeGroove(bursts(120, 16, {0.0, 0.6}), stated(120), nullptr);
    EXPECT_NEAR(g.swing8, 60.0, 0.5);
    EXPECT_EQ(g.swing16, 50.0);
    // 60 percent of a beat is 2.4 sixteenths, and the straight place of step 2 is 2, which leaves
    // 0.4.
    EXPECT_NEAR(g.offset[2], 0.4, 0.03);
    // An empty step is placed half-way to the swung eighth: at 60 that is 4 × 0.6 × 0.5 = 1.2
    // sixteenths, an offset of 0.2 rather than 0.
    EXPECT_NEAR(g.offset[1], 4 * (g.swing8 / 100.0) * 0.5 - 1.0, 1e-5) << "the swung grid's own place";
    EXPECT_EQ(g.hits[1], 0);
    EXPECT_EQ(g.accent[1], 0.0f);
    EXPECT_EQ(g.hits[2], 4);
    EXPECT_FALSE(g.kick) << "noise bursts carry no low end";
}

TEST(GrooveAnalysis, ALoopThatStartsLateIsNotTrusted)
{
    const jorv::test::DrumLoop loop = jorv::test::swungLoop(124, 4, 50);
    jorv::SampleData s = toSample(loop.audio);
    // 0.02 s is 960 frames, about a sixth of a sixteenth at 124.
    const auto late = static_cast<std::size_t>(0.02 * kRate);
    s.left.insert(s.left.begin(), late, 0.0f);
    // Cutting as many frames from the end as were put in front keeps the length, so the tempo
    // still fits 4 bars and `frames` stays correct. Only the start on the beat is lost.
    s.left.resize(s.left.size() - late);
    s.right = s.left;
    const Groove g = analyzeGroove(s, stated(124), nullptr);
    EXPECT_NEAR(g.bpm, 124.0, 1e-3);
    EXPECT_EQ(g.confidence, 0.0);
    EXPECT_EQ(g.hits[0], 4) << "everything else is still measured";
    EXPECT_GE(g.offset[0], 0.0f);
    EXPECT_LE(g.offset[0], 0.5f);
}

TEST(GrooveAnalysis, TheRangeIsAShareOfTheSample)
{
    const jorv::SampleData loop = toSample(jorv::test::swungLoop(124, 8, 58).audio);
    GrooveInput half = stated(124);
    // Starting half-way through 8 bars leaves 4, and the length and bars are expected for that
    // range, not for the whole sample.
    half.startFraction = 0.5;
    const Groove g = analyzeGroove(loop, half, nullptr);
    EXPECT_NEAR(g.seconds, 8 * 240.0 / 124 / 2, 1e-4);
    EXPECT_EQ(g.bars, 4);
    EXPECT_NEAR(g.swing16, 58.0, 0.5);
}

TEST(GrooveAnalysis, OffsetsAreHeldInsideTheirBeats)
{
    std::mt19937 rng(11);
    // Offsets of up to 3 sixteenths either way put steps out of order and beyond their beats, so
    // the random rounds reach each limit checked below.
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    for (int round = 0; round < 200; ++round) {
        std::array<float, 16> o {};
        for (float& v : o)
            v = dist(rng);
        holdInBeats(o);
        for (std::size_t beat = 0; beat < 4; ++beat) {
            EXPECT_GE(o[4 * beat], 0.0f);
            EXPECT_LE(o[4 * beat], 0.5f);
            for (std::size_t k = 1; k < 4; ++k) {
                // Adding the step's index turns an offset into a place within the beat, in
                // sixteenths. Neighbouring steps must keep 0.05 between them even where the raw
                // offsets crossed.
                const float here = o[4 * beat + k] + static_cast<float>(k);
                const float before = o[4 * beat + k - 1] + static_cast<float>(k - 1);
                EXPECT_GE(here - before, 0.05f - 1e-5f);
                EXPECT_LE(here, 3.95f + 1e-5f) << "room before the next beat";
            }
        }
    }
    // The straight places 0, 1, 2 and 3 already meet the limits, so holding them must change
    // nothing, not even by rounding.
    std::array<float, 16> straight {};
    holdInBeats(straight);
    EXPECT_EQ(straight, (std::array<float, 16> {})) << "a straight grid stays as it is";
}

TEST(GrooveAnalysis, AttacksStartWhereTheBurstRises)
{
    std::vector<float> x(48000, 0.0f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // The burst begins at frame 24000, which is 0.5 s at this rate, and is silent before that.
    for (std::size_t i = 24000; i < 25200; ++i)
        x[i] = dist(rng) * std::exp(-6.0f * static_cast<float>(i - 24000) / 1200.0f);
    // One guess lies 300 frames after the rise and the other 200 before it. Both must settle on
    // the same start, within 2 ms or 96 frames.
    EXPECT_NEAR(detail::attackStart(x, 24300, 48000.0), 0.5, 0.002);
    EXPECT_NEAR(detail::attackStart(x, 23800, 48000.0), 0.5, 0.002);
    EXPECT_DOUBLE_EQ(detail::attackStart({0.0f, 1.0f, 0.0f}, 1, 48000.0), 1.0 / 48000.0) << "too short to search";
    // An empty signal gives 0 instead of turning the guess of 5 into a time.
    EXPECT_DOUBLE_EQ(detail::attackStart({}, 5, 48000.0), 0.0);
}
