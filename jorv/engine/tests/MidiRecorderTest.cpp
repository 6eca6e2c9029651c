/*
 * Checks how a MIDI recorder turns key strikes and releases into notes measured in beats, against
 * a transport whose position the tests place by hand. A take goes from armed to recording to idle
 * with ready set, and collect then hands over its notes and empties the recorder. poll moves the
 * take through these states and drains the events posted from the MIDI thread, while noteOn and
 * noteOff act at once. The usual order is play, arm, place the position, strike or poll, end the
 * take, collect.
 */
#include "jorv/engine/MidiRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using jorv::MidiRecorder;
using jorv::Note;
using jorv::Transport;

namespace {

// 120 BPM at 48 kHz: 24000 frames a beat, 96000 a bar.
constexpr std::int64_t kBeat = 24000;
// Bars count from 0, so 9 * kBar is the first frame of bar 9. Both constants hold only while the
// tempo stays at 120.
constexpr std::int64_t kBar = 4 * kBeat;

// A transport and a MIDI recorder, with the position placed by hand the way an outside
// clock places it. The recorder's position is always a block start.
class MidiRec : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.prepare(48000.0);
        t.setBpm(120.0);
        // In these tests a beginBlock follows every setBpm and setPlaying, before the recorder
        // looks at the transport again.
        t.beginBlock();
    }

    void play()
    {
        t.setPlaying(true);
        t.beginBlock();
    }
    void stopPlay()
    {
        t.setPlaying(false);
        t.beginBlock();
    }
    void at(std::int64_t frame) { t.setPositionFromHost(frame); }
    // at() alone moves the position without a poll, and several tests use that gap to strike notes
    // before the state has caught up.
    void pollAt(std::int64_t frame)
    {
        at(frame);
        rec->poll(t);
    }

    // Collecting empties the recorder, so a second call gives an empty vector.
    std::vector<Note> collect()
    {
        std::vector<Note> out;
        rec->collect(out);
        return out;
    }

    // Google Test builds a new fixture for each test, so no state crosses between tests. Loops
    // inside one test have to call cancel instead.
    Transport t;
    std::unique_ptr<MidiRecorder> rec = std::make_unique<MidiRecorder>();
};

} // namespace

TEST_F(MidiRec, CountInMidBarSevenStartsAtBarNineAndCountsTheBeats)
{
    play();
    at(7 * kBar + 2 * kBeat); // the middle of bar 7
    // After the transport come the slot, the count-in, the length in bars (0 leaves the end open),
    // whether to replace, and the frame where the playing loop began, or -1. The next bar line is
    // bar 8 and the count-in takes that whole bar, so the take starts at bar 9.
    rec->arm(t, 3, true, 0, true, -1);
    EXPECT_EQ(rec->startFrame, 9 * kBar);
    EXPECT_EQ(rec->anchorFrame, 9 * kBar);

    // The remaining beats of bar 7, then the whole of bar 8.
    const int expected[] = {3, 4, 1, 2, 3, 4};
    for (int i = 0; i < 6; ++i) {
        // Each poll falls 100 frames into a beat: i = 0 is the third beat of bar 7, and i = 2 is
        // the first beat of bar 8.
        pollAt(7 * kBar + (2 + i) * kBeat + 100);
        EXPECT_EQ(rec->state.load(), MidiRecorder::kArmed) << i;
        EXPECT_EQ(rec->countInBeat, expected[i]) << i;
    }
    pollAt(9 * kBar);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
    EXPECT_EQ(rec->countInBeat, 0);
}

