#include "jorv/sources/Sequencer.h"

#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

constexpr double kNever = 1e18;
// Frame positions are rounded half up with this much slack, so a note exactly between two
// frames lands in one block and one block only.
constexpr double kHalf = 0.500001;
// A pattern longer than this many beats is played as if it never looped.
constexpr double kLongestLoop = 1e9;

float hitVelocity(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

double noteLength(double len)
{
    return len > 0.0 ? len : 0.0; // NaN and negative lengths play as zero
}

// The song bar holding a player beat; INT64_MIN, a bar no window holds, for a beat that is not a number.
std::int64_t barOf(double playerBeat, double startBeat, double eps)
{
    const double v = std::floor((playerBeat + startBeat + eps) / 4.0);
    if (!std::isfinite(v))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::clamp(v, -4.0e18, 4.0e18));
}

// d taken into 0 … len.
double wrapInto(double d, double len)
{
    if (d < 0.0)
        d += len;
    if (d >= len)
        d -= len;
    return d;
}

} // namespace

struct Sequencer::Scan {
    double startBeat = 0.0; // B
    double fpb = 0.0;
    double eps = 0.0;
    double x0 = 0.0; // window start, player beats, after the latency shift and the pre-roll
    double x1 = 0.0; // window end
    int r = 0; // pre-roll frames before the window starts
    int avail = 0; // frames in the window
    int n = 0;
    double fillEnd = 0.0; // where the armed next fill takes over
    double landing = kNever; // the follow's landing beat
    Hit* hits = nullptr;
    int capacity = 0;
    int count = 0;
};

bool Sequencer::Source::hasNotes() const
{
    return notes != nullptr && !notes->notes.empty();
}

double Sequencer::Source::phase(double x) const
{
    double p = std::fmod(origin + x, len);
    if (p < 0.0)
        p += len;
    if (!(p < len))
        p = 0.0;
    return p;
}

bool Sequencer::retire(PlayerState& state, PatternPtr&& p, PatternPtr& parked)
{
    if (p == nullptr)
        return true;
    if (parked == nullptr) {
        parked = std::move(p);
        return true;
    }
    return state.patternRetire.push(std::move(p)); // a refused push leaves p as it was
}

bool Sequencer::stagePattern(PlayerState& state, PatternPtr&& p)
{
    if (!retire(state, std::move(pattern), patternParked))
        return false;
    pattern = std::move(p);
    return true;
}

bool Sequencer::stageFill(PlayerState& state, PatternPtr&& p)
{
    if (!retire(state, std::move(fill), fillParked))
        return false;
    fill = std::move(p);
    if (nextFillArmed && retire(state, std::move(nextFill), nextFillParked))
        nextFillArmed = false;
    return true;
}

bool Sequencer::stageFollow(PlayerState& state, PatternPtr&& p, int tag, std::int64_t bar)
{
    if (!retire(state, std::move(follow), followParked))
        return false;
    follow = std::move(p);
    followStaged = true;
    stagedTag = tag;
    followOrigin = playing != nullptr && tag == playingTag ? playingOrigin : 0.0;
    followLanded = false;
    state.followTag.set(tag);
    state.followBar.set(bar);
    if (bar == lastFollowBar)
        lastFollowBar = -1;
    return true;
}

bool Sequencer::promoteFollow(PlayerState& state)
{
    if (!followStaged)
        return false;
    if (!retire(state, std::move(playing), followParked))
        return false;
    playing = std::move(follow);
    follow = nullptr;
    followStaged = false;
    playingTag = stagedTag;
    playingOrigin = followOrigin;
    followLanded = false;
    return true;
}

void Sequencer::takeFollowNow(PlayerState& state)
{
    if (followStaged && promoteFollow(state))
        lastFollowBar = state.followBar.get();
}

void Sequencer::adoptFollow(PlayerState& state)
{
    while (!state.follows.empty()) {
        if (!retire(state, std::move(follow), followParked))
            return;
        state.follows.pop(follow);
        followStaged = true;
        stagedTag = state.followTag.get();
        followOrigin = playing != nullptr && stagedTag == playingTag ? playingOrigin : 0.0;
        followLanded = false;
        // A follow from the ring is always new: the writer stores its tag and bar before the
        // push, and a bar the previous follow already landed on still lands this one.
        lastFollowBar = -1;
    }
}

