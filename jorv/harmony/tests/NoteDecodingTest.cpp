// The plumbing around the note model, without the model: how a signal is cut into model
// windows and which rows of each answer are kept (frame budget, zero fill, cancelling),
// how a sample becomes the mono 22,050 Hz signal the model hears, and how activation planes
// are decoded into notes (onset peaks, note lengths and the five-frame floor, neighbour
// clearing at the keyboard's ends, the order leftover energy is taken in, frame times and
// the order of the result).
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/NoteModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace jorv::harmony;
using jorv::harmony::detail::monoAt22050;
using jorv::harmony::detail::notesFromPosteriorgram;
using jorv::harmony::detail::runWindowed;

namespace {

// A runner that stamps each answer row with (window number × 1000 + row) and remembers
// the windows it was given.
struct StampingRunner {
    std::vector<std::vector<float>> windows;

    bool operator()(const float* window, float* note, float* onset, float* contour)
    {
        windows.emplace_back(window, window + kWindowSamples);
        const float stamp = static_cast<float>(windows.size() - 1) * 1000.0f;
        for (int row = 0; row < kWindowFrames; ++row) {
            for (int k = 0; k < kNoteColumns; ++k) {
                note[row * kNoteColumns + k] = stamp + static_cast<float>(row);
                onset[row * kNoteColumns + k] = -(stamp + static_cast<float>(row));
            }
            for (int k = 0; k < kContourColumns; ++k)
                contour[row * kContourColumns + k] = stamp + static_cast<float>(row) + 0.5f;
        }
        return true;
    }
};

std::vector<float> ramp(std::size_t n)
{
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<float>(i + 1);
    return s;
}

// An empty posteriorgram of `frames` frames to draw activations into.
Posteriorgram blank(int frames)
{
    Posteriorgram pg;
    pg.frames = frames;
    pg.note.assign(static_cast<std::size_t>(frames) * kNoteColumns, 0.0f);
    pg.onset.assign(static_cast<std::size_t>(frames) * kNoteColumns, 0.0f);
    return pg;
}

void hold(Posteriorgram& pg, int column, int from, int to, float value)
{
    for (int t = from; t < to; ++t)
        pg.note[static_cast<std::size_t>(t) * kNoteColumns + static_cast<std::size_t>(column)] = value;
}

void onsetAt(Posteriorgram& pg, int column, int frame, float value)
{
    pg.onset[static_cast<std::size_t>(frame) * kNoteColumns + static_cast<std::size_t>(column)] = value;
}

double frameTime(int f)
{
    return f * 0.011609977324263039 - std::floor(f / 172.0) * 0.010326077097505668;
}

std::vector<NoteEvent> decode(const Posteriorgram& pg)
{
    return notesFromPosteriorgram(pg, 0.5f, 0.3f, 5);
}

} // namespace

TEST(NoteWindows, FrameBudgetDecidesHowManyRowsAreKept)
{
    struct Case {
        std::size_t count;
        int windows;
        int frames;
    };
    const Case cases[] = {
        {0, 1, 0},
        {256, 1, 0}, // a budget of 0 frames: one window still runs
        {257, 1, 1},
        {22050, 1, 86},
        {36164 - 3840, 1, 126}, // the longest signal one window covers
        {36164 - 3840 + 1, 2, 126}, // a second window runs, its rows are not needed
        {100000, 3, 390},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<float> signal = ramp(c.count);
        StampingRunner runner;
        Posteriorgram pg;
        std::atomic<bool> cancel {false};
        ASSERT_TRUE(runWindowed(signal.data(), signal.size(), std::ref(runner), pg, cancel));
        EXPECT_EQ(static_cast<int>(runner.windows.size()), c.windows);
        EXPECT_EQ(pg.frames, c.frames);
        EXPECT_EQ(pg.note.size(), static_cast<std::size_t>(c.frames) * kNoteColumns);
        EXPECT_EQ(pg.onset.size(), static_cast<std::size_t>(c.frames) * kNoteColumns);
        EXPECT_EQ(pg.contour.size(), static_cast<std::size_t>(c.frames) * kContourColumns);
        // Frame f comes from window f / 142, row 15 + f % 142.
        for (int f = 0; f < pg.frames; ++f) {
            const float stamp = static_cast<float>(f / 142 * 1000 + 15 + f % 142);
            ASSERT_EQ(pg.note[static_cast<std::size_t>(f) * kNoteColumns + 87], stamp) << f;
            ASSERT_EQ(pg.onset[static_cast<std::size_t>(f) * kNoteColumns], -stamp) << f;
            ASSERT_EQ(pg.contour[static_cast<std::size_t>(f) * kContourColumns + 263], stamp + 0.5f) << f;
        }
    }
}

