// Audio made on the fly for tests, so no binary fixtures live in the repository.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace jorv::test {

struct Audio {
    int sampleRate = 48000;
    std::vector<std::vector<float>> channels; // channels[c][frame]

    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
    int numChannels() const { return static_cast<int>(channels.size()); }
};

Audio silence(double seconds, int sampleRate = 48000, int numChannels = 1);
Audio sine(double hz, double seconds, int sampleRate = 48000, float amplitude = 0.5f, int numChannels = 1);
Audio noise(double seconds, std::uint32_t seed, int sampleRate = 48000, float amplitude = 0.5f, int numChannels = 1);

// Frame of beat `beat` at a steady tempo: the rounding every fixture below uses.
std::size_t beatFrame(double beat, double bpm, int sampleRate);

// One-sample impulses of `amplitude` on every beat, plus the frames where they stand.
struct Clicks {
    Audio audio;
    std::vector<std::size_t> frames;
};
Clicks clicks(double bpm, int beats, int sampleRate = 48000, float amplitude = 1.0f, int numChannels = 1);

// A four-to-the-bar drum loop: kick on beats 1 and 3, snare on 2 and 4, closed hats
// on every eighth. Each list holds the frames where that drum starts.
struct DrumLoop {
    Audio audio;
    double bpm = 120.0;
    int bars = 1;
    std::vector<std::size_t> kicks, snares, hats;
};
DrumLoop drumLoop(double bpm, int bars, int sampleRate = 48000, std::uint32_t seed = 1, int numChannels = 2);

// A four-on-the-floor loop with a swing: kick on every beat, snare on beats 2 and 4, closed
// hats on every sixteenth, the second sixteenth of each eighth placed at `swing16` percent of
// its eighth (50 is straight). `hats` lists every hat's frame in time order.
DrumLoop swungLoop(
    double bpm, int bars, double swing16, int sampleRate = 48000, std::uint32_t seed = 1, int numChannels = 2);

enum class WavEncoding { pcm16, pcm24, float32 };

// Writes a RIFF/WAVE file; returns false when the file cannot be written.
bool writeWav(const std::filesystem::path& file, const Audio& audio, WavEncoding encoding = WavEncoding::float32);

// Reads what writeWav writes (PCM 16/24 and float 32); empty channels on any failure.
Audio readWav(const std::filesystem::path& file);

// A private temporary folder, removed with everything in it when this goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace jorv::test
