#include "jorv/stretch/BounceRender.h"

#include "jorv/engine/state/SampleData.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/state/IStretcher.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>
#include <numbers>
#include <stdexcept>

namespace jorv {

namespace detail {

float correlation(const float* aL, const float* aR, const float* bL, const float* bR, std::int64_t n)
{
    if (n < 1)
        return 1.0f;
    double cross = 0.0, energyA = 0.0, energyB = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double al = aL[i], ar = aR[i], bl = bL[i], br = bR[i];
        cross += al * bl + ar * br;
        energyA += al * al + ar * ar;
        energyB += bl * bl + br * br;
    }
    if (!(energyA > 0.0) || !(energyB > 0.0))
        return 1.0f;
    const double c = cross / std::sqrt(energyA * energyB);
    return std::isfinite(c) ? static_cast<float>(c) : 1.0f;
}

double threadSeconds()
{
    timespec ts {};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace detail

namespace {

constexpr int kChunk = 4096;
// Iterations in a row that neither feed nor retrieve a frame before a render gives up: a
// working stretcher always does one or the other.
constexpr int kStallLimit = 4096;

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// A length in frames from milliseconds, in single precision and truncated; 0 when not a
// positive number, and bounded so it stays an integer.
std::int64_t msToFrames(float ms, float rate)
{
    const float v = (ms / 1000.0f) * rate;
    if (!(v >= 1.0f))
        return 0;
    return static_cast<std::int64_t>(std::min(v, 4.0e18f));
}

std::unique_ptr<Bounce> render(const detail::StretcherFactory& make, const RenderSig& sig,
    const std::shared_ptr<const SampleData>& sample, const std::atomic<std::uint32_t>* generation,
    std::uint32_t expected, const std::atomic<bool>* cancel, double t0)
{
    std::unique_ptr<IStretcher> s = make ? make(sig.rate, sig.params) : nullptr;
    if (!s)
        return nullptr;
    s->applyRuntime(sig.params);
    std::vector<float> srcL(kChunk, 0.0f), srcR(kChunk, 0.0f), outL(kChunk, 0.0f), outR(kChunk, 0.0f);
    primeForPool(*s, srcL.data(), srcR.data(), kChunk);
    s->applyRuntime(sig.params);

    auto bounce = std::make_unique<Bounce>();
    bounce->sig = sig;
    bounce->sampleRef = sample;
    bounce->passFrames = bouncePassFrames(sig);
    const auto n = static_cast<std::int64_t>(std::ceil(bounce->passFrames));
    bounce->left.assign(static_cast<std::size_t>(n), 0.0f);
    bounce->right.assign(static_cast<std::size_t>(n), 0.0f);
    float* bounceL = bounce->left.data();
    float* bounceR = bounce->right.data();

    const std::int64_t latency = std::max(0, s->latencyOutputFrames());
    const std::int64_t tail = std::min<std::int64_t>(n, kChunk);
    std::vector<float> tailL(static_cast<std::size_t>(tail), 0.0f), tailR(static_cast<std::size_t>(tail), 0.0f);
    // Output is counted from the first frame after priming: the priming silence and a first
    // pass are thrown away, the second pass is the bounce, the head of the third the tail.
    const std::int64_t keepFrom = latency + n;
    const std::int64_t tailFrom = latency + 2 * n;
    const std::int64_t stopAt = tailFrom + tail;

    const SampleData& data = *sample;
    const std::int64_t frameCount
        = std::clamp<std::int64_t>(data.frames, 0, static_cast<std::int64_t>(data.left.size()));
    const float* xL = data.left.data();
    // A right channel of another length is not used; the left stands in for it.
    const float* xR = data.right.size() == data.left.size() ? data.right.data() : xL;
    const float rate
        = (std::isfinite(data.sampleRate) && data.sampleRate > 0.0f) ? data.sampleRate : static_cast<float>(sig.rate);

    const std::int64_t start = sig.start;
    const std::int64_t end = sig.end;
    const std::int64_t fadeIn = msToFrames(sig.fadeInMs, rate);
    const std::int64_t fadeOut = msToFrames(sig.fadeOutMs, rate);
    const std::int64_t fadeOutEnd = sig.cutFrame >= 0 ? sig.cutFrame : end;
    const std::int64_t cutFrame = sig.cutFrame;
    const std::int64_t cutFade = sig.cutFadeFrames;
    const auto frameAt
        = [&](std::int64_t i, const float* x) { return i >= 0 && i < frameCount ? finiteOrZero(x[i]) : 0.0f; };

    // De-click at the loop point: the step between the sound's linear continuation past the
    // loop end and the loop start, added with a decaying raised cosine.
    std::int64_t declickLeft = 0, declickLength = 0;
    float jumpL = 0.0f, jumpR = 0.0f;

    std::int64_t p = start;
    std::int64_t produced = 0;
    int stalled = 0;
    for (std::uint64_t iteration = 1;; ++iteration) {
        if (iteration % 16 == 0) {
            if (generation != nullptr && generation->load(std::memory_order_acquire) != expected)
                return nullptr;
            if (cancel != nullptr && cancel->load(std::memory_order_acquire))
                return nullptr;
        }

        int taken = 0;
        if (end - p > 0) {
            const int count
                = static_cast<int>(std::min<std::int64_t>({std::max(1, s->samplesRequired()), end - p, kChunk}));
            const std::int64_t declickDone = declickLength - declickLeft;
            for (int k = 0; k < count; ++k) {
                const std::int64_t i = p + k;
                float l = frameAt(i, xL);
                float r = frameAt(i, xR);
                if (k < declickLeft) {
                    const auto w = static_cast<float>(0.5
                        + 0.5
                            * std::cos(std::numbers::pi * static_cast<double>(declickDone + k)
                                / static_cast<double>(declickLength)));
                    l += jumpL * w;
                    r += jumpR * w;
                }
                float g = 1.0f;
                if (fadeIn >= 1) {
                    const std::int64_t q = i - start;
                    if (q >= 0 && q < fadeIn) {
                        const float f = static_cast<float>(q) / static_cast<float>(fadeIn);
                        g *= f * f;
                    }
                }
                if (cutFrame >= 0 && cutFade >= 1) {
                    const std::int64_t j = cutFrame - i;
                    if (j >= 0 && j < cutFade)
                        g *= static_cast<float>(0.5
                            - 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(cutFade)));
                }
                if (fadeOut >= 1) {
                    const std::int64_t j = fadeOutEnd - i;
                    if (j >= 0 && j < fadeOut) {
                        const float f = static_cast<float>(j) / static_cast<float>(fadeOut);
                        g *= f * f;
                    }
                }
                srcL[static_cast<std::size_t>(k)] = l * g;
                srcR[static_cast<std::size_t>(k)] = r * g;
            }
            taken = std::max(0, s->process(srcL.data(), srcR.data(), count, false));
            // Only frames the stretcher took have had their share of the de-click; the rest
            // are built again, with the same weights, on the next feed.
            declickLeft -= std::min<std::int64_t>(taken, declickLeft);
            p += taken;
        }

        if (p >= end) {
            const float xfadeFrames = sig.loopXfadeMs * 0.001f * rate;
            if (sig.loopXfadeMs > 0.0f && frameCount >= 3 && std::isfinite(xfadeFrames)) {
                declickLength = std::max<std::int64_t>(1, std::lround(std::min(xfadeFrames, 1.0e9f)));
                declickLeft = declickLength;
                const std::int64_t e1 = std::max<std::int64_t>(0, std::min(end - 1, frameCount - 1));
                const std::int64_t e2 = std::max<std::int64_t>(0, std::min(end - 2, frameCount - 1));
                const std::int64_t s0 = std::max<std::int64_t>(0, std::min(start, frameCount - 1));
                jumpL = 2.0f * frameAt(e1, xL) - frameAt(e2, xL) - frameAt(s0, xL);
                jumpR = 2.0f * frameAt(e1, xR) - frameAt(e2, xR) - frameAt(s0, xR);
            }
            p = start;
        }

        int got = 0;
        if (s->available() >= 1) {
            const auto want = static_cast<int>(std::min<std::int64_t>({s->available(), kChunk, stopAt - produced}));
            got = std::max(0, s->retrieve(outL.data(), outR.data(), want));
            for (int k = 0; k < got; ++k, ++produced) {
                const float l = finiteOrZero(outL[static_cast<std::size_t>(k)]);
                const float r = finiteOrZero(outR[static_cast<std::size_t>(k)]);
                if (produced >= tailFrom) {
                    tailL[static_cast<std::size_t>(produced - tailFrom)] = l;
                    tailR[static_cast<std::size_t>(produced - tailFrom)] = r;
                } else if (produced >= keepFrom) {
                    bounceL[produced - keepFrom] = l;
                    bounceR[produced - keepFrom] = r;
                }
            }
        }
        if (produced >= stopAt)
            break;
        stalled = (taken == 0 && got == 0) ? stalled + 1 : 0;
        if (stalled > kStallLimit)
            return nullptr;
    }

    bounce->loopCorrelation = detail::correlation(bounceL, bounceR, tailL.data(), tailR.data(), tail);

    // Seam: the best-agreeing offset within the tail, on a 16-frame grid, earliest on ties.
    const std::int64_t window = std::min<std::int64_t>(n, 480);
    std::int64_t bestOffset = 0;
    float best = -2.0f;
    for (std::int64_t x = 0; x + window <= tail; x += 16) {
        const float c = detail::correlation(bounceL + x, bounceR + x, tailL.data() + x, tailR.data() + x, window);
        if (c > best) {
            best = c;
            bestOffset = x;
        }
    }
    bounce->seamOffset = static_cast<std::int32_t>(bestOffset);
    bounce->seamCorrelation = best;

    std::vector<float> in(static_cast<std::size_t>(window) + 1), out(static_cast<std::size_t>(window) + 1);
    crossfadeLaw(bounce->seamCorrelation, static_cast<int>(window), in.data(), out.data());
    for (std::int64_t i = 0; i < bestOffset; ++i) {
        bounceL[i] = tailL[static_cast<std::size_t>(i)];
        bounceR[i] = tailR[static_cast<std::size_t>(i)];
    }
    for (std::int64_t k = 0; k < window; ++k) {
        const std::int64_t i = bestOffset + k;
        const float gIn = in[static_cast<std::size_t>(k)];
        const float gOut = out[static_cast<std::size_t>(k)];
        bounceL[i] = tailL[static_cast<std::size_t>(i)] * gOut + bounceL[i] * gIn;
        bounceR[i] = tailR[static_cast<std::size_t>(i)] * gOut + bounceR[i] * gIn;
    }

    bounce->cpuSeconds = detail::threadSeconds() - t0;
    return bounce;
}

} // namespace

namespace detail {

std::unique_ptr<Bounce> renderBounceWith(const StretcherFactory& make, const RenderSig& sig,
    const std::shared_ptr<const SampleData>& sample, const std::atomic<std::uint32_t>* generation,
    std::uint32_t expected, const std::atomic<bool>* cancel)
{
    if (!sample || sample.get() != sig.sample || sig.params.engine == StretchEngine::Pitch || sig.rate == 0
        || !bounceFits(sig))
        return nullptr;
    const double t0 = threadSeconds();
    try {
        return render(make, sig, sample, generation, expected, cancel, t0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

} // namespace detail

std::unique_ptr<Bounce> renderBounce(const RenderSig& sig, const std::shared_ptr<const SampleData>& sample,
    const std::atomic<std::uint32_t>* generation, std::uint32_t expected, const std::atomic<bool>* cancel)
{
    return detail::renderBounceWith(makeStretcher, sig, sample, generation, expected, cancel);
}

} // namespace jorv
