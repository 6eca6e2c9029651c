// What the master section's tests make and read on either of their rigs (the whole window in
// tests/support/MasterRig.h, the stand-in window in ui/master/tests/MasterRig.h): a player's
// library row as the user set it, a held tone, chords of held triads and their hearing, chord
// tracks of major chords and progressions of them, the note starts a block's synth events
// hold and the notes a player was heard to start, and the log.
#pragma once

#include "app/Diagnostics.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionData.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/library/SampleTags.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jorv::test {

// A library row with the fields the user set: instrument, root, scale and tempo when given.
inline library::SampleTags userRow(
    const std::string& path, int instrument, const std::string& root, const std::string& scale, int bpm)
{
    library::SampleTags row;
    row.path = path;
    if (instrument >= 0)
        row.instrument.set(instrument, 1.0f, library::Source::User);
    if (!root.empty())
        row.root.set(root, 1.0f, library::Source::User);
    if (!scale.empty())
        row.scale.set(scale, 1.0f, library::Source::User);
    if (bpm > 0)
        row.bpm.set(bpm, 1.0f, library::Source::User);
    return row;
}

// A flat tone of `frames` at 48 kHz (two seconds by default).
inline std::shared_ptr<const SampleData> heldTone(int frames = 96000)
{
    auto s = std::make_shared<SampleData>();
    s->left.assign(static_cast<std::size_t>(frames), 0.25f);
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = 48000.0f;
    s->peak = 0.25f;
    return s;
}

// Chords of held triads, four beats each, from these roots (above C4).
inline std::vector<Note> triadNotes(const std::vector<int>& roots, bool minorLast = false)
{
    std::vector<Note> notes;
    for (std::size_t k = 0; k < roots.size(); ++k) {
        const bool minor = minorLast && k + 1 == roots.size();
        for (int step : {0, minor ? 3 : 4, 7})
            notes.push_back({static_cast<double>(k) * 4.0, 4.0, roots[k] + step, 0.8f});
    }
    return notes;
}
inline harmony::Hearing hearingOfNotes(const std::vector<Note>& notes)
{
    return harmony::listenNotes(notes, 60);
}

// A track of major chords from these roots, four beats each, in the key of `tonic` major.
inline harmony::ChordTrack majorChords(const std::vector<int>& roots, int tonic = 0)
{
    harmony::ChordTrack t;
    for (int r : roots) {
        harmony::ChordSpan s;
        s.start = t.length;
        s.length = 4.0;
        s.root = r;
        s.quality = "M";
        t.spans.push_back(s);
        t.length += 4.0;
    }
    t.key.tonic = tonic;
    t.key.minor = 0;
    return t;
}

// A progression of one choice per list of roots, named "A", "B", ...
inline SessionData::Progression progressionOf(const std::vector<std::vector<int>>& choices, int source = 3)
{
    SessionData::Progression p;
    p.source = source;
    char name = 'A';
    for (const auto& roots : choices)
        p.options.push_back({std::string(1, name), std::string(1, name++), majorChords(roots), 1.0f, ""});
    return p;
}

// A note a synth or kit player started: its player, frame and note.
struct NoteOn {
    int player = 0;
    std::int64_t frame = 0;
    int note = 0;
};

// Keeps the note starts of the block that began at `blockStart`.
inline void keepNoteOns(const Engine& engine, std::int64_t blockStart, std::vector<NoteOn>& ons)
{
    for (int p = 0; p < Engine::kPlayers; ++p) {
        const Engine::Channel& c = *engine.channels[static_cast<std::size_t>(p)];
        for (int k = 0; k < c.eventCount; ++k) {
            const synth::SynthEvent& e = c.events[static_cast<std::size_t>(k)];
            if (e.kind == synth::NoteOn)
                ons.push_back({p, blockStart + e.frame, e.note});
        }
    }
}

// The notes player `p` started in [from, to), each as (beat of its pattern, note) for a
// pattern of `beats` played from `origin`, the player's own start: what can be told apart by
// ear.
inline std::vector<std::pair<double, int>> heardNotes(const std::vector<NoteOn>& ons, const Transport& transport,
    double origin, int p, std::int64_t from, std::int64_t to, double beats)
{
    std::vector<std::pair<double, int>> out;
    for (const NoteOn& on : ons)
        if (on.player == p && on.frame >= from && on.frame < to) {
            double at = std::fmod(transport.beatAt(on.frame) - origin, beats);
            if (at < 0.0)
                at += beats;
            out.emplace_back(std::round(at * 1000.0) / 1000.0, on.note);
        }
    return out;
}

// The log, whether it holds a text, and how often.
inline juce::String logText()
{
    return ui::diag::readAll();
}
inline bool logHas(const juce::String& text)
{
    return logText().contains(text);
}
inline int logCount(const juce::String& text)
{
    const juce::String all = logText();
    int n = 0;
    for (int at = all.indexOf(text); at >= 0; at = all.indexOf(at + 1, text))
        ++n;
    return n;
}

} // namespace jorv::test
