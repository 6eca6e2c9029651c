// The whole-song deck of a loop player: plays a song locked to the master's bars through two
// crossfaded stretcher lanes, with cues, hot cues, loops, jumps, seeks and stems.
//
// Every change of song position or stretch set-up is an entry: the silent lane is started on
// a fresh stretcher so that its output reaches the planned song position exactly at the
// planned frame, and the two lanes are crossfaded over the 10 ms before it.
//
// Threads: after prepare() only the audio thread touches a deck. Songs, commands, stem sets
// and stretchers arrive through the player's rings; what the deck is done with goes back
// through the retire rings (the deck frees nothing on the audio thread but a parked load that
// a newer one replaces and a displaced stretcher when all parking slots are taken).
#pragma once

#include "jorv/state/engine/PlayerState.h"
#include "jorv/stems/StemMix.h"
#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/track/DeckTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace jorv {
struct Transport;
} // namespace jorv

namespace jorv::stems {
struct StemSet;
}

namespace jorv::track {

// How lane time maps to song frames over one stretch of a lane.
struct SrcMap {
    bool looped = false;
    double offset = 0.0; // unlooped source frame = lane time - offset
    double loopFrom = 0.0; // lane time at which looping starts
    double loopSrc = 0.0; // song frame of the loop's start
    double loopLen = 1.0; // loop length in song frames
    double loopBeat = 0.0; // the loop's start and length in song beats (display, resizing)
    double loopBeats = 0.0;
    bool exiting = false; // a loop exit is in progress
    double exitAt = 0.0; // lane time at which the exited loop's last pass ends
};

struct Segment : SrcMap {
    double start = -1e300; // lane time from which the segment applies
    bool crossfade = false; // crossfade from the previous segment over the seam fade
};

enum class LoopOp : std::uint8_t { In = 0, Half = 1, Double = 2, Exit = 3 };

class TrackDeck {
public:
    static constexpr int kRingFrames = 16384;
    static constexpr int kFeedFrames = 4096;
    static constexpr int kMaxSegments = 8;
    static constexpr int kParking = 4;
    static constexpr int kMaxDeferredLoops = 4;
    static constexpr int kMaxFeedRounds = 32;

    using StretcherFactory = std::unique_ptr<IStretcher> (*)(unsigned rate, const StretchParams& params);

    struct Lane {
        std::unique_ptr<IStretcher> stretcher;
        std::int64_t feedPos = 0; // next lane-time frame to feed
        double rate = 1.0; // speed relative to the song
        bool active = false;
        double playPos = 0.0; // lane time heard now
        std::vector<float> ringL, ringR;
        int ringRead = 0;
        int ringFill = 0;
        int skip = 0; // output frames still to discard
        std::array<Segment, kMaxSegments> segments {};
        int segmentCount = 1;
        int stemMask = 0;
        stems::StemMix stemMix;
        bool stemReset = true;

        const Segment& newest() const { return segments[static_cast<std::size_t>(segmentCount - 1)]; }
    };

    enum EntryKind : std::uint8_t {
        kStart = 0,
        kJump = 1,
        kMoveBars = 2,
        kReanchor = 3,
        kEdit = 4,
        kRelock = 5,
        kCorrect = 6,
        kSeek = 7,
        kStems = 8,
    };

    struct Entry {
        bool pending = false;
        bool armed = false;
        std::uint8_t kind = kStart;
        bool atBeat = false;
        double entryBeat = 0.0;
        std::int64_t entryFrame = 0;
        double step = 4.0;
        bool immediate = false;
        bool hasGrid = false;
        DeckGrid entryGrid;
        double requestBeat = 0.0;
        double srcBeat = 0.0;
        double srcFrame = 0.0;
        std::int32_t bar = kNoBar;
        std::int32_t bars = 0;
        SrcMap entryMap;
        // What a start was asked for, so that it can be planned again without drifting.
        double askBeat = 0.0;
        std::int64_t askFrame = 0;
        bool preview = false; // planned by planPreview rather than planStart
        std::int64_t armFrame = 0;
    };

    struct DeferredLoop {
        LoopOp op = LoopOp::In;
        double value = 0.0;
        double origin = 0.0;
    };

    TrackDeck();
    ~TrackDeck();
    TrackDeck(const TrackDeck&) = delete;
    TrackDeck& operator=(const TrackDeck&) = delete;

    // Rate 0 or less: 48000; block limit at least 1. Allocates: only while no block runs.
    void prepare(double rate, int maxBlock);
    // The engine's allowance of immediate spectral entries, shared by all its decks and set to
    // 1 at the start of every engine block.
    void setStartCounter(std::int32_t* counter) { entryTokens = counter != nullptr ? counter : &ownTokens; }

