// Sample preview outside every player: a library sample played once, as a loop locked to
// the bar grid, or "in key" (pitch-shifted and fitted to the project tempo by an offline
// render on a worker thread of its own).
//
// Threads:
// - Message thread: play, playInKey, stop and releaseRetired. They post commands and take
//   back what the audio thread has finished with; they never wait for the audio thread.
// - Audio thread (the engine's block loop): render and isBusy. It owns the slots, takes
//   commands and finished renders through bounded lock-free rings, and never allocates,
//   locks or frees: every sample it lets go of leaves through `retired` (or waits in a
//   parked cell, or in its slot, until a later block can hand it back).
// - Worker thread (started by the first playInKey, joined by the destructor): renders in-key
//   passes and also releases what waits in `retired`.
// - prepare and the destructor run while no block is rendered.
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "jorv/state/engine/SpscRing.h"
#include "jorv/state/stretch/Bounce.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace jorv {

struct Transport;

// A finished in-key render. It keeps its source alive, so a keyed slot can always be told
// apart by the source's identity while it plays.
struct KeyedPass : SampleData {
    std::shared_ptr<const SampleData> source;
};

// The loop length of a grid-locked preview: the one of 1, 2, 4, 8 and 16 bars nearest to
// the sample's own length at `tempo` on a logarithmic scale (a tie keeps the shorter).
// Lengths that are not positive numbers give 1 bar.
int auditionLoopBars(double tempo, double frames, double sampleRate);

class Audition {
public:
    using SamplePtr = std::shared_ptr<const SampleData>;

    static constexpr int kSlots = 3;
    static constexpr int kParked = 4;
    static constexpr int kStartFadeFrames = 24;
    static constexpr int kFadeFrames = 240;
    static constexpr int kMinSemitones = -24;
    static constexpr int kMaxSemitones = 24;
    static constexpr double kFallbackBpm = 120.0;
    static constexpr const char* kKeyedName = "audition in key";

    enum Kind : std::int32_t { Once = 0, Loop = 1, Stop = 2, InKey = 3 };

    // Message thread to audio thread.
    struct Cmd {
        std::int32_t kind = Stop;
        SamplePtr sample; // empty for Stop and InKey
        float gain = 1.0f; // linear
        const SampleData* source = nullptr; // InKey: the sample being rendered, identity only
        std::uint32_t generation = 0; // InKey: the request it answers
    };

    // One in-key render request for the worker.
    struct Job {
        SamplePtr sample;
        std::uint32_t generation = 0;
        float gain = 1.0f;
        std::int32_t semitones = 0; // -24 ... 24
        double beats = 0.0; // loop length to fit; 0 lets the worker choose it
        double tempo = 0.0; // the tempo it was rendered for; 0 the current one
    };

    // A finished render, worker to audio thread.
    struct Ready {
        SamplePtr sample; // the keyed pass, or the source itself when `plain`
        std::uint32_t generation = 0;
        float gain = 1.0f;
        double beats = 0.0;
        bool plain = false; // no keyed render could be made
        const SampleData* source = nullptr; // what it was rendered from, identity only
    };

    // One preview voice; audio thread only.
    struct Slot {
        SamplePtr sample;
        bool active = false; // in use
        bool sounding = false; // not released (a released slot is fading out)
        bool looped = false;
        float gain = 1.0f;
        double position = 0.0; // one-shots: read position in source frames
        double step = 1.0; // source frames per output frame
        std::int32_t fadeInCount = 0; // 0 ... 24
        float level = 1.0f;
        float fadeStep = 0.0f;
        std::int32_t fadeLeft = 0;
        bool waiting = false; // the loop has not reached its start beat yet
        double startBeat = 0.0; // the beat at which the loop's first frame plays
        double beats = 0.0; // loop length in beats
        std::int64_t stoppedFrames = 0; // frames counted while the transport stands
        bool wasPlaying = false;
        double lastBeat = 0.0; // beat of the last frame rendered
        bool keyed = false; // an in-key render
        const SampleData* source = nullptr; // what a keyed render was made from
        std::int32_t crossfadeLeft = 0; // frames left of a 240-frame cross-fade-in
    };

    // The offline renderer of in-key passes (renderBounce by default; tests hand in their
    // own). Called on the worker thread only.
    using Renderer = std::function<std::unique_ptr<Bounce>(const RenderSig&, const SamplePtr&,
        const std::atomic<std::uint32_t>* generation, std::uint32_t expected, const std::atomic<bool>* cancel)>;

    Audition();
    explicit Audition(Renderer renderer);
    ~Audition();
    Audition(const Audition&) = delete;
    Audition& operator=(const Audition&) = delete;

    // Message thread. Gains are in dB (the browser passes -6). An empty sample, or one with
    // no frame, stops instead. A full command ring drops the request.
    void play(SamplePtr sample, float gainDb, bool loop);
    void playInKey(SamplePtr sample, float gainDb, int semitones);
    void stop();
    // Releases every sample the audio thread has handed back (the browser's poll calls it
    // too, so nothing lingers between requests).
    void releaseRetired();

    // While no block runs: takes the rate and forgets everything in flight.
    void prepare(double rate);

    // Audio thread: adds the preview into left/right (never clears them); true when any
    // slot rendered at least one frame.
    bool render(const Transport& transport, float* left, float* right, int frames);

    // Audio thread: a preview plays or fades, one is being prepared, or a ring or parked
    // cell holds something the next render must take or hand back.
    bool isBusy() const;

    // True once the worker thread runs (from the first playInKey until destruction).
    bool hasWorker() const;

    SpscRing<Cmd, 8> commands;
    SpscRing<SamplePtr, 16> retired;
    std::array<SamplePtr, kParked> parked {}; // kept packed at the front
    std::array<Slot, kSlots> slots {};
    std::atomic<float> progress {-1.0f}; // play position of the last sounding slot, 0 ... 1; -1 none
    std::atomic<double> rate {48000.0}; // output sample rate
    SpscRing<Ready, 4> ready;
    std::atomic<std::uint32_t> wantedGeneration {0}; // newest request; older work is stale
    std::atomic<double> tempo {0.0}; // the transport's BPM, stored by the engine every block
    std::uint32_t awaitedGeneration = 0; // audio thread: the in-key result it waits for, 0 none
    const std::int32_t stretchEngine = 3; // the spectral engine, for every in-key render
    std::atomic<std::uint32_t> nextGeneration {0};

private:
    // Message thread.
    std::uint32_t advanceGeneration();
    void post(Cmd&& cmd);
    bool ensureWorker();

    // Audio thread.
    void apply(Cmd& cmd, const Transport& transport, std::int64_t f0, bool playing);
    void start(Ready& result, const Transport& transport, std::int64_t f0, bool playing);
    void startPlain(
        SamplePtr& sample, float gain, bool looped, const Transport& transport, std::int64_t f0, bool playing);
    int chooseSlot();
    bool retire(SamplePtr& sample);
    int retireSpace() const;
    int freeParked() const;
    void flushParked();
    void endSlot(Slot& slot);
    bool renderSlot(Slot& slot, float* left, float* right, int n, bool playing, double b0, double beatsPerFrame,
        double framesPerBeat);

    // Worker thread.
    void workerLoop();
    void renderJob(Job& job);

    Renderer renderer;
    std::mutex retireLock; // one consumer of `retired` at a time (message thread or worker)
    std::atomic<bool> cancelRenders {false};

    mutable std::mutex lock; // guards the fields below
    std::condition_variable wake;
    std::thread worker;
    Job pending;
    bool hasPending = false;
    bool running = false;
};

} // namespace jorv
