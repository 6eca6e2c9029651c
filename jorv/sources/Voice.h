// The sample voice of a loop, one-shot or slice player.
//
// The voice never reads its sample straight into the output: it feeds the sample (or a mix
// of its stems) through a time-stretcher, collects what the stretcher gives into an output
// ring, and renders from the ring with fades, a captured tail and the velocity gain. A
// steady loop can instead play a pre-rendered bounce of its whole pass, crossfaded in on a
// bar line and kept on the bar grid.
//
// A started loop carries an anchor beat, the beat at which its first frame sounds. Its phase
// at any frame is the output frames since the anchor taken modulo the loop's length in output
// frames (the span's source frames over the stretcher's source frames per output frame).
// Starting, relocating and going live all put the read position at that phase plus the
// stretcher's latency, so the output lines up with the grid; every block the voice measures
// the live stretcher's drift and corrects it.
//
// Threads: everything but the constructor, prepare and the destructor runs on the audio
// thread (or an offline bounce's thread) and never allocates, locks or frees. Objects the
// voice is done with leave through the player's retire rings; when a ring is full the object
// is parked in the voice and pushed again in a later block. Stretchers are built only in
// prepare; afterwards new ones come primed from the stretch pool. A voice that needs a
// stretcher of another kind and has none at hand keeps playing the one it has (its resampler
// when it is the one in use) and counts every such block as dropped until the pool delivers.
//
// Dropped blocks: a block counts when the voice played with a stand-in stretcher, or had to
// output silence for at least one frame because its source could not supply frames (no
// stretcher, a sample with no frames, or a stretcher that gave nothing for 32 feeds).
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "jorv/stems/StemMix.h"
#include "jorv/state/stretch/Bounce.h"
#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/stretch/StretchParams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv {

struct PlayerState;
struct SliceSet;
struct Transport;
struct VoiceEvent;

namespace stems {
struct StemSet;
}

class Voice {
public:
    using SamplePtr = std::shared_ptr<const SampleData>;
    using StemSetPtr = std::shared_ptr<const stems::StemSet>;
    using StretcherPtr = std::unique_ptr<IStretcher>;
    using BouncePtr = std::unique_ptr<Bounce>;
    // Builds a stretcher for an output rate and settings; used by prepare only.
    using StretcherFactory = StretcherPtr (*)(unsigned rate, const StretchParams& params);

    static constexpr int kFadeInFrames = 24;
    static constexpr int kStopFadeFrames = 240;
    static constexpr int kTailFrames = 240;
    static constexpr int kFeedFrames = 4096;
    static constexpr int kRingFrames = 16384;
    static constexpr std::int32_t kProducedCap = 1 << 20;
    static constexpr int kMaxFeedsPerSegment = 32;
    static constexpr int kForcedFadeBlock = 15; // the 16th busy block forces the fade-out
    static constexpr int kNudgeFrames = 96;
    static constexpr int kBounceJumpFrames = 16;
    static constexpr int kTopUpFeeds = 8;
    static constexpr int kFadeTopUpFeeds = 4;

    Voice();
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // The factory prepare builds stretchers with; the program's own unless a caller (a test)
    // sets another before prepare.
    StretcherFactory factory;

    // ---- Interface ----

    // While no block runs: rate (0 or less, or not finite: 48000) and block limit (at least 1).
    // Sizes every buffer and builds the three stretchers (a spare resampler among them, so
    // the voice can always fall back to resampling without building anything later).
    // `player` is the index of the player the voice plays for (-1 for none): its spectral
    // stretchers run their heavy work on other blocks than other players' do.
    void prepare(double rate, int maxBlock, int player = -1);
    // Replaces the contents of left/right with one block. With takeEvents the voice drains
    // the player's event ring, applying each event at its frame.
    void processBlock(
        PlayerState& state, const Transport& transport, float* left, float* right, int frames, bool takeEvents);
    // A sample staged by a scene landing: it waits in pendingSample until the voice is idle.
    // False (the sample stays with the caller) when the replaced pending sample found the
    // retire ring full.
    bool stageSample(PlayerState& state, SamplePtr&& incoming);
    // Fade-out over max(1, frames) frames.
    void startFadeOut(int frames);
    // Brings the stretch settings and the stretcher in line with the player and the transport
    // (every block, and before a launch).
    void syncStretcher(PlayerState& state, const Transport& transport);

    // Playing, or output still to come from the ring or the tail.
    bool busy() const { return playing || ringCount > 0 || tailPos < tailSize; }
    std::int64_t droppedBlocks() const { return dropped.load(std::memory_order_relaxed); }