void Sequencer::adoptFill(PlayerState& state)
{
    const auto promote = [&] {
        if (!retire(state, std::move(fill), fillParked))
            return;
        fill = std::move(nextFill);
        nextFill = nullptr;
        nextFillArmed = false;
        fillBarEnded = false;
    };
    if (nextFillArmed && (fillBarEnded || fillFrom < 0))
        promote();
    while (!state.fills.empty()) {
        if (!retire(state, std::move(nextFill), nextFillParked))
            break;
        state.fills.pop(nextFill);
        nextFillArmed = true;
        fillBarEnded = false;
    }
    if (state.fills.empty() && fillFrom < 0 && nextFillArmed)
        promote();
}

void Sequencer::syncPattern(PlayerState& state)
{
    if (followLanded) {
        if (followStaged) {
            if (promoteFollow(state))
                lastFollowBar = landedBar;
        } else {
            followLanded = false;
        }
    }
    while (!state.patterns.empty()) {
        if (!retire(state, std::move(pattern), patternParked))
            break;
        state.patterns.pop(pattern);
    }
    adoptFill(state);
    adoptFollow(state);
}

void Sequencer::flushRetired(PlayerState& state)
{
    for (PatternPtr* parked : {&patternParked, &followParked, &fillParked, &nextFillParked})
        if (*parked != nullptr)
            state.patternRetire.push(std::move(*parked)); // kept while the ring is full
}

bool Sequencer::hasWork() const
{
    return pattern != nullptr || playing != nullptr || follow != nullptr || fill != nullptr || nextFill != nullptr;
}

double Sequencer::patternBeats(const PlayerState& state, const Pattern* p)
{
    const std::int32_t lengthX100 = state.seqLengthBarsX100.get();
    if (lengthX100 > 0)
        return static_cast<double>(lengthX100) / 100.0 * 4.0;
    if (p == nullptr)
        return 4.0;
    return std::clamp(std::isnan(p->lengthBeats) ? 4.0 : p->lengthBeats, 4.0, kLongestLoop);
}

double Sequencer::loopStartBeats(const PlayerState& state)
{
    if (state.seqLengthBarsX100.get() <= 0)
        return 0.0;
    return static_cast<double>(std::max(0, state.loopStartBarsX100.get())) / 100.0 * 4.0;
}

// A pattern that plays on its own terms (a fill playing, a follow waiting) runs at its own
// length from its own origin; otherwise the player's pattern with its length and loop start.
Sequencer::Source Sequencer::sourceFor(const PlayerState& state, const Pattern* own, double origin) const
{
    Source s;
    if (own != nullptr) {
        s.notes = own;
        s.len = std::clamp(std::isnan(own->lengthBeats) ? 4.0 : own->lengthBeats, 4.0, kLongestLoop);
        s.ls = 0.0;
        s.origin = origin;
    } else {
        s.notes = pattern.get();
        s.len = patternBeats(state, pattern.get());
        s.ls = loopStartBeats(state);
        s.origin = 0.0;
    }
    return s;
}

Sequencer::Source Sequencer::currentSource(const PlayerState& state) const
{
    return sourceFor(state, playing.get(), playingOrigin);
}

Sequencer::Source Sequencer::nextSource(const PlayerState& state) const
{
    return sourceFor(state, follow.get(), followOrigin);
}

void Sequencer::applyPhaseTags(const PlayerState& state, double songBeat, PhaseOrigins origins)
{
    const double b = state.startBeat.get();
    const auto resolve = [&](int tag, double& origin) {
        if (tag == -2) {
            origin = b; // on the song's bar grid
        } else if (tag < 0) {
            origin = 0.0; // from the player's own start
        } else if (origins.beats != nullptr && tag < origins.count) {
            const double other = origins.beats[tag];
            if (std::isfinite(other) && other <= songBeat + 1e-9)
                origin = b - other; // in phase with that player's loop
        }
    };
    if (playing != nullptr)
        resolve(playingTag, playingOrigin);
    if (followStaged)
        resolve(stagedTag, followOrigin);
}

