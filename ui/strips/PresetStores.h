// Stand-ins for the synth-preset, favourite and kit stores: each is made on its folder of the
// support folder and lists it at once (the file names it will hold; nothing is read yet).
// A folder that does not exist gives an empty list and is not created.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"

#include <juce_core/juce_core.h>

#include <optional>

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
        if (!folder_.isDirectory())
            return;
        for (const auto& f : folder_.findChildFiles(juce::File::findFiles, false, pattern_))
            names.add(f.getFileNameWithoutExtension());
        names.sort(true);
    }
    const juce::File& folder() const { return folder_; }
    juce::StringArray names;

private:
    juce::File folder_;
    juce::String pattern_;
};

class SynthPresetStore : public FileStore {
public:
    static constexpr juce::int64 kMaxPresetBytes = 1 << 20;

    explicit SynthPresetStore(const juce::File& folder)
        : FileStore(folder, "*.jorvsynth")
    {
        rescan();
    }
    // The factory sound or the listed preset of that name; null for an empty name or one the
    // store does not hold. Only names the folder listing holds are read, so a name never
    // reaches outside the folder. The patch stays until the next lookup.
    const jorv::synth::SynthPatch* reference(const juce::String& name)
    {
        last_.reset();
        if (name.isEmpty())
            return nullptr;
        if (const auto* factory = jorv::synth::factoryPreset(name.toStdString()))
            last_ = jorv::synth::parsePatch(factory->text);
        else if (names.contains(name)) {
            const juce::File file = folder().getChildFile(name + ".jorvsynth");
            bool found = false;
            if (file.existsAsFile() && file.getSize() <= kMaxPresetBytes) {
                auto patch = jorv::synth::parsePatch(file.loadFileAsString().toStdString(), &found);
                if (found)
                    last_ = patch;
            }
        }
        return last_ ? &*last_ : nullptr;
    }

private:
    std::optional<jorv::synth::SynthPatch> last_;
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
    // The stored kit of that name; none until the kit files are read.
    const SessionData::Player::Kit* reference(const juce::String&) { return nullptr; }
};

} // namespace jorv::ui
