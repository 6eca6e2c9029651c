// Building a sample map from cleaned notes: file facts and rounded notes (held inside the
// sample), the tempo and the meter with its bars in that meter, key answers with and without
// the name's key weighed in, the name check, out-of-key shares, chords per bar and beat from
// the note model or implied by a single line, and one chord for a one-shot.
#include "jorv/harmony/BuildMap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jorv::harmony;

namespace {

// The trailing 0 is the note's fate. Kept notes carry 0, while the dropped notes built further
// down carry a letter there.
CalcNote note(double start, double length, int pitch, double amp = 0.8)
{
    return {start, length, pitch, amp, 0};
}

MapInfo info(const char* kind = "Loop")
{
    MapInfo i;
    i.id = "k1";
    i.name = "Loop.wav";
    i.path = "/x/Loop.wav";
    i.instrument = "keys/piano";
    i.sampleKind = kind;
    i.size = 2048;
    i.mtimeMs = 1700000000123;
    i.made = "2024-02-03T04:05:06Z";
    return i;
}

// The two sources are filled only when their value is present, so named(0) has neither a tempo nor
// a tempo source. The meter argument is run through meterOf, so tests pass a file name such as
// "Waltz_3_4.wav", not "3/4".
MapText named(int bpm, const char* root = "", const char* scale = "", const char* meter = "")
{
    MapText t;
    t.bpm = bpm;
    t.bpmFrom = bpm > 0 ? "filename" : "";
    t.keyRoot = root;
    t.keyScale = scale;
    t.keyFrom = *root != '\0' ? "filename" : "";
    t.meter = meterOf(meter);
    return t;
}

// Two bars at 120 BPM (4 s) of A minor then F, chords held over a bass, heard by the note model.
CalcResult chordsHeard()
{
    CalcResult r;
    r.ear = Ear::bp;
    r.verdict = 2;
    // Each chord spans its bar of four half-second beats and stops 0.05 s before the next bar, so
    // no beat hears notes of both chords. The pitches reduce to A A C E, then F A C F below.
    for (int p : {45, 57, 60, 64})
        r.notes.push_back(note(0.0, 1.95, p));
    for (int p : {41, 57, 60, 65})
        r.notes.push_back(note(2.0, 1.95, p));
    return r;
}

// The same two bars as a single line: an A minor arpeggio, then F.
CalcResult lineHeard(Ear ear = Ear::pyin27)
{
    CalcResult r;
    r.ear = ear;
    r.verdict = 1;
    // One tone starts on each half-second beat and ends before the next, so a beat holds a single
    // note and only the bar as a whole spells a triad.
    const int tones[] = {45, 57, 60, 64, 41, 57, 60, 65};
    for (int i = 0; i < 8; ++i)
        r.notes.push_back(note(i * 0.5, 0.45, tones[i]));
    return r;
}

} // namespace

TEST(BuildMap, FileFactsTempoAndRoundedNotes)
{
    CalcResult r = chordsHeard();
    // The start rounds to 4.0, which is also the rounded sample length, so no room is left and the
    // length must become 0.
    r.notes.push_back(note(3.9996, 0.25, 72, 0.456)); // runs past the sample's end
    r.notes[0].start = 0.00049;
    r.notes[0].amp = 0.125;
    // Only entries marked 'g' count as slides: two of these three, which is the 2 expected below.
    r.dropped = {{1.0, 0.1, 61, 0.5, 'g'}, {1.0, 0.1, 61, 0.5, 'a'}, {2.0, 0.1, 61, 0.5, 'g'}};
    // The counts become shares at three decimals: 1 of 3 gives 0.333, and 2 of 3 before slides
    // gives 0.667.
    r.outOfKey = 1;
    r.examined = 3;
    r.outOfKeyBeforeSlides = 2;
    r.examinedBeforeSlides = 3;
    // The length is slightly off on purpose. It must round to 4.0, and about 8.001 beats at 120
    // BPM must still count as 8 beats in 2 bars.
    const SampleMap m = buildMap(r, 4.00049, named(120), FiledBpm {}, info());
    EXPECT_EQ(m.id, "k1");
    EXPECT_EQ(m.name, "Loop.wav");
    EXPECT_EQ(m.path, "/x/Loop.wav");
    EXPECT_EQ(m.instrument, "keys/piano");
    EXPECT_EQ(m.sampleKind, "Loop");
    EXPECT_EQ(m.size, 2048);
    EXPECT_EQ(m.mtimeMs, 1700000000123);
    EXPECT_EQ(m.made, "2024-02-03T04:05:06Z");
    EXPECT_EQ(m.ear, Ear::bp);
    EXPECT_EQ(m.verdict, 2);
    EXPECT_DOUBLE_EQ(m.seconds, 4.0);
    EXPECT_EQ(m.tempo.bpm, 120.0);
    EXPECT_EQ(m.tempo.bars, 2);
    EXPECT_EQ(m.tempo.beats, 8);
    EXPECT_DOUBLE_EQ(m.outOfKey, 0.333);
    EXPECT_DOUBLE_EQ(m.outOfKeyBeforeSlides, 0.667);
    EXPECT_EQ(m.slides, 2);
    // Eight chord notes and the added one. The added note stays last, so the checks on index 8
    // rely on this size and order.
    ASSERT_EQ(m.notes.size(), 9u);
    EXPECT_DOUBLE_EQ(m.notes[0].start, 0.0);
    EXPECT_DOUBLE_EQ(m.notes[0].amp, 0.13) << "two decimals, halves up";
    EXPECT_DOUBLE_EQ(m.notes[8].start, 4.0);
    EXPECT_DOUBLE_EQ(m.notes[8].length, 0.0) << "held inside the sample";
    EXPECT_DOUBLE_EQ(m.notes[8].amp, 0.46);
    for (const CalcNote& n : m.notes) {
        EXPECT_EQ(n.fate, 0);
        EXPECT_LE(n.start + n.length, m.seconds);
    }
}

