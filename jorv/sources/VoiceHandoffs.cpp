// The voice's side of the background services: primed stretchers from the stretch pool,
// pre-rendered bounces from the render threads, and stem sets from the stem router. Every
// object goes back through its retire ring or waits parked in the voice; nothing is built or
// freed here.
#include "jorv/sources/Voice.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/stems/StemSet.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

// Brings v into [0, length). C++ gives the remainder the sign of v, so a negative one is lifted by
// one length: -3 in a length of 10 leaves -3 and becomes 7. The length must be positive, as zero
// would divide by zero.
std::int64_t wrapInto(std::int64_t v, std::int64_t length)
{
    const std::int64_t m = v % length;
    return m < 0 ? m + length : m;
}

} // namespace

// ---- Stretchers ----

bool Voice::retireStretcher(PlayerState& state, StretcherPtr& s)
{
    // Null counts as retired, so callers may pass an empty pointer. On false the callers go on
    // using s, by parking it or playing on with it, so they count on a refused push leaving the
    // pointer in place.
    if (s == nullptr)
        return true;
    return state.stretcherRetire.push(std::move(s));
}

void Voice::dropPipeline()
{
    // The stretcher is reset in place and loses its fresh mark. goLive() reads that mark to decide
    // whether the pipeline must be renewed before it carries sound again.
    if (active != nullptr) {
        active->reset();
        if (active == primary.get())
            freshPrimary = false;
    }
    clearCounters();
}

void Voice::freshPipeline(PlayerState& state)
{
    // Asks for an unused stretcher of the same key first and resets the present one when none can
    // be had, so this works with an empty pool too.
    if (!trySwapFresh(state, key))
        dropPipeline();
}

bool Voice::trySwapFresh(PlayerState& state, const StretchKey& wanted)
{
    // There is one parking place, and the loop below may need it for a stretcher it has popped. It
    // therefore has to be free before anything is taken from the pool.
    if (parkedStretcher != nullptr && !retireStretcher(state, parkedStretcher))
        return false;
    StretcherPtr fresh;
    while (state.stretchers.pop(fresh)) {
        state.freshTaken.fetch_add(1, std::memory_order_relaxed);
        if (fresh == nullptr)
            continue;
        // Stretchers of another key are sent back one by one until a match turns up or the pool is
        // empty. If the retire ring is full, the popped one is parked and the search ends, since a
        // second refusal would have nowhere to go.
        if (!(fresh->key() == wanted)) {
            if (!retireStretcher(state, fresh)) {
                parkedStretcher = std::move(fresh);
                return false;
            }
            continue;
        }
        // This raw pointer is kept for the comparison below and is not followed, because by then
        // the stretcher may have been given away.
        IStretcher* old = primary.get();
        if (primary != nullptr && primary->key().engine == 1 && primary->dstRate() == fresh->dstRate()
            && spare == nullptr) {
            // The resampler is kept for the next time the player resamples.
            spare = std::move(primary);
        } else if (!retireStretcher(state, primary)) {
            // The old primary could not be given back, so it stays in use and the new stretcher
            // waits in the parking place, which the check at the top left free.
            parkedStretcher = std::move(fresh);
            return false;
        }
        primary = std::move(fresh);
        key = primary->key();
        primary->applyRuntime(params);
        freshPrimary = true;
        // The active pointer must follow when it pointed at the replaced stretcher, or it would
        // refer to one the voice no longer owns. If another slot is active on a different
        // stretcher, the pointer and the counters are left alone.
        if (activeSlot == 0 || active == old) {
            active = primary.get();
            clearCounters();
        }
        return true;
    }
    return false;
}

