#include "jorv/sources/KitEngine.h"

#include "jorv/dsp/AdaaTanh.h"
#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Resample.h"
#include "jorv/dsp/Rounding.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/library/PadDuck.h"
#include "jorv/state/stretch/StretchParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

constexpr float kInvOnset = 1.0f / static_cast<float>(KitEngine::kOnsetFrames);
// Pad sums are held inside this range: a sample full of huge values cannot overflow the
// volume, the kick sum or the meters into infinities.
constexpr float kHugeSum = 1.0e15f;

void zero(float* x, int n)
{
    if (x != nullptr && n > 0)
        std::fill(x, x + n, 0.0f);
}

float clampFinite(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

float tame(float x)
{
    return x == x ? std::clamp(x, -kHugeSum, kHugeSum) : 0.0f;
}

// tame lane by lane, with the same bits: a NaN lane comes out of the clamp as the bound,
// which the mask then clears.
dsp::simd::Float4 tame(dsp::simd::Float4 v)
{
    using namespace dsp::simd;
    return keepWhere(isNumber(v), minOf(Float4::fill(kHugeSum), maxOf(Float4::fill(-kHugeSum), v)));
}

// x[k] = tame(x[k]) for k in [0, n), four at a time.
void tameRun(float* x, int n)
{
    using dsp::simd::Float4;
    int k = 0;
    for (; k + 4 <= n; k += 4)
        tame(Float4::load(x + k)).store(x + k);
    for (; k < n; ++k)
        x[k] = tame(x[k]);
}

double usableRate(double rate)
{
    return rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
}

// The frames a sample can really be read at: its frame count, held to what both channels hold.
std::int64_t readableFrames(const SampleData& s)
{
    const auto held = static_cast<std::int64_t>(std::min(s.left.size(), s.right.size()));
    return std::clamp<std::int64_t>(s.frames, 0, held);
}

bool sounding(const KitEngine::Head& h)
{
    return h.sample != nullptr && !h.done;
}

// Starts a 240-frame fade on a voice that sounds and is not fading yet.
void fadeOut(KitEngine::Head& h)
{
    if (!sounding(h) || h.fadeLeft > 0)
        return;
    h.fadeLeft = KitEngine::kFadeFrames;
    h.fadeStep = h.fadeGain / static_cast<float>(KitEngine::kFadeFrames);
}

void clearDrive(KitEngine::Drive& d)
{
    d.prevInLeft = d.prevAntiLeft = d.prevInRight = d.prevAntiRight = 0.0f;
    d.primed = false;
    d.lastLeft = d.lastRight = 0.0f;
}

// Snaps a parameter unless its target is not a number, which would stay in the ramp for good.
void snapFinite(Param<float>& p)
{
    if (std::isfinite(p.get()))
        p.snapNow();
}

// Catmull-Rom over four frames: before the start the first frame, from the end on silence.
float catmullRom(float ym1, float y0, float y1, float y2, float t)
{
    const float c = (y1 - ym1) * 0.5f;
    const float b = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float a = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    return y0 + t * (c + t * (b + t * a));
}

void readFrame(const SampleData& s, std::int64_t length, double position, double step, float& left, float& right)
{
    const float* l = s.left.data();
    const float* r = s.right.data();
    if (step > dsp::kBandLimitedReadThreshold) {
        const double reach = dsp::kBandLimitLobes * std::min(dsp::kBandLimitMaxRatio, step);
        if (position - reach >= 0.0 && position + reach < static_cast<double>(length - 1)) {
            dsp::bandLimitedReadPlain(l, r, 0, position, step, left, right);
        } else {
            dsp::bandLimitedRead(
                [l, r, length](std::int64_t i, float& outL, float& outR) {
                    if (i >= length) {
                        outL = outR = 0.0f;
                    } else {
                        const std::int64_t k = std::max<std::int64_t>(0, i);
                        outL = l[k];
                        outR = r[k];
                    }
                },
                position, step, left, right);
        }
        return;
    }
    // Positions start at 0 and only grow: truncation is the floor, without a library call.
    const auto i
        = position >= 0.0 ? static_cast<std::int64_t>(position) : static_cast<std::int64_t>(std::floor(position));
    const auto t = static_cast<float>(position - static_cast<double>(i));
    if (i >= 1 && i + 2 < length) {
        left = catmullRom(l[i - 1], l[i], l[i + 1], l[i + 2], t);
        right = catmullRom(r[i - 1], r[i], r[i + 1], r[i + 2], t);
        return;
    }
    const auto at = [length](const float* x, std::int64_t k) {
        if (k >= length)
            return 0.0f;
        return x[std::max<std::int64_t>(0, k)];
    };
    left = catmullRom(at(l, i - 1), at(l, i), at(l, i + 1), at(l, i + 2), t);
    right = catmullRom(at(r, i - 1), at(r, i), at(r, i + 1), at(r, i + 2), t);
}

// catmullRom on four frames at once, every lane taking its steps.
dsp::simd::Float4 catmullRom4(
    dsp::simd::Float4 ym1, dsp::simd::Float4 y0, dsp::simd::Float4 y1, dsp::simd::Float4 y2, dsp::simd::Float4 t)
{
    const dsp::simd::Float4 c = (y1 - ym1) * 0.5f;
    const dsp::simd::Float4 b = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const dsp::simd::Float4 a = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    return y0 + t * (c + t * (b + t * a));
}

// Lane k of each vector takes lane o_k of its own (o_0 = 0).
template <int O1, int O2, int O3>
void spread(dsp::simd::Float4* v)
{
    for (int q = 0; q < 8; ++q)
        v[q] = dsp::simd::shuffled<0, O1, O2, O3>(v[q]);
}

// The taps -1 to 2 of four frames whose source frames are i0 + o_k, the offsets o_1 <= o_2 <=
// o_3 <= 3 given as (o_1 << 4) | (o_2 << 2) | o_3: one plain load per tap and channel over
// frames i0 - 1 to i0 + 5, each lane then moved to its frame. v: the left channel's four
// taps, then the right's. False, with v undefined, for offsets of another shape (steps of two
// source frames and more).
bool loadNear(const float* l, const float* r, std::int32_t i0, int shape, dsp::simd::Float4* v)
{
    using dsp::simd::Float4;
    for (int q = 0; q < 4; ++q) {
        v[q] = Float4::load(l + i0 - 1 + q);
        v[4 + q] = Float4::load(r + i0 - 1 + q);
    }
    constexpr auto key = [](int o1, int o2, int o3) { return (o1 << 4) | (o2 << 2) | o3; };
    switch (shape) {
    case key(1, 2, 3): // one source frame per output frame: the lanes are in place
        return true;
    case key(0, 1, 2):
        spread<0, 1, 2>(v);
        return true;
    case key(1, 1, 2):
        spread<1, 1, 2>(v);
        return true;
    case key(1, 2, 2):
        spread<1, 2, 2>(v);
        return true;
    case key(0, 0, 1):
        spread<0, 0, 1>(v);
        return true;
    case key(0, 1, 1):
        spread<0, 1, 1>(v);
        return true;
    case key(1, 1, 1):
        spread<1, 1, 1>(v);
        return true;
    case key(0, 0, 2):
        spread<0, 0, 2>(v);
        return true;
    case key(0, 2, 2):
        spread<0, 2, 2>(v);
        return true;
    case key(2, 2, 2):
        spread<2, 2, 2>(v);
        return true;
    case key(0, 0, 0):
        spread<0, 0, 0>(v);
        return true;
    default:
        return false;
    }
}

// The reads of four frames of a voice between its sample's ends (positions x0 to x3 one step
// apart, all at least 1, truncating to at most length - 3, within int32) into outL and outR:
// the four-point reads of frame after frame, four at a time. Frames whose source frames lie
// close together (every step up to one frame, the usual case) load their taps with plain
// loads; others gather four windows and transpose them. Every lane takes the same values
// either way.
void readFour(const float* l, const float* r, std::int64_t length, double x0, double x1, double x2, double x3,
    float* outL, float* outR)
{
    using dsp::simd::Double2;
    using dsp::simd::Float4;
    Float4 v[8];
    // The truncation and the fraction take the scalar steps two at a time.
    const Double2 p01 = Double2::of(x0, x1);
    const Double2 p23 = Double2::of(x2, x3);
    const Float4 tt = lowHalves(narrow(p01 - toDoubles(truncated(p01))), narrow(p23 - toDoubles(truncated(p23))));
    const auto i0 = static_cast<std::int32_t>(x0);
    const auto i1 = static_cast<std::int32_t>(x1);
    const auto i2 = static_cast<std::int32_t>(x2);
    const auto i3 = static_cast<std::int32_t>(x3);
    const std::int32_t span = i3 - i0;
    // The plain loads reach frame i0 + 5, which lies inside when the last frame's window does
    // (span 3) or when checked.
    const bool near = span <= 3 && (span == 3 || i0 + 5 < length)
        && loadNear(l, r, i0, ((i1 - i0) << 4) | ((i2 - i0) << 2) | span, v);
    if (!near) {
        const std::int32_t i[4] = {i0, i1, i2, i3};
        for (int c = 0; c < 2; ++c) {
            const float* x = c == 0 ? l : r;
            Float4* w = v + 4 * c;
            for (int q = 0; q < 4; ++q)
                w[q] = Float4::load(x + i[q] - 1);
            dsp::simd::transpose(w[0], w[1], w[2], w[3]);
        }
    }
    catmullRom4(v[0], v[1], v[2], v[3], tt).store(outL);
    catmullRom4(v[4], v[5], v[6], v[7], tt).store(outR);
}

// How many frames from the voice's position on, up to `frames`, take no part in a ramp: no
// onset ramp and no fade running, no end fade due (last - x > step * 240) and the voice not
// ending (x + step < last). Their weight is the voice's own and their bookkeeping is one step
// each. Positions only grow, so the run is the frames before the first that breaks one of
// these. Frame j sits at the sum of j steps, which (below 2^31 frames) strays from x + j *
// step by far less than the margin: a frame near the line goes to the frame-by-frame
// bookkeeping, which comes to the same.
int steadyRun(const KitEngine::Head& h, std::int64_t length, int frames)
{
    const double step = h.step;
    if (h.attackLeft > 0 || h.fadeLeft > 0 || !(step > 0.0) || !(h.position >= 0.0)
        || length > std::numeric_limits<std::int32_t>::max())
        return 0;
    constexpr double kMargin = 1.0 / 1024.0;
    const auto last = static_cast<double>(length);
    const double limit = std::min(last - step * KitEngine::kFadeFrames, last - step) - kMargin;
    const double room = (limit - h.position) / step; // frame j is steady while j <= room
    if (!(room >= 0.0))
        return 0;
    return room >= static_cast<double>(frames) ? frames : static_cast<int>(room) + 1;
}

// The reads of n frames of a voice at positions `where` (one step apart) into outL and outR:
// four at a time where the four-point read lies between the sample's ends, else as readFrame.
void readRun(const SampleData& sample, std::int64_t length, double step, const double* where, int n, float* outL,
    float* outR)
{
    const bool fourPoint
        = !(step > dsp::kBandLimitedReadThreshold) && length <= std::numeric_limits<std::int32_t>::max();
    int q = 0;
    while (q < n) {
        // Positions only grow: the first and last of four bound them all.
        if (fourPoint && q + 4 <= n && where[q] >= 1.0 && static_cast<std::int64_t>(where[q + 3]) + 2 < length) {
            readFour(sample.left.data(), sample.right.data(), length, where[q], where[q + 1], where[q + 2],
                where[q + 3], outL + q, outR + q);
            q += 4;
            continue;
        }
        readFrame(sample, length, where[q], step, outL[q], outR[q]);
        ++q;
    }
}

// dl[k] += xl[k] * w[k] and dr[k] += xr[k] * w[k] for k in [0, n), four at a time with the same
// bits.
void addWeighed(float* dl, float* dr, const float* xl, const float* xr, const float* w, int n)
{
    using dsp::simd::Float4;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Float4 g = Float4::load(w + k);
        (Float4::load(dl + k) + Float4::load(xl + k) * g).store(dl + k);
        (Float4::load(dr + k) + Float4::load(xr + k) * g).store(dr + k);
    }
    for (; k < n; ++k) {
        dl[k] += xl[k] * w[k];
        dr[k] += xr[k] * w[k];
    }
}

