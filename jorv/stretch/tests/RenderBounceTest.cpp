/*
 * Runs the offline loop bounce with stretchers whose output is known and checks what comes back.
 * Most tests build a sample and a signature, then hand both to the renderer with a factory that
 * makes the stretcher, and expect either a bounce or a null pointer. A resampler at step 1 lets
 * the expected pass be worked out frame by frame, a scripted stream fixes what the second and
 * third passes hold, and a hooked stretcher moves the stop conditions in mid-render. The last test
 * uses the entry point that takes no factory, with the real engine, so it checks length,
 * finiteness and energy instead of exact samples.
 */
#include "jorv/state/engine/SampleData.h"
#include "jorv/stretch/BounceRender.h"
#include "jorv/stretch/ResampleStretcher.h"
#include "jorv/state/stretch/Bounce.h"
#include "jorv/state/stretch/IStretcher.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using jorv::Bounce;
using jorv::IStretcher;
using jorv::RenderSig;
using jorv::SampleData;
using jorv::StretchEngine;
using jorv::StretchKey;
using jorv::StretchParams;

namespace {

// The generator is seeded, so two calls with the same arguments give equal content in separate
// objects. The refusal test relies on this: a sample that differs only in its address must still
// be turned down.
std::shared_ptr<const SampleData> noiseSample(int frames, float rate = 48000.0f, std::uint32_t seed = 7)
{
    auto s = std::make_shared<SampleData>();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    s->left.resize(static_cast<std::size_t>(frames));
    s->right.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        s->left[static_cast<std::size_t>(i)] = dist(rng);
        s->right[static_cast<std::size_t>(i)] = dist(rng);
    }
    s->frames = frames;
    s->sampleRate = rate;
    return s;
}

// The signature holds the sample's bare address, so the shared pointer must outlive it. The span
// runs from `start` up to but not including `end`, and `tempoRatio` is output frames per source
// frame: 1000 frames at 0.9 make a pass of 900.
RenderSig sigFor(const std::shared_ptr<const SampleData>& sample, int start, int end, double tempoRatio = 1.0)
{
    RenderSig sig;
    sig.sample = sample.get();
    sig.start = start;
    sig.end = end;
    sig.rate = 48000;
    sig.params.engine = StretchEngine::Signalsmith;
    sig.params.tempoRatio = tempoRatio;
    return sig;
}

// Plays the source through unchanged: a resampler at step 1 reads every frame exactly.
std::unique_ptr<IStretcher> passThrough(unsigned rate, const StretchParams& params)
{
    // Both ratios are forced to 1 on a copy, so a tempo in the signature changes the pass length
    // the renderer works out but not the step at which the source is read.
    StretchParams p = params;
    p.pitchRatio = 1.0;
    p.tempoRatio = 1.0;
    return std::make_unique<jorv::ResampleStretcher>(rate, p);
}

