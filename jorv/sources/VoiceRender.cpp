// The voice's rendering: feeding the stretcher (sample or stem mix, sustain crossfade, loop
// wrap smoothing, edge fades), the output ring, the envelope and the captured tail.
#include "jorv/sources/Voice.h"

#include "jorv/dsp/Float4.h"
#include "jorv/stems/StemSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace jorv {

namespace {

constexpr int kRingMask = Voice::kRingFrames - 1;

float clean(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// dst[i] = clean(src[i]) for i in [0, n): four at a time, with the
// same bits (anything not below infinity in size, NaN included, becomes +0).
void cleanCopy(const float* src, float* dst, int n)
{
    using namespace dsp::simd;
    int i = 0;
    const Float4 infinity = Float4::fill(std::numeric_limits<float>::infinity());
    for (; i + 4 <= n; i += 4) {
        const Float4 v = Float4::load(src + i);
        keepWhere(lessThan(magnitude(v), infinity), v).store(dst + i);
    }
    for (; i < n; ++i)
        dst[i] = clean(src[i]);
}

int msToFrames(float ms, double rate)
{
    const double frames = static_cast<double>(ms) / 1000.0 * rate;
    return frames > 0.0 ? static_cast<int>(std::min(frames, 1.0e9)) : 0;
}

// Silence from now on pushes the stretcher's last output out.
void startFlush(Voice& v)
{
    v.flushing = true;
    v.flushFrames = std::max(0, v.active->preferredStartPad()) + std::max(0, v.active->startDelay());
}

// How far the feed may read, and whether it wraps in the sustain loop.
std::int32_t feedLimit(const Voice& v, bool& wrap)
{
    const bool sustainApplies = v.sustainStart >= 0 && v.sustainStart < v.sustainEnd && !v.isLoop && v.sliceStart < 0
        && v.readPos < v.sustainEnd;
    wrap = false;
    if (!sustainApplies)
        return v.spanEnd;
    if (v.inSustainWrap || v.held) {
        wrap = true;
        return v.sustainEnd;
    }
    wrap = v.gateOn;
    return v.gateOn ? v.sustainEnd : v.spanEnd;
}

// One feed's source frames [from, from + n): the sample's frames [from, to) were copied to the
// feed buffers, the rest of n is silence.
struct FeedRun {
    float* fl;
    float* fr;
    int n;
    std::int32_t from;
    std::int32_t to;
    int copied;
    const float* sl;
    const float* sr;
    std::int32_t frames; // usable frames of the sample
};

// Copies n frames from the read position; a bar-length loop longer than its sample is padded
// with silence.
FeedRun copySource(Voice& v, int n, std::int32_t frames)
{
    FeedRun run;
    run.fl = v.feedLeft.data();
    run.fr = v.feedRight.data();
    run.n = n;
    run.from = std::clamp(v.readPos, 0, frames);
    run.to = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t {v.readPos} + n, 0, frames));
    run.copied = std::max(0, run.to - run.from);
    run.sl = v.sample->left.data();
    run.sr = v.sample->right.empty() ? run.sl : v.sample->right.data();
    run.frames = frames;
    cleanCopy(run.sl + run.from, run.fl, run.copied);
    cleanCopy(run.sr + run.from, run.fr, run.copied);
    std::fill(run.fl + run.copied, run.fl + n, 0.0f);
    std::fill(run.fr + run.copied, run.fr + n, 0.0f);
    return run;
}

// The sustain loop's crossfade zone: its last `xf` frames blend into the audio before its
// start, over a quarter turn.
struct SustainSeam {
    bool wrap;
    int xf;
    std::int32_t end;
    std::int32_t loopLength;

    bool inZone(std::int32_t f) const { return wrap && xf > 0 && f >= end - xf && f < end; }
    float angle(std::int32_t f) const
    {
        return static_cast<float>(xf + f - end) / static_cast<float>(xf) * std::numbers::pi_v<float> * 0.5f;
    }
};