// One chunk of a pad's routes and where they go, for the volume stage.
struct ChunkSums {
    const float* mainL; // the routes' sums, when in use
    const float* mainR;
    const float* apartL;
    const float* apartR;
    float* outMainL; // the pairs, from the chunk's first frame on
    float* outMainR;
    float* outApartL;
    float* outApartR;
    float* kickL; // when the kick pair takes the pad
    float* kickR;
};

// The volume stage at a settled volume for the frames [0, n / 4 * 4) of a chunk: each route in
// use is tamed, scaled and added to its pair, the kick pair takes both routes' sum, and the
// largest magnitude of that sum is returned. The sums are finite (tamed, then a bounded
// drive), so the maximum is exact in any order; products and sums are those of frame after
// frame.
template <bool Main, bool Apart, bool Kick>
float addSettled(const ChunkSums& sums, float volume, int n)
{
    using dsp::simd::Float4;
    const ChunkSums s = sums; // held in registers: the stores below cannot move them
    const Float4 v = Float4::fill(volume);
    const auto tamed = [](const float* x) { return tame(Float4::load(x)); };
    const auto addTo = [](float* out, Float4 x) { (Float4::load(out) + x).store(out); };
    Float4 most = Float4::fill(0.0f);
    for (int k = 0; k + 4 <= n; k += 4) {
        Float4 bothL {};
        Float4 bothR {};
        if constexpr (Main) {
            bothL = tamed(s.mainL + k) * v;
            bothR = tamed(s.mainR + k) * v;
            addTo(s.outMainL + k, bothL);
            addTo(s.outMainR + k, bothR);
        }
        if constexpr (Apart) {
            const Float4 al = tamed(s.apartL + k) * v;
            const Float4 ar = tamed(s.apartR + k) * v;
            addTo(s.outApartL + k, al);
            addTo(s.outApartR + k, ar);
            bothL = Main ? bothL + al : al;
            bothR = Main ? bothR + ar : ar;
        }
        if constexpr (Kick) {
            addTo(s.kickL + k, bothL);
            addTo(s.kickR + k, bothR);
        }
        most = maxOf(maxOf(magnitude(bothR), magnitude(bothL)), most);
    }
    alignas(16) float lanes[4];
    most.storeAligned(lanes);
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// By (main in use) | (unducked in use) << 1 | (kick) << 2; no voice means no stage.
using SettledStage = float (*)(const ChunkSums&, float, int);
constexpr SettledStage kSettledStages[8] = {nullptr, &addSettled<true, false, false>,
    &addSettled<false, true, false>, &addSettled<true, true, false>, nullptr, &addSettled<true, false, true>,
    &addSettled<false, true, true>, &addSettled<true, true, true>};

} // namespace

