// Stand-ins for the synth-preset, favourite and kit stores: each is made on its folder of the
// support folder and lists it at once (the file names it will hold; nothing is read yet).
// A folder that does not exist gives an empty list and is not created.
#pragma once

#include <juce_core/juce_core.h>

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
    explicit SynthPresetStore(const juce::File& folder)
        : FileStore(folder, "*.jorvsynth")
    {
        rescan();
    }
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
};

} // namespace jorv::ui
