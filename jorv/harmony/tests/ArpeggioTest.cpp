// The program's own arpeggios: the shape a genre and an instrument choose, the steps a
// shape writes as a degree part (tone orders, broken-chord groups, step counts by rate, the
// hand placed an octave from the melody's centre), the seeded passing and colour steps and
// velocity jitter, and the melody centre.
#include "jorv/harmony/Arpeggio.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace jorv::harmony::arp {
namespace {

constexpr int kHouse = 0, kRock = 8, kLofi = 6, kFunk = 16, kDisco = 15, kTrap = 12, kAmbient = 9, kDubstep = 18;

std::vector<int> valuesOf(const DegreePart& part)
{
    std::vector<int> v;
    for (const DegreeNote& n : part.notes)
        v.push_back(n.kind == DegreeKind::bass ? 0 : n.value);
    return v;
}

Shape plain(std::uint8_t order, std::uint8_t rate = 1)
{
    Shape s;
    s.rate = rate;
    s.order = order;
    s.passing = 0;
    s.colour = 0;
    s.bars = 1;
    return s;
}

TEST(Arpeggio, ShapesFollowGenreAndInstrument)
{
    struct Case {
        int genre, instrument;
        bool broken;
        int rate, order, octaves;
        float gate, colour, passing;
    };
    const Case cases[] = {
        {-1, 12, true, 0, 0, 1, 1.0f, 0.25f, 0.0f}, {kFunk, 11, true, 1, 0, 1, 0.45f, 0.25f, 0.0f},
        {kLofi, 11, true, 0, 0, 1, 1.0f, 0.6f, 0.0f}, {kRock, 11, true, 0, 2, 1, 1.0f, 0.25f, 0.0f},
        {kRock, kAskSynth, false, 1, 0, 1, 0.5f, 0.25f, 0.15f}, // the genre's broken chord is overridden
        {kHouse, 14, false, 1, 2, 2, 0.5f, 0.3f, 0.15f}, {kHouse, kAskBroken, true, 0, 0, 1, 1.0f, 0.25f, 0.0f},
        {kTrap, 17, false, 2, 0, 2, 0.4f, 0.2f, 0.1f}, {kDubstep, 11, false, 0, 0, 1, 0.6f, 0.3f, 0.2f},
        {kAmbient, 16, false, 0, 0, 2, 0.9f, 0.5f, 0.0f}, {-1, 11, false, 1, 0, 1, 0.5f, 0.25f, 0.15f},
        {99, 11, false, 1, 0, 1, 0.5f, 0.25f, 0.15f}, // an index past the genres is unknown
    };
    for (const Case& c : cases) {
        const Shape s = shapeFor(c.genre, c.instrument);
        SCOPED_TRACE(::testing::Message() << "genre " << c.genre << " instrument " << c.instrument);
        EXPECT_EQ(s.broken, c.broken);
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.order, c.order);
        EXPECT_EQ(s.octaves, c.octaves);
        EXPECT_FLOAT_EQ(s.gate, c.gate);
        EXPECT_FLOAT_EQ(s.colour, c.colour);
        EXPECT_FLOAT_EQ(s.passing, c.passing);
        EXPECT_EQ(s.bars, 2);
        EXPECT_EQ(s.seed, 0u);
        EXPECT_EQ(s.stepCount, 0);
    }
    const Shape disco = shapeFor(kDisco, 14);
    EXPECT_EQ(disco.order, 3);
    ASSERT_EQ(disco.stepCount, 4);
    EXPECT_EQ(std::vector<int>(disco.steps.begin(), disco.steps.begin() + 4), (std::vector<int> {0, 3, 1, 3}));
}

TEST(Arpeggio, ToneOrders)
{
    struct Case {
        Shape shape;
        std::vector<int> firstValues;
    };
    Shape custom = plain(3);
    custom.steps = {0, 3, 9, -4};
    custom.stepCount = 4;
    Shape empty = plain(3); // a custom order without steps runs up
    const Case cases[] = {
        {plain(0), {1, 2, 3, 1, 2, 3}},
        {plain(1), {3, 2, 1, 3, 2, 1}},
        {plain(2), {1, 2, 3, 2, 1, 2, 3, 2}},
        {custom, {1, 4, 8, 1, 4, 8}}, // 9 becomes 7 and -4 a rest
        {empty, {1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<int> v = valuesOf(write(c.shape, std::nullopt));
        ASSERT_GE(v.size(), c.firstValues.size());
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + static_cast<long>(c.firstValues.size())), c.firstValues)
            << "order " << int(c.shape.order);
    }
    // The rest leaves its step silent: 16 steps, 4 of them rests.
    EXPECT_EQ(write(custom, std::nullopt).notes.size(), 12u);
}

TEST(Arpeggio, StepCountsAndLengths)
{
    struct Case {
        int bars;
        std::uint8_t rate;
        double length;
        std::size_t notes;
    };
    const Case cases[] = {
        {2, 1, 8, 32},
        {2, 2, 8, 48},
        {2, 0, 8, 16},
        {1, 1, 4, 16},
        {3, 1, 8, 32},
        {4, 0, 16, 32},
        {8, 0, 32, 64},
        {0, 0, 4, 8},
    };
    for (const Case& c : cases) {
        Shape s = plain(0, c.rate);
        s.bars = c.bars;
        const DegreePart part = write(s, std::nullopt);
        EXPECT_DOUBLE_EQ(part.length, c.length) << c.bars;
        EXPECT_EQ(part.notes.size(), c.notes) << c.bars << " bars at rate " << int(c.rate);
        EXPECT_EQ(part.hand, -5);
        for (const DegreeNote& n : part.notes) {
            EXPECT_TRUE(n.written);
            EXPECT_EQ(n.octave, 0);
        }
    }
}