void Voice::syncStretcher(PlayerState& state, const Transport& transport)
{
    // A pointer is stored, not a copy, so it may be used no longer than the caller's transport
    // lives.
    blockTransport = &transport;
    if (parkedStretcher != nullptr)
        retireStretcher(state, parkedStretcher);
    computeParams(state, transport);
    const StretchKey wanted = IStretcher::keyFor(static_cast<unsigned>(outputRate), params);

    // A changed key needs another stretcher, from the spare or the pool. A change that leaves the
    // key equal skips all this and reaches the running stretcher through applyRuntime() at the
    // end.
    if (!(wanted == key)) {
        // A stretcher of another kind takes over. While the voice sounds on it, what is in the
        // ring becomes the tail and the new stretcher picks up where the listener is.
        const bool handOver = activeSlot == 0 && playing && sample != nullptr && !bounceFullyIn();
        const bool canSwapSpare
            = wanted.engine == 1 && spare != nullptr && spare->key() == wanted && primary != nullptr;
        // This is just a look at whether the pool holds anything. What is there may have the wrong
        // key, so trySwapFresh() can still fail; the ring topped up for the handover then simply
        // plays on.
        const bool mayTakeFresh = !canSwapSpare && !state.stretchers.empty();
        std::int32_t savedRead = 0;
        std::int32_t savedCount = 0;
        double leaving = 0.0;
        if (handOver && (canSwapSpare || mayTakeFresh)) {
            // The old stretcher has to deliver the tail's frames before the swap, as it cannot be
            // fed afterwards. The ring's read place and count are saved because the swap goes
            // through clearCounters(), and captureTail() needs them back.
            topUp(kTailFrames, kTopUpFeeds);
            savedRead = ringRead;
            savedCount = ringCount;
            leaving = leavingFrame();
        }

        bool swapped = false;
        if (canSwapSpare) {
            // Giving back the old primary may need the parking place, so that place is emptied
            // first. If it cannot be, the spare stays where it is and the swap is tried again in a
            // later block.
            if (parkedStretcher == nullptr || retireStretcher(state, parkedStretcher)) {
                StretcherPtr old = std::move(primary);
                IStretcher* oldRaw = old.get();
                primary = std::move(spare);
                if (!retireStretcher(state, old))
                    parkedStretcher = std::move(old);
                key = primary->key();
                primary->applyRuntime(params);
                freshPrimary = false;
                if (activeSlot == 0 || active == oldRaw) {
                    active = primary.get();
                    // The spare has been used before, so it is reset here to keep its earlier
                    // sound out of the new pipeline. A stretcher from trySwapFresh() does not need
                    // this.
                    dropPipeline();
                }
                swapped = true;
            }
        } else if (mayTakeFresh) {
            swapped = trySwapFresh(state, wanted);
        }

        if (swapped && handOver && (activeSlot == 0)) {
            // The old ring's frames are still in memory: they become the tail.
            ringRead = savedRead;
            ringCount = savedCount;
            captureTail();
            // captureTail() may leave frames of the old stretcher behind. The ring is emptied so
            // that they are not played ahead of the new one's output.
            ringRead = ringCount = 0;
            const std::int64_t span = std::int64_t {spanEnd} - spanStart;
            // A synced loop takes its place from the transport. A negative offset, set here or
            // returned by loopOffsetAt(), means there is no such place, and the voice goes on from
            // the frame it was leaving.
            const double offset = synced && isLoop ? loopOffsetAt(transport, transport.position.load()) : -1.0;
            if (offset >= 0.0) {
                readPos = readHeadFor(static_cast<int>(spanStart + static_cast<std::int64_t>(offset)));
            } else {
                // The new stretcher stays silent for its latency, so reading starts as many source
                // frames further on as that latency covers. In a loop the result is wrapped: with
                // a span starting at 1000 and 500 long, 1620 becomes 1000 + 620 mod 500 = 1120.
                std::int64_t at = static_cast<std::int64_t>(std::floor(leaving))
                    + (active != nullptr ? active->sourceFramesFor(activeLatency()) : 0);
                if (isLoop && span >= 2)
                    at = spanStart + wrapInto(at - spanStart, span);
                readPos = static_cast<std::int32_t>(std::clamp<std::int64_t>(at, 0, INT32_MAX));
            }
            startFadeIn(activeLatency());
        }
        // Nothing of the wanted kind at hand: the voice keeps playing the stretcher it has,
        // re-tuned, and never builds one here. The block counts as dropped while it sounds.
        if (!swapped && playing)
            missed = true;
    }

    if (active != nullptr)
        active->applyRuntime(params);
}

