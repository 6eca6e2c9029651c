// Locking written parts to a groove: note starts move onto the groove's step timing (between
// steps in proportion, by the amount asked), come back when unlocked, velocities follow the
// accents only when asked, and the notes stay sorted; plain grooves from a swing; which rows
// get a groove measured; and which tempo a row takes once its groove is known.
#include "jorv/groove/GrooveLock.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/library/SampleTags.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace jorv::groove;
namespace lib = jorv::library;

namespace {

// Starts and lengths are in beats, so the length of 0.25 is one sixteenth.
jorv::Note at(double start, float vel = 0.8f, int semi = 0)
{
    return {start, 0.25, semi, vel};
}

std::vector<double> starts(const std::vector<jorv::Note>& notes)
{
    std::vector<double> s;
    for (const jorv::Note& n : notes)
        s.push_back(n.start);
    return s;
}

} // namespace

TEST(GrooveLock, StartsMoveOntoTheGroovesSteps)
{
    Groove g = grooveFromSwing(66); // odd steps 0.32 late
    struct Case {
        double start;
        float amount;
        double moved;
    };
    // A start times four is its place in steps, so 0.25 is step 1 and moves to 1.32 / 4 = 0.33.
    // Amounts are held within 0 to 1, which is why 2 acts like 1 and -1 like 0. The start 0.375 is
    // place 1.5, half-way between the moved places 1.32 and 2, so it lands at 1.66 / 4 = 0.415.
    const Case cases[] = {
        {0.0, 1.0f, 0.0}, {0.25, 1.0f, (1 + 0.32) / 4.0}, {0.25, 0.5f, (1 + 0.16) / 4.0}, {0.25, 0.0f, 0.25},
        {0.25, 2.0f, (1 + 0.32) / 4.0}, {0.25, -1.0f, 0.25},
        {0.375, 1.0f, (1 + 0.32 + 0.5 * (2.0 - 1.32)) / 4.0}, // half-way between steps 1 and 2
        {4.25, 1.0f, 4.0 + (1 + 0.32) / 4.0}, // step 17 is step 1 of the next bar
        {-0.75, 1.0f, (-3 + 0.32) / 4.0}, // step -3 is step 13
    };
    for (const Case& c : cases) {
        std::vector<jorv::Note> notes = {at(c.start)};
        lockToGroove(notes, g, LockOptions {c.amount, false});
        EXPECT_NEAR(notes[0].start, c.moved, 1e-6) << c.start << " by " << c.amount;
        EXPECT_EQ(notes[0].vel, 0.8f) << "velocities are left alone";
        EXPECT_EQ(notes[0].len, 0.25);
        // Unlocking needs the groove and the amount that were used to lock, as it reverses that
        // same mapping.
        unlockFromGroove(notes, g, LockOptions {c.amount, false});
        EXPECT_NEAR(notes[0].start, c.start, 1e-9) << "unlocking gives it back";
    }
}

TEST(GrooveLock, NotesStaySortedAndAccentsAreOptional)
{
    Groove g;
    g.offset[1] = 0.9f; // step 1 played almost on step 2
    g.accent[0] = 1.0f;
    g.accent[1] = 0.0f;
    // The notes are given out of order, and their pitches 1, 2 and 3 serve as labels that show
    // where each one ends up.
    std::vector<jorv::Note> notes = {at(0.25, 1.0f, 1), at(0.45, 1.0f, 2), at(0.0, 0.5f, 3)};
    lockToGroove(notes, g, LockOptions {1.0f, true});
    EXPECT_EQ(notes[0].semi, 3) << "sorted by their new starts";
    EXPECT_EQ(notes[0].vel, 0.5f) << "an accent of 1 keeps the velocity";
    EXPECT_EQ(notes[1].semi, 1);
    EXPECT_FLOAT_EQ(notes[1].vel, 0.6f) << "an accent of 0 scales by 0.6";
    EXPECT_EQ(notes[2].semi, 2);
    EXPECT_FLOAT_EQ(notes[2].vel, 0.6f) << "a note between steps takes the accent of the step before it";
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NEAR(notes[1].start, 1.9 / 4.0, 1e-7);
    // The start 0.45 is place 1.8. Step 1 now lies at 1.9 and step 2 at 2, so the note lands at
    // 1.9 + 0.8 × 0.1 = 1.98 steps, or 0.495 beats, still behind the note on step 1.
    EXPECT_NEAR(notes[2].start, (1.9 + 0.8 * 0.1) / 4.0, 1e-7) << "0.8 of the way from step 1 to step 2";

    std::vector<jorv::Note> none;
    lockToGroove(none, g, LockOptions {});
    EXPECT_TRUE(none.empty());

    std::vector<jorv::Note> still = {at(2.0), at(1.0)};
    lockToGroove(still, Groove {}, LockOptions {0.0f, false});
    EXPECT_EQ(starts(still), (std::vector<double> {1.0, 2.0})) << "an amount of 0 still sorts";
}