// The loop pass a pass-through stretcher must give back: the source from `start` with the
// loop point's de-click (every pass but the first has it) and the fades, frame by frame.
std::vector<float> expectedPass(const SampleData& x, const RenderSig& sig, bool left)
{
    const auto& ch = left ? x.left : x.right;
    const float rate = x.sampleRate;
    // Reads outside the sample give silence, so a loop end beyond the last frame needs no case of
    // its own in the loop below.
    const auto at = [&](std::int64_t i) { return i >= 0 && i < x.frames ? ch[static_cast<std::size_t>(i)] : 0.0f; };
    const int n = sig.end - sig.start;
    // Fade lengths are cut down to whole frames, while the de-click length below is rounded and is
    // at least one frame. 5 ms at 48 kHz is 240 frames. The lengths must match the renderer's to
    // the frame, as the comparison allows a difference of only 1e-6.
    const auto fi = static_cast<std::int64_t>((sig.fadeInMs / 1000.0f) * rate);
    const auto fo = static_cast<std::int64_t>((sig.fadeOutMs / 1000.0f) * rate);
    // With a cut, the fade-out ends there and not at the loop end.
    const std::int64_t foEnd = sig.cutFrame >= 0 ? sig.cutFrame : sig.end;
    std::int64_t l = 0;
    float jump = 0.0f;
    if (sig.loopXfadeMs > 0.0f) {
        l = std::max<long>(1, std::lround(sig.loopXfadeMs * 0.001f * rate));
        // Twice the last frame less the one before it extends the line through both by one frame;
        // taking off the start frame leaves the step heard at the loop point. Last frames of 0.2
        // and 0.3 lead on to 0.4, so a start of -0.1 gives a jump of 0.5. The indices stop at the
        // sample's last frame for loops that end past it.
        jump = 2.0f * at(std::min(sig.end - 1, x.frames - 1)) - at(std::min(sig.end - 2, x.frames - 1))
            - at(std::min(sig.start, x.frames - 1));
    }
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The de-click's weight is 1 at k = 0, so the pass begins on the extended line with no
        // step, and it falls along a half cosine to reach 0 at k = l. At 2 ms, l is 96 and frame
        // 48 still gets half the jump.
        const std::int64_t i = sig.start + k;
        float v = at(i);
        if (k < l)
            v += jump * static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * k / static_cast<double>(l)));
        // The gains multiply, so fades that overlap all count. The fade-in is a squared ramp from
        // exactly 0: over 240 frames, frame 120 has a gain of 0.25.
        float g = 1.0f;
        if (fi >= 1 && k < fi)
            g *= (static_cast<float>(k) / fi) * (static_cast<float>(k) / fi);
        if (sig.cutFrame >= 0 && sig.cutFadeFrames >= 1) {
            // j is the number of frames left before the cut: the gain is 0 at the cut itself and
            // rises to nearly 1 at the fade's first frame. Frames past the cut have a negative j
            // and get no gain from this step.
            const std::int64_t j = sig.cutFrame - i;
            if (j >= 0 && j < sig.cutFadeFrames)
                g *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * j / sig.cutFadeFrames));
        }
        if (fo >= 1) {
            // Without a cut, the span's last frame has j = 1, so it keeps a gain of 1 / fo squared
            // and is not quite silent: about 0.00003 for a fade of 192 frames.
            const std::int64_t j = foEnd - i;
            if (j >= 0 && j < fo)
                g *= (static_cast<float>(j) / fo) * (static_cast<float>(j) / fo);
        }
        out[static_cast<std::size_t>(k)] = v * g;
    }
    return out;
}

float maxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    // Vectors of unequal length start at 1e9, which fails every tolerance used here, and only the
    // part they share is then read.
    float worst = a.size() == b.size() ? 0.0f : 1e9f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Ignores its input and plays a scripted output stream after `latency` frames of delay,
// so the test decides exactly what the second and third passes hold.
class ScriptedStretcher : public IStretcher {
public:
    ScriptedStretcher(int latencyFrames, std::function<float(std::int64_t, bool)> stream)
        : latency(latencyFrames)
        , y(std::move(stream))
    {
    }
    StretchKey key() const override { return {}; }
    unsigned dstRate() const override { return 48000; }
    // Neither call touches `fed` or `next`, so the script's position depends only on how many
    // frames have been retrieved.
    void reset() override { }
    void prime(float*, float*, int) override { }
    void applyRuntime(const StretchParams&) override { }
    int samplesRequired() const override { return 512; }
    // Output opens once more than `latency` frames have been fed: at a latency of 1000, frame 1001
    // opens it. From then on 512 frames are on offer however many have been taken, so the input's
    // length does not limit the script.
    int available() const override { return fed > latency ? 512 : 0; }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return latency; }
    int outputFramesFor(int n) const override { return n; }
    int sourceFramesFor(int n) const override { return n; }
    double sourcePerOutputFrame() const override { return 1.0; }
    // The cap lets the 64-bit count fit the int returned.
    int pendingSourceFrames() const override { return static_cast<int>(std::min<std::int64_t>(fed, 1 << 30)); }
    int process(const float*, const float*, int n, bool) override
    {
        fed += n;
        return n;
    }
    int retrieve(float* l, float* r, int n) override
    {
        // `next` counts the silence as well as the script, so at a latency of 1000 the frame
        // retrieved at index 1000 is y(0). `startDelay` reports the same latency, which tells the
        // caller how much to drop.
        const int m = std::min(n, available());
        for (int i = 0; i < m; ++i, ++next) {
            // The priming silence comes first, as from a real stretcher.
            l[i] = next < latency ? 0.0f : y(next - latency, true);
            r[i] = next < latency ? 0.0f : y(next - latency, false);
        }
        return m;
    }