KitReadStore::KitReadStore()
    : frames(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(2 * KitSet::kPads * kFrames)))
    , positions(std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(KitSet::kPads * kPositions)))
{
    // Written through here so that every page is in memory (and locked, under mlockall)
    // before the audio thread's first write.
    std::fill_n(frames.get(), static_cast<std::size_t>(2 * KitSet::kPads * kFrames), 0.0f);
    std::fill_n(positions.get(), static_cast<std::size_t>(KitSet::kPads * kPositions), 0.0);
}

void readyKitStore(KitState& kit)
{
    if (kit.storeSent.load(std::memory_order_relaxed))
        return;
    if (kit.storeInbox.push(std::make_unique<KitReadStore>()))
        kit.storeSent.store(true, std::memory_order_relaxed);
}

KitEngine::KitEngine()
{
    resetState();
}

void KitEngine::takeStore(PlayerState& state)
{
    if (store_ != nullptr || !state.kit.storeInbox.pop(store_) || store_ == nullptr)
        return;
    for (int p = 0; p < kPads; ++p) {
        ReadCache& c = caches[static_cast<std::size_t>(p)];
        c = ReadCache {};
        c.left = store_->left(p);
        c.right = store_->right(p);
        c.at = store_->at(p);
    }
}

void KitEngine::dropCaches()
{
    for (ReadCache& c : caches) {
        c.sample = nullptr;
        c.step = 0.0;
        c.filled = 0;
    }
}

