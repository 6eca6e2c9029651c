// The pitch corrector behind the rack's TUNE effect.
//
// Every control hop (about 2.7 ms) a YIN detector, tuned to one of three voice ranges,
// finds the pitch of the input; the corrector picks the nearest allowed note of a key and
// scale with hysteresis and works out a correction in semitones with a retune speed,
// amount, humanize and kept vibrato; the splice shifter applies it without changing the
// audio's duration. Everything here runs on the audio thread and allocates only in prepare.
#pragma once

#include "jorv/dsp/RealFft.h"
#include "jorv/fx/SpliceShifter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace jorv::tune {

enum class Scale : std::int32_t {
    chromatic = 0,
    major,
    minor,
    harmonicMinor,
    melodicMinor,
    dorian,
    phrygian,
    lydian,
    mixolydian,
    locrian,
    majorPentatonic,
    minorPentatonic,
    blues,
};

struct ScaleInfo {
    const char* name;
    std::int32_t count;
    std::int8_t steps[12]; // semitones above the key
};

inline constexpr std::array<ScaleInfo, 13> kScales {{
    {"chromatic", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"major", 7, {0, 2, 4, 5, 7, 9, 11}},
    {"minor", 7, {0, 2, 3, 5, 7, 8, 10}},
    {"harmonic minor", 7, {0, 2, 3, 5, 7, 8, 11}},
    {"melodic minor", 7, {0, 2, 3, 5, 7, 9, 11}},
    {"dorian", 7, {0, 2, 3, 5, 7, 9, 10}},
    {"phrygian", 7, {0, 1, 3, 5, 7, 8, 10}},
    {"lydian", 7, {0, 2, 4, 6, 7, 9, 11}},
    {"mixolydian", 7, {0, 2, 4, 5, 7, 9, 10}},
    {"locrian", 7, {0, 1, 3, 5, 6, 8, 10}},
    {"major pentatonic", 5, {0, 2, 4, 7, 9}},
    {"minor pentatonic", 5, {0, 3, 5, 7, 10}},
    {"blues", 6, {0, 3, 5, 6, 7, 10}},
}};

// The detector's range; the effect editor shows the words.
enum class Voice : std::int32_t { high = 0, mid = 1, low = 2 };

struct VoiceInfo {
    const char* word;
    double lowestHz;
    double highestHz;
    double referenceHz; // sets the reported latency
};

inline constexpr std::array<VoiceInfo, 3> kVoices {{
    {"HIGH", 140.0, 1200.0, 330.0},
    {"MID", 85.0, 950.0, 196.0},
    {"LOW", 55.0, 600.0, 110.0},
}};

struct Params {
    std::int32_t key = 0; // pitch class, 0 = C
    Scale scale = Scale::chromatic;
    std::uint16_t notes = 0xFFF; // allowed pitch classes (bit 0 = C), within the scale
    float speedMs = 20.0f; // retune time
    float amount = 1.0f; // share of the correction applied
    float humanize = 0.0f; // up to 250 ms more retune time once a note is held
    float vibrato = 0.0f; // share of the singer's own pitch movement kept on a held note
    Voice voice = Voice::mid;
};

// The table's name, or "" for a value outside it.
const char* scaleName(Scale scale);

// Bits (key + step) mod 12 of every step; 0xFFF for a value outside the table.
std::uint16_t scaleMask(int key, Scale scale);

// The voice's (lowest, highest) Hz; any value other than HIGH and LOW gives MID's range.
std::pair<double, double> rangeOf(Voice voice);

// The voice's word, MID's for a value outside the table.
const char* voiceWord(Voice voice);

// Nearest note to `pitch` (a MIDI number) whose pitch class is in `mask`, the lower one on a
// tie; `current` (or -1) is kept while it is allowed and no more than `hysteresis` semitones
// further away than the nearest. -1 for an empty mask or a pitch that is not a number.
std::int32_t chooseNote(double pitch, std::uint16_t mask, std::int32_t current, double hysteresis);