TEST_F(MidiRec, ArmedWhileStoppedStartsAtThePlayOriginAndFollowsARestart)
{
    for (bool countIn : {false, true}) {
        SCOPED_TRACE(countIn);
        rec->cancel();
        stopPlay();
        rec->arm(t, 0, countIn, 0, true, -1);
        // There is no run to measure from yet, so the start stays at -1 until the transport plays
        // and its origin is known.
        EXPECT_EQ(rec->startFrame, -1);
        EXPECT_TRUE(rec->fromPlayStart);

        // Play from bar 3: the run's origin is bar 3's frame.
        play();
        t.playOrigin.store(3 * kBar);
        pollAt(3 * kBar);
        // The count-in adds one bar to the origin: 3 + 1 = 4.
        EXPECT_EQ(rec->startFrame, (countIn ? 4 : 3) * kBar);

        if (countIn) {
            // Stopped and restarted before the start: the start follows the new origin (0).
            stopPlay();
            rec->poll(t);
            EXPECT_EQ(rec->state.load(), MidiRecorder::kArmed);
            play();
            pollAt(0);
            EXPECT_EQ(rec->startFrame, kBar);
            EXPECT_EQ(rec->state.load(), MidiRecorder::kArmed);
            pollAt(kBar);
            EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
        } else {
            EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
        }
    }
}

TEST_F(MidiRec, NoteRightAfterARestartLandsInTheNewRunBeforePollCatchesUp)
{
    play();
    at(5 * kBar + kBeat);
    rec->arm(t, 0, false, 0, true, -1);
    EXPECT_EQ(rec->startFrame, 6 * kBar);
    stopPlay();
    play(); // a new run from frame 0; no poll yet
    at(kBeat / 2);
    // The strike itself has to bring the start up to date. Against the old start at bar 6 this
    // note would be far too early; against the new one at 0 it lies at 12000 / 24000 = 0.5 beats.
    rec->noteOn(t, 0, 0.8f);
    ASSERT_EQ(rec->count, 1);
    EXPECT_EQ(rec->startFrame, 0);
    EXPECT_NEAR(rec->notes[0].start, 0.5, 1e-9);
}

TEST_F(MidiRec, EarlyWindowMovesSlightlyEarlyNotesToTheStart)
{
    struct Case {
        double beatsEarly;
        bool kept;
    };
    // A sixteenth of a beat is 1500 frames and is still kept; an eighth, 3000 frames, is too
    // early.
    const Case cases[] = {{1.0 / 32.0, true}, {1.0 / 16.0, true}, {1.0 / 8.0, false}, {0.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beatsEarly);
        rec->cancel();
        stopPlay();
        play();
        at(kBar + kBeat);
        rec->arm(t, 0, false, 0, true, -1);
        ASSERT_EQ(rec->startFrame, 2 * kBar);
        at(2 * kBar - static_cast<std::int64_t>(std::llround(c.beatsEarly * kBeat)));
        // No poll has run since arming, so the note reaches a take that is still armed.
        rec->noteOn(t, 5, 1.0f);
        ASSERT_EQ(rec->count, c.kept ? 1 : 0);
        // A kept early note is stored at exactly 0, not at a negative beat.
        if (c.kept)
            EXPECT_EQ(rec->notes[0].start, 0.0);
    }
}

