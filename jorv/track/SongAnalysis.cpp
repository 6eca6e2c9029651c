/*
 * Runs the analysis stages in order and gathers their results in one TrackAnalysis. analyzeTrack()
 * goes from measurement to beat grid, downbeat, bar readings, key and parts, each stage building
 * on earlier results. analyzeOnGrid() measures again but takes the grid from its caller and
 * carries over what the old record already knows. A song that cannot be measured or has no grid
 * returns early with its rate and length.
 */
#include "jorv/track/SongAnalysis.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>

namespace jorv::track {

namespace {

constexpr double kShortestSong = 10.0;

// Relaxed order is enough because the flag only asks for a stop and hands over no other data.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Halves away from zero, as lround, but in double and safe for any finite value.
double roundHalfAway(double x)
{
    return std::round(x);
}

long barIndex(double x)
{
    if (!std::isfinite(x))
        return 0;
    // The clamp keeps the value within a 32-bit long, as lround has no defined result beyond its
    // range, and within the int32 that callers cast to.
    return std::lround(std::clamp(x, -2e9, 2e9));
}

} // namespace

TrackAnalysis analyzeTrack(
    const std::vector<float>& left, const std::vector<float>& right, double sampleRate, const std::atomic<bool>* cancel)
{
    TrackAnalysis a;
    a.sampleRate = sampleRate;
    // The negated comparison also rejects NaN.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return a;
    a.seconds = static_cast<double>(left.size()) / sampleRate;
    if (a.seconds < kShortestSong || cancelled(cancel))
        return a;

    // Each stage looks at `cancel` as it goes, and a raised flag also ends the analysis
    // between stages: a song stops within a few chunks of work wherever it is.
    const detail::Features f = detail::measure(left, right, sampleRate, cancel);
    if (!(f.hop > 0.0))
        return a;
    const detail::Grid grid = detail::findGrid(f, cancel);
    // Tested before the tempo, because a cancelled search also comes back without a grid.
    if (cancelled(cancel))
        return TrackAnalysis {};
    if (!(grid.bpm > 0.0))
        return a;
    a.bpm = grid.bpm;
    a.bpmFitted = grid.bpmFitted;
    a.bpmSnapped = grid.snapped;
    a.tempoConfidence = grid.tempoConfidence;
    a.octaveMargin = grid.octaveMargin;

    const detail::Downbeat down = detail::findDownbeat(f, grid);
    a.musicStartSec = down.musicStartSec;
    a.downbeatConfidence = down.confidence;

    // Bar 0 is the last bar line at or before 30 ms after the music starts, whether the
    // detected downbeat lies after the music start or (in the silence) before it.
    const double bar = 60.0 / a.bpm * 4.0;
    const double first = down.firstDownbeatSec;
    const double music = down.musicStartSec;
    // At 120 BPM a bar is 2 s; with the downbeat at 5.0 and music from 0.5, floor(-2.235) = -3
    // puts bar 0 at -1.0 s and the phrase at bar 3. The 1e-9 stops rounding error from losing a
    // whole bar when the quotient is an exact integer.
    a.firstDownbeatSec = std::isfinite(first) && std::isfinite(music) && bar > 0.0
        ? first + bar * std::floor((music + 0.03 - first) / bar + 1e-9)
        : first;
    a.phraseBar = static_cast<std::int32_t>(std::max(0L, barIndex((first - a.firstDownbeatSec) / bar)));

    a.bars = detail::readBars(f, a.firstDownbeatSec, bar, a.firstBar);
    if (cancelled(cancel))
        return TrackAnalysis {};
    if (const auto mix = detail::keyMix(left, right, sampleRate, cancel))
        a.key = detail::keyWithPhrases(
            *mix, detail::phraseBass(f, a.firstDownbeatSec, bar, a.phraseBar, a.musicStartSec));
    if (cancelled(cancel))
        return TrackAnalysis {};
    detail::findParts(a);
    return a;
}

TrackAnalysis analyzeTrack(const SampleData& sample, const std::atomic<bool>* cancel)
{
    return analyzeTrack(sample.left, sample.right, static_cast<double>(sample.sampleRate), cancel);
}

TrackAnalysis analyzeOnGrid(
    const SampleData& sample, const TrackAnalysis& old, double bpm, double downbeatSec, const std::atomic<bool>* cancel)
{
    TrackAnalysis a;
    a.sampleRate = static_cast<double>(sample.sampleRate);
    if (a.sampleRate > 0.0)
        a.seconds = static_cast<double>(sample.left.size()) / a.sampleRate;
    if (!(a.sampleRate > 0.0) || !std::isfinite(bpm) || !(bpm > 0.0) || !std::isfinite(downbeatSec)
        || !(a.seconds >= kShortestSong))
        return a;

    const detail::Features f = detail::measure(sample.left, sample.right, a.sampleRate, cancel);
    if (!(f.hop > 0.0))
        return a;

    a.bpm = bpm;
    a.bpmFitted = old.bpmFitted > 0.0 ? old.bpmFitted : bpm;
    // The snapped mark survives only if the tempo is effectively unchanged.
    a.bpmSnapped = old.bpmSnapped && std::abs(bpm - old.bpm) < 1e-9;
    a.tempoConfidence = old.tempoConfidence;
    a.octaveMargin = old.octaveMargin;
    a.downbeatConfidence = old.downbeatConfidence;
    a.musicStartSec = old.musicStartSec;
    // A usable old key is kept, since a new grid leaves the audio as it was; only a tonic outside
    // 0 to 11 is worked out again.
    if (old.key.tonic < 0 || old.key.tonic > 11)
        a.key = songKey(sample.left, sample.right, a.sampleRate, cancel);
    else
        a.key = old.key;

    const double bar = 240.0 / bpm;
    const bool oldGrid = old.bpm > 0.0 && std::isfinite(old.bpm) && std::isfinite(old.firstDownbeatSec);
    const double anchor = oldGrid ? old.firstDownbeatSec : downbeatSec;
    // Picks the bar line nearest the old bar 0, so numbering moves as little as possible: 2 s bars
    // through 10.3 with an old start of 0.1 give -5 bars and a start of 0.3.
    a.firstDownbeatSec = downbeatSec + bar * roundHalfAway((anchor - downbeatSec) / bar);
    // The phrase is carried over as a time, not a bar number: bar 4 at 60 BPM is 16 s in, which
    // becomes bar 8 at 120 BPM if both grids start together.
    const double phraseTime
        = oldGrid ? old.firstDownbeatSec + old.phraseBar * 60.0 / old.bpm * 4.0 : a.firstDownbeatSec;
    a.phraseBar = static_cast<std::int32_t>(std::max(0L, barIndex((phraseTime - a.firstDownbeatSec) / bar)));

    a.bars = detail::readBars(f, a.firstDownbeatSec, 60.0 / bpm * 4.0, a.firstBar);
    if (cancelled(cancel))
        return TrackAnalysis {};
    detail::findParts(a);
    return a;
}

} // namespace jorv::track
