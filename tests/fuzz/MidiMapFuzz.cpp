// "midi-map.json" on any bytes: reading returns, whatever it read is within the ranges the
// bindings allow, reads back to the same text once written, and routing any message through
// the bindings it read gives values within 0-1.
#include "app/MidiMap.h"
#include "tests/fuzz/FuzzText.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using jorv::ui::MidiMap;
    const juce::String text = jorv::fuzz::textOf(data, size);

    MidiMap map;
    map.devices = {"Keys", "Pads"};
    if (!map.readText(text.toStdString()))
        return 0;
    // Rows and columns are checked before the bindings, so a map with no bindings still has its
    // grid tested.
    require(map.padRows >= 1 && map.padRows <= 8 && map.padCols >= 1 && map.padCols <= 8, "pad grid held in range");
    for (const auto& b : map.bindings) {
        require(!b.target.empty(), "no binding without a target");
        require(b.ctrl.channel >= 0 && b.ctrl.channel <= 16, "channel held in range");
        require(b.ctrl.number >= 0 && b.ctrl.number <= 127, "number held in range");
        // Each end is checked on its own, so a min above max passes.
        require(b.min >= 0.0f && b.min <= 1.0f && b.max >= 0.0f && b.max <= 1.0f, "range held in 0-1");
        require(b.step >= MidiMap::kMinStep && b.step <= MidiMap::kMaxStep, "step held in range");
    }
    const std::string written = map.toText();
    // This map starts without the two device names, so the text must come back the same without
    // them being set beforehand.
    MidiMap again;
    require(again.readText(written), "the written map reads");
    require(again.toText() == written, "midi-map.json reads back");

    std::vector<MidiMap::Applied> out;
    // Two bytes make one message, at most 32 in all; an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < size && i < 64; i += 2) {
        MidiMap::Event e;
        // One byte sets device, channel, type and off together: 128 gives device 1, channel 9,
        // type 0 and off true.
        e.device = data[i] % 3 - 1;
        e.channel = data[i] % 17;
        e.type = static_cast<MidiMap::CtrlType>(data[i] % 4);
        e.number = data[i + 1] & 127;
        // A bend reaches 255 * 64 = 16320, inside the 14-bit MIDI range; other values stop at 127.
        e.value = e.type == MidiMap::CtrlType::Bend ? data[i + 1] * 64 : data[i + 1] & 127;
        e.off = (data[i] & 0x80) != 0;
        map.route(e, [](const std::string&) { return 0.5f; }, out);
        for (const auto& a : out)
            require(std::isfinite(a.value) && a.value >= 0.0f && a.value <= 1.0f, "routed values within 0-1");
    }
    return 0;
}
