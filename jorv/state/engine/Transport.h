// The musical clock shared by the audio thread and every other thread: sample rate, play
// position in frames, play flag and a tempo map that turns frames into beats and bars.
//
// Threads:
// - setBpm, setPlaying and setPositionFromHost may be called from any thread; tempo and
//   start requests only land at the next beginBlock, so nothing moves inside a block.
// - beginBlock, applyBpm, gridCrossings and advance run on the audio thread (or the thread
//   of an offline bounce that drives its own transport). prepare runs while no block runs.
// - Every query may be called from any thread. The tempo map is written only by the block
//   thread and prepare, under a sequence counter; queries from other threads read a
//   consistent map by retrying when a write overlapped them.
//
// Play state: `playing` is the requested state and reads true as soon as setPlaying(true)
// returns. The state of the current block is `blockPlaying`, latched by beginBlock together
// with the rewinds of a start (position 0, map reset, origin 0, generation + 1). Code that
// renders a block must follow `blockPlaying` (or playingThisBlock()), not `playing`: a start
// that arrives mid-block then sounds from frame 0 of the next block instead of from wherever
// the late advance would have put it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace jorv {

struct TempoSegment {
    std::int64_t startFrame = 0;
    double startBeat = 0.0;
    double bpm = 124.0;
};

// One beat boundary inside a block.
struct GridEvent {
    std::int32_t frameOffset = 0; // frames from the block start
    std::int64_t beat = 0; // whole-beat index
    std::int64_t bar = 0; // floor(beat / 4)
    bool downbeat = false; // beat & 3 == 0
};

struct Transport {
    static constexpr int kMaxSegments = 512;
    static constexpr double kDefaultBpm = 124.0;
    static constexpr double kMinBpm = 40.0;
    static constexpr double kMaxBpm = 300.0;
    static constexpr double kDefaultSampleRate = 48000.0;
    static constexpr int kBeatsPerBar = 4;

    // A tempo segment stored as relaxed atomics so that a reader racing the writer never
    // performs a data race; consistency comes from `mapVersion`.
    struct SegmentSlot {
        std::atomic<std::int64_t> startFrame {0};
        std::atomic<double> startBeat {0.0};
        std::atomic<double> bpm {kDefaultBpm};

        TempoSegment load() const
        {
            return {startFrame.load(std::memory_order_relaxed), startBeat.load(std::memory_order_relaxed),
                bpm.load(std::memory_order_relaxed)};
        }
        void store(const TempoSegment& s)
        {
            startFrame.store(s.startFrame, std::memory_order_relaxed);
            startBeat.store(s.startBeat, std::memory_order_relaxed);
            bpm.store(s.bpm, std::memory_order_relaxed);
        }
    };

    std::atomic<double> sampleRate {kDefaultSampleRate}; // set by prepare
    std::atomic<std::int64_t> position {0}; // frame at the start of the current block
    std::atomic<bool> playing {false}; // requested play state
    std::atomic<std::int64_t> playOrigin {0}; // frame at which the current run of play began
    std::atomic<std::int32_t> playGeneration {0}; // + 1 at every start
    std::array<SegmentSlot, kMaxSegments> segments {}; // the tempo map, oldest first
    std::atomic<std::int32_t> segmentCount {1}; // 1 to 512
    std::atomic<double> pendingBpm {0.0}; // requested tempo for the next block; 0 none

    std::atomic<bool> blockPlaying {false}; // play state of the current block, latched by beginBlock
    std::atomic<std::uint32_t> mapVersion {0}; // odd while the map is being written
    std::atomic<std::uint32_t> startRequests {0}; // starts asked for by setPlaying
    std::uint32_t startsApplied = 0; // starts beginBlock has carried out (block thread only)
    std::mutex playLock; // serialises setPlaying callers; the audio thread never takes it

    // Sets the rate (0 or less, or not finite: 48000), rewinds the position, the origin and
    // the map to one segment at segment 0's tempo. Leaves the play flag, the generation and
    // a pending tempo alone.
    void prepare(double rate);

    double bpm() const; // newest segment's tempo
    void setBpm(double bpm); // clamped to 40-300; NaN is ignored
    void setPlaying(bool play);
    void beginBlock();
    void applyBpm(double bpm);
    void advance(int frames);
    void setPositionFromHost(std::int64_t frame);
    bool playingThisBlock() const { return blockPlaying.load(std::memory_order_relaxed); }

    double beatAt(std::int64_t frame) const;
    std::int64_t barAt(std::int64_t frame) const;
    std::int64_t frameAtBeat(double beat) const;
    std::int64_t frameAtBar(std::int64_t bar) const;
    std::int64_t barAtOrAfter(std::int64_t frame) const;
    double framesPerBeat() const;
    double framesPerBar() const;
    int gridCrossings(std::int64_t start, int frames, GridEvent* out, int maxEvents) const;

    // A consistent copy of one segment (index clamped to the map) and of the whole map.
    TempoSegment segment(int index) const;
    int copyTempoMap(TempoSegment* out, int maxSegments) const;

private:
    void beginMapWrite();
    void endMapWrite();
    void resetMap(double bpm);
};

} // namespace jorv
