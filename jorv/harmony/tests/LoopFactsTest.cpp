// The facts of a heard loop and how they land in its library row: the main chord or note and
// its confidence, which rows are heard at all, and the rules that let heard values replace
// guesses but never what the user, the file name, its folder or the AI stated.
#include "jorv/harmony/LoopFacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace jorv::harmony;
using jorv::library::Kind;
using jorv::library::SampleTags;
using jorv::library::Source;
using jorv::library::Voicing;

namespace {

// Builds a hearing that counts as tonal; a test for the opposite must clear the flag itself. A
// note is start, duration, pitch and velocity, with times in the same unit as the length.
Hearing hearing(int voicing, std::initializer_list<NoteEvent> notes, double length = 1.0)
{
    Hearing h;
    h.tonal = true;
    h.voicing = voicing;
    h.length = length;
    h.notes = notes;
    return h;
}

} // namespace

// The root comes from the chord tones and the scale word from the third above it: C with E is
// major, A with C is minor. A power chord (C G) and a sus4 (C F G) hold no third, so the root is
// still found but the scale stays empty.
TEST(LoopFacts, ChordsGiveTheirRootAndThird)
{
    struct Case {
        const char* what;
        Hearing hearing;
        int root;
        const char* scale;
    };
    const Case cases[] = {
        {"C major triad", hearing(2, {{0, 1, 48, 0.8f}, {0, 1, 64, 0.8f}, {0, 1, 67, 0.8f}}), 0, "major"},
        {"A minor over its root", hearing(2, {{0, 1, 45, 0.8f}, {0, 1, 60, 0.8f}, {0, 1, 64, 0.8f}}), 9, "minor"},
        {"a power chord has no third", hearing(2, {{0, 1, 48, 0.8f}, {0, 1, 55, 0.8f}}), 0, ""},
        {"Csus4", hearing(2, {{0, 1, 48, 0.8f}, {0, 1, 53, 0.8f}, {0, 1, 55, 0.8f}}), 0, ""},
    };
    for (const Case& c : cases) {
        const LoopFacts f = factsOf(c.hearing);
        EXPECT_TRUE(f.tonal);
        EXPECT_EQ(f.voicing, 2);
        EXPECT_FLOAT_EQ(f.voicingConfidence, 0.9f);
        EXPECT_EQ(f.root, c.root) << c.what;
        EXPECT_EQ(f.scale, c.scale) << c.what;
        // Whatever the chord, the root's confidence must stay between 0.1 and 0.8, so a heard root
        // does not claim full certainty.
        EXPECT_GE(f.rootConfidence, 0.1f) << c.what;
        EXPECT_LE(f.rootConfidence, 0.8f) << c.what;
        // Source 3 marks the key as heard. The adopting step depends on it: the cases further down
        // show that a key with source 1 writes neither root nor scale.
        EXPECT_EQ(f.key.source, 3) << c.what;
    }
    const LoopFacts clear = factsOf(cases[0].hearing);
    // Root and key are separate estimates and need not agree: this chord gives root 0 (C) while
    // the key's tonic is 4 (E). One-shots take the first and loops the second, so the two must not
    // be merged.
    EXPECT_EQ(clear.key.tonic, 4) << "the whole hearing's key: E minor for C, E and G alike";
    EXPECT_NEAR(clear.rootConfidence, 0.45f, 0.05f) << "a clear chord: its lead over other roots plus 0.3";
}

