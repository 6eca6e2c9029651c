#include "jorv/sources/Audition.h"

#include "jorv/dsp/CubicRead.h"
#include "jorv/dsp/Resample.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/stretch/BounceRender.h"
#include "jorv/stretch/WorkerThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace jorv {

namespace {

using SamplePtr = Audition::SamplePtr;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kRenderBlock = 8192;
constexpr std::int32_t kRenderInterval = 512;
constexpr auto kWorkerSlice = std::chrono::milliseconds(20);
constexpr auto kTempoSettle = std::chrono::milliseconds(250);
constexpr auto kTempoPoll = std::chrono::milliseconds(5);
constexpr int kTempoPolls = 400;
// Loud enough for any preview, far from overflowing a float with any sample.
constexpr float kMaxGainDb = 24.0f;

// Frames both channels can supply: a sample whose vectors are shorter than its frame count
// is read only as far as they go.
std::int64_t framesOf(const SampleData& s)
{
    return std::clamp<std::int64_t>(s.frames, 0, static_cast<std::int64_t>(s.left.size()));
}

// A right channel shorter than the left is not used; the left stands in for it.
const float* rightOf(const SampleData& s)
{
    return s.right.size() >= s.left.size() ? s.right.data() : s.left.data();
}

double rateOf(const SampleData& s, double fallback)
{
    return (std::isfinite(s.sampleRate) && s.sampleRate > 0.0f) ? static_cast<double>(s.sampleRate) : fallback;
}

bool playable(const SamplePtr& s)
{
    return s != nullptr && framesOf(*s) >= 1;
}

bool usableTempo(double bpm)
{
    return std::isfinite(bpm) && bpm > 0.0;
}

double usableRate(double r)
{
    return (std::isfinite(r) && r >= 1.0 && r <= 1.0e6) ? r : 48000.0;
}

// dB to a linear gain. A missing number plays at unity, and the gain is capped so that no
// preview can overflow.
float gainFromDb(float db)
{
    if (std::isnan(db))
        return 1.0f;
    if (db == -std::numeric_limits<float>::infinity())
        return 0.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(std::min(db, kMaxGainDb)) / 20.0));
}

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

std::int64_t wrapIndex(std::int64_t i, std::int64_t n)
{
    const std::int64_t k = i % n;
    return k < 0 ? k + n : k;
}

// The user-initiated class: the normal priority of the program's own threads, above the
// background workers (which run at nice 10) and below the audio thread. Failure leaves the
// priority as inherited.
void setUserInitiatedPriority()
{
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, 0);
}

} // namespace

int auditionLoopBars(double tempo, double frames, double sampleRate)
{
    const double length = tempo * (frames / sampleRate) / 60.0 / 4.0;
    if (!(length > 0.0) || !std::isfinite(length))
        return 1;
    int best = 1;
    double bestDistance = std::abs(std::log2(length));
    for (int bars : {2, 4, 8, 16}) {
        const double d = std::abs(std::log2(length / bars));
        if (d < bestDistance) {
            best = bars;
            bestDistance = d;
        }
    }
    return best;
}

Audition::Audition()
    : Audition(Renderer(renderBounce))
{
}

Audition::Audition(Renderer r)
    : renderer(r ? std::move(r) : Renderer(renderBounce))
{
}