TEST(BuildMap, ChordsPerBarAndBeatFromTheNoteModel)
{
    const SampleMap m = buildMap(chordsHeard(), 4.0, named(120), FiledBpm {}, info());
    ASSERT_TRUE(m.key);
    EXPECT_EQ(m.key->mode.name, "A minor");
    EXPECT_FALSE(m.chord);
    ASSERT_EQ(m.bars.size(), 2u);
    const char* chords[] = {"Am", "F"};
    const char* numerals[] = {"i", "VI"};
    // Pitch classes of the lowest notes: 45 gives 9 and 41 gives 5.
    const int bass[] = {9, 5};
    for (std::size_t b = 0; b < 2; ++b) {
        const MapBar& bar = m.bars[b];
        EXPECT_EQ(bar.bar, static_cast<int>(b) + 1);
        EXPECT_EQ(bar.chord, chords[b]);
        EXPECT_EQ(bar.numeral, numerals[b]);
        EXPECT_EQ(bar.bass, bass[b]);
        EXPECT_FALSE(bar.implied);
        ASSERT_EQ(bar.beats.size(), 4u);
        double sum = 0.0;
        for (const MapBeat& beat : bar.beats) {
            EXPECT_EQ(beat.chord, chords[b]);
            ASSERT_TRUE(beat.rootP);
            // The root's weight may equal the chord's own but not fall below it.
            EXPECT_GE(*beat.rootP, beat.p);
            EXPECT_EQ(beat.notes.size(), 4u);
            sum += beat.p;
        }
        // A bar's weight is the mean of its four beats. A mean rounded to two decimals is off by
        // at most 0.005, which the tolerance just covers.
        EXPECT_NEAR(bar.p, 0.25 * sum, 0.0051);
    }
}

TEST(BuildMap, ASingleLineImpliesOneTriadABar)
{
    // Both ears must take the single-line path, so the same notes have to give the same triads
    // whichever of them heard the line.
    for (Ear ear : {Ear::pyin27, Ear::crepe}) {
        const SampleMap m = buildMap(lineHeard(ear), 4.0, named(120, "A", "minor"), FiledBpm {}, info());
        ASSERT_EQ(m.bars.size(), 2u);
        EXPECT_EQ(m.bars[0].chord, "Am");
        EXPECT_EQ(m.bars[1].chord, "F");
        for (const MapBar& bar : m.bars) {
            EXPECT_TRUE(bar.implied);
            for (const MapBeat& beat : bar.beats) {
                EXPECT_EQ(beat.chord, bar.chord) << "every beat carries the bar's triad";
                EXPECT_FALSE(beat.rootP) << "only the note model's chords have a root weight";
                EXPECT_EQ(beat.notes.size(), 1u);
            }
            EXPECT_GT(bar.p, 0.0);
            EXPECT_LE(bar.p, 1.0);
        }
    }

    // A silent second bar implies nothing, yet is marked implied.
    CalcResult r = lineHeard();
    // The four notes left end at 1.95 s, before bar 2 starts at 2.0 s. The sample is still 4 s
    // long, so the second bar exists without notes.
    r.notes.resize(4);
    const SampleMap m = buildMap(r, 4.0, named(120, "A", "minor"), FiledBpm {}, info());
    ASSERT_EQ(m.bars.size(), 2u);
    EXPECT_EQ(m.bars[1].chord, "N.C.");
    EXPECT_EQ(m.bars[1].root, -1);
    EXPECT_TRUE(m.bars[1].implied);
    EXPECT_EQ(m.bars[1].beats.at(0).root, -1);
}

