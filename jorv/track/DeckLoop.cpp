// Deck loops: placed on the song's beat grid, resized and left on a playing lane by new
// segments that take over at the frame about to be fed (what the stretcher already holds is
// never rewritten), or armed on a stopped deck so that the next start plays them.
#include "jorv/track/TrackDeck.h"

#include "jorv/state/engine/Transport.h"

#include <algorithm>
#include <cmath>

namespace jorv::track {

namespace {

constexpr double kEps = 1e-9;
// Loop limits in beats, a quarter of a bar up to 32 bars.
constexpr double kMinLoop = 1.0;
constexpr double kMaxLoop = 128.0;

} // namespace

SrcMap TrackDeck::loopMap(double startBeat, double beats) const
{
    SrcMap m;
    // Without a tempo or a positive length the plain map is returned; written this way round, the
    // test also catches a length that is not a number.
    if (!gridded() || !(beats > 0.0))
        return m;
    m.looped = true;
    m.offset = 0.0;
    m.loopSrc = songFrameOfBeat(startBeat, grid);
    m.loopFrom = m.loopSrc;
    // Length in song frames: 4 beats at 120 in a 44.1 kHz song are 0.5 * 4 * 44100 = 88200.
    m.loopLen = std::max(1.0, spb(grid) * beats * trackRate);
    m.loopBeat = startBeat;
    m.loopBeats = beats;
    return m;
}

// Earliest lane time at which a new segment may take over: the next frame to be fed, or the end of
// a seam still in progress, which would otherwise be cut short.
double TrackDeck::feedEdge(const Lane& lane) const
{
    const Segment& seg = lane.newest();
    double a = static_cast<double>(lane.feedPos);
    if (seg.crossfade)
        a = std::max(a, seg.start + seamFade);
    return a;
}

void TrackDeck::deferLoop(LoopOp op, double value, double origin)
{
    // Once the slots are full, further commands are dropped and the earlier ones keep their order.
    if (deferredLoopCount >= kMaxDeferredLoops)
        return;
    deferredLoops[static_cast<std::size_t>(deferredLoopCount++)] = DeferredLoop {op, value, origin};
}

void TrackDeck::loopCommand(LoopOp op, double value, const Transport& t, double origin)
{
    (void)t;
    if (song == nullptr || !gridded())
        return;
    if (op == LoopOp::In && !std::isfinite(value))
        return;
    Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    if (playing && lane.active) {
        if (phase == 4) {
            if (entry.armed)
                deferLoop(op, value, origin);
            else
                loopOnLane(lane, op, value, origin);
        } else if (phase == 3) {
            // During the glide the beat heard right now is stored as the origin, so the loop can
            // later be placed where it was asked for and not where it is replayed.
            deferLoop(op, value, beatOfSongFrame(realAt(lane, lane.playPos), grid));
        }
        return;
    }
    const Lane& other = lanes[static_cast<std::size_t>(1 - sounding)];
    if (playing) {
        // Playing but not sounding yet: the change goes into the start that is still waiting.
        if (entry.pending && !entry.armed && !other.active)
            armLoop(op, value);
        return;
    }
    armLoop(op, value);
}

void TrackDeck::loopOnLane(Lane& lane, LoopOp op, double value, double origin)
{
    const Segment& seg = lane.newest();
    if (op == LoopOp::In) {
        // The value is in bars: 0.25 gives the minimum of 1 beat, 2 gives 8.
        const double c = std::clamp(4.0 * value, kMinLoop, kMaxLoop);
        if (seg.looped) {
            setLoopLength(lane, c);
            return;
        }
        // Snap step in beats: a quarter beat, a bar, or none. A loop shorter than the step snaps
        // to its own length.
        double q = 0.0;
        if (quantize == 1)
            q = std::min(0.25, c);
        else if (quantize == 0)
            q = std::min(4.0, c);
        const double jump = q > 0.0 ? q : c;
        const double heard = beatOfSongFrame(realAt(lane, lane.playPos), grid);
        // An origin is honoured if it lies less than one loop length behind the beat heard;
        // otherwise the heard beat is used.
        const double o = std::isfinite(origin) && heard - c < origin && origin <= heard ? origin : heard;
        double m = q > 0.0 ? std::floor(o / q + kEps) * q : o;
        const double a = feedEdge(lane);
        const double fed = beatOfSongFrame(realAt(lane, a), grid);
        const double seamBeats = seamFade / trackRate / spb(grid);
        // The end must lie beyond what has been fed, seam included. A 4-beat loop at 12 with 16.5
        // already fed moves on to 16 and ends at 20.
        for (int i = 0; i < 64 && m + c - seamBeats <= fed; ++i)
            m += jump;
        SrcMap map = loopMap(m, c);
        map.offset = seg.offset;
        // Earlier exits may have shifted lane time against the song, and the loop start carries
        // the same shift. Old and new map then agree at the takeover, so no crossfade is needed.
        map.loopFrom = seg.offset + map.loopSrc;
        pushSegment(lane, map, a, false);
        return;
    }
    if (!seg.looped)
        return;
    if (op == LoopOp::Half) {
        const double half = seg.loopBeats / 2.0;
        if (half >= 0.999999999)
            setLoopLength(lane, std::max(kMinLoop, half));
        return;
    }
    if (op == LoopOp::Double) {
        const double twice = seg.loopBeats * 2.0;
        if (twice <= 128.000000001)
            setLoopLength(lane, std::min(kMaxLoop, twice));
        return;
    }

    // Exit: play on from the same point of the current pass, into the song past the loop.
    double b = feedEdge(lane);
    SrcMap map = seg;
    map.looped = false;
    map.exiting = false;
    if (b < seg.loopFrom) {
        pushSegment(lane, map, b, false);
        return;
    }
    // Lane time at which the current pass began: from 1000 with length 400, an edge of 1900 is in
    // the pass that started at 1800.
    double p = seg.loopFrom + std::floor((b - seg.loopFrom) / seg.loopLen) * seg.loopLen;
    const double end = p + seg.loopLen;
    // The wrap's fade is already under way, so the exit waits for the next pass.
    if (end - b < seamFade) {
        p = end;
        b = end;
    }
    // Makes lane time p read the loop's first frame, so the song runs straight on from this pass.
    map.offset = p - seg.loopSrc;
    map.exiting = true;
    map.exitAt = p + seg.loopLen;
    pushSegment(lane, map, b, false);
}

void TrackDeck::setLoopLength(Lane& lane, double beats)
{
    // Taken by value because pushSegment() may shift the table underneath a reference.
    const Segment seg = lane.newest();
    const double n = std::max(1.0, spb(grid) * beats * trackRate);
    double b = feedEdge(lane);
    SrcMap map = seg;
    map.loopLen = n;
    map.loopBeats = beats;
    if (seg.loopFrom > b) {
        pushSegment(lane, map, b, false);
        return;
    }
    const double old = seg.loopLen;
    const double p = seg.loopFrom + std::floor((b - seg.loopFrom) / old) * old;
    double from = p;
    if (p + old - b < seamFade) {
        from = p + old;
        b = p + old;
    }
    map.loopFrom = from;
    map.offset = from - seg.loopSrc;
    // A shorter loop may already have been overrun: 500 frames into a pass cut to 400, the
    // position folds back to 100, and that jump needs the crossfade.
    pushSegment(lane, map, b, b - from >= n - seamFade);
}

void TrackDeck::armLoop(LoopOp op, double value)
{
    switch (op) {
    case LoopOp::In: {
        const double len = std::clamp(4.0 * value, kMinLoop, kMaxLoop);
        // A loop already armed keeps its start and changes length alone.
        if (!loopArmed) {
            double start = homeBeat;
            if (quantize != 2) {
                const double q = std::min(quantize == 1 ? 0.25 : 4.0, len);
                start = std::floor(homeBeat / q + kEps) * q;
            }
            loopArmed = true;
            armedLoopBeat = start;
        }
        armedLoopBeats = len;
        break;
    }
    case LoopOp::Half:
        if (loopArmed && armedLoopBeats / 2.0 >= 0.999999999)
            armedLoopBeats = std::max(kMinLoop, armedLoopBeats / 2.0);
        break;
    case LoopOp::Double:
        if (loopArmed && armedLoopBeats * 2.0 <= 128.000000001)
            armedLoopBeats = std::min(kMaxLoop, armedLoopBeats * 2.0);
        break;
    case LoopOp::Exit:
        if (loopArmed) {
            // Leaving a loop that sits on the cue also erases it from the cue; otherwise the next
            // stop would arm it again.
            const bool wasCueLoop = std::fabs(armedLoopBeat - cueInBeats()) <= 1e-6;
            loopArmed = false;
            if (wasCueLoop)
                cueLoopBeats = 0.0;
        }
        break;
    }
    if (loopArmed && std::fabs(armedLoopBeat - cueInBeats()) <= 1e-6)
        cueLoopBeats = armedLoopBeats;
    // The waiting start holds its own copy of the map, which has to follow the change.
    if (entry.pending && !entry.armed && entry.kind == kStart)
        entry.entryMap = loopArmed ? loopMap(armedLoopBeat, armedLoopBeats) : SrcMap {};
}

} // namespace jorv::track