TEST_F(MidiRec, TwoBarTakeEndsAtItsLastBarLineAndCutsHeldNotes)
{
    play();
    at(kBeat);
    rec->arm(t, 2, false, 2, true, -1);
    EXPECT_EQ(rec->startFrame, kBar);
    // Armed during bar 0, the take starts at bar 1 and ends at bar 1 + 2 = 3.
    EXPECT_EQ(rec->endFrame, 3 * kBar);

    // A note across the bar line between the take's two bars.
    at(kBar + 3 * kBeat);
    rec->noteOn(t, 0, 0.5f);
    at(2 * kBar + kBeat);
    rec->noteOff(t, 0);
    // One still held when the take ends, one released only after the end.
    at(2 * kBar + 2 * kBeat);
    rec->noteOn(t, 7, 0.5f);
    rec->noteOn(t, -3, 0.5f);
    pollAt(3 * kBar - 1);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
    // Already past the end, but no poll has closed the take, so noteOff and noteOn have to respect
    // the end themselves.
    at(3 * kBar + 5000);
    rec->noteOff(t, -3); // its end is clipped to the take's end
    rec->noteOn(t, 4, 0.5f); // at or after the end: dropped
    rec->poll(t);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kIdle);
    EXPECT_TRUE(rec->ready);

    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 3u);
    // Starts count from bar 1, which is beat 4: struck at beat 7 and released at beat 9 gives
    // start 3 and length 2. The other two start at 10 - 4 = 6 and are cut at 8.
    EXPECT_DOUBLE_EQ(notes[0].start, 3.0);
    EXPECT_DOUBLE_EQ(notes[0].len, 2.0);
    EXPECT_DOUBLE_EQ(notes[1].start, 6.0);
    EXPECT_DOUBLE_EQ(notes[1].len, 2.0);
    EXPECT_EQ(notes[2].semi, -3);
    EXPECT_DOUBLE_EQ(notes[2].len, 2.0);
    EXPECT_EQ(rec->count, 0);
    EXPECT_FALSE(rec->ready);
}

TEST_F(MidiRec, TheEndFollowsATempoChange)
{
    play();
    rec->arm(t, 0, false, 2, true, -1);
    pollAt(0);
    ASSERT_EQ(rec->endFrame, 2 * kBar);
    // Halve the tempo at bar 1: the second bar now takes twice as long.
    at(kBar);
    t.setBpm(60.0);
    t.beginBlock();
    rec->noteOn(t, 0, 1.0f);
    pollAt(2 * kBar);
    // A bar at 60 BPM takes 192000 frames, so the end moves from 192000 to 96000 + 192000 =
    // 288000, which is 3 * kBar.
    EXPECT_EQ(rec->endFrame, 3 * kBar);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
    pollAt(3 * kBar);
    ASSERT_TRUE(rec->ready);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].start, 4.0);
    // The note is held for 192000 frames, 4 beats at the new tempo. Dividing by the old 24000
    // frames a beat would give 8.
    EXPECT_DOUBLE_EQ(notes[0].len, 4.0);
}

TEST_F(MidiRec, StopWhilePlayingWaitsForTheNextBarLine)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    at(4 * kBar + kBeat);
    rec->noteOn(t, 1, 1.0f);
    pollAt(4 * kBar + 2 * kBeat);
    // The take was armed with an open end, so stop has to give it one: the first bar line after
    // the middle of bar 4.
    rec->stop(t);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
    EXPECT_TRUE(rec->hasEnd);
    EXPECT_EQ(rec->endFrame, 5 * kBar);
    pollAt(5 * kBar - 1);
    EXPECT_FALSE(rec->ready);
    pollAt(5 * kBar);
    ASSERT_TRUE(rec->ready);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 1u);
    // 4 * 4 + 1 = 17, and the held note runs on to the bar line at beat 20.
    EXPECT_DOUBLE_EQ(notes[0].start, 17.0);
    EXPECT_DOUBLE_EQ(notes[0].len, 3.0);
}

TEST_F(MidiRec, StopWhileTheTransportIsStoppedEndsAtOnce)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    at(kBeat);
    rec->noteOn(t, 1, 1.0f);
    at(2 * kBeat);
    stopPlay(); // the position stays where it was
    // A stopped transport reaches no further bar line, so waiting for one would leave the take
    // open.
    rec->stop(t);
    ASSERT_TRUE(rec->ready);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].len, 1.0); // held until the stop
}

TEST_F(MidiRec, StoppingTheTransportEndsARecordingTakeButNotAnArmedOne)
{
    play();
    at(kBeat);
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(kBeat); // start is bar 1: still armed
    stopPlay();
    rec->poll(t);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kArmed);

    play();
    // The new run begins at 0, so the start moves there from bar 1 and this poll begins the
    // recording.
    pollAt(0);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kRecording);
    at(kBeat);
    rec->noteOn(t, 2, 1.0f);
    at(3 * kBeat);
    stopPlay();
    rec->poll(t);
    ASSERT_TRUE(rec->ready);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].len, 2.0);
}

