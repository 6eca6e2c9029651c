/*
 * Buffers source audio until it is worth one run of the spectral kit, then holds the result in a
 * ring for the caller to collect. `process` stages frames, or passes them straight on when they
 * fill a chunk by themselves, and `runKit` turns them into output; `retrieve` only copies from the
 * ring and never runs the kit. `phase_` (position in the current chunk) and `frac_` (output owed
 * but not yet made) decide when a run is due, and `samplesRequired` predicts that moment from the
 * same values. A reused stretcher goes through `reset`, `applyRuntime` and `prime`, in that order.
 */
#include "jorv/stretch/SignalsmithStretcher.h"

#include "jorv/stretch/kit/SpectralStretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace jorv {

namespace {

// Rounds to nearest, halves away from zero, saturating instead of overflowing.
int roundToInt(double x)
{
    // True only for NaN, which the limit tests below would let through to the cast.
    if (!(x == x))
        return 0;
    const double r = std::round(x);
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // Converting a double outside int's range is undefined behaviour, so both ends are settled
    // before the cast.
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// The builder keeps tempo ratios within 0.05–20; anything that is not a usable positive
// ratio plays at 1 so a broken setting can never stall or flood the stretcher.
double usableRatio(double t)
{
    if (!std::isfinite(t) || t <= 0.0)
        return 1.0;
    return std::clamp(t, 0.05, 20.0);
}

} // namespace

struct SignalsmithStretcher::Impl {
    stretch::kit::SpectralStretch kit;
};

// Walks the player's bits from the lowest up while the weight halves. Player 6 (binary 110) skips
// 0.5 and adds 0.25 + 0.125 = 0.375, so a chunk of 512 gives 192.
int SignalsmithStretcher::staggerFor(int player, int chunk)
{
    if (player <= 0 || chunk < 1)
        return 0;
    // The player's binary digits mirrored behind the binary point: 1 -> 0.1, 2 -> 0.01,
    // 3 -> 0.11, 6 -> 0.011 (exact in a double).
    double share = 0.0;
    double digit = 0.5;
    for (auto p = static_cast<unsigned>(player); p != 0; p >>= 1, digit *= 0.5)
        if ((p & 1u) != 0)
            share += digit;
    return std::clamp(static_cast<int>(std::floor(static_cast<double>(chunk) * share)), 0, chunk - 1);
}

// The remembered settings start as NaN, which matches nothing, so the `applyRuntime` call at the
// end hands each group of settings to the new kit. That call must come after `configure`.
SignalsmithStretcher::SignalsmithStretcher(unsigned dstRate, const StretchParams& params)
    : impl(std::make_unique<Impl>())
    , key_(IStretcher::keyFor(dstRate, params))
    , dstRate_(dstRate)
    , ratio_(usableRatio(params.tempoRatio))
    , lastTranspose_(std::numeric_limits<double>::quiet_NaN())
    , lastTonality_(std::numeric_limits<float>::quiet_NaN())
    , lastFormant_(std::numeric_limits<float>::quiet_NaN())
    , lastFormantBase_(std::numeric_limits<float>::quiet_NaN())
    , scratchL_(kRingFrames, 0.0f)
    , scratchR_(kRingFrames, 0.0f)
    , outL_(kRingFrames, 0.0f)
    , outR_(kRingFrames, 0.0f)
    , stageL_(kStageFrames, 0.0f)
    , stageR_(kStageFrames, 0.0f)
{
    int block = 0;
    int hop = 0;
    // Both sizes must be given, otherwise both are derived from the rate: 0.12 s and 0.03 s, or
    // 5760 and 1440 frames at 48000.
    if (params.sigBlock > 0 && params.sigInterval > 0) {
        block = std::max(64, static_cast<int>(params.sigBlock));
        hop = std::max(16, static_cast<int>(params.sigInterval));
    } else {
        block = static_cast<int>(0.12 * static_cast<double>(dstRate));
        hop = static_cast<int>(0.03 * static_cast<double>(dstRate));
    }
    auto& kit = impl->kit;
    kit.configure(2, block, hop);
    startPad_ = kit.blockSamples() - kit.inputLatency();
    startDelay_ = kit.outputLatency();
    const int h = kit.intervalSamples() < 2 ? 1 : kit.intervalSamples();
    // Rounds 512 up to a multiple of the interval: 200 gives 3 × 200 = 600, and 1440 stays 1440.
    // The floor of 1 on `h` prevents a division by zero.
    chunk_ = h * ((512 + h - 1) / h);
    stagger_ = staggerFor(params.player, chunk_);
    // Starting part-way into a chunk makes the first run due early: with a chunk of 1440 and a
    // stagger of 720, after 720 output frames.
    phase_ = stagger_;
    applyRuntime(params);
}

// Defined here because `unique_ptr` can only destroy `Impl` where the type is complete.
SignalsmithStretcher::~SignalsmithStretcher() = default;

int SignalsmithStretcher::kitBlock() const
{
    return impl->kit.blockSamples();
}

int SignalsmithStretcher::kitInterval() const
{
    return impl->kit.intervalSamples();
}

// The ratio and the remembered kit settings survive, so a following `applyRuntime` with unchanged
// values sends the kit nothing.
void SignalsmithStretcher::reset()
{
    impl->kit.reset();
    staged_ = 0;
    outRead_ = 0;
    outAvail_ = 0;
    frac_ = 0.0;
    phase_ = stagger_;
}

// The tempo ratio needs no kit call: it only sets how much output the next run asks for. The other
// settings are compared with the value last sent, not last seen, so a slow drift adds up until it
// crosses the threshold and is sent.
void SignalsmithStretcher::applyRuntime(const StretchParams& params)
{
    ratio_ = usableRatio(params.tempoRatio);
    auto& kit = impl->kit;
    const double transpose = params.pitchRatio * params.rateRatio;
    // A NaN difference is not "small", so it counts as a change.
    if (!(std::fabs(transpose - lastTranspose_) <= 1e-6) || !(std::fabs(params.sigTonality - lastTonality_) <= 1e-4f)) {
        kit.setTransposeFactor(static_cast<float>(transpose), params.sigTonality > 0.0f ? params.sigTonality : 0.0f);
        lastTranspose_ = transpose;
        lastTonality_ = params.sigTonality;
        ++retunes_;
    }
    if (!(std::fabs(params.sigFormant - lastFormant_) <= 1e-4f) || params.sigFormantComp != lastFormantComp_) {
        // Semitones to a factor: 12 gives 2, -12 gives 0.5.
        kit.setFormantFactor(std::exp2(params.sigFormant / 12.0f), params.sigFormantComp);
        lastFormant_ = params.sigFormant;
        lastFormantComp_ = params.sigFormantComp;
        ++retunes_;
    }
    if (!(std::fabs(params.sigFormantBase - lastFormantBase_) <= 0.001f)) {
        kit.setFormantBase(params.sigFormantBase);
        lastFormantBase_ = params.sigFormantBase;
        ++retunes_;
    }
}

// Solves the test in `process` for the number of frames still to feed. With a chunk of 1440, phase
// 0, ratio 1.5 and nothing staged, that is 960. The answer stays within 1 to `kMaxFeed`, so a low
// ratio may need several feeds per chunk.
int SignalsmithStretcher::samplesRequired() const
{
    const double r = std::fabs(ratio_) < 1e-9 ? 1.0 : ratio_;
    const double need = chunk_ - phase_;
    const double have = staged_ * r + frac_;
    // The small subtraction keeps rounding noise from asking for an extra frame; the check below
    // adds one back if the floor would really fall short.
    double n = std::ceil((need - have) / r - 1e-9);
    n = std::clamp(n, 1.0, static_cast<double>(kMaxFeed) + 1.0);
    if (need > std::floor(n * r + have))
        n += 1.0;
    return static_cast<int>(std::min(n, static_cast<double>(kMaxFeed)));
}

int SignalsmithStretcher::outputFramesFor(int sourceFrames) const
{
    return roundToInt(static_cast<double>(sourceFrames) * ratio_);
}

int SignalsmithStretcher::sourceFramesFor(int outputFrames) const
{
    if (std::fabs(ratio_) < 1e-9)
        return outputFrames;
    return roundToInt(static_cast<double>(outputFrames) / ratio_);
}

double SignalsmithStretcher::sourcePerOutputFrame() const
{
    return std::fabs(ratio_) < 1e-9 ? 1.0 : 1.0 / ratio_;
}

// Counts everything fed but not yet heard, in source frames: waiting output and the kit's output
// delay are divided by the ratio, while staged frames and the start pad already are source frames.
int SignalsmithStretcher::pendingSourceFrames() const
{
    const double w = static_cast<double>(outAvail_) + startDelay_;
    const int waiting = std::fabs(ratio_) < 1e-9 ? static_cast<int>(w) : roundToInt(w / ratio_);
    return staged_ + startPad_ + waiting;
}

// May take fewer frames than offered, so callers must advance by the return value; 0 means the
// stage is full and could not be emptied.
int SignalsmithStretcher::process(const float* left, const float* right, int frames, bool)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return 0;
    const int n = std::min(frames, kMaxFeed);
    // Frames that make a chunk on their own go to the kit straight from the caller.
    if (stretch::kit::shortcutsAllowed && staged_ == 0 && std::floor(n * ratio_ + frac_) >= chunk_ - phase_
        && runKit(left, right, n))
        return n;
    if (staged_ + n > kStageFrames)
        runStaged();
    const int k = std::min(kStageFrames - staged_, n);
    if (k < 1)
        return 0;
    std::memcpy(stageL_.data() + staged_, left, sizeof(float) * static_cast<std::size_t>(k));
    std::memcpy(stageR_.data() + staged_, right, sizeof(float) * static_cast<std::size_t>(k));
    staged_ += k;
    if (std::floor(staged_ * ratio_ + frac_) >= chunk_ - phase_)
        runStaged();
    return k;
}

