#include "jorv/stretch/BounceRender.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/state/stretch/IStretcher.h"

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

// The source as a render reads it: its frames (anything not finite, or outside the sample, as
// silence), the loop and the edge fades.
struct Source {
    std::int64_t frameCount = 0;
    const float* xL = nullptr;
    const float* xR = nullptr;
    float rate = 0.0f;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t fadeIn = 0;
    std::int64_t fadeOut = 0;
    std::int64_t fadeOutEnd = 0;
    std::int64_t cutFrame = 0;
    std::int64_t cutFade = 0;

    float at(std::int64_t i, const float* x) const { return i >= 0 && i < frameCount ? finiteOrZero(x[i]) : 0.0f; }

    // The gain of the edge fades at frame i: the fade-in, the fade before the cut and the
    // fade-out.
    float edgeGain(std::int64_t i) const
    {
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
                g *= static_cast<float>(
                    0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(cutFade)));
        }
        if (fadeOut >= 1) {
            const std::int64_t j = fadeOutEnd - i;
            if (j >= 0 && j < fadeOut) {
                const float f = static_cast<float>(j) / static_cast<float>(fadeOut);
                g *= f * f;
            }
        }
        return g;
    }
};

Source sourceOf(const SampleData& data, const RenderSig& sig)
{
    Source src;
    src.frameCount = std::clamp<std::int64_t>(data.frames, 0, static_cast<std::int64_t>(data.left.size()));
    src.xL = data.left.data();
    // A right channel of another length is not used; the left stands in for it.
    src.xR = data.right.size() == data.left.size() ? data.right.data() : src.xL;
    src.rate
        = (std::isfinite(data.sampleRate) && data.sampleRate > 0.0f) ? data.sampleRate : static_cast<float>(sig.rate);
    src.start = sig.start;
    src.end = sig.end;
    src.fadeIn = msToFrames(sig.fadeInMs, src.rate);
    src.fadeOut = msToFrames(sig.fadeOutMs, src.rate);
    src.fadeOutEnd = sig.cutFrame >= 0 ? sig.cutFrame : sig.end;
    src.cutFrame = sig.cutFrame;
    src.cutFade = sig.cutFadeFrames;
    return src;
}

// De-click at the loop point: the step between the sound's linear continuation past the loop
// end and the loop start, added with a decaying raised cosine.
struct Declick {
    std::int64_t left = 0;
    std::int64_t length = 0;
    float jumpL = 0.0f;
    float jumpR = 0.0f;

    // Measures the step at the loop point, when the sig asks for a crossfade there.
    void arm(const Source& src, float loopXfadeMs)
    {
        const float xfadeFrames = loopXfadeMs * 0.001f * src.rate;
        if (!(loopXfadeMs > 0.0f && src.frameCount >= 3 && std::isfinite(xfadeFrames)))
            return;
        length = std::max<std::int64_t>(1, std::lround(std::min(xfadeFrames, 1.0e9f)));
        left = length;
        const std::int64_t e1 = std::max<std::int64_t>(0, std::min(src.end - 1, src.frameCount - 1));
        const std::int64_t e2 = std::max<std::int64_t>(0, std::min(src.end - 2, src.frameCount - 1));
        const std::int64_t s0 = std::max<std::int64_t>(0, std::min(src.start, src.frameCount - 1));
        jumpL = 2.0f * src.at(e1, src.xL) - src.at(e2, src.xL) - src.at(s0, src.xL);
        jumpR = 2.0f * src.at(e1, src.xR) - src.at(e2, src.xR) - src.at(s0, src.xR);
    }
};

// The `count` source frames from p, with the de-click and the edge fades, into srcL and srcR.
void shapeFeed(const Source& src, const Declick& declick, std::int64_t p, int count, float* srcL, float* srcR)
{
    const std::int64_t declickDone = declick.length - declick.left;
    for (int k = 0; k < count; ++k) {
        const std::int64_t i = p + k;
        float l = src.at(i, src.xL);
        float r = src.at(i, src.xR);
        if (k < declick.left) {
            const auto w = static_cast<float>(0.5
                + 0.5
                    * std::cos(
                        std::numbers::pi * static_cast<double>(declickDone + k) / static_cast<double>(declick.length)));
            l += declick.jumpL * w;
            r += declick.jumpR * w;
        }
        const float g = src.edgeGain(i);
        srcL[static_cast<std::size_t>(k)] = l * g;
        srcR[static_cast<std::size_t>(k)] = r * g;
    }
}

// Where the stretcher's output goes, counted from the first frame after priming: the priming
// silence and a first pass are thrown away, the second pass is the bounce, the head of the
// third the tail.
struct Passes {
    std::int64_t keepFrom;
    std::int64_t tailFrom;
    std::int64_t stopAt;
    float* bounceL;
    float* bounceR;
    float* tailL;
    float* tailR;

    void take(std::int64_t produced, float l, float r) const
    {
        if (produced >= tailFrom) {
            tailL[produced - tailFrom] = l;
            tailR[produced - tailFrom] = r;
        } else if (produced >= keepFrom) {
            bounceL[produced - keepFrom] = l;
            bounceR[produced - keepFrom] = r;
        }
    }
};