Audition::~Audition()
{
    // A render in progress notices either and gives up within a few chunks.
    cancelRenders.store(true, std::memory_order_release);
    advanceGeneration();
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

// ---------------------------------------------------------------------------------------
// Message thread

std::uint32_t Audition::advanceGeneration()
{
    // Generations skip 0, so 0 never names a request.
    std::uint32_t g = nextGeneration.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    do {
        next = g + 1u == 0u ? 1u : g + 1u;
    } while (!nextGeneration.compare_exchange_weak(g, next, std::memory_order_relaxed));
    wantedGeneration.store(next, std::memory_order_release);
    return next;
}

void Audition::releaseRetired()
{
    std::lock_guard<std::mutex> guard(retireLock);
    for (;;) {
        SamplePtr s;
        if (!retired.pop(s))
            break;
    }
}

void Audition::post(Cmd&& cmd)
{
    // A full ring keeps the command here, and its sample is released with it on this thread.
    (void)commands.push(std::move(cmd));
}

void Audition::play(SamplePtr sample, float gainDb, bool loop)
{
    releaseRetired();
    advanceGeneration();
    if (!playable(sample)) {
        post(Cmd {});
        return;
    }
    Cmd cmd;
    cmd.kind = loop ? Loop : Once;
    cmd.sample = std::move(sample);
    cmd.gain = gainFromDb(gainDb);
    post(std::move(cmd));
}

void Audition::stop()
{
    releaseRetired();
    advanceGeneration();
    post(Cmd {});
}

void Audition::playInKey(SamplePtr sample, float gainDb, int semitones)
{
    releaseRetired();
    const std::uint32_t generation = advanceGeneration();
    if (!playable(sample)) {
        post(Cmd {});
        return;
    }
    const float gain = gainFromDb(gainDb);
    if (!ensureWorker()) {
        // Without a worker no keyed pass can be made: the source plays as a grid loop.
        Cmd cmd;
        cmd.kind = Loop;
        cmd.sample = std::move(sample);
        cmd.gain = gain;
        post(std::move(cmd));
        return;
    }
    Cmd cmd;
    cmd.kind = InKey;
    cmd.gain = gain;
    cmd.source = sample.get();
    cmd.generation = generation;
    if (!commands.push(std::move(cmd)))
        return; // dropped: the audio thread would not wait for this render
    Job job;
    job.sample = std::move(sample);
    job.generation = generation;
    job.gain = gain;
    job.semitones = std::clamp(semitones, kMinSemitones, kMaxSemitones);
    Job replaced;
    {
        std::lock_guard<std::mutex> guard(lock);
        replaced = std::move(pending);
        pending = std::move(job);
        hasPending = true;
    }
    wake.notify_all();
}

bool Audition::ensureWorker()
{
    std::lock_guard<std::mutex> guard(lock);
    if (worker.joinable())
        return running;
    running = true;
    try {
        worker = std::thread([this] { workerLoop(); });
    } catch (const std::system_error&) {
        running = false;
        return false;
    }
    return true;
}

bool Audition::hasWorker() const
{
    std::lock_guard<std::mutex> guard(lock);
    return worker.joinable();
}

// ---------------------------------------------------------------------------------------
// Engine side

void Audition::prepare(double newRate)
{
    rate.exchange(usableRate(newRate), std::memory_order_acq_rel);
    advanceGeneration();
    Job dropped;
    {
        std::lock_guard<std::mutex> guard(lock);
        dropped = std::move(pending);
        pending = Job {};
        hasPending = false;
    }
    for (;;) {
        Cmd c;
        if (!commands.pop(c))
            break;
    }
    for (;;) {
        Ready r;
        if (!ready.pop(r))
            break;
    }
    releaseRetired();
    for (auto& p : parked)
        p.reset();
    for (auto& s : slots)
        s = Slot {};
    awaitedGeneration = 0;
    progress.store(-1.0f, std::memory_order_relaxed);
}

bool Audition::isBusy() const
{
    if (awaitedGeneration != 0 || !commands.empty() || !ready.empty() || parked[0] != nullptr)
        return true;
    for (const Slot& s : slots)
        if (s.active || s.sample != nullptr)
            return true;
    return false;
}

int Audition::freeParked() const
{
    int n = 0;
    for (const auto& p : parked)
        n += p == nullptr ? 1 : 0;
    return n;
}

int Audition::retireSpace() const
{
    return static_cast<int>(retired.capacity() - retired.size()) + freeParked();
}

bool Audition::retire(SamplePtr& sample)
{
    if (sample == nullptr)
        return true;
    if (retired.push(std::move(sample)))
        return true;
    for (auto& p : parked)
        if (p == nullptr) {
            p = std::move(sample);
            return true;
        }
    return false;
}

void Audition::flushParked()
{
    int kept = 0;
    for (int i = 0; i < kParked; ++i) {
        auto& p = parked[static_cast<std::size_t>(i)];
        if (p == nullptr)
            continue;
        if (!retired.push(std::move(p))) {
            // Keep the rest in order at the front.
            if (kept != i)
                parked[static_cast<std::size_t>(kept)] = std::move(p);
            ++kept;
        }
    }
}

void Audition::endSlot(Slot& slot)
{
    slot.active = false;
    slot.sounding = false;
    slot.waiting = false;
    slot.fadeLeft = 0;
    // With no room anywhere the slot keeps its sample until a later block hands it back.
    (void)retire(slot.sample);
}

namespace {

void release(Audition::Slot& s)
{
    s.sounding = false;
    if (s.fadeLeft >= 1 && s.fadeLeft <= Audition::kFadeFrames)
        return;
    s.fadeLeft = Audition::kFadeFrames;
    s.fadeStep = s.level / static_cast<float>(Audition::kFadeFrames);
}

void resetForStart(Audition::Slot& s)
{
    s.active = false;
    s.sounding = false;
    s.looped = false;
    s.gain = 1.0f;
    s.position = 0.0;
    s.step = 1.0;
    s.fadeInCount = 0;
    s.level = 1.0f;
    s.fadeStep = 0.0f;
    s.fadeLeft = 0;
    s.waiting = false;
    s.startBeat = 0.0;
    s.beats = 0.0;
    s.stoppedFrames = 0;
    s.wasPlaying = false;
    s.lastBeat = 0.0;
    s.keyed = false;
    s.source = nullptr;
    s.crossfadeLeft = 0;
}

// A loop started now: on the next bar line while the transport plays (on this one when f0
// is its first frame), at once with its phase counted from 0 while it stands.
void placeOnGrid(Audition::Slot& s, const Transport& t, std::int64_t f0, bool playing)
{
    if (playing) {
        const std::int64_t bar = t.barAt(f0);
        s.startBeat = 4.0 * static_cast<double>(bar + (t.frameAtBar(bar) == f0 ? 0 : 1));
        s.waiting = true;
        s.wasPlaying = true;
    } else {
        s.startBeat = 0.0;
        s.stoppedFrames = 0;
        s.waiting = false;
        s.wasPlaying = false;
    }
}

} // namespace

int Audition::chooseSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots[static_cast<std::size_t>(i)];
        if (!s.active && s.sample == nullptr)
            return i;
    }
    int best = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots[static_cast<std::size_t>(i)];
        if (s.sounding && s.active)
            continue;
        if (best < 0 || s.level < slots[static_cast<std::size_t>(best)].level)
            best = i;
    }
    if (best < 0)
        return -1;
    Slot& s = slots[static_cast<std::size_t>(best)];
    if (!retire(s.sample))
        return -1;
    s.active = false;
    s.sounding = false;
    return best;
}

