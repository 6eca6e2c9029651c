// The rules that settle a player when a part or a mode change reaches it (those of a loaded
// sound: LoadRulesTest in services/project). A part's pattern length and the parking of lists
// that find their ring full keep the newest list; the loop seat comes and goes with loop
// mode; a part moves onto slice or pad 1 and back.
#include "ui/project/LoopSeat.h"
#include "ui/project/PartLanding.h"

#include <gtest/gtest.h>

namespace {

using namespace jorv;
namespace seat = jorv::ui::seat;
namespace parts = jorv::ui::parts;

std::vector<Note> notesEndingAt(double end)
{
    return {Note {0.0, 1.0, 0, 1.0f}, Note {end - 0.5, 0.5, 2, 1.0f}};
}

TEST(PartLanding, LengthAndParking)
{
    PlayerState player(0);
    parts::PatternPtr parked;
    struct Case {
        double end;
        double beats;
    };
    for (const Case c : {Case {4.0, 4.0}, Case {4.01, 8.0}, Case {200.0, 128.0}, Case {63.0, 64.0}}) {
        ASSERT_TRUE(parts::publishPart(player, notesEndingAt(c.end), parked));
        PlayerState::PatternPtr got;
        ASSERT_TRUE(player.patterns.pop(got));
        EXPECT_EQ(got->lengthBeats, c.beats) << c.end;
    }
    ASSERT_TRUE(parts::publishPart(player, {}, parked));
    PlayerState::PatternPtr got;
    ASSERT_TRUE(player.patterns.pop(got));
    EXPECT_EQ(got->lengthBeats, 4.0) << "no notes";

    player.seqLengthBarsX100.set(150);
    ASSERT_TRUE(parts::publishPart(player, notesEndingAt(30.0), parked));
    ASSERT_TRUE(player.patterns.pop(got));
    EXPECT_EQ(got->lengthBeats, 6.0) << "the pattern length wins";

    // Three lists fill the ring of a stopped audio thread; the fourth is parked, a fifth replaces it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(parts::publishPart(player, {Note {0.0, 1.0, i, 1.0f}}, parked));
    EXPECT_FALSE(parts::publishPart(player, {Note {0.0, 1.0, 3, 1.0f}}, parked));
    EXPECT_FALSE(parts::publishPart(player, {Note {0.0, 1.0, 4, 1.0f}}, parked));
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->notes[0].semi, 4);
    parts::PatternPtr parkedFill;
    parts::retryParked(player, parked, parkedFill);
    EXPECT_NE(parked, nullptr) << "still full";
    ASSERT_TRUE(player.patterns.pop(got));
    parts::retryParked(player, parked, parkedFill);
    EXPECT_EQ(parked, nullptr);
    for (int expect : {1, 2, 4}) {
        ASSERT_TRUE(player.patterns.pop(got));
        EXPECT_EQ(got->notes[0].semi, expect);
    }

    // Fills are one bar, parked the same way, and delivered first.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(parts::publishFill(player, {Note {0.0, 1.0, i, 1.0f}}, parkedFill));
    EXPECT_FALSE(parts::publishFill(player, {Note {0.0, 9.0, 7, 1.0f}}, parkedFill));
    ASSERT_TRUE(player.fills.pop(got));
    EXPECT_EQ(got->lengthBeats, 4.0);
    parts::retryParked(player, parked, parkedFill);
    EXPECT_EQ(parkedFill, nullptr);
}

TEST(LoopSeatRules, TheSeatFollowsLoopModeAndTheRollSwitch)
{
    EXPECT_EQ(seat::appliedSeat(0, false, 3), 3);
    EXPECT_EQ(seat::appliedSeat(0, true, 3), 0);
    EXPECT_EQ(seat::appliedSeat(1, false, 3), 0);
    int applied = 3;
    EXPECT_EQ(seat::reconcile(1, false, 3, applied), -3) << "to one-shot: the seat comes out";
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(seat::reconcile(0, false, 3, applied), 3) << "back to loop mode";
    EXPECT_EQ(seat::reconcile(0, false, 3, applied), 0);
    EXPECT_EQ(seat::reconcile(0, true, 3, applied), -3) << "following the roll";
    EXPECT_EQ(seat::reconcile(0, false, 3, applied), 3);
}

std::vector<Note> semis(std::initializer_list<int> list)
{
    std::vector<Note> out;
    for (const int s : list)
        out.push_back(Note {0.0, 1.0, s, 1.0f});
    return out;
}

std::vector<int> semisOf(const std::vector<Note>& notes)
{
    std::vector<int> out;
    for (const Note& n : notes)
        out.push_back(n.semi);
    return out;
}

TEST(LoopSeatRules, APartIsCarriedOntoSliceOneAndBack)
{
    constexpr int loop = 0, shot = 1, slice = 2, synth = 3, kit = 4;
    std::vector<Note> part = semis({5, 7, 12});
    std::vector<Note> fill = semis({9});
    int carry = 0;
    seat::Carry c = seat::carryPart(shot, slice, part, fill, carry);
    EXPECT_TRUE(c.moved);
    EXPECT_EQ(c.shift, -5);
    EXPECT_STREQ(c.reason, "into Slice, lowest note on slice 1");
    EXPECT_EQ(carry, -5);
    EXPECT_EQ(semisOf(part), (std::vector<int> {0, 2, 7}));
    EXPECT_EQ(semisOf(fill), (std::vector<int> {4}));

    c = seat::carryPart(slice, kit, part, fill, carry);
    EXPECT_FALSE(c.moved);
    EXPECT_EQ(carry, -5) << "slice to kit keeps the carry";

    c = seat::carryPart(kit, shot, part, fill, carry);
    EXPECT_TRUE(c.moved);
    EXPECT_EQ(c.shift, 5);
    EXPECT_STREQ(c.reason, "back to 1-Shot");
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(semisOf(part), (std::vector<int> {5, 7, 12}));

    // Edited off pad 1 meanwhile: nothing moves and the carry is dropped.
    seat::carryPart(synth, kit, part, fill, carry);
    EXPECT_EQ(carry, -5);
    part = semis({2, 4});
    fill.clear();
    c = seat::carryPart(kit, synth, part, fill, carry);
    EXPECT_FALSE(c.moved);
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(semisOf(part), (std::vector<int> {2, 4}));

    // Nothing to move: no carry, no line; on the way back an empty part still moves (by 0 notes).
    std::vector<Note> none, noFill;
    c = seat::carryPart(shot, slice, none, noFill, carry);
    EXPECT_FALSE(c.moved);
    EXPECT_EQ(carry, 0);
    carry = -3;
    c = seat::carryPart(slice, synth, none, noFill, carry);
    EXPECT_TRUE(c.moved);
    EXPECT_EQ(c.shift, 3);
    EXPECT_STREQ(c.reason, "out of Slice or KIT into Synth");

    // Loop on either side moves nothing and clears the carry.
    carry = -2;
    part = semis({3});
    c = seat::carryPart(loop, slice, part, fill, carry);
    EXPECT_FALSE(c.moved);
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(semisOf(part), (std::vector<int> {3}));
    c = seat::carryPart(shot, kit, part, fill, carry);
    EXPECT_STREQ(c.reason, "into KIT, lowest note on pad 1");
}

} // namespace