const Pattern* Sequencer::fillForBar(const Scan& scan, std::int64_t bar) const
{
    if (nextFillArmed && static_cast<double>(bar) * 4.0 - scan.startBeat >= scan.fillEnd - scan.eps)
        return nextFill.get();
    return fill.get();
}

bool Sequencer::inFillBar(const Scan& scan, double beat) const
{
    if (fillFrom < 0)
        return false;
    const std::int64_t bar = barOf(beat, scan.startBeat, scan.eps);
    if (bar < fillFrom || bar > fillTo)
        return false;
    const Pattern* f = fillForBar(scan, bar);
    return f != nullptr && !f->notes.empty();
}

bool Sequencer::addHit(Scan& scan, int offset, int note, float velocity)
{
    if (scan.count >= scan.capacity)
        return false;
    Hit& h = scan.hits[scan.count++];
    h.offset = std::clamp(offset, 0, std::max(0, scan.n - 1));
    h.note = note;
    h.velocity = hitVelocity(velocity);
    return true;
}

void Sequencer::scanNotes(Scan& scan, const Source& source, bool fromLanding)
{
    if (!source.hasNotes())
        return;
    const double fpb = scan.fpb;
    const double px = source.phase(scan.x0);
    for (const Note& note : source.notes->notes) {
        if (scan.count >= scan.capacity)
            return;
        const double rel = note.start - source.ls;
        if (!(rel >= 0.0 && rel < source.len))
            continue;
        double t = (rel - px) * fpb;
        if (t < -kHalf)
            t += source.len * fpb; // the next pass of the loop
        else
            t = std::max(0.0, t);
        if (!(t < scan.avail - kHalf))
            continue;
        const double x = scan.x0 + t / fpb;
        if (inFillBar(scan, x))
            continue;
        if (fromLanding ? x < scan.landing - scan.eps : x >= scan.landing - scan.eps)
            continue;
        const int offset = static_cast<int>(std::floor(t + kHalf)) + scan.r;
        if (addHit(scan, offset, note.semi, note.vel))
            rememberEnd(x + noteLength(note.len), note.semi, x, offset);
    }
}

void Sequencer::chase(Scan& scan, const Source& source, double b)
{
    if (!source.hasNotes() || inFillBar(scan, b))
        return;
    const double eps = scan.eps;
    const double t = std::max(0.0, (b - scan.x0) * scan.fpb);
    if (!(t < scan.avail - kHalf))
        return;
    const int offset = static_cast<int>(std::floor(t + kHalf)) + scan.r;
    const double pb = source.phase(b);
    const auto& notes = source.notes->notes;
    // How long before b the occurrence of a note around b started; false for a note
    // outside the loop.
    const auto ago = [&](const Note& note, double& d) {
        const double rel = note.start - source.ls;
        if (!(rel >= 0.0 && rel < source.len))
            return false;
        d = wrapInto(pb - rel, source.len);
        return true;
    };
    for (std::size_t i = 0; i < notes.size() && scan.count < scan.capacity; ++i) {
        const Note& ni = notes[i];
        double di = 0.0;
        if (!ago(ni, di) || !(di > eps && di < source.len - eps))
            continue;
        const double startI = b - di;
        const double endI = startI + noteLength(ni.len);
        if (!(endI > b + eps))
            continue;
        bool skip = false;
        for (int h = 0; h < heldCount && !skip; ++h) {
            const HeldNote& held_ = held[static_cast<std::size_t>(h)];
            skip = held_.note == ni.semi && std::fabs(held_.start - startI) <= eps && held_.end > b + eps;
        }
        for (std::size_t j = 0; j < notes.size() && !skip; ++j) {
            const Note& nj = notes[j];
            double dj = 0.0;
            if (j == i || nj.semi != ni.semi || !ago(nj, dj))
                continue;
            if (dj <= eps || dj >= source.len - eps) {
                skip = true; // a note of the same pitch starts right at b
                continue;
            }
            const double endJ = b - dj + noteLength(nj.len);
            if (endJ > b + eps && (endJ > endI + eps || (std::fabs(endJ - endI) <= eps && j < i)))
                skip = true; // a longer note of the same pitch is the one that sounds on
        }
        if (skip)
            continue;
        if (addHit(scan, offset, ni.semi, ni.vel))
            rememberEnd(endI, ni.semi, startI, offset);
    }
}