TEST(LoopFacts, OneLineGivesItsMainNote)
{
    // E and C alike: the lower pitch class wins the tie.
    const LoopFacts tie = factsOf(hearing(1, {{0, 0.5, 64, 0.8f}, {0.5, 0.5, 60, 0.8f}}));
    // Both notes weigh 0.5 * 0.8 = 0.4, so the winner's share, which is its confidence, is 0.4 /
    // 0.8 = 0.5. A single line gives no scale word.
    EXPECT_EQ(tie.root, 0);
    EXPECT_FLOAT_EQ(tie.rootConfidence, 0.5f);
    EXPECT_EQ(tie.scale, "");

    // A quiet long note outweighs a loud short one; velocity counts at least 0.05.
    const LoopFacts quiet = factsOf(hearing(1, {{0, 0.9, 62, 0.0f}, {0.9, 0.02, 67, 1.0f}}));
    EXPECT_EQ(quiet.root, 2);
    // A note weighs its duration times its velocity. The silent D gets the floor, 0.9 * 0.05 =
    // 0.045, and the loud G gets 0.02 * 1.0 = 0.02, so D leads with about 0.69 of the total.
    EXPECT_FLOAT_EQ(quiet.rootConfidence, static_cast<float>(0.045 / (0.045 + 0.02)));

    const LoopFacts single = factsOf(hearing(1, {{0, 1, 69, 0.5f}}));
    EXPECT_EQ(single.root, 9);
    // The only note holds the whole weight, a share of 1.0, which the upper limit cuts down.
    EXPECT_FLOAT_EQ(single.rootConfidence, 0.8f) << "limited to 0.8";
}

// There are three depths of nothing heard. Without the tonal flag the whole result is the default,
// even if notes are present. With the flag but no notes, the voicing is kept while key and root
// stay unset. With notes of zero weight there is no share to compute, so the root stays -1.
TEST(LoopFacts, WhatIsNotHeardKeepsTheDefaults)
{
    Hearing notTonal = hearing(0, {{0, 1, 60, 0.8f}});
    notTonal.tonal = false;
    EXPECT_EQ(factsOf(notTonal), LoopFacts {});
    EXPECT_EQ(factsOf(Hearing {}), LoopFacts {});

    const LoopFacts noNotes = factsOf(hearing(1, {}));
    EXPECT_TRUE(noNotes.tonal);
    EXPECT_EQ(noNotes.voicing, 1);
    EXPECT_EQ(noNotes.key, KeyEstimate {});
    EXPECT_EQ(noNotes.root, -1);

    const LoopFacts silentNotes = factsOf(hearing(1, {{0, 0, 60, 0.8f}}));
    EXPECT_EQ(silentNotes.root, -1) << "notes of no length weigh nothing";
}

TEST(LoopFacts, WhichRowsAreHeard)
{
    // An absent argument leaves its tag unset, which is different from a tag set to 0: instrument
    // 0 is a real value.
    const auto row = [](std::optional<Kind> kind, std::optional<int> instrument) {
        SampleTags r;
        if (kind)
            r.kind.set(*kind, 0.9f, Source::Filename);
        if (instrument)
            r.instrument.set(*instrument, 0.9f, Source::Filename);
        return r;
    };
    struct Case {
        SampleTags row;
        bool wanted;
    };
    // A row without a kind is not heard, whatever its instrument. A one-shot needs an instrument
    // that qualifies: 9 is refused, 10 and 17 are accepted, and none at all is refused. A loop is
    // heard when its instrument is unknown, but a known instrument can still rule it out, as 5 and
    // 9 do.
    const Case cases[] = {
        {row(std::nullopt, 11), false},
        {row(Kind::OneShot, 0), false}, // a kick
        {row(Kind::OneShot, 9), false},
        {row(Kind::OneShot, 10), true},
        {row(Kind::OneShot, 17), true},
        {row(Kind::OneShot, std::nullopt), false},
        {row(Kind::Loop, std::nullopt), true},
        {row(Kind::Loop, 9), false},
        {row(Kind::Loop, 13), true},
        {row(Kind::Loop, 5), false},
    };
    // The index is printed on failure because these cases have no description.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(wantsHearing(cases[i].row), cases[i].wanted) << i;
}