    // ---- Block steps (audio thread) ----

    void syncSample(PlayerState& state);
    void applySpan(const PlayerState& state);
    void applyEvent(PlayerState& state, const Transport& transport, const VoiceEvent& event);
    // applyEvent's steps: a launch (restartAt, then startOnBounce or startLive), a trigger and
    // a note-off.
    void restartAt(PlayerState& state, const Transport& transport, const VoiceEvent& event);
    void startOnBounce(const Transport& transport, std::int64_t now);
    void startLive(PlayerState& state, const Transport& transport, std::int64_t now);
    void armTrigger(PlayerState& state, const VoiceEvent& event);
    void noteOff(PlayerState& state, const VoiceEvent& event);
    void fireTrigger(PlayerState& state, int start);
    void relocate(PlayerState& state, const Transport& transport);
    void reanchor(PlayerState& state, const Transport& transport);
    int readHeadFor(int frame) const;

    bool feedAndCollect();
    void renderSegment(float* left, float* right, int frames);
    void captureTail();

    bool trySwapFresh(PlayerState& state, const StretchKey& wanted);
    void freshPipeline(PlayerState& state);
    void dropPipeline();

    void syncBounce(PlayerState& state, const Transport& transport, int frames);
    bool retireBounce(PlayerState& state, BouncePtr& b);
    void goLive(PlayerState& state, const Transport& transport);
    void startBounceFade(int direction);
    void mixBounce(float& left, float& right);
    double anchoredBounceK(const Transport& transport, std::int64_t frame) const;
    void captureMixedTail();

    void syncStems(PlayerState& state);
    bool retireStems(PlayerState& state, StemSetPtr& set);
    bool stemRead(int from, int to, bool wrap, double sampleRate);
    void stemFrame(int frame, float& left, float& right) const;

    // ---- Helpers ----

    // Frames of the sample that can be read: its frame count, cut to what both channels hold.
    std::int32_t usableFrames() const;
    // The stretch settings for this block from the player, the tempo and the trigger's pitch.
    void computeParams(const PlayerState& state, const Transport& transport);
    // Makes the stretcher of a slot active (applyRuntime, reset, counters cleared) when it is not.
    void switchToSlot(int slot);
    // Empties the output ring and the drop and production counters.
    void clearCounters();
    // The live pipeline is not heard: the bounce carries the sound alone.
    bool bounceFullyIn() const { return xfadePos >= xfadeLength && xfadeDir == 0 && liveCountdown == 0; }
    bool bounceAudible() const { return xfadePos > 0 || liveCountdown > 0 || xfadeDir != 0; }
    bool bounceEligible(const PlayerState& state) const;
    RenderSig currentSig() const;
    void resetBounceState();
    // A 24-frame fade-in that begins once `hold` output frames (the stretcher's own silence)
    // have passed.
    void startFadeIn(int hold);
    // Output frames from the loop's anchor to a frame: exact frame arithmetic while the tempo
    // has not changed in between, beats otherwise.
    double framesSinceAnchor(const Transport& transport, std::int64_t frame) const;
    // The loop's phase at a frame as a source offset into the span, or -1 when the span, the
    // stretcher or the ratio gives no phase.
    double loopOffsetAt(const Transport& transport, std::int64_t frame) const;
    // The source frame leaving the voice now (what the listener hears next).
    double leavingFrame() const;
    int activeLatency() const;
    bool retireStretcher(PlayerState& state, StretcherPtr& s);
    bool retireSample(PlayerState& state, SamplePtr& s);
    // Tops the ring up to `want` frames with at most `feeds` feeds while the live pipeline is
    // audible.
    void topUp(int want, int feeds);
    // A running envelope value without advancing it (the value `ahead` frames from now).
    float envelopeAhead(int ahead) const;
    void stopPlaying();
    void appendToRing(const float* left, const float* right, int frames);

    // ---- State (the engine reads several of these directly) ----