// Closes the fill window over bars gone by, opens or extends it with the staged fill bar, and
// sets where an armed next fill takes over.
void Sequencer::moveFillWindow(Scan& scan, const PlayerState& state)
{
    const double b = scan.startBeat;
    const double eps = scan.eps;
    while (fillFrom >= 0) {
        const double bs = static_cast<double>(fillFrom) * 4.0 - b;
        if (!(bs + 4.0 <= scan.x0 + eps || bs > scan.x1 + eps))
            break;
        ++fillFrom;
        if (fillFrom > fillTo)
            fillFrom = fillTo = -1;
    }
    const std::int64_t fb = state.fillBar.get();
    if (fb >= 0) {
        const double bs = static_cast<double>(fb) * 4.0 - b;
        if (bs < scan.x1 + eps && bs + 4.0 > scan.x0 + eps) {
            if (fillFrom < 0)
                fillFrom = fillTo = fb;
            else if (fillTo < std::numeric_limits<std::int64_t>::max() && fb == fillTo + 1)
                fillTo = fb;
        }
    }
    scan.fillEnd = scan.x0;
    if (nextFillArmed) {
        const std::int64_t bar = barOf(scan.x0, b, eps);
        if (fillFrom >= 0 && bar >= fillFrom && bar <= fillTo)
            scan.fillEnd = static_cast<double>(bar) * 4.0 - b + 4.0;
        if (scan.fillEnd <= scan.x1 + eps)
            fillBarEnded = true;
    }
}

// A start the shifted window has already passed: the notes it missed sound at its first frame.
void Sequencer::soundMissedStart(Scan& scan, const Source& current)
{
    const double fpb = scan.fpb;
    const double eps = scan.eps;
    const double a = std::max(0.0, lastScanned);
    if (scan.x0 > a && current.hasNotes()) {
        const double span = std::min(current.len - 1.0 / fpb, scan.x0 - a);
        const double pa = current.phase(a);
        for (const Note& note : current.notes->notes) {
            if (scan.count >= scan.capacity)
                break;
            const double rel = note.start - current.ls;
            if (!(rel >= 0.0 && rel < current.len))
                continue;
            const double d = wrapInto(rel - pa, current.len);
            if (!(d < span))
                continue;
            const double at = a + d;
            if (inFillBar(scan, at) || at >= scan.landing - eps)
                continue;
            if (addHit(scan, scan.r, note.semi, note.vel))
                rememberEnd(at + noteLength(note.len), note.semi, at, scan.r);
        }
    }
}

// The notes of the fill window's bars that start inside the scan's window.
void Sequencer::scanFills(Scan& scan)
{
    const double b = scan.startBeat;
    const double fpb = scan.fpb;
    for (std::int64_t bar = fillFrom; bar <= fillTo && scan.count < scan.capacity; ++bar) {
        const double bs = static_cast<double>(bar) * 4.0 - b;
        if (!(bs < scan.x1 && bs + 4.0 > scan.x0))
            continue;
        const Pattern* f = fillForBar(scan, bar);
        if (f == nullptr)
            continue;
        for (const Note& note : f->notes) {
            if (scan.count >= scan.capacity)
                break;
            if (!(note.start >= 0.0 && note.start < 4.0))
                continue;
            const double t = (note.start + bs - scan.x0) * fpb;
            if (!(t >= -kHalf && t < scan.avail - kHalf))
                continue;
            const int offset = static_cast<int>(std::floor(std::max(0.0, t) + kHalf)) + scan.r;
            if (addHit(scan, offset, note.semi, note.vel))
                rememberEnd(bs + std::min(note.start + noteLength(note.len), 4.0), note.semi, bs + note.start, offset);
        }
    }
}