// Each case prepares a row, lets the facts land in it, and compares both the returned flag and the
// complete row. The flag has to be exact: false means that nothing in the row differs from before,
// not even a confidence.
TEST(LoopFacts, HeardFactsLandWithoutOverwritingStatedOnes)
{
    LoopFacts dMinor;
    dMinor.tonal = true;
    dMinor.voicing = 1;
    dMinor.voicingConfidence = 0.9f;
    // The key is tonic, mode, confidence and source. Its confidence of 0.5 differs from the root's
    // 0.6 on purpose: a loop's expected tags carry 0.5, which proves that they came from the key
    // and not from the main note.
    dMinor.key = {2, 1, 0.5f, 3};
    dMinor.root = 2;
    dMinor.rootConfidence = 0.6f;

    // The main note stays 2 (D) in this copy, so the "Bb" expected later can only come from the
    // key's tonic 10.
    LoopFacts bbMinor = dMinor;
    bbMinor.key = {10, 1, 0.95f, 3};
    LoopFacts statedKey = dMinor;
    statedKey.key.source = 1;
    // Here the key stays D minor while the main chord is A# minor. The one-shot cases expect A#,
    // so they would fail if a one-shot took the key as a loop does.
    LoopFacts chordShot = dMinor;
    chordShot.voicing = 2;
    chordShot.root = 10;
    chordShot.rootConfidence = 0.7f;
    chordShot.scale = "minor";

    using Edit = std::function<void(SampleTags&)>;
    const auto loop = [](SampleTags& r) { r.kind.set(Kind::Loop, 0.9f, Source::Filename); };
    const auto shot = [](SampleTags& r) { r.kind.set(Kind::OneShot, 0.9f, Source::Filename); };
    struct Case {
        const char* what;
        Edit before;
        LoopFacts facts;
        bool changed;
        // Left null when the row must stay as it was.
        Edit expected; // applied to the row as it was before
    };
    const Case cases[] = {
        {"an empty loop takes everything", loop, dMinor, true,
            [&](SampleTags& r) {
                loop(r);
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                r.root.set("D", 0.5f, Source::Audio);
                r.scale.set("minor", 0.5f, Source::Audio);
            }},
        {"heard again: nothing changes",
            [&](SampleTags& r) {
                loop(r);
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                // The stored confidence is 0.3 against the heard 0.5, yet the row stays untouched:
                // when root and scale already hold the heard values, a new confidence alone does
                // not rewrite them. This keeps a repeated hearing from reporting a change.
                r.root.set("D", 0.3f, Source::Audio);
                r.scale.set("minor", 0.3f, Source::Audio);
            },
            dMinor, false, nullptr},
        {"a flat key spells with flats, confidence at most 0.8", nullptr, bbMinor, true,
            [&](SampleTags& r) {
                // The row has no kind here and still takes the key as a loop would. The key's 0.95
                // is cut to 0.8 for both tags.
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                r.root.set("Bb", 0.8f, Source::Audio);
                r.scale.set("minor", 0.8f, Source::Audio);
            }},
        {"a root from the file name gets the heard scale when it names the tonic",
            [&](SampleTags& r) {
                loop(r);
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                // The root keeps its value, confidence and source. Only the missing scale is
                // filled in, because the heard tonic 2 is the D that the name states.
                r.root.set("D", 0.9f, Source::Filename);
            },
            dMinor, true, [&](SampleTags& r) { r.scale.set("minor", 0.5f, Source::Audio); }},
        {"a root from the folder that names another tonic stays alone",
            [&](SampleTags& r) {
                loop(r);
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                // Adding the heard "minor" here would give E minor, a key that neither the folder
                // nor the hearing named.
                r.root.set("E", 0.7f, Source::Folder);
            },
            dMinor, false, nullptr},
        {"a stated root and scale stay",
            [&](SampleTags& r) {
                loop(r);
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                r.root.set("D", 1.0f, Source::User);
                r.scale.set("major", 1.0f, Source::Ai);
            },
            dMinor, false, nullptr},
        {"a user's scale stays while the root is heard",
            [&](SampleTags& r) {
                r.voicing.set(Voicing::Mono, 0.9f, Source::Audio);
                // A root with the duration as its source is a guess and gives way to the heard D,
                // even though its 0.6 is above the heard 0.5. The source decides here, not the
                // confidence.
                r.root.set("G", 0.6f, Source::Duration);
                r.scale.set("major", 1.0f, Source::User);
            },
            dMinor, true, [&](SampleTags& r) { r.root.set("D", 0.5f, Source::Audio); }},
        {"a key that was not heard writes no key", loop, statedKey, true,
            [&](SampleTags& r) { r.voicing.set(Voicing::Mono, 0.9f, Source::Audio); }},
        {"a user's voicing stays",
            [&](SampleTags& r) { r.voicing.set(Voicing::Poly, 1.0f, Source::User); }, statedKey, false, nullptr},
        {"a sure AI voicing stays",
            [&](SampleTags& r) { r.voicing.set(Voicing::Poly, 0.9f, Source::Ai); }, statedKey, false, nullptr},
        {"an unsure AI voicing goes",
            [&](SampleTags& r) { r.voicing.set(Voicing::Poly, 0.8f, Source::Ai); }, statedKey, true,
            [&](SampleTags& r) { r.voicing.set(Voicing::Mono, 0.9f, Source::Audio); }},
        {"an earlier heard voicing is refreshed",
            [&](SampleTags& r) { r.voicing.set(Voicing::Mono, 0.7f, Source::Audio); }, statedKey, true,
            [&](SampleTags& r) { r.voicing.set(Voicing::Mono, 0.9f, Source::Audio); }},
        {"a one-shot takes its main chord, sharps only", shot, chordShot, true,
            [&](SampleTags& r) {
                shot(r);
                r.voicing.set(Voicing::Poly, 0.9f, Source::Audio);
                // Pitch class 10 is "A#" here but "Bb" in the loop case above: the flat spelling
                // depends on a key, and a one-shot's main chord has none.
                r.root.set("A#", 0.7f, Source::Audio);
                r.scale.set("minor", 0.7f, Source::Audio);
            }},
        {"a one-shot's guessed scale gives way, a stated one stays",
            [&](SampleTags& r) {
                shot(r);
                r.voicing.set(Voicing::Poly, 0.9f, Source::Audio);
                // The root already reads A#, so it keeps its low 0.2. Only the guessed scale is
                // replaced, and the expected edit therefore names the scale alone.
                r.root.set("A#", 0.2f, Source::Audio);
                r.scale.set("major", 0.6f, Source::Duration);
            },
            chordShot, true, [&](SampleTags& r) { r.scale.set("minor", 0.7f, Source::Audio); }},
        {"a one-shot whose root the AI named keeps root and scale",
            [&](SampleTags& r) {
                shot(r);
                r.voicing.set(Voicing::Poly, 0.9f, Source::Audio);
                // The heard scale belongs to A#, so it is not attached to the C that the AI named.
                r.root.set("C", 0.8f, Source::Ai);
            },
            chordShot, false, nullptr},
        {"a one-shot with a stated scale keeps it",
            [&](SampleTags& r) {
                shot(r);
                r.voicing.set(Voicing::Poly, 0.9f, Source::Audio);
                // Root and scale are guarded separately in this direction: the stated scale stays
                // and the empty root is still filled.
                r.scale.set("major", 0.9f, Source::Filename);
            },
            chordShot, true, [&](SampleTags& r) { r.root.set("A#", 0.7f, Source::Audio); }},
    };
    for (const Case& c : cases) {
        SampleTags row;
        row.path = "/s/x.wav";
        if (c.before)
            c.before(row);
        // The copy is taken after the preparing edit and before the facts land, so an expected
        // edit needs to list only what changes. The comparison covers the whole row, so a tag
        // touched by mistake fails the case too.
        SampleTags expected = row;
        if (c.expected)
            c.expected(expected);
        EXPECT_EQ(adoptHearing(row, c.facts), c.changed) << c.what;
        EXPECT_EQ(row, expected) << c.what;
    }
}