TEST(BuildMap, WithoutANameKeyTheAnswersAreTheNotesOwn)
{
    const SampleMap m = buildMap(chordsHeard(), 4.0, named(120), FiledBpm {}, info());
    ASSERT_TRUE(m.key);
    EXPECT_FALSE(m.key->named);
    EXPECT_TRUE(m.key->says.empty());
    // With no named key there is nothing to measure, so the value is absent rather than 0.
    EXPECT_FALSE(m.key->notesGiveIt);
    EXPECT_FALSE(m.disagree);
    EXPECT_EQ(m.key->set.name, m.key->notesOnlySet.name);
    // Compared exactly: without a name to weigh, both answers must carry the same number, not
    // merely a close one.
    EXPECT_EQ(m.key->set.p, m.key->notesOnlySet.p);
    EXPECT_EQ(m.key->home.name, m.key->notesOnlyHome.name);
    EXPECT_EQ(m.key->mode.name, m.key->notesOnlyMode.name);
    EXPECT_EQ(m.key->mode.p, m.key->notesOnlyMode.p);
    // The notes-only answers leave id and pitch class unset, so they can be compared by name and
    // weight only.
    EXPECT_TRUE(m.key->notesOnlySet.id.empty());
    EXPECT_EQ(m.key->notesOnlyHome.pc, -1);
    EXPECT_EQ(m.key->modeWord, m.key->mode.id);
    EXPECT_EQ(m.key->modeWord, "minor");
    EXPECT_EQ(m.key->tonic, 9);
}

TEST(BuildMap, TheNamesKeyWeighsIn)
{
    // The notes alone lean to A minor; a name stating C major turns the answer.
    const SampleMap c = buildMap(chordsHeard(), 4.0, named(120, "C", "major"), FiledBpm {}, info());
    ASSERT_TRUE(c.key);
    EXPECT_EQ(c.key->home.pc, 0);
    // Either mode passes because the notes hold only A, C, E and F. The two scales on C differ in
    // B against A#, and neither is heard.
    EXPECT_TRUE(c.key->modeWord == "major" || c.key->modeWord == "mixolydian") << c.key->modeWord;
    EXPECT_EQ(c.key->notesOnlyMode.name, "A minor");
    EXPECT_TRUE(c.key->named);
    EXPECT_EQ(c.key->says, "C major");
    EXPECT_EQ(c.key->from, "filename");
    ASSERT_TRUE(c.key->notesGiveIt);
    // The same Am chord is "i" when the answer is A minor, as in the chord test above.
    EXPECT_EQ(c.bars.at(0).numeral, "vi") << "numerals follow the answer";

    // Without a scale word only the tonic is weighed.
    const SampleMap a = buildMap(chordsHeard(), 4.0, named(120, "A"), FiledBpm {}, info());
    EXPECT_EQ(a.key->says, "A");
    EXPECT_EQ(a.key->home.pc, 9);

    // Flats are spelled as sharps.
    EXPECT_EQ(buildMap(chordsHeard(), 4.0, named(120, "Bb", "minor"), FiledBpm {}, info()).key->says, "A# minor");
}

TEST(BuildMap, TheNameCheckFlagsAKeyTheNotesDoNotGive)
{
    // Of the heard pitch classes 9, 0, 4 and 5, only 5 belongs to F# major, so the notes give that
    // key almost no weight.
    const SampleMap wrong = buildMap(chordsHeard(), 4.0, named(120, "F#", "major"), FiledBpm {}, info());
    EXPECT_TRUE(wrong.disagree);
    ASSERT_TRUE(wrong.key->notesGiveIt);
    EXPECT_LT(*wrong.key->notesGiveIt, 0.1);
    EXPECT_FALSE(buildMap(chordsHeard(), 4.0, named(120, "A", "minor"), FiledBpm {}, info()).disagree);
}

