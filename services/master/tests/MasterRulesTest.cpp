// The master section's plain rules: who may lead (with the refusal reasons) and who follows,
// the anchor a master's voicing gives, the master's region (tempo, length and pitch shift of
// loops, varispeed loops and note parts), pitch moves that keep octave, seat and fraction,
// one bar of a chord track and a part cut to it, the chord-track and rhythm comparisons and
// their log texts, each checked against worked figures.
#include "services/master/MasterRules.h"
#include "services/master/BarSlice.h"
#include "services/master/LeaderWalk.h"

#include "app/Diagnostics.h"
#include "jorv/harmony/DegreeReadBack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace jorv::ui::master {
namespace {

// An argument passed as nullopt leaves its tag unset, so a case can tell a missing root from a
// stated one. What is given is set at full confidence, 1.
library::SampleTags mrTags(std::optional<int> instrument, std::optional<std::string> root)
{
    library::SampleTags t;
    if (instrument)
        t.instrument.set(*instrument, 1.0f, library::Source::Filename);
    if (root)
        t.root.set(*root, 1.0f, library::Source::Filename);
    return t;
}

// A root of -1 makes a span without a chord, printed as N.C. by the log texts below, and a bass of
// -1 means that no separate bass note is named.
harmony::ChordSpan mrSpan(double start, double length, int root, std::string quality = "M", int bass = -1)
{
    harmony::ChordSpan s;
    s.start = start;
    s.length = length;
    s.root = root;
    s.quality = std::move(quality);
    s.bass = bass;
    return s;
}

// Only tonic and mode of the key are set. Its confidence and source keep their defaults, so two
// tracks built here differ just by what the test passes in.
harmony::ChordTrack mrTrack(double length, std::vector<harmony::ChordSpan> spans, int tonic = 0, int minor = 0)
{
    harmony::ChordTrack t;
    t.length = length;
    t.spans = std::move(spans);
    t.key.tonic = tonic;
    t.key.minor = minor;
    return t;
}

TEST(MasterPlayers, WhoMayLeadAndWhoFollows)
{
    struct Lead {
        const char* name;
        int mode;
        int family;
        bool hasSample;
        int reason;
    };
    // The reasons have an order: a slice gives 1 whether it holds a sample or not, so the slice
    // check comes before the empty check that gives 2. The kit is refused as drums by its mode
    // although its family here is 5, and the loop by its family, 2. A reason of -1 means the
    // player may lead.
    for (const Lead& c : std::vector<Lead> {
             {"a synth, even empty", kSynth, 0, false, -1},
             {"a kit", kKit, 5, true, 0},
             {"a drum-family loop", kLoop, 2, true, 0},
             {"an empty slice", kSlice, 5, false, 1},
             {"a slice", kSlice, 5, true, 1},
             {"an empty loop", kLoop, 5, false, 2},
             {"a pitched loop", kLoop, 5, true, -1},
             {"a one-shot", kOneShot, 6, true, -1},
         }) {
        EXPECT_EQ(refusal(c.mode, c.family, c.hasSample), c.reason) << c.name;
    }
    EXPECT_EQ(refusalText(0), "MASTER unavailable: drums have no chords for the band to follow.");
    EXPECT_EQ(refusalText(1), "MASTER unavailable: SLICE plays chops, not a line the band can follow.");
    EXPECT_EQ(
        refusalText(2), "MASTER unavailable: this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first.");

    struct Follow {
        const char* name;
        int mode;
        library::SampleTags tags;
        int slotFamily;
        bool roll;
        bool follows;
    };
    // The cases come in near pairs that change one fact. The bass one-shot loses its place with
    // its root, and the chord loop gains one when it follows its roll. The roll does not help a
    // slice or a kit, and a synth needs no root tag.
    for (const Follow& c : std::vector<Follow> {
             {"a bass one-shot with a root", kOneShot, mrTags(11, "A"), 0, false, true},
             {"the same without a root", kOneShot, mrTags(11, std::nullopt), 0, false, false},
             {"a chord loop with a root, roll off", kLoop, mrTags(13, "C"), 0, false, false},
             {"the same following its roll", kLoop, mrTags(13, "C"), 0, true, true},
             {"a synth of a melody slot", kSynth, mrTags(0, std::nullopt), 6, false, true},
             {"a synth of a drum slot", kSynth, mrTags(12, "C"), 1, false, false},
             {"a slice", kSlice, mrTags(12, "C"), 5, true, false},
             {"a kit", kKit, mrTags(12, "C"), 5, true, false},
             {"a pitched one-shot tagged as a hat", kOneShot, mrTags(6, "C"), 6, false, false},
         }) {
        // The family is worked out from the tags first, as in real use, because it can overrule
        // the slot. The one-shot tagged as a hat sits in a slot of family 6 and has a root, yet
        // does not follow.
        const int family = familyOf(c.tags, c.mode, c.slotFamily);
        EXPECT_EQ(follows(c.mode, family, pitched(c.tags), c.roll), c.follows) << c.name;
    }
    // These three fix which source wins. A synth ignores its instrument tag (11) for its slot's 6,
    // a loop without a tag falls back to its slot's 3, and a loop tagged 15 becomes 6 whatever its
    // slot says.
    EXPECT_EQ(familyOf(mrTags(11, std::nullopt), kSynth, 6), 6) << "a synth takes its slot's family";
    EXPECT_EQ(familyOf(mrTags(std::nullopt, std::nullopt), kLoop, 3), 3);
    EXPECT_EQ(familyOf(mrTags(15, std::nullopt), kLoop, 3), 6);
}

TEST(MasterPlayers, AnchorsFromVoicingAndKindWords)
{
    struct Case {
        int voicing;
        bool loop;
        int family;
        int anchor;
    };
    // Family matters for a single line that is not a loop: voicing 1 gives anchor 3 (SYNTH BASS)
    // for family 4 and 4 (MELODY) for family 6. A loop gives 2 for voicing 1 and 1 for voicing 2,
    // and voicing 0 gives no anchor, 0, with or without a loop.
    for (const Case& c : {Case {1, false, 4, 3}, Case {1, false, 6, 4}, Case {2, false, 4, 5}, Case {1, true, 4, 2},
             Case {2, true, 6, 1}, Case {0, true, 6, 0}, Case {0, false, 4, 0}}) {
        EXPECT_EQ(anchorFromVoicing(c.voicing, c.loop, c.family), c.anchor)
            << c.voicing << " " << c.loop << " " << c.family;
    }
    EXPECT_EQ(kindWord(2, false), "SLICE");
    EXPECT_EQ(kindWord(0, true), "TRACK");
    EXPECT_EQ(kindWord(4, false), "KIT");
}

TEST(MasterPitches, ShiftsFoldTheShortWayAndMovesKeepOctaveSeatAndFraction)
{
    // Project root, written root -> shift.
    for (const auto& [key, written, shift] : std::vector<std::tuple<int, int, int>> {
             {6, 0, 6}, {7, 0, -5}, {0, 6, -6}, {1, 11, 2}, {9, 0, -3}, {0, 9, 3}, {2, 0, 2}}) {
        // The shift is project root minus written root, folded into -6 to 6. So 7 - 0 = 7 becomes
        // -5, and 1 - 11 = -10 becomes 2. Both tritones keep their sign: 6 - 0 stays 6 and 0 - 6
        // stays -6.
        EXPECT_EQ(displayShift(key, written), shift) << key << " " << written;
    }
    // The result is the nearest whole octave in semitones, and a tie goes to the octave nearer
    // zero: 18 lies midway between 12 and 24 and gives 12, while 19 gives 24.
    for (const auto& [v, octave] :
        std::vector<std::pair<int, int>> {{0, 0}, {6, 0}, {-6, 0}, {7, 12}, {-7, -12}, {18, 12}, {19, 24}}) {
        EXPECT_EQ(octaveOf(v), octave) << v;
    }
    struct Move {
        const char* name;
        float pitch;
        int seat;
        int move;
        float to;
    };
    // The octave is set aside, the rest is moved and folded, and the octave is put back. For 12.3
    // moved by 2, the octave is 12, the rest 0.3 + 2 = 2.3, and the result 14.3. For the pad, 5 +
    // 3 = 8 lies past the tritone and folds to -4.
    for (const Move& c : std::vector<Move> {
             {"a bass at -2, the band +3", -2.0f, 0, 3, 1.0f},
             {"a pad at +5 folds down", 5.0f, 0, 3, -4.0f},
             {"an octave up and a fraction", 12.3f, 0, 2, 14.3f},
             {"a seat of 3 is carried", 3.0f, 3, 1, 4.0f},
             {"a tritone stays on its side", 0.0f, 0, 6, 6.0f},
             {"down a fourth", 0.0f, 0, -5, -5.0f},
         }) {
        EXPECT_NEAR(movedPitch(c.pitch, c.seat, c.move), c.to, 1e-5) << c.name;
    }
    // Halves go away from zero on both sides. Rounding by floor(x + 0.5) would turn -2.5 into -2,
    // and rounding to even would turn 2.5 into 2.
    EXPECT_EQ(roundAway(2.5), 3);
    EXPECT_EQ(roundAway(-2.5), -3);
    EXPECT_EQ(roundAway(0.49), 0);
}

TEST(MasterRegion, LoopsNotePartsAndVarispeed)
{
    // Without a master the region is the default one, whatever the other facts hold.
    RegionFacts none;
    EXPECT_EQ(masterRegionOf(none), harmony::Region {});

    // The markers start outside the sample on purpose, at -0.5 and 1.5, to show that they are held
    // to 0 and 1.
    RegionFacts loop;
    loop.hasMaster = true;
    loop.loop = true;
    loop.markerS = -0.5f;
    loop.markerE = 1.5f;
    loop.hasSample = true;
    loop.sampleSeconds = 4.0;
    loop.transportBpm = 120.0;
    // Without a known tempo and a loop length: tempo 0 and length 0.
    harmony::Region r = masterRegionOf(loop);
    // The transport runs at 120 here, but a loop of unknown tempo does not borrow it: its own
    // tempo is reported as 0.
    EXPECT_EQ(r.from, 0.0);
    EXPECT_EQ(r.to, 1.0);
    EXPECT_EQ(r.bpm, 0.0);
    EXPECT_EQ(r.beats, 0.0);
    // A stated tempo gives the length of the played part in beats.
    loop.bpmKnown = true;
    loop.sampleBpm = 120.0f;
    loop.markerS = 0.25f;
    loop.markerE = 0.125f; // before the start: held at it
    // With the end held at the start the played part has no length, so the beats come from the
    // lower limit of 1 and not from the tempo.
    EXPECT_EQ(masterRegionOf(loop).to, 0.25);
    EXPECT_EQ(masterRegionOf(loop).beats, 1.0) << "at least one beat";
    loop.markerE = 1.0f;
    loop.pitch = 2.4f;
    loop.bandOffset = -1;
    r = masterRegionOf(loop);
    EXPECT_EQ(r.bpm, 120.0);
    // The part from 0.25 to 1.0 of a 4 second sample lasts 3 seconds, which is 6 beats at 120 BPM.
    // The transpose below is round(2.4) - (-1) = 3.
    EXPECT_EQ(r.beats, 6.0);
    EXPECT_EQ(r.transpose, 3) << "the pitch rounded, less the band offset";
    loop.loopLengthBarsX100 = 200;
    // A stated loop length wins over the one worked out from the markers: 200 is 2 bars, so 8
    // beats and not 6.
    EXPECT_EQ(masterRegionOf(loop).beats, 8.0);

    // Varispeed: a 100 BPM loop on a 120 BPM transport, one semitone up, sounds
    // 12 log2(2^(1/12) * 1.2) semitones up, at 100 / 2^(1/12) BPM of its own.
    loop.loopLengthBarsX100 = 0;
    loop.pitch = 1.0f;
    loop.bandOffset = 0;
    loop.sampleBpm = 100.0f;
    loop.varispeed = true;
    r = masterRegionOf(loop);
    // In figures, 12 log2(1.2) is about 3.16, and with the semitone of pitch 4.16, which rounds to
    // 4. The tempo is not rounded and stays near 94.39.
    EXPECT_EQ(r.transpose, static_cast<int>(std::round(1.0 + 12.0 * std::log2(1.2))));
    EXPECT_NEAR(r.bpm, 100.0 / std::exp2(1.0 / 12.0), 1e-9);

    RegionFacts notes;
    notes.hasMaster = true;
    notes.transportBpm = 96.0;
    // The length of a note part comes from where its last note ends, 4.0 + 4.0 = 8.0. An end
    // exactly on a bar line must not open a third bar.
    notes.notes = {Note {4.0, 4.0, 0, 1.0f}};
    r = masterRegionOf(notes);
    EXPECT_EQ(r.bpm, 96.0);
    EXPECT_EQ(r.beats, 8.0) << "a part ending at 8.0 stays 8 beats";
    notes.seqLengthBarsX100 = 300;
    // A stated length of 300, three bars, replaces the 8 beats taken from the notes.
    EXPECT_EQ(masterRegionOf(notes).beats, 12.0);
    notes.seqLengthBarsX100 = 0;
    notes.notes.clear();
    // With neither notes nor a stated length the region is still one bar, so its length is not
    // zero.
    EXPECT_EQ(masterRegionOf(notes).beats, 4.0);
}

TEST(MasterChords, BarSlicesAndPartsCutToOneBar)
{
    const harmony::ChordTrack cg = mrTrack(8.0, {mrSpan(0.0, 4.0, 0), mrSpan(4.0, 4.0, 7)});
    // Both starts name the same place in the 8-beat track, since -2 wraps to 6. Beats 6 to 8 are
    // the second chord, and the wrap then gives beats 0 to 2 of the first.
    for (double from : {6.0, -2.0}) {
        const harmony::ChordTrack slice = barSlice(cg, from);
        EXPECT_EQ(slice.length, 4.0);
        EXPECT_EQ(slice.spans, (std::vector<harmony::ChordSpan> {mrSpan(0.0, 2.0, 7), mrSpan(2.0, 2.0, 0)})) << from;
        EXPECT_EQ(slice.key, cg.key);
    }
    EXPECT_EQ(barSlice(mrTrack(16.0, {mrSpan(0.0, 16.0, 9, "m")}), 5.0).spans,
        (std::vector<harmony::ChordSpan> {mrSpan(0.0, 4.0, 9, "m")}));
    // The bar takes beat 1 to 2 from the first span and 2 to 5 from the second. Those pieces of 1
    // and 3 beats join into one of 4.
    EXPECT_EQ(barSlice(mrTrack(8.0, {mrSpan(0.0, 2.0, 5), mrSpan(2.0, 6.0, 5)}), 1.0).spans,
        (std::vector<harmony::ChordSpan> {mrSpan(0.0, 4.0, 5)}))
        << "one chord twice in a row is one span";
    EXPECT_EQ(barSlice(mrTrack(8.0, {mrSpan(0.0, 8.0, -1, "")}), 0.0).length, 0.0) << "no chords";
    // A track of very short chords still ends.
    std::vector<harmony::ChordSpan> tiny;
    // The roots alternate so that neighbours cannot merge. A full bar would need 4000 pieces of
    // 0.001 beats, and the slice stops at its limit of 64.
    for (int k = 0; k < 4000; ++k)
        tiny.push_back(mrSpan(k * 0.001, 0.001, k % 2 == 0 ? 0 : 7));
    EXPECT_EQ(barSlice(mrTrack(4.0, tiny), 0.0).spans.size(), 64u);

    // The master started on beat 6: bar 3 begins on beat 6 of the progression.
    Pattern two;
    // The second and third notes cross the bar line at beat 4, ending at 6.0 and 5.5, so the part
    // has something to cut.
    two.notes = {Note {0.0, 3.0, 0, 1.0f}, Note {2.0, 4.0, 4, 1.0f}, Note {3.5, 2.0, 7, 1.0f}};
    two.lengthBeats = 8.0;
    const harmony::DegreePart part = harmony::toRoles(two, cg, harmony::Role::melody);
    ASSERT_FALSE(part.notes.empty());
    // The place in the progression is bar 3 times 4 beats less the master's start, 12 - 6 = 6.
    const std::vector<Note> bar = fillForBar(part, cg, 6.0, 3, harmony::Role::melody, {});
    ASSERT_FALSE(bar.empty());
    for (const Note& n : bar) {
        EXPECT_LT(n.start, 4.0);
        // The small margin allows for rounding in start plus length; the start itself must lie
        // strictly inside the bar.
        EXPECT_LE(n.start + n.len, 4.0 + 1e-12);
    }
}

TEST(MasterChords, TracksCompareAndPrint)
{
    const harmony::ChordTrack a = mrTrack(8.0, {mrSpan(0.0, 4.0, 9, "m7"), mrSpan(4.0, 4.0, 7, "M", 11)}, 0, 0);
    harmony::ChordTrack b = a;
    b.key.confidence = 0.3f;
    b.key.source = 3;
    EXPECT_TRUE(sameTrack(a, b)) << "confidence and source do not count";
    b.key.minor = 1;
    EXPECT_FALSE(sameTrack(a, b));
    b = a;
    // The chords are otherwise alike, so the bass note alone makes two tracks differ.
    b.spans[1].bass = -1;
    EXPECT_FALSE(sameTrack(a, b));
    b = a;
    // The length is compared finely: one millionth of a beat already counts as a change.
    b.length = 8.000001;
    EXPECT_FALSE(sameTrack(a, b));

    // A plain major chord prints its root name alone, and lengths keep six significant digits, so
    // 4/3 appears as 1.33333.
    EXPECT_EQ(
        chordsLine(mrTrack(10.5, {mrSpan(0.0, 4.0, 9, "m7"), mrSpan(4.0, 2.5, -1, ""), mrSpan(6.5, 4.0 / 3.0, 0)}), 0),
        " Am7(4) N.C.(2.5) C(1.33333)");
    EXPECT_EQ(chordsLine(mrTrack(4.0, {mrSpan(0.0, 4.0, 0)}), 2), " D(4)") << "moved by the shift";
    EXPECT_EQ(chordsLine(harmony::ChordTrack {}, 0), "");
    // Here the shift is subtracted, while chordsLine above adds it. Root 2 less 2 prints as C, and
    // root 9 with bass 6 becomes 7 and 4, printed as G over E.
    EXPECT_EQ(
        heardLine(mrTrack(12.0, {mrSpan(0.0, 4.0, 2, "M"), mrSpan(4.0, 4.0, -1, ""), mrSpan(8.0, 4.0, 9, "M7", 6)}), 2),
        " 0.0+4.0:C 4.0+4.0:N.C. 8.0+4.0:Gmaj7/E");
    // The subtraction wraps below zero: 0 - 2 = -2 is pitch class 10, A#.
    EXPECT_EQ(heardLine(mrTrack(4.0, {mrSpan(0.0, 4.0, 0, "M9", 4)}), 2), " 0.0+4.0:A#maj9/D")
        << "a bass of 4 with a shift of 2 is D";
    EXPECT_EQ(generalNumber(4.0), "4");
    EXPECT_EQ(generalNumber(0.25), "0.25");
}

TEST(MasterChords, RhythmsCompareInMicroBeatsAndNotesNameTheirPitches)
{
    const std::vector<Note> old {{0.0, 1.0, 0, 1.0f}, {0.0, 1.0, 4, 1.0f}, {2.0, 1.0, 7, 1.0f}, {6.0, 1.0, 0, 1.0f}};
    // The same onsets over the shorter length, other pitches and a later note past it.
    const std::vector<Note> same {{0.0, 1.0000000001, 2, 1.0f}, {2.0, 1.0, 9, 1.0f}, {4.5, 1.0, 0, 1.0f}};
    // Just the shorter length, 4 beats, is compared, which leaves out the old note at 6.0 and the
    // new one at 4.5. The extra 0.0000000001 in a length vanishes when rounded to millionths of a
    // beat.
    Rhythm r = compareRhythm(old, 8.0, same, 4.0);
    EXPECT_TRUE(r.same);
    EXPECT_EQ(r.onsets, 2) << "notes sharing a start and length count once";
    EXPECT_EQ(r.span, 4.0);
    r = compareRhythm(old, 8.0, {{0.0, 1.0, 2, 1.0f}, {2.5, 1.0, 9, 1.0f}}, 4.0);
    EXPECT_FALSE(r.same) << "a moved onset";
    r = compareRhythm(old, 8.0, {{0.0, 2.0, 2, 1.0f}, {2.0, 1.0, 9, 1.0f}}, 4.0);
    EXPECT_FALSE(r.same) << "a longer note";

    std::vector<Note> nine;
    for (int k = 0; k < 9; ++k)
        nine.push_back({k * 0.5, 0.5, k, 1.0f});
    // At most eight names are printed and the dots stand for the rest. The shift of 2 turns pitch
    // 0 into D, and the ninth note, which would be A#, is left out.
    EXPECT_EQ(pitchNames(nine, 2), "D D# E F F# G G# A ...");
    nine.pop_back();
    // Exactly eight notes print without dots, and pitch 0 moved by -1 wraps round to B.
    EXPECT_EQ(pitchNames(nine, -1), "B C C# D D# E F F#");
}

} // namespace
} // namespace jorv::ui::master