KitEngine::~KitEngine() = default;

void KitEngine::resetState()
{
    for (Head& h : heads)
        h = Head {};
    headsHeld = 0;
    doneWaiting = false;
    parkedCount = 0;
    padStep.fill(1.0);
    padSounding.fill(false);
    padMutedNow.fill(false);
    for (Drive& d : drives)
        d = Drive {};
    driveOn.fill(false);
    toMain.fill(true);
    partsBefore = partsAfter = 0xff;
    partsSwitchAt = 0;
    dropCaches();
    blockCount = 0;
    kickSounded = apartUsed = false;
    generationSeen = false;
    lastGeneration = 0;
}

void KitEngine::releaseSamples()
{
    for (Head& h : heads)
        h.sample.reset();
    for (SamplePtr& p : parked)
        p.reset();
}

void KitEngine::prepare(double rate)
{
    sampleRate = usableRate(rate);
    releaseSamples();
    resetState();
}

bool KitEngine::isSounding() const
{
    return headsHeld != 0 && std::any_of(heads.begin(), heads.end(), sounding);
}

void KitEngine::kill()
{
    for (Head& h : heads)
        fadeOut(h);
}

bool KitEngine::park(Head& head)
{
    if (head.sample != nullptr) {
        if (parkedCount >= kParkSlots)
            return false;
        parked[static_cast<std::size_t>(parkedCount++)] = std::move(head.sample);
    }
    head = Head {};
    headsHeld &= ~(1u << (&head - heads.data()));
    return true;
}

void KitEngine::endVoice(Head& head)
{
    if (!park(head)) {
        head.done = true;
        doneWaiting = true;
    }
}

void KitEngine::flushParked(PlayerState& state)
{
    while (parkedCount > 0) {
        SamplePtr& last = parked[static_cast<std::size_t>(parkedCount - 1)];
        if (last != nullptr && !state.sampleRetire.push(std::move(last)))
            return;
        --parkedCount;
    }
}

bool KitEngine::retireSet(PlayerState& state, KitSetPtr& set)
{
    return set == nullptr || state.kit.kitRetired.push(std::move(set));
}

void KitEngine::syncKit(PlayerState& state)
{
    if (store_ == nullptr)
        takeStore(state);
    flushParked(state);
    if (doneWaiting) {
        doneWaiting = false;
        for (Head& h : heads)
            if (h.done && !park(h))
                doneWaiting = true;
        flushParked(state);
    }

    if (!retireSet(state, retiring))
        return; // no new set while an old one waits
    for (;;) {
        KitSetPtr incoming;
        if (!state.kit.kitInbox.pop(incoming))
            return;
        retiring = std::move(kit);
        kit = std::move(incoming);
        dropCaches();
        if (!retireSet(state, retiring))
            return;
    }
}

bool KitEngine::stageKit(PlayerState& state, KitSetPtr&& set)
{
    if (store_ == nullptr)
        takeStore(state);
    if (!retireSet(state, retiring))
        return false;
    retiring = std::move(kit);
    kit = std::move(set);
    dropCaches();
    retireSet(state, retiring);
    return true;
}

void KitEngine::syncParts(PlayerState& state, bool playing, int toBar, int frames)
{
    const std::uint16_t word = state.kitParts.load(std::memory_order_relaxed);
    const auto mask = static_cast<std::uint8_t>(word & 0xff);
    const bool now = (word & 0x100) != 0;
    const std::uint8_t lit = state.kit.kitPadsLit.get();
    partsBefore = partsAfter = lit;
    partsSwitchAt = frames;
    if (!now && mask == lit)
        return;
    const int at = now || !playing ? 0 : std::max(toBar, 1) - 1;
    if (at >= frames)
        return; // the bar line lies beyond this block
    partsAfter = mask;
    partsSwitchAt = at;
    state.kit.kitPadsLit.set(mask);
    if (now)
        state.kitParts.fetch_and(static_cast<std::uint16_t>(~0x100u), std::memory_order_relaxed);
}

double KitEngine::stepFor(const PlayerState& state, double tempo, double rate) const
{
    const StretchParams sp = state.stretchParams(tempo, rate, sampleRate, 0.0f);
    const double q = std::abs(sp.tempoRatio) < 1e-9 ? 1.0 : sp.tempoRatio;
    const double step = sp.pitchRatio / q;
    return std::isfinite(step) ? std::clamp(step, kMinStep, kMaxStep) : 1.0;
}