TEST(BuildMap, MetersOtherThanFourFour)
{
    const SampleMap sixEight = buildMap(chordsHeard(), 4.0, named(120, "", "", "Keys_6_8.wav"), FiledBpm {}, info());
    EXPECT_EQ(sixEight.meter, (Meter {"6/8", 6, 8}));
    // The meter itself is reported, but for 6/8 no bar count in that meter is given.
    EXPECT_FALSE(sixEight.tempo.barsInMeter);

    const SampleMap threeFour = buildMap(chordsHeard(), 4.0, named(120, "", "", "Waltz_3_4.wav"), FiledBpm {}, info());
    ASSERT_TRUE(threeFour.tempo.barsInMeter);
    // 4 s at 120 BPM are 8 beats, and 8 / 3 is 2.667 at three decimals.
    EXPECT_DOUBLE_EQ(*threeFour.tempo.barsInMeter, 2.667);

    // The count needs a loop with a tempo. A one-shot has no bars, and the next case has no BPM to
    // derive beats from.
    EXPECT_FALSE(buildMap(chordsHeard(), 4.0, named(120, "", "", "Waltz_3_4.wav"), FiledBpm {}, info("OneShot"))
                     .tempo.barsInMeter);
    EXPECT_FALSE(
        buildMap(chordsHeard(), 4.0, named(0, "", "", "Waltz_3_4.wav"), FiledBpm {}, info()).tempo.barsInMeter);
    EXPECT_FALSE(buildMap(chordsHeard(), 4.0, named(120), FiledBpm {}, info()).meter);
}

TEST(BuildMap, AOneShotGetsOneChordOrNone)
{
    CalcResult r = chordsHeard();
    // Only the A minor chord is kept, so the single answer cannot be blurred by the F.
    r.notes.resize(4);
    const SampleMap m = buildMap(r, 2.0, named(120), FiledBpm {}, info("OneShot"));
    EXPECT_TRUE(m.bars.empty());
    ASSERT_TRUE(m.chord);
    EXPECT_EQ(m.chord->chord, "Am");
    EXPECT_EQ(m.chord->bass, 9);
    EXPECT_EQ(m.chord->numeral, "i");
    EXPECT_EQ(m.chord->notes, (std::vector<std::int32_t> {45, 57, 60, 64}));
    // The root weight stays absent here even though the note model heard the chord, unlike in the
    // beats of a loop.
    EXPECT_FALSE(m.chord->rootP);
    // At 120 BPM these 2 s would fill one bar, but a one-shot counts none.
    EXPECT_EQ(m.tempo.bars, 0);

    const SampleMap line = buildMap(lineHeard(), 2.0, named(120), FiledBpm {}, info("OneShot"));
    EXPECT_TRUE(line.bars.empty());
    // A triad is implied per bar only, so a single line without bars gets no chord at all.
    EXPECT_FALSE(line.chord);
    EXPECT_TRUE(line.key) << "the key is still read";

    const SampleMap noTempo = buildMap(chordsHeard(), 4.0, named(0), FiledBpm {}, info());
    EXPECT_TRUE(noTempo.bars.empty()) << "a loop without a tempo has no bars";
    EXPECT_TRUE(noTempo.chord);
}

TEST(BuildMap, NoNotesNoKeyNoBars)
{
    CalcResult r;
    r.ear = Ear::none;
    const SampleMap m = buildMap(r, 4.0, named(120, "A", "minor", "Loop_6_8.wav"), FiledBpm {}, info());
    // The name states A minor, yet a named key only weighs on notes and cannot stand in for them.
    // Meter and tempo need no notes and survive.
    EXPECT_FALSE(m.key);
    EXPECT_TRUE(m.bars.empty());
    EXPECT_FALSE(m.chord);
    EXPECT_TRUE(m.meter);
    EXPECT_EQ(m.tempo.bars, 2);
    // With a count of zero the share must be 0, not the NaN of 0 / 0.
    EXPECT_EQ(m.outOfKey, 0.0) << "nothing examined";
    EXPECT_EQ(m.outOfKeyBeforeSlides, 0.0);
    EXPECT_FALSE(m.disagree);
}

TEST(BuildMap, TheRowsTempoWhenTheNameHasNone)
{
    // The name has no BPM, so the filed one is used and its source gets the prefix "tags:". The
    // 120 then gives 8 beats, hence two bars.
    const SampleMap m = buildMap(chordsHeard(), 4.0, named(0), FiledBpm {120, "user"}, info());
    EXPECT_EQ(m.tempo.from, "tags:user");
    EXPECT_EQ(m.bars.size(), 2u);
}
