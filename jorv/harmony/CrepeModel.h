// The pitch ear: a CREPE pitch-estimation network (360 bins, 20 cents apart) run over a
// sample's mono 16 kHz audio, and the line tracker that falls back to pYIN.
#pragma once

#include "jorv/harmony/PitchTrack.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::harmony {

inline constexpr int kCrepeFrame = 1024; // samples a frame, at 16 kHz
inline constexpr int kCrepeBins = 360;
inline constexpr int kCrepeBatch = 256; // frames a network call takes at most
inline constexpr int kCrepeHop = 160; // samples from one frame to the next (10 ms)

// A pitch model session: one input "frames" [n, 1024] of normalised samples, one output
// "logits" [n, 360], bin b at 20 × b + 1997.379408437619 cents above 10 Hz.
class CrepeModel {
public:
    virtual ~CrepeModel() = default;

    // Writes the 360 logits of each of `n` frames (laid end to end in `frames`) into `out`;
    // false, with `out` undefined, when cancelled, when n is not positive or when the
    // network fails.
    virtual bool run(const float* frames, int n, float* out, const std::atomic<bool>& cancel) = 0;

    // The embedded pitch model; null when it cannot be opened (none is carried here, so
    // every line goes to pYIN).
    static std::unique_ptr<CrepeModel> create(int threads);
    // Any pitch model held in memory (ONNX or ORT format) in a session with max(1, threads)
    // intra-op threads; null for no bytes or bytes that do not open.
    static std::unique_ptr<CrepeModel> fromBytes(const void* bytes, std::size_t size, int threads);
};

// The embedded pitch model's bytes: none are carried, so null and 0.
const void* crepeModelData();
std::size_t crepeModelSize();

// The sample as mono (the channels' mean; the left alone past a shorter right channel, the
// right halved past a shorter left one) resampled to 16 kHz.
std::vector<float> mono16k(const SampleData& sample);

// The pitch track of mono 16 kHz audio through the model: one frame per 160 samples (at
// least one), `hop` 0.01 s, `offset` 0. An empty track (every field zero) when cancelled or
// when the model fails, never a partial one.
PitchTrack crepeTrack(const std::vector<float>& samples, CrepeModel& model, const std::atomic<bool>& cancel);

// The pitch of a single line in mono 16 kHz audio: the model's track when a model is given
// and its run gives frames; otherwise (no model, or a failed run that was not cancelled)
// pYIN from `fmin`. An empty track when cancelled.
PitchTrack lineTrack(
    const std::vector<float>& samples, CrepeModel* model, double fmin, const std::atomic<bool>& cancel);

} // namespace jorv::harmony