// Feeds the loop round and round and collects the passes. False when the generation moved on,
// the render was cancelled or the stretcher stalled.
bool runPasses(IStretcher& s, const Source& src, const RenderSig& sig, const Passes& passes,
    const std::atomic<std::uint32_t>* generation, std::uint32_t expected, const std::atomic<bool>* cancel)
{
    std::vector<float> srcL(kChunk, 0.0f), srcR(kChunk, 0.0f), outL(kChunk, 0.0f), outR(kChunk, 0.0f);
    Declick declick;
    std::int64_t p = src.start;
    std::int64_t produced = 0;
    int stalled = 0;
    for (std::uint64_t iteration = 1;; ++iteration) {
        if (iteration % 16 == 0) {
            if (generation != nullptr && generation->load(std::memory_order_acquire) != expected)
                return false;
            if (cancel != nullptr && cancel->load(std::memory_order_acquire))
                return false;
        }

        int taken = 0;
        if (src.end - p > 0) {
            const int count
                = static_cast<int>(std::min<std::int64_t>({std::max(1, s.samplesRequired()), src.end - p, kChunk}));
            shapeFeed(src, declick, p, count, srcL.data(), srcR.data());
            taken = std::max(0, s.process(srcL.data(), srcR.data(), count, false));
            // Only frames the stretcher took have had their share of the de-click; the rest
            // are built again, with the same weights, on the next feed.
            declick.left -= std::min<std::int64_t>(taken, declick.left);
            p += taken;
        }
        if (p >= src.end) {
            declick.arm(src, sig.loopXfadeMs);
            p = src.start;
        }

        int got = 0;
        if (s.available() >= 1) {
            const auto want
                = static_cast<int>(std::min<std::int64_t>({s.available(), kChunk, passes.stopAt - produced}));
            got = std::max(0, s.retrieve(outL.data(), outR.data(), want));
            for (int k = 0; k < got; ++k, ++produced)
                passes.take(produced, finiteOrZero(outL[static_cast<std::size_t>(k)]),
                    finiteOrZero(outR[static_cast<std::size_t>(k)]));
        }
        if (produced >= passes.stopAt)
            return true;
        stalled = (taken == 0 && got == 0) ? stalled + 1 : 0;
        if (stalled > kStallLimit)
            return false;
    }
}

// The seam: the best-agreeing offset within the tail, on a 16-frame grid, earliest on ties;
// the bounce takes the tail before it and crossfades into it over a window from there.
void placeSeam(Bounce& bounce, std::int64_t n, const float* tailL, const float* tailR, std::int64_t tail)
{
    float* bounceL = bounce.left.data();
    float* bounceR = bounce.right.data();
    const std::int64_t window = std::min<std::int64_t>(n, 480);
    std::int64_t bestOffset = 0;
    float best = -2.0f;
    for (std::int64_t x = 0; x + window <= tail; x += 16) {
        const float c = detail::correlation(bounceL + x, bounceR + x, tailL + x, tailR + x, window);
        if (c > best) {
            best = c;
            bestOffset = x;
        }
    }
    bounce.seamOffset = static_cast<std::int32_t>(bestOffset);
    bounce.seamCorrelation = best;

    std::vector<float> in(static_cast<std::size_t>(window) + 1), out(static_cast<std::size_t>(window) + 1);
    crossfadeLaw(bounce.seamCorrelation, static_cast<int>(window), in.data(), out.data());
    for (std::int64_t i = 0; i < bestOffset; ++i) {
        bounceL[i] = tailL[i];
        bounceR[i] = tailR[i];
    }
    for (std::int64_t k = 0; k < window; ++k) {
        const std::int64_t i = bestOffset + k;
        const float gIn = in[static_cast<std::size_t>(k)];
        const float gOut = out[static_cast<std::size_t>(k)];
        bounceL[i] = tailL[i] * gOut + bounceL[i] * gIn;
        bounceR[i] = tailR[i] * gOut + bounceR[i] * gIn;
    }
}

std::unique_ptr<Bounce> render(const detail::StretcherFactory& make, const RenderSig& sig,
    const std::shared_ptr<const SampleData>& sample, const std::atomic<std::uint32_t>* generation,
    std::uint32_t expected, const std::atomic<bool>* cancel, double t0)
{
    std::unique_ptr<IStretcher> s = make ? make(sig.rate, sig.params) : nullptr;
    if (!s)
        return nullptr;
    s->applyRuntime(sig.params);
    {
        std::vector<float> primeL(kChunk, 0.0f), primeR(kChunk, 0.0f);
        primeForPool(*s, primeL.data(), primeR.data(), kChunk);
    }
    s->applyRuntime(sig.params);

    auto bounce = std::make_unique<Bounce>();
    bounce->sig = sig;
    bounce->sampleRef = sample;
    bounce->passFrames = bouncePassFrames(sig);
    const auto n = static_cast<std::int64_t>(std::ceil(bounce->passFrames));
    bounce->left.assign(static_cast<std::size_t>(n), 0.0f);
    bounce->right.assign(static_cast<std::size_t>(n), 0.0f);

    const std::int64_t latency = std::max(0, s->latencyOutputFrames());
    const std::int64_t tail = std::min<std::int64_t>(n, kChunk);
    std::vector<float> tailL(static_cast<std::size_t>(tail), 0.0f), tailR(static_cast<std::size_t>(tail), 0.0f);
    const Passes passes {latency + n, latency + 2 * n, latency + 2 * n + tail, bounce->left.data(),
        bounce->right.data(), tailL.data(), tailR.data()};
    if (!runPasses(*s, sourceOf(*sample, sig), sig, passes, generation, expected, cancel))
        return nullptr;

    bounce->loopCorrelation
        = detail::correlation(bounce->left.data(), bounce->right.data(), tailL.data(), tailR.data(), tail);
    placeSeam(*bounce, n, tailL.data(), tailR.data(), tail);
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