void Audition::startPlain(SamplePtr& sample, float gain, bool looped, const Transport& t, std::int64_t f0, bool playing)
{
    if (!playable(sample)) {
        (void)retire(sample);
        return;
    }
    const int index = chooseSlot();
    if (index < 0) {
        (void)retire(sample);
        return;
    }
    Slot& s = slots[static_cast<std::size_t>(index)];
    resetForStart(s);
    const double outRate = rate.load(std::memory_order_relaxed);
    const double frames = static_cast<double>(framesOf(*sample));
    const double sourceRate = rateOf(*sample, outRate);
    s.sample = std::move(sample);
    s.gain = gain;
    s.active = true;
    s.sounding = true;
    s.looped = looped;
    s.step = sourceRate / outRate;
    if (!looped)
        return;
    s.beats = 4.0 * auditionLoopBars(t.bpm(), frames, sourceRate);
    s.step = frames / (t.framesPerBeat() * s.beats);
    placeOnGrid(s, t, f0, playing);
}

void Audition::apply(Cmd& cmd, const Transport& t, std::int64_t f0, bool playing)
{
    if (cmd.kind == InKey) {
        awaitedGeneration = cmd.generation;
        for (Slot& s : slots)
            if (s.active && s.sounding && !(s.keyed && s.source == cmd.source))
                release(s);
        (void)retire(cmd.sample);
        return;
    }
    awaitedGeneration = 0;
    for (Slot& s : slots)
        if (s.active && s.sounding)
            release(s);
    if (cmd.kind != Once && cmd.kind != Loop) {
        (void)retire(cmd.sample);
        return;
    }
    startPlain(cmd.sample, cmd.gain, cmd.kind == Loop, t, f0, playing);
}

