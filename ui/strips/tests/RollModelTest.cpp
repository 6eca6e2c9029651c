// The strip's note editor without a window: the worked figures of its lengths, loop scaling,
// duplicate, undo, quantize, row fitting, zoom range, view label and keys; and its hand-off
// of every edit to the player's pattern ring, where a full ring keeps only the newest
// pattern pending, a later poll delivers it, and the loop length it carries is written only
// once the pattern that holds it is queued.
#include "ui/strips/RollModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui::roll {
namespace {

// The editor under test with its window left out: the hear-notes preference becomes a plain flag a
// test can switch, and change notices end in a counter instead of a repaint.
struct ModelEditor : Editor {
    using Editor::Editor;
    bool hear = true;
    int changes = 0;
    bool hearNotesOnGrid() const override { return hear; }
    void changed() override { ++changes; }
};

// The editor holds a raw pointer to the player, so the player is declared first: members are
// destroyed in reverse order and the editor goes before what it points to.
struct RollModel : ::testing::Test {
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>();
    ModelEditor roll {player.get()};
    int published = 0;

    void SetUp() override
    {
        // The 170 in the height is the figure the row fitting divides: RowFitting's 13 rows for an
        // empty roll are 170 / 13 cut to a whole number.
        roll.resizedTo(34 + 400, 4 + 170);
        roll.onNotesChanged = [this](const std::vector<Note>&) { ++published; };
    }
    // Drains the player's ring as the audio thread would.
    int drain()
    {
        // Returns how many patterns were waiting, so a test can check the number of deliveries as
        // well as empty the ring.
        int n = 0;
        std::shared_ptr<const Pattern> p;
        while (player->patterns.pop(p))
            ++n;
        return n;
    }
    static Note note(double start, double len, int semi = 0, float vel = 0.8f) { return {start, len, semi, vel}; }
};

TEST_F(RollModel, AutoLengths)
{
    struct Case {
        std::vector<Note> notes;
        double beats;
    };
    // The length doubles from 4 beats until the last note's end fits. An end exactly on a step
    // stays there (7 + 1 = 8 gives 8), while 8 + 0.5 = 8.5 needs 16.
    const Case cases[] = {
        {{}, 4.0},
        {{note(7.0, 1.0)}, 8.0},
        {{note(8.0, 0.5)}, 16.0},
        {{note(64.0, 0.5)}, 128.0},
        {{note(0.0, 4.0)}, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Editor::autoLength(c.notes), c.beats);
}

TEST_F(RollModel, SetLengthRoundsToWholeBeatsAndWaitsForItsPattern)
{
    struct Case {
        double asked, beats;
        int hundredths;
    };
    // Requests are rounded to whole beats and held within 1 to 128, then stored as hundredths of a
    // four-beat bar: 2.5 rounds to 3 beats, and 3 / 4 * 100 = 75.
    for (const Case& c : {Case {0.4, 1.0, 25}, Case {500.0, 128.0, 3200}, Case {2.5, 3.0, 75}, Case {4.0, 4.0, 100}}) {
        roll.setLength(c.asked);
        EXPECT_DOUBLE_EQ(roll.lengthBeats, c.beats) << c.asked;
        EXPECT_EQ(player->seqLengthBarsX100.get(), c.hundredths) << "before any notes the length goes straight in";
    }
    // From the first setNotes on, a length travels with a pattern. The single pattern drained at
    // the end comes from setLength, so setNotes itself queues nothing.
    roll.setNotes({note(0.0, 1.0)});
    player->seqLengthBarsX100.set(100);
    roll.setLength(8.0);
    EXPECT_EQ(player->seqLengthBarsX100.get(), 200) << "its pattern went in, so the length follows";
    EXPECT_EQ(drain(), 1);
}

TEST_F(RollModel, FullRingKeepsTheNewestPatternAndItsLengthPending)
{
    // An empty set of notes is enough to open publishing, and the sync then takes the 4 beats from
    // the player's 100.
    roll.setNotes({});
    player->seqLengthBarsX100.set(100);
    roll.syncLength();
    // Three patterns fill the ring, so the fourth publish and the length change after it both have
    // to wait.
    for (int k = 0; k < 3; ++k) {
        roll.notes.push_back(note(k, 0.5));
        roll.publish();
    }
    EXPECT_EQ(player->patterns.size(), 3u);
    EXPECT_EQ(roll.pendingPattern, nullptr);
    roll.notes.push_back(note(3.0, 0.5));
    roll.publish();
    // This replaces the waiting pattern instead of lining up behind it: the new one has the same
    // four notes and 8 beats. It still reports to onNotesChanged, which makes five reports: three
    // queued, two waiting.
    roll.setLength(8.0);
    ASSERT_NE(roll.pendingPattern, nullptr);
    EXPECT_EQ(roll.pendingPattern->notes.size(), 4u) << "only the newest edit waits";
    EXPECT_DOUBLE_EQ(roll.pendingPattern->lengthBeats, 8.0);
    EXPECT_EQ(player->seqLengthBarsX100.get(), 100) << "the length waits with its pattern";
    EXPECT_EQ(published, 5);

    // Forgetting the last synced value makes the sync read the player's 100 again, so the editor
    // falls back to 4 beats while the waiting pattern keeps 8. The 200 written later therefore
    // comes from the pending hand-off, not from the editor's current length.
    roll.syncedLoopLength = -2; // the poll sees the player's old length meanwhile
    roll.syncLength();
    EXPECT_DOUBLE_EQ(roll.lengthBeats, 4.0);

    roll.flushPending();
    EXPECT_NE(roll.pendingPattern, nullptr) << "still full";
    std::shared_ptr<const Pattern> taken;
    // Taking one pattern frees one slot. The next flush queues the waiting pattern and then writes
    // its length, after which -2 marks that no length is pending.
    ASSERT_TRUE(player->patterns.pop(taken));
    roll.flushPending();
    EXPECT_EQ(roll.pendingPattern, nullptr);
    EXPECT_EQ(player->seqLengthBarsX100.get(), 200);
    EXPECT_EQ(roll.pendingLoopLength, -2);
    drain();
}

TEST_F(RollModel, NothingIsPublishedBeforeTheFirstNotes)
{
    // The note is put in directly, without setNotes, so the editor has not yet been given its
    // notes and publish neither reports nor queues.
    roll.notes.push_back(note(0.0, 1.0));
    roll.publish();
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(player->patterns.empty());
}

// An editor on a player of its own, sized like the fixture's.
struct Own {
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>();
    ModelEditor roll {player.get()};
    explicit Own(std::vector<Note> notes)
    {
        roll.resizedTo(34 + 400, 4 + 170);
        roll.setNotes(std::move(notes));
    }
};

TEST_F(RollModel, ScaleLoopGrowsAndShrinks)
{
    // Separate editors keep one case's length, undo stack and ring out of the next. Here the 4
    // beats double to 8 and the notes at 0 and 2 are copied to 4 and 6.
    Own grow({note(0.0, 1.0, 5), note(2.0, 1.0, 5)});
    grow.roll.scaleLoop(2.0);
    EXPECT_DOUBLE_EQ(grow.roll.lengthBeats, 8.0);
    ASSERT_EQ(grow.roll.notes.size(), 4u);
    EXPECT_DOUBLE_EQ(grow.roll.notes[2].start, 4.0);
    EXPECT_DOUBLE_EQ(grow.roll.notes[3].start, 6.0);
    EXPECT_EQ(grow.roll.undoStack.size(), 1u);
    EXPECT_EQ(grow.player->seqLengthBarsX100.get(), 200);

    Own taken({note(0.0, 1.0, 5), note(4.0, 1.0, 5)});
    // Set by hand so that the second note lies at the loop's end. The copy of the first would land
    // on it at 0 + 4 = 4.
    taken.roll.lengthBeats = 4.0;
    taken.roll.scaleLoop(2.0);
    EXPECT_EQ(taken.roll.notes.size(), 2u) << "a note already at 4 on the semitone prevents the copy";

    Own shrink({note(1.5, 1.0), note(3.0, 0.5, 2)});
    shrink.roll.scaleLoop(0.5);
    EXPECT_DOUBLE_EQ(shrink.roll.lengthBeats, 2.0);
    EXPECT_DOUBLE_EQ(shrink.roll.notes[0].len, 0.5) << "1.5 to 2.5 is cut to end at 2";
    EXPECT_DOUBLE_EQ(shrink.roll.notes[1].start, 3.0);
    EXPECT_DOUBLE_EQ(shrink.roll.notes[1].len, 0.5) << "a note after the new end stays";

    Own longest({});
    longest.roll.setLength(128.0);
    // Counted after setLength, so an entry made by that call cannot hide or fake one made by
    // scaleLoop.
    const auto undos = longest.roll.undoStack.size();
    longest.roll.scaleLoop(2.0);
    EXPECT_DOUBLE_EQ(longest.roll.lengthBeats, 128.0);
    EXPECT_EQ(longest.roll.undoStack.size(), undos) << "nothing changed, no undo entry";
}

TEST_F(RollModel, DuplicateDeleteAndUndo)
{
    roll.setNotes({note(0.0, 1.0), note(1.0, 1.0, 2)});
    roll.selectAll();
    // The selection spans beats 0 to 2, so the copies move by 2. They become the new selection
    // with the first copy as lead, and a further duplicate would carry on from there.
    roll.duplicateSelection();
    ASSERT_EQ(roll.notes.size(), 4u);
    EXPECT_DOUBLE_EQ(roll.notes[2].start, 2.0);
    EXPECT_DOUBLE_EQ(roll.notes[3].start, 3.0);
    EXPECT_EQ(roll.selection, (std::set<int> {2, 3}));
    EXPECT_EQ(roll.leadIndex, 2);

    ModelEditor full(player.get());
    full.setNotes({note(0.0, 8.0)}); // a 4-beat pattern without a loop: the limit is 8
    full.lengthBeats = 4.0;
    full.selectAll();
    // The copy would have to start at 0 + 8 = 8, which is the limit itself, so it is left out.
    full.duplicateSelection();
    EXPECT_EQ(full.notes.size(), 1u);
    EXPECT_TRUE(full.undoStack.empty()) << "a duplicate that copies nothing leaves no undo entry";

    const auto before = roll.notes;
    roll.selection.clear();
    EXPECT_TRUE(roll.key({Key::deleteKey}));
    EXPECT_EQ(roll.notes, before) << "delete with nothing selected is consumed and changes nothing";

    roll.setNotes({});
    // The stack holds 32 states. The 33rd push drops the oldest, the empty roll, so 32 undos end
    // at the state with one note.
    for (int k = 0; k < 33; ++k) {
        roll.pushUndo();
        roll.notes.push_back(note(k * 0.1, 0.1));
    }
    EXPECT_EQ(roll.undoStack.size(), 32u);
    for (int k = 0; k < 32; ++k)
        roll.undo();
    EXPECT_EQ(roll.notes.size(), 1u) << "the state before the first edit is gone";
    drain();
}

TEST_F(RollModel, QuantizeRun)
{
    roll.setNotes({note(0.3, 0.1), note(0.125, 0.1, 1)});
    roll.beginQuantize();
    // Half strength goes half the way to the nearest quarter beat: 0.3 + 0.5 * (0.25 - 0.3) =
    // 0.275. Later strengths start again from the origins taken by beginQuantize, not from this
    // result, or strength 0 could not bring 0.3 back.
    roll.applyQuantize(0.5f);
    EXPECT_NEAR(roll.notes[0].start, 0.275, 1e-12);
    roll.applyQuantize(1.0f);
    EXPECT_DOUBLE_EQ(roll.notes[1].start, 0.25) << "halves away from zero";
    roll.applyQuantize(0.0f);
    EXPECT_DOUBLE_EQ(roll.notes[0].start, 0.3) << "strength 0 restores the starts taken at the grab";
    EXPECT_DOUBLE_EQ(roll.notes[1].start, 0.125);
    const auto undos = roll.undoStack.size();
    roll.beginQuantize();
    EXPECT_EQ(roll.undoStack.size(), undos) << "a run in progress is not restarted";
    roll.selectAll();
    EXPECT_TRUE(roll.quantizeOrigins.empty()) << "a selection change ends the run";
    drain();
}

TEST_F(RollModel, ViewLabelsAndZoomRange)
{
    struct Case {
        double zoom;
        const char* label;
    };
    roll.lengthBeats = 4.0;
    for (const Case& c : {Case {4.0, "1 BEAT"}, Case {2.0, "2 BEATS"}, Case {1.0, "1 BAR"}, Case {4.0 / 6.0, "1.5 BARS"},
             Case {8.0, "0.5 BEATS"}, Case {0.8, "1.25 BARS"}}) {
        // The visible span is the length divided by the zoom: 4 / 0.8 = 5 beats, or 1.25 bars.
        // From 4 beats up the label counts bars. Zoom 8 is set past viewClamp's limit, so the
        // label has to cope with half a beat.
        roll.zoom = c.zoom;
        EXPECT_EQ(roll.viewLabel(), c.label) << c.zoom;
    }
    roll.setNotes({});
    roll.viewClamp(0.01);
    EXPECT_DOUBLE_EQ(roll.span(), 16.0) << "out to the scroll extent";
    roll.viewClamp(100.0);
    EXPECT_DOUBLE_EQ(roll.span(), 1.0) << "in to one beat";
}

TEST_F(RollModel, RowFitting)
{
    roll.autoFit = true;
    // One spare row is kept on both sides: semitones 0 to 7 show as -1 to 8, ten rows. A single
    // note at 4 would give three, so the minimum of five applies, from row 2 to 6.
    roll.setNotes({note(0.0, 1.0, 0), note(1.0, 1.0, 7)});
    EXPECT_EQ(roll.rowCount, 10);
    EXPECT_EQ(roll.lowRow, -1);
    roll.setNotes({note(0.0, 1.0, 4)});
    EXPECT_EQ(roll.rowCount, 5);
    EXPECT_EQ(roll.lowRow, 2);
    roll.setNotes({});
    EXPECT_EQ(roll.rowCount, 13) << "min(17, 170 / 13)";
    EXPECT_EQ(roll.lowRow, -6);
    roll.padRows = true;
    roll.padCount = 3;
    roll.autoFitRows();
    EXPECT_EQ(roll.rowCount, 5) << "at least five pad rows";
    EXPECT_EQ(roll.lowRow, 0);
    EXPECT_EQ(roll.topRowLimit(), 4);
    roll.kitView = true;
    roll.padCount = 8;
    roll.autoFitRows();
    EXPECT_EQ(roll.rowCount, 8);
    drain();
}

TEST_F(RollModel, ArrowKeysZoomAndScrollRows)
{
    roll.setNotes({});
    // With fitting off, the row count set by hand stays and the zoom steps can be followed: 30,
    // 18, 6, then 5 instead of -6.
    roll.autoFit = false;
    roll.rowCount = 30;
    roll.lowRow = -15;
    EXPECT_TRUE(roll.key({Key::up}));
    EXPECT_EQ(roll.rowCount, 18) << "12 fewer rows";
    roll.key({Key::up});
    EXPECT_EQ(roll.rowCount, 6);
    roll.key({Key::up});
    EXPECT_EQ(roll.rowCount, 5) << "at least five";
    roll.autoFit = true;
    const int low = roll.lowRow;
    // With its third field set, the key scrolls by an octave of rows instead of zooming, and
    // scrolling by hand ends the automatic fit.
    roll.key({Key::up, false, true});
    EXPECT_EQ(roll.lowRow, low + 12);
    EXPECT_FALSE(roll.autoFit);
    EXPECT_FALSE(roll.key({Key::other}));
    EXPECT_FALSE(roll.key({Key::d})) << "D alone is not a command";
    roll.selection.clear();
    const double start = roll.viewStart;
    roll.key({Key::right});
    EXPECT_GE(roll.viewStart, start);
}

TEST_F(RollModel, NudgesAndResizes)
{
    roll.setNotes({note(0.3, 0.5, 0), note(1.0, 0.5, 1)});
    roll.selectAll();
    roll.leadIndex = 0;
    // The lead at 0.3 goes to the next quarter line, 0.5. The other note moves by the same 0.2 and
    // stays off the grid, which keeps the spacing of the block.
    roll.nudgeByGrid(1, false);
    EXPECT_DOUBLE_EQ(roll.notes[0].start, 0.5) << "the first nudge puts the lead on the grid";
    EXPECT_DOUBLE_EQ(roll.notes[1].start, 1.2);
    const auto undos = roll.undoStack.size();
    roll.nudgeSelected(-10.0, 0);
    EXPECT_DOUBLE_EQ(roll.notes[0].start, 0.0) << "the block stops at beat 0";
    roll.nudgeSelected(-1.0, 0);
    EXPECT_EQ(roll.undoStack.size(), undos + 1) << "a nudge that moves nothing leaves no entry";
    roll.resizeSelection(-10.0);
    EXPECT_DOUBLE_EQ(roll.notes[0].len, 0.125) << "half a grid step at least";
    drain();
}

TEST_F(RollModel, AuditionRules)
{
    int sounded = 0;
    int stopped = 0;
    roll.onAudition = [&](int, float) { ++sounded; };
    roll.onAuditionStop = [&] { ++stopped; };
    roll.audition(3, 0.8f, false);
    // The editor remembers which row is sounding: the same row again is ignored, while another row
    // first stops the old one and then starts.
    roll.audition(3, 0.8f, false);
    EXPECT_EQ(sounded, 1) << "a sounding row is not restarted";
    roll.audition(4, 0.8f, false);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(sounded, 2);
    roll.hear = false;
    roll.audition(5, 0.8f, false);
    EXPECT_EQ(sounded, 2) << "preference off: an unforced audition is silent";
    // The last argument forces the sound, whatever the preference says.
    roll.audition(5, 0.8f, true);
    EXPECT_EQ(sounded, 3);
}

} // namespace
} // namespace jorv::ui::roll