TEST(NoteWindows, WindowsReadTheSignalAfterALeadInOfZeros)
{
    const std::vector<float> signal = ramp(80000);
    StampingRunner runner;
    Posteriorgram pg;
    std::atomic<bool> cancel {false};
    ASSERT_TRUE(runWindowed(signal.data(), signal.size(), std::ref(runner), pg, cancel));
    ASSERT_EQ(runner.windows.size(), 3u);
    for (std::size_t k = 0; k < runner.windows.size(); ++k)
        for (std::size_t i = 0; i < static_cast<std::size_t>(kWindowSamples); ++i) {
            const long long index = static_cast<long long>(36164 * k + i) - 3840;
            const float expected = index >= 0 && index < static_cast<long long>(signal.size())
                ? signal[static_cast<std::size_t>(index)]
                : 0.0f;
            ASSERT_EQ(runner.windows[k][i], expected) << "window " << k << " sample " << i;
        }
}

TEST(NoteWindows, CancellingOrAFailingRunnerLeavesNothing)
{
    const std::vector<float> signal = ramp(100000);
    {
        std::atomic<bool> cancel {false};
        int calls = 0;
        Posteriorgram pg;
        const bool ok = runWindowed(
            signal.data(), signal.size(),
            [&](const float*, float*, float*, float*) {
                ++calls;
                cancel = true; // raised while the first window runs
                return true;
            },
            pg, cancel);
        EXPECT_FALSE(ok);
        EXPECT_EQ(calls, 1) << "the current window finishes, no further one starts";
        EXPECT_EQ(pg.frames, 0);
        EXPECT_TRUE(pg.note.empty() && pg.onset.empty() && pg.contour.empty());
    }
    {
        std::atomic<bool> cancel {false};
        int calls = 0;
        Posteriorgram pg;
        EXPECT_FALSE(runWindowed(
            signal.data(), signal.size(), [&](const float*, float*, float*, float*) { return ++calls < 2; }, pg,
            cancel));
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(pg.frames, 0);
        EXPECT_TRUE(pg.note.empty());
    }
}

TEST(NoteWindows, PosteriorgramMoveLeavesTheSourceEmpty)
{
    Posteriorgram a = blank(4);
    Posteriorgram b(std::move(a));
    EXPECT_EQ(b.frames, 4);
    EXPECT_EQ(a.frames, 0);
    EXPECT_TRUE(a.note.empty() && a.onset.empty());
    Posteriorgram c;
    c = std::move(b);
    EXPECT_EQ(c.frames, 4);
    EXPECT_EQ(c.note.size(), 4u * kNoteColumns);
    EXPECT_EQ(b.frames, 0);
    EXPECT_TRUE(b.note.empty());
}