private:
    int latency;
    std::function<float(std::int64_t, bool)> y;
    std::int64_t fed = 0;
    std::int64_t next = 0;
};

} // namespace

TEST(RenderBounce, RefusesWhatIsNotWorthRendering)
{
    const auto sample = noiseSample(20000);
    const auto other = noiseSample(20000);
    // Each row departs in one respect from a request that would render. The second passes equal
    // noise held in another object.
    const struct {
        const char* what;
        RenderSig sig;
        std::shared_ptr<const SampleData> sample;
    } cases[] = {
        {"no sample", sigFor(sample, 0, 10000), nullptr},
        {"another sample than the signature names", sigFor(sample, 0, 10000), other},
        {"the resampling engine",
            [&] {
                auto s = sigFor(sample, 0, 10000);
                s.params.engine = StretchEngine::Pitch;
                return s;
            }(),
            sample},
        {"output rate 0",
            [&] {
                auto s = sigFor(sample, 0, 10000);
                s.rate = 0;
                return s;
            }(),
            sample},
        {"a span of one frame", sigFor(sample, 100, 101), sample},
        {"1000 frames at tempo 0.9 is a 900-frame pass", sigFor(sample, 0, 1000, 0.9), sample},
        {"longer than 45 seconds", sigFor(sample, 0, 48000 * 46), sample},
    };
    for (const auto& c : cases) {
        int built = 0;
        // A null result alone could also come from a render given up halfway; counting the
        // stretchers made shows that the refusal came first.
        auto counting = [&built](unsigned rate, const StretchParams& p) {
            ++built;
            return passThrough(rate, p);
        };
        EXPECT_EQ(jorv::detail::renderBounceWith(counting, c.sig, c.sample, nullptr, 0, nullptr), nullptr) << c.what;
        EXPECT_EQ(built, 0) << c.what << ": refused before any work";
    }
    // 1067 frames at 0.9 are 960.3 output frames, which pass where the 900 above did not, so the
    // shortest pass allowed lies between the two.
    EXPECT_NE(
        jorv::detail::renderBounceWith(passThrough, sigFor(sample, 0, 1067, 0.9), sample, nullptr, 0, nullptr), nullptr)
        << "960 output frames fit";
    EXPECT_EQ(
        jorv::detail::renderBounceWith([](unsigned, const StretchParams&) { return std::unique_ptr<IStretcher>(); },
            sigFor(sample, 0, 10000), sample, nullptr, 0, nullptr),
        nullptr)
        << "no stretcher, no bounce";
}

TEST(RenderBounce, PassThroughGivesTheFadedDeclickedLoop)
{
    const auto sample = noiseSample(20000);
    // Every row loops frames 1000 to 9000. In the last one the cut falls on the loop end, so the
    // cut's fade and the 4 ms fade-out overlap and both gains must apply.
    const struct {
        const char* what;
        float fadeIn, fadeOut, xfade;
        int cut, cutFade;
    } cases[] = {
        {"plain", 0.0f, 0.0f, 0.0f, -1, 0},
        {"fades", 5.0f, 7.5f, 0.0f, -1, 0},
        {"de-click at the loop point", 0.0f, 0.0f, 2.0f, -1, 0},
        {"all with a cut", 3.0f, 4.0f, 1.5f, 9000, 240},
    };
    for (const auto& c : cases) {
        RenderSig sig = sigFor(sample, 1000, 9000);
        sig.fadeInMs = c.fadeIn;
        sig.fadeOutMs = c.fadeOut;
        sig.loopXfadeMs = c.xfade;
        sig.cutFrame = c.cut;
        sig.cutFadeFrames = c.cutFade;
        auto b = jorv::detail::renderBounceWith(passThrough, sig, sample, nullptr, 0, nullptr);
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->sig, sig);
        EXPECT_EQ(b->sampleRef, sample);
        EXPECT_EQ(b->passFrames, 8000.0);
        ASSERT_EQ(b->left.size(), 8000u);
        EXPECT_LT(maxDiff(b->left, expectedPass(*sample, sig, true)), 1e-6f) << c.what;
        EXPECT_LT(maxDiff(b->right, expectedPass(*sample, sig, false)), 1e-6f) << c.what;
        EXPECT_NEAR(b->loopCorrelation, 1.0f, 1e-5f) << c.what << ": every kept pass is alike";
        EXPECT_NEAR(b->seamCorrelation, 1.0f, 1e-5f) << c.what;
        EXPECT_GE(b->cpuSeconds, 0.0);
    }
}

