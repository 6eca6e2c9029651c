// A hearing's summary facts: these tests prove where heard audio turns tonal (19 % of its
// 10 ms steps) and chordal (a polyphony share of 0.3, which also decides whether overtones
// of louder notes stay), that notes under 62.5 ms are dropped, and how a played part
// becomes a hearing in beats (zero-length notes left out but counted towards the length,
// lengths rounded up the 4 … 128 beat ladder, transposition).
#include "jorv/harmony/Hearing.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ChordHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jorv::harmony;
using jorv::harmony::detail::finishHearing;

TEST(HearingFacts, SilenceIsNotTonal)
{
    const Hearing h = finishHearing({}, 2.0, false);
    EXPECT_FALSE(h.tonal);
    EXPECT_EQ(h.voicing, 0);
    EXPECT_EQ(h.poly, 0.0f);
    EXPECT_FALSE(h.beats);
    EXPECT_EQ(h.length, 2.0);
    EXPECT_TRUE(h.notes.empty());
    const std::string text = encode(h);
    EXPECT_EQ(text.substr(text.size() - 8), "notes 0\n");
}

TEST(HearingFacts, NineteenPercentCoverageIsTonal)
{
    struct Case {
        double noteLength; // one note from 0 over a 10-second sample
        bool tonal;
    };
    const Case cases[] = {{1.9, true}, {1.89, false}, {5.0, true}, {0.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noteLength);
        const std::vector<NoteEvent> notes {{0.0, c.noteLength, 60, 0.8f}};
        const float coverage = detail::noteCoverage(notes, 10.0, 0.01);
        if (c.noteLength == 1.9)
            ASSERT_FLOAT_EQ(coverage, 0.19f) << "the case sits on the boundary";
        const Hearing h = finishHearing(notes, 10.0, false);
        EXPECT_EQ(h.tonal, c.tonal);
        EXPECT_EQ(h.voicing, c.tonal ? 1 : 0);
    }
}

TEST(HearingFacts, APolyphonyShareOfPointThreeIsChordalAndKeepsUpperNotes)
{
    struct Case {
        double third; // length of the E above a held C
        int voicing;
        std::size_t notes;
    };
    // C held for a second; an E over its start; G two octaves and a fifth up, quieter, a
    // partial of the C: kept only in a chordal hearing.
    const Case cases[] = {{0.3, 2, 3}, {0.25, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third);
        const std::vector<NoteEvent> notes {
            {0.0, 1.0, 60, 0.9f},
            {0.0, c.third, 64, 0.8f},
            {0.5, 0.2, 79, 0.5f},
        };
        const float poly = detail::polyShare(detail::dropPartials(notes), 1.0, 0.01);
        if (c.voicing == 2)
            ASSERT_FLOAT_EQ(poly, 0.3f) << "the case sits on the boundary";
        const Hearing h = finishHearing(notes, 1.0, false);
        EXPECT_TRUE(h.tonal);
        EXPECT_EQ(h.voicing, c.voicing);
        EXPECT_FLOAT_EQ(h.poly, poly);
        EXPECT_EQ(h.notes.size(), c.notes);
    }
}

TEST(HearingFacts, HeardNotesShorterThanSixtyTwoMillisecondsGo)
{
    const std::vector<NoteEvent> notes {
        {0.0, 1.0, 60, 0.9f},
        {0.2, 0.0625, 72, 0.5f}, // an octave up but too short to matter as a partial
        {0.5, 0.06, 64, 0.5f},
    };
    const Hearing h = finishHearing(notes, 1.0, false);
    ASSERT_EQ(h.notes.size(), 1u) << "the short note goes, the octave is a partial";
    EXPECT_EQ(h.notes[0].pitch, 60);

    // In beats every note stays.
    const Hearing played = finishHearing(notes, 4.0, true);
    EXPECT_EQ(played.notes, notes);
    EXPECT_TRUE(played.beats);
    EXPECT_TRUE(played.tonal);
}

TEST(HearingFacts, APlayedPartIsHeardInBeats)
{
    struct Case {
        const char* name;
        std::vector<jorv::Note> notes;
        double length;
        std::size_t events;
    };
    const Case cases[] = {
        {"no notes", {}, 4.0, 0},
        {"ends on beat 4 exactly", {{0.0, 4.0, 0, 1.0f}}, 4.0, 1},
        {"ends at 4.01", {{0.0, 4.01, 0, 1.0f}}, 8.0, 1},
        {"ends at 33", {{32.0, 1.0, 0, 1.0f}}, 64.0, 1},
        {"ends at 200", {{199.0, 1.0, 0, 1.0f}}, 128.0, 1},
        {"a zero-length note still counts to the length", {{0.0, 1.0, 0, 1.0f}, {9.0, 0.0, 4, 1.0f}}, 16.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hearing h = listenNotes(c.notes, 0);
        EXPECT_TRUE(h.beats);
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.notes.size(), c.events);
        EXPECT_EQ(h.tonal, c.events > 0);
        EXPECT_EQ(h.voicing, c.events > 0 ? 1 : 0);
    }
}

TEST(HearingFacts, APlayedChordIsChordalAndTransposed)
{
    const std::vector<jorv::Note> chord {{0.0, 2.0, 0, 0.8f}, {0.0, 2.0, 4, 0.7f}, {0.0, 2.0, 7, 0.6f}};
    const Hearing h = listenNotes(chord, 60);
    EXPECT_EQ(h.voicing, 2);
    EXPECT_FLOAT_EQ(h.poly, 1.0f);
    ASSERT_EQ(h.notes.size(), 3u);
    EXPECT_EQ(h.notes[0], (NoteEvent {0.0, 2.0, 60, 0.8f}));
    EXPECT_EQ(h.notes[2].pitch, 67);
    EXPECT_EQ(h.length, 4.0);
}
