// The note model: a small network carried inside the program that hears notes in mono
// audio at 22,050 Hz, the decoder that turns its activation planes into notes, and the
// hearing of a whole decoded sample.
#pragma once

#include "jorv/harmony/Hearing.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::harmony {

// The model's answer for a whole signal, row-major by frame (256 samples, about 11.6 ms).
struct Posteriorgram {
    int frames = 0;
    std::vector<float> note; // frames × 88 note activations; column k is MIDI pitch 21 + k
    std::vector<float> onset; // frames × 88 onset activations, same columns
    std::vector<float> contour; // frames × 264 contour activations (not read by the decoder)

    Posteriorgram() = default;
    Posteriorgram(const Posteriorgram&) = default;
    Posteriorgram& operator=(const Posteriorgram&) = default;
    // Moving takes the count and the planes and leaves the source empty.
    Posteriorgram(Posteriorgram&& other) noexcept;
    Posteriorgram& operator=(Posteriorgram&& other) noexcept;
};

inline constexpr int kNoteColumns = 88;
inline constexpr int kContourColumns = 264;
inline constexpr int kLowestNote = 21; // MIDI pitch of column 0
inline constexpr int kModelRate = 22050;
inline constexpr int kWindowSamples = 43844; // one model window: two seconds less one hop
inline constexpr int kWindowFrames = 172; // frames the model answers per window

// A note model session. Each one belongs to the worker that opened it and runs one signal
// at a time.
class NoteModel {
public:
    virtual ~NoteModel() = default;

    // Fills `out` for the whole signal (`count` mono samples at 22,050 Hz) and returns true;
    // false, with `out` empty, when cancelled or when the model fails.
    virtual bool run(const float* samples, std::size_t count, Posteriorgram& out, const std::atomic<bool>& cancel) = 0;

    // The embedded note model in an ONNX Runtime session with max(1, threads) intra-op
    // threads; empty when the runtime or the session cannot be made.
    static std::unique_ptr<NoteModel> create(int threads);
};

// The embedded note model's bytes (an ONNX model converted from the published weights).
const void* nmpModelData();
std::size_t nmpModelSize();

// The hearing of a decoded sample: its mono 22,050 Hz copy through the model, decoded
// into notes and finished into a hearing in seconds. An empty hearing when the sample is
// empty, the call was cancelled or the model failed; `modelFailed`, when given, is set only
// in the last case, so a caller can try again later rather than keep "not heard".
Hearing listenAudio(
    const SampleData& sample, NoteModel& model, const std::atomic<bool>& cancel, bool* modelFailed = nullptr);

namespace detail {

// Runs `runWindow` over the signal in overlapping windows of 43,844 samples (3,840 zeros
// before the signal, zeros after it, a new window every 36,164 samples) and appends rows
// 15 to 156 of each window's answer to `out`, up to ⌊count × 86 / 22,050⌋ frames. The
// runner fills 172 × 88, 172 × 88 and 172 × 264 floats and returns false to stop. False,
// with `out` empty, when the runner stopped or `cancel` was set before a window.
bool runWindowed(const float* samples, std::size_t count,
    const std::function<bool(const float* window, float* note, float* onset, float* contour)>& runWindow,
    Posteriorgram& out, const std::atomic<bool>& cancel);

// The sample as mono (the channels' mean; the left alone past a shorter right channel, the
// right halved past a shorter left one) resampled to 22,050 Hz.
std::vector<float> monoAt22050(const SampleData& sample);

// Notes from the activation planes: onset peaks at or above `onsetThreshold` start notes
// that last while the note plane stays at or above `frameThreshold` (allowing ten frames
// below it), then leftover energy forms further notes; notes of `minFrames` frames or fewer
// are dropped. Sorted by start, then pitch.
std::vector<NoteEvent> notesFromPosteriorgram(
    const Posteriorgram& pg, float onsetThreshold, float frameThreshold, int minFrames);

} // namespace detail

} // namespace jorv::harmony
