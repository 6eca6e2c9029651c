// The clean-up of heard notes: pitch lines become notes (short unvoiced stretches bridged,
// the pitch a note settles on in its second half), slides, re-hits and ghosts are folded
// into the notes they belong to, short notes vanish, onsets become attacks that notes snap
// to, passing notes of a line are absorbed in the name's key, notes outside that key are
// counted (accented long notes on the beat excused) or dropped, and loudness is measured in
// the audio. Every removed note is kept with the letter of the step that removed it.
#include "jorv/harmony/CalcNotes.h"
#include "jorv/state/engine/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace jorv::harmony;

namespace {

// Runs calcNotes on hearings made by hand and checks which notes survive, which are dropped and
// why. Input comes in two kinds: line draws a pitch track that lineEars wraps, and modelEars takes
// finished notes; onsetAt adds strokes to either, and inKey supplies the key a file name would
// state. The kind matters, because some clean-up steps act on a pitch line only. Results are
// compared through pitches and fates, while the tests on detail call a single step directly with
// no clean-up around it.
constexpr double kRate = 44100.0;

float hzOf(double midi)
{
    // Equal temperament from A4: 69 gives 440 Hz and 81, twelve semitones up, gives 880. Fractions
    // are allowed, which the scoop test needs.
    return static_cast<float>(440.0 * std::exp2((midi - 69.0) / 12.0));
}

// A pitch line at a 10 ms hop: runs of voiced frames (MIDI pitch, frames) and unvoiced gaps
// (pitch 0).
PitchTrack line(const std::vector<std::pair<double, int>>& runs, double hop = 0.01)
{
    PitchTrack t;
    t.hop = hop;
    for (const auto& [pitch, frames] : runs) {
        for (int i = 0; i < frames; ++i) {
            // An unvoiced frame has both frequency and confidence at zero, so it counts as silence
            // by either measure.
            t.f0.push_back(pitch > 0 ? hzOf(pitch) : 0.0f);
            t.confidence.push_back(pitch > 0 ? 0.9f : 0.0f);
        }
    }
    return t;
}

Ears lineEars(const PitchTrack& track, Ear ear = Ear::crepe)
{
    Ears e;
    e.heard = true;
    e.ear = ear;
    e.verdict = 1;
    e.pitch = track;
    e.rate = kRate;
    // Half a second is added after the last frame so that the audio outlasts the line.
    e.seconds = static_cast<double>(track.f0.size()) * track.hop + 0.5;
    return e;
}

Ears modelEars(const std::vector<NoteEvent>& notes, double seconds = 4.0)
{
    Ears e;
    e.heard = true;
    e.ear = Ear::bp;
    e.verdict = 2;
    e.notes = notes;
    e.rate = kRate;
    e.seconds = seconds;
    return e;
}

// An onset whose transient lands at `seconds`.
void onsetAt(Ears& e, double seconds, float strength = 1.0f)
{
    // An onset is stored 512 frames, about 12 ms, ahead of its transient, so that amount is taken
    // off here. An onset at 0 therefore has a negative frame number. Rounding to a whole frame
    // shifts the time by at most half a sample, well inside the 1e-4 the snapping test allows.
    e.onsets.onsetFrames.push_back(static_cast<std::int32_t>(std::lround(seconds * kRate)) - 512);
    e.onsets.strengths.push_back(strength);
}

std::vector<int> pitches(const std::vector<CalcNote>& notes)
{
    std::vector<int> p;
    for (const CalcNote& n : notes)
        p.push_back(n.pitch);
    return p;
}

std::string fates(const std::vector<CalcNote>& notes)
{
    std::string f;
    // Meant for dropped notes. Kept ones have fate 0 and would add null characters to the string.
    for (const CalcNote& n : notes)
        f += n.fate;
    return f;
}

CalcText inKey(const char* root, const char* scale, int bpm = 0)
{
    MapText t;
    t.keyRoot = root;
    t.keyScale = scale;
    t.keyFrom = "filename";
    CalcText c;
    // A tempo of 0 means there is no beat grid, so no note can be excused for falling on a beat.
    c.bpm = bpm;
    c.scale = scaleSet(root, scale);
    c.nameKey = nameKey(t);
    return c;
}

} // namespace