void crossfadeSustain(Voice& v, const FeedRun& run, const SustainSeam& seam)
{
    if (!(seam.wrap && seam.xf > 0))
        return;
    for (int i = 0; i < run.copied; ++i) {
        const std::int32_t f = run.from + i;
        if (!seam.inZone(f))
            continue;
        const float th = seam.angle(f);
        const std::int32_t p = f - seam.loopLength;
        if (p < 0 || p >= run.frames)
            continue;
        run.fl[i] = run.fl[i] * std::cos(th) + clean(run.sl[p]) * std::sin(th);
        run.fr[i] = run.fr[i] * std::cos(th) + clean(run.sr[p]) * std::sin(th);
        v.inSustainWrap = true;
    }
}

// The stem mix in place of the plain sample, crossfaded in the sustain zone like it.
void mixStems(Voice& v, const FeedRun& run, const SustainSeam& seam)
{
    const stems::StemSet& set = *v.stems;
    for (int i = 0; i < run.copied; ++i) {
        const std::int32_t f = run.from + i;
        const stems::StemGains g = v.stemMix.next();
        float l = g[0] != 0.0f ? g[0] * run.fl[i] : 0.0f;
        float r = g[0] != 0.0f ? g[0] * run.fr[i] : 0.0f;
        if (f < set.frames) {
            const bool zone = seam.inZone(f) && f - seam.loopLength >= 0;
            const float th = zone ? seam.angle(f) : 0.0f;
            for (int s = 0; s < 3; ++s) {
                const float gs = g[static_cast<std::size_t>(s) + 1];
                if (gs == 0.0f)
                    continue;
                const float* stl = set.stemLeft(s);
                const float* str = set.stemRight(s);
                float vl = stl[f];
                float vr = str[f];
                if (zone) {
                    vl = vl * std::cos(th) + stl[f - seam.loopLength] * std::sin(th);
                    vr = vr * std::cos(th) + str[f - seam.loopLength] * std::sin(th);
                }
                l += gs * clean(vl);
                r += gs * clean(vr);
            }
        }
        run.fl[i] = l;
        run.fr[i] = r;
    }
}

// Loop-wrap smoothing: the jump at the wrap decays over the seam length.
void smoothSeam(Voice& v, const FeedRun& run)
{
    const int n = run.n;
    const int q = v.seamLeft;
    const int length = std::max(1, v.seamLength);
    const int count = std::min(std::max(1, std::min(n, q)), n);
    for (int g = 0; g < count; ++g) {
        const float w = 0.5f
            + 0.5f
                * std::cos(std::numbers::pi_v<float> * static_cast<float>(length - q + g) / static_cast<float>(length));
        run.fl[g] += v.seamOffsetLeft * w;
        run.fr[g] += v.seamOffsetRight * w;
    }
    v.seamLeft = q - std::min(n, q);
}

// Edge fades: a slice's or span's attack and release, and the fade before a loop's seam.
void fadeEdges(const Voice& v, const FeedRun& run, bool wrap, double rate)
{
    int attack = msToFrames(v.fadeInMs, rate);
    int release = msToFrames(v.fadeOutMs, rate);
    std::int64_t origin = v.spanStart;
    if (v.sliceStart >= 0) {
        const std::int64_t h = std::int64_t {v.spanEnd} - v.sliceStart;
        if (h > 1) {
            attack = static_cast<int>(std::clamp<std::int64_t>(attack, 0, h / 2));
            release = static_cast<int>(std::clamp<std::int64_t>(release, 0, h - attack));
        } else {
            attack = release = 0;
        }
        origin = v.sliceStart;
    }
    const bool seamFade = v.isLoop && v.seamFadeAt >= 0 && v.seamFadeFrames > 0;
    const std::int64_t releaseEnd = v.isLoop && v.seamFadeAt >= 0 ? v.seamFadeAt : v.spanEnd;
    if (!(attack > 0 || seamFade || (!wrap && release >= 1)))
        return;
    for (int i = 0; i < run.n; ++i) {
        const std::int64_t f = std::int64_t {v.readPos} + i;
        float edge = 1.0f;
        if (attack > 0) {
            const std::int64_t q = f - origin;
            if (q >= 0 && q < attack) {
                const float a = static_cast<float>(q) / static_cast<float>(attack);
                edge *= a * a;
            }
        }
        if (seamFade) {
            const std::int64_t d = v.seamFadeAt - f;
            if (d >= 0 && d < v.seamFadeFrames)
                edge *= 0.5f
                    - 0.5f
                        * std::cos(
                            std::numbers::pi_v<float> * static_cast<float>(d) / static_cast<float>(v.seamFadeFrames));
        }
        if (!wrap && release >= 1) {
            const std::int64_t d = releaseEnd - f;
            if (d >= 0 && d < release) {
                const float a = static_cast<float>(d) / static_cast<float>(release);
                edge *= a * a;
            }
        }
        run.fl[i] *= edge;
        run.fr[i] *= edge;
    }
}