// ---- Bounces ----

bool Voice::retireBounce(PlayerState& state, BouncePtr& b)
{
    if (b == nullptr)
        return true;
    if (state.bounceRetire.push(std::move(b)))
        return true;
    // A refused bounce is parked if the place is free. Otherwise it stays with the caller, which
    // is also what happens when the caller passes parkedBounce itself for another try.
    if (parkedBounce == nullptr)
        parkedBounce = std::move(b);
    return false;
}

void Voice::resetBounceState()
{
    // Ends any fade, countdown or nudge and returns to the plain tables, since the matched ones
    // were computed for one particular crossfade. The bounce itself and its position are kept.
    fadeInTable = plainFadeIn.empty() ? nullptr : plainFadeIn.data();
    fadeOutTable = plainFadeOut.empty() ? nullptr : plainFadeOut.data();
    xfadePos = xfadeDir = 0;
    liveCountdown = silenceCountdown = 0;
    barArmed = false;
    barCountdown = -1;
    nudgeDir = nudgeCount = 0;
}

bool Voice::bounceEligible(const PlayerState& state) const
{
    // The two state flags can change between blocks. Once any condition here fails, syncBounce()
    // no longer counts the bounce as carried and takes the voice back through goLive().
    return state.bounceAllowed.get() && state.renderersRunning.get() && isLoop && sample != nullptr
        && params.engine != StretchEngine::Pitch && activeSlot == 0 && !retriggered && sliceEnd < 0;
}

RenderSig Voice::currentSig() const
{
    RenderSig sig;
    // The sample's address stands for its identity here. A render request carries the sample
    // itself beside the signature.
    sig.sample = sample.get();
    sig.start = spanStart;
    sig.end = spanEnd;
    sig.rate = static_cast<std::uint32_t>(outputRate);
    sig.params = params;
    sig.fadeInMs = fadeInMs;
    sig.fadeOutMs = fadeOutMs;
    sig.loopXfadeMs = seamSmoothMs;
    sig.cutFrame = seamFadeAt;
    sig.cutFadeFrames = seamFadeFrames;
    return sig;
}

// Gives the bounce position that belongs to a transport frame, with its fraction. A pass may last
// a fractional number of frames while the bounce holds whole ones. With n = 1000 and pass = 999.6,
// 2000 elapsed frames give phase 0.8 and k = 0.8 - 0.4 = 0.4; phase 0.2 gives -0.2, which wraps to
// 999.8.
double Voice::anchoredBounceK(const Transport& transport, std::int64_t frame) const
{
    if (bounce == nullptr || bounce->left.empty())
        return 0.0;
    const double pass = bounce->passFrames;
    if (!(pass > 0.0) || !(transport.framesPerBeat() > 0.0))
        return 0.0;
    const auto n = static_cast<double>(bounce->left.size());
    const double elapsed = framesSinceAnchor(transport, frame);
    if (!std::isfinite(elapsed))
        return 0.0;
    double phase = std::fmod(elapsed, pass);
    if (phase < 0.0)
        phase += pass;
    // Adding pass to a tiny negative phase can round to pass itself, which is the start of the
    // next pass.
    if (!(phase < pass))
        phase = 0.0;
    // Frame k of the bounce sounds at loop phase k + (n - pass).
    double k = phase - (n - pass);
    if (k < 0.0)
        k += n;
    return k;
}

