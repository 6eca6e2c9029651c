// The MIDI bindings: which controller address (a control change, a note, pitch bend or
// channel pressure, on a channel of an input) drives which mapping target id, with a range,
// inversion, relative encoders and pad press modes; the takeover mode, the controller's pad
// grid and the state of a MIDI learn. `route` turns one incoming message into target values
// (or completes a learn); the caller applies them through the mapping registry.
//
// Threads: everything runs on the message thread, except that the MIDI input thread reads
// `learnArmed` and the note masks (atomics, no lock) to tell a bound pad from a played note.
// `republish` runs after every change to the bindings or to `devices`.
#pragma once

#include "jorv/dsp/Param.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace juce {
class File;
}

namespace jorv::ui {

struct MidiMap {
    static constexpr int kDevices = 8; // inputs with a note mask
    static constexpr int kPadRows = 4;
    static constexpr int kPadColumns = 4;
    static constexpr float kDefaultStep = 0.0078125f; // 1/128
    static constexpr float kMinStep = 0.0009765625f; // 1/1024
    static constexpr float kMaxStep = 0.5f;
    static constexpr int kCountCap = 1000;

    enum class CtrlType : std::uint8_t { Cc = 0, Note = 1, Bend = 2, Pressure = 3 };
    enum class Encoding : std::uint8_t { Absolute = 0, SignedBit = 1, BinOffset = 2, TwosComp = 3 };
    enum class PressMode : std::uint8_t { Toggle = 0, Momentary = 1 };
    enum class Takeover : std::uint8_t { Pickup = 0, Jump = 1 };

    // A controller address.
    struct Ctrl {
        std::string device; // input name; empty: any input
        int channel = 0; // 1-16; 0: any channel
        CtrlType type = CtrlType::Cc;
        int number = 0; // controller or note 0-127; 0 for bend and pressure
        bool operator==(const Ctrl&) const = default;
    };

    // One binding. The fields down to `step` are saved; the rest is run-time state.
    struct Binding {
        Ctrl ctrl;
        std::string target;
        float min = 0.0f;
        float max = 1.0f;
        bool invert = false;
        Encoding encoding = Encoding::Absolute;
        PressMode press = PressMode::Toggle;
        float step = kDefaultStep;

        bool engaged = false; // an absolute control has caught its target (or jumps)
        float hardware = 0.0f; // last position of the control 0-1, before inversion
        bool hardwareSeen = false;
        int edgeCount = 0; // absolute values in 0-4, 63-65, 124-127 (at most kCountCap)
        int midCount = 0; // other absolute values (at most kCountCap)
        bool isButton = false; // the target is a toggle or a press
    };

    // One incoming message, as the MIDI router builds it.
    struct Event {
        int device = -1; // position in the router's open inputs; -1 when not one of them
        int channel = 0; // 1-16; 0 for system messages
        CtrlType type = CtrlType::Cc;
        int number = 0; // controller or note; 0 for bend and pressure
        int value = 0; // 0-127; bend 0-16383
        bool off = false; // a note-off (8n, or 9n with velocity 0)
        bool operator==(const Event&) const = default;
    };

    // One result of routing: a target id and a value 0-1.
    struct Applied {
        std::string target;
        float value = 0.0f;
    };

    std::vector<Binding> bindings;
    std::vector<std::string> devices; // the router's open inputs in its order
    Takeover takeover = Takeover::Pickup;
    int padRows = kPadRows; // 1-8
    int padCols = kPadColumns; // 1-8
    bool learning = false;
    std::string learnTarget;
    AtomicParam<bool> learnArmed {false}; // read by the MIDI input thread
    std::function<bool(const std::string&)> buttonTest;
    std::array<std::array<AtomicParam<std::uint64_t>, 2>, kDevices> noteMasks {}; // bit n of [d]: note n from input d

    // Replaces every binding of `target` by one of `ctrl` (defaults, engaged); its index.
    int bind(const Ctrl& ctrl, const std::string& target);
    void clearTarget(const std::string& target);
    void erase(int index);

    static std::string label(const Ctrl& ctrl);
    std::string labelForTarget(const std::string& target) const;
    bool matches(const Binding& b, const Event& e) const;
    // Clears `out`, then completes an armed learn or routes the event through the bindings;
    // `current` gives a target's present value 0-1. True when a learn or a binding took it.
    bool route(const Event& e, const std::function<float(const std::string&)>& current, std::vector<Applied>& out);
    // Where the first binding of `target` stands, in output units, while it has not yet
    // caught its target; false otherwise.
    bool hardwarePosition(const std::string& target, float& out) const;
    // Some binding's control stands apart from its target, not yet caught: false when
    // hardwarePosition is false for every target, so a caller can skip asking them one by one.
    bool anyStandingApart() const;

    void republish();
    void arm(const std::string& target);
    void disarm();
    void setButtonTest(std::function<bool(const std::string&)> test);

    // MIDI thread: whether some binding listens to note `note` from input `device`.
    bool noteBound(int device, int note) const;

    // "midi-map.json" in the support folder (MidiMapFile.cpp). `save` writes through a
    // ".tmp" sibling; `load` keeps an unreadable file aside before anything can replace it.
    static juce::File file();
    void save() const;
    void load();
    // The same on a given file (tests and the fuzz target).
    bool saveTo(const juce::File& f) const;
    void loadFrom(const juce::File& f);
    // The file's text for these bindings, and reading one (false, nothing changed, when the
    // text is not a JSON object).
    std::string toText() const;
    bool readText(const std::string& text);
};

} // namespace jorv::ui
