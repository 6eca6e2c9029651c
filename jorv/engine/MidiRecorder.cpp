/*
 * Turns live key presses into a take of notes timed in beats. arm opens a take, poll moves it from
 * armed to recording once the start bar is reached, finish closes it at its end bar or when the
 * transport halts, and collect hands it over. Notes arrive directly or through the queue, and both
 * routes meet in writeOn and writeOff. poll must keep being called, since nothing else drains the
 * queue or starts the recording. Generation numbers keep events from an earlier take or play run
 * out of the current one.
 */
#include "jorv/engine/MidiRecorder.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

bool semiInRange(int semi)
{
    return semi >= MidiRecorder::kMinSemi && semi <= MidiRecorder::kMaxSemi;
}

// A velocity from an outside device may be anything; NaN counts as silent.
float cleanVelocity(float v)
{
    // clamp would pass NaN through, because its comparisons with NaN are all false.
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

// (floor of the beat) mod 4 + 1, the remainder keeping the sign of the dividend.
std::int32_t beatInBar(double beat)
{
    if (!std::isfinite(beat))
        return 1;
    // The limits lie inside the 64-bit integer range, since converting a larger double would be
    // undefined. Beat 5.7 floors to 5, and 5 % 4 + 1 gives 2.
    const double b = std::floor(std::clamp(beat, -9.0e18, 9.0e18));
    return static_cast<std::int32_t>(static_cast<std::int64_t>(b) % 4) + 1;
}

} // namespace

MidiRecorder::MidiRecorder()
{
    // Index 0 is a real note, so "none held" has to be -1; zero-filled entries would all point at
    // the first note.
    open.fill(-1);
}

std::int64_t MidiRecorder::now(const Transport& t) const
{
    const std::int64_t pos = t.position.load(std::memory_order_relaxed);
    const std::int64_t latency = std::max<std::int32_t>(0, latencyFrames.load(std::memory_order_relaxed));
    // With 480 frames of latency, position 48000 becomes 47520 and position 300 becomes 0.
    return pos > latency ? pos - latency : 0;
}

bool MidiRecorder::acceptsNotes() const
{
    // Armed counts too, so that a note struck just ahead of the start bar can still reach writeOn,
    // which decides whether it is close enough.
    const std::int32_t s = state.load(std::memory_order_acquire);
    return s == kArmed || s == kRecording;
}

void MidiRecorder::clearOpen()
{
    open.fill(-1);
}

void MidiRecorder::computeStart(const Transport& t)
{
    // A take armed while stopped starts from where play began. By the time this runs the position
    // has moved on, and using it could push the start a whole bar later.
    const std::int64_t origin = fromPlayStart ? t.playOrigin.load(std::memory_order_relaxed) : now(t);
    armGeneration = t.playGeneration.load(std::memory_order_acquire);
    // From an origin partway through bar 4, the start is bar 5, or bar 6 with a count-in; a length
    // of 2 bars then ends the take at bar 8.
    const std::int64_t startBar = t.barAtOrAfter(origin) + (countIn ? 1 : 0);
    startFrame = t.frameAtBar(startBar);
    endBar = startBar + lengthBars;
    hasEnd = lengthBars > 0;
    endFrame = hasEnd ? t.frameAtBar(endBar) : 0;
    if (anchorRequest < 0)
        anchorFrame = startFrame;
}

double MidiRecorder::heldLength(const Transport& t, int index, std::int64_t until) const
{
    // A note that started at beat 2 and is measured at beat 3.5 from the anchor lasts 1.5; one
    // released in the same frame gets 1/32.
    const double len = t.beatAt(until) - t.beatAt(anchorFrame) - notes[static_cast<std::size_t>(index)].start;
    return std::max(len, kMinLengthBeats);
}

void MidiRecorder::finish(const Transport& t)
{
    // Held notes are cut at the bar line itself, not at the slightly later moment when poll
    // noticed it. Needs `lock` held.
    const std::int64_t until = endFrame > 0 ? endFrame : now(t);
    for (std::int32_t index : open)
        if (index >= 0 && index < count)
            lengths[static_cast<std::size_t>(index)] = heldLength(t, index, until);
    clearOpen();
    countInBeat = 0;
    state.store(kIdle, std::memory_order_release);
    ready = true;
    version.fetch_add(1, std::memory_order_relaxed);
}