// Takes the sound from the bounce back to the stretcher, in a way that depends on how far the
// bounce is in. syncBounce() calls it block after block until the return is complete, so a
// repeated call must not restart a return already under way.
void Voice::goLive(PlayerState& state, const Transport& transport)
{
    barArmed = false;
    if (!playing) {
        resetBounceState();
        return;
    }
    const auto phaseHead = [&] {
        const double offset = loopOffsetAt(transport, transport.position.load(std::memory_order_relaxed));
        return offset >= 0.0 ? readHeadFor(static_cast<int>(spanStart + static_cast<std::int64_t>(offset))) : readPos;
    };
    // The bounce is silent at this point, so there is nothing to crossfade from: the live pipeline
    // restarts at the loop's phase and fades in after its latency.
    if (silenceCountdown > 0) {
        resetBounceState();
        if (!freshPrimary)
            freshPipeline(state);
        readPos = phaseHead();
        startFadeIn(activeLatency());
        return;
    }
    // The live pipeline is already warming up under the bounce. Restarting it here would push the
    // crossfade back with each block.
    if (xfadeDir < 1 && liveCountdown > 0)
        return;
    if (xfadeDir < 1 && xfadePos >= xfadeLength) {
        if (!freshPrimary)
            freshPipeline(state);
        readPos = phaseHead();
        // The restarted pipeline runs unheard under the bounce for its latency and one
        // crossfade, then the crossfade back to live starts.
        liveCountdown = activeLatency() + xfadeLength;
        return;
    }
    // A crossfade caught part way turns round from where it stands. At xfadePos 40 the next frame
    // uses 39, with the same tables, so the levels do not jump.
    xfadeDir = -1;
}

// Starts a crossfade towards the bounce (+1) or back to live (-1). It compares the next frames of
// both sounds and has the gain tables made to suit how alike they are. The direction just sets
// which way xfadePos moves through those tables.
void Voice::startBounceFade(int direction)
{
    xfadeDir = direction;
    if (playing && sample != nullptr)
        for (int k = 0; k < kFadeTopUpFeeds && ringCount < xfadeLength; ++k)
            if (!feedAndCollect())
                break;
    const int m = std::min(xfadeLength, ringCount);
    float c = 0.0f;
    if (m > 0 && bounce != nullptr && !bounce->left.empty()) {
        const auto n = static_cast<std::int64_t>(bounce->left.size());
        double cross = 0.0;
        double eb = 0.0;
        double el = 0.0;
        for (int k = 0; k < m; ++k) {
            const auto bi = static_cast<std::size_t>(wrapInto(std::int64_t {bouncePos} + k, n));
            const auto ri = static_cast<std::size_t>((ringRead + k) & (kRingFrames - 1));
            const double bl = bounce->left[bi];
            const double br = bi < bounce->right.size() ? bounce->right[bi] : bl;
            const double ll = ringLeft[ri];
            const double lr = ringRight[ri];
            cross += bl * ll + br * lr;
            eb += bl * bl + br * br;
            el += ll * ll + lr * lr;
        }
        // The normalized correlation ignores level. One frame with 1 on both bounce channels and
        // 0.5 on both live channels gives cross 1, energies 2 and 0.5, and c = 1 / sqrt(1) = 1. If
        // either side is silent or a value is not finite, c stays 0.
        if (eb > 0.0 && el > 0.0 && std::isfinite(cross))
            c = static_cast<float>(cross / std::sqrt(eb * el));
    }
    crossfadeLaw(c, xfadeLength, matchedFadeIn.data(), matchedFadeOut.data());
    fadeInTable = matchedFadeIn.data();
    fadeOutTable = matchedFadeOut.data();
}