void KitEngine::hit(PlayerState& state, int pad, float velocity, bool live, std::uint64_t stamp)
{
    if (pad < 0 || pad >= kPads || kit == nullptr)
        return;
    const auto p = static_cast<std::size_t>(pad);
    const SamplePtr& sample = kit->pads[p];
    if (padMutedNow[p] || sample == nullptr || readableFrames(*sample) < 1)
        return;
    const float v = velocity == velocity ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    Head* own = &heads[p * kHeadsPerPad];

    // Two hits of one pad at one frame make one voice.
    for (int j = 0; j < kHeadsPerPad; ++j) {
        Head& h = own[j];
        if (sounding(h) && h.fadeLeft == 0 && h.stamp == stamp) {
            h.velocity = std::max(h.velocity, v);
            h.live = h.live && live;
            return;
        }
    }

    // The closed hat (pad 3) chokes the open one (pad 4), never the other way round.
    if (pad == 3) {
        for (int j = 0; j < kHeadsPerPad; ++j) {
            Head& h = heads[4 * kHeadsPerPad + j];
            if (h.stamp < stamp)
                fadeOut(h);
        }
    }
    for (int j = 0; j < kHeadsPerPad; ++j)
        fadeOut(own[j]);

    int chosen = -1;
    for (int j = 0; j < kHeadsPerPad && chosen < 0; ++j)
        if (own[j].sample == nullptr)
            chosen = j;
    if (chosen < 0) {
        // Steal the voice that has been fading longest.
        for (int j = 0; j < kHeadsPerPad; ++j) {
            const Head& h = own[j];
            if (h.fadeLeft > 0 && !h.done && (chosen < 0 || h.fadeLeft < own[chosen].fadeLeft))
                chosen = j;
        }
        if (chosen < 0 || !park(own[chosen]))
            return;
    }

    Head& h = own[chosen];
    h.sample = sample;
    headsHeld |= 1u << (&h - heads.data());
    h.position = 0.0;
    h.step = padStep[p];
    h.velocity = v;
    h.attackLeft = kOnsetFrames;
    h.fadeGain = 1.0f;
    h.fadeStep = 0.0f;
    h.fadeLeft = 0;
    h.live = live;
    h.done = false;
    h.stamp = stamp;
    h.toMain = toMain[p];
    h.frame = 0;
    state.kit.padHits[p].fetch_add(1, std::memory_order_relaxed);
}

void KitEngine::apply(PlayerState& state, const synth::SynthEvent& event, int frame)
{
    switch (event.kind) {
    case synth::NoteOn: {
        const std::uint64_t at = static_cast<std::uint64_t>(std::clamp(frame, 0, 0xffff));
        hit(state, event.note, event.velocity, event.live, (blockCount << 16) | at);
        break;
    }
    case synth::StopSequenced:
        for (Head& h : heads)
            if (!h.live)
                fadeOut(h);
        break;
    case synth::Kill:
        kill();
        break;
    default:
        break; // a pad always plays to the end of its sample
    }
}

void KitEngine::process(PlayerState& state, const Transport& transport, double rate, const synth::SynthEvent* events,
    int count, float* mainLeft, float* mainRight, float* kickLeft, float* kickRight, int frames, float* apartLeft,
    float* apartRight, float* key)
{
    const bool mainGiven = mainLeft != nullptr && mainRight != nullptr;
    const bool kickGiven = kickLeft != nullptr && kickRight != nullptr;
    const bool apartGiven = apartLeft != nullptr && apartRight != nullptr;
    if (frames >= 1) {
        zero(mainLeft, frames);
        zero(mainRight, frames);
        if (kickGiven) {
            zero(kickLeft, frames);
            zero(kickRight, frames);
            if (key != nullptr)
                std::fill(key, key + frames, 1.0f);
        }
        if (apartGiven) {
            zero(apartLeft, frames);
            zero(apartRight, frames);
        }
    }
    kickSounded = false;
    apartUsed = false;
    if (frames < 1)
        return;
    sampleRate = usableRate(rate);
    ++blockCount;

    // Every note released: a new voice generation fades whatever sounds.
    const std::int32_t generation = state.voiceGeneration.load(std::memory_order_relaxed);
    if (generationSeen && generation != lastGeneration)
        kill();
    lastGeneration = generation;
    generationSeen = true;

    KitState& ks = state.kit;
    for (int p = 0; p < kPads; ++p) {
        const auto i = static_cast<std::size_t>(p);
        padMutedNow[i] = ks.padMuted[i].get();
        if (padMutedNow[i])
            for (int j = 0; j < kHeadsPerPad; ++j)
                fadeOut(heads[i * kHeadsPerPad + static_cast<std::size_t>(j)]);
        // Ducked pads feed the main pair, the rest stay apart.
        const std::uint8_t duck = library::kPadDuck[i];
        toMain[i] = duck == 0 ? false : (duck == 1 ? ks.padDucks[i].get() : true);
    }

    const double tempo = transport.bpm();
    // Within a block the step depends on the sample's rate alone: pads of one rate (the
    // usual kit) share one working-out.
    double lastRate = std::numeric_limits<double>::quiet_NaN();
    double lastStep = 1.0;
    const auto stepOf = [&](double rate) {
        if (!(rate == lastRate)) {
            lastRate = rate;
            lastStep = stepFor(state, tempo, rate);
        }
        return lastStep;
    };
    for (int p = 0; p < kPads; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const SampleData* current = kit != nullptr ? kit->pads[i].get() : nullptr;
        padStep[i] = current != nullptr ? stepOf(current->sampleRate) : 1.0;
        bool any = false;
        for (int j = 0; j < kHeadsPerPad; ++j) {
            Head& h = heads[i * kHeadsPerPad + static_cast<std::size_t>(j)];
            if (!sounding(h))
                continue;
            any = true;
            // Steps follow pitch changes while a hit rings.
            const double step = h.sample.get() == current ? padStep[i] : stepOf(h.sample->sampleRate);
            if (!(step == h.step))
                h.frame = -1; // its positions part from those of a hit at the new step
            h.step = step;
        }
        ReadCache& cache = caches[i];
        if (cache.left != nullptr && (cache.sample != current || !(cache.step == padStep[i]))) {
            cache.sample = current;
            cache.step = padStep[i];
            cache.filled = 0;
        }
        padSounding[i] = any;
        Param<float>& volume = ks.padVolume[i];
        Param<float>& drive = ks.padDrive[i];
        if (!any) {
            snapFinite(volume);
            snapFinite(drive);
            clearDrive(drives[2 * i]);
            clearDrive(drives[2 * i + 1]);
            driveOn[i] = drive.get() != 0.0f;
        } else {
            volume.advance(frames);
            drive.advance(frames);
            driveOn[i] = drive.get() != 0.0f || drive.rampLeft > 0;
        }
    }

    out_ = Outputs {&state, mainGiven ? mainLeft : nullptr, mainGiven ? mainRight : nullptr,
        kickGiven ? kickLeft : nullptr, kickGiven ? kickRight : nullptr, apartGiven ? apartLeft : nullptr,
        apartGiven ? apartRight : nullptr, kickGiven ? key : nullptr};
    int done = 0;
    if (events != nullptr) {
        for (int e = 0; e < count; ++e) {
            const int f = std::clamp(events[e].frame, 0, frames - 1);
            if (f > done) {
                render(done, f);
                done = f;
            }
            apply(state, events[e], f);
        }
    }
    render(done, frames);
    out_ = Outputs {};
}

