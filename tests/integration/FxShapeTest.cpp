// FX shapes: risers, impacts and pads played by the program's own synth are classed as
// rise, hit and atmosphere with their points of impact; a noise swell that stops dead is a
// reversed rise peaking where it stops, a falling sweep is a fall, a sine is tonal on its
// pitch class; short, silent and cancelled samples give the defaults with their length; and
// only "fx" rows and cymbal one-shots are measured.
#include "jorv/groove/FxShape.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/library/SampleTags.h"
#include "jorv/synth/tests/SynthRig.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <utility>

using namespace jorv::fx;

namespace {

constexpr double kRate = 48000.0;

// Both channels get the same samples, so a mix of the two has the same shape as the input.
jorv::SampleData fromMono(const std::vector<float>& x, double rate = kRate)
{
    jorv::SampleData s;
    s.left = x;
    s.right = x;
    s.frames = static_cast<std::int32_t>(x.size());
    s.sampleRate = static_cast<float>(rate);
    return s;
}

// One note of the synth, its parameters set first.
jorv::SampleData play(
    std::initializer_list<std::pair<jorv::synth::P, float>> params, double on, double off, double seconds, int note = 0)
{
    using namespace jorv::synth::test;
    // The rig is mono and the parameters are set before the note is queued, so the whole note
    // sounds with them. Note 0 is middle C, as the other tests take 60 from a MIDI pitch.
    SynthRig rig(false, kRate);
    for (const auto& [p, v] : params)
        rig.set(p, v);
    rig.at(noteOn(static_cast<int>(on * kRate), note, 1.0f));
    rig.at(noteOff(static_cast<int>(off * kRate), note));
    rig.render(static_cast<int>(seconds * kRate));
    jorv::SampleData s;
    s.left = rig.left;
    s.right = rig.right;
    s.frames = static_cast<std::int32_t>(rig.left.size());
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

// The fixed seed gives the same noise on every run, so a result near a limit cannot pass once and
// fail the next time.
std::vector<float> noise(std::size_t n, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

} // namespace

TEST(FxShape, ARiserFromTheSynthIsARise)
{
    using namespace jorv::synth;
    // White noise and a saw opening its filter, each swelling for 3 s and released.
    const jorv::SampleData risers[] = {
        play({{O1Level, 0}, {NoiseLevel, 1}, {AmpAtt, 3000}, {AmpRel, 800}}, 0.0, 3.0, 4.5),
        play({{AmpAtt, 3000}, {AmpRel, 600}, {FltCutoff, 300}, {FltEnv, 1}, {E2Att, 3000}, {E2Sus, 1}}, 0.0, 3.0, 4.5),
    };
    // One riser grows in noise level and the other also in brightness, and both must be classed
    // alike. The key is let go at 3 s, just as the attack of 3000 ms reaches its top, which is why
    // the peak is expected there.
    for (const jorv::SampleData& s : risers) {
        const FxShape f = analyzeFx(s, FxInput {}, nullptr);
        EXPECT_EQ(f.shape, Kind::rise);
        EXPECT_FALSE(f.reversed) << "released, not cut";
        EXPECT_DOUBLE_EQ(f.seconds, 4.5);
        EXPECT_NEAR(f.peakSeconds, 3.0, 0.1) << "the loudest sample, at the top of the swell";
        // The releases last 800 and 600 ms, so a tail is left to measure after the peak.
        EXPECT_GT(f.tailSeconds, 0.2);
        EXPECT_GT(f.confidence, 0.2);
        EXPECT_LE(f.confidence, 1.0);
    }
}

TEST(FxShape, ANoiseSwellThatStopsDeadIsAReversedRise)
{
    // Rising 48 dB in 3 s, steadily in dB, then silence.
    const std::size_t n = static_cast<std::size_t>(4.0 * kRate);
    std::vector<float> x = noise(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The gain climbs 16 dB a second. At t = 0 the exponent is -48 / 20 = -2.4, a gain of
        // about 0.003, and just before 3 s it is almost 0.8. The last second is zero, so the stop
        // lies inside the sample and not at its end.
        x[i] *= t < 3.0 ? static_cast<float>(0.8 * std::pow(10.0, (t - 3.0) * 16.0 / 20.0)) : 0.0f;
    }
    const FxShape f = analyzeFx(fromMono(x), FxInput {}, nullptr);
    EXPECT_EQ(f.shape, Kind::rise);
    EXPECT_TRUE(f.reversed);
    EXPECT_NEAR(f.peakSeconds, 3.0, 0.01) << "where the noise stops";
    EXPECT_GE(f.confidence, 0.45);
    EXPECT_FALSE(f.tonal);
    // Noise has no pitch, and -1 stands for no pitch class, since 0 is a real one.
    EXPECT_EQ(f.pitchClass, -1);
}

TEST(FxShape, AnImpactIsAHitOnItsTransient)
{
    using namespace jorv::synth;
    // With no sustain the burst dies away by itself after a 0.3 ms attack. It starts at 0.2 s,
    // frame 9600, so a peak time counted from the start of the sample can be told from one that is
    // simply zero.
    const FxShape f
        = analyzeFx(play({{O1Level, 0}, {NoiseLevel, 1}, {AmpAtt, 0.3f}, {AmpDec, 300}, {AmpSus, 0}, {AmpRel, 300}},
                        0.2, 0.25, 2.0),
            FxInput {}, nullptr);
    EXPECT_EQ(f.shape, Kind::hit);
    // The tolerance of 5 ms is 240 frames. For a hit the peak and the attack mark the same moment,
    // so both are held to it.
    EXPECT_NEAR(f.peakSeconds, 0.2, 0.005) << "the start of its transient";
    EXPECT_NEAR(f.attackSeconds, 0.2, 0.005);
    EXPECT_GT(f.confidence, 0.5);
}

TEST(FxShape, APadIsAnAtmosphere)
{
    using namespace jorv::synth;
    // The pad is held for 3 of 3.3 s, and its short attack and release leave a nearly even level
    // between them. Note 9 lies nine semitones above C, which is the pitch class expected below.
    const FxShape f = analyzeFx(play({{AmpAtt, 150}, {AmpRel, 200}}, 0.0, 3.0, 3.3, 9), FxInput {}, nullptr);
    EXPECT_EQ(f.shape, Kind::atmosphere);
    EXPECT_GT(f.confidence, 0.9);
    EXPECT_TRUE(f.tonal);
    EXPECT_EQ(f.pitchClass, 9);
}

TEST(FxShape, AFallingSweepIsAFall)
{
    // A tone sweeping down from 8 kHz to 100 Hz in one second while it fades by 26 dB.
    const std::size_t n = static_cast<std::size_t>(1.2 * kRate);
    std::vector<float> x(n, 0.0f);
    double phase = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is summed step by step because the frequency keeps changing; multiplying the
        // current frequency by t would sweep at the wrong speed. The fall is even in octaves: at
        // half a second the tone is at 8000 / sqrt(80), about 894 Hz.
        phase += 2.0 * std::numbers::pi * 8000.0 * std::pow(100.0 / 8000.0, t) / kRate;
        x[i] = static_cast<float>(0.8 * std::exp(-3.0 * t) * std::sin(phase));
    }
    const FxShape f = analyzeFx(fromMono(x), FxInput {}, nullptr);
    EXPECT_EQ(f.shape, Kind::fall);
    EXPECT_DOUBLE_EQ(f.peakSeconds, f.attackSeconds) << "a fall peaks where it begins";
    EXPECT_LT(f.peakSeconds, 0.01);
}

TEST(FxShape, ASineIsTonalOnItsPitchClass)
{
    // 440 Hz is MIDI 69, and 69 mod 12 is 9, the pitch class expected. One channel is enough, as
    // fromMono doubles it.
    const jorv::test::Audio a = jorv::test::sine(440.0, 2.0, static_cast<int>(kRate), 0.5f, 2);
    const FxShape f = analyzeFx(fromMono(a.channels[0]), FxInput {}, nullptr);
    EXPECT_TRUE(f.tonal);
    EXPECT_EQ(f.pitchClass, 9);
    EXPECT_DOUBLE_EQ(f.pitchConfidence, 1.0);
}

TEST(FxShape, ShortSilentAndCancelledSamplesGiveTheDefaults)
{
    // Everything but the length stays at its default, so comparing whole shapes also catches a
    // field that was filled in by mistake.
    FxShape expected;
    expected.seconds = 0.019;
    // 912 frames at 48 kHz are 19 ms, just below the 960 frames that make 20 ms.
    EXPECT_EQ(analyzeFx(fromMono(noise(912)), FxInput {}, nullptr), expected) << "under 20 ms";

    expected.seconds = 1.0;
    // One second is long enough to be measured, so here it is the silence that leads to the
    // defaults.
    EXPECT_EQ(analyzeFx(fromMono(std::vector<float>(48000, 0.0f)), FxInput {}, nullptr), expected);

    // The flag is up before the call. The length is still reported, because it follows from the
    // frame count without any analysis.
    std::atomic<bool> cancel {true};
    EXPECT_EQ(analyzeFx(fromMono(noise(48000)), FxInput {}, &cancel), expected);

    EXPECT_EQ(analyzeFx(jorv::SampleData {}, FxInput {}, nullptr), FxShape {});

    // 24000 frames give 0.5 s only if a rate of 48000 stands in for the missing one.
    jorv::SampleData noRate = fromMono(noise(24000));
    noRate.sampleRate = 0.0f;
    EXPECT_DOUBLE_EQ(analyzeFx(noRate, FxInput {}, nullptr).seconds, 0.5) << "48 kHz is assumed";
}

TEST(FxShape, TheRangeIsAShareOfTheSample)
{
    using namespace jorv::synth;
    // The burst sits at 1.2 s of 2 s. The range from 0.5 to 1.0 starts at 1.0 s, so the peak is
    // expected at 1.2 - 1.0 = 0.2 s and the length at 1 s.
    const jorv::SampleData hit = play(
        {{O1Level, 0}, {NoiseLevel, 1}, {AmpAtt, 0.3f}, {AmpDec, 300}, {AmpSus, 0}, {AmpRel, 300}}, 1.2, 1.25, 2.0);
    const FxShape f = analyzeFx(hit, FxInput {0.5, 1.0}, nullptr);
    EXPECT_DOUBLE_EQ(f.seconds, 1.0);
    EXPECT_NEAR(f.peakSeconds, 0.2, 0.005) << "timed from the range's start";
    // A start after the end is taken as an empty range with no length, not swapped round.
    EXPECT_DOUBLE_EQ(analyzeFx(hit, FxInput {0.75, 0.25}, nullptr).seconds, 0.0) << "an empty range";
}

TEST(FxShape, WhichRowsGetAShape)
{
    namespace lib = jorv::library;
    struct Case {
        int instrument; // -1: unknown
        int kind; // -1 unknown, 0 loop, 1 one-shot
        bool wanted;
    };
    // Instrument 17 is wanted whatever its kind, even unknown. Instrument 7 needs to be a known
    // one-shot, so a loop and an unknown kind are both refused. Being a one-shot is not enough for
    // other instruments or for an unknown one.
    const Case cases[] = {{17, -1, true}, {17, 0, true}, {17, 1, true}, {7, 1, true}, {7, 0, false}, {7, -1, false},
        {16, 1, false}, {0, 1, false}, {-1, 1, false}};
    for (const Case& c : cases) {
        lib::SampleTags row;
        // An unknown value leaves the tag unset instead of storing -1, so the row looks like one
        // that was not tagged.
        if (c.instrument >= 0)
            row.instrument.set(c.instrument, 0.9f, lib::Source::Ai);
        if (c.kind >= 0)
            row.kind.set(c.kind == 0 ? lib::Kind::Loop : lib::Kind::OneShot, 0.9f, lib::Source::Duration);
        EXPECT_EQ(wantsFxShape(row), c.wanted) << c.instrument << " " << c.kind;
    }
}
