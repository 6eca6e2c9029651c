// One song's analysis: tempo, bar grid, per-bar readings, parts, hot cues and key, and
// its compact "jorv-track" JSON text.
//
// Bar arithmetic: a bar lasts 240 / bpm seconds; bar n starts at
// firstDownbeatSec + n * 240 / bpm; entry i of `bars` is bar firstBar + i.
#pragma once

#include "jorv/harmony/SongKey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::track {


struct BarReading {
    double startSec = 0.0; // the first bar may start before 0
    float bassDb = -120.0f; // mean level below 250 Hz
    float midDb = -120.0f; // 250 Hz to 4 kHz
    float highDb = -120.0f; // from 4 kHz
    float lufs = -120.0f; // K-weighted loudness of the bar
    float onsetRate = 0.0f; // onsets per whole bar, all bands
    float lowRate = 0.0f;
    float highRate = 0.0f;
    std::array<float, 12> chroma {}; // shares of C ... B summing to 1, or all 0

    friend bool operator==(const BarReading&, const BarReading&) = default;
};

struct Part {
    std::int32_t startBar = 0; // counted from bar 0
    std::int32_t bars = 0;
    std::int32_t label = 0; // alike parts share a label, numbered by first appearance
    float strength = 0.0f; // 0-1; 1 for the first part
    bool isShort = false; // "short" in the text: not the last part and under 5 bars

    friend bool operator==(const Part&, const Part&) = default;
};

struct HotCue {
    std::int32_t bar = 0; // counted from bar 0
    double sec = 0.0; // start of that bar
    std::int32_t bars = 0; // bars to the next cue, or to the song's end for the last
    std::int32_t label = 0; // label of the part holding the bar
    std::int32_t repeatOf = -1; // index of an earlier cue starting a part of this label
    float strength = 0.0f; // 0-1; 1 for bar 0

    friend bool operator==(const HotCue&, const HotCue&) = default;
};

struct TrackAnalysis {
    std::int32_t v = 2;
    double seconds = 0.0;
    double sampleRate = 0.0;
    double bpm = 0.0; // 0 = no grid
    double bpmFitted = 0.0;
    bool bpmSnapped = false;
    double firstDownbeatSec = 0.0; // bar 0: the last downbeat at or before the music starts
    double musicStartSec = 0.0;
    std::int32_t firstBar = 0; // bar number of bars[0] (zero or negative)
    std::int32_t phraseBar = 0; // bar on which the detected phrase starts (>= 0)
    std::vector<BarReading> bars;
    std::vector<Part> parts;
    std::vector<HotCue> cues;
    SongKey key;
    double tempoConfidence = 0.0;
    double octaveMargin = 0.0;
    double downbeatConfidence = 0.0;

    friend bool operator==(const TrackAnalysis&, const TrackAnalysis&) = default;
};

// The compact "jorv-track" version 2 text: no white space, numbers to six decimals.
std::string encodeTrack(const TrackAnalysis& analysis);

// The record, or nothing when the text is not a version-2 "jorv-track" text or an entry
// of bars, parts or cues is malformed. Missing members read as their defaults; a record
// without a stored key gets one from its bars. Never throws.
std::optional<TrackAnalysis> decodeTrack(std::string_view text);

} // namespace jorv::track
