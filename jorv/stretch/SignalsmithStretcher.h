// The spectral stretcher: tempo and pitch changed independently by the spectral kit, with
// a fixed output granularity, staggered heavy work across players, cheap re-tuning and an
// exact pre-roll around it.
//
// Source frames are staged until they make one chunk of output (the smallest multiple of
// the kit's interval that is at least 512 frames); then the kit runs once and the chunk
// waits in a ring until retrieved. Each player's chunk boundaries are offset by a share of
// a chunk that spreads players evenly, so many players' kit runs fall on different audio
// blocks and every block carries about the same number of them.
#pragma once

#include "jorv/state/stretch/IStretcher.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace jorv {

class SignalsmithStretcher final : public IStretcher {
public:
    static constexpr int kRingFrames = 16384;
    static constexpr int kStageFrames = 8192;
    static constexpr int kMaxFeed = 4096;

    // Allocates everything; call off the audio thread. Throws only when memory runs out.
    SignalsmithStretcher(unsigned dstRate, const StretchParams& params);
    ~SignalsmithStretcher() override;
    SignalsmithStretcher(const SignalsmithStretcher&) = delete;
    SignalsmithStretcher& operator=(const SignalsmithStretcher&) = delete;

    StretchKey key() const override { return key_; }
    unsigned dstRate() const override { return dstRate_; }
    void reset() override;
    void prime(float* left, float* right, int frames) override;
    void applyRuntime(const StretchParams& params) override;
    int samplesRequired() const override;
    int available() const override { return outAvail_; }
    int preferredStartPad() const override { return startPad_; }
    int startDelay() const override { return startDelay_; }
    int outputFramesFor(int sourceFrames) const override;
    int sourceFramesFor(int outputFrames) const override;
    double sourcePerOutputFrame() const override;
    int pendingSourceFrames() const override;
    int process(const float* left, const float* right, int frames, bool final) override;
    int retrieve(float* left, float* right, int frames) override;

    // What the kit was configured with, and the run granularity (for tests and the pool).
    int kitBlock() const;
    int kitInterval() const;
    int chunk() const { return chunk_; }
    int stagger() const { return stagger_; }
    // How many times a setting was handed to the kit (re-tuning skips unchanged ones).
    int kitRetunes() const { return retunes_; }

    // Chunk offset for a player: 0 for player 0 or less, otherwise floor(chunk × share)
    // kept within 0 … chunk − 1, where the share is the player number's binary digits
    // mirrored behind the binary point (1 → 1/2, 2 → 1/4, 3 → 3/4, 4 → 1/8, 5 → 5/8 …).
    // Any 2^k players numbered on from a multiple of 2^k are then 1/2^k of a chunk apart
    // (the eight players 16–23 an eighth: two to each quarter of a chunk), and players
    // numbered in any other run still spread over the whole chunk.
    static int staggerFor(int player, int chunk);

private:
    struct Impl;

    void runStaged();
    // Runs the kit on `frames` source frames from left and right (the staged ones or a
    // caller's own); false, with nothing taken, when the output ring has no room.
    bool runKit(const float* left, const float* right, int frames);

    std::unique_ptr<Impl> impl;
    StretchKey key_;
    unsigned dstRate_ = 0;
    double ratio_ = 1.0;
    double lastTranspose_;
    float lastTonality_;
    float lastFormant_;
    bool lastFormantComp_ = false;
    float lastFormantBase_;
    std::vector<float> scratchL_, scratchR_;
    std::vector<float> outL_, outR_;
    int outRead_ = 0;
    int outAvail_ = 0;
    double frac_ = 0.0;
    int startPad_ = 0;
    int startDelay_ = 0;
    int chunk_ = 512;
    int stagger_ = 0;
    int phase_ = 0;
    std::vector<float> stageL_, stageR_;
    int staged_ = 0;
    int retunes_ = 0;
};

} // namespace jorv
