// The deck's timing core: starts, stops, following the master tempo, and the entry, the one
// mechanism behind every change of song position.
#include "jorv/track/TrackDeck.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::track {

namespace {

// Added before a floor and taken off before a ceil, so a value one rounding error away from a
// whole number counts as that number: a home beat of 7.9999999999 is 1.999999999975 bars and still
// floors to 2.
constexpr double kEps = 1e-9;

double roundHalfAway(double x)
{
    return std::round(x);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Helpers

double TrackDeck::beatAhead(const Transport& t) const
{
    return t.beatAt(blockStart + lead + blockLen);
}

// Song speed that matches the master: a master at 120 over a song at 100 gives 1.2. A grid without
// a tempo plays at 1.0, which also avoids a division by zero.
double TrackDeck::followRatio(const Transport& t, const DeckGrid& g) const
{
    return g.bpm > 0.0 ? t.bpm() / g.bpm : 1.0;
}

// An entry tied to a beat is converted afresh on each call, so it moves with the master tempo
// until arm() pins it to a frame.
std::int64_t TrackDeck::entryFrameOf(const Transport& t) const
{
    return entry.atBeat ? t.frameAtBeat(entry.entryBeat) : entry.entryFrame;
}

void TrackDeck::clearEntry()
{
    entry = Entry {};
}

void TrackDeck::clearDeferred()
{
    // The held grid, loop slots and seek keep their old contents; clearing the flags and the count
    // is what makes them void.
    deferredGridSet = false;
    deferredLoopCount = 0;
    deferredBar = kNoBar;
    deferredBars = 0;
    deferredSeekSet = false;
}

// ---------------------------------------------------------------------------------------
// Play and stop

void TrackDeck::event(const VoiceEvent& e, PlayerState& s, const Transport& t)
{
    (void)s;
    if (e.kind == VoiceEvent::kStart) {
        hotCueWaiting = kNoBar;
        if (song == nullptr && parked == nullptr)
            return;
        if (cueHeld) {
            cueHeld = false; // the preview plays on
            return;
        }
        // With a song still waiting to come in or go out there is nothing to place yet, so the
        // start is only remembered.
        if (parked != nullptr || unloadPending) {
            startAfterLoad = true;
            return;
        }
        const double beat = std::isfinite(e.beat) ? e.beat : t.beatAt(blockStart);
        // The fading lanes are still in use. The start is kept with its beat, and finishStop()
        // plans it once they are empty.
        if (stopping) {
            restartArmed = true;
            restartBeat = beat;
            return;
        }
        playing = true;
        const std::int64_t offset = std::clamp<std::int64_t>(e.offset, 0, std::max(0, blockLen));
        planStart(t, beat, blockStart + offset);
        return;
    }
    if (e.kind == VoiceEvent::kStop || e.kind == VoiceEvent::kKill) {
        hotCueWaiting = kNoBar;
        restartArmed = false;
        cueHeld = false;
        stop();
        // Landing a start clears loopArmed. When the home beat is a cue that owns a loop, the loop
        // is armed again here so that the next start plays it too.
        if (gridded() && cueLoopBeats > 0.0 && !loopArmed && std::fabs(homeBeat - cueInBeats()) <= 1e-6) {
            loopArmed = true;
            armedLoopBeat = homeBeat;
            armedLoopBeats = cueLoopBeats;
        }
    }
}

void TrackDeck::stop()
{
    restartArmed = false;
    stopSounding();
}

// A sounding deck goes through a fade: renderAndMix() counts stopCount down per frame and then
// calls finishStop(). A silent deck has nothing to fade and settles here at once.
void TrackDeck::stopSounding()
{
    playing = false;
    clearEntry();
    clearDeferred();
    if (lanes[0].active || lanes[1].active) {
        // A second stop during the fade must not reload the counter, or the level would jump back
        // up.
        if (!stopping) {
            stopping = true;
            stopCount = fade5;
        }
    } else {
        stopping = false;
        // Phases as the code uses them: 0 no song, 1 song loaded but stopped, 2 sounding at rate
        // 1.0, 3 gliding to the master tempo, 4 following it.
        phase = song != nullptr ? 1 : 0;
        locked = false;
    }
}

void TrackDeck::finishStop(PlayerState& s, const Transport& t)
{
    for (Lane& lane : lanes) {
        retireStretcher(s, lane.stretcher); // with every slot taken it stays in its lane
        emptyLane(lane);
    }
    stopping = false;
    locked = false;
    // A cue preview begun during the fade has already planned its entry, which has to survive the
    // end of the stop.
    if (!(playing && cueHeld))
        clearEntry();
    phase = song != nullptr ? 1 : 0;
    // This block has already been mixed, so the restart counts from the block's end as its
    // earliest frame.
    if (restartArmed && song != nullptr && t.playingThisBlock()) {
        restartArmed = false;
        playing = true;
        planStart(t, restartBeat, blockStart + blockLen);
    }
}

// ---------------------------------------------------------------------------------------
// Planners

void TrackDeck::planStart(const Transport& t, double startBeat, std::int64_t frame)
{
    clearEntry();
    entry.pending = true;
    entry.kind = kStart;
    entry.atBeat = true;
    entry.requestBeat = startBeat;
    // The beat and frame as first asked stay untouched while place() rewrites requestBeat;
    // gridCommand() plans the start again from them when the grid changes.
    entry.askBeat = startBeat;
    entry.askFrame = frame;
    const std::int64_t g = t.frameAtBeat(startBeat);
    if (gridded()) {
        entry.hasGrid = true;
        entry.entryGrid = grid;
        entry.entryMap = loopArmed ? loopMap(armedLoopBeat, armedLoopBeats) : SrcMap {};
        // Start of the song bar that holds the home beat: home beat 6 gives 4.
        const double bar = std::floor(homeBeat / 4.0 + kEps) * 4.0;
        // The asked beat has passed. The entry takes the earliest reachable frame, and place()
        // moves the song position on by the beats missed since then.
        if (g < frame) {
            entry.atBeat = false;
            entry.entryFrame = blockStart + lead + blockLen;
            entry.srcBeat = bar;
        } else {
            // In time, the song's bar line falls on the asked beat. Asked for beat 16 with home
            // beat 6, the entry is at 16 + (6 - 4) = 18 and plays song beat 6.
            entry.entryBeat = startBeat + (homeBeat - bar);
            // A start that has to wait moves by whole bars, which keeps it aligned with the
            // master's bars.
            entry.step = 4.0;
            entry.srcBeat = homeBeat;
        }
        place(t);
    } else {
        // Without a grid there is no beat to align, so the song enters at its home time, no
        // earlier than the given frame.
        entry.atBeat = false;
        entry.entryFrame = std::max(g, frame);
        entry.srcFrame = homeSec * trackRate;
    }
}

// Leaves the source position unset: the caller has to call place() or fill in srcFrame itself
// before the entry can arm.
void TrackDeck::planAtFrame(std::uint8_t kind, std::int64_t frame)
{
    clearEntry();
    entry.pending = true;
    entry.kind = kind;
    entry.atBeat = false;
    entry.entryFrame = frame;
    entry.hasGrid = gridded();
    entry.entryGrid = grid;
}

void TrackDeck::planEdit(const Transport& t, const DeckGrid& g)
{
    clearEntry();
    entry.pending = true;
    entry.kind = kEdit;
    entry.atBeat = true;
    // First whole master beat beyond the lead: 10.3 gives 11, while 11.0 stays 11.
    entry.entryBeat = std::ceil(beatAhead(t) - kEps);
    entry.step = 1.0;
    entry.hasGrid = true;
    // The new grid travels with the entry and replaces the deck's own in land(). Until then
    // place() needs the old one to read what is being heard.
    entry.entryGrid = g;
    place(t);
}

void TrackDeck::planReanchor(const Transport& t)
{
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    if (lane.stretcher == nullptr || !gridded())
        return;
    clearEntry();
    entry.pending = true;
    entry.kind = kReanchor;
    entry.atBeat = true;
    entry.entryBeat = std::ceil(beatAhead(t) / 4.0 - kEps) * 4.0;
    entry.step = 4.0;
    entry.hasGrid = true;
    entry.entryGrid = grid;
    entry.requestBeat = entry.entryBeat;
    const std::int64_t f = t.frameAtBeat(entry.entryBeat);
    // Song frame the lane will have reached at that bar. The last factor turns output frames into
    // song frames: at ratio 1.0, 48000 output frames at 48 kHz are 44100 frames of a 44.1 kHz
    // song.
    const double projected = realAt(lane, lane.playPos)
        + static_cast<double>(f - blockStart) * followRatio(t, grid) * trackRate / sampleRate;
    // Nearest song bar to that point: beat 13.1 goes to 12, beat 14.2 to 16.
    entry.srcBeat = roundHalfAway(beatOfSongFrame(projected, grid) / 4.0) * 4.0;
    entry.srcFrame = songFrameOfBeat(entry.srcBeat, grid);
}

void TrackDeck::planStemEntry(const Transport& t)
{
    planAtFrame(kStems, blockStart + lead + blockLen);
    // The frame passed above is provisional. startEntry() replaces it with an earlier one as soon
    // as a fitting spare is there.
    entry.immediate = true;
    place(t);
}

void TrackDeck::beginGlide(const Transport& t)
{
    phase = 3;
    glideStart = blockStart;
    // The floor of one frame matters because renderAndMix() divides by this length.
    glideLen = std::max(1.0, t.framesPerBar());
    glideFrom = lanes[static_cast<std::size_t>(sounding)].rate;
    glideDone = false;
}

// ---------------------------------------------------------------------------------------
// Placing, arming and landing

void TrackDeck::place(const Transport& t)
{
    // Works out the song position for wherever the entry now stands, so it has to run again after
    // each change of the entry's beat or frame.
    const std::int64_t e = entryFrameOf(t);
    const double eb = t.beatAt(e);
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    switch (entry.kind) {
    case kStart:
        if (entry.hasGrid) {
            // A late start sounds as if it had begun on the asked beat; the anchor keeps the
            // asked beat with the bar the song started from.
            double heardBeat = entry.srcBeat;
            // Asked for beat 16 from song beat 4 but entering at 16.5, the song is heard from 4.5,
            // while the anchor still pairs 16 with 4.
            if (!entry.atBeat && !entry.immediate)
                heardBeat += eb - entry.requestBeat;
            else
                entry.requestBeat = eb;
            entry.srcFrame = songFrameOfBeat(heardBeat, entry.entryGrid);
        }
        break;
    case kJump:
        entry.requestBeat = eb;
        entry.srcBeat = 4.0 * static_cast<double>(entry.bar);
        entry.srcFrame = songFrameOfBeat(entry.srcBeat, entry.entryGrid);
        entry.entryMap = SrcMap {};
        break;
    case kMoveBars:
        placeJumpBars(t, e, eb);
        break;
    case kEdit: {
        entry.requestBeat = eb;
        // The anchor gives a straight count of beats; realAt() then folds it through loops and
        // earlier exits to the frame really heard. The beat number found there is kept, and its
        // frame comes from the new grid.
        const double predicted = eb - anchorBeat + anchorSrcBeat;
        const double heard = realAt(lane, songFrameOfBeat(predicted, grid));
        entry.srcBeat = beatOfSongFrame(heard, grid);
        entry.srcFrame = songFrameOfBeat(entry.srcBeat, entry.entryGrid);
        entry.entryMap = SrcMap {};
        break;
    }
    case kRelock:
    case kCorrect:
    case kStems:
        entry.requestBeat = anchorBeat;
        entry.srcBeat = anchorSrcBeat;
        // The anchor stays, so with 16 paired to 4 an entry at 20.5 lands on beat 8.5. The result
        // is lane time, not yet folded through loops, because arm() copies the segment table for
        // these kinds.
        entry.srcFrame = songFrameOfBeat(eb - anchorBeat + anchorSrcBeat, grid);
        break;
    default: // re-anchor and seek are set by their planners
        break;
    }
}

void TrackDeck::pushEntry(const Transport& t)
{
    // The target bar depends on where the lane will be by then, so a late re-anchor is planned
    // from scratch instead of being stepped on.
    if (entry.kind == kReanchor) {
        planReanchor(t);
        return;
    }
    if (entry.atBeat) {
        entry.entryBeat += entry.step;
        if (entry.kind == kStart)
            entry.requestBeat += entry.step;
    } else {
        entry.entryFrame = blockStart + lead + blockLen;
    }
    place(t);
}

void TrackDeck::startEntry(PlayerState& s, const Transport& t)
{
    const std::int64_t now = blockStart;
    const std::int64_t len = blockLen;
    std::int64_t e = entryFrameOf(t);

    // Without a spare the entry can only wait, or move on when it can no longer line up.
    if (spare == nullptr || !spareFits) {
        if (entry.immediate)
            return;
        // Still more than the lead away after this block, so a spare may yet turn up in time.
        if (e - now >= lead + len)
            return;
        pushEntry(t);
        return;
    }

    // The spare takes the entry's set-up.
    const double rate = entry.hasGrid ? followRatio(t, entry.entryGrid) : 1.0;
    // The parameters go in before the latency is read, so that the reading belongs to the rate
    // this lane will run at.
    spare->applyRuntime(laneParams(s, rate));
    const int d = std::max(0, spare->latencyOutputFrames());

    // An immediate entry on a spectral lane arms at once, one a block across the engine's decks;
    // on any other lane it enters once the spare's latency and the fade have passed.
    if (entry.immediate) {
        if (spare->key().engine == 0) {
            if (*entryTokens <= 0)
                return; // another deck arms one in this block; try the next
            --*entryTokens;
            entry.atBeat = false;
            // The fade spans the fade10 frames before the entry, so this begins it on the first
            // frame of this block.
            entry.entryFrame = now + fade10;
            place(t);
            arm(s, entry.entryFrame, d, true, rate);
            return;
        }
        entry.atBeat = false;
        entry.entryFrame = now + d + fade10;
        place(t);
        e = entry.entryFrame;
    }

    // Arm in the last block that can still line the entry up.
    if (e - (d + fade10) >= now + len)
        return;
    // Too late to fill the latency and the fade: with a latency of 3000 and a fade of 480, an
    // entry 2000 frames off moves on. A start is armed regardless, since waiting would cost it a
    // whole step.
    if (e - now < d + fade10 && entry.kind != kStart) {
        pushEntry(t);
        return;
    }
    // Bar moves are placed once more so that they use the deck's state at arming, not at planning.
    if (entry.kind == kMoveBars)
        place(t);
    arm(s, e, d, false, rate);
}

// Moves the spare into the idle lane and picks the first song frame to feed, so that srcFrame
// comes out of the stretcher exactly at frame e.
void TrackDeck::arm(PlayerState& s, std::int64_t e, int latency, bool spectralNow, double rate)
{
    Lane& in = lanes[static_cast<std::size_t>(1 - sounding)];
    const Lane& main = lanes[static_cast<std::size_t>(sounding)];
    if (in.stretcher != nullptr && !retireStretcher(s, in.stretcher))
        in.stretcher.reset(); // every parking slot is taken: the one allowed free on this thread
    in.stretcher = std::move(spare);
    spareFits = false;
    in.rate = rate;
    in.active = true;
    in.ringRead = 0;
    in.ringFill = 0;
    in.stemMask = stemChoice;
    in.stemReset = true;
    if (entry.kind == kRelock || entry.kind == kCorrect || entry.kind == kStems) {
        // srcFrame is lane time for these kinds, so the new lane needs the same table to turn it
        // into the same song frames, loops included.
        in.segments = main.segments;
        in.segmentCount = main.segmentCount;
    } else {
        Segment first;
        static_cast<SrcMap&>(first) = entry.entryMap;
        // Earlier than any lane time, so the first segment covers the pre-roll as well.
        first.start = -1e300;
        first.crossfade = false;
        in.segments[0] = first;
        in.segmentCount = 1;
    }
    const double spf = in.stretcher->sourcePerOutputFrame();
    const auto ahead = static_cast<double>(e - blockStart);
    if (spectralNow) {
        // The lane is fed in one go and its first latency + blockLen frames are thrown away. With
        // srcFrame 10000, ahead 480, a block of 256 and spf 1, feeding starts at 9264 and the
        // first frame kept is 9520, due now.
        in.feedPos = static_cast<std::int64_t>(std::llround(entry.srcFrame - spf * (ahead + blockLen)));
        in.skip = latency + blockLen;
    } else {
        // Here the latency passes in real time. With srcFrame 10000, ahead 3000, latency 2400 and
        // spf 1, feeding starts at 9400, which comes out after 2400 frames and reaches 10000 at e.
        in.feedPos = static_cast<std::int64_t>(std::llround(entry.srcFrame - spf * (ahead - latency)));
        in.skip = 0;
    }
    in.playPos = entry.srcFrame - ahead * spf;
    entry.armed = true;
    entry.atBeat = false;
    entry.entryFrame = e; // fixed from here: the lane is already running towards it
    entry.armFrame = blockStart;
}

void TrackDeck::land(PlayerState& s, const Transport& t)
{
    (void)t;
    Lane& old = lanes[static_cast<std::size_t>(sounding)];
    retireStretcher(s, old.stretcher); // with every slot taken it stays in the silent lane
    emptyLane(old);
    sounding = 1 - sounding;
    // The new lane was set up with the rate of its arming block, so requests up to then are met; a
    // later one stays wanted.
    if (relockWanted && relockFrame <= entry.armFrame)
        relockWanted = false;
    // The loop now lives in the lane's segment, and the armed copy has done its work.
    if (entry.kind == kStart)
        loopArmed = false;
    if (entry.hasGrid) {
        grid = entry.entryGrid;
        // These two form the anchor: this master beat sounds together with that song beat, and
        // following, correcting and relocking all count from the pair.
        anchorBeat = entry.requestBeat;
        anchorSrcBeat = entry.srcBeat;
        phase = 4;
        locked = true;
    } else {
        phase = 2;
        locked = false;
    }
    clearEntry();
}

void TrackDeck::replayDeferred(const Transport& t)
{
    // The grid goes first because the loops and jumps after it are measured in beats of that grid.
    if (deferredGridSet) {
        deferredGridSet = false;
        gridCommand(deferredGrid, t);
    }
    const int loops = deferredLoopCount;
    // Zeroed before the replay because loopCommand() may defer again. Such a command goes to a
    // slot already copied out, so nothing unread is overwritten.
    deferredLoopCount = 0;
    for (int i = 0; i < loops; ++i) {
        const DeferredLoop d = deferredLoops[static_cast<std::size_t>(i)];
        loopCommand(d.op, d.value, t, d.origin);
    }
    const std::int32_t bar = deferredBar;
    const std::int32_t bars = deferredBars;
    deferredBar = kNoBar;
    deferredBars = 0;
    // An absolute jump wins over held bar moves. Both are dropped when the replayed grid has
    // already planned an entry.
    if (bar != kNoBar) {
        if (!entry.pending && gridded())
            planJump(t, bar);
    } else if (bars != 0) {
        if (!entry.pending && gridded() && lanes[static_cast<std::size_t>(sounding)].active)
            planJumpBars(t, bars);
    }
    if (deferredSeekSet) {
        deferredSeekSet = false;
        if (!entry.pending)
            planSeek(deferredSeek, t);
    }
}

// ---------------------------------------------------------------------------------------
// Following the master

void TrackDeck::correct(const Transport& t)
{
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    if (!locked || entry.armed || lane.stretcher == nullptr || !gridded())
        return;
    const double expected = songFrameOfBeat(t.beatAt(blockStart) - anchorBeat + anchorSrcBeat, grid);
    const double drift = expected - lane.playPos;
    // Both positions are lane time, so a loop's wrap does not count as drift. The limit is 10 ms
    // of song, 441 frames at 44.1 kHz.
    if (std::fabs(drift) > 0.01 * trackRate && !entry.pending) {
        planAtFrame(kCorrect, blockStart + lead + blockLen);
        place(t);
    }
}

void TrackDeck::relock(const Transport& t)
{
    if (phase != 4) {
        relockWanted = false;
        return;
    }
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    if (!lane.active)
        return;
    const double want = gridded() ? followRatio(t, grid) : 1.0;
    bool request = std::fabs(lane.rate - want) > 1e-12;
    const int latency = lane.stretcher != nullptr ? lane.stretcher->latencyOutputFrames() : 0;
    // Latencies are compared within one stretcher; after a landing the stored value belongs to the
    // old one and says nothing.
    if (lane.stretcher != nullptr && lane.stretcher.get() == lastStretcher
        && std::fabs(static_cast<double>(latency - lastLatency)) > 0.001 * sampleRate)
        request = true;
    lastStretcher = lane.stretcher.get();
    lastLatency = latency;
    if (request) {
        relockWanted = true;
        // Each new request restarts the quarter-second wait, so a long tempo sweep ends in one
        // relock after it settles, not in a string of them.
        relockFrame = blockStart;
    }
    if (relockWanted && !entry.pending && static_cast<double>(blockStart - relockFrame) >= 0.25 * sampleRate) {
        relockWanted = false;
        clearEntry();
        entry.pending = true;
        entry.kind = kRelock;
        entry.atBeat = true;
        // Next half-beat beyond the lead, away from the beats themselves: 10.2 gives 10.5 and 10.7
        // gives 11.5.
        entry.entryBeat = std::ceil(beatAhead(t) - 0.5 - kEps) + 0.5;
        entry.step = 1.0;
        entry.hasGrid = gridded();
        entry.entryGrid = grid;
        place(t);
    }
}

void TrackDeck::runPlans(PlayerState& s, const Transport& t)
{
    if (phase == 3 && !glideDone && static_cast<double>(blockStart - glideStart) >= glideLen) {
        glideDone = true;
        if (!entry.pending)
            planReanchor(t);
    }
    if (entry.pending && !entry.armed)
        startEntry(s, t);
    if (phase == 4 && !entry.armed)
        correct(t);
    relock(t);
    // Second pass for an entry that correct() or relock() has just planned, which may need to arm
    // within this same block.
    if (entry.pending && !entry.armed)
        startEntry(s, t);
}

// ---------------------------------------------------------------------------------------
// Re-gridding

void TrackDeck::gridCommand(const DeckGrid& raw, const Transport& t)
{
    const DeckGrid g = usableGrid(raw);
    // The armed lane is already running on its own grid. The change waits for the landing, and a
    // newer one replaces it.
    if (entry.armed) {
        deferredGridSet = true;
        deferredGrid = g;
        return;
    }
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    if (!playing || !lane.active) {
        grid = g;
        // A start not yet sounding was placed on the old grid and is planned again from its
        // original request.
        if (entry.pending && entry.kind == kStart) {
            if (entry.preview)
                planPreview(t);
            else
                planStart(t, entry.askBeat, entry.askFrame);
        }
        return;
    }
    if (g.bpm > 0.0) {
        if (phase == 4) {
            // The jump leaves the present position anyway, so the grid can change at once;
            // otherwise planEdit() swaps it in on a beat.
            if (entry.pending && entry.kind == kJump) {
                const int bar = entry.bar;
                grid = g;
                planJump(t, bar);
            } else {
                planEdit(t, g);
            }
        } else if (phase == 3) {
            grid = g;
            // Loops held during the glide carry beat positions of the old grid and would land
            // elsewhere on the new one.
            deferredLoopCount = 0;
            if (entry.pending && entry.kind == kJump)
                planJump(t, entry.bar);
            else
                clearEntry();
        } else if (phase == 2) {
            grid = g;
            clearEntry();
            beginGlide(t);
        } else {
            grid = g;
        }
        return;
    }
    // The loop has to be left while the old grid is still set, because loopCommand() does nothing
    // without a tempo.
    if (locked)
        loopCommand(LoopOp::Exit, 0.0, t, std::numeric_limits<double>::quiet_NaN());
    deferredLoopCount = 0;
    locked = false;
    grid = DeckGrid {0.0, 0.0};
    phase = 2;
    // A pending seek is the one kind that survives the loss of the grid.
    if (entry.pending && entry.kind != kSeek)
        clearEntry();
}

} // namespace jorv::track