    // Zeroes and renders min(frames, block limit) frames; with `events` the deck also takes
    // the player's play and stop events.
    void process(PlayerState& state, const Transport& transport, float* left, float* right, int frames, bool events);
    // The player leaves TRACK mode: a sounding or playing deck stops with its 5 ms fade.
    void handOver();
    bool isSounding() const { return lanes[0].active || lanes[1].active || stopping; }
    bool busy(const PlayerState& state) const;
    bool hasSong() const { return song != nullptr; }
    // How far ahead of a bar the deck must be told to start on it: its planning lead.
    std::int32_t latencyFrames() const { return lead; }

    // Blocks in which a lane that should have sounded ran short of stretcher output.
    std::int64_t droppedBlocks() const { return dropped.load(std::memory_order_relaxed); }

    // --- rendering (DeckRender.cpp) ---
    void readFrame(const SrcMap& map, double t, float& left, float& right, const stems::StemGains* gains) const;
    void pushSegment(Lane& lane, const SrcMap& map, double start, bool crossfade);
    double realAt(const Lane& lane, double t) const;

    // --- state, public so that tests and the offline bounce can look inside ---
    StretcherFactory factory = nullptr; // null: makeStretcher
    double sampleRate = 48000.0;
    int blockLimit = 512;
    int fade10 = 480;
    int fade5 = 240;
    std::int32_t lead = 8192;
    std::int64_t blockStart = 0;
    int blockLen = 0;

    std::vector<float> feedL, feedR; // source frames on their way into a stretcher; priming scratch
    std::array<std::vector<float>, 4> blockBuffers; // lane 0 left/right, lane 1 left/right

    std::array<Lane, 2> lanes;
    int sounding = 0; // index of the sounding lane; the other is the entry lane
    std::unique_ptr<IStretcher> spare;
    bool spareFits = false; // the spare's key is the song's current key
    std::array<std::unique_ptr<IStretcher>, kParking> parking;

    std::unique_ptr<DeckLoad> current, parked, overflowLoad;
    const SampleData* song = nullptr;
    std::shared_ptr<const stems::StemSet> activeStems, pendingStems, overflowStems;
    int stemChoice = 0; // the player's mask as last seen
    double trackRate = 48000.0;
    DeckGrid grid;
    double homeBeat = 0.0;
    double homeSec = 0.0;
    double seamFade = 480.0;

    bool cueSet = false;
    bool cueInBeatMode = true;
    double cueBeat = 0.0;
    double cueSec = 0.0;
    double cueLoopBeats = 0.0;
    bool cueHeld = false;
    bool loopArmed = false;
    double armedLoopBeat = 0.0;
    double armedLoopBeats = 0.0;
    std::int32_t quantize = 0;
    std::int32_t hotCueWaiting = kNoBar;

    bool playing = false;
    bool stopping = false;
    int stopCount = 0;
    bool restartArmed = false;
    double restartBeat = 0.0;
    bool startAfterLoad = false;
    bool unloadPending = false;
    int phase = 0; // 0 no song, 1 loaded, 2 free, 3 gliding, 4 locked
    bool locked = false;
    double anchorBeat = 0.0;
    double anchorSrcBeat = 0.0;
    std::int64_t glideStart = 0;
    double glideLen = 1.0;
    double glideFrom = 1.0;
    bool glideDone = true;
    bool relockWanted = false;
    std::int64_t relockFrame = 0;
    std::int32_t* entryTokens = nullptr;
    std::int32_t ownTokens = 1;
    const IStretcher* lastStretcher = nullptr;
    int lastLatency = 0;

    Entry entry;
    bool deferredGridSet = false;
    DeckGrid deferredGrid;
    std::array<DeferredLoop, kMaxDeferredLoops> deferredLoops {};
    int deferredLoopCount = 0;
    std::int32_t deferredBar = kNoBar;
    std::int32_t deferredBars = 0;
    bool deferredSeekSet = false;
    double deferredSeek = 0.0;

    std::atomic<std::int64_t> dropped {0};

private:
    // Hand-off (TrackDeck.cpp)
    void retryParked(PlayerState& s);
    void takeLoad(PlayerState& s, const Transport& t);
    void adopt(PlayerState& s, std::unique_ptr<DeckLoad> load);
    bool retireMedia(PlayerState& s);
    bool retireStems(PlayerState& s, std::shared_ptr<const stems::StemSet>& set);
    // Hands a stretcher back (ring, else a parking slot); false leaves it with the caller.
    bool retireStretcher(PlayerState& s, std::unique_ptr<IStretcher>& stretcher);
    bool parkingFree() const;
    void publish(PlayerState& s, const Transport& t);