// The staged follow lands at `scan.landing`: held notes the next pattern does not continue end
// there, its notes already sounding there start (now, or in the next block when the landing
// is the window's last frame), and its own notes follow.
void Sequencer::landFollow(Scan& scan, const PlayerState& state)
{
    const double fpb = scan.fpb;
    const double eps = scan.eps;
    const double lambda = scan.landing;
    const Source next = nextSource(state);
    const double pl = next.hasNotes() ? next.phase(lambda) : 0.0;
    for (int h = 0; h < heldCount; ++h) {
        HeldNote& hn = held[static_cast<std::size_t>(h)];
        if (!(hn.start < lambda - eps && hn.end > lambda + eps))
            continue;
        bool keep = false;
        if (next.hasNotes()) {
            for (const Note& note : next.notes->notes) {
                const double rel = note.start - next.ls;
                if (note.semi != hn.note || !(rel >= 0.0 && rel < next.len))
                    continue;
                const double os = lambda - wrapInto(pl - rel, next.len);
                const double oe = os + noteLength(note.len);
                if (std::fabs(os - hn.start) <= eps && std::fabs(oe - hn.end) <= eps) {
                    keep = true;
                    break;
                }
            }
        }
        if (!keep)
            hn.end = std::max(lambda, hn.minEnd);
    }
    if ((lambda - scan.x0) * fpb >= scan.avail - kHalf) {
        chaseBeat = lambda;
        chasePending = true;
    } else {
        chase(scan, next, lambda);
    }
    followLanded = true;
    landedBar = state.followBar.get();
    scanNotes(scan, next, true);
}

int Sequencer::notesStartingIn(const Transport& transport, const PlayerState& state, std::int64_t blockStart, int n,
    Hit* hits, int capacity, int latency, PhaseOrigins origins)
{
    // Only a playing player in a running transport plays its pattern.
    const bool loopWithoutRoll = state.playMode() == PlayMode::Loop && !state.loopFollowsRoll.get();
    if (n < 1 || !transport.playingThisBlock() || state.playState.get() != 2 || loopWithoutRoll) {
        resetPosition();
        return 0;
    }
    const double fpb = transport.framesPerBeat();
    const double b = state.startBeat.get();
    if (!(fpb > 0.0) || !std::isfinite(fpb) || !std::isfinite(b) || !(currentSource(state).len > 0.0)) {
        resetPosition();
        return 0;
    }

    // Phase tags, then the block's start in player beats.
    const double songBeat = transport.beatAt(blockStart);
    applyPhaseTags(state, songBeat, origins);
    const Source current = currentSource(state);
    const double x0 = songBeat - b;
    blockBeat = x0;
    framesPerBeat = fpb;
    const double eps = 1e-6 / fpb;

    // The beat and bar readouts: a start less than a bar ahead shows beat 0 once it falls in
    // this block, and nothing before.
    if (!started && x0 < 0.0 && x0 > -4.0) {
        if (-x0 * fpb < n) {
            beatReadout = current.ls;
            barReadout = 0.0;
        } else {
            beatReadout = barReadout = -1.0;
        }
    } else {
        beatReadout = current.phase(x0) + current.ls;
        barReadout = wrapInto(std::fmod(x0, 4.0), 4.0);
    }

    // The window, shifted ahead by the latency; a start still ahead pre-rolls to beat 0.
    const std::int64_t lead = std::max(0, latency);
    Scan scan;
    scan.startBeat = b;
    scan.fpb = fpb;
    scan.eps = eps;
    scan.n = n;
    scan.hits = hits;
    scan.capacity = hits != nullptr ? std::max(0, capacity) : 0;
    scan.x0 = transport.beatAt(blockStart + lead) - b;
    const bool starting = !started;
    if (!started && scan.x0 > -4.0 && scan.x0 < 0.0) {
        const double r = std::floor(kHalf - scan.x0 * fpb);
        if (r >= n)
            return 0; // beat 0 lies beyond this block
        scan.r = static_cast<int>(r);
        scan.x0 = 0.0;
    }
    started = true;
    scan.x1 = transport.beatAt(blockStart + lead + n) - b;
    scan.avail = n - scan.r;

    // The fill window: bars gone by close it, the staged fill bar opens or extends it.
    moveFillWindow(scan, state);

    // Where a staged follow lands; without one, a player with no notes to play is done.
    if (followStaged) {
        const std::int64_t f = state.followBar.get();
        if (f >= 0 && f != lastFollowBar) {
            const double currentBar = std::floor((scan.x0 + b + eps) / 4.0);
            scan.landing = currentBar < static_cast<double>(f) ? static_cast<double>(f) * 4.0 - b : scan.x0;
        }
    } else {
        const bool fillNotes
            = (fill != nullptr && !fill->notes.empty()) || (nextFill != nullptr && !nextFill->notes.empty());
        if (!current.hasNotes() && !fillNotes && !chasePending) {
            lastScanned = scan.x1;
            return 0;
        }
    }

    // A start the shifted window has already passed: the notes it missed sound at once.
    if (starting && x0 < 0.0)
        soundMissedStart(scan, current);
    lastScanned = scan.x1;

    // A chase left over from a landing at the very end of the last block.
    if (!followStaged && chasePending && chaseBeat <= scan.x1 + eps) {
        chase(scan, current, chaseBeat);
        chasePending = false;
    }

    if (fillFrom >= 0)
        scanFills(scan);

    // The pattern's own notes, up to the landing.
    scanNotes(scan, current, false);

    // The follow lands inside this block.
    if (followStaged && scan.landing <= scan.x1 + eps)
        landFollow(scan, state);

    return scan.count;
}

