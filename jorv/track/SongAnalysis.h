// Song analysis: tempo and beat grid, first downbeat and music start, bar readings, key,
// parts and hot cues of a whole decoded song. Runs on the caller's (worker) thread, one
// song per call; several calls may run at once. Never on the audio thread.
#pragma once

#include "jorv/track/TrackAnalysis.h"

#include <atomic>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::track {

// The full analysis. `right` may be empty or of another length: the song is then read
// from `left` alone. `cancel` (may be null) is polled while measuring and finding the
// key; a cancelled call returns an early, partial or default record, which the caller
// discards after checking its flag. Songs under 10 s get no grid.
TrackAnalysis analyzeTrack(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
    const std::atomic<bool>* cancel);
TrackAnalysis analyzeTrack(const SampleData& sample, const std::atomic<bool>* cancel);

// Bars, key and parts redone on a corrected grid of tempo `bpm` whose bar lines pass
// through `downbeatSec`. Confidences, music start, key and phrase position come from
// `old`. A non-finite or non-positive tempo, or a non-finite downbeat, leaves only
// `seconds` and `sampleRate` set.
TrackAnalysis analyzeOnGrid(const SampleData& sample, const TrackAnalysis& old, double bpm, double downbeatSec,
    const std::atomic<bool>* cancel);

// The song's key from the raw channels (decimated to about 11 kHz); no key (tonic -1)
// for silence, too little audio or a set cancel flag.
SongKey songKey(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
    const std::atomic<bool>* cancel);

// The key matching the summed chroma of the bar readings; no key without bars.
SongKey keyFromBars(const std::vector<BarReading>& bars);

// The key whose rotated major/minor profile best correlates with `chroma` (minor keys get
// +0.1); no key when the best score is not above 0.1.
SongKey match(const std::array<double, 12>& chroma);

// As match(), less four times the chroma's share lying outside each key's scale (major or
// natural minor) beyond the best-fitting scale's; what songKey() uses.
SongKey matchWithScale(const std::array<double, 12>& chroma);

// The shortest transposition, -5 ... +6 semitones, that brings the first key onto the
// second, comparing relative majors.
int keyShiftSemis(int fromTonic, bool fromMinor, int toTonic, bool toMinor);

} // namespace jorv::track