void Audition::start(Ready& result, const Transport& t, std::int64_t f0, bool playing)
{
    awaitedGeneration = 0;
    if (result.plain) {
        Cmd cmd;
        cmd.kind = Loop;
        cmd.sample = std::move(result.sample);
        cmd.gain = result.gain;
        apply(cmd, t, f0, playing);
        return;
    }
    int previous = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots[static_cast<std::size_t>(i)];
        if (previous < 0 && s.active && s.sounding && s.keyed && s.source == result.source)
            previous = i;
    }
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[static_cast<std::size_t>(i)];
        if (i != previous && s.active && s.sounding)
            release(s);
    }
    if (!playable(result.sample)) {
        (void)retire(result.sample);
        return;
    }
    const int index = chooseSlot();
    if (index < 0) {
        (void)retire(result.sample);
        return;
    }
    Slot& s = slots[static_cast<std::size_t>(index)];
    resetForStart(s);
    s.sample = std::move(result.sample);
    s.active = true;
    s.sounding = true;
    s.looped = true;
    s.keyed = true;
    s.source = result.source;
    s.gain = result.gain;
    s.beats = result.beats > 0.0 && std::isfinite(result.beats) ? result.beats : 4.0;
    s.step = 1.0;
    if (previous >= 0) {
        Slot& p = slots[static_cast<std::size_t>(previous)];
        s.startBeat = p.startBeat;
        s.wasPlaying = p.wasPlaying;
        s.stoppedFrames = p.stoppedFrames;
        s.waiting = p.waiting;
        s.lastBeat = p.lastBeat;
        s.fadeInCount = kStartFadeFrames;
        s.crossfadeLeft = kFadeFrames;
        release(p);
    } else {
        placeOnGrid(s, t, f0, playing);
    }
}

bool Audition::render(const Transport& t, float* left, float* right, int n)
{
    if (left == nullptr || right == nullptr || n <= 0)
        return false;

    // Nothing to do but, perhaps, hand back what could not be handed back before.
    bool anyActive = false, anyHeld = false;
    for (const Slot& s : slots) {
        anyActive = anyActive || s.active;
        anyHeld = anyHeld || (!s.active && s.sample != nullptr);
    }
    if (!anyActive && commands.empty() && ready.empty() && awaitedGeneration == 0) {
        if (parked[0] != nullptr || anyHeld) {
            flushParked();
            for (Slot& s : slots)
                if (!s.active && s.sample != nullptr)
                    (void)retire(s.sample);
        }
        return false;
    }

    // Commands, in order. One is taken only while its sample is sure to find a way back (a
    // slot, the retire ring or a parked cell); otherwise it waits for a later block.
    const std::int64_t f0 = t.position.load(std::memory_order_relaxed);
    const bool playing = t.playingThisBlock();
    while (retireSpace() >= 1) {
        Cmd cmd;
        if (!commands.pop(cmd))
            break;
        apply(cmd, t, f0, playing);
    }

    // Finished renders: one the audition still waits for, or a keyed pass for a slot that plays
    // its source, starts; any other goes back.
    const std::uint32_t wanted = wantedGeneration.load(std::memory_order_acquire);
    while (freeParked() >= 2) {
        Ready result;
        if (!ready.pop(result))
            break;
        bool accept = result.generation != 0 && result.generation == awaitedGeneration;
        if (!accept && result.generation == wanted && !result.plain)
            for (const Slot& s : slots)
                if (s.active && s.sounding && s.keyed && s.source == result.source)
                    accept = true;
        if (accept)
            start(result, t, f0, playing);
        else
            (void)retire(result.sample);
    }

    // Samples no slot holds any more go back.
    flushParked();
    for (Slot& s : slots)
        if (!s.active && s.sample != nullptr)
            (void)retire(s.sample);

    // Render every active slot, and follow the progress of the one that sounds.
    double framesPerBeat = t.framesPerBeat();
    if (!(framesPerBeat > 0.0) || !std::isfinite(framesPerBeat))
        framesPerBeat = 60.0 * rate.load(std::memory_order_relaxed) / Transport::kDefaultBpm;
    const double beatsPerFrame = 1.0 / framesPerBeat;
    const double b0 = playing ? t.beatAt(f0) : 0.0;
    float newProgress = -1.0f;
    bool any = false;
    for (Slot& s : slots) {
        if (!s.active)
            continue;
        any = renderSlot(s, left, right, n, playing, b0, beatsPerFrame, framesPerBeat) || any;
        if (!s.active || !s.sounding)
            continue;
        if (s.looped) {
            if (s.waiting) {
                newProgress = 0.0f;
            } else {
                const double endBeat = playing ? b0 + n * beatsPerFrame : s.stoppedFrames * beatsPerFrame;
                double phase = std::fmod(endBeat - s.startBeat, s.beats);
                if (phase < 0.0)
                    phase += s.beats;
                newProgress = std::clamp(static_cast<float>(phase / s.beats), 0.0f, 1.0f);
            }
        } else {
            const double frames = static_cast<double>(framesOf(*s.sample));
            newProgress = std::clamp(static_cast<float>(s.position / frames), 0.0f, 1.0f);
        }
    }

    // The progress readout.
    progress.store(newProgress, std::memory_order_relaxed);
    return any;
}

