// A synth preset file of the preset store on any bytes, named by the input's first line (any
// bytes), in a private home: the listed names are clean, never a factory name, and the
// fuzzed file lists under its cleaned stem; reading it returns, names the patch by its file,
// and agrees with `reference`; and a patch read, saved by the store, reads back the same.
#include "jorv/synth/FactoryPresets.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzHome.h"
#include "ui/strips/PresetName.h"
#include "ui/strips/SynthPresetStore.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    namespace synth = jorv::synth;
    const juce::File folder = jorv::fuzz::privateHome().getChildFile("synth-presets");
    folder.deleteRecursively();

    const auto input = jorv::fuzz::namedFile(data, size);
    const std::string& stem = input.name;
    jorv::fuzz::putRawFile(folder, stem + ".jorvsynth", input.data, input.size);

    SynthPresetStore store(folder);
    store.rescan();
    for (const juce::String& name : store.userPresets) {
        require(juce::String(cleanPresetName(name.toStdString(), SynthPresetStore::kMaxName)) == name,
            "listed names are clean");
        require(!SynthPresetStore::isFactory(name), "no factory name is listed");
    }
    const std::string clean = cleanPresetName(stem, SynthPresetStore::kMaxName);
    const bool listed = !clean.empty() && synth::factoryPreset(clean) == nullptr;
    require(store.userPresets.contains(juce::String(clean)) == listed, "the file lists under its cleaned stem");
    if (!listed)
        return 0;

    const auto patch = store.user(juce::String(clean));
    const synth::SynthPatch* cached = store.reference(clean);
    require(patch.has_value() == (cached != nullptr), "reference agrees with user");
    if (!patch)
        return 0;
    require(patch->nameView() == clean, "a preset is named by its file");
    require(*cached == *patch, "reference gives the stored patch");

    juce::String error;
    require(store.save(juce::String(clean), *patch, error), "a read preset saves");
    const auto again = store.user(juce::String(clean));
    require(again && *again == *patch, "a saved preset reads back the same");
    return 0;
}
