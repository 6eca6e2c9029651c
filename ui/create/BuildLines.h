// The texts a CREATE build tells the user and the log, composed from plain values: the build
// line of the master bar while results land, the RND-only outcome, the one-line summary of
// the CREATE settings and the outcome of a build by name. Also the build's progress record
// that the landings count into.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "services/create/CreateSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace jorv::ui::create {

// The role words of the writers, by bit: drums, bass, chords, melody, other.
inline constexpr std::array<const char*, 5> kRoleWords {"drums", "bass", "chords", "melody", "other"};

// How far the build under way has got.
struct BuildProgress {
    std::uint32_t seed = 0; // the seed of the build's crate draws
    int landed = 0; // strips where a sample, kit or preset came in
    int sequenced = 0; // parts playing
    int parked = 0; // parts parked on loop strips
    int grooved = 0; // strips playing their sample as it is
    int writersPending = 0; // bit n: writer n has not landed
    std::array<bool, 8> arpPending {};
    std::vector<Note> melodyNotes; // the MAIN MELODY strip's notes, for the arpeggio
    juce::String note; // the end of the line
};

// The build line: "3 of 8, 2 sequenced at 124 · writing: bass chords" and so on; `tempo` is
// the landed sheet's, `note` (when not empty) stands in for the stored one.
juce::String statusLine(const BuildProgress& progress, int arrangersPending, int songRow, bool anchorCaptured,
    std::optional<int> tempo, const juce::String& note);

// What an RND-only build says: "2 strips randomized, 1 with nothing indexed" or the hint when
// nothing could be rolled.
juce::String rndOnlyMessage(int randomized, int asked);

// "build: settings — 1:ai(kit) 2:midi 3:keep ... · keep bpm · keep key".
juce::String settingsLine(const CreateSettings& settings);

// A build by name: "5 of 8 at 96 — no model, name parser only, 2 MIDI-only strips need a key".
juce::String byNameStatus(int filled, std::optional<int> tempo, int midiSlots);

// The key question's answer from the framework's result: its first button ("Open AI
// settings") gives 1; "Build by name", Escape and closing the box give 0.
inline bool opensAiSettings(int boxResult)
{
    return boxResult == 1;
}

// The sharp note name of a pitch class 0-11 ("C", "C#" ... "B").
const char* sharpName(int pitchClass);

} // namespace jorv::ui::create
