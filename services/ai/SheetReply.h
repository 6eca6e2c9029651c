// The executive producer's newer sheet fields (each strip's band role, the picks by handle,
// the band, the progression by id), read on their own from the reply text, and the two rules
// that settle what the reply chose against what the prompt showed: which progression stands
// and which library rows the picked handles stand for. Pure functions, run on the producer's
// threads.
#pragma once

#include "services/ai/BandRules.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui::reply {

struct V3Fields {
    std::array<band::Role, 8> roles {}; // per strip, the role the reply named
    std::array<std::string, 8> picks; // per strip, the handle it picked ("P3", "L1"), upper case
    int masterSlot = -1; // the master's strip as answered (not range-checked)
    std::string briefAsks; // at most 400 bytes
    std::string progressionId; // trimmed, lower case, at most 64 bytes
    int richness = -1; // -1 none, else 0-2
    std::string progressionFromBrief; // at most 400 bytes
    bool progressionWritten = false; // the reply wrote chords of its own
    bool parsed = false; // the reply was a JSON object
};

// Most bytes kept of the quoted brief words and of a progression id, and of a handle.
inline constexpr std::size_t kMaxBriefWords = 400;
inline constexpr std::size_t kMaxProgressionId = 64;
inline constexpr std::size_t kMaxHandle = 8;

// Reads the reply text (through the program's reader of outside JSON); every field stays at
// its default when the text is not a JSON object.
V3Fields readV3(const juce::String& replyText);
// The same from a reply already parsed.
V3Fields readV3(const juce::var& reply);

struct ProgressionChoice {
    int kind = 0; // 0 none, 1 the reply's id, 2 the first shown id, 3 the brief's chords, 4 the reply's chords
    std::string id;

    friend bool operator==(const ProgressionChoice&, const ProgressionChoice&) = default;
};

ProgressionChoice chooseProgression(
    const std::string& id, bool wroteChords, bool briefSpelledThem, const std::vector<std::string>& shownIds);

// One strip's pick request.
struct PickSlot {
    std::string handle; // the handle the reply gave, empty for none
    int instrument = -1; // the strip's instrument
    bool allowed = false; // the strip takes a pick at all (a sample strip the settings leave to the producer)
    std::optional<int> voicing; // 1 poly, 0 mono: the voicing a loop must have to lead from this strip
    bool refusesLoops = false; // the strip plays written notes
    bool topLoop = false; // the strip is the TOP LOOP
};

// One line THE CALCULATOR showed.
struct ShownPick {
    std::string handle; // P1, L2, T1, F3 …
    std::string path; // the library row it stands for
    int instrument = -1; // the instrument it was shown for
    int voicing = -1; // 1 poly, 0 mono for a loop that could lead; -1 any strip may take it
    bool isLoop = false;
    bool unfitForTopLoop = false; // a groove loop with a kick in it
};

// Per strip, the path of the shown line its handle names when every rule allows it; empty
// otherwise.
std::array<std::string, 8> resolvePicks(const std::array<PickSlot, 8>& slots, const std::vector<ShownPick>& shown);

// The longest prefix of at most `bytes` bytes that does not end inside a UTF-8 character.
std::string cutUtf8(const std::string& text, std::size_t bytes);

} // namespace jorv::ui::reply
