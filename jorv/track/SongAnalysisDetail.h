// The stages of the song analysis and the records they pass along. Each stage is a plain
// function of its inputs; only the pipeline and the tests call them.
#pragma once

#include "jorv/track/TrackAnalysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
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
    std::vector<std::array<float, 12>> bassChroma; // the same from 40 to 250 Hz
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
// brought into 40-80 BPM; `kickHalfway(bpm)` gives the kick's halfway ratio at a tempo. A
// backbeat decides when it is clear of the other octaves: above 0.06 and twice the
// runner-up, or, on a slow song whose busy subdivisions blur the snare, above 0.015 and
// four times the runner-up.
struct OctaveChoice {
    double bpm = 0.0;
    double margin = 0.0;
};
template <class HalfwayFn>
OctaveChoice decideOctave(double base, double best, double second, double bestOctave, HalfwayFn kickHalfway)
{
    OctaveChoice out;
    const bool clear = best >= 0.06 ? best >= 2.0 * second : best >= 0.015 && best >= 4.0 * second;
    if (clear) {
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

// How surely `bpm` is the beat rather than half or double of it, 0 ... 1: against the
// double, a backbeat that only this tempo has or a kick without pulses half a beat away;
// against the half, a backbeat that only this tempo has or a kick with equal pulses half a
// beat away at the half. `backbeat(bpm)` is the backbeat score (0 outside 55-200 BPM) and
// `kickHalfway(bpm)` the kick's halfway ratio at a tempo.
template <class BackbeatFn, class HalfwayFn>
double octaveCertainty(double bpm, BackbeatFn backbeat, HalfwayFn kickHalfway)
{
    const double here = backbeat(bpm);
    auto against = [&](double other) {
        if (other < 40.0 || other > 240.0)
            return 1.0;
        const double there = backbeat(other);
        const double scale = here > 0.06 ? here : 0.06;
        return here > there ? (here - there) / scale < 1.0 ? (here - there) / scale : 1.0 : 0.0;
    };
    const double halfHere = kickHalfway(bpm);
    const double up = std::max(against(2.0 * bpm), 1.0 - halfHere);
    const double down = bpm / 2.0 < 40.0 ? 1.0 : std::max(against(bpm / 2.0), kickHalfway(bpm / 2.0));
    return std::clamp(std::min(up, down), 0.0, 1.0);
}

// Whole or half BPM when the snapped grid drifts no more than 10 ms over the song.
void snapTempo(double fitted, double seconds, double& bpm, bool& snapped);

// `cancel`, when raised, ends the search between tempo candidates with no grid.
Grid findGrid(const Features& features, const std::atomic<bool>* cancel = nullptr);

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
    bool overtoneGuard = true; // treble peaks on an overtone of a louder lower peak are not counted
};

struct KeyChroma {
    std::array<double, 12> bass {};
    std::array<double, 12> treble {};
    int frames = 0; // 0 = no result
};

KeyChroma keyChroma(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
    const KeySpec& spec, const std::atomic<bool>* cancel);

// The chroma songKey() matches: half the bass chroma plus the treble chroma, each summing to
// 1; nothing when keyChroma() counted no frame.
std::optional<std::array<double, 12>> keyMix(const std::vector<float>& left, const std::vector<float>& right,
    double sampleRate, const std::atomic<bool>* cancel);

// The score of each key for a chroma (major tonics 0-11, then minor): profile correlation,
// +0.1 for minor, less four times the share outside the key's scale beyond the best fit.
std::array<double, 24> keyScores(const std::array<double, 12>& chroma);

// The best-scoring key, confidence the lead over the runner-up; no key unless above 0.1.
SongKey pickKey(const std::array<double, 24>& scores);

// The key of a song whose phrases are known: keyScores() of the mix, each key raised by 0.3
// times the bass's share of its tonic on the first beats of the phrases' bars (a song's
// tonic chord is where its phrases begin).
SongKey keyWithPhrases(const std::array<double, 12>& mix, const std::array<double, 12>& phraseBass);

// The bass chroma's shares on the first beat of bars phraseBar, phraseBar + 4, ... that lie
// in the music, summed per bar and averaged; all 0 without such bars.
std::array<double, 12> phraseBass(
    const Features& features, double firstDownbeatSec, double barSec, int phraseBar, double musicStartSec);

// Fills `parts` and `cues` of the record from its bar readings.
void findParts(TrackAnalysis& analysis);

// The hot cues, from the usable bar count, the phrase bar (already clamped), the
// normalised boundary novelty per bar line and the parts.
std::vector<HotCue> pickCues(int usableBars, int phraseBar, const std::vector<double>& novelty,
    const std::vector<Part>& parts, double bpm, double firstDownbeatSec);

} // namespace jorv::track::detail