// At a loop's wrap: the jump from the span's end to its start, extrapolated one frame on,
// which smoothSeam() then decays.
void measureSeam(Voice& v, std::int32_t frames, double rate)
{
    v.seamLength = v.seamLeft = std::max(1, static_cast<int>(std::lround(v.seamSmoothMs * 0.001 * rate)));
    const std::int32_t last = v.spanEnd < 1 ? 0 : std::min(frames - 1, v.spanEnd - 1);
    const std::int32_t prev = v.spanEnd < 2 ? 0 : std::min(frames - 1, v.spanEnd - 2);
    const std::int32_t first = std::clamp(v.spanStart, 0, frames - 1);
    const bool mixed
        = v.stems != nullptr && v.stems->sample == v.sample && (v.stemMix.crossfading() || !v.stemMix.plain());
    float xl[3] {};
    float xr[3] {};
    const std::int32_t at[3] {last, prev, first};
    for (int k = 0; k < 3; ++k) {
        if (mixed) {
            v.stemFrame(at[k], xl[k], xr[k]);
        } else {
            const auto i = static_cast<std::size_t>(at[k]);
            xl[k] = v.sample->left[i];
            xr[k] = v.sample->right.empty() ? xl[k] : v.sample->right[i];
        }
    }
    v.seamOffsetLeft = clean(2.0f * xl[0] - xl[1] - xl[2]);
    v.seamOffsetRight = clean(2.0f * xr[0] - xr[1] - xr[2]);
}

// Feeds the stretcher up to `need` source frames from the read position, shaped (sustain
// crossfade, stems, seam smoothing, edge fades), then wraps the sustain loop or the loop, or
// starts the flush at the source's end.
void feedSource(Voice& v, int need, std::int32_t frames, double rate)
{
    bool wrap = false;
    const std::int32_t limit = feedLimit(v, wrap);

    // What is left before that limit.
    const std::int64_t left = std::int64_t {limit} - v.readPos;
    if (left > 0) {
        const FeedRun run = copySource(v, static_cast<int>(std::min<std::int64_t>(need, left)), frames);
        const SustainSeam seam {wrap, v.sustainXfade, v.sustainEnd, v.sustainEnd - v.sustainStart};
        crossfadeSustain(v, run, seam);
        if (run.copied > 0 && v.stemRead(run.from, run.to, wrap, rate))
            mixStems(v, run, seam);
        if (v.seamLeft > 0)
            smoothSeam(v, run);
        fadeEdges(v, run, wrap, rate);
        const int taken = v.active->process(run.fl, run.fr, run.n, false);
        v.readPos = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t {v.readPos} + std::max(0, taken), INT32_MAX));
    }

    // After feeding: the sustain loop wraps, a loop wraps, or the source is done.
    if (wrap && v.readPos >= v.sustainEnd) {
        v.readPos -= v.sustainEnd - v.sustainStart;
        v.inSustainWrap = false;
    } else if (v.readPos >= v.spanEnd) {
        if (!v.isLoop || v.finishLoop) {
            startFlush(v);
        } else {
            if (v.seamSmoothMs > 0.0f && frames > 2)
                measureSeam(v, frames, rate);
            v.readPos = v.spanStart;
            v.flushing = false;
        }
    } else if (left <= 0) {
        startFlush(v);
    }
}