TEST(RenderBounce, WithoutLoopCrossfadeTheLoopStartIsUntouched)
{
    const auto sample = noiseSample(20000);
    RenderSig sig = sigFor(sample, 500, 4500);
    auto plain = jorv::detail::renderBounceWith(passThrough, sig, sample, nullptr, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->left[0], sample->left[500]);
    EXPECT_EQ(plain->right[10], sample->right[510]);
    // 1 ms is 48 frames, so the de-click covers k = 0 to 47 and frame 48 must again equal its
    // source frame, 548, exactly.
    sig.loopXfadeMs = 1.0f;
    auto smoothed = jorv::detail::renderBounceWith(passThrough, sig, sample, nullptr, 0, nullptr);
    ASSERT_NE(smoothed, nullptr);
    EXPECT_NE(smoothed->left[0], sample->left[500]) << "the de-click bends the loop start";
    EXPECT_EQ(smoothed->left[48], sample->left[548]) << "for 1 ms only";
}

TEST(RenderBounce, LoopEndPastTheSampleRendersSilenceAfterTheCutFade)
{
    const auto sample = noiseSample(10000);
    // The sample has 10000 frames and the loop 14000, so the last 4000 have no source and must be
    // exactly zero.
    RenderSig sig = sigFor(sample, 0, 14000);
    sig.cutFrame = 10000;
    sig.cutFadeFrames = 240;
    auto b = jorv::detail::renderBounceWith(passThrough, sig, sample, nullptr, 0, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 10000; i < 14000; ++i)
        ASSERT_EQ(b->left[static_cast<std::size_t>(i)], 0.0f) << i;
    // One frame before the cut the gain is 0.5 - 0.5 cos(pi / 240), about 0.00004, so noise of at
    // most 0.5 stays well below the limit. Frame 9700 is 300 frames before the cut, outside the
    // 240-frame fade.
    EXPECT_LT(std::abs(b->left[9999]), 1e-3f) << "the short fade ends at the cut";
    EXPECT_EQ(b->left[9700], sample->left[9700]) << "before the fade the sound is untouched";
}