TEST(Arpeggio, BrokenChordsPutABassOnEverySecondBeat)
{
    Shape s = shapeFor(kRock, 11); // eighths, up and down
    s.colour = 0;
    const DegreePart part = write(s, std::nullopt);
    std::vector<double> bassBeats;
    for (const DegreeNote& n : part.notes)
        if (n.kind == DegreeKind::bass)
            bassBeats.push_back(n.start);
    EXPECT_EQ(bassBeats, (std::vector<double> {0, 2, 4, 6}));
    // Groups of four eighths: the bass, then three tones rising, then falling in the next.
    const std::vector<int> v = valuesOf(part);
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 8), (std::vector<int> {0, 1, 2, 3, 0, 3, 2, 1}));
    // Gate 1 holds each note to the end of its two-beat group.
    EXPECT_DOUBLE_EQ(part.notes[0].length, 2.0);
    EXPECT_DOUBLE_EQ(part.notes[1].length, 1.5);
    EXPECT_DOUBLE_EQ(part.notes[3].length, 0.5);
    // A short gate gives every note its share of the step, never less than a thirty-second.
    s.gate = 0.3f;
    EXPECT_NEAR(write(s, std::nullopt).notes[0].length, 0.15, 1e-7);
    s.gate = 0.01f;
    EXPECT_DOUBLE_EQ(write(s, std::nullopt).notes[0].length, 1.0 / 32);
}

TEST(Arpeggio, TheHandSitsAnOctaveFromTheCentre)
{
    struct Case {
        Shape shape;
        int centre;
        int hand;
        int topValue;
    };
    const Shape synth = plain(0); // middle 6, top 11
    Shape broken = plain(0, 0); // middle 2, top 11
    broken.broken = true;
    broken.gate = 0.5f;
    Shape house = shapeFor(kHouse, 14); // two octaves only fit far from the window's edges
    house.passing = 0;
    house.colour = 0;
    const Case cases[] = {
        {synth, 0, 6, 3}, {synth, 40, 12, 3}, // nothing fits: clamped, the upper one wins a tie for a synth arp
        {synth, -40, -12, 3}, {broken, 12, -2, 3}, // a broken chord tries below first
        {broken, 0, 10, 3}, {house, 0, 6, 3}, // two octaves do not fit, one does
    };
    for (const Case& c : cases) {
        const DegreePart part = write(c.shape, c.centre);
        EXPECT_EQ(part.hand, c.hand) << "centre " << c.centre;
        const std::vector<int> v = valuesOf(part);
        EXPECT_EQ(*std::max_element(v.begin(), v.end()), c.topValue) << "centre " << c.centre;
    }
    const std::vector<int> free = valuesOf(write(house, std::nullopt));
    EXPECT_EQ(*std::max_element(free.begin(), free.end()), 6) << "without a centre both octaves play";
}

TEST(Arpeggio, SeededStepsAndJitter)
{
    Shape s = shapeFor(kHouse, 14);
    s.seed = 0x0305;
    const DegreePart a = write(s, 3);
    EXPECT_EQ(a, write(s, 3)) << "the same shape, seed and centre give the same part";
    Shape other = s;
    other.seed = 0x0405;
    EXPECT_NE(a, write(other, 3));

    // Passing and colour odds change steps but never how far the generator runs.
    Shape quiet = s;
    quiet.passing = 0;
    quiet.colour = 0;
    Shape busy = s;
    busy.passing = 1;
    busy.colour = 0;
    const DegreePart q = write(quiet, std::nullopt);
    const DegreePart b = write(busy, std::nullopt);
    ASSERT_EQ(q.notes.size(), b.notes.size());
    for (std::size_t i = 0; i < q.notes.size(); ++i) {
        EXPECT_FLOAT_EQ(q.notes[i].velocity, b.notes[i].velocity) << i;
        EXPECT_EQ(q.notes[i].kind, DegreeKind::chordTone);
        // Certain passing: every off-beat step after an unchanged one, never two in a row.
        EXPECT_EQ(b.notes[i].kind, i % 2 == 1 ? DegreeKind::passing : DegreeKind::chordTone) << i;
    }

    Shape colourful = quiet;
    colourful.colour = 2; // certain colour on every off-beat chord tone
    const DegreePart c = write(colourful, std::nullopt);
    for (std::size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ(c.notes[i].kind, i % 4 == 0 ? DegreeKind::chordTone : DegreeKind::colour) << i;
}

TEST(Arpeggio, VelocitiesFollowThePulseWithinBounds)
{
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        Shape s = plain(0, 2);
        s.seed = seed;
        const DegreePart part = write(s, std::nullopt);
        for (std::size_t i = 0; i < part.notes.size(); ++i) {
            const float v = part.notes[i].velocity;
            ASSERT_GE(v, 0.05f);
            ASSERT_LE(v, 1.0f);
            const float base = i % 6 == 0 ? 0.9f : i % 3 == 0 ? 0.75f : 0.65f; // triplets: the eighth is step 3
            EXPECT_NEAR(v, base, 0.0300001f) << i;
        }
    }
}

TEST(Arpeggio, CentreIsTheLowerMedian)
{
    struct Case {
        std::vector<int> pitches;
        int centre;
    };
    const Case cases[] = {{{60, 64, 67, 72}, 64}, {{60, 62}, 60}, {{}, 0}, {{72, 60, 64}, 64}, {{5, 5, 5}, 5}};
    for (const Case& c : cases) {
        Pattern p;
        for (int pitch : c.pitches)
            p.notes.push_back({0, 1, pitch, 1});
        EXPECT_EQ(centreOf(p), c.centre);
    }
}

} // namespace
} // namespace jorv::harmony::arp
