// The seam between the program and a stem-separation network.
//
// The network runs on one fixed segment at a time: 343,980 frames of normalised stereo at
// 44.1 kHz together with that segment's normalised spectrogram, giving four sources
// (0 drums, 1 bass, 2 other, 3 vocals) both as spectrograms and as waveforms. Everything
// around it (segmenting, transforms, normalisation, overlap-add, resampling) is the
// program's. All arrays are dense float32, row-major, last dimension contiguous.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::stems {

inline constexpr int kSegmentFrames = 343'980; // 7.8 s at 44.1 kHz
inline constexpr int kSpecBins = 2048; // 4096-point transform, Nyquist dropped
inline constexpr int kSpecFrames = 336; // hop 1024
inline constexpr int kSources = 4;
inline constexpr int kSourceDrums = 0;
inline constexpr int kSourceBass = 1;
inline constexpr int kSourceOther = 2;
inline constexpr int kSourceVocals = 3;
inline constexpr double kModelRate = 44100.0;

inline const std::vector<std::int64_t> kMixShape {1, 2, kSegmentFrames};
inline const std::vector<std::int64_t> kSpecShape {1, 4, kSpecBins, kSpecFrames};
inline const std::vector<std::int64_t> kSpecOut {1, kSources, 4, kSpecBins, kSpecFrames};
inline const std::vector<std::int64_t> kTimeOut {1, kSources, 2, kSegmentFrames};

// Elements of an array of a shape (the product of its extents).
std::size_t elementsOf(const std::vector<std::int64_t>& shape);

// Inputs, borrowed from the caller.
struct SegmentIn {
    const float* mix = nullptr; // kMixShape: planar stereo waveform
    const float* spec = nullptr; // kSpecShape: planes L re, L im, R re, R im; bins × frames, time fastest
};

// Outputs, borrowed from the caller and written by run().
struct SegmentOut {
    float* spec = nullptr; // kSpecOut: per source, a spectrogram laid out as SegmentIn::spec
    float* time = nullptr; // kTimeOut: per source, a planar stereo waveform
};

class StemModel {
public:
    virtual ~StemModel() = default;

    // Runs the network once on one segment. True when both outputs landed in `out` and
    // `cancel` (may be null) was not raised; the network call itself is not interruptible,
    // the flag is looked at before and after.
    virtual bool run(const SegmentIn& in, const SegmentOut& out, const std::atomic<bool>* cancel) = 0;

    // A short fixed name of the engine.
    virtual const char* name() const = 0;
};

using StemModelFactory = std::function<std::unique_ptr<StemModel>()>;

// Where the program's stem model lives: the folder "stem-masks.model" in the resources
// folder beside the running executable; empty when it is not there.
std::string bundledStemModelPath();

// The model folder inside a given resources folder, or empty when there is none.
std::string stemModelPathIn(const std::string& resourcesFolder);

// Loads and checks the model in a model folder; empty on any failure (logged, except for
// an empty, missing or non-folder path).
std::unique_ptr<StemModel> createCoreMLStemModel(const std::string& path);

// A factory that keeps its own copy of the path and loads the model each time it is called.
StemModelFactory makeCoreMLStemFactory(std::string path);

// Where the stem lines of the log go (one call per line, "STEMS coreml: …"). Null restores
// the default, standard error. Safe to call from any thread.
void setStemLog(std::function<void(std::string_view)> sink);

namespace detail {
// Writes one log line: the message, then " — " and the error text when there is one.
void say(std::string_view message, std::string_view error = {});
} // namespace detail

} // namespace jorv::stems