// The bounce's head is replaced by what the stretcher plays after the pass's end, up to the
// offset where the two agree best; the crossfade there blends by how well they agree.
TEST(RenderBounce, SeamJoinsTheTailAtTheBestAgreeingOffset)
{
    // This noise only makes the request valid; none of it reaches the bounce, as the scripted
    // stretcher ignores what it is fed.
    const auto sample = noiseSample(4000);
    const RenderSig sig = sigFor(sample, 0, 2000); // N = 2000, T = 2000, window 480
    // Period 16, so windows 16 frames apart hold the same frames and tie exactly.
    const auto g = [](std::int64_t i, bool left) {
        // Reducing i before the sine gives equal phases the very same float. 2000 is 125 periods
        // of 16, so each pass also starts at the same phase.
        const double ph = 2.0 * std::numbers::pi * static_cast<double>(i % 16) / 16.0;
        return static_cast<float>(left ? 0.5 * std::sin(ph + 0.3) : 0.4 * std::cos(ph));
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.7f, 0.7f);
    std::vector<float> noiseL(160), noiseR(160);
    for (int i = 0; i < 160; ++i) {
        noiseL[static_cast<std::size_t>(i)] = dist(rng);
        noiseR[static_cast<std::size_t>(i)] = dist(rng);
    }

    // Passes alike except the first 160 frames of the third: the seam lands at 160.
    auto differing = [&](std::int64_t o, bool left) {
        // o counts output frames after the latency: 2000 to 3999 are the second pass, which gives
        // the bounce its body, and those from 4000 are the third, which gives its head. The noise
        // therefore sits at 4000 to 4159.
        const std::int64_t pass = o / 2000, i = o % 2000;
        if (pass == 2 && i < 160)
            return left ? noiseL[static_cast<std::size_t>(i)] : noiseR[static_cast<std::size_t>(i)];
        return g(i, left);
    };
    auto b = jorv::detail::renderBounceWith(
        [&](unsigned, const StretchParams&) { return std::make_unique<ScriptedStretcher>(1000, differing); }, sig,
        sample, nullptr, 0, nullptr);
    ASSERT_NE(b, nullptr);
    // Windows that start before 160 take in some of the noise and agree less well. Those at 160,
    // 176 and so on match exactly, and the earliest of them must win.
    EXPECT_EQ(b->seamOffset, 160);
    EXPECT_NEAR(b->seamCorrelation, 1.0f, 1e-5f);
    for (int i = 0; i < 160; ++i)
        ASSERT_EQ(b->left[static_cast<std::size_t>(i)], noiseL[static_cast<std::size_t>(i)]) << i;
    for (int i = 160; i < 2000; ++i)
        ASSERT_NEAR(b->left[static_cast<std::size_t>(i)], g(i, true), 1e-6f) << i;
    EXPECT_LT(b->loopCorrelation, 0.99f);

    // The third pass is the second inverted: every offset ties, the earliest wins, and the
    // blend follows the crossfade law of the (negative) correlation.
    auto inverted = [&](std::int64_t o, bool left) {
        const std::int64_t pass = o / 2000, i = o % 2000;
        return pass == 2 ? -g(i, left) : g(i, left);
    };
    // The latency is 0 here and 1000 above, so the seam is checked both with and without priming
    // silence to drop.
    b = jorv::detail::renderBounceWith(
        [&](unsigned, const StretchParams&) { return std::make_unique<ScriptedStretcher>(0, inverted); }, sig, sample,
        nullptr, 0, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->seamOffset, 0);
    EXPECT_NEAR(b->seamCorrelation, -1.0f, 1e-5f);
    EXPECT_NEAR(b->loopCorrelation, -1.0f, 1e-5f);
    std::vector<float> in(481), out(481);
    // The third pass, -g, fades out while the second, g, fades in, so the test applies the same
    // law to both and adds them. Frame 480 lies past the window and must be the second pass alone.
    jorv::crossfadeLaw(b->seamCorrelation, 480, in.data(), out.data());
    for (int k = 0; k < 480; ++k)
        ASSERT_NEAR(b->left[static_cast<std::size_t>(k)],
            -g(k, true) * out[static_cast<std::size_t>(k)] + g(k, true) * in[static_cast<std::size_t>(k)], 1e-6f)
            << k;
    EXPECT_EQ(b->left[480], g(480, true));
}

namespace {

// A pass-through stretcher that tells a hook about every feed, counted from 1.
class HookedStretcher : public IStretcher {
public:
    // The inner resampler gets default parameters, so the signature's own have no effect on it.
    explicit HookedStretcher(std::function<void(int)> hook)
        : inner(48000, StretchParams {})
        , onFeed(std::move(hook))
    {
    }
    StretchKey key() const override { return inner.key(); }
    unsigned dstRate() const override { return inner.dstRate(); }
    void reset() override { inner.reset(); }
    void prime(float* l, float* r, int n) override { inner.prime(l, r, n); }
    void applyRuntime(const StretchParams&) override { }
    int samplesRequired() const override { return inner.samplesRequired(); }
    int available() const override { return inner.available(); }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int n) const override { return inner.outputFramesFor(n); }
    int sourceFramesFor(int n) const override { return inner.sourceFramesFor(n); }
    double sourcePerOutputFrame() const override { return inner.sourcePerOutputFrame(); }
    int pendingSourceFrames() const override { return inner.pendingSourceFrames(); }
    int process(const float* l, const float* r, int n, bool f) override
    {
        // The hook runs before the feed is passed on, so whatever it triggers at feed 5 is already
        // in force while that feed is processed.
        onFeed(++feeds);
        return inner.process(l, r, n, f);
    }
    int retrieve(float* l, float* r, int n) override { return inner.retrieve(l, r, n); }

private:
    jorv::ResampleStretcher inner;
    std::function<void(int)> onFeed;
    int feeds = 0;
};

} // namespace

