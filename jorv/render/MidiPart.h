// One player's notes as a MIDI part, and that part as the bytes of a Standard MIDI File.
// Pure functions of their arguments, for the render page and the share job's threads.
#pragma once

#include "jorv/engine/SessionData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::render {

inline constexpr int kMidiTicksPerQuarter = 960;

struct MidiNote {
    double start = 0.0; // beats from the loop start
    double length = 0.0; // beats
    std::int32_t note = 0; // 0-127
    std::int32_t velocity = 1; // 1-127
};

struct MidiPart {
    std::vector<MidiNote> notes; // by start; equal starts keep the player's order
    double bars = 0.0; // the loop length
    double bpm = 124.0; // the session tempo, 124 when it has none
    bool ok = false;
    std::string why; // on failure, the reason
};

// The notes player `index` plays inside its loop, numbered as MIDI notes: pads as General
// MIDI drums, slices from 36, pitched players from middle C (moved by the key change since a
// pitched part was written), each cut at the loop's end and at least 1/32 beat long.
MidiPart midiPart(const SessionData& session, int index);

// The part as a format-1 Standard MIDI File of one track at 960 ticks per quarter note:
// the track name, the tempo and a 4/4 time signature at tick 0, the notes on channel 1
// with running status, and the end of the track at the part's length.
std::vector<std::uint8_t> midiFileBytes(const MidiPart& part, std::string_view trackName);

} // namespace jorv::render
