/*
 * Finds a preset's patch by name, the user's file first and then the factory preset, and keeps
 * each answer, a miss included, until the folder is listed again.
 */
#include "ui/strips/PresetStores.h"

#include "jorv/synth/FactoryPresets.h"

namespace jorv::ui {

const synth::SynthPatch* SynthPresetStore::reference(const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    // The first lookup after a rescan drops the kept patches, so pointers returned earlier end
    // here.
    if (readAt_ != changeCount) {
        read_.clear();
        readAt_ = changeCount;
    }
    const std::string key = name.toStdString();
    if (const auto it = read_.find(key); it != read_.end())
        return it->second ? &*it->second : nullptr;
    std::optional<synth::SynthPatch> patch;
    if (names.contains(name)) {
        const juce::File f = folder().getChildFile(name + ".jorvsynth");
        // A file of 1048576 bytes or more, or one without a patch, falls through to the factory
        // preset.
        if (f.existsAsFile() && f.getSize() < (1 << 20)) {
            bool found = false;
            const synth::SynthPatch p = synth::parsePatch(f.loadFileAsString().toStdString(), &found);
            if (found)
                patch = p;
        }
    }
    if (!patch)
        if (const auto* factory = synth::factoryPreset(key)) {
            bool found = false;
            const synth::SynthPatch p = synth::parsePatch(factory->text, &found);
            if (found)
                patch = p;
        }
    const auto [it, inserted] = read_.emplace(key, patch);
    return it->second ? &*it->second : nullptr;
}

} // namespace jorv::ui