TEST(CalcNotes, LinesBridgeUpToThreeUnvoicedFrames)
{
    const CalcSettings s;
    const std::vector<CalcNote> bridged = detail::lineNotes(line({{60, 10}, {0, 3}, {60, 10}}), s);
    ASSERT_EQ(bridged.size(), 1u);
    EXPECT_DOUBLE_EQ(bridged[0].start, 0.0);
    // 10 voiced, 3 bridged and 10 voiced frames of 10 ms make one note of 0.23 s.
    EXPECT_NEAR(bridged[0].length, 0.23, 1e-12);
    EXPECT_EQ(bridged[0].pitch, 60);
    EXPECT_NEAR(bridged[0].amp, 0.9, 1e-6) << "the frames' mean confidence";

    const std::vector<CalcNote> split = detail::lineNotes(line({{60, 10}, {0, 4}, {60, 10}}), s);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_NEAR(split[0].length, 0.1, 1e-12) << "bridged frames do not lengthen a note";
    // The second note begins after 14 frames. One unvoiced frame more than in the case above is
    // enough to split the note.
    EXPECT_NEAR(split[1].start, 0.14, 1e-12);

    PitchTrack offset = line({{0, 2}, {62, 5}, {65, 5}});
    offset.offset = 0.023;
    const std::vector<CalcNote> jump = detail::lineNotes(offset, s);
    ASSERT_EQ(jump.size(), 2u) << "a jump past the drift opens a new note";
    // Two unvoiced frames are 0.02 s, and the track's own offset of 0.023 s is added to every
    // time.
    EXPECT_NEAR(jump[0].start, 0.043, 1e-12);
    EXPECT_EQ(pitches(jump), (std::vector<int> {62, 65}));

    PitchTrack unsure = line({{60, 10}});
    unsure.confidence.assign(10, 0.4f);
    EXPECT_TRUE(detail::lineNotes(unsure, s).empty()) << "below the line confidence";
    EXPECT_TRUE(detail::lineNotes(PitchTrack {}, s).empty());
}

TEST(CalcNotes, ALineNoteTakesThePitchOfItsSecondHalf)
{
    // A scoop from 59.4 up to 60: the note opens on 59 and settles on 60.
    PitchTrack t;
    t.hop = 0.01;
    // Six scoop frames and thirty steady ones make 36, so the second half starts at frame 18, well
    // past the scoop, and holds nothing but 60.
    for (double p : {59.4, 59.5, 59.6, 59.7, 59.8, 59.9})
        t.f0.push_back(hzOf(p));
    for (int i = 0; i < 30; ++i)
        t.f0.push_back(hzOf(60.0));
    t.confidence.assign(t.f0.size(), 0.9f);
    CalcSettings s;
    s.loudnessFromAudio = false;
    const CalcResult r = calcNotes(lineEars(t), nullptr, CalcText {}, s);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].pitch, 60);
    s.repitchLines = false;
    // Without the second look the note keeps the pitch it opened on, 59.4 rounded to 59.
    EXPECT_EQ(calcNotes(lineEars(t), nullptr, CalcText {}, s).notes.at(0).pitch, 59);
}

TEST(CalcNotes, SlidesFoldIntoTheNoteTheyRunInto)
{
    // 0.1 s, then 0.02 s later a note two semitones up.
    const CalcResult model
        = calcNotes(modelEars({{0.0, 0.1, 60, 0.8f}, {0.12, 0.5, 62, 0.8f}}), nullptr, CalcText {}, CalcSettings {});
    EXPECT_EQ(pitches(model.notes), (std::vector<int> {60, 62})) << "not for the note model's notes";
    EXPECT_TRUE(model.dropped.empty());

    // The same timing as the model's notes above, now as a pitch line. The slide gives its start
    // to the note it runs into, which then spans all 62 frames, and is itself recorded with the
    // letter c.
    const CalcResult crepe = calcNotes(lineEars(line({{60, 10}, {0, 2}, {62, 50}})), nullptr, CalcText {}, {});
    ASSERT_EQ(crepe.notes.size(), 1u);
    EXPECT_EQ(crepe.notes[0].pitch, 62);
    EXPECT_DOUBLE_EQ(crepe.notes[0].start, 0.0);
    EXPECT_NEAR(crepe.notes[0].start + crepe.notes[0].length, 0.62, 1e-12) << "it keeps its end";
    EXPECT_EQ(fates(crepe.dropped), "c");
    EXPECT_EQ(crepe.dropped[0].pitch, 60);

    // A following note with a stroke of its own, away from the slide's attack, is no slide.
    Ears struck = lineEars(line({{60, 10}, {0, 2}, {62, 50}}));
    onsetAt(struck, 0.0);
    // The target note starts at frame 12, so this stroke falls exactly on it and marks it as
    // played separately.
    onsetAt(struck, 0.12);
    const CalcResult kept = calcNotes(struck, nullptr, CalcText {}, CalcSettings {});
    EXPECT_EQ(pitches(kept.notes), (std::vector<int> {60, 62}));
}

