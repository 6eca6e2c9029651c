// The ears: which pitch ear follows a sample is settled by the note model's voicing, the
// instrument and the name (chords and POLY hearings keep the note model's notes, a bass goes
// to pYIN, a single line to the pitch model or to pYIN without one), onsets are found even in
// silence, and every way of not hearing (no rate, no frames, cancelled before or during a
// model, a failed note-model run) gives ears that did not hear, with only the failed run
// reported as one to try again. A pitch model that fails hands the line to pYIN. The audio is
// played by the program's own synth and heard by the real note model.
#include "jorv/harmony/Ears.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/CrepeModel.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/synth/tests/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace jorv::harmony;

namespace {

// 44100 is exact as a float, so storing it in SampleData's sampleRate and comparing it later as a
// double with EXPECT_DOUBLE_EQ loses nothing.
constexpr double kRate = 44100.0;

// Start and length are in seconds. The pitch is a MIDI number, from which render takes 60 because
// the synth counts its notes from middle C.
struct Written {
    double start, length;
    int pitch;
};

// Notes are queued as on and off events at whole frames, then the rig renders them in one go. The
// seconds asked for should run past the last note's end, so that its release is in the sample too.
jorv::SampleData render(const std::vector<Written>& notes, bool poly, double seconds)
{
    using namespace jorv::synth::test;
    SynthRig rig(poly, kRate);
    for (const Written& n : notes) {
        // Pitch 57 goes in as note -3, and a start of 0.1 s falls on frame 4410. The cast cuts
        // fractions of a frame off.
        rig.at(noteOn(static_cast<int>(n.start * kRate), n.pitch - 60, 0.9f));
        rig.at(noteOff(static_cast<int>((n.start + n.length) * kRate), n.pitch - 60));
    }
    rig.render(static_cast<int>(seconds * kRate));
    jorv::SampleData s;
    s.left = rig.left;
    s.right = rig.right;
    // The count comes from what the rig really wrote, so frames and channel lengths cannot
    // disagree.
    s.frames = static_cast<std::int32_t>(rig.left.size());
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

// Rendered on the first call and then shared by reference between the tests; a test that needs a
// variation must change a copy.
const jorv::SampleData& chords()
{
    static const jorv::SampleData s = [] {
        std::vector<Written> w;
        // A minor, F major and G major as MIDI pitches, nine notes in all, which is the count the
        // notes test expects back.
        const int c[3][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
        // Each chord starts on a whole second and is held for 0.95 s. The gap of 0.05 s lets
        // pitches 57 and 60, shared by the first two chords, be struck anew instead of running on.
        for (int i = 0; i < 3; ++i)
            for (int p : c[i])
                w.push_back({i * 1.0, 0.95, p});
        return render(w, true, 3.2);
    }();
    return s;
}

// One note at a time from a mono rig, 0.35 s long every 0.4 s, so nothing overlaps and the voicing
// should come out as a single line. The last note ends at 2.45 s of the 2.7 s.
const jorv::SampleData& melody()
{
    static const jorv::SampleData s = [] {
        std::vector<Written> w;
        const int line[] = {57, 60, 62, 64, 62, 60};
        for (int i = 0; i < 6; ++i)
            w.push_back({0.1 + i * 0.4, 0.35, line[i]});
        return render(w, false, 2.7);
    }();
    return s;
}

// Silence with a real length and rate: 1.5 s is 66150 zero frames. That makes it a sample that is
// heard and found to hold nothing, unlike an empty SampleData, which is not heard at all.
jorv::SampleData silent(double seconds)
{
    jorv::SampleData s;
    s.frames = static_cast<std::int32_t>(seconds * kRate);
    s.left.assign(static_cast<std::size_t>(s.frames), 0.0f);
    s.right = s.left;
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

// A pitch model that hears 440 Hz everywhere, fails, or raises the cancel flag while it runs.
class FakeCrepe final : public CrepeModel {
public:
    bool fail = false;
    // When set, this takes precedence over fail, because run looks at it first.
    std::atomic<bool>* raise = nullptr;
    // Lets a test prove that the pitch model was reached, and that it was not run a second time
    // after failing.
    int calls = 0;
    bool run(const float*, int n, float* out, const std::atomic<bool>&) override
    {
        // Counted before the early returns, so failed and cancelled runs count as well.
        ++calls;
        // The flag goes up before the run returns false. The return value is the same as for a
        // plain failure, so the raised flag is what tells hearEars to give up instead of turning
        // to pYIN.
        if (raise != nullptr) {
            *raise = true;
            return false;
        }
        if (fail)
            return false;
        // Bin 180 sits at 440 Hz (20 cents a bin above 1997.4 cents over 10 Hz).
        for (int j = 0; j < n; ++j)
            for (int b = 0; b < kCrepeBins; ++b)
                out[static_cast<std::size_t>(j) * kCrepeBins + static_cast<std::size_t>(b)]
                    = 6.0f - 3.0f * static_cast<float>(std::abs(b - 180));
        return true;
    }
};

// Every run of this note model fails. With raise set, the cancel flag is also up by the time the
// run returns, which turns the failure into a cancellation.
class BrokenModel final : public NoteModel {
public:
    std::atomic<bool>* raise = nullptr;
    bool run(const float*, std::size_t, Posteriorgram& out, const std::atomic<bool>&) override
    {
        if (raise != nullptr)
            *raise = true;
        out = Posteriorgram {};
        return false;
    }
};

// The real note model, made on the first call and shared by the tests that follow; callers borrow
// it and must not keep a copy.
NoteModel& model()
{
    static std::unique_ptr<NoteModel> m = NoteModel::create(1);
    return *m;
}

} // namespace

TEST(Ears, TheEarFollowsTheVoicingTheInstrumentAndTheName)
{
    ASSERT_NE(&model(), nullptr);
    FakeCrepe crepe;
    // The verdict is the voicing: 0 for no notes, 1 for a single line, 2 for chords. The pointer
    // borrows its sample, so the sample must outlive the table.
    struct Case {
        const char* what;
        const jorv::SampleData* sample;
        bool bass;
        bool chords;
        bool withCrepe;
        int verdict;
        Ear ear;
    };
    const jorv::SampleData quiet = silent(1.5);
    // The rows fix which rule wins. Verdict 2 keeps the note model's notes even on a bass, and a
    // chords row keeps them even at verdict 1. Otherwise a bass goes to pYIN, even when silent,
    // while other silence gets no ear.
    const Case cases[] = {
        {"chords", &chords(), false, false, true, 2, Ear::bp},
        {"a bass playing chords", &chords(), true, false, true, 2, Ear::bp},
        {"a lead", &melody(), false, false, true, 1, Ear::crepe},
        {"a lead without a pitch model", &melody(), false, false, false, 1, Ear::pyin27},
        {"a line on a chords row", &melody(), false, true, true, 1, Ear::bp},
        {"a bass line", &melody(), true, false, true, 1, Ear::pyin27},
        {"silence", &quiet, false, false, true, 0, Ear::none},
        {"a silent bass", &quiet, true, false, true, 0, Ear::pyin27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> cancel {false};
        const Ears ears
            = hearEars(*c.sample, model(), c.withCrepe ? &crepe : nullptr, c.bass, c.chords, CalcSettings {}, cancel);
        EXPECT_TRUE(ears.heard);
        EXPECT_EQ(ears.verdict, c.verdict);
        EXPECT_EQ(ears.verdict, ears.hearing.voicing);
        EXPECT_EQ(ears.ear, c.ear);
        EXPECT_DOUBLE_EQ(ears.rate, kRate);
        EXPECT_DOUBLE_EQ(ears.seconds, c.sample->frames / kRate);
        EXPECT_EQ(ears.onsets.frames, c.sample->frames) << "onsets are always looked for";
        // Only the two pitch followers fill in a pitch curve. The silent bass counts as well: it
        // has no notes, yet its curve has frames.
        const bool line = c.ear == Ear::crepe || c.ear == Ear::pyin27;
        EXPECT_EQ(ears.pitch.f0.empty(), !line);
        // The two followers step at different hops, so these checks show that the curve really
        // came from the ear that is named.
        if (c.ear == Ear::crepe)
            EXPECT_DOUBLE_EQ(ears.pitch.hop, 0.01);
        if (c.ear == Ear::pyin27)
            EXPECT_NEAR(ears.pitch.hop, 0.011625, 1e-9);
    }
}

// The nine notes are the three triads of chords(). No pitch model is passed, since verdict 2 does
// not ask for one.
TEST(Ears, NotesAreKeptAsDecodedAndSummedUpInSeconds)
{
    std::atomic<bool> cancel {false};
    const Ears ears = hearEars(chords(), model(), nullptr, false, false, CalcSettings {}, cancel);
    ASSERT_TRUE(ears.heard);
    EXPECT_EQ(ears.notes.size(), 9u);
    EXPECT_FALSE(ears.hearing.beats);
    EXPECT_TRUE(ears.hearing.tonal);
    EXPECT_DOUBLE_EQ(ears.hearing.length, ears.seconds);
    EXPECT_FALSE(ears.onsets.onsetFrames.empty());
}

TEST(Ears, WhatIsNotHeard)
{
    std::atomic<bool> cancel {false};
    // Starts as true, so the first false shows that hearEars writes the report even when it gives
    // up early.
    bool failed = true;

    // A copy, because melody() is shared with the other tests.
    jorv::SampleData noRate = melody();
    noRate.sampleRate = 0.0f;
    EXPECT_FALSE(hearEars(noRate, model(), nullptr, false, false, CalcSettings {}, cancel, &failed).heard)
        << "a sample without a rate cannot be resampled";
    EXPECT_FALSE(failed);

    EXPECT_FALSE(hearEars(jorv::SampleData {}, model(), nullptr, false, false, CalcSettings {}, cancel, &failed).heard);
    EXPECT_FALSE(failed);

    cancel = true;
    EXPECT_FALSE(hearEars(melody(), model(), nullptr, false, false, CalcSettings {}, cancel, &failed).heard);
    EXPECT_FALSE(failed);
    // The flag must come down again, or the next call would count as cancelled and the failed run
    // would not be reported.
    cancel = false;

    BrokenModel broken;
    EXPECT_FALSE(hearEars(melody(), broken, nullptr, false, false, CalcSettings {}, cancel, &failed).heard);
    EXPECT_TRUE(failed) << "a failed note-model run may be tried again";

    // The model is the same and still fails, but now the flag rises during the run. The report was
    // true from the call before, so false here means it was cleared.
    broken.raise = &cancel;
    EXPECT_FALSE(hearEars(melody(), broken, nullptr, false, false, CalcSettings {}, cancel, &failed).heard);
    EXPECT_FALSE(failed) << "cancelled during the run";
    cancel = false;

    // The real note model hears a single line first, which is what leads on to the pitch model.
    // One call on the counter proves that the hearing was cut there and not earlier.
    FakeCrepe cancelling;
    cancelling.raise = &cancel;
    const Ears cut = hearEars(melody(), model(), &cancelling, false, false, CalcSettings {}, cancel, &failed);
    EXPECT_FALSE(cut.heard) << "a pitch model cancelled half way";
    EXPECT_EQ(cancelling.calls, 1);
    EXPECT_FALSE(failed);
}

// Unlike the cancelled run above, this one returns false with the flag still down, so the line
// goes to pYIN after one attempt and the sample counts as heard.
TEST(Ears, AFailedPitchModelLeavesTheLineToPyin)
{
    std::atomic<bool> cancel {false};
    FakeCrepe failing;
    failing.fail = true;
    const Ears ears = hearEars(melody(), model(), &failing, false, false, CalcSettings {}, cancel);
    EXPECT_TRUE(ears.heard);
    EXPECT_EQ(failing.calls, 1);
    EXPECT_EQ(ears.ear, Ear::pyin27);
    EXPECT_FALSE(ears.pitch.f0.empty());
}

TEST(Ears, EarNames)
{
    EXPECT_STREQ(earName(Ear::none), "none");
    EXPECT_STREQ(earName(Ear::bp), "bp");
    EXPECT_STREQ(earName(Ear::crepe), "crepe");
    EXPECT_STREQ(earName(Ear::pyin27), "pyin27");
    // Values outside the enum, on either side, must still give a printable name.
    EXPECT_STREQ(earName(static_cast<Ear>(7)), "none");
    EXPECT_STREQ(earName(static_cast<Ear>(-1)), "none");
}