// Called for one output frame at a time, before the envelope and gain, so both shape the live
// sound and the bounce alike. All countdowns here therefore count output frames.
void Voice::mixBounce(float& left, float& right)
{
    if (silenceCountdown > 0) {
        left = right = 0.0f;
        // The fade-in begins on the next frame: this silent one must not use up its first step.
        if (--silenceCountdown == 0)
            startFadeIn(1);
        return;
    }
    if (bounce == nullptr || bounce->left.empty())
        return;
    const auto n = static_cast<std::int32_t>(bounce->left.size());
    const auto at = [&](std::int32_t k, float& l, float& r) {
        const auto i = static_cast<std::size_t>(k);
        l = bounce->left[i];
        r = i < bounce->right.size() ? bounce->right[i] : l;
    };
    float bl = 0.0f;
    float br = 0.0f;
    const bool audible = xfadePos > 0 || xfadeDir > 0;
    bouncePos = std::clamp(bouncePos, 0, n - 1);
    if (audible)
        at(bouncePos, bl, br);
    if (nudgeDir != 0) {
        // A one-frame correction spread over 96 frames.
        if (audible) {
            float nl = 0.0f;
            float nr = 0.0f;
            at(static_cast<std::int32_t>(wrapInto(std::int64_t {bouncePos} + nudgeDir, n)), nl, nr);
            // The neighbouring frame's weight rises from 0 to 95/96, and then the position itself
            // shifts. With nudgeDir +1 at position 100, the last step sounds almost wholly like
            // frame 101, and the next frame read is 102.
            const float w = static_cast<float>(nudgeCount) / static_cast<float>(kNudgeFrames);
            bl += (nl - bl) * w;
            br += (nr - br) * w;
        }
        if (++nudgeCount >= kNudgeFrames) {
            bouncePos = static_cast<std::int32_t>(wrapInto(std::int64_t {bouncePos} + nudgeDir, n));
            nudgeDir = nudgeCount = 0;
        }
    }
    // The position moves on even while the bounce is unheard, which keeps an armed bounce in step
    // until its bar line.
    bouncePos = bouncePos + 1 >= n ? 0 : bouncePos + 1;

    if (barArmed && barCountdown >= 0) {
        if (barCountdown == 0) {
            barArmed = false;
            barCountdown = -1;
            startBounceFade(+1);
        } else {
            --barCountdown;
        }
    }
    if (liveCountdown > 0) {
        if (liveCountdown == 1) {
            liveCountdown = 0;
            startBounceFade(-1);
        } else {
            --liveCountdown;
        }
    }
    if (xfadeDir != 0) {
        xfadePos += xfadeDir;
        if (xfadePos >= xfadeLength) {
            xfadePos = xfadeLength;
            xfadeDir = 0;
            // The bounce now carries the sound alone.
            ringRead = ringCount = 0;
            dropFrames = 0;
        } else if (xfadePos < 1) {
            xfadePos = 0;
            xfadeDir = 0;
        }
    }
    // xfadePos runs from 0 to xfadeLength inclusive, so the gain tables need xfadeLength + 1
    // entries.
    const auto x = static_cast<std::size_t>(std::clamp(xfadePos, 0, xfadeLength));
    left = left * fadeOutTable[x] + bl * fadeInTable[x];
    right = right * fadeOutTable[x] + br * fadeInTable[x];
}

