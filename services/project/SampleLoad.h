// Decoding a sound file into a jorv::SampleData: WAV (".wav", ".bwf"), AIFF (".aiff", ".aif"),
// FLAC, Ogg Vorbis and MP3, the first format that takes the file's extension and opens it.
//
// Only the first two channels are kept (a mono file's right channel is a copy of its left),
// at most SampleData::kMaxFrames frames (four hours at 48 kHz), of a file of at most 256
// channels. A file is decoded only when it is a regular file whose bytes can hold the length
// its header claims (openSoundFile, services/project/SoundFile.h), and only when its two channels
// fit in the memory the machine has free; running out of memory while reading counts as
// "could not decode" too, never as the end of the program. Non-finite sample values read as
// silence.
//
// Holds no shared state: any thread may decode (the message thread, the scene, kit and option
// loaders, the passes).
#pragma once

#include "jorv/state/engine/SampleData.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace juce {
class File;
class String;
} // namespace juce

namespace jorv {

// The decoded sample; empty when the file cannot be opened or read, with a short lower-case
// reason in `why` when it is given.
std::shared_ptr<const SampleData> loadSample(const juce::File& file, juce::String* why = nullptr);

// How much of a file a bounded decode reads, for work that needs only the start of a file or
// has to give up quickly: at most `maxSeconds` from the start (0 or less: no limit beyond
// loadSample's), and `stop`, when set, is asked before every chunk of 65,536 frames: true
// abandons the decode ("stopped"). Any thread; `stop` runs on the decoding thread.
struct DecodeLimits {
    double maxSeconds = 0.0;
    std::function<bool()> stop;
};

// loadSample within limits: the sample holds the frames read, from the start of the file.
std::shared_ptr<const SampleData> loadSampleHead(
    const juce::File& file, const DecodeLimits& limits, juce::String* why = nullptr);

namespace detail {

// The bytes a decode of `frames` frames holds at once (two float channels).
std::uint64_t sampleBytes(std::int64_t frames);
// loadSample with an explicit memory budget in bytes instead of the machine's free memory.
std::shared_ptr<const SampleData> loadSampleWithin(const juce::File& file, std::uint64_t budget, juce::String* why);
std::shared_ptr<const SampleData> loadSampleWithin(
    const juce::File& file, std::uint64_t budget, const DecodeLimits& limits, juce::String* why);
// What the machine has free for a decode: three quarters of the available memory.
std::uint64_t decodeBudget();

} // namespace detail

} // namespace jorv