TEST(GrooveLock, GroovesFromASwing)
{
    struct Case {
        int swing;
        double swing16;
        float odd;
    };
    // The swing is held within 50 to 75 before the odd steps are placed at (swing − 50) / 50: 66
    // gives 0.32, and 90 counts as 75 and gives 0.5.
    const Case cases[] = {{40, 50, 0.0f}, {50, 50, 0.0f}, {66, 66, 0.32f}, {75, 75, 0.5f}, {90, 75, 0.5f}};
    for (const Case& c : cases) {
        const Groove g = grooveFromSwing(c.swing);
        EXPECT_EQ(g.swing8, 50.0);
        EXPECT_EQ(g.swing16, c.swing16) << c.swing;
        for (std::size_t s = 0; s < 16; ++s)
            EXPECT_FLOAT_EQ(g.offset[s], s % 2 == 1 ? c.odd : 0.0f) << c.swing << " step " << s;
        EXPECT_EQ(g.bpm, 0.0);
        EXPECT_EQ(g.bars, 0);
        // A groove made from a swing carries timing alone: no accents, hits, tempo or bars.
        EXPECT_EQ(g.accent, (std::array<float, 16> {}));
        EXPECT_EQ(g.hits, (std::array<std::uint16_t, 16> {}));
        EXPECT_EQ(g.v, 1);
    }
}

TEST(GrooveLock, WhichRowsGetAGroove)
{
    struct Case {
        int instrument; // -1 unknown
        int kind; // -1 unknown, 0 loop, 1 one-shot
        bool wanted;
    };
    // Both conditions must hold. Instrument 0 is accepted as a loop but refused as a one-shot,
    // instruments 10, 11 and 17 are refused even as loops, and an unknown instrument or kind
    // counts as a refusal.
    const Case cases[] = {{0, 0, true}, {9, 0, true}, {8, 0, true}, {5, 0, true}, {0, 1, false}, {11, 0, false},
        {10, 0, false}, {17, 0, false}, {-1, 0, false}, {9, -1, false}};
    for (const Case& c : cases) {
        lib::SampleTags row;
        // A value of -1 leaves the tag unset, which is how a row says that it does not know.
        if (c.instrument >= 0)
            row.instrument.set(c.instrument, 0.9f, lib::Source::Ai);
        if (c.kind >= 0)
            row.kind.set(c.kind == 0 ? lib::Kind::Loop : lib::Kind::OneShot, 0.9f, lib::Source::Duration);
        EXPECT_EQ(lib::wantsGroove(row), c.wanted) << c.instrument << " " << c.kind;
    }
}

TEST(GrooveLock, ARowsTempoOnceItsGrooveIsKnown)
{
    // Both confidences default to 1, so a case spells them out where the trust in the groove
    // decides the result.
    const auto grooveOf = [](double bpm, double seconds, double bpmConfidence = 1.0, double confidence = 1.0) {
        Groove g;
        g.bpm = bpm;
        g.seconds = seconds;
        g.bpmConfidence = bpmConfidence;
        g.confidence = confidence;
        return std::optional<Groove>(g);
    };
    struct Case {
        const char* what;
        int stated; // 0: none
        lib::Source source;
        std::optional<Groove> groove;
        std::optional<int> tempo;
    };
    // At 120, 8 s hold 16 beats or 4 whole bars, so the stated tempo stays, although 90 would fill
    // 3 bars. At 100 they hold 13.3 beats, so a measured 120 takes over, but 117 with its 15.6
    // beats does not. With nothing stated, the measured tempo needs a tempo confidence of at least
    // 0.7 and a confidence of at least 0.8; just below either one the row gets no tempo.
    const Case cases[] = {
        {"a stated tempo filling whole bars", 120, lib::Source::Filename, grooveOf(90, 8.0), 120},
        {"double time", 100, lib::Source::Filename, grooveOf(200, 7.0), 100},
        {"half time", 100, lib::Source::Folder, grooveOf(50, 7.0), 100},
        {"a measured tempo filling whole bars", 100, lib::Source::Filename, grooveOf(120, 8.0), 120},
        {"neither fills whole bars", 100, lib::Source::Filename, grooveOf(117, 8.0), 100},
        {"no groove", 100, lib::Source::Filename, std::nullopt, 100},
        {"a groove without a tempo", 100, lib::Source::Filename, grooveOf(0, 8.0), 100},
        {"nothing stated, a trusted groove", 0, lib::Source::Default, grooveOf(128.4, 7.5, 0.7, 0.8), 128},
        {"nothing stated, a doubtful step timing", 0, lib::Source::Default, grooveOf(128.4, 7.5, 0.7, 0.79),
            std::nullopt},
        {"nothing stated, a doubtful tempo", 0, lib::Source::Default, grooveOf(128.4, 7.5, 0.69, 0.9), std::nullopt},
        {"a tempo heard before counts as none", 90, lib::Source::Audio, grooveOf(128.4, 7.5, 0.7, 0.8), 128},
        {"a tempo heard before, no groove", 90, lib::Source::Audio, std::nullopt, std::nullopt},
        {"halves away from zero", 0, lib::Source::Default, grooveOf(127.5, 7.5), 128},
    };
    for (const Case& c : cases) {
        lib::SampleTags row;
        // A stated tempo of 0 leaves the tag unset, so the source in that case has no effect.
        if (c.stated > 0)
            row.bpm.set(c.stated, 0.9f, c.source);
        EXPECT_EQ(lib::heardTempo(row, c.groove), c.tempo) << c.what;
    }
}
