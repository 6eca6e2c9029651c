/*
 * Shifts notes when a part changes between modes grouped as pitched (1-Shot, Synth) and pad-like
 * (Slice, KIT). carryPart() moves part and fill together on the way in and keeps the shift in
 * partCarry, which the way back undoes. reconcile() separately turns a loop's seat into the change
 * still to be applied.
 */
#include "ui/project/LoopSeat.h"

#include "jorv/state/engine/PlayerState.h"

#include <algorithm>
#include <optional>

namespace jorv::ui::seat {

namespace {

constexpr int kLoop = static_cast<int>(PlayMode::Loop);
constexpr int kOneShot = static_cast<int>(PlayMode::OneShot);
constexpr int kSlice = static_cast<int>(PlayMode::Slice);
constexpr int kSynth = static_cast<int>(PlayMode::Synth);
constexpr int kKit = static_cast<int>(PlayMode::Kit);

bool loopSeatPadLike(int mode)
{
    return mode == kSlice || mode == kKit;
}

bool loopSeatPitched(int mode)
{
    return mode == kOneShot || mode == kSynth;
}

std::optional<int> loopSeatLowest(const std::vector<Note>& part, const std::vector<Note>& fill)
{
    // One minimum over both lists keeps fill aligned with part; it stays empty when neither has
    // notes.
    std::optional<int> low;
    for (const auto* list : {&part, &fill})
        for (const Note& n : *list)
            low = low ? std::min(*low, static_cast<int>(n.semi)) : static_cast<int>(n.semi);
    return low;
}

void loopSeatShift(std::vector<Note>& notes, int by)
{
    for (Note& n : notes)
        n.semi += by;
}

const char* loopSeatReason(int to)
{
    switch (to) {
    case kSlice:
        return "into Slice, lowest note on slice 1";
    case kKit:
        return "into KIT, lowest note on pad 1";
    case kSynth:
        return "out of Slice or KIT into Synth";
    default:
        return "back to 1-Shot";
    }
}

} // namespace

int appliedSeat(int mode, bool loopFollowsRoll, int seat)
{
    return mode == kLoop && !loopFollowsRoll ? seat : 0;
}

int reconcile(int mode, bool loopFollowsRoll, int seat, int& applied)
{
    const int wanted = appliedSeat(mode, loopFollowsRoll, seat);
    const int old = applied;
    applied = wanted;
    // Only the difference is returned: leaving Loop with 5 applied gives -5, and a second call
    // gives 0.
    return wanted - old;
}

Carry carryPart(int from, int to, std::vector<Note>& part, std::vector<Note>& fill, int& partCarry)
{
    Carry carry;
    if (from == to)
        return carry;
    if (loopSeatPadLike(to) && loopSeatPitched(from)) {
        const std::optional<int> low = loopSeatLowest(part, fill);
        // A lowest note of 3 shifts everything by -3 and stores -3; coming back adds 3 again.
        if (low && *low != 0) {
            loopSeatShift(part, -*low);
            loopSeatShift(fill, -*low);
            partCarry = -*low;
            carry = {-*low, true, loopSeatReason(to)};
        } else {
            partCarry = 0;
        }
        return carry;
    }
    if (loopSeatPitched(to) && loopSeatPadLike(from) && partCarry != 0) {
        const std::optional<int> low = loopSeatLowest(part, fill);
        const int c = partCarry;
        partCarry = 0;
        // The shift is undone only if the lowest note is still 0 or no notes remain. Otherwise the
        // notes stay where they are and the carry is dropped.
        if (!low || *low == 0) {
            loopSeatShift(part, -c);
            loopSeatShift(fill, -c);
            carry = {-c, true, loopSeatReason(to)};
        }
        return carry;
    }
    // Slice to KIT keeps the carry for a later return to Synth; a detour through Loop forgets it.
    if (!(loopSeatPadLike(from) && loopSeatPadLike(to)))
        partCarry = 0;
    return carry;
}

} // namespace jorv::ui::seat