TEST(NoteMono, ChannelsAreAveragedWithTheDesignedFallbacks)
{
    struct Case {
        const char* name;
        std::vector<float> left, right;
        int frames;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"stereo", {1.0f, 0.5f, -1.0f}, {0.0f, 0.5f, 1.0f}, 3, {0.5f, 0.5f, 0.0f}},
        {"right shorter: the left alone", {1.0f, 0.8f, 0.6f}, {0.0f}, 3, {0.5f, 0.8f, 0.6f}},
        {"no right channel: the left unchanged", {0.25f, -0.75f}, {}, 2, {0.25f, -0.75f}},
        {"left shorter: the right halved", {1.0f}, {1.0f, 0.5f, -0.5f}, 3, {1.0f, 0.25f, -0.25f}},
        {"frame count below the channels", {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 2, {1.0f, 1.0f}},
        {"no frames", {1.0f}, {1.0f}, 0, {}},
        {"negative frame count", {1.0f}, {1.0f}, -5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jorv::SampleData s;
        s.left = c.left;
        s.right = c.right;
        s.frames = c.frames;
        s.sampleRate = 22050.0f;
        EXPECT_EQ(monoAt22050(s), c.expected);
    }
}

TEST(NoteMono, OtherRatesAreResampledAndAMissingRateGivesNothing)
{
    jorv::SampleData s;
    s.frames = 44100;
    s.left.assign(44100, 0.5f);
    s.right = s.left;
    s.sampleRate = 44100.0f;
    const std::vector<float> mono = monoAt22050(s);
    ASSERT_EQ(mono.size(), 22050u);
    EXPECT_NEAR(mono[11025], 0.5f, 1e-3f);
    s.sampleRate = 0.0f;
    EXPECT_TRUE(monoAt22050(s).empty());
}

TEST(NoteDecoder, TooFewFramesOrPlanesGiveNoNotes)
{
    EXPECT_TRUE(decode(Posteriorgram {}).empty());
    Posteriorgram two = blank(2);
    hold(two, 40, 0, 2, 0.9f);
    onsetAt(two, 40, 0, 0.9f);
    EXPECT_TRUE(decode(two).empty());

    Posteriorgram shortPlanes = blank(40);
    hold(shortPlanes, 40, 2, 30, 0.9f);
    shortPlanes.onset.resize(39 * kNoteColumns);
    EXPECT_TRUE(decode(shortPlanes).empty()) << "an onset plane shorter than the frame count";
}

TEST(NoteDecoder, OnsetPeaksNeedAStrictMaximumAtTheThreshold)
{
    struct Case {
        const char* name;
        std::vector<float> onsets; // onset column 40, frames 0..
        bool peak;
    };
    const Case cases[] = {
        {"peak exactly at the threshold", {0.0f, 0.0f, 0.0f, 0.5f, 0.0f}, true},
        {"peak below the threshold", {0.0f, 0.0f, 0.0f, 0.49f, 0.0f}, false},
        {"plateau of two equal frames", {0.0f, 0.0f, 0.0f, 0.8f, 0.8f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A note held flat from frame 0 (no rise, so no inferred onsets): with a peak it is
        // led by the onset at frame 3, without one it comes from leftover energy and
        // starts earlier.
        Posteriorgram pg = blank(40);
        hold(pg, 40, 0, 31, 0.8f);
        for (std::size_t t = 0; t < c.onsets.size(); ++t)
            onsetAt(pg, 40, static_cast<int>(t), c.onsets[t]);
        const auto notes = decode(pg);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].start == frameTime(3), c.peak);
    }
}

TEST(NoteDecoder, ThreeFramesCanPeakOnlyInTheMiddle)
{
    Posteriorgram pg = blank(3);
    onsetAt(pg, 40, 1, 0.9f);
    hold(pg, 40, 0, 3, 0.9f);
    const auto notes = notesFromPosteriorgram(pg, 0.5f, 0.3f, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0].start, frameTime(1), 1e-12);
    EXPECT_NEAR(notes[0].length, frameTime(2) - frameTime(1), 1e-12) << "ends at frame E - 1 at the latest";
}