void KitEngine::render(int from, int to)
{
    if (out_.state == nullptr || from >= to)
        return;
    for (int p = 0; p < kPads; ++p)
        renderPad(p, from, to);
}

namespace {

// A pad's two routes for one chunk: the sums of the voices that feed the main pair and of
// those that feed the unducked pair, each formed only when in use.
struct PadSums {
    float* mainL;
    float* mainR;
    float* apartL;
    float* apartR;
    bool useMain;
    bool useApart;
};

// Every voice fades out over its last 240 frames or fewer: never a click. Starts that fade, or
// shortens a running one, once the end is within its reach.
void fadeBeforeTheEnd(KitEngine::Head& h, std::int64_t length, double step)
{
    const double fadeReach = step * KitEngine::kFadeFrames;
    const double remaining = static_cast<double>(length) - h.position;
    if (!(fadeReach >= remaining))
        return;
    // A running fade is cut short only when ceil(x) < fadeLeft, which is x <= fadeLeft - 1:
    // the rounding is worked out only then.
    const double x = remaining / step;
    if (h.fadeLeft == 0 || (h.fadeLeft >= 2 && x <= static_cast<double>(h.fadeLeft - 1))) {
        const double need = dsp::ceilOf(x);
        const int left = need > 1.0 ? static_cast<int>(need) : 1;
        if (h.fadeLeft == 0 || left < h.fadeLeft) {
            h.fadeLeft = left;
            h.fadeStep = h.fadeGain / static_cast<float>(left);
        }
    }
}

// The voice's bookkeeping for a chunk of n frames: it renders frames [0, count), each with its
// position (`where`) and weight, and then ends (`ended`) or sounds on. Frames the pad's cache
// holds (the first heldMost) need no position, only the step. Returns count.
int placeVoiceFrames(KitEngine::Head& h, std::int64_t length, int n, int heldMost, const KitEngine::ReadCache& cache,
    double* where, float* weight, bool& ended)
{
    const double step = h.step;
    int count = 0;
    ended = false;
    while (count < n) {
        const int run = steadyRun(h, length, n - count);
        if (run > 0) {
            std::fill(weight + count, weight + count + run, h.velocity * std::max(0.0f, h.fadeGain));
            double x = h.position;
            int k = count;
            const int skipTo = std::min(count + run, heldMost);
            // The cache holds the position of every fourth frame: a jump to the last of them
            // before the run's first read, then single steps.
            const int reach = h.frame + skipTo;
            if (skipTo - k >= 4 && reach / 4 * 4 < cache.filled) {
                x = cache.at[reach / 4];
                k = skipTo - reach % 4;
            }
            for (; k < skipTo; ++k)
                x += step;
            for (; k < count + run; ++k) {
                where[k] = x;
                x += step;
            }
            h.position = x;
            count += run;
            if (count >= n)
                break;
        }
        fadeBeforeTheEnd(h, length, step);
        float g = std::max(0.0f, h.fadeGain);
        if (h.attackLeft > 0) {
            g *= 1.0f - static_cast<float>(h.attackLeft) * kInvOnset;
            --h.attackLeft;
        }
        where[count] = h.position;
        weight[count] = h.velocity * g;
        ++count;
        h.position += step;
        if (h.fadeLeft > 0) {
            h.fadeGain -= h.fadeStep;
            ended = --h.fadeLeft == 0;
        }
        if (ended || h.position >= static_cast<double>(length)) {
            ended = true;
            break;
        }
    }
    return count;
}

// The reads of a voice's `count` frames, weighed into dl and dr: those the pad's cache holds
// (`held`) come from it, the rest are read and, when they follow on from the cache's last,
// kept in it.
void addVoiceReads(const SampleData& sample, std::int64_t length, double step, KitEngine::ReadCache& cache, bool cached,
    std::int32_t frame, int held, int count, const double* where, const float* weight, float* readL, float* readR,
    float* dl, float* dr)
{
    if (held < count) {
        readRun(sample, length, step, where + held, count - held, readL + held, readR + held);
        if (cached && frame + held == cache.filled) {
            const int keep = std::min(count - held, KitEngine::kCacheFrames - cache.filled);
            std::copy(readL + held, readL + held + keep, cache.left + cache.filled);
            std::copy(readR + held, readR + held + keep, cache.right + cache.filled);
            for (int f = (cache.filled + 3) / 4 * 4; f < cache.filled + keep; f += 4)
                cache.at[f / 4] = where[f - frame];
            cache.filled += keep;
        }
    }
    if (held > 0) {
        addWeighed(dl, dr, cache.left + frame, cache.right + frame, weight, held);
    }
    addWeighed(dl + held, dr + held, readL + held, readR + held, weight + held, count - held);
}

// The pad's drive over a chunk. The sums are tamed before the drive or, without it, as the
// volume takes them (taming twice changes nothing). The sums no voice added to are zeros
// already.
void driveChunk(bool on, KitEngine::Drive& apartDrive, KitEngine::Drive& mainDrive, Param<float>& driveAmount,
    const PadSums& sums, float* amounts, int n)
{
    if (on) {
        if (sums.useMain) {
            tameRun(sums.mainL, n);
            tameRun(sums.mainR, n);
        }
        if (sums.useApart) {
            tameRun(sums.apartL, n);
            tameRun(sums.apartR, n);
        }
        const bool perFrame = driveAmount.rampLeft > 0;
        float amount = 0.0f;
        if (perFrame) {
            for (int k = 0; k < n; ++k)
                amounts[k] = clampFinite(driveAmount.nextRamp(), 0.0f, 1.0f, 0.0f);
        } else {
            amount = clampFinite(driveAmount.ramp, 0.0f, 1.0f, 0.0f);
        }
        if (sums.useApart)
            KitEngine::driveApply(apartDrive, perFrame, amount, amounts, sums.apartL, sums.apartR, n);
        if (sums.useMain)
            KitEngine::driveApply(mainDrive, perFrame, amount, amounts, sums.mainL, sums.mainR, n);
    } else {
        // Off: remember where the signal was, to seed the stage when it comes on.
        const auto remember = [n](KitEngine::Drive& d, const float* l, const float* r) {
            d.lastLeft = tame(l[n - 1]);
            d.lastRight = tame(r[n - 1]);
            d.primed = false;
        };
        if (sums.useApart)
            remember(apartDrive, sums.apartL, sums.apartR);
        if (sums.useMain)
            remember(mainDrive, sums.mainL, sums.mainR);
    }
}

// The volume stage of a chunk at frames [start, start + n) of the pairs (each null when not
// taken): the routes in use, tamed and scaled, added to their pairs and, for the kick pad, their
// sum to the kick pair. Returns the largest magnitude of that sum.
//
// The pairs start the block at +0 and only ever take sums, so they never hold -0: adding a zero
// changes none of them, and a route no voice fed (its sums are zeros) is left out. The key was
// set to 1 for the whole block when the pairs were cleared.
float addToPairs(const PadSums& sums, Param<float>& volume, float* outMainL, float* outMainR, float* outApartL,
    float* outApartR, float* kickL, float* kickR, float* sink, int start, int n)
{
    const bool useMain = sums.useMain;
    const bool useApart = sums.useApart;
    const bool kick = kickL != nullptr;
    float peak = 0.0f;
    int k = 0;
    if (volume.rampLeft <= 0) {
        // A settled volume: four frames at a time with the same products and sums. A pair
        // that is not given takes its sums in a scratch sink.
        const auto or_ = [sink](float* x, int at) { return x != nullptr ? x + at : sink; };
        const ChunkSums chunk {useMain ? sums.mainL : nullptr, useMain ? sums.mainR : nullptr,
            useApart ? sums.apartL : nullptr, useApart ? sums.apartR : nullptr, or_(outMainL, start),
            or_(outMainR, start), or_(outApartL, start), or_(outApartR, start), kick ? kickL + start : nullptr,
            kick ? kickR + start : nullptr};
        const float v = clampFinite(volume.ramp, 0.0f, KitState::kMaxPadVolume, 0.0f);
        peak = kSettledStages[(useMain ? 1 : 0) | (useApart ? 2 : 0) | (kick ? 4 : 0)](chunk, v, n);
        k = n / 4 * 4;
    }
    for (; k < n; ++k) {
        const float v = clampFinite(volume.nextRamp(), 0.0f, KitState::kMaxPadVolume, 0.0f);
        const float ml = useMain ? tame(sums.mainL[k]) * v : 0.0f;
        const float mr = useMain ? tame(sums.mainR[k]) * v : 0.0f;
        const float al = useApart ? tame(sums.apartL[k]) * v : 0.0f;
        const float ar = useApart ? tame(sums.apartR[k]) * v : 0.0f;
        const int at = start + k;
        if (outMainL != nullptr) {
            outMainL[at] += ml;
            outMainR[at] += mr;
        }
        if (outApartL != nullptr) {
            outApartL[at] += al;
            outApartR[at] += ar;
        }
        const float bothL = ml + al;
        const float bothR = mr + ar;
        if (kick) {
            kickL[at] += bothL;
            kickR[at] += bothR;
        }
        peak = std::max(peak, std::max(std::fabs(bothL), std::fabs(bothR)));
    }
    return peak;
}

} // namespace