namespace jorv::ui {
namespace {

// Chords C, F, G and C played as held triads over four beats each.
harmony::Hearing mrChordLoop()
{
    std::vector<Note> notes;
    const int roots[] = {0, 5, 7, 0};
    // Each triad starts where the one before ends, so the loop fills 16 beats without a gap.
    for (int k = 0; k < 4; ++k)
        for (int step : {0, 4, 7})
            notes.push_back({k * 4.0, 4.0, roots[k] + step, 0.8f});
    return harmony::listenNotes(notes, 60);
}

TEST(LeaderWalk, HintsRegionsAndTheWalk)
{
    library::SampleTags row;
    row.root.set("F#", 1.0f, library::Source::Filename);
    // F# is pitch class 6. With no scale tag the second field comes out as 1, and stating major
    // below turns it to 0.
    EXPECT_EQ(statedHint(row), (harmony::KeyEstimate {6, 1, 1.0f, 1}));
    row.scale.set("major", 1.0f, library::Source::Filename);
    EXPECT_EQ(statedHint(row).minor, 0);
    row.root.set("H", 1.0f, library::Source::Filename);
    // H is not a root name known here, so the whole hint is the default one, even though a scale
    // is still set.
    EXPECT_EQ(statedHint(row), harmony::KeyEstimate {});

    harmony::Hearing seconds;
    seconds.length = 7.9;
    // At 120 BPM 7.9 seconds are 15.8 beats, or 3.95 bars, which rounds to 4 bars and 16 beats.
    // The transpose is the third argument less the fourth, 3 - 2 = 1.
    EXPECT_EQ(candidateRegion(seconds, 120.0, 3, 2).beats, 16.0);
    EXPECT_EQ(candidateRegion(seconds, 120.0, 3, 2).transpose, 1);
    seconds.length = 1.5;
    EXPECT_EQ(candidateRegion(seconds, 120.0, 0, -5).beats, 4.0);
    EXPECT_EQ(candidateRegion(seconds, 120.0, 0, -5).transpose, 5);
    seconds.length = 0.5;
    EXPECT_EQ(candidateRegion(seconds, 120.0, 0, 0).beats, 4.0) << "no whole bar is still one bar";

    const harmony::Hearing loop = mrChordLoop();
    // Stops the test if the triads are not heard as voicing 2, because the walk below depends on
    // that.
    ASSERT_EQ(loop.voicing, 2);
    LeaderCandidate chords;
    chords.hearing = loop;
    chords.region = candidateRegion(loop, 120.0, 2, 0);
    chords.hint = {0, 0, 1.0f, 1};
    chords.move = 2.0f;
    LeaderCandidate line = chords;
    // The copy keeps the same hearing, region and hint, so its voicing of 1 is what rules it out.
    line.hearing.voicing = 1;
    line.path = "/line.wav";

    std::vector<LeaderCandidate> ten;
    // Eleven candidates result, with the line placed second so that the walk has to step over it
    // early and go on.
    for (int k = 0; k < 10; ++k) {
        chords.path = "/loops/chords " + std::to_string(k) + ".wav";
        chords.name = "chords " + std::to_string(k);
        ten.push_back(chords);
        if (k == 0)
            ten.push_back(line);
    }
    // The walk ends at chords 8, so chords 9 is left out by the limit, while the line uses up no
    // place.
    const LockedWalk walk = lockedWalk(ten, 8);
    ASSERT_EQ(walk.choices.size(), 9u) << "a limit of 8 yields nine; a line never leads";
    ASSERT_EQ(walk.picks.size(), 9u);
    const harmony::McpChoice& first = walk.choices.front();
    EXPECT_EQ(first.id, "/loops/chords 0.wav");
    EXPECT_EQ(first.name, "chords 0");
    EXPECT_GE(first.fit, kLockedConfidence);
    EXPECT_EQ(first.track.key.tonic, 2) << "the stated key, moved into the project key";
    // The hint states tonic 0 and the region is transposed by 2, so the track's key and its first
    // chord both come out on 2.
    EXPECT_EQ(first.track.spans.front().root, 2);
    // The text must carry the same fit as the choice, printed to six decimals.
    EXPECT_EQ(first.why, "a chord loop, heard at " + diag::fixed(first.fit, 6).toStdString());
    EXPECT_EQ(walk.picks.back().path, "/loops/chords 8.wav");
    EXPECT_EQ(walk.picks.back().pitch, 2.0f);
}

} // namespace
} // namespace jorv::ui
