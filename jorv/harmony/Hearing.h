// What the program heard in one sample or one played part: its notes and a few summary
// facts, and the "jorv-hearing 1" text a hearing is cached as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv {
struct Note;
}

namespace jorv::harmony {

// One heard or played note.
struct NoteEvent {
    double start = 0.0; // seconds (beats when the owning hearing's `beats` is set)
    double length = 0.0; // same unit as `start`
    std::int32_t pitch = 0; // MIDI note number
    float velocity = 0.0f; // 0-1: mean note activation when heard, played velocity when played

    friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

// An empty hearing (every field zero or false, no notes) stands for audio that was not heard.
struct Hearing {
    bool tonal = false; // holds pitched material worth reading
    std::int32_t voicing = 0; // 0 none (not tonal), 1 one line, 2 chords
    float poly = 0.0f; // share of sounding time steps with more than one pitch class, 0-1
    bool beats = false; // times are in beats (a played part) rather than seconds (heard audio)
    std::vector<NoteEvent> notes;
    double length = 0.0; // seconds or beats

    friend bool operator==(const Hearing&, const Hearing&) = default;
};

// The hearing of a played part in beats: every note longer than 0 (pitch moved by
// `transpose`), over the first of 4, 8, 16, 32, 64 and 128 beats that holds the notes' end.
Hearing listenNotes(const std::vector<Note>& notes, int transpose);

// The "jorv-hearing 1" text: plain decimal integers, times, poly and velocities scaled by
// 1,000,000, one line per fact and per note, every line ended by a line feed.
std::string encode(const Hearing& hearing);

// The hearing a "jorv-hearing 1" text holds; nothing when the text is not one (wrong header
// or version, a missing word, a bad number, a voicing outside 0-2, a note count outside
// 0-1,000,000, missing note numbers or anything but whitespace after the last note).
std::optional<Hearing> decode(std::string_view text);

namespace detail {

// The summary facts of a list of notes (taken over). A played part (`beats`) keeps every
// note; heard audio is tonal when notes sound in at least 19 % of its 10 ms steps, loses
// notes shorter than 62.5 ms, and loses overtones of louder notes unless at least 30 % of
// its sounding steps hold more than one pitch class.
Hearing finishHearing(std::vector<NoteEvent> events, double length, bool beats);

} // namespace detail

} // namespace jorv::harmony