TEST(RenderBounce, AbandonedWithinSixteenIterationsWhenThePlayerMovesOn)
{
    const auto sample = noiseSample(48000 * 4);
    const RenderSig sig = sigFor(sample, 0, 48000 * 4); // thousands of feeds if not stopped
    std::atomic<std::uint32_t> generation {7};
    std::atomic<bool> cancel {false};

    EXPECT_EQ(jorv::detail::renderBounceWith(passThrough, sig, sample, &generation, 6, nullptr), nullptr)
        << "already out of date";
    cancel = true;
    EXPECT_EQ(jorv::detail::renderBounceWith(passThrough, sig, sample, &generation, 7, &cancel), nullptr)
        << "cancelled before it starts";
    // The flag has to be cleared, or the next render would stop before it started.
    cancel = false;
    EXPECT_NE(jorv::detail::renderBounceWith(passThrough, sig, sample, &generation, 7, &cancel), nullptr)
        << "renders while nothing moves";

    const struct {
        const char* what;
        std::function<void()> trigger;
    } cases[] = {
        {"the signature counter moves", [&] { generation.fetch_add(1); }},
        {"cancel is set", [&] { cancel = true; }},
    };
    for (const auto& c : cases) {
        int feeds = 0;
        // The counter is read afresh for each case: the first trigger moves it from 7 to 8, and
        // the second case must begin up to date so that only the cancel flag can stop it.
        auto b = jorv::detail::renderBounceWith(
            [&](unsigned, const StretchParams&) {
                return std::make_unique<HookedStretcher>([&](int k) {
                    feeds = k;
                    if (k == 5)
                        c.trigger();
                });
            },
            sig, sample, &generation, generation.load(), &cancel);
        EXPECT_EQ(b, nullptr) << c.what;
        // At least 5 feeds show that the render was under way when the trigger fired; at most 16
        // show that it stopped at the next check.
        EXPECT_GE(feeds, 5) << c.what;
        EXPECT_LE(feeds, 16) << c.what << ": looked at every 16 iterations";
        cancel = false;
    }
}

TEST(RenderBounce, RealStretcherMakesAFiniteLoopOfTheRightLength)
{
    const auto loop = jorv::test::drumLoop(124.0, 1, 48000, 5, 2);
    auto sample = std::make_shared<SampleData>();
    sample->left = loop.audio.channels[0];
    sample->right = loop.audio.channels[1];
    sample->frames = static_cast<std::int32_t>(loop.audio.frames());
    sample->sampleRate = 48000.0f;
    std::shared_ptr<const SampleData> shared = sample;
    // The signature must name the same object that is passed to the renderer, as a different
    // address is refused. The ratio 124 / 120 lengthens the loop so that a 124 bpm beat plays at
    // 120.
    RenderSig sig = sigFor(shared, 0, sample->frames, 124.0 / 120.0);
    sig.loopXfadeMs = 10.0f;
    std::atomic<std::uint32_t> generation {1};
    auto b = jorv::renderBounce(sig, shared, &generation, 1, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->passFrames, sample->frames * 124.0 / 120.0, 1e-6);
    // The pass length may be fractional and the buffer rounds it up: a pass of 96000.5 frames
    // would take 96001.
    EXPECT_EQ(b->left.size(), static_cast<std::size_t>(std::ceil(b->passFrames)));
    EXPECT_EQ(b->right.size(), b->left.size());
    double energy = 0.0;
    for (std::size_t i = 0; i < b->left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(b->left[i]) && std::isfinite(b->right[i])) << i;
        energy += b->left[i] * b->left[i];
    }
    // A silent bounce would be finite and of the right length too, so some energy is required.
    EXPECT_GT(energy, 1.0);
    EXPECT_GE(b->seamOffset, 0);
    EXPECT_LE(b->seamOffset + 480, 4096);
}
