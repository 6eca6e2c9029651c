// A kit file of the kit store on any bytes, named by the input's first line (any bytes; one
// that begins with "@" names a producer's kit), in a private home: the file lists under its
// cleaned stem; a kit read from it is named by its file and holds only what the file format
// can (volumes 0 to 1.5, drives 0 to 1, a key source 0 to 2, duck flags on the snare and clap
// only, paths that are UTF-8 on one line); `reference` agrees with `load`; and the kit, saved
// by the store, reads back as a kit whose file text is stable from then on.
#include "jorv/library/TextLines.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzHome.h"
#include "ui/strips/KitStore.h"
#include "ui/strips/PresetName.h"
#include "ui/strips/StoreFiles.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    const jorv::fuzz::ScratchFolder scratch(jorv::fuzz::privateHome().getChildFile("drum-kits"));
    const juce::File& folder = scratch.folder();

    const auto input = jorv::fuzz::namedFile(data, size);
    const std::string& stem = input.name;
    const bool producer = !stem.empty() && stem[0] == '@';
    jorv::fuzz::putRawFile(
        producer ? folder.getChildFile("producer") : folder, stem + ".jorvkit", input.data, input.size);

    KitStore store(folder);
    store.rescan();
    const std::string clean = cleanPresetName(stem, kitfile::kMaxName);
    const juce::StringArray& list = producer ? store.producerKits : store.userKits;
    require(list.size() == (clean.empty() ? 0 : 1) && (clean.empty() || list[0] == juce::String(clean)),
        "the file lists under its cleaned stem");
    if (clean.empty())
        return 0;

    const auto kit = store.load(juce::String(clean));
    const KitStore::Kit* cached = store.reference(clean);
    require(kit.has_value() == (cached != nullptr) && (!kit || *kit == *cached), "reference agrees with load");
    if (!kit)
        return 0;
    require(kit->name == clean, "a kit is named by its file");
    for (std::size_t pad = 0; pad < 8; ++pad) {
        require(kit->volumes[pad] >= 0.0f && kit->volumes[pad] <= 1.5f, "volumes are held");
        require(kit->drives[pad] >= 0.0f && kit->drives[pad] <= 1.0f, "drives are held");
        require(jorv::library::detail::isPathText(kit->paths[pad]) && kit->paths[pad].find_first_of("\r\n") == std::string::npos,
            "paths are UTF-8 and one line");
        require(!kit->ducks[pad] || pad == 1 || pad == 2, "only the snare and clap duck");
        require(!kit->muted[pad] && kit->playing[pad], "mute and play are not read");
    }
    require(kit->keySource >= 0 && kit->keySource <= 2, "a key source is read");

    juce::String error;
    require(store.saveUser(juce::String(clean), *kit, error), "a read kit saves");
    const auto again = store.load(juce::String(clean));
    require(again.has_value() && again->paths == kit->paths && again->keySource == kit->keySource
            && again->ducks == kit->ducks,
        "a saved kit reads back");
    const std::string written = kitfile::format(*again);
    auto third = kitfile::parse(written);
    require(third.has_value(), "a written kit reads back");
    third->name = again->name; // a kit is named by its file, not by its name line
    require(kitfile::format(*third) == written, "a kit's text is stable once written");
    return 0;
}
