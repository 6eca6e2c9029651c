// The note editor against the real engine in a host that clocks blocks: a note written with
// a click in the editor reaches the player through its pattern ring and sounds exactly on
// its beat while the transport plays, also when it lands in a later bar; and edits made
// between blocks while the pattern plays (writes, moves, deletes, loop changes, a pattern
// that waited for room) never touch the heap inside the audio callback, while the patterns
// the audio thread lets go come back through the retire ring to be released outside it.
#include "ui/strips/RollModel.h"

#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui::roll {
namespace {

using ::jorv::test::EngineHost;

constexpr double kFpb = 24000.0; // 120 BPM at 48 kHz

// The editor as the strip has it: 400 pixels for four beats, 17 rows of 10 pixels.
struct HostRoll : Editor {
    explicit HostRoll(PlayerState& p)
        : Editor(&p)
    {
        resizedTo(34 + 400, 4 + 170);
        autoFit = false;
        setNotes({});
        rowCount = 17;
        lowRow = -8;
    }
    bool hearNotesOnGrid() const override { return false; }
    void click(double beat, int row)
    {
        Pointer p;
        p.x = p.downX = 34 + static_cast<int>(beat * 100.0 / zoom) - static_cast<int>(viewStart * 100.0);
        p.y = p.downY = 2 + (lowRow + rowCount - 1 - row) * 10 + 5;
        mouseDown(p);
        mouseUp(p);
    }
};

struct RollEngine : ::testing::Test {
    EngineHost h {48000, 256, 2048, ::jorv::test::delayStretchers<0>};
    PlayerState& player = h.player(0);

    void SetUp() override
    {
        h.transport.setBpm(120.0);
        h.unity(player);
        player.mode.set(3); // a synth: its notes start on their own frames
        player.playState.set(2);
        player.startBeat.set(0.0);
        h.transport.setPlaying(true);
    }
    std::int64_t frame(double beat) const { return static_cast<std::int64_t>(std::llround(beat * kFpb)); }
};

TEST_F(RollEngine, ANoteWrittenInTheEditorSoundsOnItsBeat)
{
    HostRoll roll(player);
    const std::int64_t origin = h.transport.position.load();
    ASSERT_EQ(origin, 0) << "the first blocks ran stopped";
    roll.click(2.0, 0);
    ASSERT_EQ(roll.notes.size(), 1u);
    EXPECT_EQ(roll.notes[0], (Note {2.0, 0.25, 0, 0.8f}));
    h.runUntil(frame(4.5));
    EXPECT_EQ(h.firstSound(), frame(2.0)) << "the note sounds on beat 2, to the frame";

    // A second note written while the pattern plays lands in the next bar's turn.
    roll.click(1.0, 0);
    h.runUntil(frame(9.5));
    EXPECT_EQ(h.firstSound(frame(4.5)), frame(5.0)) << "beat 1 of the second bar";
    EXPECT_EQ(h.firstSound(frame(5.5)), frame(6.0)) << "and beat 2 again";
}

TEST_F(RollEngine, EditsWhileThePatternPlaysNeverTouchTheHeapOnTheAudioThread)
{
    HostRoll roll(player);
    h.keepHistory = false;
    h.realtime = true;
    std::vector<PlayerState::PatternPtr> released;
    for (int round = 0; round < 40; ++round) {
        // Message thread: an edit between blocks.
        switch (round % 5) {
        case 0:
            roll.click(0.25 * (round % 16), round % 7);
            break;
        case 1:
            roll.selectAll();
            roll.nudgeSelected(0.25, 0);
            break;
        case 2:
            roll.scaleLoop(round % 2 == 0 ? 2.0 : 0.5);
            break;
        case 3:
            roll.selectAll();
            roll.deleteSelection();
            roll.click(1.0, 2);
            break;
        default:
            roll.undo();
            break;
        }
        // Several edits in one poll period: the ring may fill; the newest one waits.
        roll.click(3.0, 1);
        roll.click(3.25, 1);
        h.run(6);
        roll.flushPending(); // the strip's poll
        PlayerState::PatternPtr p;
        while (player.patternRetire.pop(p))
            released.push_back(std::move(p));
    }
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_GT(released.size(), 20u) << "the audio thread handed the old patterns back";
    h.realtime = false;
    for (int k = 0; k < 4 && roll.pendingPattern != nullptr; ++k) {
        h.run(2);
        roll.flushPending();
    }
    EXPECT_EQ(roll.pendingPattern, nullptr) << "the last edit was delivered";
}

} // namespace
} // namespace jorv::ui::roll
