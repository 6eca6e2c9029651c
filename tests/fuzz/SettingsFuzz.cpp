// The settings files ("general.json", "inputs.json", "midi-routing.json") on any bytes: each
// reader returns, and what it read is written as a text that reads back to the same text.
#include "app/GeneralPrefs.h"
#include "app/InputMatrix.h"
#include "app/MidiMatrix.h"
#include "app/SettingsIo.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using namespace jorv::ui;
    const juce::String text = jorv::fuzz::textOf(data, size);

    const GeneralPrefs prefs = GeneralPrefs::fromText(text);
    require(prefs.gridIndex >= 0 && prefs.gridIndex <= 5, "the grid index is held in range");
    require(GeneralPrefs::fromText(prefs.toText()).toText() == prefs.toText(), "general.json reads back");

    const juce::var object = settings::parseObject(text);
    const juce::String inputs = settings::formatJson(InputMatrix::toJson(InputMatrix::fromJson(object)));
    require(settings::formatJson(InputMatrix::toJson(InputMatrix::fromJson(settings::parseObject(inputs)))) == inputs,
        "inputs.json reads back");

    MidiMatrix midi;
    midi.adoptJson(object);
    const juce::String routing = settings::formatJson(midi.toJson());
    MidiMatrix again;
    again.adoptJson(settings::parseObject(routing));
    require(settings::formatJson(again.toJson()) == routing, "midi-routing.json reads back");
    return 0;
}