bool Audition::renderSlot(
    Slot& s, float* left, float* right, int n, bool playing, double b0, double beatsPerFrame, double framesPerBeat)
{
    if (s.looped && s.waiting && !s.sounding) {
        // Released before its bar line: it never sounds.
        endSlot(s);
        return false;
    }
    if (s.looped && s.waiting && s.wasPlaying && !playing) {
        // The bar line it waited for will not come while the transport stands: start now,
        // as a loop started on a standing transport does.
        s.waiting = false;
        s.startBeat = 0.0;
        s.stoppedFrames = 0;
        s.lastBeat = 0.0;
        s.wasPlaying = false;
    }
    if (s.looped && !s.waiting && s.wasPlaying != playing) {
        // Keep the loop's phase across a start or a stop of the transport.
        const double into = s.lastBeat - s.startBeat;
        if (!playing) {
            s.stoppedFrames = 0;
            s.startBeat = -into;
        } else {
            s.startBeat = b0 - into;
        }
        s.wasPlaying = playing;
    }

    const SampleData& data = *s.sample;
    const std::int64_t frames = framesOf(data);
    if (frames < 1 || !(s.beats > 0.0 || !s.looped)) {
        endSlot(s);
        return false;
    }
    const float* xl = data.left.data();
    const float* xr = rightOf(data);
    const double frameCount = static_cast<double>(frames);
    if (s.keyed)
        s.step = frameCount / (framesPerBeat * s.beats);
    const double step = s.step;
    const bool bandLimited = step > dsp::kBandLimitedReadThreshold;
    const bool looped = s.looped;

    const auto at = [&](std::int64_t i, float& l, float& r) {
        if (looped) {
            const std::int64_t k = wrapIndex(i, frames);
            l = finiteOrZero(xl[k]);
            r = finiteOrZero(xr[k]);
        } else if (i >= 0 && i < frames) {
            l = finiteOrZero(xl[i]);
            r = finiteOrZero(xr[i]);
        } else {
            l = 0.0f;
            r = 0.0f;
        }
    };
    // Before the start of a one-shot the cubic repeats the first frame.
    const auto atCubic = [&](std::int64_t i, float& l, float& r) { at(!looped && i < 0 ? 0 : i, l, r); };

    bool rendered = false;
    for (int i = 0; i < n; ++i) {
        double position = s.position;
        if (looped) {
            double beat;
            if (playing) {
                beat = i * beatsPerFrame + b0;
            } else {
                beat = static_cast<double>(s.stoppedFrames) * beatsPerFrame;
                ++s.stoppedFrames;
            }
            if (s.waiting) {
                if (beat + 1e-9 < s.startBeat)
                    continue;
                s.waiting = false;
            }
            s.lastBeat = beat;
            double phase = std::fmod(beat - s.startBeat, s.beats);
            if (phase < 0.0)
                phase += s.beats;
            position = frameCount * phase / s.beats;
        }

        float l = 0.0f, r = 0.0f;
        if (!std::isfinite(position)) {
            // Nothing to read.
        } else if (bandLimited) {
            dsp::bandLimitedRead(at, position, step, l, r);
        } else {
            const double whole = std::floor(position);
            const auto k = static_cast<std::int64_t>(whole);
            const auto frac = static_cast<float>(position - whole);
            float l0, r0, l1, r1, l2, r2, l3, r3;
            atCubic(k - 1, l0, r0);
            atCubic(k, l1, r1);
            atCubic(k + 1, l2, r2);
            atCubic(k + 2, l3, r3);
            l = dsp::delay_detail::catmullRom(l0, l1, l2, l3, frac);
            r = dsp::delay_detail::catmullRom(r0, r1, r2, r3, frac);
        }

        float g = s.gain * s.level;
        if (s.fadeInCount < kStartFadeFrames) {
            g *= static_cast<float>(s.fadeInCount) / kStartFadeFrames;
            ++s.fadeInCount;
        }
        if (s.crossfadeLeft > 0) {
            g *= 1.0f - static_cast<float>(s.crossfadeLeft) / kFadeFrames;
            --s.crossfadeLeft;
        }
        // Wild samples or gains may overflow: such a frame is left out rather than heard.
        const float sumL = left[i] + l * g;
        const float sumR = right[i] + r * g;
        if (std::isfinite(sumL) && std::isfinite(sumR)) {
            left[i] = sumL;
            right[i] = sumR;
        }
        rendered = true;

        if (!looped) {
            s.position += step;
            const double remaining = (frameCount - s.position) / step;
            if (!(remaining > kFadeFrames)) {
                const double r1 = std::max(1.0, std::isfinite(remaining) ? remaining : 1.0);
                const auto m = static_cast<std::int32_t>(std::max(1.0, std::ceil(r1)));
                if (!(s.fadeLeft >= 1 && s.fadeLeft <= m)) {
                    s.fadeStep = s.level / static_cast<float>(m);
                    s.fadeLeft = m;
                }
            }
        }
        if (s.fadeLeft > 0) {
            s.level -= s.fadeStep;
            --s.fadeLeft;
            if (s.fadeLeft == 0 || s.level <= 0.0f) {
                endSlot(s);
                break;
            }
        }
    }
    return rendered;
}

