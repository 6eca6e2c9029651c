/*
 * Keeps a sorted list of the preset names found in one folder and turns a name into a parsed
 * patch. A name must enter the list through rescan or save before user will open its file. user
 * reads the disk on every call, while reference remembers its answer. rescan and a successful save
 * both empty that memory and raise the counter, so a pointer from reference must be fetched again
 * after either.
 */
#include "ui/strips/SynthPresetStore.h"

#include "app/Utf8Text.h"
#include "jorv/synth/FactoryPresets.h"
#include "ui/strips/PresetName.h"
#include "ui/strips/StoreFiles.h"

#include <algorithm>

namespace jorv::ui {

namespace {

constexpr std::string_view kSynthFileExt = ".jorvsynth";

void sortPresetNames(juce::StringArray& names)
{
    // Clean names are upper case, so comparing their upper-case forms orders them by
    // character code: space, "#", "&", "-", digits, letters, "_".
    std::sort(names.begin(), names.end(),
        [](const juce::String& a, const juce::String& b) { return a.toUpperCase() < b.toUpperCase(); });
}

} // namespace

SynthPresetStore::SynthPresetStore(juce::File presetFolder)
    : folder(std::move(presetFolder))
{
}

void SynthPresetStore::rescan()
{
    juce::StringArray found;
    // Files whose names clean to the same word give one entry.
    for (const storefiles::Entry& e : storefiles::list(storefiles::pathOf(folder), kSynthFileExt, kMaxName))
        if (!e.name.empty() && synth::factoryPreset(e.name) == nullptr)
            found.addIfNotAlreadyThere(juce::String(e.name));
    sortPresetNames(found);
    userPresets = std::move(found);
    referenceCache.clear();
    ++generation;
}

juce::String SynthPresetStore::cleanName(const juce::String& typed)
{
    return juce::String(cleanPresetName(typed.toStdString(), kMaxName));
}

bool SynthPresetStore::isFactory(const juce::String& name)
{
    return synth::factoryPreset(name.toStdString()) != nullptr;
}

std::optional<synth::SynthPatch> SynthPresetStore::user(const juce::String& name) const
{
    // The match is case-sensitive, so a name in another case than the listed one finds nothing.
    if (!userPresets.contains(name))
        return std::nullopt;
    const auto dir = storefiles::pathOf(folder);
    const std::string clean = name.toStdString();
    // The folder is listed afresh, so a file deleted since the last rescan gives no patch even
    // though its name is still listed.
    const auto files = storefiles::named(storefiles::list(dir, kSynthFileExt, kMaxName), dir, clean, kSynthFileExt);
    if (files.empty())
        return std::nullopt;
    const auto text = storefiles::read(files.front(), kMaxFileBytes);
    if (!text)
        return std::nullopt;
    // parsePatch returns a patch either way; only this flag tells a text without one.
    bool found = false;
    synth::SynthPatch patch = synth::parsePatch(*text, &found);
    if (!found)
        return std::nullopt;
    patch.setName(clean);
    return patch;
}

const synth::SynthPatch* SynthPresetStore::reference(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    // An entry holding no patch is a remembered miss and answers null without reading the disk
    // again.
    if (const auto it = referenceCache.find(name); it != referenceCache.end())
        return it->second ? &*it->second : nullptr;
    std::optional<synth::SynthPatch> patch;
    // Listed names are plain ASCII: a name of other bytes can only be a factory name.
    if (const auto text = pathFromUtf8(name))
        patch = user(*text);
    if (!patch)
        if (const synth::FactoryPreset* factory = synth::factoryPreset(name))
            patch = synth::parsePatch(factory->text);
    // Map entries stay in place as others are added, so earlier pointers survive this insertion.
    const auto [it, added] = referenceCache.emplace(name, std::move(patch));
    return it->second ? &*it->second : nullptr;
}

bool SynthPresetStore::save(const juce::String& name, synth::SynthPatch patch, juce::String& error)
{
    const juce::String clean = cleanName(name);
    // A name that cleaning would change is refused, not corrected, so callers run cleanName first.
    if (clean.isEmpty() || clean != name) {
        error = "a preset name is up to 12 letters or digits";
        return false;
    }
    if (isFactory(clean)) {
        error = clean + " is a factory preset, which cannot be overwritten";
        return false;
    }
    const auto dir = storefiles::pathOf(folder);
    if (!storefiles::makeFolder(dir)) {
        error = "could not create " + folder.getFullPathName();
        return false;
    }
    patch.setName(clean.toStdString());
    // data() must end in a zero here, which holds because the view covers a whole string literal.
    const juce::File target = folder.getChildFile(clean + juce::String(kSynthFileExt.data()));
    if (!storefiles::replace(storefiles::pathOf(target), synth::formatPatch(patch))) {
        error = "could not write " + target.getFullPathName();
        return false;
    }
    // Reached only once the file is written; overwriting a listed preset adds no second entry.
    userPresets.addIfNotAlreadyThere(clean);
    sortPresetNames(userPresets);
    // The cache may hold the replaced patch or a miss for this name.
    referenceCache.clear();
    ++generation;
    return true;
}

} // namespace jorv::ui
