// What a strip's sample is picked from: its crate (walked by the strip's arrows, else the
// library's rows of its cell, best for the project first), the RND draws of a CREATE (a random
// sample of the strip's cell, or a kit's pads rolled), the master's crate ranked by FIT
// against the band, the FIT context and its log lines, and the strips' edits of their
// sample's library tags.
//
// Called by the strips (through the window), the start-up hooks, the master section and the
// create flow. Message thread only.
#pragma once

#include "jorv/library/RecentRing.h"
#include "jorv/library/Target.h"
#include "ui/create/CreateHost.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace jorv::ui {

class StripPicks : private CreateParts {
public:
    explicit StripPicks(const CreateParts& parts)
        : CreateParts(parts)
    {
    }

    // What the project is now, for ranking library rows: tempo, key root and scale.
    library::Target currentTarget() const;
    // The recently served samples when the AI settings ask to avoid repeats, else null.
    const library::RecentRing* avoidRing() const;
    // The master's crate ranked by FIT against the band; true when it holds a choice.
    bool parkMasterCrate(int player, int depth);
    // The strip's arrows: through its crate, else through the library's rows of its cell.
    void cycleSample(int strip, int step);
    // A RND strip: a random library sample of its cell, the rest of the draw as its crate.
    bool randomizeSlot(int strip);
    // Rolls a kit player's pads at random from each pad's own instrument; true when one rolled.
    bool rollKitPads(int player);
    // Pitches a player "rooted to C + KEY" for a sample that moves `toC` semitones to C.
    void pitchRootedToKey(int player, int toC, const juce::String& label);
    // What a FIT is measured against: the project key and the loops of the players `counts`
    // accepts; none without a project key.
    std::optional<library::FitContext> fitContext(const std::function<bool(int)>& counts);
    void logFit(const juce::String& stage, int player, const library::SampleTags& row,
        const library::FitContext& context, const library::SampleTags* wordsRow);
    // The strips' tag edits: the library row of a strip's sample, committing an edited row,
    // a tempo from the BPM field, the metadata editor.
    const library::SampleTags* libraryRowFor(int strip);
    bool commitSampleTags(const library::SampleTags& row, const juce::String& message);
    bool saveSampleBpm(int strip, double bpm);
    // Opens the sample metadata editor on the strip's library row; a genre word sets GENRE
    // and presses OK at once (the scripted hook).
    void editSampleMeta(int strip, const juce::String& genre);

    // A library path as a crate pick holds it: only path text (UTF-8, absolute) names a file;
    // a row whose bytes are not is left out of a crate, since no load could open it.
    static std::optional<juce::String> crateText(const std::string& path);
    // The file a crate pick names when it is an existing file (not a folder).
    static std::optional<juce::File> playableFile(const juce::String& path);

    std::array<int, kPlayers> crateIndex {}; // the walk position in each player's crate

private:
    // The editor's answer may come after the controller is gone: it then does nothing.
    std::shared_ptr<char> life = std::make_shared<char>();
};

} // namespace jorv::ui