// ---------------------------------------------------------------------------------------
// Worker

void Audition::workerLoop()
{
    stretchthread::nameThisThread("jorv-audition");
    setUserInitiatedPriority();

    Job held;
    bool hasHeld = false;
    double seenTempo = 0.0;
    Clock::time_point seenSince = Clock::now();

    std::unique_lock<std::mutex> guard(lock);
    while (running) {
        wake.wait_for(guard, kWorkerSlice, [this] { return hasPending || !running; });
        if (!running)
            break;

        if (hasPending) {
            Job job = std::move(pending);
            pending = Job {};
            hasPending = false;
            guard.unlock();
            held = Job {};
            renderJob(job);
            releaseRetired();
            held = std::move(job);
            hasHeld = true;
            seenTempo = held.tempo;
            seenSince = Clock::now();
            guard.lock();
            continue;
        }

        guard.unlock();
        releaseRetired();
        if (hasHeld && held.generation != wantedGeneration.load(std::memory_order_acquire)) {
            held = Job {};
            hasHeld = false;
        }
        if (hasHeld) {
            // A new project tempo re-renders the loop once it has held for a moment.
            const double now = tempo.load(std::memory_order_relaxed);
            if (usableTempo(now) && now != held.tempo) {
                const Clock::time_point t = Clock::now();
                if (now != seenTempo) {
                    seenTempo = now;
                    seenSince = t;
                } else if (t - seenSince >= kTempoSettle) {
                    held.tempo = now;
                    Job again = held;
                    renderJob(again);
                }
            }
        }
        guard.lock();
    }
}