TEST_F(MidiRec, StopWhileArmedDropsTheTake)
{
    play();
    at(kBeat);
    rec->arm(t, 0, false, 0, true, -1);
    at(kBar - 500); // inside the early window
    rec->noteOn(t, 0, 1.0f);
    ASSERT_EQ(rec->count, 1);
    // The early note is already stored, so stop has to discard it along with the armed state.
    rec->stop(t);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kIdle);
    EXPECT_FALSE(rec->ready);
    EXPECT_EQ(rec->count, 0);
    std::vector<Note> out {Note {}};
    // With nothing ready, collect returns 0 and leaves the caller's vector as it was.
    EXPECT_EQ(rec->collect(out), 0);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(MidiRec, ReleasesWithoutStrikesAndDoubleStrikes)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);

    at(kBeat);
    const std::int32_t before = rec->version.load();
    rec->noteOff(t, 9); // never struck
    // A release that matches no held note changes neither the version nor the notes.
    EXPECT_EQ(rec->version.load(), before);
    EXPECT_EQ(rec->count, 0);

    rec->noteOn(t, 4, 1.0f);
    at(2 * kBeat);
    rec->noteOn(t, 4, 1.0f); // struck again before a release
    at(3 * kBeat);
    rec->noteOff(t, 4); // ends the newer one
    at(4 * kBeat);
    stopPlay();
    rec->poll(t);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_DOUBLE_EQ(notes[0].start, 1.0);
    // The older strike is left with the minimum length, not the 1 beat up to the second strike or
    // the 3 beats up to the stop.
    EXPECT_DOUBLE_EQ(notes[0].len, 1.0 / 32.0);
    EXPECT_DOUBLE_EQ(notes[1].start, 2.0);
    EXPECT_DOUBLE_EQ(notes[1].len, 1.0);
}

TEST_F(MidiRec, NotesShorterThanTheMinimumKeepAThirtySecond)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    // The minimum is 1/32 of a beat, 24000 / 32 = 750 frames, so 749 is raised to it while 751
    // keeps its own length.
    const std::int64_t durations[] = {0, 100, 749, 751, 6000};
    for (int i = 0; i < 5; ++i) {
        at(kBeat * (i + 1));
        rec->noteOn(t, i, 1.0f);
        at(kBeat * (i + 1) + durations[i]);
        rec->noteOff(t, i);
    }
    stopPlay();
    rec->poll(t);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(notes[static_cast<std::size_t>(i)].len,
            std::max(1.0 / 32.0, static_cast<double>(durations[i]) / kBeat), 1e-12)
            << i;
}

TEST_F(MidiRec, LatencyMovesNotesBackToWhenTheyWereHeard)
{
    rec->latencyFrames.store(4800);
    play();
    at(4800);
    rec->arm(t, 0, false, 0, true, -1);
    EXPECT_EQ(rec->startFrame, 0); // now = 0 is a bar line
    // The latency is subtracted from the position: 28800 - 4800 = 24000, which is beat 1.
    at(kBeat + 4800);
    rec->noteOn(t, 0, 1.0f);
    at(2 * kBeat + 4800);
    rec->noteOff(t, 0);
    at(3 * kBeat + 4800);
    rec->postNoteOn(t, 1, 1.0f); // the MIDI thread's path
    // A posted event becomes a note only here, with the same latency taken off.
    rec->poll(t);
    at(4 * kBeat + 4800);
    stopPlay();
    rec->poll(t);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_DOUBLE_EQ(notes[0].start, 1.0);
    EXPECT_DOUBLE_EQ(notes[0].len, 1.0);
    EXPECT_DOUBLE_EQ(notes[1].start, 3.0);
    EXPECT_DOUBLE_EQ(notes[1].len, 1.0);
}