void KitEngine::renderPad(int pad, int from, int to)
{
    const auto p = static_cast<std::size_t>(pad);
    KitState& ks = out_.state->kit;
    Head* own = &heads[p * kHeadsPerPad];
    const bool apartGiven = out_.apartLeft != nullptr;
    Param<float>& volume = ks.padVolume[p];
    Param<float>& driveAmount = ks.padDrive[p];

    bool useMain = false;
    bool useApart = false;
    for (int j = 0; j < kHeadsPerPad; ++j) {
        if (!sounding(own[j]))
            continue;
        if (own[j].toMain || !apartGiven)
            useMain = true;
        else
            useApart = true;
    }
    if (!useMain && !useApart) {
        if (padSounding[p]) {
            for (int k = from; k < to; ++k) {
                volume.nextRamp();
                driveAmount.nextRamp();
            }
        }
        clearDrive(drives[2 * p]);
        clearDrive(drives[2 * p + 1]);
        return;
    }
    if (pad == 0)
        kickSounded = true;
    if (useApart)
        apartUsed = true;

    float peak = 0.0f;
    float mainL[kChunkFrames], mainR[kChunkFrames], apartL[kChunkFrames], apartR[kChunkFrames];
    const PadSums sums {mainL, mainR, apartL, apartR, useMain, useApart};
    float amounts[kChunkFrames];
    // One voice's frames of the chunk: read position, weight and reads.
    double where[kChunkFrames];
    float weight[kChunkFrames], readL[kChunkFrames], readR[kChunkFrames];
    for (int start = from; start < to; start += kChunkFrames) {
        const int n = std::min(kChunkFrames, to - start);
        // Only the sums of the routes in use are formed, read and added.
        if (useMain) {
            std::fill(mainL, mainL + n, 0.0f);
            std::fill(mainR, mainR + n, 0.0f);
        }
        if (useApart) {
            std::fill(apartL, apartL + n, 0.0f);
            std::fill(apartR, apartR + n, 0.0f);
        }

        // Voice after voice over the chunk adds in the same order as frame after frame.
        for (int j = 0; j < kHeadsPerPad; ++j) {
            Head& h = own[j];
            if (!sounding(h))
                continue;
            const SampleData& sample = *h.sample;
            const std::int64_t length = readableFrames(sample);
            if (length < 1) {
                endVoice(h);
                continue;
            }
            const bool main = h.toMain || !apartGiven;
            ReadCache& cache = caches[p];
            const bool cached = h.frame >= 0 && cache.sample == &sample && cache.step == h.step;
            const int heldMost = cached ? std::clamp(cache.filled - h.frame, 0, n) : 0;
            bool ended = false;
            const int count = placeVoiceFrames(h, length, n, heldMost, cache, where, weight, ended);
            const int held = cached ? std::clamp(cache.filled - h.frame, 0, count) : 0;
            addVoiceReads(sample, length, h.step, cache, cached, h.frame, held, count, where, weight, readL, readR,
                main ? mainL : apartL, main ? mainR : apartR);
            if (h.frame >= 0)
                h.frame = h.frame < kCacheFrames ? h.frame + count : -1;
            if (ended)
                endVoice(h);
        }
        driveChunk(driveOn[p], drives[2 * p], drives[2 * p + 1], driveAmount, sums, amounts, n);

        const bool kick = pad == 0 && out_.kickLeft != nullptr;
        peak = std::max(peak,
            addToPairs(sums, volume, useMain ? out_.mainLeft : nullptr, useMain ? out_.mainRight : nullptr,
                useApart ? out_.apartLeft : nullptr, useApart ? out_.apartRight : nullptr,
                kick ? out_.kickLeft : nullptr, kick ? out_.kickRight : nullptr, sink_, start, n));
    }
    if (peak > ks.padPeak[p].get())
        ks.padPeak[p].set(peak);
}