namespace {

// The keyed pass made of a finished bounce of `source` (its frames moved out), or none when
// the bounce is empty, uneven or too long, or memory runs out.
std::shared_ptr<KeyedPass> keyedPassOf(Bounce& bounce, const Audition::SamplePtr& source, std::uint32_t rate)
{
    if (bounce.left.empty() || bounce.left.size() != bounce.right.size()
        || bounce.left.size() > static_cast<std::size_t>(SampleData::kMaxFrames))
        return nullptr;
    try {
        auto pass = std::make_shared<KeyedPass>();
        pass->name = Audition::kKeyedName;
        pass->left = std::move(bounce.left);
        pass->right = std::move(bounce.right);
        pass->sampleRate = static_cast<float>(rate);
        pass->frames = static_cast<std::int32_t>(pass->left.size());
        float peak = 0.0f;
        for (std::size_t k = 0; k < pass->left.size(); ++k)
            peak = std::max({peak, std::fabs(finiteOrZero(pass->left[k])), std::fabs(finiteOrZero(pass->right[k]))});
        pass->peak = peak;
        pass->source = source;
        return pass;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void Audition::renderJob(Job& job)
{
    const std::uint32_t generation = job.generation;
    const auto stale = [&] {
        return wantedGeneration.load(std::memory_order_acquire) != generation
            || cancelRenders.load(std::memory_order_acquire);
    };
    if (stale() || !playable(job.sample))
        return;

    // Tempo: the job's, else the engine's; wait up to two seconds for the engine to run.
    double bpm = usableTempo(job.tempo) ? job.tempo : tempo.load(std::memory_order_relaxed);
    for (int k = 0; !usableTempo(bpm) && k < kTempoPolls; ++k) {
        if (stale())
            return;
        std::this_thread::sleep_for(kTempoPoll);
        bpm = tempo.load(std::memory_order_relaxed);
    }
    if (!usableTempo(bpm))
        bpm = kFallbackBpm;
    job.tempo = bpm;

    const SampleData& source = *job.sample;
    const double outRate = rate.load(std::memory_order_acquire);
    const double frames = static_cast<double>(framesOf(source));
    const double sourceRate = rateOf(source, outRate);

    // The length in beats: the job's, else the 1, 2, 4, 8 or 16 bars nearest the
    // sample's length at that tempo.
    if (!(job.beats > 0.0) || !std::isfinite(job.beats))
        job.beats = 4.0 * auditionLoopBars(bpm, frames, sourceRate);

    // What to render: the whole sample stretched to those beats at the output rate, at the job's
    // pitch.
    RenderSig sig;
    sig.sample = job.sample.get();
    sig.start = 0;
    sig.end = static_cast<std::int32_t>(frames);
    sig.rate = static_cast<std::uint32_t>(std::lround(outRate));
    sig.params.engine = static_cast<StretchEngine>(stretchEngine);
    sig.params.tempoRatio = (60.0 * outRate / bpm * job.beats) / frames;
    sig.params.pitchRatio = std::pow(2.0, job.semitones / 12.0);
    sig.params.rateRatio = sourceRate / outRate;
    sig.params.sigBlock = kRenderBlock;
    sig.params.sigInterval = kRenderInterval;

    Ready result;
    result.generation = generation;
    result.gain = job.gain;
    result.beats = job.beats;
    result.source = job.sample.get();
    result.plain = true;

    // Render; a finished bounce becomes the keyed pass.
    if (bounceFits(sig)) {
        std::unique_ptr<Bounce> bounce;
        try {
            bounce = renderer(sig, job.sample, &wantedGeneration, generation, &cancelRenders);
        } catch (const std::exception&) {
            bounce.reset();
        }
        if (bounce == nullptr && stale())
            return; // cancelled: no result
        if (bounce != nullptr) {
            if (std::shared_ptr<KeyedPass> pass = keyedPassOf(*bounce, job.sample, sig.rate)) {
                result.sample = std::move(pass);
                result.plain = false;
            }
        }
    }

    // No keyed pass: the source itself, as a grid loop.
    if (result.plain)
        result.sample = job.sample;

    // A full ring drops the result here, on this thread.
    (void)ready.push(std::move(result));
}

} // namespace jorv