TEST(CalcNotes, ReHitsWithoutAStrokeOfTheirOwnMerge)
{
    CalcSettings s;
    const CalcResult merged
        = calcNotes(modelEars({{0.0, 0.08, 60, 0.8f}, {0.1, 0.3, 60, 0.8f}}), nullptr, CalcText {}, s);
    ASSERT_EQ(merged.notes.size(), 1u);
    EXPECT_DOUBLE_EQ(merged.notes[0].start, 0.0);
    // The merged note runs from the first start to the second end, 0.1 + 0.3 = 0.4, with the gap
    // included.
    EXPECT_DOUBLE_EQ(merged.notes[0].length, 0.4);
    EXPECT_EQ(fates(merged.dropped), "a");

    Ears struck = modelEars({{0.0, 0.15, 60, 0.8f}, {0.2, 0.3, 60, 0.8f}});
    // The stroke comes 0.2 s after the first note began and keeps the two apart. In the next case
    // it comes after 0.1 s and does not.
    onsetAt(struck, 0.2);
    EXPECT_EQ(calcNotes(struck, nullptr, CalcText {}, s).notes.size(), 2u) << "a clear second stroke";

    Ears close = modelEars({{0.0, 0.08, 60, 0.8f}, {0.1, 0.3, 60, 0.8f}});
    onsetAt(close, 0.1);
    EXPECT_EQ(calcNotes(close, nullptr, CalcText {}, s).notes.size(), 1u) << "struck again too soon";

    // The first note ends at 0.1 and the next starts at 0.3, so the gap is 0.2 s.
    EXPECT_EQ(
        calcNotes(modelEars({{0.0, 0.1, 60, 0.8f}, {0.3, 0.3, 60, 0.8f}}), nullptr, CalcText {}, s).notes.size(), 2u)
        << "a gap past 0.15 s";
    s.rehitMerge = false;
    // Both notes remain, which also shows that 0.08 s is long enough to survive the removal of
    // short notes.
    EXPECT_EQ(
        calcNotes(modelEars({{0.0, 0.08, 60, 0.8f}, {0.1, 0.3, 60, 0.8f}}), nullptr, CalcText {}, s).notes.size(), 2u);
}

TEST(CalcNotes, GhostsAnOctaveFromALouderNoteGo)
{
    // The 60 lies an octave below the 72, starts with it and has a third of its strength, so it is
    // taken for an echo of the louder note and recorded with b.
    const CalcResult ghost
        = calcNotes(modelEars({{0.0, 1.0, 72, 0.9f}, {0.0, 0.6, 60, 0.3f}}), nullptr, CalcText {}, CalcSettings {});
    EXPECT_EQ(pitches(ghost.notes), (std::vector<int> {72}));
    EXPECT_EQ(fates(ghost.dropped), "b");

    // The added 65 stands 5 semitones above the 60 and makes it a plausible chord note, so it
    // stays although the louder octave is still there.
    const CalcResult guarded = calcNotes(modelEars({{0.0, 1.0, 72, 0.9f}, {0.0, 0.6, 60, 0.3f}, {0.0, 0.6, 65, 0.5f}}),
        nullptr, CalcText {}, CalcSettings {});
    EXPECT_EQ(pitches(guarded.notes), (std::vector<int> {60, 65, 72})) << "a fourth above covers it";

    CalcSettings off;
    off.ghostDrop = false;
    EXPECT_EQ(
        calcNotes(modelEars({{0.0, 1.0, 72, 0.9f}, {0.0, 0.6, 60, 0.3f}}), nullptr, CalcText {}, off).notes.size(), 2u);

    // With transients, a ghost struck on its own (not with its partner) stays.
    Ears own = modelEars({{0.0, 1.0, 72, 0.9f}, {0.3, 0.6, 60, 0.3f}});
    onsetAt(own, 0.0);
    onsetAt(own, 0.3);
    EXPECT_EQ(calcNotes(own, nullptr, CalcText {}, CalcSettings {}).notes.size(), 2u);
}