    // Rendering (DeckRender.cpp)
    void syncStems(PlayerState& s);
    void topUpSpare(PlayerState& s);
    void stemMaskStep(PlayerState& s, const Transport& t);
    void writeWanted();
    void writeStemState(PlayerState& s);
    void renderAndMix(PlayerState& s, const Transport& t, float* left, float* right);
    bool renderLane(PlayerState& s, Lane& lane, float* outL, float* outR, int n);
    bool feedStems(Lane& lane, int n);
    void produce(Lane& lane, int n, bool withGains);
    void topUpRing(Lane& lane);
    void dropSkip(Lane& lane);
    void emptyLane(Lane& lane);
    StretchParams laneParams(const PlayerState& s, double rate) const;
    const stems::StemSet* songStems() const;

    // Entries, start, stop, tempo (DeckEntry.cpp)
    void event(const VoiceEvent& e, PlayerState& s, const Transport& t);
    void stop();
    // Stops playing and fades out what sounds, leaving a start armed for the next bar as it was.
    void stopSounding();
    void finishStop(PlayerState& s, const Transport& t);
    void clearEntry();
    void clearDeferred();
    void runPlans(PlayerState& s, const Transport& t);
    void planStart(const Transport& t, double startBeat, std::int64_t frame);
    void planEdit(const Transport& t, const DeckGrid& g);
    void planReanchor(const Transport& t);
    void planStemEntry(const Transport& t);
    void planAtFrame(std::uint8_t kind, std::int64_t frame);
    void correct(const Transport& t);
    void relock(const Transport& t);
    void beginGlide(const Transport& t);
    void place(const Transport& t);
    void pushEntry(const Transport& t);
    void startEntry(PlayerState& s, const Transport& t);
    void arm(PlayerState& s, std::int64_t e, int latency, bool spectralNow, double rate);
    void land(PlayerState& s, const Transport& t);
    void replayDeferred(const Transport& t);
    void gridCommand(const DeckGrid& g, const Transport& t);
    std::int64_t entryFrameOf(const Transport& t) const;
    double beatAhead(const Transport& t) const; // master beat at now + lead + block length
    double followRatio(const Transport& t, const DeckGrid& g) const;

    // Loops (DeckLoop.cpp)
    void loopCommand(LoopOp op, double value, const Transport& t, double origin);
    void armLoop(LoopOp op, double value);
    void loopOnLane(Lane& lane, LoopOp op, double value, double origin);
    void setLoopLength(Lane& lane, double beats);
    double feedEdge(const Lane& lane) const;
    SrcMap loopMap(double startBeat, double beats) const;
    void deferLoop(LoopOp op, double value, double origin);

    // Cue, hot cues, jumps, seeks (DeckCue.cpp)
    void command(const DeckCommand& c, PlayerState& s, const Transport& t);
    void cuePress(PlayerState& s, const Transport& t);
    void cueRelease(PlayerState& s);
    void homeToCue();
    void moveHome(int bars);
    void jumpCommand(const DeckCommand& c, PlayerState& s, const Transport& t);
    void jumpBarsCommand(int n, const Transport& t);
    void seekCommand(double seconds, PlayerState& s, const Transport& t);
    std::uint8_t cueStartFromStop(PlayerState& s, const Transport& t, int bar);
    void planPreview(const Transport& t);
    void planJump(const Transport& t, int bar);
    void planJumpBars(const Transport& t, int bars);
    void planSeek(double seconds, const Transport& t);
    void placeJumpBars(const Transport& t, std::int64_t entryFrame, double entryMasterBeat);
    void planQuantised(const Transport& t, std::uint8_t kind);

public:
    // A grid that cannot be computed with (not finite, absurd tempo) is no grid at all.
    static DeckGrid usableGrid(DeckGrid g);

    // Song arithmetic (grid helpers, all in double so hostile bars cannot overflow).
    bool gridded() const { return grid.bpm > 0.0; }
    double spb(const DeckGrid& g) const { return 60.0 / g.bpm; }
    double songFrameOfBeat(double beat, const DeckGrid& g) const
    {
        return (beat * spb(g) + g.firstDownbeatSec) * trackRate;
    }
    double beatOfSongFrame(double frame, const DeckGrid& g) const
    {
        return (frame / trackRate - g.firstDownbeatSec) / spb(g);
    }
    double cueInBeats() const;
    double cueInSeconds() const;
    int clampBar(std::int64_t bar) const;
    double songBeats() const;
    int songFrames() const;
};

} // namespace jorv::track
