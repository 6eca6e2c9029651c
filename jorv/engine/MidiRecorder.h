// Records notes played into a player while the transport runs, starting on a bar line.
//
// Threads:
// - Everything except postNoteOn and postNoteOff runs on the message thread, under `lock`
//   (peek reads without it: nothing but the message thread writes the notes).
// - postNoteOn and postNoteOff run on the MIDI input thread. They never wait: they read
//   `state`, the generations and the transport's atomics, and push one event into a bounded
//   single-producer queue. A full queue drops the event and counts it in `droppedEvents`.
//   Only one thread at a time may post (the MIDI input thread).
// - poll, every 8 ms, drains the queue and advances the take; collect hands a finished take
//   to the caller as jorv::Note values.
//
// Timing: now = max(0, transport position - latencyFrames), the moment the user heard what
// was playing when the note arrived. Starts are measured in beats from `anchorFrame`.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SpscRing.h"
#include "jorv/state/engine/Transport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace jorv {

struct MidiRecorder {
    static constexpr int kMaxNotes = 4096;
    static constexpr int kMinSemi = -36;
    static constexpr int kMaxSemi = 36;
    static constexpr int kSemis = kMaxSemi - kMinSemi + 1;
    static constexpr std::size_t kQueueSlots = 1024; // holds kQueueSlots - 1 events
    static constexpr double kMinLengthBeats = 1.0 / 32.0; // shortest note a take keeps
    static constexpr double kEarlyWindowBeats = 1.0 / 16.0; // how early a note may be and still land on the start

    // Values of `state`.
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kArmed = 1; // waiting for play or for the start bar, counting in
    static constexpr std::int32_t kRecording = 2;

    struct NoteStart {
        double start = 0.0; // beats from the anchor
        float velocity = 0.0f; // 0-1
        std::int32_t semi = 0; // -36..36
    };

    // One note event from the MIDI input thread.
    struct PostedEvent {
        std::int64_t frame = 0; // `now` at posting
        float velocity = 0.0f; // 0 for a release
        std::int16_t semi = 0;
        bool isOn = false;
        bool playing = false;
        std::int32_t takeGeneration = 0;
        std::int32_t playGeneration = 0;
    };

    MidiRecorder();
    MidiRecorder(const MidiRecorder&) = delete;
    MidiRecorder& operator=(const MidiRecorder&) = delete;

    std::mutex lock; // every operation but the posts and peek
    std::array<NoteStart, kMaxNotes> notes {};
    std::array<double, kMaxNotes> lengths {}; // beats; negative while the note is held
    std::int32_t count = 0;
    std::atomic<std::int32_t> version {0}; // bumped on every change the display shows
    std::array<std::int32_t, kSemis> open {}; // held note index per semi + 36, -1 none
    std::atomic<std::int32_t> state {kIdle};
    std::int32_t slot = 0; // the player the take is for
    std::int32_t countInBeat = 0; // 1-4 during a count-in, else 0
    std::atomic<std::int32_t> latencyFrames {0}; // set by the audio host
    bool ready = false; // a finished take waits to be collected
    bool replace = false; // the take replaces the player's notes instead of merging
    std::int64_t anchorFrame = 0; // the frame that beat 0 of the notes stands for
    std::int32_t lengthBars = 0; // 0 open-ended
    std::int64_t startFrame = -1; // -1 while not known
    std::int64_t endFrame = 0; // 0 none
    std::int64_t endBar = 0;
    bool hasEnd = false;
    std::int64_t anchorRequest = -1; // negative: the anchor is the start frame
    bool countIn = false;
    bool fromPlayStart = false;
    std::int32_t armGeneration = 0; // transport play generation when the start was computed
    SpscRing<PostedEvent, kQueueSlots> queue;
    std::atomic<std::int32_t> takeGeneration {0}; // + 1 by every arm and cancel
    std::atomic<std::uint32_t> droppedEvents {0}; // posts refused by a full queue

    // Message thread.
    void arm(const Transport& t, int slot, bool countIn, int bars, bool replace, std::int64_t anchor);
    void stop(const Transport& t);
    void cancel();
    void poll(const Transport& t);
    // The notes so far, held ones extended to now; returns the note count.
    int peek(const Transport& t, std::vector<Note>& out) const;
    // A ready take replaces `out` and the recorder empties; 0 and `out` untouched otherwise.
    int collect(std::vector<Note>& out);
    void noteOn(const Transport& t, int semi, float velocity);
    void noteOff(const Transport& t, int semi);

    // MIDI input thread.
    void postNoteOn(const Transport& t, int semi, float velocity);
    void postNoteOff(const Transport& t, int semi);

    // Shared steps, called with `lock` held.
    void writeOn(const Transport& t, std::int64_t frame, int semi, float velocity, bool playing);
    void writeOff(const Transport& t, std::int64_t frame, int semi);
    void drainPosted(const Transport& t);

    std::int64_t now(const Transport& t) const;

private:
    bool acceptsNotes() const;
    void computeStart(const Transport& t);
    void finish(const Transport& t);
    void clearOpen();
    void post(const Transport& t, int semi, float velocity, bool isOn);
    double heldLength(const Transport& t, int index, std::int64_t until) const;
};

} // namespace jorv
