// The stages of the song analysis and the records they pass along. Each stage is a plain
// function of its inputs; only the pipeline and the tests call them.
#pragma once

#include "jorv/track/TrackAnalysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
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
    // The pitch classes of the spectral peaks from 40 to 250 Hz on a frame twice as long,
    // each weighed by how far it stands out: fine enough to tell neighbouring bass notes
    // apart, where bassChroma follows changes between beats more closely.
    std::vector<std::array<float, 12>> bassNotes;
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

inline constexpr double kKickLocked = 0.4;

// How much the kick's pattern says that `slow` rather than twice it is the beat, 0 ... 1:
// 0 unless the kick locks to two beats of `slow` (kKickLocked or more); 1 when it does not
// lock to two beats of the double at all, 0 from half as firmly up.
template <class LockFn> double kickKeepsSlow(double slow, LockFn kickLock)
{
    const double here = kickLock(slow);
    if (!(here >= kKickLocked))
        return 0.0;
    return std::clamp(1.0 - 2.0 * kickLock(2.0 * slow) / here, 0.0, 1.0);
}

// Octave choice from the backbeat scores of the tempo octaves: `base` is the fitted tempo
// brought into 40-80 BPM; `kickHalfway(bpm)` gives the kick's halfway ratio at a tempo and
// `kickLock(bpm)` how firmly the kick locks to two beats of it (0 ... 1). A backbeat
// decides when it is clear of the other octaves: above 0.06 and twice the runner-up, or,
// on a slow song whose busy subdivisions blur the snare, above 0.015 and four times the
// runner-up; nothing overrides it. Otherwise the tempo is doubled up to 80-160 BPM, and
// doubled once more when the kick pulses as strongly half a beat away; but never past a
// tempo whose two beats the kick's pattern repeats on while it does not repeat on two
// beats of the double: off-beat kicks and bass notes fill the faster pulse without
// making it the beat.
struct OctaveChoice {
    double bpm = 0.0;
    double margin = 0.0;
};
template <class HalfwayFn, class LockFn>
OctaveChoice decideOctave(
    double base, double best, double second, double bestOctave, HalfwayFn kickHalfway, LockFn kickLock)
{
    OctaveChoice out;
    const bool clear = best >= 0.06 ? best >= 2.0 * second : best >= 0.015 && best >= 4.0 * second;
    if (clear) {
        out.margin = best - (second > 0.06 ? second : 0.06);
        out.bpm = bestOctave;
        return out;
    }
    // Whether the kick's pattern says that `slow` and not twice it is the beat.
    auto keepsSlow = [&](double slow) { return slow >= 55.0 && kickKeepsSlow(slow, kickLock) > 0.0; };
    const double c = 2.0 * base;
    if (keepsSlow(base)) {
        out.bpm = base;
    } else if (4.0 * base > 200.0) {
        out.bpm = c;
    } else if (keepsSlow(c)) {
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

// What the octave certainty reads at a tempo: the backbeat score (0 outside 55-200 BPM),
// the kick's halfway ratio, how firmly the kick locks to two beats (0 ... 1), and whether
// the tempo's beats come in uneven pairs or its kick comes round only every eight beats
// (1, else 0: either makes it a double).
struct OctaveCues {
    std::function<double(double)> backbeat, kickHalfway, kickLock, halves;
};

// How much the cues say that `slow` rather than twice it is the beat, 0 ... 1: from 0.5, or
// 0.3 / 0.7 where only the double / only `slow` lies in 80-160 BPM (where most songs'
// beats lie), up by half the backbeat's lead at `slow` over the double (in units of the
// larger score, at least 0.06), up by half of kickKeepsSlow(), up by half when the double
// halves, down by half of how far the kick's halfway ratio at `slow` goes from 0.5 to 0.8
// (a kick as strong half a beat away is a beat of the double). 1 when the double lies
// above 240 BPM, 0 when `slow` lies below 40.
double slowerIsBeat(double slow, const OctaveCues& cues);

// How surely `bpm` is the beat rather than half or double of it, 0 ... 1: the lesser of
// slowerIsBeat(bpm) and 1 - slowerIsBeat(bpm / 2).
double octaveCertainty(double bpm, const OctaveCues& cues);

// Whole or half BPM when the snapped grid drifts no more than 10 ms over the song.
void snapTempo(double fitted, double seconds, double& bpm, bool& snapped);

// `cancel`, when raised, ends the search between tempo candidates with no grid.
Grid findGrid(const Features& features, const std::atomic<bool>* cancel = nullptr);

// The tempo confidence findGrid() gives `bpm`: the pile-up of the onsets at it over the
// spread around it (pileUp and spread from polishBpm), times octaveCertainty().
double tempoConfidence(const Features& features, double bpm, double pileUp, double spread);
// The same with the pile-up measured here; for weighing tempi the grid did not choose.
double tempoConfidence(const Features& features, double bpm);

struct Downbeat {
    double firstDownbeatSec = 0.0;
    double musicStartSec = 0.0;
    double confidence = 0.0;
};

// Music start and end (seconds) from the loudness blocks' power.
void musicSpan(const Features& features, double& start, double& end);

Downbeat findDownbeat(const Features& features, const Grid& grid);

std::vector<BarReading> readBars(const Features& features, double firstDownbeatSec, double barSec, int& firstBar);

// A peak of one frame's magnitude spectrum: its frequency (interpolated between bins on
// the log magnitudes), magnitude, weight (how far it stands above its neighbourhood, times
// cos² of its distance in semitones from the nearest equal-tempered note) and that note's
// pitch class.
struct SpectralPeak {
    double hz = 0.0, magnitude = 0.0, weight = 0.0;
    std::size_t pc = 0;
};

// The peaks of magnitudes mag[0 ... half] at bins kLo ... kHi (kept within 1 ... half - 1)
// that are at least `peakRatio` times the mean over max(4, 0.12 k) bins each side, in bin
// order, into `peaks` (cleared first). running[k + 1] = mag[0] + ... + mag[k].
void spectralPeaks(const double* mag, const double* running, int half, double binHz, int kLo, int kHi, double peakRatio,
    std::vector<SpectralPeak>& peaks);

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

// The bass notes' shares on the first beat of bars phraseBar, phraseBar + 4, ... and of
// bars 0, 4, 8, ... that lie in the music, summed per bar and averaged over those bars;
// all 0 without such bars.
std::array<double, 12> phraseBass(
    const Features& features, double firstDownbeatSec, double barSec, int phraseBar, double musicStartSec);

// Fills `parts` and `cues` of the record from its bar readings.
void findParts(TrackAnalysis& analysis);

// The hot cues, from the usable bar count, the phrase bar (already clamped), the
// normalised boundary novelty per bar line and the parts.
std::vector<HotCue> pickCues(int usableBars, int phraseBar, const std::vector<double>& novelty,
    const std::vector<Part>& parts, double bpm, double firstDownbeatSec);

} // namespace jorv::track::detail