// Works like captureTail(), but for a voice in which the bounce may sound too: it records the next
// kTailFrames of the mix as they would have been heard. The crossfade gains stay fixed at their
// present step for the whole tail.
void Voice::captureMixedTail()
{
    // During the live countdown the bounce still has its full share, so the end of the tables is
    // used.
    const int x = std::clamp(liveCountdown > 0 ? xfadeLength : xfadePos, 0, xfadeLength);
    const auto xi = static_cast<std::size_t>(x);
    const bool haveBounce = bounce != nullptr && !bounce->left.empty() && fadeInTable[xi] != 0.0f;
    const bool liveAudible = !bounceFullyIn();
    const auto n = haveBounce ? static_cast<std::int32_t>(bounce->left.size()) : 1;
    std::int32_t pos = std::clamp(bouncePos, 0, n - 1);
    std::int32_t silence = silenceCountdown;
    const float liveGain = haveBounce ? fadeOutTable[xi] : 1.0f;
    for (int k = 0; k < kTailFrames; ++k) {
        float l = 0.0f;
        float r = 0.0f;
        if (liveAudible && ringCount > 0) {
            const auto i = static_cast<std::size_t>(ringRead);
            l = ringLeft[i] * liveGain;
            r = ringRight[i] * liveGain;
            ringRead = (ringRead + 1) & (kRingFrames - 1);
            --ringCount;
        }
        if (haveBounce) {
            if (silence > 0) {
                --silence;
            } else {
                const auto i = static_cast<std::size_t>(pos);
                const float bl = bounce->left[i];
                const float br = i < bounce->right.size() ? bounce->right[i] : bl;
                l += bl * fadeInTable[xi];
                r += br * fadeInTable[xi];
                pos = pos + 1 >= n ? 0 : pos + 1;
            }
        }
        const float e = envelopeAhead(k) * gain;
        l *= e;
        r *= e;
        // The earlier tail already contains its envelope and gain, so it is added after they are
        // applied. It is read while the new one is written, hence the second pair of buffers and
        // the swap at the end.
        if (tailPos < tailSize) {
            const float t = 1.0f - static_cast<float>(tailPos) / static_cast<float>(tailSize);
            l += tailLeft[static_cast<std::size_t>(tailPos)] * t;
            r += tailRight[static_cast<std::size_t>(tailPos)] * t;
            ++tailPos;
        }
        spareTailLeft[static_cast<std::size_t>(k)] = l;
        spareTailRight[static_cast<std::size_t>(k)] = r;
    }
    tailLeft.swap(spareTailLeft);
    tailRight.swap(spareTailRight);
    tailSize = kTailFrames;
    tailPos = 0;
}