void KitEngine::driveApply(
    Drive& drive, bool perFrame, float amount, const float* amounts, float* left, float* right, int n)
{
    for (int k = 0; k < n; ++k) {
        const float a = perFrame ? amounts[k] : amount;
        const float x = left[k];
        const float y = right[k];
        if (!(a > 0.0f)) {
            drive.lastLeft = x;
            drive.lastRight = y;
            drive.primed = false;
            continue;
        }
        if (a != drive.amountSeen) {
            drive.amountSeen = a;
            drive.gain = 1.0f + 9.0f * a;
            drive.norm = 1.0f / std::max(1e-6f, dsp::adaa_detail::tanhFromTable(drive.gain));
            drive.wet = std::min(1.0f, a / 0.05f);
        }
        if (!drive.primed) {
            // Seeded from what passed while the stage was off, so switching on mid-note is
            // silent.
            drive.prevInLeft = drive.lastLeft * drive.gain;
            drive.prevInRight = drive.lastRight * drive.gain;
            dsp::AdaaTanh::step(drive.prevInLeft, drive.prevInLeft, drive.prevAntiLeft);
            dsp::AdaaTanh::step(drive.prevInRight, drive.prevInRight, drive.prevAntiRight);
            drive.primed = true;
        }
        const float dl = drive.norm * dsp::AdaaTanh::step(drive.gain * x, drive.prevInLeft, drive.prevAntiLeft);
        const float dr = drive.norm * dsp::AdaaTanh::step(drive.gain * y, drive.prevInRight, drive.prevAntiRight);
        left[k] = x + drive.wet * (dl - x);
        right[k] = y + drive.wet * (dr - y);
    }
}

} // namespace jorv