// Collects up to `want` of the stretcher's frames into the ring, dropping what is still to
// be dropped; returns how many the stretcher gave.
int collectIntoRing(Voice& v, int want)
{
    int got = 0;
    if (v.dropFrames == 0) {
        // Nothing to drop: the stretcher's frames go straight into the ring (in stretches
        // that do not wrap) and are cleaned there.
        while (got < want) {
            const int w = (v.ringRead + v.ringCount) & kRingMask;
            const int run = std::min(want - got, Voice::kRingFrames - w);
            float* rl = v.ringLeft.data() + w;
            float* rr = v.ringRight.data() + w;
            const int taken = std::clamp(v.active->retrieve(rl, rr, run), 0, run);
            cleanCopy(rl, rl, taken);
            cleanCopy(rr, rr, taken);
            v.ringCount += taken;
            got += taken;
            if (taken < run)
                break;
        }
    } else {
        got = std::clamp(v.active->retrieve(v.collectLeft.data(), v.collectRight.data(), want), 0, want);
        const int skip = std::min(got, v.dropFrames);
        v.dropFrames -= skip;
        v.appendToRing(v.collectLeft.data() + skip, v.collectRight.data() + skip, got - skip);
    }
    return got;
}

// The fading tail of the sound before, alone, from output frame `from` to the segment's end
// (or the tail's).
void playTail(Voice& v, float* left, float* right, int from, int frames)
{
    for (int i = from; i < frames; ++i) {
        if (v.tailPos >= v.tailSize)
            break;
        const float t = 1.0f - static_cast<float>(v.tailPos) / static_cast<float>(v.tailSize);
        left[i] = v.tailLeft[static_cast<std::size_t>(v.tailPos)] * t;
        right[i] = v.tailRight[static_cast<std::size_t>(v.tailPos)] * t;
        ++v.tailPos;
    }
}

bool sustainKeepsAlive(const Voice& v)
{
    return v.sustainStart >= 0 && v.sustainStart < v.sustainEnd && v.sliceStart < 0 && v.readPos < v.sustainEnd
        && (v.held || v.inSustainWrap || v.gateOn);
}

// The bounce is in, armed, fading or counting down.
bool bounceBusy(const Voice& v)
{
    return v.bounce != nullptr
        && (v.xfadePos > 0 || v.barArmed || v.xfadeDir != 0 || v.liveCountdown > 0 || v.silenceCountdown > 0);
}

// The natural end is watched frame by frame, not only when the ring runs dry: the ring is
// filled in chunks far longer than the 240-frame fade, and a note whose end fade were decided
// only at the last refill would be cut at full level.
struct EndWatch {
    std::int64_t naturalTail = 0; // output frames still to come from the source beyond the ring
    bool stale = true;

    // Whether the voice plays on without an end of its own to watch for.
    static bool endless(const Voice& v)
    {
        return (v.isLoop && !v.finishLoop) || v.active == nullptr || sustainKeepsAlive(v);
    }
    // Output frames of sound left: what the flush has to give, or the ring and the source.
    std::int64_t remaining(const Voice& v) const
    {
        return v.flushing ? std::int64_t {v.flushRemaining} : v.ringCount + naturalTail;
    }
    // Starts the stop fade once what is left fits in it.
    void check(Voice& v)
    {
        if ((v.isLoop && !v.finishLoop) || v.fadeOutLeft != 0 || v.active == nullptr || sustainKeepsAlive(v))
            return;
        if (stale) {
            naturalTail = std::int64_t {v.active->outputFramesFor(std::max(0, v.spanEnd - v.readPos))}
                + std::max(0, v.active->preferredStartPad()) + std::max(0, v.active->startDelay());
            stale = false;
        }
        const std::int64_t left = remaining(v);
        if (left <= Voice::kStopFadeFrames)
            v.startFadeOut(static_cast<int>(std::max<std::int64_t>(1, left)));
    }
};

// How many frames from the ring's read position on (at least two, else 0) play at full level
// with nothing else to do: no bounce, envelope or tail, no ring wrap, and no natural end that
// the frame-by-frame watch would find before the last of them. Called once the watch has seen
// the first of them.
int plainRun(const Voice& v, const EndWatch& watch, int wanted)
{
    if (v.fadeOutLeft != 0 || v.fadeInHold != 0 || v.fadeInLeft != 0 || v.tailPos < v.tailSize)
        return 0;
    if (bounceBusy(v))
        return 0;
    int run = std::min({wanted, static_cast<int>(v.ringCount), Voice::kRingFrames - v.ringRead});
    if (v.playing && !EndWatch::endless(v)) {
        // The watch fires once what is left reaches the stop fade; it did not for the first.
        run = static_cast<int>(std::min<std::int64_t>(run, watch.remaining(v) - Voice::kStopFadeFrames));
    }
    return run >= 2 ? run : 0;
}