void Voice::syncBounce(PlayerState& state, const Transport& transport, int frames)
{
    const std::int64_t blockStart = transport.position.load(std::memory_order_relaxed);
    // What could not be handed over in an earlier block goes first.
    if (parkedBounce != nullptr)
        retireBounce(state, parkedBounce);
    if (requestParked && state.renderRequests.push(std::move(parkedRequest))) {
        requestParked = false;
        parkedRequest = RenderRequest {};
    }

    // What the loop would render now, and whether a bounce of it is worth having.
    const bool eligible = bounceEligible(state);
    const RenderSig sig = currentSig();
    if (sig == lastSig) {
        // The count stops at 2^30, so a loop left running for hours cannot overflow it.
        stableFrames = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t {stableFrames} + frames, 1 << 30));
    } else {
        lastSig = sig;
        stableFrames = 0;
        // A changed signature allows one new request. The generation number goes up with it and is
        // sent along in the request.
        requested = false;
        ++sigGeneration;
        state.sigGeneration.store(sigGeneration, std::memory_order_relaxed);
    }
    const bool fits = eligible && bounceFits(sig);

    // Arrived bounces: the one for the current signature waits as the next; the rest go back.
    if (parkedBounce == nullptr) {
        BouncePtr b;
        while (state.bounces.pop(b)) {
            if (b == nullptr)
                continue;
            if (b->sig == sig) {
                // A later match replaces the one already waiting. If the ring refuses the replaced
                // bounce it is parked, and the loop stops because the next refusal would find no
                // place.
                BouncePtr previous = std::move(nextBounce);
                nextBounce = std::move(b);
                if (!retireBounce(state, previous))
                    break;
            } else if (!retireBounce(state, b)) {
                break;
            }
        }
    }

    // The next bounce is adopted while the live pipeline carries the sound alone.
    if (nextBounce != nullptr && xfadePos < 1 && xfadeDir == 0 && liveCountdown == 0 && parkedBounce == nullptr) {
        retireBounce(state, bounce);
        bounce = std::move(nextBounce);
        fadeInTable = plainFadeIn.data();
        fadeOutTable = plainFadeOut.data();
    }

    const bool carried = fits && bounce != nullptr && !bounce->left.empty() && bounce->sig == sig;
    if (carried) {
        const auto n = static_cast<std::int64_t>(bounce->left.size());
        // Bar arming: the bounce runs silently in step and fades in on the next bar line.
        if (xfadePos > 0 || xfadeDir != 0 || liveCountdown > 0 || !playing || !synced) {
            barArmed = false;
            barCountdown = -1;
        } else {
            barArmed = transport.playingThisBlock();
            barCountdown = -1;
            if (barArmed) {
                bouncePos = static_cast<std::int32_t>(
                    wrapInto(static_cast<std::int64_t>(anchoredBounceK(transport, blockStart)), n));
                const std::int64_t bar = transport.frameAtBar(transport.barAtOrAfter(blockStart));
                // With the block at 48000, the bar at 48300 and 512 frames, ahead is 300, and
                // mixBounce() starts the fade on the frame with index 300. A bar at 49000 lies
                // beyond the block, so the bounce stays armed and the next block works it out
                // again.
                const std::int64_t ahead = bar - blockStart;
                if (ahead >= 0 && ahead < frames) {
                    barCountdown = static_cast<std::int32_t>(ahead);
                    if (ahead == 0) {
                        barArmed = false;
                        barCountdown = -1;
                        startBounceFade(+1);
                    }
                }
            }
        }
        // A bounce that carries the loop alone is kept in step: nudged by a frame when it
        // drifts a little, restarted at its phase when it is far off.
        if (bounceFullyIn() && silenceCountdown == 0 && playing && synced && transport.playingThisBlock()) {
            const double k = anchoredBounceK(transport, blockStart);
            // The distance is taken the short way round the loop. With n = 1000, k = 1 and
            // bouncePos = 999, -998 becomes 2: the bounce is two frames behind.
            double d = k - bouncePos;
            const double half = static_cast<double>(n) / 2.0;
            while (d > half)
                d -= static_cast<double>(n);
            while (d < -half)
                d += static_cast<double>(n);
            if (std::fabs(d) > kBounceJumpFrames) {
                // The sound at the old place fades out as the tail while the new place fades in.
                // The fade-in has no hold because a bounce has no latency.
                if (busy())
                    captureMixedTail();
                nudgeDir = nudgeCount = 0;
                bouncePos = static_cast<std::int32_t>(wrapInto(static_cast<std::int64_t>(k), n));
                startFadeIn(0);
            } else if (std::fabs(d) > 0.5 && nudgeDir == 0) {
                // The position is a whole number, so half a frame or less is left alone. A larger
                // drift is worked off one frame per nudge, each waiting for the one before to
                // finish.
                nudgeDir = d > 0.0 ? 1 : -1;
                nudgeCount = 0;
            }
        }
    } else {
        // Anything of a bounce that sounds or waits goes back to live.
        if (xfadePos > 0 || xfadeDir != 0 || liveCountdown > 0 || silenceCountdown > 0)
            goLive(state, transport);
        barArmed = false;
        barCountdown = -1;

        // A loop that has stayed the same for a quarter second asks for its bounce, once.
        const bool nextMatches = nextBounce != nullptr && nextBounce->sig == sig;
        if (fits && !nextMatches && !requested && !requestParked && playing && synced && stableFrames >= stableNeeded) {
            RenderRequest request;
            request.sig = sig;
            request.sample = sample;
            request.generation = sigGeneration;
            // A refused request is kept and sent again at the start of a later block. It counts as
            // requested either way, so the same signature does not ask twice.
            if (!state.renderRequests.push(std::move(request))) {
                parkedRequest = std::move(request);
                requestParked = true;
            }
            requested = true;
        }
    }

    // The readout: whether the bounce alone carries the sound.
    state.bounceIn.set(playing && bounceFullyIn());
}

// ---- Stems ----

bool Voice::retireStems(PlayerState& state, StemSetPtr& set)
{
    if (set == nullptr)
        return true;
    if (state.stemRetire.push(std::move(set)))
        return true;
    if (parkedStems == nullptr)
        parkedStems = std::move(set);
    // Otherwise the set stays with the caller: the voice only retires when the ring or the
    // parking place has room, so a reference is never dropped here.
    return false;
}

