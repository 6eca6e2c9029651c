// The user's synth presets: one "jorv-synth 1" text per preset, named "<NAME>.jorvsynth", in
// the support folder's "synth-presets" folder, beside the synth's factory presets.
//
// Lists the presets by their cleaned file names (never a factory name), reads one back by
// name, answers from a cache which patch a name stands for (the user's, else the factory
// one) and saves presets through a ".tmp" sibling, refusing names that are not clean and
// factory names. A preset's name is its file's cleaned stem; the name inside the file never
// reaches the caller. Message thread only: `reference` fills its cache in a const call.
#pragma once

#include "jorv/synth/SynthPatch.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace jorv::ui {

class SynthPresetStore {
public:
    static constexpr int kMaxName = 12;
    // A preset file is a few kilobytes; anything larger than this is not read.
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

    // Sets the folder; lists nothing until the first rescan.
    explicit SynthPresetStore(juce::File presetFolder = {});

    // Lists the folder again, empties the cache and raises `generation`.
    void rescan();

    // The name rule with the preset limit.
    static juce::String cleanName(const juce::String& typed);
    // Whether a factory preset has exactly this name (not cleaned first).
    static bool isFactory(const juce::String& name);

    // The listed user preset of that name, read from its file and named by the name; none
    // when the name is not listed, has no file or its file holds no patch.
    std::optional<synth::SynthPatch> user(const juce::String& name) const;

    // The stored patch of a name: the user's, else the factory preset of exactly that name;
    // null for an empty name or one that stands for nothing. Cached, misses included, until
    // the next rescan or save, which end every pointer handed out.
    const synth::SynthPatch* reference(const std::string& name) const;

    // Writes the patch under a name that must already be clean and not a factory name.
    // False with a short message in `error`; the list, the cache and any earlier preset of
    // that name are then as they were.
    bool save(const juce::String& name, synth::SynthPatch patch, juce::String& error);

    juce::File folder;
    juce::StringArray userPresets; // clean, never a factory name, sorted without regard to case
    int generation = 1;

private:
    mutable std::map<std::string, std::optional<synth::SynthPatch>> referenceCache;
};

} // namespace jorv::ui