// Ring frames at full level with nothing mixed in: a stretch at a time, with the per-frame
// steps' bits (l × 1 × gain + 0).
void playPlainRun(Voice& v, float* left, float* right, int run)
{
    const float* rl = v.ringLeft.data() + v.ringRead;
    const float* rr = v.ringRight.data() + v.ringRead;
    const float g = v.gain;
    for (int j = 0; j < run; ++j) {
        left[j] = rl[j] * g + 0.0f;
        right[j] = rr[j] * g + 0.0f;
    }
    v.ringRead = (v.ringRead + run) & kRingMask;
    v.ringCount -= run;
    if (v.flushing)
        v.flushRemaining -= std::clamp(v.flushRemaining, 0, run);
}

// An empty ring is refilled from the stretcher, a bounded number of times a segment. False
// when the voice has nothing more to give in this segment (only its tail plays on).
bool refillRing(Voice& v, EndWatch& watch, int& feeds)
{
    if (!v.playing || v.sample == nullptr)
        return false;
    if (feeds >= Voice::kMaxFeedsPerSegment) {
        ++v.starvedSegments;
        v.starved = true;
        return false;
    }
    ++feeds;
    const bool fed = v.feedAndCollect();
    watch.stale = true;
    if (!fed) {
        if (v.fadeOutLeft == 0)
            v.startFadeOut(Voice::kStopFadeFrames);
        if (v.ringCount == 0) {
            // A source that ended naturally is done; anything else could not supply what
            // the block needed.
            if (!v.flushing)
                v.starved = true;
            v.stopPlaying();
            v.flushing = false;
            return false;
        }
    }
    return true;
}

// The envelope for this frame: the fade-out, or the held silence and fade-in of a new note.
// `stops` is set when the fade-out ends here.
float stepEnvelope(Voice& v, bool& stops)
{
    if (v.fadeOutLeft > 0) {
        const float e = static_cast<float>(v.fadeOutLeft) / static_cast<float>(std::max(1, v.fadeOutLength));
        if (--v.fadeOutLeft == 0)
            stops = true;
        return e;
    }
    if (v.fadeInHold > 0) {
        --v.fadeInHold;
        return 0.0f;
    }
    if (v.fadeInLeft > 0) {
        const float e = 1.0f - static_cast<float>(v.fadeInLeft) / static_cast<float>(std::max(1, v.fadeInLength));
        --v.fadeInLeft;
        return e;
    }
    return 1.0f;
}

} // namespace

float Voice::envelopeAhead(int ahead) const
{
    if (fadeOutLeft > 0) {
        const int left = fadeOutLeft - ahead;
        return left > 0 ? static_cast<float>(left) / static_cast<float>(std::max(1, fadeOutLength)) : 0.0f;
    }
    if (fadeInHold > ahead)
        return 0.0f;
    const int into = ahead - fadeInHold;
    if (fadeInLeft > into)
        return 1.0f - static_cast<float>(fadeInLeft - into) / static_cast<float>(std::max(1, fadeInLength));
    return 1.0f;
}

void Voice::appendToRing(const float* left, const float* right, int frames)
{
    // As many as there is room for, in stretches that do not wrap.
    const int n = std::min(frames, kRingFrames - ringCount);
    for (int k = 0; k < n;) {
        const int w = (ringRead + ringCount) & kRingMask;
        const int run = std::min(n - k, kRingFrames - w);
        cleanCopy(left + k, ringLeft.data() + w, run);
        cleanCopy(right + k, ringRight.data() + w, run);
        ringCount += run;
        k += run;
    }
}