// YIN over the newest input, guarded against single-analysis jumps and dropouts. The
// difference function is formed from the window's energies and its cross-correlation with
// the lagged input, the latter through one transform of the two runs.
struct PitchDetector {
    static constexpr double kSilenceRms = 0.00178;
    static constexpr float kThreshold = 0.15f;
    static constexpr float kGiveUp = 0.3f;
    static constexpr double kJumpOctaves = 0.2;

    double sampleRate = 0.0;
    std::int32_t minLag = 2;
    std::int32_t maxLag = 2;
    std::int32_t window = 2;
    std::int32_t lagLimit = 0;
    std::int32_t writePos = 0;
    std::int32_t ringLength = 0;
    std::vector<float> ring; // each sample twice, so the newest ringLength lie contiguously
    std::vector<double> squares; // each sample's square in double, laid out as `ring`
    std::vector<float> cmnd;
    // Transforms long enough for each voice's window and lags together (by Voice), of
    // lengths with only small prime factors; `fft` is the current voice's.
    std::array<std::unique_ptr<dsp::RealFft>, 3> ffts;
    dsp::RealFft* fft = nullptr;
    dsp::AlignedArray<float> fftTime;
    // The window's transform input: the window, then zeros, which the transform leaves as
    // they are; only [0, windowEnd) may hold samples.
    dsp::AlignedArray<float> windowTime;
    std::int32_t windowEnd = 0;
    dsp::AlignedArray<dsp::Complex> windowSpectrum, laggedSpectrum;
    std::vector<double> energyPrefix; // running energy of the lagged run
    double periods[3] = {}; // raw periods, oldest first
    double period = 0.0; // guarded period of the last analysis, 0 = none
    double analysisAge = 0.0; // how far before the newest sample the analysis is centred

    // Sizes for the rate, clears, and searches MID's range. Allocates.
    void prepare(double rate);
    void setVoice(Voice voice);
    void reset();
    void write(const float* samples, int count);
    // Guarded period in samples (0 = no pitch); also stored in `period`.
    double analyse();
    // One YIN analysis of the newest `window` samples.
    double analyseRaw();
};

struct Corrector {
    static constexpr double kForgetSeconds = 0.15;
    static constexpr double kDecaySeconds = 0.02;
    static constexpr double kMaxSemitones = 12.0;
    static constexpr double kMaxPitch = 1000.0; // MIDI numbers above this count as unvoiced

    double dt = 128.0 / 48000.0;
    Params params; // amount, humanize and vibrato held to 0...1, speedMs to at least 0
    std::uint16_t allowed = 0xFFF;
    std::int32_t note = -1;
    double held = 0.0;
    double unvoiced = 0.0;
    double slow1 = 0.0;
    double slow2 = 0.0;
    double variance = 0.0;
    double correction = 0.0;
    double output = 0.0;
    double cents = 0.0;

    void prepare(double secondsPerStep);
    void reset();
    void setParams(const Params& p);
    // One control step; `pitch` is a MIDI number, 0 or below (or not a number) when
    // unvoiced. Returns the
    // correction in semitones.
    double step(double pitch);
};

struct Tuner {
    double sampleRate = 48000.0;
    std::int32_t channels = 1;
    std::int32_t controlHop = 128;
    std::int32_t countdown = 128;
    // Share of a control hop (0 ... 1) by which this corrector's control steps come ahead of
    // the hop grid after every reset: the pool spreads its four correctors' analyses, which
    // would otherwise all fall on the same audio blocks.
    double stepPhase = 0.0;
    Params params;
    PitchDetector detector;
    Corrector corrector;
    SpliceShifter shifter;
    double ratio = 1.0;
    double period = 0.0;
    double lastPitch = -1.0;
    double predicted = -1.0;
    double slope = 0.0;
    std::vector<float> mono;

    // Ready for 48 kHz, one channel, with the default params.
    Tuner();

    // Allocates: not for the audio thread.
    void prepare(double rate, int largestBlock, int numChannels);
    void setParams(const Params& p);
    void reset();
    // Corrects `frames` frames of `channels` channels; `in` and `out` may be the same.
    void process(const float* const* in, float* const* out, int frames);
    // Analyses, snaps and works out the pitch ratio wanted until the next step.
    double controlStep();
    std::int32_t latencyFrames() const;
};

} // namespace jorv::tune
