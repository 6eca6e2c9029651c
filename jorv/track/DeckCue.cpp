// The deck's DJ controls that move the song position: the cue button, hot cues, jumps to a
// bar, moves by bars and seeks, snapped to the master beat. On a playing deck each plans an
// entry; on a stopped deck it moves the home, where the next start plays from.
#include "jorv/track/TrackDeck.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::track {

namespace {

// Slack for positions that rounding has left a hair below a boundary: beat 7.9999999999 still
// counts as bar 2, not bar 1.
constexpr double kEps = 1e-9;

// Rounds down, to a bar of four beats for 0 and to a quarter beat for 1; any other setting leaves
// x alone. Beat 7.3 becomes 4 or 7.25.
double snapBeat(double x, int quantize)
{
    if (quantize == 0)
        return std::floor(x / 4.0 + kEps) * 4.0;
    if (quantize == 1)
        return std::floor(4.0 * x + kEps) / 4.0;
    return x;
}

} // namespace

void TrackDeck::command(const DeckCommand& c, PlayerState& s, const Transport& t)
{
    // Relies on the numeric order of the kinds: whatever is numbered after kHotCueJump is dropped
    // here.
    if (c.kind > DeckCommand::kHotCueJump)
        return;
    if (c.kind == DeckCommand::kQuantize) {
        quantize = std::clamp(c.quantize, 0, 2);
        return;
    }
    // Handled before the song check, so a held cue can be let go even when no song is loaded.
    if (c.kind == DeckCommand::kCueRelease) {
        cueRelease(s);
        return;
    }
    if (song == nullptr)
        return;
    const bool needsGrid
        = c.kind == DeckCommand::kJumpBar || c.kind == DeckCommand::kJumpBars || c.kind == DeckCommand::kHotCueJump;
    // These moves count in bars and mean nothing without a grid. A seek is let through, since it
    // can also work in seconds.
    if (needsGrid && !gridded())
        return;
    switch (c.kind) {
    case DeckCommand::kGrid:
        gridCommand(c.grid, t);
        break;
    case DeckCommand::kJumpBar:
    case DeckCommand::kHotCueJump:
        jumpCommand(c, s, t);
        break;
    case DeckCommand::kSeek:
        seekCommand(c.value, s, t);
        break;
    case DeckCommand::kUnload:
        // A stopped, silent deck needs only the flag and keeps startAfterLoad. Otherwise the deck
        // is stopped first and the start after loading is called off.
        if (!playing && !isSounding()) {
            unloadPending = true;
            break;
        }
        stop();
        unloadPending = true;
        startAfterLoad = false;
        break;
    case DeckCommand::kJumpBars:
        // Here c.bar is a signed number of bars to move, not a target; zero would plan an entry
        // that goes nowhere.
        if (c.bar != 0)
            jumpBarsCommand(c.bar, t);
        break;
    case DeckCommand::kLoopIn:
    case DeckCommand::kLoopHalf:
    case DeckCommand::kLoopDouble:
    case DeckCommand::kLoopExit:
        // The operation is found by subtraction, so the four loop kinds must stay consecutive and
        // in the order of LoopOp.
        loopCommand(
            static_cast<LoopOp>(c.kind - DeckCommand::kLoopIn), c.value, t, std::numeric_limits<double>::quiet_NaN());
        break;
    case DeckCommand::kCuePress:
        cuePress(s, t);
        break;
    case DeckCommand::kSetCue:
        // A value that is not finite removes the cue. The loop length goes from bars to beats and
        // is held within 1 to 128: 2 bars give 8 beats, 40 bars give 128, and zero, negative or
        // NaN gives no loop.
        cueSet = std::isfinite(c.value);
        cueInBeatMode = true;
        cueBeat = cueSet ? c.value : 0.0;
        cueLoopBeats = c.loopBars > 0.0 ? std::clamp(4.0 * c.loopBars, 1.0, 128.0) : 0.0;
        if (!playing)
            homeToCue();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// The cue

void TrackDeck::homeToCue()
{
    // Disarmed first, so that a cue without a loop does not inherit the one armed before.
    loopArmed = false;
    if (gridded()) {
        homeBeat = cueInBeats();
        if (cueLoopBeats > 0.0) {
            loopArmed = true;
            armedLoopBeat = homeBeat;
            armedLoopBeats = cueLoopBeats;
        }
    } else {
        homeSec = cueInSeconds();
    }
}

// On a playing deck the press stops and returns to the cue. On a stopped deck away from the cue it
// sets the cue at the home; on the cue it plays a preview until cueRelease().
void TrackDeck::cuePress(PlayerState& s, const Transport& t)
{
    // The preview sets playing, so without this check a second press while held would take the
    // stop branch.
    if (cueHeld)
        return;
    if (playing) {
        stop();
        restartArmed = false;
        clearDeferred();
        s.deck.hotCueStart.set(0);
        homeToCue();
        return;
    }
    if (gridded()) {
        if (std::fabs(homeBeat - cueInBeats()) > 1e-6) {
            const double here = snapBeat(homeBeat, quantize);
            // The home moves to the snapped beat along with the cue, so the next press finds the
            // two equal and starts the preview.
            homeBeat = here;
            cueSet = true;
            cueInBeatMode = true;
            cueBeat = here;
            // An armed loop becomes part of the cue only if it begins at the snapped beat;
            // otherwise it is dropped.
            if (loopArmed && std::fabs(armedLoopBeat - here) <= 1e-6) {
                cueLoopBeats = armedLoopBeats;
                if (!(cueLoopBeats > 0.0))
                    loopArmed = false;
            } else {
                loopArmed = false;
                cueLoopBeats = 0.0;
            }
            return;
        }
    } else if (std::fabs(homeSec - cueInSeconds()) > 1e-9) {
        cueSet = true;
        cueInBeatMode = false;
        cueSec = homeSec;
        cueLoopBeats = 0.0;
        return;
    }
    if (!t.playingThisBlock())
        return;
    // Must come before planPreview(), which reads the home and the armed loop set here.
    homeToCue();
    playing = true;
    cueHeld = true;
    planPreview(t);
}

void TrackDeck::cueRelease(PlayerState& s)
{
    (void)s;
    if (!cueHeld)
        return;
    cueHeld = false;
    stop();
    clearDeferred();
    if (song != nullptr)
        homeToCue();
}

void TrackDeck::moveHome(int bars)
{
    // Moves by whole bars and keeps the place within the bar: beat 9.5 moved by 2 goes from bar 2
    // to bar 4, so to 17.5. If clampBar() shortens the move, the armed loop shifts by the same
    // shortened amount.
    const auto bar = static_cast<std::int64_t>(std::floor(homeBeat / 4.0 + kEps));
    const int target = clampBar(bar + bars);
    const double delta = 4.0 * static_cast<double>(target - bar);
    homeBeat += delta;
    if (loopArmed)
        armedLoopBeat += delta;
}

// ---------------------------------------------------------------------------------------
// Planned moves

void TrackDeck::planQuantised(const Transport& t, std::uint8_t kind)
{
    // Fills in only when the entry happens; the caller adds where in the song it lands and then
    // calls place().
    clearEntry();
    entry.pending = true;
    entry.kind = kind;
    entry.hasGrid = true;
    entry.entryGrid = grid;
    const double b = beatAhead(t);
    if (quantize == 0) {
        entry.atBeat = true;
        // The next boundary at or after b: from beat 9.2 this is 12 for bars and 9.25 for quarter
        // beats. Subtracting kEps keeps a beat just past a boundary from waiting a whole step
        // more.
        entry.entryBeat = std::ceil(b / 4.0 - kEps) * 4.0;
        entry.step = 4.0;
    } else if (quantize == 1) {
        entry.atBeat = true;
        entry.entryBeat = std::ceil(b / 0.25 - kEps) * 0.25;
        entry.step = 0.25;
    } else {
        entry.atBeat = false;
        entry.immediate = true;
        entry.entryFrame = blockStart + lead + blockLen;
    }
}

void TrackDeck::planPreview(const Transport& t)
{
    if (!gridded()) {
        planAtFrame(kStart, blockStart + lead + blockLen);
        entry.preview = true;
        entry.srcFrame = homeSec * trackRate;
        return;
    }
    planQuantised(t, kStart);
    entry.preview = true;
    // A home inside a bar enters at the same place in a master bar: home 9.5 is 1.5 beats in, so
    // an entry at 12 moves to 13.5.
    if (quantize == 0)
        entry.entryBeat += homeBeat - std::floor(homeBeat / 4.0 + kEps) * 4.0;
    entry.entryMap = loopArmed ? loopMap(armedLoopBeat, armedLoopBeats) : SrcMap {};
    entry.srcBeat = homeBeat;
    entry.requestBeat = t.beatAt(entryFrameOf(t));
    place(t);
}

void TrackDeck::planJump(const Transport& t, int bar)
{
    planQuantised(t, kJump);
    entry.bar = bar;
    place(t);
}

void TrackDeck::planJumpBars(const Transport& t, int bars)
{
    // Kept as a relative count, because placeJumpBars() works out the target from the position at
    // the moment of entry.
    planQuantised(t, kMoveBars);
    entry.bars = bars;
    place(t);
}

void TrackDeck::planSeek(double seconds, const Transport& t)
{
    (void)t;
    planAtFrame(kSeek, blockStart + lead + blockLen);
    entry.hasGrid = false;
    entry.srcFrame = seconds * trackRate;
}

void TrackDeck::placeJumpBars(const Transport& t, std::int64_t entryFrame, double entryMasterBeat)
{
    (void)t;
    (void)entryFrame;
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    // Carries the master beat over to the song: with the anchor at master 16 and song 0, an entry
    // at 20 gives beat 4. An active lane then corrects this through realAt().
    double g = entryMasterBeat - anchorBeat + anchorSrcBeat;
    if (lane.active)
        g = beatOfSongFrame(realAt(lane, songFrameOfBeat(g, grid)), grid);
    std::int64_t bars = entry.bars;
    const bool looping = lane.active && lane.newest().looped;
    double d = 0.0;
    double loopStart = 0.0;
    if (looping) {
        const double s0 = lane.newest().loopBeat;
        const double n = lane.newest().loopBeats;
        // Limits the move so that the whole loop stays inside the song: a loop at beat 8, 4 beats
        // long, in a song of 64 may move by -2 to 13 bars. The max keeps the bounds in order for
        // std::clamp.
        const auto lo = static_cast<std::int64_t>(std::ceil(-kEps - s0 / 4.0));
        const auto hi = std::max(lo, static_cast<std::int64_t>(std::floor((songBeats() - (s0 + n)) / 4.0 + kEps)));
        bars = std::clamp(bars, lo, hi);
        d = g + 4.0 * static_cast<double>(bars);
        loopStart = s0 + 4.0 * static_cast<double>(bars);
    } else {
        d = g + 4.0 * static_cast<double>(bars);
        // The 1e-4 counts a landing just short of a bar line as being in the new bar before
        // clamping; the offset within the bar is kept.
        const auto bar = static_cast<std::int64_t>(std::floor((d + 1e-4) / 4.0));
        d += 4.0 * static_cast<double>(clampBar(bar) - bar);
    }
    if (quantize != 2) {
        const double q = quantize == 0 ? 4.0 : 0.25;
        const double rounded = std::round(d / q) * q;
        const double shift = rounded - d;
        d = rounded;
        // The loop follows a real shift, which keeps the place inside it, but not a tiny one that
        // only removes rounding noise.
        if (std::fabs(shift) >= 1e-4)
            loopStart += shift;
    }
    entry.requestBeat = entryMasterBeat;
    entry.srcBeat = d;
    const double bar = std::floor(d / 4.0 + kEps);
    // The range test comes before the cast, since a double outside the range of int32 has no
    // defined result; NaN also ends up as kNoBar.
    entry.bar = std::fabs(bar) < 2.0e9 ? static_cast<std::int32_t>(bar) : kNoBar;
    entry.srcFrame = songFrameOfBeat(d, grid);
    if (looping) {
        const Segment& seg = lane.newest();
        SrcMap map = loopMap(loopStart, seg.loopBeats);
        map.exiting = seg.exiting;
        map.exitAt = seg.exitAt;
        entry.entryMap = map;
    } else {
        entry.entryMap = SrcMap {};
    }
}

// ---------------------------------------------------------------------------------------
// Commands

std::uint8_t TrackDeck::cueStartFromStop(PlayerState& s, const Transport& t, int bar)
{
    const std::uint8_t byte = s.deck.hotCueStart.get();
    // The caller must have set the home already, as planPreview() starts from it. A start already
    // under way, a held cue, a parked song or a waiting unload leaves the state byte as it is.
    if (byte != 0 || cueHeld || parked != nullptr || unloadPending)
        return byte;
    if (!t.playingThisBlock()) {
        s.deck.hotCueStart.set(1);
        return 1;
    }
    playing = true;
    hotCueWaiting = bar;
    planPreview(t);
    // With quantize off the entry is fixed by frame and has no beat of its own, so the beat is
    // derived from the frame.
    const double beat = entry.atBeat ? entry.entryBeat : t.beatAt(entry.entryFrame);
    s.deck.hotCueBar.set(std::floor(beat / 4.0 + kEps) * 4.0);
    s.deck.hotCueStart.set(2);
    return 2;
}

void TrackDeck::jumpCommand(const DeckCommand& c, PlayerState& s, const Transport& t)
{
    const bool hot = c.kind == DeckCommand::kHotCueJump;
    const int bar = clampBar(c.bar);
    if (!playing) {
        homeBeat = 4.0 * bar;
        loopArmed = false;
        if (hot)
            cueStartFromStop(s, t, bar);
        return;
    }
    const bool hotStartWaiting = hotCueWaiting != kNoBar && entry.pending && !entry.armed && entry.kind == kStart;
    // A second press of the hot cue that is still waiting to start takes the start back; any other
    // target replaces it below.
    if (hot && hotStartWaiting && bar == hotCueWaiting) {
        clearEntry();
        playing = false;
        hotCueWaiting = kNoBar;
        s.deck.hotCueStart.set(0);
        return;
    }
    if (hotStartWaiting) {
        homeBeat = 4.0 * bar;
        loopArmed = false;
        hotCueWaiting = bar;
        planPreview(t);
        return;
    }
    // An armed entry is left alone and the new target is deferred. Pressing the deferred hot cue
    // again drops it, and a hot cue equal to the armed jump is ignored while no bar is deferred.
    if (entry.armed) {
        if (!hot) {
            deferredBar = bar;
            deferredBars = 0;
        } else if (deferredBar == bar) {
            deferredBar = kNoBar;
        } else if (!(deferredBar == kNoBar && entry.kind == kJump && entry.bar == bar)) {
            deferredBar = bar;
            deferredBars = 0;
        }
        return;
    }
    if (hot && entry.pending && entry.kind == kJump && entry.bar == bar) {
        clearEntry();
        return;
    }
    // The jump replaces the pending edit, so its grid is adopted first; planQuantised() copies
    // grid into the new entry.
    if (entry.pending && entry.kind == kEdit)
        grid = entry.entryGrid;
    planJump(t, bar);
}

void TrackDeck::jumpBarsCommand(int n, const Transport& t)
{
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    if (!playing) {
        moveHome(n);
        return;
    }
    if (entry.armed) {
        // Moves add up, onto a deferred bar if there is one and otherwise as a count. The sum is
        // made in 64 bits and limited, so repeated presses cannot overflow it.
        if (deferredBar != kNoBar)
            deferredBar = clampBar(static_cast<std::int64_t>(deferredBar) + n);
        else
            deferredBars = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(deferredBars) + n, -(1 << 30), 1 << 30));
        return;
    }
    if (entry.pending) {
        switch (entry.kind) {
        case kStart:
            // The start has not happened yet, so the home moves and the start is planned again,
            // for a plain start from the beat and frame first asked for.
            moveHome(n);
            if (entry.preview)
                planPreview(t);
            else
                planStart(t, entry.askBeat, entry.askFrame);
            return;
        case kMoveBars:
            entry.bars = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(entry.bars) + n, -(1 << 30), 1 << 30));
            return;
        case kJump:
            entry.bar = clampBar(static_cast<std::int64_t>(entry.bar) + n);
            place(t);
            return;
        default:
            if (lane.active) {
                if (entry.kind == kEdit)
                    grid = entry.entryGrid;
                planJumpBars(t, n);
            }
            return;
        }
    }
    if (lane.active)
        planJumpBars(t, n);
}

void TrackDeck::seekCommand(double seconds, PlayerState& s, const Transport& t)
{
    if (!std::isfinite(seconds))
        return;
    if (gridded()) {
        const double beat = (seconds - grid.firstDownbeatSec) / spb(grid);
        if (playing) {
            const double bar = std::floor(beat / 4.0);
            DeckCommand jump;
            jump.kind = DeckCommand::kJumpBar;
            // Clamped before the cast to stay within int32; jumpCommand() then limits the bar to
            // the song.
            jump.bar = static_cast<std::int32_t>(std::clamp(bar, -2.0e9, 2.0e9));
            jumpCommand(jump, s, t);
        } else {
            // Unlike the jump on a playing deck, which goes to the start of a bar, this follows
            // the quantize setting: beat 9.3 gives 8, 9.25 or 9.3.
            homeBeat = snapBeat(beat, quantize);
            loopArmed = false;
        }
        return;
    }
    if (playing) {
        if (entry.armed) {
            // One value is held, so the last seek made while an entry is armed wins.
            deferredSeekSet = true;
            deferredSeek = seconds;
        } else {
            planSeek(seconds, t);
        }
        return;
    }
    homeSec = seconds;
}

} // namespace jorv::track
