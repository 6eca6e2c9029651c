// Which MIDI input device and channel play each of the 24 players.
//
// From the links the matrix derives a route table that the MIDI router reads on the MIDI
// input thread for every note: -1 when the player takes no MIDI, otherwise
// (channel & 31) | (device index << 5), where the device index is the position of the
// link's device among the open inputs and channel 0 means any. State is kept in
// "midi-routing.json" in the support folder.
//
// Threads: everything runs on the message thread except what the MIDI input thread reads
// (`routes`, `defaultSlot`) and the activity lights it sets; those are relaxed atomics, each
// a single word written and read whole.
#pragma once

#include "jorv/dsp/Param.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jorv::ui {

struct MidiMatrix {
    static constexpr int kPlayers = 24;
    static constexpr int kMaxDevices = 8;
    static constexpr int kMaxChannel = 16;
    // Values of `defaultSlot` besides an open-input index.
    static constexpr std::int32_t kNoDefaultDevice = -2; // `defaultDevice` is empty
    static constexpr std::int32_t kDefaultNotOpen = -1;

    struct Link {
        bool on = false; // the player takes MIDI notes
        std::string device; // empty: the default device
        std::int32_t channel = 0; // 1-16, 0 any
    };

    std::function<void()> onChange; // at the end of every republish
    std::array<Link, kPlayers> links {};
    std::string defaultDevice;
    std::vector<std::string> openDevices; // the router's open inputs, in its order, at most 8
    std::vector<std::string> wantedDevices;
    std::array<AtomicParam<std::int32_t>, kPlayers> routes;
    std::array<AtomicParam<float>, kPlayers> activity; // 1 when a routed note arrives
    bool loaded = false;
    // Where `defaultDevice` stands among `openDevices` as of the last republish, so that the
    // MIDI thread never reads the string: an index, kDefaultNotOpen or kNoDefaultDevice.
    AtomicParam<std::int32_t> defaultSlot {kNoDefaultDevice};

    MidiMatrix();

    void republish();
    void setOpenDevices(std::vector<std::string> names);
    void setWantedDevices(std::vector<std::string> names);
    void decayActivity();

    // The MIDI page's link edits: the channel is clamped to 0-16; off clears the link.
    void setLink(int player, const std::string& device, int channel);
    void clearLink(int player);

    bool save() const;
    void load();
    static juce::File file();

    juce::var toJson() const;
    // Applies a parsed file (a JSON object) as load does, including the republish.
    void adoptJson(const juce::var& object);

    static int routeDevice(std::int32_t route) { return route >> 5; }
    static int routeChannel(std::int32_t route) { return route & 31; }
};

} // namespace jorv::ui