bool Voice::feedAndCollect()
{
    // Nothing to feed without a sample, a stretcher and the feed buffers.
    if (sample == nullptr || active == nullptr || feedLeft.size() < static_cast<std::size_t>(kFeedFrames))
        return false;
    const std::int32_t frames = usableFrames();
    if (frames < 1 && !flushing)
        return false; // a sample with no frames has nothing to give
    if (active == primary.get())
        freshPrimary = false;
    const bool wasFlushing = flushing;
    const double rate = std::isfinite(sample->sampleRate) && sample->sampleRate > 0.0f
        ? static_cast<double>(sample->sampleRate)
        : outputRate;

    // As many source frames as the stretcher asks for, from inside a loop's span.
    const int need = std::clamp(active->samplesRequired(), 1, kFeedFrames);
    if (isLoop)
        readPos = std::max(readPos, spanStart);

    if (flushing) {
        // The source is done; silence pushes the stretcher's last output out.
        if (flushFrames > 0) {
            float* fl = feedLeft.data();
            float* fr = feedRight.data();
            std::fill(fl, fl + need, 0.0f);
            std::fill(fr, fr + need, 0.0f);
            active->process(fl, fr, need, false);
        }
    } else {
        feedSource(*this, need, frames, rate);
    }

    // Collect the stretcher's output into the ring.
    const int m = std::min(active->available(), kFeedFrames);
    const int room = kRingFrames - ringCount;
    const auto flushBegins = [&] {
        // What is in the ring plus what the stretcher still holds is the sound that is left;
        // the silence fed from now on only pushes it out.
        flushRemaining = ringCount + std::max(0, active->preferredStartPad()) + std::max(0, active->startDelay());
    };
    if (std::min(m, room) < 1) {
        if (!flushing)
            return true;
        if (!wasFlushing) {
            flushBegins();
            return true;
        }
        const int was = flushFrames;
        flushFrames = std::max(0, flushFrames - 1);
        return was > 1;
    }
    const int got = collectIntoRing(*this, std::min(m, room));
    producedFrames
        = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t {producedFrames} + got, kProducedCap));
    if (!flushing)
        return true;
    if (!wasFlushing) {
        // Frames collected in the call that found the source's end are the source's own.
        flushBegins();
        return true;
    }
    flushFrames = std::max(0, flushFrames - std::max(1, got));
    return flushFrames > 0 || got > 0;
}

void Voice::renderSegment(float* left, float* right, int frames)
{
    EndWatch watch;
    int i = 0;
    int feeds = 0;
    while (i < frames) {
        const bool fullyIn = bounceFullyIn();
        if (fullyIn && !playing) {
            playTail(*this, left, right, i, frames);
            return;
        }
        float l = 0.0f;
        float r = 0.0f;
        if (!fullyIn) {
            if (playing)
                watch.check(*this);
            if (ringCount == 0) {
                if (!refillRing(*this, watch, feeds)) {
                    playTail(*this, left, right, i, frames);
                    return;
                }
                continue;
            }
            const int run = plainRun(*this, watch, frames - i);
            if (run > 0) {
                playPlainRun(*this, left + i, right + i, run);
                i += run;
                continue;
            }
            const auto k = static_cast<std::size_t>(ringRead);
            l = ringLeft[k];
            r = ringRight[k];
            ringRead = (ringRead + 1) & kRingMask;
            --ringCount;
            if (flushing && flushRemaining > 0)
                --flushRemaining;
        }

        if (bounceBusy(*this)) {
            mixBounce(l, r);
            watch.stale = true;
        }
        bool stopsHere = false;
        const float e = stepEnvelope(*this, stopsHere);

        // The fading tail of the sound before, under the note, and the output.
        float tl = 0.0f;
        float tr = 0.0f;
        if (tailPos < tailSize) {
            const float t = 1.0f - static_cast<float>(tailPos) / static_cast<float>(tailSize);
            tl = tailLeft[static_cast<std::size_t>(tailPos)] * t;
            tr = tailRight[static_cast<std::size_t>(tailPos)] * t;
            ++tailPos;
        }
        left[i] = l * e * gain + tl;
        right[i] = r * e * gain + tr;
        ++i;
        if (stopsHere) {
            stopPlaying();
            flushing = false;
            playTail(*this, left, right, i, frames);
            return;
        }
    }
}

void Voice::captureTail()
{
    if (tailLeft.size() < static_cast<std::size_t>(kTailFrames))
        return;
    for (int k = 0; k < kTailFrames; ++k) {
        float l = 0.0f;
        float r = 0.0f;
        if (ringCount > 0) {
            // What would have sounded: the ring's frame with the running envelope and gain.
            const float e = envelopeAhead(k) * gain;
            const auto i = static_cast<std::size_t>(ringRead);
            l = ringLeft[i] * e;
            r = ringRight[i] * e;
            ringRead = (ringRead + 1) & kRingMask;
            --ringCount;
        }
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

} // namespace jorv
