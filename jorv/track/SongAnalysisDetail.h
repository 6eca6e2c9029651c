// The stages of the song analysis and the records they pass along. Each stage is a plain
// function of its inputs; only the pipeline and the tests call them.
#pragma once

#include "jorv/track/TrackAnalysis.h"

#include <array>
#include <atomic>
#include <vector>

namespace jorv::track::detail {

// One measurement of a whole song. hop 0 marks an empty record (nothing measured, or
// cancelled). Onset curves have one value per 128-sample frame, spectral vectors one per
// 2048-sample hop, loudness vectors one per 512-sample block.
struct Features {
    double sampleRate = 0.0;
    double seconds = 0.0;
    double hop = 0.0; // seconds per onset frame
    std::vector<float> low, mid, high; // band flux divided by its mean
    std::vector<float> onset; // stand-out of low + mid + high
    std::vector<float> onsetLowMid; // stand-out of low + mid
    std::vector<float> kick, snare; // stand-out of the kick-like and snare-like curves
    std::vector<int> onsetFrames, lowFrames, highFrames;
    double chromaHop = 0.0; // seconds per spectral frame
    std::vector<float> bassEnergy, midEnergy, highEnergy;
    std::vector<std::array<float, 12>> chroma; // index 0 = C
    double loudHop = 0.0; // seconds per loudness block
    std::vector<float> loudness; // K-weighted mean square per block
    std::vector<float> power; // mean square of the mono mix per block
};

Features measure(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
    const std::atomic<bool>* cancel);

// Each value less the mean over a window of +-windowSec around it, floored at 0.
std::vector<float> standOut(const std::vector<float>& curve, double frameSec, double windowSec);

struct Grid {
    double bpm = 0.0; // 0 = no grid; the other fields then carry no meaning
    double bpmFitted = 0.0;
    bool snapped = false;
    double beatOffset = 0.0; // first beat, 0 up to one beat period
    double tempoConfidence = 0.0;
    double octaveMargin = 0.0;
};

struct Cand {
    double score = 0.0;
    double period = 0.0; // beat period in seconds
};

struct Stacked {
    double phase = 0.0; // peak position as a fraction of the period
    double peak = 0.0;
    double ratio = 0.0; // peak / mean
};

std::vector<double> fold(const std::vector<float>& curve, double frameSec, double periodSec, int bins);
Stacked stack(const std::vector<float>& curve, double frameSec, double periodSec);
double halfwayRatio(const std::vector<float>& curve, double frameSec, double periodSec);
double polishBpm(
    const std::vector<float>& curve, double frameSec, const std::vector<double>& seeds, double& score, double* spread);
// Beat periods (seconds) of the five strongest autocorrelation candidates of an envelope
// with frame period `frameSec`.
std::vector<double> acfPeriods(const std::vector<double>& envelope, double frameSec);

// Octave choice from the backbeat scores of the tempo octaves: `base` is the fitted tempo
// brought into 40-80 BPM; `kickHalfway(bpm)` gives the kick's halfway ratio at a tempo.
struct OctaveChoice {
    double bpm = 0.0;
    double margin = 0.0;
};
template <class HalfwayFn>
OctaveChoice decideOctave(double base, double best, double second, double bestOctave, HalfwayFn kickHalfway)
{
    OctaveChoice out;
    if (best >= 0.06 && best >= 2.0 * second) {
        out.margin = best - (second > 0.06 ? second : 0.06);
        double b = bestOctave;
        while (2.0 * b <= 160.0 && kickHalfway(b) >= 0.8)
            b *= 2.0;
        out.bpm = b;
        return out;
    }
    const double c = 2.0 * base;
    if (4.0 * base > 200.0) {
        out.bpm = c;
    } else if (c < 90.0) {
        out.bpm = 4.0 * base;
    } else {
        const double r = kickHalfway(c);
        out.margin = r - 0.8;
        out.bpm = r >= 0.8 ? 4.0 * base : c;
    }
    return out;
}

// Whole or half BPM when the snapped grid drifts no more than 10 ms over the song.
void snapTempo(double fitted, double seconds, double& bpm, bool& snapped);

Grid findGrid(const Features& features);

struct Downbeat {
    double firstDownbeatSec = 0.0;
    double musicStartSec = 0.0;
    double confidence = 0.0;
};

// Music start and end (seconds) from the loudness blocks' power.
void musicSpan(const Features& features, double& start, double& end);

Downbeat findDownbeat(const Features& features, const Grid& grid);

std::vector<BarReading> readBars(const Features& features, double firstDownbeatSec, double barSec, int& firstBar);

struct KeySpec {
    double rate = 11025.0;
    int fftSize = 4096;
    int hop = 2048;
    double lowHz = 50.0;
    double splitHz = 250.0;
    double highHz = 3000.0;
    double peakRatio = 1.5;
};

struct KeyChroma {
    std::array<double, 12> bass {};
    std::array<double, 12> treble {};
    int frames = 0; // 0 = no result
};

KeyChroma keyChroma(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
    const KeySpec& spec, const std::atomic<bool>* cancel);

// Fills `parts` and `cues` of the record from its bar readings.
void findParts(TrackAnalysis& analysis);

// The hot cues, from the usable bar count, the phrase bar (already clamped), the
// normalised boundary novelty per bar line and the parts.
std::vector<HotCue> pickCues(int usableBars, int phraseBar, const std::vector<double>& novelty,
    const std::vector<Part>& parts, double bpm, double firstDownbeatSec);

} // namespace jorv::track::detail