void Voice::syncStems(PlayerState& state)
{
    // While an earlier set still waits for room, no new ones are popped, because the single
    // parking place must be free for whatever the steps below give back.
    if (parkedStems != nullptr && !state.stemRetire.push(std::move(parkedStems)))
        return;
    if (pendingStems != nullptr && pendingStems->sample != pendingSample && pendingStems->sample != sample
        && !retireStems(state, pendingStems))
        return;
    StemSetPtr set;
    while (parkedStems == nullptr && state.stemSets.pop(set)) {
        if (set == nullptr)
            continue;
        StemSetPtr* slot = nullptr;
        if (sample != nullptr && set->sample == sample)
            slot = &stems;
        else if (pendingSample != nullptr && set->sample == pendingSample)
            slot = &pendingStems;
        // A set that belongs to neither sample, or that the voice already holds, goes straight
        // back. If it has to be parked, the loop condition ends the popping.
        if (slot == nullptr || set == *slot) {
            retireStems(state, set);
            continue;
        }
        StemSetPtr replaced = std::move(*slot);
        *slot = std::move(set);
        retireStems(state, replaced);
    }
}

// Decides whether this feed needs mixStems(). False leaves the plain sample in the feed buffers,
// as happens when there is no matching set or its frames for this feed are not ready.
bool Voice::stemRead(int from, int to, bool wrap, double sampleRate)
{
    const stems::StemSet* set
        = stems != nullptr && sample != nullptr && stems->sample == sample ? stems.get() : nullptr;
    const auto plain = [&] {
        stemMix.reset();
        snapStemMix = false;
        return false;
    };
    if (set == nullptr)
        return plain();
    // The wanted position is published before the readiness tests, so it is set even when this
    // feed falls back to the plain sample.
    set->want[0].store(std::max(0, from), std::memory_order_relaxed);
    set->want[1].store(-1, std::memory_order_relaxed);
    bool ready = set->ready(from, to);
    // The sustain crossfade also reads frames one loop length earlier. With start 1000, end 5000
    // and a crossfade of 200, frame 4800 blends with frame 800, which is start minus crossfade.
    if (ready && wrap)
        ready = set->ready(std::max(0, sustainStart - sustainXfade), std::min(sustainEnd, set->frames));
    if (!ready)
        return plain();
    // The fade lasts 5 ms, or 240 frames at 48000 Hz, and the test below looks four fades ahead,
    // 960 frames. When stems are missing there, the target falls back to 0 while the present
    // frames can still be mixed. A loop also needs them after its start, where reading jumps at
    // the wrap.
    const int fade = static_cast<int>(std::lround(std::clamp(sampleRate, 1.0, 1.0e7) * 0.005));
    int wanted = 0;
    if (stemSelection != 0 && !set->failed.load(std::memory_order_relaxed)
        && set->ready(std::max(0, from), std::min<std::int64_t>(set->frames, std::int64_t {to} + 4 * fade))
        && (!isLoop || set->ready(spanStart, std::min<std::int64_t>(set->frames, std::int64_t {spanStart} + 4 * fade))))
        wanted = stemSelection;
    if (snapStemMix) {
        stemMix.snap(wanted);
        snapStemMix = false;
    } else {
        stemMix.setTarget(wanted, fade);
    }
    // Mixing continues while a crossfade runs, even towards 0, so that the stems fade out instead
    // of stopping short.
    return stemMix.crossfading() || !stemMix.plain();
}

// Reads one frame with the present stem gains and does not advance the mix, so measureSeam() can
// look at frames around the wrap out of order. A frame outside the sample gives silence.
void Voice::stemFrame(int frame, float& left, float& right) const
{
    left = right = 0.0f;
    const std::int32_t frames = usableFrames();
    if (frame < 0 || frame >= frames)
        return;
    const auto i = static_cast<std::size_t>(frame);
    left = sample->left[i];
    right = sample->right.empty() ? left : sample->right[i];
    if (stems == nullptr || stems->sample != sample)
        return;
    stems::applyStemGains(stemMix.gains(), *stems, frame, left, right);
}

} // namespace jorv
