// Reading notes back into degree parts: a played pattern note by note, and an edit of a
// rendering, which keeps untouched degree notes as written (over every repetition), reads
// changed and added notes back from their pitches, and freezes a kept note whose sound the
// edit changed through its neighbours.
#include "jorv/harmony/DegreeReadBack.h"

#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/DegreeRender.h"

#include <gtest/gtest.h>

namespace jorv::harmony {
namespace {

ChordTrack cThenF()
{
    ChordTrack t;
    t.length = 8;
    t.spans = {{0, 4, 0, "M", -1}, {4, 4, 5, "M", -1}};
    t.key.tonic = 0;
    t.key.minor = 0;
    return t;
}

RenderOptions options(bool stack)
{
    RenderOptions o;
    o.stackNotes = stack;
    o.keepRegister = true;
    return o;
}

TEST(DegreeReadBack, PlayedNotesAreReadOneByOne)
{
    Pattern played;
    played.lengthBeats = 8;
    played.notes = {{0, 1, 4, 0.8f}, {4.5, 0.5, 9, 0.6f}, {6, 4, 0, 1.0f}};
    const DegreePart part = toRoles(played, cThenF(), Role::melody);
    EXPECT_EQ(part.length, 8);
    EXPECT_TRUE(part.clean);
    EXPECT_FALSE(part.hand);
    ASSERT_EQ(part.notes.size(), 3u);
    EXPECT_EQ(part.notes[0].value, 3);
    EXPECT_EQ(part.notes[1].value, 3) << "A over F";
    EXPECT_EQ(part.notes[1].start, 4.5) << "no quantising";
    EXPECT_EQ(part.notes[2].kind, DegreeKind::fixed) << "outlives its chord";

    Pattern empty;
    empty.lengthBeats = 16;
    const DegreePart none = toRoles(empty, cThenF(), Role::bass);
    EXPECT_TRUE(none.notes.empty());
    EXPECT_EQ(none.length, 16);
}

TEST(DegreeReadBack, AnUnchangedEditKeepsEveryNoteAsWritten)
{
    const ChordTrack t = cThenF();
    DegreePart part = parseDegreeGrid("@1 - - - @3 - - - @5 . . . . . . .", t, Role::melody, true);
    part.hand = 2;
    part.clean = false;
    const Pattern rendered = renderDegrees(part, t, Role::melody, options(true));
    const DegreePart back = applyEdit(part, t, Role::melody, rendered, options(true));
    EXPECT_EQ(back.length, 8);
    EXPECT_EQ(back.hand, 2);
    EXPECT_FALSE(back.clean);
    ASSERT_EQ(back.notes.size(), 6u) << "written out at both repetitions";
    const double starts[] = {0, 1, 2, 4, 5, 6};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(back.notes[i].start, starts[i]);
        EXPECT_TRUE(back.notes[i].written);
        EXPECT_EQ(back.notes[i].value, part.notes[i % 3].value);
    }
    EXPECT_EQ(renderDegrees(back, t, Role::melody, options(true)).notes, rendered.notes);
}

TEST(DegreeReadBack, ChangedAndAddedNotesAreReadFromTheirPitches)
{
    const ChordTrack t = cThenF();
    const DegreePart hand
        = parseDegreeGrid("@ - - - . . . . . . . . . . . . | . . . . . . . . . . . . . . . .", t, Role::chords, true);
    const Pattern rendered = renderDegrees(hand, t, Role::chords, options(true));
    ASSERT_EQ(rendered.notes.size(), 3u);

    // Deleting one of the hand's three notes: the other two come back as read notes.
    Pattern deleted = rendered;
    deleted.notes.erase(deleted.notes.begin() + 1);
    const DegreePart afterDelete = applyEdit(hand, t, Role::chords, deleted, options(true));
    ASSERT_EQ(afterDelete.notes.size(), 2u);
    for (const DegreeNote& n : afterDelete.notes) {
        EXPECT_FALSE(n.written);
        EXPECT_NE(n.kind, DegreeKind::hand);
    }
    EXPECT_EQ(renderDegrees(afterDelete, t, Role::chords, options(true)).notes, deleted.notes);

    // Moving a single note, or only changing its velocity, reads it back.
    const DegreePart single
        = parseDegreeGrid("@3 - - - . . . . . . . . . . . . | . . . . . . . . . . . . . . . .", t, Role::melody, true);
    Pattern moved = renderDegrees(single, t, Role::melody, options(false));
    moved.notes[0].start = 4;
    const DegreePart afterMove = applyEdit(single, t, Role::melody, moved, options(false));
    ASSERT_EQ(afterMove.notes.size(), 1u);
    EXPECT_EQ(afterMove.notes[0].start, 4);
    EXPECT_EQ(afterMove.notes[0].value, 7) << "E over F is its major seventh";
    EXPECT_FALSE(afterMove.notes[0].written);
    Pattern louder = renderDegrees(single, t, Role::melody, options(false));
    louder.notes[0].vel = 1.0f;
    const DegreePart afterLouder = applyEdit(single, t, Role::melody, louder, options(false));
    ASSERT_EQ(afterLouder.notes.size(), 1u);
    EXPECT_FALSE(afterLouder.notes[0].written);
    EXPECT_FLOAT_EQ(afterLouder.notes[0].velocity, 1.0f);

    // An added note is read against the chord at its time; one outliving its chord is fixed.
    Pattern added = renderDegrees(single, t, Role::melody, options(false));
    added.notes.push_back({2, 1, 7, 0.8f});
    added.notes.push_back({3, 2, 9, 0.8f});
    const DegreePart afterAdd = applyEdit(single, t, Role::melody, added, options(false));
    ASSERT_EQ(afterAdd.notes.size(), 3u);
    EXPECT_TRUE(afterAdd.notes[0].written);
    EXPECT_EQ(afterAdd.notes[1].value, 5);
    EXPECT_EQ(afterAdd.notes[2].kind, DegreeKind::fixed);
}

TEST(DegreeReadBack, KeptNotesAreFrozenWhenTheirSoundChanges)
{
    ChordTrack c;
    c.length = 4;
    c.spans = {{0, 4, 0, "M", -1}};
    c.key.tonic = 0;
    c.key.minor = 0;
    const DegreePart bass = parseDegreeGrid("@1 @5 @1 @5 . . . . . . . . . . . .", c, Role::bass, true);
    const Pattern rendered = renderDegrees(bass, c, Role::bass, options(false));
    ASSERT_EQ(rendered.notes[1].semi, -5);

    // The second root moved up an octave: the free fifths would now be placed at 7, so they
    // are frozen as the -5 they sounded.
    Pattern edited = rendered;
    edited.notes[2].semi = 12;
    const DegreePart back = applyEdit(bass, c, Role::bass, edited, options(false));
    ASSERT_EQ(back.notes.size(), 4u);
    EXPECT_TRUE(back.notes[0].written);
    EXPECT_FALSE(back.notes[1].written);
    EXPECT_EQ(back.notes[1].value, 5);
    EXPECT_EQ(back.notes[1].octave, -1);
    EXPECT_EQ(back.notes[3].kind, DegreeKind::bass) << "the moved root, read back";
    EXPECT_EQ(back.notes[3].octave, 1);
    EXPECT_EQ(renderDegrees(back, c, Role::bass, options(false)).notes.size(), 4u);
    for (const Note& n : renderDegrees(back, c, Role::bass, options(false)).notes)
        EXPECT_TRUE(n.semi == 0 || n.semi == -5 || n.semi == 12) << n.semi;

    // A note dragged past the end stops the keeping passes; the kept notes stay as written.
    Pattern dragged = rendered;
    dragged.notes[2].start = 4.5;
    const DegreePart afterDrag = applyEdit(bass, c, Role::bass, dragged, options(false));
    ASSERT_EQ(afterDrag.notes.size(), 4u);
    EXPECT_TRUE(afterDrag.notes[1].written);
    EXPECT_TRUE(afterDrag.notes[2].written);
    EXPECT_EQ(afterDrag.notes[3].start, 4.5);
}

} // namespace
} // namespace jorv::harmony