TEST(CalcNotes, ShortNotesVanishWithoutARecord)
{
    const CalcResult r
        = calcNotes(modelEars({{0.0, 0.05, 60, 0.8f}, {1.0, 0.5, 64, 0.8f}}), nullptr, CalcText {}, CalcSettings {});
    EXPECT_EQ(pitches(r.notes), (std::vector<int> {64}));
    // Unlike the other removals tested here, this one leaves no entry, so kept and dropped notes
    // together need not add up to what was heard.
    EXPECT_TRUE(r.dropped.empty());
}

TEST(CalcNotes, NotesSnapToTheirAttacks)
{
    // The first note starts 0.02 s behind its stroke. The second has no stroke near it and must
    // stay where it is.
    Ears e = modelEars({{0.52, 0.5, 60, 0.8f}, {2.0, 0.5, 64, 0.8f}});
    onsetAt(e, 0.5, 0.9f);
    onsetAt(e, 1.0, 0.05f); // under the floor: no transient
    CalcSettings s;
    const CalcResult r = calcNotes(e, nullptr, CalcText {}, s);
    ASSERT_EQ(r.transients.size(), 1u);
    EXPECT_NEAR(r.transients[0].time, 0.5, 1e-4);
    EXPECT_NEAR(r.notes[0].start, r.transients[0].time, 1e-12);
    // Only the start moves: the note grows from 0.5 s to 0.52 s, so its end remains at 1.02.
    EXPECT_NEAR(r.notes[0].start + r.notes[0].length, 1.02, 1e-12) << "it keeps its end";
    EXPECT_DOUBLE_EQ(r.notes[1].start, 2.0);
    s.snapToOnsets = false;
    EXPECT_DOUBLE_EQ(calcNotes(e, nullptr, CalcText {}, s).notes[0].start, 0.52);
}

TEST(CalcNotes, PassingNotesOfALineAreAbsorbedInTheNamesKey)
{
    // C, F, then E, F#, E (the F# short and unstruck), then C again, in C major.
    const PitchTrack track
        = line({{60, 40}, {0, 2}, {65, 40}, {0, 2}, {64, 30}, {0, 1}, {66, 20}, {0, 2}, {64, 30}, {0, 2}, {60, 40}});
    const CalcResult r = calcNotes(lineEars(track), nullptr, inKey("C", "major"), CalcSettings {});
    EXPECT_FALSE(r.disagree);
    // The two E's remain separate notes although the F# between them is gone and only 0.02 s is
    // left between them.
    EXPECT_EQ(pitches(r.notes), (std::vector<int> {60, 65, 64, 64, 60}));
    EXPECT_EQ(fates(r.dropped), "g");
    EXPECT_EQ(r.dropped[0].pitch, 66);
    EXPECT_NEAR(r.notes[2].start + r.notes[2].length, 1.35, 1e-9) << "the E before takes it over";
    // The counts are taken before and after absorption: 1 of 6 notes lies outside at first, 0 of 5
    // afterwards.
    EXPECT_EQ(r.outOfKeyBeforeSlides, 1);
    EXPECT_EQ(r.examinedBeforeSlides, 6);
    EXPECT_EQ(r.outOfKey, 0);
    EXPECT_EQ(r.examined, 5);

    // F is in C major: nothing to absorb.
    const PitchTrack inScale
        = line({{60, 40}, {0, 2}, {65, 40}, {0, 2}, {64, 30}, {0, 1}, {65, 20}, {0, 2}, {64, 30}, {0, 2}, {60, 40}});
    // Same rhythm, but the passing note is an F. Length and position alone must not get a note
    // absorbed; it also has to be outside the key.
    const CalcResult same = calcNotes(lineEars(inScale), nullptr, inKey("C", "major"), CalcSettings {});
    EXPECT_EQ(pitches(same.notes), (std::vector<int> {60, 65, 64, 65, 64, 60}));
    EXPECT_TRUE(same.dropped.empty());

    // Only for the pitch model's line, only with a key in the name.
    EXPECT_TRUE(calcNotes(lineEars(track, Ear::pyin27), nullptr, inKey("C", "major"), {}).dropped.empty());
    EXPECT_TRUE(calcNotes(lineEars(track), nullptr, CalcText {}, CalcSettings {}).dropped.empty());
}