TEST_F(MidiRec, OverdubAnchorMeasuresStartsFromThePatternLoop)
{
    play();
    at(5 * kBar + kBeat);
    rec->arm(t, 4, false, 2, false, 4 * kBar); // loop started at bar 4
    EXPECT_EQ(rec->startFrame, 6 * kBar);
    // The anchor stays at the loop's first frame while the take starts at the next bar line, so
    // the two differ.
    EXPECT_EQ(rec->anchorFrame, 4 * kBar);
    at(6 * kBar + kBeat);
    rec->noteOn(t, 0, 1.0f);
    rec->poll(t);
    at(7 * kBar);
    rec->noteOff(t, 0);
    pollAt(8 * kBar);
    ASSERT_TRUE(rec->ready);
    const std::vector<Note> notes = collect();
    ASSERT_EQ(notes.size(), 1u);
    // (6 - 4) * 4 + 1 = 9 beats from the anchor; counted from the take's start it would be 1.
    EXPECT_DOUBLE_EQ(notes[0].start, 9.0);
    EXPECT_DOUBLE_EQ(notes[0].len, 3.0);
    // These fields survive collect, so the caller can still read where the notes belong.
    EXPECT_EQ(rec->slot, 4);
    EXPECT_FALSE(rec->replace);
    EXPECT_EQ(rec->lengthBars, 2);
    EXPECT_EQ(rec->anchorFrame, 4 * kBar);
}

TEST_F(MidiRec, PeekExtendsHeldNotesToNowAndNotPastTheEnd)
{
    play();
    rec->arm(t, 0, false, 1, true, -1);
    pollAt(0);
    at(kBeat);
    rec->noteOn(t, 0, 1.0f);
    at(2 * kBeat);
    std::vector<Note> shown;
    EXPECT_EQ(rec->peek(t, shown), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown[0].len, 1.0);
    at(kBar + kBeat); // past the take's end, before a poll
    rec->peek(t, shown);
    // The position is beat 5 but the take ends at beat 4, so the length is 4 - 1 = 3. Checking
    // element 0 again also shows that peek does not append behind the old contents.
    EXPECT_DOUBLE_EQ(shown[0].len, 3.0);
    // A negative length marks a note that is still held.
    EXPECT_LT(rec->lengths[0], 0.0); // peek changes nothing
}

TEST_F(MidiRec, NoteCapIsFourThousandNinetySix)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    for (int i = 0; i < MidiRecorder::kMaxNotes + 10; ++i) {
        at(i * 10);
        // i % 73 - 36 runs through -36 to 36. Strikes beyond the cap are dropped, and their
        // releases must not upset the notes already stored.
        rec->noteOn(t, i % 73 - 36, 1.0f);
        rec->noteOff(t, i % 73 - 36);
    }
    EXPECT_EQ(rec->count, MidiRecorder::kMaxNotes);
    stopPlay();
    rec->poll(t);
    EXPECT_EQ(collect().size(), static_cast<std::size_t>(MidiRecorder::kMaxNotes));
}

TEST_F(MidiRec, AFullQueueDropsAndCountsTheLastEvent)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    at(kBeat);
    // With no poll in between, 1023 events fit and the last is refused, so nothing already queued
    // is overwritten.
    for (int i = 0; i < 1024; ++i)
        rec->postNoteOn(t, i % 73 - 36, 0.5f);
    EXPECT_EQ(rec->queue.size(), 1023u);
    EXPECT_EQ(rec->droppedEvents.load(), 1u);
    rec->poll(t);
    // Pitches repeat within the 1023 events, and each strike still makes its own note.
    EXPECT_EQ(rec->count, 1023);
    EXPECT_TRUE(rec->queue.empty());
}