void Sequencer::rememberEnd(double end, int note, double start, int offset)
{
    const double fpb = framesPerBeat;
    const double o = fpb > 0.0 ? blockBeat + (offset - 0.5) / fpb : start;
    // A note of zero length would end on the frame it starts on, where its note-off is taken
    // before its note-on and the note never ends: every note lasts at least one frame.
    const double minEnd = fpb > 0.0 ? blockBeat + (offset + 1.0) / fpb : end;
    end = std::max(end, minEnd);
    const double tiny = fpb > 0.0 ? 1e-6 / fpb : 0.0;

    int reused = -1;
    for (int i = 0; i < heldCount; ++i) {
        HeldNote& h = held[static_cast<std::size_t>(i)];
        if (h.note != note)
            continue;
        if (reused < 0 && h.end > start + tiny) {
            h.end = end;
            h.start = start;
            h.minEnd = minEnd;
            reused = i;
        } else if (h.end > o) {
            h.end = o;
        }
    }
    if (reused >= 0)
        return;
    HeldNote entry {end, note, start, minEnd};
    if (heldCount < kMaxHeld) {
        held[static_cast<std::size_t>(heldCount++)] = entry;
        return;
    }
    int first = 0;
    for (int i = 1; i < heldCount; ++i)
        if (held[static_cast<std::size_t>(i)].end < held[static_cast<std::size_t>(first)].end)
            first = i;
    held[static_cast<std::size_t>(first)] = entry;
}

int Sequencer::noteEndsIn(
    const Transport& transport, const PlayerState& state, std::int64_t blockStart, int n, EndHit* ends, int capacity)
{
    if (n < 1 || heldCount == 0 || ends == nullptr)
        return 0;
    const double fpb = transport.framesPerBeat();
    if (!(fpb > 0.0) || !std::isfinite(fpb))
        return 0;
    const double x0 = transport.beatAt(blockStart) - state.startBeat.get();
    int count = 0;
    int i = 0;
    while (i < heldCount && count < capacity) {
        const HeldNote& h = held[static_cast<std::size_t>(i)];
        const double o = (h.end - x0) * fpb;
        if (!(o < n - kHalf)) {
            ++i;
            continue;
        }
        const double at = std::floor(std::max(0.0, o) + kHalf);
        ends[count].offset = static_cast<std::int32_t>(std::clamp(at, 0.0, static_cast<double>(n - 1)));
        ends[count].note = h.note;
        ++count;
        held[static_cast<std::size_t>(i)] = held[static_cast<std::size_t>(heldCount - 1)];
        --heldCount;
    }
    return count;
}

void Sequencer::cutHeld(double beat)
{
    for (int i = 0; i < heldCount; ++i) {
        HeldNote& h = held[static_cast<std::size_t>(i)];
        if (h.start < beat && h.end > beat)
            h.end = std::max(beat, h.minEnd);
    }
}

void Sequencer::resetPosition()
{
    beatReadout = -1.0;
    barReadout = -1.0;
    lastScanned = -1e18;
    started = false;
    heldCount = 0;
    fillFrom = fillTo = -1;
    chasePending = false;
}

} // namespace jorv