TEST(CalcNotes, TheNamesKeyIsCheckedAndCounted)
{
    // A line in A minor, named F# minor: the notes alone give F# minor almost nothing.
    const PitchTrack track = line({{57, 40}, {0, 2}, {60, 40}, {0, 2}, {64, 40}, {0, 2}, {57, 40}});
    const CalcResult r = calcNotes(lineEars(track), nullptr, inKey("F#", "minor"), CalcSettings {});
    ASSERT_TRUE(r.notesGiveIt);
    EXPECT_LT(*r.notesGiveIt, 0.1);
    EXPECT_TRUE(r.disagree);
    EXPECT_EQ(r.outOfKey, 1) << "C is not in F# minor";
    EXPECT_EQ(r.examined, 4);

    const CalcResult right = calcNotes(lineEars(track), nullptr, inKey("A", "minor"), CalcSettings {});
    ASSERT_TRUE(right.notesGiveIt);
    EXPECT_GT(*right.notesGiveIt, 0.5);
    EXPECT_FALSE(right.disagree);
    EXPECT_EQ(right.outOfKey, 0);

    const CalcResult unnamed = calcNotes(lineEars(track), nullptr, CalcText {}, CalcSettings {});
    // Without a key in the name there is nothing to confirm or contradict, so the answer is empty
    // and not zero. The notes are still examined.
    EXPECT_FALSE(unnamed.notesGiveIt);
    EXPECT_FALSE(unnamed.disagree);
    EXPECT_EQ(unnamed.outOfKey, 0);
    EXPECT_EQ(unnamed.examined, 4);
}

TEST(CalcNotes, NotesOutsideTheKeyAreDroppedWhenAsked)
{
    CalcSettings s;
    s.dropOutside = true;
    // The 70 is an A#, the one note here outside C major. The text has no tempo, so the accent
    // rule cannot excuse it.
    const CalcResult r = calcNotes(modelEars({{0.0, 0.5, 60, 0.8f}, {0.5, 0.5, 64, 0.8f}, {1.0, 0.5, 70, 0.8f},
                                       {1.5, 0.5, 67, 0.8f}, {2.0, 1.0, 60, 0.8f}}),
        nullptr, inKey("C", "major"), s);
    EXPECT_EQ(pitches(r.notes), (std::vector<int> {60, 64, 67, 60}));
    EXPECT_EQ(fates(r.dropped), "d");
    // The count describes what was heard, so it still includes a note that is no longer in the
    // list.
    EXPECT_EQ(r.outOfKey, 1) << "counted before they go";
    EXPECT_FALSE(r.disagree) << "C mixolydian counts for the C major the name states";
}

TEST(CalcNotes, AccentedLongNotesOnTheBeatAreExcused)
{
    const CalcSettings s;
    const std::array<int, 7> cMajor = *scaleSet("C", "major");
    const std::vector<Transient> strong = {{1.0, 0.8}};
    const std::vector<Transient> weak = {{1.0, 0.2}};
    // At 120 BPM a beat lasts 0.5 s, so 1.0 s falls on a beat and 0.6 s is well over half a beat.
    // The F# is put first although it starts later, because outsideKey answers with indexes into
    // the list as given.
    const std::vector<CalcNote> fSharp = {{1.0, 0.6, 66, 0.8, 0}, {0.0, 0.5, 60, 0.8, 0}};
    EXPECT_TRUE(detail::outsideKey(fSharp, strong, cMajor, 120, s).empty()) << "struck hard, on the beat, long";
    // The same note with a stroke of 0.2 in place of 0.8. Each case from here on takes away one
    // condition, and losing one is enough to be counted as outside.
    EXPECT_EQ(detail::outsideKey(fSharp, weak, cMajor, 120, s), (std::vector<std::size_t> {0}));
    EXPECT_EQ(detail::outsideKey(fSharp, strong, cMajor, 0, s), (std::vector<std::size_t> {0})) << "no beat grid";
    EXPECT_EQ(detail::outsideKey({{1.0, 0.2, 66, 0.8, 0}}, strong, cMajor, 120, s), (std::vector<std::size_t> {0}))
        << "shorter than half a beat";
    // 1.1 s is 2.2 beats, too far from a whole beat.
    EXPECT_EQ(detail::outsideKey({{1.1, 0.6, 66, 0.8, 0}}, strong, cMajor, 120, s), (std::vector<std::size_t> {0}))
        << "off the beat";
    EXPECT_TRUE(detail::outsideKey(fSharp, strong, std::nullopt, 120, s).empty()) << "no key, nothing outside it";
}

