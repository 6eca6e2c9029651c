// Rendering degree parts: a part looping over a longer track, degrees and the bass placed
// over each chord, written notes voiced again at chord changes (common tones held) or held
// through them, hands and close chords with stacking, register seating and folding, the
// line placement of free bass degrees, the context placement of colour and passing tones,
// and the note limit with the occurrence each note came from.
#include "jorv/harmony/DegreeRender.h"

#include "jorv/harmony/DegreeGrid.h"

#include <gtest/gtest.h>

namespace jorv::harmony {
namespace {

// Renders small hand-made parts over short chord tracks and compares the sounding pitches, in
// semitones from C. The helpers lay chords end to end, build parts from notes marked as written,
// and reduce a rendered pattern to start, length and pitch. Most checks go through the full
// renderer. Line and context placement are also called directly on prepared notes, so that their
// choices can be seen without the steps before them. A part shorter than its track is repeated, so
// one note in the input may sound several times.
ChordTrack chords(
    std::vector<std::pair<int, const char*>> roots, double beatsEach = 4, int tonic = 0, bool minor = false)
{
    ChordTrack t;
    double at = 0;
    for (const auto& [root, quality] : roots) {
        t.spans.push_back({at, beatsEach, root, quality, -1});
        at += beatsEach;
    }
    t.length = at;
    t.key.tonic = tonic;
    t.key.minor = minor ? 1 : 0;
    return t;
}

// Notes count as written unless a test clears the flag afterwards. The flag matters: it decides
// whether a note is voiced again at a chord change and how far from the middle it may sit.
DegreeNote written(double start, double length, DegreeKind kind, int value = 1, int octave = 0)
{
    return {start, length, 0.8f, kind, value, octave, 0, true};
}

DegreePart partOf(std::vector<DegreeNote> notes, double length = 0)
{
    DegreePart p;
    p.notes = std::move(notes);
    p.length = length;
    return p;
}

RenderOptions stacked()
{
    RenderOptions o;
    o.stackNotes = true;
    o.keepRegister = true;
    return o;
}

// Stacking is left at its default, under which a hand gives one note. The register is kept, so
// pitches are not folded into one octave.
RenderOptions single()
{
    RenderOptions o;
    o.keepRegister = true;
    return o;
}

// Velocity is left out, so it can't make a comparison fail. Times are compared exactly, which
// works because they are multiples of a quarter beat and have exact binary values.
struct Sounded {
    double start, length;
    int pitch;
    friend bool operator==(const Sounded&, const Sounded&) = default;
};

std::vector<Sounded> sounded(const Pattern& p)
{
    std::vector<Sounded> out;
    for (const Note& n : p.notes)
        out.push_back({n.start, n.len, n.semi});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would print raw bytes.
void PrintTo(const Sounded& s, std::ostream* os)
{
    *os << "{" << s.start << ", " << s.length << ", " << s.pitch << "}";
}

TEST(DegreeRender, APartLoopsOverALongerTrack)
{
    const ChordTrack four = chords({{0, "M"}, {5, "M"}, {7, "M"}, {9, "m"}});
    // The 4-beat part is repeated four times to fill 16 beats, and its degree 1 is looked up again
    // each time, giving the roots 0, 5, 7 and 9.
    const Pattern p = renderDegrees(partOf({written(0, 1, DegreeKind::degree, 1)}, 4), four, Role::chords, single());
    EXPECT_EQ(p.lengthBeats, 16);
    EXPECT_EQ(sounded(p), (std::vector<Sounded> {{0, 1, 0}, {4, 1, 5}, {8, 1, 7}, {12, 1, 9}}));

    const Pattern longer
        = renderDegrees(partOf({written(0, 1, DegreeKind::degree, 1)}, 8), chords({{0, "M"}}), Role::chords, single());
    EXPECT_EQ(longer.lengthBeats, 8) << "a part longer than the track keeps its length";
    EXPECT_EQ(longer.notes.size(), 1u);

    const Pattern noChords
        = renderDegrees(partOf({written(0, 1, DegreeKind::degree, 3)}, 4), ChordTrack {}, Role::melody, single());
    EXPECT_EQ(sounded(noChords), (std::vector<Sounded> {{0, 1, 4}})) << "the tonic triad stands in";
}

TEST(DegreeRender, DegreesAndBassOverEachChord)
{
    struct Case {
        std::vector<std::pair<int, const char*>> track;
        Role role;
        DegreeKind kind;
        int value;
        int pitch;
    };
    // In the bass role F stays at 5 but G drops from 7 to -5. A degree is measured from its chord:
    // the third of A minor is 9 + 3 = 12, and over sus4 the fourth takes the place of the third,
    // giving 5. A fixed pitch ignores the chord.
    const Case cases[] = {
        {{{5, "M"}}, Role::chords, DegreeKind::degree, 1, 5}, {{{5, "M"}}, Role::chords, DegreeKind::degree, 3, 9},
        {{{5, "M"}}, Role::bass, DegreeKind::degree, 1, 5}, {{{7, "M"}}, Role::bass, DegreeKind::degree, 1, -5},
        {{{7, "M"}}, Role::bass, DegreeKind::bass, 1, -5}, {{{7, "M"}}, Role::chords, DegreeKind::bass, 1, 7},
        {{{9, "m"}}, Role::melody, DegreeKind::degree, 3, 12}, {{{0, "sus4"}}, Role::melody, DegreeKind::degree, 3, 5},
        {{{0, "M"}}, Role::melody, DegreeKind::fixed, -3, -3},
        {{{0, "M"}}, Role::melody, DegreeKind::hand, 1, 0}, // without stacking: the root
    };
    for (const Case& c : cases) {
        const Pattern p = renderDegrees(partOf({written(0, 1, c.kind, c.value)}, 4), chords(c.track), c.role, single());
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_EQ(p.notes[0].semi, c.pitch) << c.track[0].first << c.track[0].second << " kind " << int(c.kind);
    }
}

TEST(DegreeRender, ApproachNotesLeadIntoTheNextBass)
{
    // The note lies in the C bar and takes its pitch from the chord after it: G is 7 in the melody
    // role, so the approach from below is 6. In the bass role G is -5, so the approach from above
    // is -4.
    const ChordTrack cg = chords({{0, "M"}, {7, "M"}});
    const Pattern below
        = renderDegrees(partOf({written(3, 1, DegreeKind::approachBelow)}, 8), cg, Role::melody, single());
    EXPECT_EQ(below.notes[0].semi, 6);
    const Pattern above
        = renderDegrees(partOf({written(3, 1, DegreeKind::approachAbove)}, 8), cg, Role::bass, single());
    EXPECT_EQ(above.notes[0].semi, -4) << "the bass role places G below the tonic";
}

TEST(DegreeRender, HeldNotesAcrossAChange)
{
    const ChordTrack cAm = chords({{0, "M"}, {9, "m"}});
    // The note spans both chords, so it is cut at beat 4 and degree 3 is found again over A minor.
    const DegreePart third = partOf({written(0, 8, DegreeKind::degree, 3)}, 8);
    EXPECT_EQ(
        sounded(renderDegrees(third, cAm, Role::melody, single())), (std::vector<Sounded> {{0, 4, 4}, {4, 4, 12}}));
    // The bass role seats A at -3, so its third is 0 here and not 12.
    EXPECT_EQ(sounded(renderDegrees(third, cAm, Role::bass, single())), (std::vector<Sounded> {{0, 4, 4}, {4, 4, 0}}));
    RenderOptions hold = single();
    hold.holdThroughChanges = true;
    EXPECT_EQ(sounded(renderDegrees(third, cAm, Role::melody, hold)), (std::vector<Sounded> {{0, 8, 4}}));

    // A hand keeps its common tones sounding as single notes.
    const DegreePart hand = partOf({written(0, 8, DegreeKind::hand)}, 8);
    // The hand is -5, 0, 4 over C and -3, 0, 4 over A minor. Only G moves, to A; C and E are in
    // both and last the full 8 beats without a second attack.
    EXPECT_EQ(sounded(renderDegrees(hand, cAm, Role::chords, stacked())),
        (std::vector<Sounded> {{0, 4, -5}, {0, 8, 0}, {0, 8, 4}, {4, 4, -3}}));

    // A note read from play is never voiced again.
    DegreeNote played = written(0, 8, DegreeKind::degree, 3);
    played.written = false;
    EXPECT_EQ(
        sounded(renderDegrees(partOf({played}, 8), cAm, Role::melody, single())), (std::vector<Sounded> {{0, 8, 4}}));
}

TEST(DegreeRender, ANoteHeldOverTheEndOfTheRenderingIsNotVoicedAgainAfterIt)
{
    // A part of three bars over a four-bar track: its second pass stops at the track's end, and
    // its note held over that end keeps its length instead of sounding again after the end.
    const ChordTrack four = chords({{0, "M"}, {5, "M"}, {7, "M"}, {9, "m"}});
    // The passes start at 0 and 12, so the note sounds at 3 and at 15. The first is cut by the
    // change at 4 into two notes. The second would run to 17, but nothing is voiced at 16, where
    // the rendering ends, which makes three notes.
    const Pattern p = renderDegrees(partOf({written(3, 2, DegreeKind::degree, 3)}, 12), four, Role::melody, single());
    EXPECT_EQ(p.lengthBeats, 16);
    ASSERT_FALSE(p.notes.empty());
    for (const Note& n : p.notes)
        EXPECT_LT(n.start, p.lengthBeats) << n.start;
    EXPECT_EQ(p.notes.back().start, 15);
    EXPECT_EQ(p.notes.back().len, 2);
    EXPECT_EQ(p.notes.size(), 3u) << "voiced again at the first pass's change only";
}

TEST(DegreeRender, HandsAndCloseChords)
{
    const ChordTrack c = chords({{0, "M"}});
    EXPECT_EQ(sounded(renderDegrees(partOf({written(0, 1, DegreeKind::hand)}, 4), c, Role::melody, stacked())),
        (std::vector<Sounded> {{0, 1, -5}, {0, 1, 0}, {0, 1, 4}}));
    // The bass role gives one note for a hand even with stacking on.
    EXPECT_EQ(renderDegrees(partOf({written(0, 1, DegreeKind::hand)}, 4), c, Role::bass, stacked()).notes.size(), 1u);

    struct Case {
        const char* quality;
        int value;
        int pitch;
    };
    // Past the last tone of the chord the count starts over an octave higher: #4 is -5 + 12 = 7
    // and #7 is -5 + 24 = 19. #8 would be 24, too high for a written note, so it comes down to 12.
    // Numbers outside 1 to 8 are clamped, so #9 sounds as #8 and #0 as #1.
    const Case cases[] = {
        {"M", 1, -5}, {"M", 2, 0}, {"M", 3, 4}, {"M", 4, 7}, {"M", 7, 19}, {"M", 8, 12}, {"M", 9, 12}, {"M", 0, -5},
        {"1", 1, 0}, {"1", 2, 0}, {"1", 3, 12}, {"xyz", 2, 12}, // an unknown word: the root alone, then octaves
    };
    for (const Case& k : cases) {
        const ChordTrack t = chords({{0, k.quality}});
        const Pattern p
            = renderDegrees(partOf({written(0, 1, DegreeKind::chordTone, k.value)}, 4), t, Role::melody, stacked());
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_EQ(p.notes[0].semi, k.pitch) << k.quality << " #" << k.value;
    }

    // Two tones, no key to read the power chord as a triad: the third is the lower one an octave up.
    const Pattern power = renderDegrees(
        partOf({written(0, 1, DegreeKind::chordTone, 3)}, 4), chords({{7, "5"}}, 4, -1), Role::melody, stacked());
    // The lower tone lies at -5, and the third step wraps round to it: -5 + 12 = 7.
    EXPECT_EQ(power.notes[0].semi, 7);

    DegreePart handed = partOf({written(0, 1, DegreeKind::hand)}, 4);
    // Each step of the hand position moves the lowest note up an octave: -5, 0, 4 becomes 0, 4, 7
    // and then 4, 7, 12.
    handed.hand = 2;
    EXPECT_EQ(sounded(renderDegrees(handed, c, Role::melody, stacked())),
        (std::vector<Sounded> {{0, 1, 4}, {0, 1, 7}, {0, 1, 12}}));
}

TEST(DegreeRender, RegisterSeating)
{
    const ChordTrack c = chords({{0, "M"}});
    // With the register not kept, 20 is folded down to 8, although a written 20 may stay where it
    // is when the register is kept.
    RenderOptions fold;
    fold.keepRegister = false;
    EXPECT_EQ(renderDegrees(partOf({written(0, 1, DegreeKind::fixed, 20)}, 4), c, Role::melody, fold).notes[0].semi, 8);
    EXPECT_EQ(
        renderDegrees(partOf({written(0, 1, DegreeKind::fixed, 40)}, 4), c, Role::melody, single()).notes[0].semi, 16);
    // Played notes have a wider range than written ones. The written 40 comes down two octaves to
    // 16, while the played one stops at 28. At the other end -50 rises two octaves to -26, and 36
    // is still inside the range and does not move.
    DegreeNote played = written(0, 1, DegreeKind::fixed, 40);
    played.written = false;
    EXPECT_EQ(renderDegrees(partOf({played}, 4), c, Role::melody, single()).notes[0].semi, 28);
    played.value = -50;
    EXPECT_EQ(renderDegrees(partOf({played}, 4), c, Role::melody, single()).notes[0].semi, -26);
    played.value = 36;
    EXPECT_EQ(renderDegrees(partOf({played}, 4), c, Role::melody, single()).notes[0].semi, 36);
}

TEST(DegreeRender, KeyStrictDegreesWalkTheKey)
{
    // The key read as C harmonic minor over a C major chord: degree 6 is A, neither in that
    // scale nor in the chord, so a strict part walks five key steps up from C instead: A flat.
    const ChordTrack c = chords({{0, "M"}});
    RenderOptions loose = single();
    loose.scaleMode = 7;
    // Copied from the loose options, so that strictness is the only difference between the two
    // renderings.
    RenderOptions strict = loose;
    strict.keyStrict = true;
    // Loose, the degree is the major sixth over C, 9. Strict, five steps along C, D, E flat, F, G,
    // A flat end at 8. One octave up makes twelve steps, 8 + 12 = 20.
    const DegreePart sixth = partOf({written(0, 1, DegreeKind::degree, 6)}, 4);
    EXPECT_EQ(renderDegrees(sixth, c, Role::melody, loose).notes[0].semi, 9);
    EXPECT_EQ(renderDegrees(sixth, c, Role::melody, strict).notes[0].semi, 8);
    // Degree 3 is E, outside the scale but a chord tone: kept.
    EXPECT_EQ(
        renderDegrees(partOf({written(0, 1, DegreeKind::degree, 3)}, 4), c, Role::melody, strict).notes[0].semi, 4);
    // An octave up walks seven more steps.
    EXPECT_EQ(
        renderDegrees(partOf({written(0, 1, DegreeKind::degree, 6, 1)}, 4), c, Role::melody, strict).notes[0].semi, 20);
}

TEST(DegreeRender, LinePlacementOfFreeBassDegrees)
{
    const ChordTrack c = chords({{0, "M"}});
    // The roots are the anchors and the fifths between them are free to change octave. From 0 to
    // -5 is a step of 5, while 7 would need a step of 7, so the fifths go below.
    const DegreePart bass = parseDegreeGrid("@1 @5 @1 @5 . . . . . . . . . . . .", c, Role::bass, true);
    EXPECT_EQ(sounded(renderDegrees(bass, c, Role::bass, single())),
        (std::vector<Sounded> {{0, 0.25, 0}, {0.25, 0.25, -5}, {0.5, 0.25, 0}, {0.75, 0.25, -5}}));
    const DegreePart free = parseDegreeGrid("@3 @5 . . . . . . . . . . . . . .", c, Role::bass, true);
    EXPECT_EQ(
        sounded(renderDegrees(free, c, Role::bass, single())), (std::vector<Sounded> {{0, 0.25, 4}, {0.25, 0.25, 7}}))
        << "without an anchor the free degrees stay";

    // The dynamic programme directly: a run between anchors 0 and 24 climbs.
    std::vector<detail::Rendered> notes(4);
    // Only the two inner notes may move, and only by octaves. With 7 and 16 the steps are 7, 9 and
    // 8; leaving the third note at 4 would end in a leap of 20 to the anchor.
    const int pitches[] = {0, 7, 4, 24};
    for (int i = 0; i < 4; ++i) {
        notes[static_cast<std::size_t>(i)].start = i;
        notes[static_cast<std::size_t>(i)].pitch = pitches[i];
        notes[static_cast<std::size_t>(i)].lineFree = i == 1 || i == 2;
    }
    detail::placeLine(notes);
    EXPECT_EQ(notes[1].pitch, 7);
    EXPECT_EQ(notes[2].pitch, 16) << "the smoothest path from 7 towards 24";
}

TEST(DegreeRender, ContextPlacementAgainstTheTopVoice)
{
    const auto note = [](double start, int pitch, std::uint8_t tag) {
        detail::Rendered r;
        r.start = start;
        r.pitch = pitch;
        r.contextTag = tag;
        return r;
    };
    const ChordTrack c = chords({{0, "M"}});
    const Frame inC(c, Role::melody, nullptr, nullptr);

    // The tag 2 note is the one to be placed. At 23 its distances to its neighbours are 11 + 9 =
    // 20, against 1 + 3 = 4 at 11. Two notes start at 0, and the upper one is the neighbour that
    // counts.
    std::vector<detail::Rendered> colour = {note(0, 12, 0), note(0, 7, 0), note(1, 23, 2), note(2, 14, 0)};
    detail::placeContext(colour, inC);
    EXPECT_EQ(colour[2].pitch, 11) << "|11 - 12| + |11 - 14| beats 23";

    // The tag 1 note's own pitch 0 is replaced. Between 4 and 9 the key offers 5 and 7, and 7 is a
    // tone of the C chord, so 5 is left.
    std::vector<detail::Rendered> passing = {note(0, 4, 0), note(1, 0, 1), note(2, 9, 0)};
    detail::placeContext(passing, inC);
    EXPECT_EQ(passing[1].pitch, 5) << "F, the only key tone between E and A that is no chord tone";

    const ChordTrack g = chords({{7, "M"}});
    const Frame overG(g, Role::melody, nullptr, nullptr);
    // The G chord is needed for the tie: over C, E would be a chord tone and drop out, leaving F
    // alone.
    std::vector<detail::Rendered> tie = {note(0, 2, 0), note(1, 0, 1), note(2, 7, 0)};
    detail::placeContext(tie, overG);
    EXPECT_EQ(tie[1].pitch, 4) << "E and F are equally near 4.5: the lower wins";

    std::vector<detail::Rendered> stepAside = {note(0, 4, 0), note(1, 0, 1), note(2, 5, 0)};
    detail::placeContext(stepAside, inC);
    EXPECT_EQ(stepAside[1].pitch, 5) << "nothing between: the first of prev + 1, + 2, - 1, - 2 that fits";

    // Both notes are tagged, so neither has an untagged neighbour to be placed against, and each
    // keeps the pitch it came with. Had the first counted as a neighbour, the second would sit
    // nearer to it at -2 than at 10.
    std::vector<detail::Rendered> alone = {note(0, 3, 1), note(1, 10, 2)};
    detail::placeContext(alone, inC);
    EXPECT_EQ(alone[0].pitch, 3);
    EXPECT_EQ(alone[1].pitch, 10);
}

TEST(DegreeRender, NoteLimitAndSources)
{
    // One hundred hands of three notes, played twice, would make 600 notes, enough to run into the
    // limit.
    DegreePart many;
    many.length = 4;
    for (int i = 0; i < 100; ++i)
        many.notes.push_back(written(i * 0.04, 0.04, DegreeKind::hand));
    std::vector<int> sources;
    std::vector<DegreeNote> occurrences;
    // The sources run parallel to the rendered notes, each an index into the occurrences. The
    // occurrences are listed in full although the notes are cut short, so entry 100 is the first
    // note of the second pass, at beat 4.
    const Pattern p
        = detail::renderWith(many, chords({{0, "M"}, {5, "M"}}), Role::chords, stacked(), &sources, &occurrences);
    EXPECT_EQ(p.notes.size(), kMaxRenderedNotes);
    ASSERT_EQ(sources.size(), p.notes.size());
    EXPECT_EQ(occurrences.size(), 200u) << "each note at each of its two repetitions";
    EXPECT_EQ(occurrences[100].start, 4.0);
    // Compared with a tolerance, because multiples of 0.04 are not exact in binary and the two
    // starts may be rounded differently.
    for (std::size_t i = 0; i < p.notes.size(); ++i)
        EXPECT_NEAR(occurrences[static_cast<std::size_t>(sources[i])].start, p.notes[i].start, 1e-12);

    // A part length far below the track's renders nothing rather than repeating for ever.
    DegreePart tiny = partOf({}, 1e-12);
    EXPECT_TRUE(renderDegrees(tiny, chords({{0, "M"}}), Role::melody, single()).notes.empty());
    ChordTrack endless = chords({{0, "M"}});
    // A track this long is cut to the beat limit, which also bounds how often the 4-beat part is
    // repeated.
    endless.length = 1e15;
    EXPECT_EQ(
        renderDegrees(partOf({written(0, 1, DegreeKind::degree)}, 4), endless, Role::melody, single()).lengthBeats,
        kMaxRenderBeats);
}

} // namespace
} // namespace jorv::harmony