    SamplePtr sample;
    SamplePtr pendingSample;
    SamplePtr parkedSample; // a finished sample waiting for room in the retire ring
    StemSetPtr stems;
    StemSetPtr pendingStems;
    StemSetPtr parkedStems;
    stems::StemMix stemMix;
    std::int32_t stemSelection = 0;
    bool snapStemMix = false;
    std::int32_t waitBlocks = 0;
    bool forcedOut = false;
    StretcherPtr primary;
    StretcherPtr secondary;
    StretcherPtr spare;
    IStretcher* active = nullptr;
    std::uint8_t activeSlot = 0;
    std::uint8_t nextSlot = 0;
    StretchParams params;
    StretchKey key;
    double outputRate = 48000.0;
    std::int32_t maxBlock = 512;
    bool playing = false;
    bool isLoop = false;
    std::int32_t readPos = 0;
    double anchorBeat = 0.0;
    bool synced = false; // started by a start event, following the transport
    std::int32_t spanStart = 0;
    std::int32_t spanEnd = 1;
    bool flushing = false;
    std::int32_t flushFrames = 0;
    std::int32_t flushRemaining = 0; // output frames of real sound left once the flush began
    std::int32_t producedFrames = 0;
    std::int32_t triggerFrame = -1;
    float triggerPitch = 0.0f;
    float triggerVelocity = 1.0f;
    std::int32_t triggerSliceEnd = -1;
    std::int32_t triggerSliceIndex = -1;
    bool triggerWantsFresh = false;
    std::int32_t triggerLead = 0;
    std::int32_t dropFrames = 0;
    std::int32_t latchedLength = 0;
    bool lengthLatched = false;
    double exactLoopFrames = 0.0;
    std::int32_t seamFadeAt = -1;
    std::int32_t seamFadeFrames = 0;
    StretcherPtr parkedStretcher;
    float pitchOffset = 0.0f;
    std::int32_t sliceIndex = -1;
    std::int32_t sliceEnd = -1;
    std::int32_t sliceStart = -1;
    const SliceSet* slices = nullptr; // set by the engine in slice mode, null otherwise
    std::int32_t sustainStart = -1;
    std::int32_t sustainEnd = -1;
    std::int32_t sustainXfade = 0;
    bool held = false;
    bool inSustainWrap = false;
    float seamOffsetLeft = 0.0f;
    float seamOffsetRight = 0.0f;
    std::int32_t seamLeft = 0;
    std::int32_t seamLength = 0;
    bool gateOn = false;
    float gain = 1.0f;
    bool triggeredNote = false;
    bool finishLoop = false;
    std::int32_t fadeOutLeft = 0;
    std::int32_t fadeOutLength = 0;
    std::int32_t fadeInLeft = 0;
    std::int32_t fadeInLength = 0;
    std::int32_t fadeInHold = 0; // silent frames before a fade-in begins
    std::vector<float> tailLeft, tailRight;
    std::vector<float> spareTailLeft, spareTailRight;
    std::int32_t tailSize = 0;
    std::int32_t tailPos = 0;
    std::vector<float> feedLeft, feedRight;
    std::vector<float> collectLeft, collectRight;
    std::vector<float> ringLeft, ringRight;
    std::int32_t ringRead = 0;
    std::int32_t ringCount = 0;
    std::uint64_t starvedSegments = 0;
    float fadeInMs = 0.0f;
    float seamSmoothMs = 0.0f;
    float fadeOutMs = 0.0f;

    BouncePtr bounce;
    BouncePtr nextBounce;
    BouncePtr parkedBounce;
    RenderRequest parkedRequest;
    bool requestParked = false;
    RenderSig lastSig;
    std::int32_t stableFrames = 0;
    std::int32_t stableNeeded = 12000;
    bool requested = false;
    std::uint32_t sigGeneration = 0;
    std::int32_t bouncePos = 0;
    std::int32_t nudgeDir = 0;
    std::int32_t nudgeCount = 0;
    std::int32_t xfadePos = 0;
    std::int32_t xfadeDir = 0;
    std::int32_t xfadeLength = 480;
    std::vector<float> plainFadeIn, plainFadeOut;
    std::vector<float> matchedFadeIn, matchedFadeOut;
    const float* fadeInTable = nullptr;
    const float* fadeOutTable = nullptr;
    bool barArmed = false;
    std::int32_t barCountdown = -1;
    std::int32_t liveCountdown = 0;
    std::int32_t silenceCountdown = 0;
    bool retriggered = false;
    bool freshPrimary = false;

    bool starved = false; // this block could not supply a frame it needed
    bool missed = false; // this block played on a stand-in stretcher
    std::atomic<std::int64_t> dropped {0};
    std::atomic<std::int64_t> misses {0}; // blocks played on a stand-in stretcher

    // The block being rendered: the transport, for operations that are reached from the
    // render loop without it.
    const Transport* blockTransport = nullptr;
    PlayerState* blockState = nullptr;
};

} // namespace jorv