void SignalsmithStretcher::runStaged()
{
    // The stage is emptied only when the kit took it; with the output ring full, the frames stay
    // for a later call.
    if (staged_ >= 1 && runKit(stageL_.data(), stageR_.data(), staged_))
        staged_ = 0;
}

bool SignalsmithStretcher::runKit(const float* left, const float* right, int frames)
{
    const double x = frames * ratio_ + frac_;
    // Output is whole frames, limited to the ring's room. What is cut off stays in `frac_`: 333
    // frames at 1.5 make 499 and leave 0.5, so the next 333 make 500.
    const int out
        = static_cast<int>(std::min(static_cast<double>(kRingFrames - outAvail_), std::max(0.0, std::floor(x))));
    // Leaves before any state changes, so the caller can offer the same frames again.
    if (out < 1)
        return false;
    frac_ = x - out;
    const float* in[2] = {left, right};
    int write = (outRead_ + outAvail_) % kRingFrames;
    if (write + out <= kRingFrames && stretch::kit::shortcutsAllowed) {
        // The chunk fits before the ring's end: the kit writes it in place.
        float* dst[2] = {outL_.data() + write, outR_.data() + write};
        impl->kit.process(in, frames, dst, out);
    } else {
        // The kit needs contiguous output, so a chunk that wraps goes through scratch: 1000 frames
        // at slot 16000 are copied as 384 and then 616.
        float* dst[2] = {scratchL_.data(), scratchR_.data()};
        impl->kit.process(in, frames, dst, out);
        for (int done = 0; done < out;) {
            const int run = std::min(out - done, kRingFrames - write);
            std::memcpy(outL_.data() + write, scratchL_.data() + done, sizeof(float) * static_cast<std::size_t>(run));
            std::memcpy(outR_.data() + write, scratchR_.data() + done, sizeof(float) * static_cast<std::size_t>(run));
            done += run;
            write = (write + run) % kRingFrames;
        }
    }
    outAvail_ += out;
    // The remainder keeps the grid fixed when a run overshoots: 1500 frames on a chunk of 1440
    // leave phase 60, and the next run is due after 1380.
    phase_ = (phase_ + out) % chunk_;
    return true;
}

