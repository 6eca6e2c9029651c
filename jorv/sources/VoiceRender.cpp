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
    int i = 0;
    const __m128 size = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(src + i);
        _mm_storeu_ps(dst + i, _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(v, size), infinity), v));
    }
    for (; i < n; ++i)
        dst[i] = clean(src[i]);
}

int msToFrames(float ms, double rate)
{
    const double frames = static_cast<double>(ms) / 1000.0 * rate;
    return frames > 0.0 ? static_cast<int>(std::min(frames, 1.0e9)) : 0;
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
    float* fl = feedLeft.data();
    float* fr = feedRight.data();

    const auto startFlush = [&] {
        flushing = true;
        flushFrames = std::max(0, active->preferredStartPad()) + std::max(0, active->startDelay());
    };

    if (flushing) {
        // The source is done; silence pushes the stretcher's last output out.
        if (flushFrames > 0) {
            std::fill(fl, fl + need, 0.0f);
            std::fill(fr, fr + need, 0.0f);
            active->process(fl, fr, need, false);
        }
    } else {
        // How far the feed may read, and whether it wraps in the sustain loop.
        const bool sustainApplies
            = sustainStart >= 0 && sustainStart < sustainEnd && !isLoop && sliceStart < 0 && readPos < sustainEnd;
        std::int32_t limit = spanEnd;
        bool wrap = false;
        if (sustainApplies) {
            if (inSustainWrap || held) {
                limit = sustainEnd;
                wrap = true;
            } else {
                wrap = gateOn;
                limit = gateOn ? sustainEnd : spanEnd;
            }
        }

        // What is left before that limit.
        const std::int64_t left = std::int64_t {limit} - readPos;
        if (left > 0) {
            // Copy; a bar-length loop longer than its sample is padded with silence.
            const int n = static_cast<int>(std::min<std::int64_t>(need, left));
            const std::int32_t from = std::clamp(readPos, 0, frames);
            const auto to = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t {readPos} + n, 0, frames));
            const int copied = std::max(0, to - from);
            const float* sl = sample->left.data();
            const float* sr = sample->right.empty() ? sl : sample->right.data();
            cleanCopy(sl + from, fl, copied);
            cleanCopy(sr + from, fr, copied);
            std::fill(fl + copied, fl + n, 0.0f);
            std::fill(fr + copied, fr + n, 0.0f);

            // Sustain crossfade: the loop's end blends into the audio before its start.
            const int xf = sustainXfade;
            const std::int32_t loopLength = sustainEnd - sustainStart;
            const auto inZone
                = [&](std::int32_t f) { return wrap && xf > 0 && f >= sustainEnd - xf && f < sustainEnd; };
            const auto angle = [&](std::int32_t f) {
                return static_cast<float>(xf + f - sustainEnd) / static_cast<float>(xf)
                    * std::numbers::pi_v<float> * 0.5f;
            };
            if (wrap && xf > 0) {
                for (int i = 0; i < copied; ++i) {
                    const std::int32_t f = from + i;
                    if (!inZone(f))
                        continue;
                    const float th = angle(f);
                    const std::int32_t p = f - loopLength;
                    if (p < 0 || p >= frames)
                        continue;
                    fl[i] = fl[i] * std::cos(th) + clean(sl[p]) * std::sin(th);
                    fr[i] = fr[i] * std::cos(th) + clean(sr[p]) * std::sin(th);
                    inSustainWrap = true;
                }
            }

            // Stems in place of the plain sample.
            if (copied > 0 && stemRead(from, to, wrap, rate)) {
                const stems::StemSet& set = *stems;
                for (int i = 0; i < copied; ++i) {
                    const std::int32_t f = from + i;
                    const stems::StemGains g = stemMix.next();
                    float l = g[0] != 0.0f ? g[0] * fl[i] : 0.0f;
                    float r = g[0] != 0.0f ? g[0] * fr[i] : 0.0f;
                    if (f < set.frames) {
                        const bool zone = inZone(f) && f - loopLength >= 0;
                        const float th = zone ? angle(f) : 0.0f;
                        for (int s = 0; s < 3; ++s) {
                            const float gs = g[static_cast<std::size_t>(s) + 1];
                            if (gs == 0.0f)
                                continue;
                            const float* stl = set.stemLeft(s);
                            const float* str = set.stemRight(s);
                            float vl = stl[f];
                            float vr = str[f];
                            if (zone) {
                                vl = vl * std::cos(th) + stl[f - loopLength] * std::sin(th);
                                vr = vr * std::cos(th) + str[f - loopLength] * std::sin(th);
                            }
                            l += gs * clean(vl);
                            r += gs * clean(vr);
                        }
                    }
                    fl[i] = l;
                    fr[i] = r;
                }
            }

            // Loop-wrap smoothing: the jump at the wrap decays over the seam length.
            if (seamLeft > 0) {
                const int q = seamLeft;
                const int length = std::max(1, seamLength);
                const int count = std::min(std::max(1, std::min(n, q)), n);
                for (int g = 0; g < count; ++g) {
                    const float w = 0.5f
                        + 0.5f
                            * std::cos(std::numbers::pi_v<float> * static_cast<float>(length - q + g)
                                / static_cast<float>(length));
                    fl[g] += seamOffsetLeft * w;
                    fr[g] += seamOffsetRight * w;
                }
                seamLeft = q - std::min(n, q);
            }

            // Edge fades: a slice's or span's attack and release, and the fade before a loop's seam.
            int attack = msToFrames(fadeInMs, rate);
            int release = msToFrames(fadeOutMs, rate);
            std::int64_t origin = spanStart;
            if (sliceStart >= 0) {
                const std::int64_t h = std::int64_t {spanEnd} - sliceStart;
                if (h > 1) {
                    attack = static_cast<int>(std::clamp<std::int64_t>(attack, 0, h / 2));
                    release = static_cast<int>(std::clamp<std::int64_t>(release, 0, h - attack));
                } else {
                    attack = release = 0;
                }
                origin = sliceStart;
            }
            const bool seamFade = isLoop && seamFadeAt >= 0 && seamFadeFrames > 0;
            const std::int64_t releaseEnd = isLoop && seamFadeAt >= 0 ? seamFadeAt : spanEnd;
            if (attack > 0 || seamFade || (!wrap && release >= 1)) {
                for (int i = 0; i < n; ++i) {
                    const std::int64_t f = std::int64_t {readPos} + i;
                    float edge = 1.0f;
                    if (attack > 0) {
                        const std::int64_t q = f - origin;
                        if (q >= 0 && q < attack) {
                            const float a = static_cast<float>(q) / static_cast<float>(attack);
                            edge *= a * a;
                        }
                    }
                    if (seamFade) {
                        const std::int64_t d = seamFadeAt - f;
                        if (d >= 0 && d < seamFadeFrames)
                            edge *= 0.5f
                                - 0.5f
                                    * std::cos(std::numbers::pi_v<float> * static_cast<float>(d)
                                        / static_cast<float>(seamFadeFrames));
                    }
                    if (!wrap && release >= 1) {
                        const std::int64_t d = releaseEnd - f;
                        if (d >= 0 && d < release) {
                            const float a = static_cast<float>(d) / static_cast<float>(release);
                            edge *= a * a;
                        }
                    }
                    fl[i] *= edge;
                    fr[i] *= edge;
                }
            }
            const int taken = active->process(fl, fr, n, false);
            readPos = static_cast<std::int32_t>(
                std::min<std::int64_t>(std::int64_t {readPos} + std::max(0, taken), INT32_MAX));
        }

        // After feeding: the sustain loop wraps, a loop wraps, or the source is done.
        if (wrap && readPos >= sustainEnd) {
            readPos -= sustainEnd - sustainStart;
            inSustainWrap = false;
        } else if (readPos >= spanEnd) {
            if (!isLoop || finishLoop) {
                startFlush();
            } else {
                if (seamSmoothMs > 0.0f && frames > 2) {
                    seamLength = seamLeft = std::max(1, static_cast<int>(std::lround(seamSmoothMs * 0.001 * rate)));
                    const std::int32_t last = spanEnd < 1 ? 0 : std::min(frames - 1, spanEnd - 1);
                    const std::int32_t prev = spanEnd < 2 ? 0 : std::min(frames - 1, spanEnd - 2);
                    const std::int32_t first = std::clamp(spanStart, 0, frames - 1);
                    const bool mixed
                        = stems != nullptr && stems->sample == sample && (stemMix.crossfading() || !stemMix.plain());
                    float xl[3] {};
                    float xr[3] {};
                    const std::int32_t at[3] {last, prev, first};
                    for (int k = 0; k < 3; ++k) {
                        if (mixed) {
                            stemFrame(at[k], xl[k], xr[k]);
                        } else {
                            const auto i = static_cast<std::size_t>(at[k]);
                            xl[k] = sample->left[i];
                            xr[k] = sample->right.empty() ? xl[k] : sample->right[i];
                        }
                    }
                    seamOffsetLeft = clean(2.0f * xl[0] - xl[1] - xl[2]);
                    seamOffsetRight = clean(2.0f * xr[0] - xr[1] - xr[2]);
                }
                readPos = spanStart;
                flushing = false;
            }
        } else if (left <= 0) {
            startFlush();
        }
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
    const int want = std::min(m, room);
    int got = 0;
    if (dropFrames == 0) {
        // Nothing to drop: the stretcher's frames go straight into the ring (in stretches
        // that do not wrap) and are cleaned there.
        while (got < want) {
            const int w = (ringRead + ringCount) & kRingMask;
            const int run = std::min(want - got, kRingFrames - w);
            float* rl = ringLeft.data() + w;
            float* rr = ringRight.data() + w;
            const int taken = std::clamp(active->retrieve(rl, rr, run), 0, run);
            cleanCopy(rl, rl, taken);
            cleanCopy(rr, rr, taken);
            ringCount += taken;
            got += taken;
            if (taken < run)
                break;
        }
    } else {
        got = std::clamp(active->retrieve(collectLeft.data(), collectRight.data(), want), 0, want);
        const int skip = std::min(got, dropFrames);
        dropFrames -= skip;
        appendToRing(collectLeft.data() + skip, collectRight.data() + skip, got - skip);
    }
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
    const auto tailOnly = [&](int from) {
        for (int i = from; i < frames; ++i) {
            if (tailPos >= tailSize)
                break;
            const float t = 1.0f - static_cast<float>(tailPos) / static_cast<float>(tailSize);
            left[i] = tailLeft[static_cast<std::size_t>(tailPos)] * t;
            right[i] = tailRight[static_cast<std::size_t>(tailPos)] * t;
            ++tailPos;
        }
    };
    const auto sustainKeepsAlive = [&] {
        return sustainStart >= 0 && sustainStart < sustainEnd && sliceStart < 0 && readPos < sustainEnd
            && (held || inSustainWrap || gateOn);
    };

    // The natural end is watched frame by frame, not only when the ring runs dry: the ring
    // is filled in chunks far longer than the 240-frame fade, and a note whose end fade were
    // decided only at the last refill would be cut at full level.
    std::int64_t naturalTail = 0; // output frames still to come from the source beyond the ring
    bool tailStale = true;
    const auto naturalEnd = [&] {
        if ((isLoop && !finishLoop) || fadeOutLeft != 0 || active == nullptr || sustainKeepsAlive())
            return;
        if (tailStale) {
            naturalTail = std::int64_t {active->outputFramesFor(std::max(0, spanEnd - readPos))}
                + std::max(0, active->preferredStartPad()) + std::max(0, active->startDelay());
            tailStale = false;
        }
        const std::int64_t remaining = flushing ? std::int64_t {flushRemaining} : ringCount + naturalTail;
        if (remaining <= kStopFadeFrames)
            startFadeOut(static_cast<int>(std::max<std::int64_t>(1, remaining)));
    };

    // How many frames from the ring's read position on (at least two, else 0) play at full
    // level with nothing else to do: no bounce, envelope or tail, no ring wrap, and no
    // natural end that the frame-by-frame watch would find before the last of them. Called
    // once the watch has seen the first of them.
    const auto plainRun = [&](int wanted) {
        if (fadeOutLeft != 0 || fadeInHold != 0 || fadeInLeft != 0 || tailPos < tailSize)
            return 0;
        if (bounce != nullptr
            && (xfadePos > 0 || barArmed || xfadeDir != 0 || liveCountdown > 0 || silenceCountdown > 0))
            return 0;
        int run = std::min({wanted, ringCount, kRingFrames - ringRead});
        if (playing && !((isLoop && !finishLoop) || active == nullptr || sustainKeepsAlive())) {
            // The watch fires once what is left reaches the stop fade; it did not for the first.
            const std::int64_t remaining = flushing ? std::int64_t {flushRemaining} : ringCount + naturalTail;
            run = static_cast<int>(std::min<std::int64_t>(run, remaining - kStopFadeFrames));
        }
        return run >= 2 ? run : 0;
    };

    int i = 0;
    int feeds = 0;
    while (i < frames) {
        const bool fullyIn = bounceFullyIn();
        if (fullyIn && !playing) {
            tailOnly(i);
            return;
        }
        float l = 0.0f;
        float r = 0.0f;
        if (!fullyIn) {
            if (playing)
                naturalEnd();
            if (ringCount == 0) {
                // An empty ring is refilled from the stretcher, a bounded number of times a segment.
                if (!playing || sample == nullptr) {
                    tailOnly(i);
                    return;
                }
                if (feeds >= kMaxFeedsPerSegment) {
                    ++starvedSegments;
                    starved = true;
                    tailOnly(i);
                    return;
                }
                ++feeds;
                const bool fed = feedAndCollect();
                tailStale = true;
                if (!fed) {
                    if (fadeOutLeft == 0)
                        startFadeOut(kStopFadeFrames);
                    if (ringCount == 0) {
                        // A source that ended naturally is done; anything else could not
                        // supply what the block needed.
                        if (!flushing)
                            starved = true;
                        stopPlaying();
                        flushing = false;
                        tailOnly(i);
                        return;
                    }
                }
                continue;
            }
            const int run = plainRun(frames - i);
            if (run > 0) {
                // Ring frames at full level with nothing mixed in: a stretch at a time, with
                // the per-frame steps' bits (l × 1 × gain + 0).
                const float* rl = ringLeft.data() + ringRead;
                const float* rr = ringRight.data() + ringRead;
                const float g = gain;
                for (int j = 0; j < run; ++j) {
                    left[i + j] = rl[j] * g + 0.0f;
                    right[i + j] = rr[j] * g + 0.0f;
                }
                ringRead = (ringRead + run) & kRingMask;
                ringCount -= run;
                if (flushing)
                    flushRemaining -= std::clamp(flushRemaining, 0, run);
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

        // The bounce, while it is in, armed, fading or counting down.
        if (bounce != nullptr
            && (xfadePos > 0 || barArmed || xfadeDir != 0 || liveCountdown > 0 || silenceCountdown > 0)) {
            mixBounce(l, r);
            tailStale = true;
        }

        // The fade-out, or the held silence and fade-in of a new note.
        float e = 1.0f;
        bool stopsHere = false;
        if (fadeOutLeft > 0) {
            e = static_cast<float>(fadeOutLeft) / static_cast<float>(std::max(1, fadeOutLength));
            if (--fadeOutLeft == 0)
                stopsHere = true;
        } else if (fadeInHold > 0) {
            e = 0.0f;
            --fadeInHold;
        } else if (fadeInLeft > 0) {
            e = 1.0f - static_cast<float>(fadeInLeft) / static_cast<float>(std::max(1, fadeInLength));
            --fadeInLeft;
        }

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
            tailOnly(i);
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