TEST(CalcNotes, LoudnessIsMeasuredInTheAudio)
{
    jorv::SampleData sample;
    sample.sampleRate = static_cast<float>(kRate);
    sample.frames = static_cast<std::int32_t>(2 * kRate);
    sample.left.assign(static_cast<std::size_t>(sample.frames), 0.0f);
    // Two blocks of constant level, 0.8 up to 0.5 s and 0.2 from 1.0 s to 1.5 s, with silence
    // elsewhere. Each of the first two notes lies inside a block, so its measured level is exact.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRate / 2); ++i)
        sample.left[i] = 0.8f;
    for (std::size_t i = static_cast<std::size_t>(kRate); i < static_cast<std::size_t>(kRate * 1.5); ++i)
        sample.left[i] = 0.2f;
    sample.right = sample.left;
    // The notes come in with equal strength, so any difference in the result stems from the audio.
    // The last one starts at 2.5 s, beyond the 2 s of sound.
    const Ears e
        = modelEars({{0.0, 0.4, 60, 0.5f}, {1.0, 0.4, 64, 0.5f}, {1.6, 0.3, 67, 0.5f}, {2.5, 0.3, 69, 0.5f}}, 2.0);
    const CalcResult r = calcNotes(e, &sample, CalcText {}, CalcSettings {});
    ASSERT_EQ(r.notes.size(), 4u);
    // Levels are relative to the loudest note, which becomes 1. The second has 0.2 / 0.8 = 0.25 of
    // that, and the square root lifts it to 0.5.
    EXPECT_DOUBLE_EQ(r.notes[0].amp, 1.0);
    EXPECT_NEAR(r.notes[1].amp, 0.5, 1e-6) << "the square root of a quarter";
    EXPECT_DOUBLE_EQ(r.notes[2].amp, 0.02) << "silence is held at the floor";
    EXPECT_DOUBLE_EQ(r.notes[3].amp, 0.02) << "past the end";
    EXPECT_DOUBLE_EQ(calcNotes(e, nullptr, CalcText {}, CalcSettings {}).notes[1].amp, 0.5) << "no sample, no measure";
}

TEST(CalcNotes, NoEarNoNotes)
{
    // A note is present on purpose: with no ear chosen, it must be ignored and not cleaned up.
    Ears e = modelEars({{0.0, 1.0, 60, 0.8f}});
    e.ear = Ear::none;
    e.verdict = 0;
    const CalcResult r = calcNotes(e, nullptr, inKey("C", "major"), CalcSettings {});
    EXPECT_EQ(r.ear, Ear::none);
    EXPECT_EQ(r.verdict, 0);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(r.transients.empty());
    EXPECT_EQ(r.examined, 0);

    const CalcResult empty = calcNotes(modelEars({}), nullptr, inKey("C", "major"), CalcSettings {});
    EXPECT_TRUE(empty.notes.empty());
    // A stated key cannot be weighed against an empty list, so the answer stays empty here too.
    EXPECT_FALSE(empty.notesGiveIt);
    EXPECT_EQ(empty.outOfKey, 0);
}

TEST(CalcNotes, NotesComeOutByStartThenPitch)
{
    // The input is in reverse order on both counts. Notes that start together are sorted from low
    // to high, so chords are listed the same way whatever order the ear reports.
    const CalcResult r = calcNotes(modelEars({{1.0, 0.5, 67, 0.8f}, {0.0, 1.0, 64, 0.8f}, {0.0, 1.0, 60, 0.8f}}),
        nullptr, CalcText {}, CalcSettings {});
    EXPECT_EQ(pitches(r.notes), (std::vector<int> {60, 64, 67}));
    for (const CalcNote& n : r.notes)
        EXPECT_EQ(n.fate, 0);
}
