// Stand-ins for the synth-preset, favourite and kit stores: each is made on its folder of the
// support folder and lists it at once (the file names it holds). The synth store reads the
// program's factory presets and the user's "jorv-synth 1" files when a name is looked up;
// the kit store reads no kit yet. Every rescan bumps the change counter, so the strips' name
// boxes look a name up again. A folder that does not exist gives an empty list and is not
// created.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/synth/SynthPatch.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace jorv::ui {

class FileStore {
public:
    FileStore(const juce::File& folder, juce::String pattern)
        : folder_(folder)
        , pattern_(std::move(pattern))
    {
    }
    // Lists the folder's files of the store's kind, by name.
    void rescan()
    {
        names.clear();
        ++changeCount;
        if (!folder_.isDirectory())
            return;
        for (const auto& f : folder_.findChildFiles(juce::File::findFiles, false, pattern_))
            names.add(f.getFileNameWithoutExtension());
        names.sort(true);
    }
    const juce::File& folder() const { return folder_; }
    juce::StringArray names;
    int changeCount = 0;

private:
    juce::File folder_;
    juce::String pattern_;
};

class SynthPresetStore : public FileStore {
public:
    explicit SynthPresetStore(const juce::File& folder)
        : FileStore(folder, "*.jorvsynth")
    {
        rescan();
    }
    // The stored patch of a user or factory preset of that name; null for an empty name or
    // one the store does not hold.
    const synth::SynthPatch* reference(const juce::String& name);

private:
    std::map<std::string, std::optional<synth::SynthPatch>> read_;
    int readAt_ = -1;
};

class FavoriteStore : public FileStore {
public:
    explicit FavoriteStore(const juce::File& folder)
        : FileStore(folder, "*.jorvplayer")
    {
        rescan();
    }
};

class KitStore : public FileStore {
public:
    explicit KitStore(const juce::File& folder)
        : FileStore(folder, "*.jorvkit")
    {
        rescan();
    }
    // The producer's kits; none until the kits are built.
    juce::StringArray producerNames;
    // The stored kit of that name; none until the kit files are read.
    const SessionData::Player::Kit* reference(const juce::String&) { return nullptr; }
};

} // namespace jorv::ui
