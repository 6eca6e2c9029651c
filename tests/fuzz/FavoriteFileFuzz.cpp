// A whole-player favourite file of the favourite store on any bytes, named by the input's first
// line (any bytes), in a private home: the file lists under its cleaned stem; loading it
// returns a favourite named by its file whose card holds only what the file allows, or none
// with one of the store's reasons; and a favourite read, saved by the store, reads back to the
// same text.
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzHome.h"
#include "ui/strips/FavoriteStore.h"
#include "ui/strips/PresetName.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    const juce::File folder = jorv::fuzz::privateHome().getChildFile("favorites");
    folder.deleteRecursively();

    const auto input = jorv::fuzz::namedFile(data, size);
    const std::string& stem = input.name;
    jorv::fuzz::putRawFile(folder, stem + ".jorvplayer", input.data, input.size);

    FavoriteStore store(folder);
    store.rescan();
    const std::string clean = cleanPresetName(stem, FavoriteStore::kMaxName);
    require(store.names == (clean.empty() ? juce::StringArray() : juce::StringArray(juce::String(clean))),
        "the file lists under its cleaned stem");

    juce::String error;
    const auto preset = store.load(juce::String(clean), &error);
    if (!preset) {
        require(error == "not an Jorv Studio favourite" || error == "this favourite was saved by a newer Jorv Studio"
                || error == "the favourite holds no player" || (clean.empty() && error == "no favourite called "),
            "a refusal says why");
        return 0;
    }
    require(!clean.empty() && preset->name == clean, "a favourite is named by its file");
    const auto& card = preset->card;
    require(card.pick >= 0 && card.modeBeforeSynth >= 0 && card.modeBeforeSynth <= 4 && card.modeBeforeKit >= 0
            && card.modeBeforeKit <= 4,
        "the card's positions and modes are held");
    for (const int pick : card.padPick)
        require(pick >= 0, "pad positions are held");

    require(store.save(*preset, error), "a read favourite saves");
    const auto again = store.load(juce::String(clean), &error);
    require(again.has_value(), "a saved favourite loads");
    const juce::String written = FavoriteStore::toJson(*again);
    require(store.save(*again, error), "it saves again");
    const auto third = store.load(juce::String(clean), &error);
    require(third && FavoriteStore::toJson(*third) == written, "a saved favourite reads back to the same text");
    return 0;
}