TEST(NoteDecoder, NotesOfFiveFramesAreDroppedAndSixAreKept)
{
    struct Case {
        int frames;
        std::size_t notes;
    };
    const Case cases[] = {{5, 0}, {6, 1}, {20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Posteriorgram pg = blank(60);
        onsetAt(pg, 39, 10, 0.9f);
        hold(pg, 39, 10, 10 + c.frames, 0.7f);
        const auto notes = decode(pg);
        ASSERT_EQ(notes.size(), c.notes);
        if (c.notes == 1) {
            EXPECT_EQ(notes[0].pitch, 60);
            EXPECT_NEAR(notes[0].start, frameTime(10), 1e-12);
            EXPECT_NEAR(notes[0].length, frameTime(10 + c.frames) - frameTime(10), 1e-12);
            EXPECT_FLOAT_EQ(notes[0].velocity, 0.7f);
        }
    }
}

TEST(NoteDecoder, AGapOfTenQuietFramesDoesNotEndANote)
{
    struct Case {
        int gap;
        std::size_t notes;
    };
    // Two bursts of eight frames with a gap just below the frame threshold (so the second
    // burst rises too little to infer an onset); the first burst has the onset.
    const Case cases[] = {{10, 1}, {11, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Posteriorgram pg = blank(80);
        onsetAt(pg, 50, 5, 0.9f);
        hold(pg, 50, 5, 13, 0.8f);
        hold(pg, 50, 13, 13 + c.gap, 0.29f);
        hold(pg, 50, 13 + c.gap, 21 + c.gap, 0.6f);
        const auto notes = decode(pg);
        ASSERT_EQ(notes.size(), c.notes);
        EXPECT_NEAR(notes[0].start, frameTime(5), 1e-12);
        if (c.notes == 1)
            EXPECT_NEAR(notes[0].length, frameTime(21 + c.gap) - frameTime(5), 1e-12);
    }
}

TEST(NoteDecoder, TheKeyboardsEndsClearOnlyTheNeighbourThatExists)
{
    struct Case {
        int column, neighbour, far;
    };
    const Case cases[] = {{0, 1, 2}, {87, 86, 85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Posteriorgram pg = blank(60);
        onsetAt(pg, c.column, 10, 0.9f);
        hold(pg, c.column, 10, 30, 0.8f);
        // Weak enough not to infer onsets of their own: the neighbour is cleared by the
        // note beside it, the column two away makes a leftover note.
        hold(pg, c.neighbour, 10, 30, 0.35f);
        hold(pg, c.far, 10, 30, 0.35f);
        const auto notes = decode(pg);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].pitch, std::min(c.column, c.far) + 21);
        EXPECT_EQ(notes[1].pitch, std::max(c.column, c.far) + 21);
    }
}

TEST(NoteDecoder, LeftoverEnergyIsTakenStrongestFirstAndEqualCellsByFlatIndex)
{
    struct Case {
        const char* name;
        int startA, startB; // columns 40 and 41, equal values
        float valueA, valueB;
        int pitch;
    };
    const Case cases[] = {
        {"equal values, same frames: the lower column first", 10, 10, 0.8f, 0.8f, 61},
        {"equal values, the higher column a frame earlier", 10, 9, 0.8f, 0.8f, 62},
        {"the stronger cell first", 10, 10, 0.7f, 0.8f, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posteriorgram pg = blank(60);
        hold(pg, 40, c.startA, 30, c.valueA);
        hold(pg, 41, c.startB, 30, c.valueB);
        const auto notes = decode(pg);
        ASSERT_EQ(notes.size(), 1u) << "the first note taken clears its neighbour";
        EXPECT_EQ(notes[0].pitch, c.pitch);
    }
}

TEST(NoteDecoder, LeftoverNotesEndOnTheirLastActiveFrame)
{
    Posteriorgram pg = blank(60);
    hold(pg, 60, 10, 30, 0.5f);
    const auto notes = decode(pg);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0].start, frameTime(10), 1e-12);
    EXPECT_NEAR(notes[0].length, frameTime(29) - frameTime(10), 1e-12);
    EXPECT_FLOAT_EQ(notes[0].velocity, 0.5f);
}

TEST(NoteDecoder, RisingNotesInferTheirOwnOnsets)
{
    // No onset plane at all: a sharp rise in the note plane stands in for one, scaled to
    // the largest onset activation; with no onset anywhere nothing is inferred.
    Posteriorgram pg = blank(60);
    hold(pg, 30, 10, 40, 0.9f);
    onsetAt(pg, 70, 50, 0.6f); // elsewhere, so the largest onset is 0.6
    const auto notes = decode(pg);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].pitch, 51);
    EXPECT_NEAR(notes[0].start, frameTime(10), 1e-12);
    EXPECT_NEAR(notes[0].length, frameTime(40) - frameTime(10), 1e-12) << "onset-led: ends after its last frame";
}

TEST(NoteDecoder, EventsAreSortedByStartThenPitchWithWindowTimes)
{
    Posteriorgram pg = blank(400);
    onsetAt(pg, 50, 180, 0.9f);
    hold(pg, 50, 180, 200, 0.8f);
    onsetAt(pg, 20, 180, 0.9f);
    hold(pg, 20, 180, 200, 0.8f);
    onsetAt(pg, 70, 20, 0.9f);
    hold(pg, 70, 20, 40, 0.8f);
    const auto notes = decode(pg);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].pitch, 91);
    EXPECT_EQ(notes[1].pitch, 41) << "same start: the lower pitch first";
    EXPECT_EQ(notes[2].pitch, 71);
    // Frame 180 lies in the second block of 172 frames.
    EXPECT_NEAR(notes[1].start, 180 * 0.011609977324263039 - 0.010326077097505668, 1e-12);
}