void MidiRecorder::arm(
    const Transport& t, int playerSlot, bool withCountIn, int bars, bool replaceNotes, std::int64_t anchor)
{
    std::lock_guard<std::mutex> guard(lock);
    // Raised before `state` is published as armed, so a MIDI thread that sees that store also tags
    // its events with the new take. Events still queued from the previous take keep the old number
    // and are skipped.
    takeGeneration.fetch_add(1, std::memory_order_acq_rel);
    count = 0;
    clearOpen();
    slot = playerSlot;
    replace = replaceNotes;
    countIn = withCountIn;
    lengthBars = std::max(0, bars);
    anchorRequest = anchor;
    anchorFrame = std::max<std::int64_t>(0, anchor);
    startFrame = -1;
    endFrame = 0;
    hasEnd = false;
    ready = false;
    countInBeat = 0;
    state.store(kArmed, std::memory_order_release);
    armGeneration = t.playGeneration.load(std::memory_order_acquire);
    const bool playing = t.playingThisBlock();
    // When stopped, the start stays unknown until play begins; when already running, it is
    // computed at once below.
    fromPlayStart = !playing;
    version.fetch_add(1, std::memory_order_relaxed);
    if (playing)
        computeStart(t);
}

void MidiRecorder::stop(const Transport& t)
{
    std::lock_guard<std::mutex> guard(lock);
    const std::int32_t s = state.load(std::memory_order_relaxed);
    if (s == kIdle)
        return;
    // Stopping before the start bar discards the take, early notes included, and leaves nothing to
    // collect.
    if (s == kArmed) {
        count = 0;
        clearOpen();
        countInBeat = 0;
        state.store(kIdle, std::memory_order_release);
        version.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (t.playingThisBlock()) {
        // The next bar line after now, unless the take's own end comes first.
        const std::int64_t next = t.barAt(now(t)) + 1;
        // The end can only move earlier, so pressing stop again in a later bar does not prolong
        // the take. poll finishes it once the line is reached.
        if (!hasEnd || next < endBar)
            endBar = next;
        hasEnd = true;
        endFrame = t.frameAtBar(endBar);
        version.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    finish(t);
}

void MidiRecorder::cancel()
{
    std::lock_guard<std::mutex> guard(lock);
    // Makes events already queued for this take stale. Unlike stop, cancel also throws away a
    // finished take that has not been collected.
    takeGeneration.fetch_add(1, std::memory_order_acq_rel);
    count = 0;
    clearOpen();
    startFrame = -1;
    endFrame = 0;
    hasEnd = false;
    countInBeat = 0;
    ready = false;
    state.store(kIdle, std::memory_order_release);
    version.fetch_add(1, std::memory_order_relaxed);
}

void MidiRecorder::poll(const Transport& t)
{
    std::lock_guard<std::mutex> guard(lock);
    // Must come before the state changes below: once finish has set the state to idle, the
    // remaining events would be refused.
    drainPosted(t);
    const std::int32_t s = state.load(std::memory_order_relaxed);
    if (s == kIdle)
        return;
    if (!t.playingThisBlock()) {
        // A recording take ends with the transport; an armed one keeps waiting for play.
        if (s == kRecording)
            finish(t);
        return;
    }
    if (s == kArmed && t.playGeneration.load(std::memory_order_acquire) != armGeneration) {
        // Play was restarted since the start was computed: start from the new run's origin.
        fromPlayStart = true;
        computeStart(t);
    } else if (startFrame < 0) {
        computeStart(t);
    }
    if (hasEnd)
        endFrame = t.frameAtBar(endBar); // follows tempo changes
    const std::int64_t n = now(t);
    if (s == kArmed) {
        const std::int32_t beat = countIn ? beatInBar(t.beatAt(n)) : 0;
        // The version changes only with the beat, so the display is not told to redraw on every
        // poll.
        if (beat != countInBeat) {
            countInBeat = beat;
            version.fetch_add(1, std::memory_order_relaxed);
        }
        if (n >= startFrame) {
            countInBeat = 0;
            state.store(kRecording, std::memory_order_release);
            version.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Reads the state again because it may have become recording just above.
    if (state.load(std::memory_order_relaxed) == kRecording && endFrame > 0 && n >= endFrame)
        finish(t);
}

int MidiRecorder::peek(const Transport& t, std::vector<Note>& out) const
{
    const std::int64_t n = now(t);
    const std::int64_t until = endFrame > 0 ? std::min(n, endFrame) : n;
    out.clear();
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const NoteStart& s = notes[static_cast<std::size_t>(i)];
        const double len = lengths[static_cast<std::size_t>(i)];
        out.push_back({s.start, len < 0.0 ? heldLength(t, i, until) : len, s.semi, s.velocity});
    }
    return count;
}

int MidiRecorder::collect(std::vector<Note>& out)
{
    std::lock_guard<std::mutex> guard(lock);
    // Both an unfinished take and a finished one without notes return 0, but only the latter
    // empties `out`.
    if (!ready)
        return 0;
    out.clear();
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const NoteStart& s = notes[static_cast<std::size_t>(i)];
        // A note left without a length gets the minimum, unless it starts before the anchor, in
        // which case it may run up to it: a start of -0.5 gives 0.5, a start of 2 gives 1/32.
        double len = lengths[static_cast<std::size_t>(i)];
        // Still held only when its semitone was struck again before a release.
        if (len < 0.0)
            len = std::max(-s.start, kMinLengthBeats);
        out.push_back({s.start, len, s.semi, s.velocity});
    }
    const int n = count;
    count = 0;
    clearOpen();
    ready = false;
    version.fetch_add(1, std::memory_order_relaxed);
    return n;
}

void MidiRecorder::noteOn(const Transport& t, int semi, float velocity)
{
    std::lock_guard<std::mutex> guard(lock);
    writeOn(t, now(t), semi, velocity, t.playingThisBlock());
}

void MidiRecorder::noteOff(const Transport& t, int semi)
{
    std::lock_guard<std::mutex> guard(lock);
    writeOff(t, now(t), semi);
}

void MidiRecorder::writeOn(const Transport& t, std::int64_t frame, int semi, float velocity, bool playing)
{
    if (!semiInRange(semi) || !acceptsNotes())
        return;
    if (count >= kMaxNotes)
        return;
    if (startFrame < 0) {
        if (!playing)
            return;
        computeStart(t);
    } else if (playing && state.load(std::memory_order_relaxed) == kArmed
        && t.playGeneration.load(std::memory_order_acquire) != armGeneration) {
        // Play restarted since the start was computed and poll has not caught up yet: the
        // note belongs to the new run, so place the start as poll is about to.
        fromPlayStart = true;
        computeStart(t);
    }
    // A slightly early note is moved onto the start: 0.05 beats ahead is kept, 0.1 is dropped. The
    // window is 1/16 beat, about 31 ms at 120 bpm.
    if (frame < startFrame) {
        if (t.beatAt(startFrame) - t.beatAt(frame) > kEarlyWindowBeats)
            return;
        frame = startFrame;
    }
    if (endFrame > 0 && frame >= endFrame)
        return;
    const std::size_t index = static_cast<std::size_t>(count);
    notes[index] = {t.beatAt(frame) - t.beatAt(anchorFrame), cleanVelocity(velocity), semi};
    lengths[index] = -1.0;
    open[static_cast<std::size_t>(semi - kMinSemi)] = count; // an earlier note on this semi stays held
    ++count;
    version.fetch_add(1, std::memory_order_relaxed);
}

void MidiRecorder::writeOff(const Transport& t, std::int64_t frame, int semi)
{
    if (!semiInRange(semi))
        return;
    std::int32_t& held = open[static_cast<std::size_t>(semi - kMinSemi)];
    // A release without a recorded press, such as one for a note refused as too early, changes
    // nothing.
    if (held < 0 || held >= count)
        return;
    const std::int64_t end = endFrame > 0 ? std::min(frame, endFrame) : frame;
    lengths[static_cast<std::size_t>(held)] = heldLength(t, held, end);
    held = -1;
    version.fetch_add(1, std::memory_order_relaxed);
}

void MidiRecorder::drainPosted(const Transport& t)
{
    // Bounded by one ring's worth so a flooding device cannot hold the message thread here.
    PostedEvent e;
    for (std::size_t i = 0; i < kQueueSlots && queue.pop(e); ++i) {
        // The frame of an event from another play run was measured in that run, so placing it in
        // this one would put it at a wrong beat.
        if (e.takeGeneration != takeGeneration.load(std::memory_order_relaxed)
            || e.playGeneration != t.playGeneration.load(std::memory_order_acquire) || !acceptsNotes())
            continue;
        // Uses the frame and transport state captured at posting, so the wait for poll does not
        // shift the note.
        if (e.isOn)
            writeOn(t, e.frame, e.semi, e.velocity, e.playing);
        else
            writeOff(t, e.frame, e.semi);
    }
}

void MidiRecorder::post(const Transport& t, int semi, float velocity, bool isOn)
{
    // Refusing events while idle keeps them from taking up queue space that a take will need.
    if (!semiInRange(semi) || !acceptsNotes())
        return;
    PostedEvent e;
    e.takeGeneration = takeGeneration.load(std::memory_order_acquire);
    e.playGeneration = t.playGeneration.load(std::memory_order_acquire);
    e.playing = t.playingThisBlock();
    e.frame = now(t);
    e.velocity = isOn ? velocity : 0.0f;
    e.semi = static_cast<std::int16_t>(semi);
    e.isOn = isOn;
    // If the lost event is a release, its note stays held until another release of that semitone
    // or the end of the take closes it.
    if (!queue.push(e))
        droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

void MidiRecorder::postNoteOn(const Transport& t, int semi, float velocity)
{
    post(t, semi, velocity, true);
}

void MidiRecorder::postNoteOff(const Transport& t, int semi)
{
    post(t, semi, 0.0f, false);
}

} // namespace jorv
