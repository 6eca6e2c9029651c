// The sound-making half of the deck: two lanes, each a stretcher fed through a table of
// segments that map lane time to song frames, crossfaded into the player's output; stems
// mixed in as their chunks become ready; the spare stretcher kept for the next entry.
#include "jorv/track/TrackDeck.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/stems/StemSet.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/state/track/DeckStretchParams.h"

#include <algorithm>
#include <cmath>

namespace jorv::track {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// Remainder that stays at or above zero for a negative x: -1 over 4 gives 3, where the library's
// fmod gives -1.
double floorMod(double x, double m)
{
    return x - std::floor(x / m) * m;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Source maps

double TrackDeck::realAt(const Lane& lane, double t) const
{
    // Searches from the newest segment back for one that has begun by t. Segment 0 is the fallback
    // and its start is not tested.
    int idx = 0;
    for (int i = lane.segmentCount - 1; i > 0; --i)
        if (lane.segments[static_cast<std::size_t>(i)].start <= t) {
            idx = i;
            break;
        }
    const Segment& s = lane.segments[static_cast<std::size_t>(idx)];
    // Before loopFrom a looped segment still plays straight on. After it, time folds: loopFrom
    // 1000, length 400 and t 1900 give 100 frames past loopSrc.
    if (s.looped && t >= s.loopFrom && s.loopLen > 0.0)
        return s.loopSrc + floorMod(t - s.loopFrom, s.loopLen);
    return t - s.offset;
}

void TrackDeck::readFrame(const SrcMap& map, double t, float& left, float& right, const stems::StemGains* gains) const
{
    left = right = 0.0f;
    if (song == nullptr)
        return;
    // Stem gains need a set made for this very song; without one the plain mix is read.
    const stems::StemSet* set = gains != nullptr ? songStems() : nullptr;
    const auto frameAt = [&](double pos, float& l, float& r) {
        l = r = 0.0f;
        const double rounded = std::nearbyint(pos);
        // The negated test rejects a position that is not a number along with negative ones.
        // Outside the song the frame is silent.
        if (!(rounded >= 0.0) || rounded >= static_cast<double>(song->frames))
            return;
        const auto k = static_cast<std::size_t>(rounded);
        l = k < song->left.size() ? song->left[k] : 0.0f;
        // A right channel missing or of another length is not read, and the left one stands in for
        // it.
        r = k < song->right.size() && song->right.size() == song->left.size() ? song->right[k] : l;
        if (set != nullptr)
            stems::applyStemGains(*gains, *set, static_cast<std::int64_t>(k), l, r);
    };

    const bool looping = map.looped && t >= map.loopFrom && map.loopLen > 0.0;
    const double pos = looping ? map.loopSrc + floorMod(t - map.loopFrom, map.loopLen) : t - map.offset;
    frameAt(pos, left, right);
    if (looping) {
        const double d = map.loopLen - (pos - map.loopSrc);
        if (d < seamFade) {
            // The audio just before the loop's start fades in as the end fades out, so the
            // wrap lands on continuous sound.
            float pl = 0.0f, pr = 0.0f;
            // With d frames left, the partner is d frames before the loop start: for a start at
            // 1000 and 10 frames to go, frame 990. It reaches the start just as the wrap does.
            frameAt(map.loopSrc - d, pl, pr);
            // The weights are the cosine and sine of one angle, so their squares add up to 1 and
            // the level holds through the seam.
            const double w = (1.0 - d / seamFade) * kHalfPi;
            const auto a = static_cast<float>(std::cos(w));
            const auto b = static_cast<float>(std::sin(w));
            left = a * left + b * pl;
            right = a * right + b * pr;
        }
    }
}

void TrackDeck::pushSegment(Lane& lane, const SrcMap& map, double start, bool crossfade)
{
    const auto dropOldest = [&] {
        for (int i = 1; i < lane.segmentCount; ++i)
            lane.segments[static_cast<std::size_t>(i - 1)] = lane.segments[static_cast<std::size_t>(i)];
        --lane.segmentCount;
    };
    // The oldest segment can go once both the heard and the fed position are past the next one's
    // seam, since realAt() still needs it for the heard position until then.
    while (lane.segmentCount >= 2) {
        const double edge = lane.segments[1].start + seamFade;
        if (lane.playPos >= edge && static_cast<double>(lane.feedPos) >= edge)
            dropOldest();
        else
            break;
    }
    // A full table loses its oldest entry even if it is still in use, because the write below must
    // stay inside the array.
    if (lane.segmentCount >= kMaxSegments)
        dropOldest();
    Segment seg;
    static_cast<SrcMap&>(seg) = map;
    seg.start = start;
    seg.crossfade = crossfade;
    lane.segments[static_cast<std::size_t>(lane.segmentCount)] = seg;
    ++lane.segmentCount;
}

// ---------------------------------------------------------------------------------------
// Stem sets

const stems::StemSet* TrackDeck::songStems() const
{
    // The sample has to match by identity, which keeps stems of the previous or the next song out
    // of this one.
    return activeStems != nullptr && song != nullptr && activeStems->sample.get() == song ? activeStems.get() : nullptr;
}

void TrackDeck::syncStems(PlayerState& s)
{
    if (overflowStems != nullptr)
        s.stemRetire.push(std::move(overflowStems));
    // The queue took nothing and the overflow slot is full, so no further set could be let go;
    // everything waits for the next block.
    if (overflowStems != nullptr)
        return;
    const SampleData* parkedSample = parked != nullptr ? parked->sample.get() : nullptr;
    if (pendingStems != nullptr && pendingStems->sample.get() != song && pendingStems->sample.get() != parkedSample)
        retireStems(s, pendingStems);
    if (activeStems != nullptr && activeStems->sample.get() != song && overflowStems == nullptr)
        retireStems(s, activeStems);
    std::shared_ptr<const stems::StemSet> incoming;
    while (overflowStems == nullptr && s.stemSets.pop(incoming)) {
        if (incoming == nullptr)
            continue;
        const SampleData* of = incoming->sample.get();
        if (song != nullptr && of == song) {
            // The swap leaves the replaced set in incoming, so it goes out through the retire path
            // rather than being released here.
            std::swap(activeStems, incoming);
            retireStems(s, incoming);
        } else if (parkedSample != nullptr && of == parkedSample) {
            std::swap(pendingStems, incoming);
            retireStems(s, incoming);
        } else {
            retireStems(s, incoming);
        }
        if (incoming != nullptr)
            break; // the overflow slot was taken as well: the set stays held until the next block
    }
}

void TrackDeck::stemMaskStep(PlayerState& s, const Transport& t)
{
    const int mask = s.stems.get() & 15;
    if (mask == stemChoice)
        return;
    stemChoice = mask;
    Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    const bool spectral = lane.stretcher != nullptr && lane.stretcher->key().engine == 0;
    const bool plainPitch = s.pitchSemitones.get() == 0.0f && s.detuneCents.get() == 0.0f;
    // A lane entry is used when the lane runs unstretched and unpitched on a steady lock with
    // nothing else planned. In other cases the new mask goes to the lane, and feedStems() fades to
    // it inside the feed.
    if (playing && !stopping && spectral && std::fabs(lane.rate - 1.0) <= 1e-9 && plainPitch && phase == 4 && locked
        && !entry.pending && songStems() != nullptr) {
        planStemEntry(t);
        return;
    }
    lane.stemMask = mask;
}

void TrackDeck::writeWanted()
{
    const stems::StemSet* set = songStems();
    if (set == nullptr)
        return;
    // Publishes where stems are needed next: the frame heard, or where a start would begin, and
    // the start of a loop that will be returned to.
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    double now = 0.0;
    if (lane.active)
        now = realAt(lane, lane.playPos);
    else if (cueSet)
        now = gridded() ? songFrameOfBeat(cueInBeats(), grid) : cueInSeconds() * trackRate;
    else if (gridded())
        now = songFrameOfBeat(0.0, grid);
    double next = -1.0;
    if (lane.active && lane.newest().looped)
        next = lane.newest().loopSrc;
    else if (loopArmed && gridded())
        next = songFrameOfBeat(armedLoopBeat, grid);
    // Capped so the value fits an int; negative or non-finite positions become -1, meaning none.
    const auto toSlot
        = [](double f) { return f < 0.0 || !std::isfinite(f) ? -1 : static_cast<int>(std::min(f, 2.0e9)); };
    // The two slots are independent hints, so relaxed stores are enough. The first has no empty
    // value and is held at 0 or above.
    set->want[0].store(std::max(0, toSlot(now)), std::memory_order_relaxed);
    set->want[1].store(toSlot(next), std::memory_order_relaxed);
}

void TrackDeck::writeStemState(PlayerState& s)
{
    const Lane& lane = lanes[static_cast<std::size_t>(sounding)];
    // Reports -1 while the stems are fading, otherwise the mask being heard, and 0 when no set is
    // in use.
    int state = 0;
    if (lane.active && songStems() != nullptr)
        state = lane.stemMix.crossfading() ? -1 : lane.stemMix.mask;
    s.deck.stemState.set(state);
}

// ---------------------------------------------------------------------------------------
// The spare stretcher

StretchParams TrackDeck::laneParams(const PlayerState& s, double rate) const
{
    return deckStretchParams(s, rate, trackRate, sampleRate);
}

void TrackDeck::topUpSpare(PlayerState& s)
{
    if (song != nullptr) {
        const auto rate = static_cast<unsigned>(std::lround(sampleRate));
        const StretchParams params = laneParams(s, 1.0);
        const StretchKey key = IStretcher::keyFor(rate, params);
        if (spare != nullptr && !(spare->key() == key))
            retireStretcher(s, spare); // all parking slots taken: the stale spare waits a block
        if (spare == nullptr) {
            std::unique_ptr<IStretcher> fresh;
            // A stretcher popped with the wrong key has to be parked, so the loop stops taking
            // them once parking is full.
            for (int k = 0; k < kParking && parkingFree() && s.stretchers.pop(fresh); ++k) {
                s.freshTaken.fetch_add(1, std::memory_order_relaxed);
                if (fresh == nullptr)
                    continue;
                if (spare == nullptr && fresh->key() == key)
                    spare = std::move(fresh);
                else
                    retireStretcher(s, fresh);
            }
            if (spare == nullptr && !s.watched.get()) {
                // Last resort, on the audio thread: nothing primed is at hand.
                spare = factory != nullptr ? factory(rate, params) : makeStretcher(rate, params);
                // The feed buffers serve as scratch space for priming; their contents are rebuilt
                // by produce() before each feed.
                if (spare != nullptr)
                    primeForPool(*spare, feedL.data(), feedR.data(), kFeedFrames);
            }
        }
        // A stale spare that could not be parked remains but is marked as not fitting, so
        // startEntry() will not use it.
        spareFits = spare != nullptr && spare->key() == key;
    } else {
        spareFits = false;
    }
    const IStretcher* basis
        = spare != nullptr ? spare.get() : lanes[static_cast<std::size_t>(sounding)].stretcher.get();
    // Without a song or a stretcher to ask, a fixed latency is assumed.
    const int l = song != nullptr && basis != nullptr ? std::max(0, basis->latencyOutputFrames()) : 8192;
    // How far ahead the planners place entries. startEntry() needs the latency plus the fade; a
    // quarter of the latency and 64 frames are margin. Latency 4096 with a fade of 480 gives 5664.
    lead = l + l / 4 + fade10 + 64;
}

// ---------------------------------------------------------------------------------------
// Lanes

void TrackDeck::emptyLane(Lane& lane)
{
    // Stretcher and segments are left alone: the caller deals with the first, and arm() rewrites
    // the second.
    lane.active = false;
    lane.ringRead = 0;
    lane.ringFill = 0;
    lane.skip = 0;
}

void TrackDeck::topUpRing(Lane& lane)
{
    IStretcher& st = *lane.stretcher;
    while (lane.ringFill < kRingFrames) {
        const int avail = st.available();
        if (avail <= 0)
            break;
        const int write = (lane.ringRead + lane.ringFill) % kRingFrames;
        // A retrieve needs one unbroken stretch of memory, so it stops at the ring's end and the
        // next turn carries on from index 0.
        const int room = std::min(kRingFrames - lane.ringFill, kRingFrames - write);
        const int got = st.retrieve(lane.ringL.data() + write, lane.ringR.data() + write, std::min(avail, room));
        if (got <= 0)
            break;
        lane.ringFill += got;
    }
}

void TrackDeck::dropSkip(Lane& lane)
{
    // The frames to discard may exceed what the ring holds; the rest is carried over and taken off
    // after the next top-up.
    const int d = std::min(lane.skip, lane.ringFill);
    lane.ringRead = (lane.ringRead + d) % kRingFrames;
    lane.ringFill -= d;
    lane.skip -= d;
}

// Decides for the span about to be fed whether produce() has to apply stem gains, and steers the
// lane's mix towards the wanted mask. False means the plain song.
bool TrackDeck::feedStems(Lane& lane, int n)
{
    const stems::StemSet* set = songStems();
    const auto plainNow = [&] {
        lane.stemMix.reset();
        lane.stemReset = false;
        return false;
    };
    if (set == nullptr)
        return plainNow();
    // Nothing is wanted and nothing is fading, so the set need not be checked for readiness.
    if (lane.stemMask == 0 && lane.stemMix.plain()) {
        lane.stemReset = false;
        return false;
    }

    // The song frames this span can read, through every segment that can take part.
    double lo = 1e300, hi = -1e300;
    const auto cover = [&](double pos) {
        // Two frames of slack on both sides absorb rounding to whole frames.
        lo = std::min(lo, pos - 2.0);
        hi = std::max(hi, pos + 2.0);
    };
    const auto segmentAt = [&](double t) {
        int idx = 0;
        for (int i = lane.segmentCount - 1; i > 0; --i)
            if (lane.segments[static_cast<std::size_t>(i)].start <= t) {
                idx = i;
                break;
            }
        return idx;
    };
    const auto positionIn = [&](const Segment& sg, double t) {
        if (sg.looped && t >= sg.loopFrom && sg.loopLen > 0.0)
            return sg.loopSrc + floorMod(t - sg.loopFrom, sg.loopLen);
        return t - sg.offset;
    };
    const double first = static_cast<double>(lane.feedPos);
    const double last = first + std::max(0, n - 1);
    // Positions are sampled every 256 frames, and the span's last frame is included whatever its
    // length.
    for (double t = first;; t = std::min(last, t + 256.0)) {
        const int idx = segmentAt(t);
        const Segment& sg = lane.segments[static_cast<std::size_t>(idx)];
        cover(positionIn(sg, t));
        // During a crossfade produce() reads the previous segment too, so its frames have to be
        // ready as well.
        if (idx > 0 && sg.crossfade)
            cover(positionIn(lane.segments[static_cast<std::size_t>(idx - 1)], t));
        if (t >= last)
            break;
    }
    // A wrap can fall between two samples. Loops are therefore covered whole, together with the
    // lead-in before their start that the seam reads.
    for (int i = 0; i < lane.segmentCount; ++i) {
        const Segment& sg = lane.segments[static_cast<std::size_t>(i)];
        if (sg.looped) {
            lo = std::min(lo, sg.loopSrc - seamFade - 2.0);
            hi = std::max(hi, sg.loopSrc + sg.loopLen + 2.0);
        }
    }
    const auto from = static_cast<std::int64_t>(std::max(0.0, std::floor(lo)));
    const auto to = static_cast<std::int64_t>(std::min(static_cast<double>(set->frames), std::ceil(hi) + 1.0));
    // A chunk needed right now is missing, so the lane drops to the plain song without a fade.
    if (!set->ready(from, to))
        return plainNow();

    const int fade = static_cast<int>(std::lround(trackRate * 0.005));
    // Looks four fades further on, 960 frames at 48 kHz. When chunks run out there, the mask goes
    // to 0 early enough to fade back while stems are still ready.
    const bool ahead = set->ready(from, std::min<std::int64_t>(set->frames, to + 4LL * fade));
    const int mask = lane.stemMask != 0 && !set->failed.load(std::memory_order_relaxed) && ahead ? lane.stemMask : 0;
    // A freshly armed lane starts directly on its mask, because the crossfade between the lanes
    // hides the change.
    if (lane.stemReset) {
        lane.stemMix.snap(mask);
        lane.stemReset = false;
    } else {
        lane.stemMix.setTarget(mask, fade);
    }
    return lane.stemMix.crossfading() || !lane.stemMix.plain();
}

void TrackDeck::produce(Lane& lane, int n, bool withGains)
{
    const Segment& only = lane.segments[0];
    // With one unshifted, unlooped segment, lane time equals the song frame, and the segment
    // search and rounding can be skipped.
    if (!withGains && lane.segmentCount == 1 && !only.looped && only.offset == 0.0) {
        // Fast path: the song's own frames, silence outside the song.
        const std::int64_t frames = song->frames;
        const bool stereo = song->right.size() == song->left.size();
        for (int j = 0; j < n; ++j) {
            const std::int64_t k = lane.feedPos + j;
            const bool inside = k >= 0 && k < frames && k < static_cast<std::int64_t>(song->left.size());
            const float l = inside ? song->left[static_cast<std::size_t>(k)] : 0.0f;
            feedL[static_cast<std::size_t>(j)] = l;
            feedR[static_cast<std::size_t>(j)] = inside && stereo ? song->right[static_cast<std::size_t>(k)] : l;
        }
        return;
    }
    stems::StemMix mix = lane.stemMix; // stepped per frame here; the lane's advances by what is taken
    for (int j = 0; j < n; ++j) {
        const double t = static_cast<double>(lane.feedPos + j);
        int idx = 0;
        // Looked up per frame because a segment may take over in the middle of a span.
        for (int i = lane.segmentCount - 1; i > 0; --i)
            if (lane.segments[static_cast<std::size_t>(i)].start <= t) {
                idx = i;
                break;
            }
        stems::StemGains g {};
        const stems::StemGains* gp = nullptr;
        if (withGains) {
            g = mix.next();
            gp = &g;
        }
        const Segment& sg = lane.segments[static_cast<std::size_t>(idx)];
        float l = 0.0f, r = 0.0f;
        readFrame(sg, t, l, r, gp);
        // Over the seam the previous segment plays on under the new one and fades out, as sine
        // against cosine.
        if (sg.crossfade && idx > 0 && t < sg.start + seamFade) {
            float pl = 0.0f, pr = 0.0f;
            readFrame(lane.segments[static_cast<std::size_t>(idx - 1)], t, pl, pr, gp);
            const double w = (t - sg.start) / seamFade * kHalfPi;
            const auto a = static_cast<float>(std::sin(w));
            const auto b = static_cast<float>(std::cos(w));
            l = a * l + b * pl;
            r = a * r + b * pr;
        }
        feedL[static_cast<std::size_t>(j)] = l;
        feedR[static_cast<std::size_t>(j)] = r;
    }
}

// Fills n frames from the lane's ring and feeds the stretcher as needed. True means it came up
// short and the rest of the block is silence.
bool TrackDeck::renderLane(PlayerState& s, Lane& lane, float* outL, float* outR, int n)
{
    std::fill(outL, outL + n, 0.0f);
    std::fill(outR, outR + n, 0.0f);
    if (!lane.active || lane.stretcher == nullptr || song == nullptr || n <= 0)
        return false;
    IStretcher& st = *lane.stretcher;
    st.applyRuntime(laneParams(s, lane.rate));
    // The heard position moves by the whole block even if the output falls short, so it keeps to
    // the clock and correct() measures against real time.
    lane.playPos += st.sourcePerOutputFrame() * n;
    if (realAt(lane, lane.playPos) >= static_cast<double>(song->frames) + 64.0)
        return false; // run off the end of the song: silent, but still the sounding lane

    topUpRing(lane);
    dropSkip(lane);
    for (int round = 0; lane.ringFill < n && round < kMaxFeedRounds; ++round) {
        // The stretcher may ask for nothing or for more than the feed buffers hold, so the request
        // is kept between 1 and their size.
        const int want = std::clamp(st.samplesRequired(), 1, kFeedFrames);
        const bool gains = feedStems(lane, want);
        produce(lane, want, gains);
        const int taken = st.process(feedL.data(), feedR.data(), want, false);
        if (taken <= 0)
            break;
        // The stretcher may take less than it was offered. The position moves by what was taken,
        // and the remainder is produced again in the next round.
        lane.feedPos += taken;
        if (lane.stemMix.crossfading())
            lane.stemMix.advance(taken);
        topUpRing(lane);
        dropSkip(lane);
    }

    const int out = std::min(lane.ringFill, n);
    for (int done = 0; done < out;) {
        // Copies up to the ring's end first; a second turn picks up whatever wrapped round.
        const int piece = std::min(out - done, kRingFrames - lane.ringRead);
        std::copy_n(lane.ringL.data() + lane.ringRead, piece, outL + done);
        std::copy_n(lane.ringR.data() + lane.ringRead, piece, outR + done);
        lane.ringRead = (lane.ringRead + piece) % kRingFrames;
        lane.ringFill -= piece;
        done += piece;
    }
    return out < n;
}

void TrackDeck::renderAndMix(PlayerState& s, const Transport& t, float* left, float* right)
{
    const int n = blockLen;
    Lane& main = lanes[static_cast<std::size_t>(sounding)];
    Lane& in = lanes[static_cast<std::size_t>(1 - sounding)];
    const bool anyActive = main.active || in.active;
    if ((anyActive || stopping) && n > 0) {
        // Rates, then both lanes.
        const double follow = gridded() ? t.bpm() / grid.bpm : 1.0;
        if (phase == 3) {
            // Straight line over the glide: from 1.0 towards 1.2 the rate is 1.1 at the halfway
            // point. Past the end it holds the master's ratio.
            const double x = std::clamp(static_cast<double>(blockStart - glideStart) / glideLen, 0.0, 1.0);
            main.rate = glideFrom + (follow - glideFrom) * x;
        } else if (phase == 4) {
            main.rate = follow;
        } else {
            main.rate = 1.0;
        }
        // An armed lane follows its own grid, which can differ from the deck's until the landing.
        if (entry.armed)
            in.rate = entry.hasGrid && entry.entryGrid.bpm > 0.0 ? t.bpm() / entry.entryGrid.bpm : 1.0;
        // Buffers belong to lane numbers, 0 and 1 for lane 0, 2 and 3 for lane 1, so the pairs
        // trade roles when sounding flips.
        float* aL = blockBuffers[static_cast<std::size_t>(2 * sounding)].data();
        float* aR = blockBuffers[static_cast<std::size_t>(2 * sounding + 1)].data();
        float* bL = blockBuffers[static_cast<std::size_t>(2 * (1 - sounding))].data();
        float* bR = blockBuffers[static_cast<std::size_t>(2 * (1 - sounding) + 1)].data();
        bool short1 = renderLane(s, main, aL, aR, n);
        bool short2 = renderLane(s, in, bL, bR, n);
        if (!entry.armed)
            short2 = false; // a lane left over from a cancelled entry is not heard
        if (short1 || short2)
            dropped.fetch_add(1, std::memory_order_relaxed);

        // Mix: the entering lane fades in over the sounding one, and a stop fades both out.
        const std::int64_t e = entry.armed ? entry.entryFrame : 0;
        for (int i = 0; i < n; ++i) {
            float l = aL[i], r = aR[i];
            if (entry.armed) {
                // Runs from 0 at fade10 frames before the entry to 1 on it: with a fade of 480 and
                // an entry at 10000, frame 9760 is at 0.5.
                const double x = std::clamp(
                    static_cast<double>(blockStart + i - e + fade10) / static_cast<double>(fade10), 0.0, 1.0);
                double gin, gout;
                // Both lanes carry the same song at the same position, so their gains add up to 1.
                // Other entries bring in different sound and use sine and cosine, which hold the
                // power steady instead.
                if (entry.kind == kStems) {
                    gin = 0.5 - 0.5 * std::cos(x * 3.141592653589793);
                    gout = 1.0 - gin;
                } else {
                    gin = std::sin(x * kHalfPi);
                    gout = std::cos(x * kHalfPi);
                }
                l = static_cast<float>(gin * bL[i] + gout * l);
                r = static_cast<float>(gin * bR[i] + gout * r);
            }
            if (stopping) {
                // Falls in a straight line from 1. Once the count is at 0, the rest of the block
                // is silent.
                const float g = static_cast<float>(stopCount) / static_cast<float>(fade5);
                l *= g;
                r *= g;
                stopCount = std::max(0, stopCount - 1);
            }
            // An absent output channel is skipped, and a value that is not finite goes out as
            // silence.
            if (left != nullptr)
                left[i] = std::isfinite(l) ? l : 0.0f;
            if (right != nullptr)
                right[i] = std::isfinite(r) ? r : 0.0f;
        }
    }

    // Landing, then what waited for it.
    if (entry.armed && entry.entryFrame <= blockStart + n) {
        // The fade is complete by the end of this block, so the lanes can change roles. Held
        // commands follow the landing because they need the entry slot free and the new grid and
        // anchor in place.
        land(s, t);
        replayDeferred(t);
    }

    // The end of a stop.
    if (stopping && stopCount <= 0)
        finishStop(s, t);
}

} // namespace jorv::track