int SignalsmithStretcher::retrieve(float* left, float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return 0;
    const int m = std::min(frames, outAvail_);
    for (int done = 0; done < m;) {
        const int run = std::min(m - done, kRingFrames - outRead_);
        std::memcpy(left + done, outL_.data() + outRead_, sizeof(float) * static_cast<std::size_t>(run));
        std::memcpy(right + done, outR_.data() + outRead_, sizeof(float) * static_cast<std::size_t>(run));
        done += run;
        outRead_ = (outRead_ + run) % kRingFrames;
    }
    outAvail_ -= m;
    return m;
}

// Uses the caller's buffers as working space, overwriting up to `kMaxFeed` frames of each. It
// feeds the start pad as silence, then discards as much output as the kit delays.
void SignalsmithStretcher::prime(float* left, float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return;
    const int n = std::min(frames, kMaxFeed);
    std::memset(left, 0, sizeof(float) * static_cast<std::size_t>(n));
    std::memset(right, 0, sizeof(float) * static_cast<std::size_t>(n));

    for (int remaining = startPad_; remaining > 0;) {
        const int piece = std::max(1, std::min(n, remaining));
        const int taken = process(left, right, piece, false);
        // Nothing is retrieved in this loop, so a full ring can stop intake; without the break it
        // would spin forever.
        if (taken < 1)
            break;
        remaining -= taken;
    }

    if (startDelay_ > 0) {
        int thrown = 0;
        // The cap on rounds ends the loop even if feeding yields no output.
        for (int i = 0; i < 4096 && thrown < startDelay_; ++i) {
            if (outAvail_ > 0) {
                const int k = std::min({startDelay_ - thrown, outAvail_, n});
                thrown += retrieve(left, right, k);
            } else {
                const int k = std::min(n, samplesRequired());
                // `retrieve` may have left discarded output in these buffers, so they are silenced
                // again before each feed.
                std::memset(left, 0, sizeof(float) * static_cast<std::size_t>(k));
                std::memset(right, 0, sizeof(float) * static_cast<std::size_t>(k));
                process(left, right, k, false);
            }
        }
    }

    while (outAvail_ > 0)
        retrieve(left, right, std::min(outAvail_, n));
    // Every run of the pre-roll ended on a chunk boundary, which would leave every primed
    // stretcher on the same grid: the real output starts from this player's offset again,
    // as after a reset, so that primed stretchers too run on different blocks.
    phase_ = stagger_;
}

} // namespace jorv