TEST_F(MidiRec, PostedEventsFromAnOlderTakeOrRunAreDropped)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    at(kBeat);
    rec->postNoteOn(t, 0, 1.0f); // in flight when the take is re-armed
    rec->arm(t, 0, false, 0, true, -1);
    rec->postNoteOn(t, 1, 1.0f); // in flight when play restarts
    stopPlay();
    play();
    // After the restart the take starts at 0, so beat 1 would lie inside it by position alone. The
    // events are dropped because they were posted for another take or run.
    rec->poll(t);
    EXPECT_EQ(rec->count, 0);

    at(kBeat);
    rec->postNoteOn(t, 2, 1.0f);
    rec->cancel(); // drops it too
    rec->arm(t, 0, false, 0, true, -1);
    rec->poll(t);
    EXPECT_EQ(rec->count, 0);

    at(kBar); // the re-armed take starts at bar 1
    rec->postNoteOn(t, 3, 1.0f);
    // A current event still gets through, so the earlier ones were dropped for being stale and not
    // because posting had stopped working.
    rec->poll(t);
    EXPECT_EQ(rec->count, 1);
}

TEST_F(MidiRec, PostsWhileIdleOrOutOfRangeNeverEnterTheQueue)
{
    play();
    rec->postNoteOn(t, 0, 1.0f);
    EXPECT_TRUE(rec->queue.empty());
    rec->arm(t, 0, false, 0, true, -1);
    rec->postNoteOn(t, 37, 1.0f);
    rec->postNoteOff(t, -37);
    // Negating the smallest int overflows, so the range check must not depend on an absolute
    // value.
    rec->postNoteOn(t, std::numeric_limits<int>::min(), 1.0f);
    EXPECT_TRUE(rec->queue.empty());
}

TEST_F(MidiRec, GarbageInputIsCleanedOrIgnored)
{
    rec->latencyFrames.store(-5000); // counts as none
    play();
    at(-12345); // an outside clock behind zero: now clamps to 0
    rec->arm(t, 0, false, 0, true, -1);
    EXPECT_EQ(rec->startFrame, 0);
    pollAt(0);
    at(kBeat);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rec->noteOn(t, 0, nan);
    rec->noteOn(t, 1, inf);
    rec->noteOn(t, 2, -inf);
    rec->noteOn(t, 3, 7.0f);
    rec->noteOn(t, 99, 1.0f);
    rec->noteOn(t, -99, 1.0f);
    rec->noteOff(t, 1000);
    rec->noteOff(t, -1000);
    rec->postNoteOn(t, 4, nan);
    rec->poll(t);
    // Four direct strikes plus the posted one; 99 and -99 are outside the range. Velocities are
    // held to 0..1 and NaN becomes 0.
    ASSERT_EQ(rec->count, 5);
    const float expected[] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rec->notes[static_cast<std::size_t>(i)].velocity, expected[i]) << i;
    stopPlay();
    rec->poll(t);
    for (const Note& n : collect()) {
        EXPECT_TRUE(std::isfinite(n.start));
        EXPECT_TRUE(std::isfinite(n.len));
        // The position has not moved since the strikes, so without the minimum these held notes
        // would have no length.
        EXPECT_GE(n.len, 1.0 / 32.0);
    }
}

TEST_F(MidiRec, CancelClearsEverythingAndCollectFindsNothing)
{
    play();
    rec->arm(t, 0, false, 0, true, -1);
    pollAt(0);
    at(kBeat);
    rec->noteOn(t, 0, 1.0f);
    stopPlay();
    rec->poll(t);
    ASSERT_TRUE(rec->ready);
    // The take is finished but not yet collected, and cancel throws it away all the same.
    rec->cancel();
    EXPECT_FALSE(rec->ready);
    EXPECT_EQ(rec->state.load(), MidiRecorder::kIdle);
    EXPECT_EQ(rec->startFrame, -1);
    std::vector<Note> out {Note {1.0, 2.0, 3, 0.5f}};
    EXPECT_EQ(rec->collect(out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].semi, 3);
}
