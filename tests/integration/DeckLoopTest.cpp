/*
 * Loops a playing or stopped deck and checks, from the decoded song frames and the published view,
 * where the loop lies and when it wraps. PlayingRig puts song frame f on transport frame f, so
 * heard(f) equals f until a loop wraps, and each extra pass of a one-bar loop shifts it back by 4
 * * kB. send() only queues a command; the deck acts on it in a later step(), so the tests step
 * before they read view() or lane(). runUntil(f) stops before the block that contains f, so only
 * earlier frames can be read back.
 */
#include "tests/integration/DeckHost.h"

#include <gtest/gtest.h>

namespace jorv::test {
namespace {

using track::DeckCommand;
using track::TrackDeck;

constexpr auto kB = static_cast<std::int64_t>(kBeat);

// A deck playing the ramp song in lock from master beat 0, song bar n on master bar n.
struct PlayingRig : DeckRig {
    explicit PlayingRig(int songBars = 16)
    {
        EXPECT_TRUE(loadSong(rampSong(songBars * 4 * static_cast<int>(kB))));
        startTransport();
        // startTransport() has already run a block, so this start for beat 0 is taken late. The
        // deck must still join in step with the master: the tests below count on heard(f) == f.
        play(0.0);
        runUntil(kB);
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(view().phase, 4);
    }
    void loopIn(double bars) { send(DeckCommand::kLoopIn, 0, bars); }
    TrackDeck::Lane& lane() { return deck.lanes[static_cast<std::size_t>(deck.sounding)]; }
};

TEST(DeckLoop, LoopInStartsOnTheBarOfTheHeardPositionUnlessThatEndIsAlreadyFed)
{
    // The second row stops at position 191744, 256 frames before beat 8 at frame 192000. With 300
    // frames of stretcher latency the lane has been fed past that line, so a loop ending there
    // comes too late and bar 2 is taken.
    const struct {
        const char* what;
        std::int64_t pressAt;
        double startBar;
    } cases[] = {
        {"mid-bar: the loop is the bar heard now", 6 * kB, 1.0},
        {"just before the bar line, already fed past it: one bar later", 8 * kB - 200, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayingRig r;
        r.runUntil(c.pressAt);
        r.loopIn(1.0);
        r.step();
        const track::DeckView v = r.view();
        ASSERT_TRUE(v.loopShown);
        EXPECT_EQ(v.loopStartBar, c.startBar);
        EXPECT_EQ(v.loopEndBar, c.startBar + 1.0);
        const auto start = static_cast<std::int64_t>(c.startBar * 4) * kB;
        // The second pass plays the bar again, without the seam's crossfade in its middle.
        r.runUntil(start + 2 * 4 * kB);
        // For start bar 1 the second pass begins at frame 192000, so frame 193000 must give song
        // frame 97000.
        EXPECT_EQ(r.heard(start + 4 * kB + 1000), static_cast<double>(start + 1000));
        EXPECT_EQ(r.heard(start + 4 * kB + 3 * kB), static_cast<double>(start + 3 * kB));
        EXPECT_EQ(r.view().markKind, 0);
    }
}

TEST(DeckLoop, HalvingAndDoublingStopAtOneAndAHundredAndTwentyEightBeats)
{
    const struct {
        const char* what;
        double bars;
        std::uint8_t op;
        double expectBars;
    } cases[] = {
        {"half of one beat", 0.25, DeckCommand::kLoopHalf, 0.25},
        {"double of 128 beats", 32.0, DeckCommand::kLoopDouble, 32.0},
        {"half of two bars", 2.0, DeckCommand::kLoopHalf, 1.0},
        {"double of one beat", 0.25, DeckCommand::kLoopDouble, 0.5},
        {"loop in below one beat", 0.01, DeckCommand::kLoopHalf, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On a stopped deck the loop is armed ...
        DeckRig stopped;
        // Forty bars leave room for the 32-bar loop.
        ASSERT_TRUE(stopped.loadSong(rampSong(40 * 4 * static_cast<int>(kB))));
        stopped.send(DeckCommand::kLoopIn, 0, c.bars);
        stopped.send(c.op);
        stopped.step();
        track::DeckView v = stopped.view();
        EXPECT_EQ(v.markKind, 5);
        EXPECT_DOUBLE_EQ(v.loopEndBar - v.loopStartBar, c.expectBars);
        // ... on a playing deck it is a segment of the sounding lane.
        PlayingRig playing(40);
        playing.loopIn(c.bars);
        playing.step();
        const int before = playing.lane().segmentCount;
        playing.send(c.op);
        playing.step();
        v = playing.view();
        EXPECT_DOUBLE_EQ(v.loopEndBar - v.loopStartBar, c.expectBars);
        // Holds for the three rows where the operation meets a limit, such as 0.01 bars raised to
        // 0.25 and then halved. A change without effect must not use up a segment.
        if (c.expectBars == std::clamp(c.bars, 0.25, 32.0))
            EXPECT_EQ(playing.lane().segmentCount, before) << "nothing changed";
    }
}

TEST(DeckLoop, HalvingInTheSecondHalfOfThePassWrapsAtOnceWithACrossfade)
{
    PlayingRig r;
    r.runUntil(9 * kB);
    r.loopIn(2.0); // beats 8 to 16
    r.runUntil(14 * kB);
    ASSERT_EQ(r.heard(14 * kB - 300), static_cast<double>(14 * kB - 300));
    // Beat 14 already lies past the halved loop's end at beat 12, so playing on would never reach
    // that end; the deck has to jump back inside.
    r.send(DeckCommand::kLoopHalf);
    r.step();
    const track::Segment& seg = r.lane().newest();
    EXPECT_TRUE(seg.crossfade);
    EXPECT_DOUBLE_EQ(seg.loopBeats, 4.0);
    r.runUntil(18 * kB);
    // From the wrap on, everything heard lies inside the halved loop.
    for (std::int64_t f = 15 * kB; f < 18 * kB; f += 997) {
        EXPECT_GE(r.heard(f), static_cast<double>(8 * kB)) << f;
        EXPECT_LT(r.heard(f), static_cast<double>(12 * kB)) << f;
    }
    EXPECT_EQ(r.view().loopEndBar, 3.0);
}

TEST(DeckLoop, ExitingMidPassPlaysOnIntoTheSongWithoutAGap)
{
    PlayingRig r;
    r.runUntil(9 * kB);
    r.loopIn(1.0); // beats 8 to 12
    r.runUntil(12 * kB + kB + kB / 2); // the second pass, beat 1.5 of it
    ASSERT_EQ(r.heard(13 * kB), static_cast<double>(9 * kB));
    r.send(DeckCommand::kLoopExit);
    r.step();
    EXPECT_EQ(r.view().markKind, 4) << "the exited loop's last pass";
    const std::int64_t from = r.transport.position.load();
    r.runUntil(from + 8 * kB);
    // The one wrap left the song four beats behind: master beat 13.5 plays song beat 9.5. Four
    // beats later it plays beat 13.5, past the loop's end at 12, without a jump on the way.
    EXPECT_EQ(r.jumpsIn(from, from + 7 * kB), 0);
    EXPECT_EQ(r.heard(from + 4 * kB), r.heard(from) + static_cast<double>(4 * kB));
    EXPECT_GT(r.heard(from + 4 * kB), static_cast<double>(12 * kB)) << "past the loop's end";
    EXPECT_FALSE(r.view().loopShown);
}

TEST(DeckLoop, NineQuickChangesKeepEightSegments)
{
    PlayingRig r;
    r.runUntil(9 * kB);
    r.loopIn(1.0);
    // With the loop in, these make nine commands taken in a single block. Halvings and doublings
    // cancel out, so the loop must end one bar long although the segment count stays at its cap.
    for (int i = 0; i < 4; ++i) {
        r.send(DeckCommand::kLoopHalf);
        r.send(DeckCommand::kLoopDouble);
    }
    r.step();
    EXPECT_EQ(r.lane().segmentCount, TrackDeck::kMaxSegments);
    EXPECT_EQ(r.view().loopEndBar - r.view().loopStartBar, 1.0);
    r.runUntil(20 * kB);
    EXPECT_GE(r.heard(20 * kB - 1000), static_cast<double>(8 * kB));
    EXPECT_LT(r.heard(20 * kB - 1000), static_cast<double>(12 * kB));
}

TEST(DeckLoop, ALoopArmedOnTheCueBecomesTheCueLoopAndPlaysFromTheFirstStart)
{
    DeckRig r;
    ASSERT_TRUE(r.loadSong(rampSong(16 * 4 * static_cast<int>(kB))));
    DeckCommand cue;
    cue.kind = DeckCommand::kSetCue;
    // The value is in song beats: 8.0 is the start of bar 2.
    cue.value = 8.0;
    r.send(cue);
    r.send(DeckCommand::kLoopIn, 0, 1.0);
    r.step();
    track::DeckView v = r.view();
    EXPECT_EQ(v.cueLoopBars, 1.0);
    EXPECT_EQ(v.markKind, 5);
    EXPECT_EQ(v.loopStartBar, 2.0);

    r.startTransport();
    r.play(4.0);
    r.runUntil(3 * 4 * kB);
    EXPECT_EQ(r.heard(4 * kB + 100), static_cast<double>(8 * kB + 100)) << "from the cue on master bar 1";
    // Without the loop this frame would give song frame 12 * kB + 100.
    EXPECT_EQ(r.heard(8 * kB + 100), static_cast<double>(8 * kB + 100)) << "and again: it loops";
    v = r.view();
    EXPECT_TRUE(v.loopShown);
    EXPECT_EQ(v.markKind, 0);

    // Stopping on the cue arms the cue loop again for the next start.
    r.stopEvent();
    r.step();
    v = r.view();
    EXPECT_EQ(v.markKind, 5);
    EXPECT_EQ(v.loopStartBar, 2.0);
    // Leaving an armed cue loop forgets the cue loop.
    r.send(DeckCommand::kLoopExit);
    r.step();
    EXPECT_EQ(r.view().cueLoopBars, 0.0);
    EXPECT_FALSE(r.view().loopShown);
}

} // namespace
} // namespace jorv::test
