// Which audio-interface inputs feed which player or extra input channel.
//
// Rows 0-23 are the 24 players, rows 24-55 the engine's 32 extra input channels. Every row
// follows the shared default source or names its own mono channel or stereo pair. The
// matrix keeps each row's input trim, live switch, peak meter and two latched overload
// flags, and stores its state in "inputs.json" in the support folder.
//
// Threads: everything but resolve() runs on the message thread. resolve() runs once per
// audio block and never allocates, locks or frees. The members both sides touch are relaxed
// atomics (AtomicParam): the audio thread may see a block's mix of old and new values,
// which the live hand-over tolerates. Only the audio thread writes `meter` and `switches`
// and sets `clipping` and `tooHot`; the message thread may clear the two flags.
#pragma once

#include "jorv/dsp/Param.h"
#include "jorv/engine/Engine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace jorv::ui {

struct InputMatrix {
    static constexpr int kRows = 56;
    static_assert(kRows <= 64, "the engaged rows are bits of one word");
    static constexpr int kPlayerRows = 24;
    static constexpr int kExtraRows = 32;
    static constexpr int kMaxInputs = 64;
    static constexpr float kHot = 0.98855f; // about -0.1 dBFS
    static constexpr float kMeterFall = 0.92f; // per block
    static constexpr int kHandOverFrames = 256; // frames at gain 0 before a source changes or leaves
    static constexpr float kMaxTrimDb = 24.0f;

    struct Source {
        std::int32_t first = -1; // zero-based device input; -1 none
        bool stereo = false; // the pair first, first + 1
        bool operator==(const Source&) const = default;
        // first * 2 + stereo, or -1 when the source does not fit `deviceInputs` inputs.
        std::int32_t packedFor(int deviceInputs) const;
    };

    struct Link {
        bool follows = true; // the row uses defaultSource
        Source source {}; // used when follows is false
    };

    // Audio-thread state of one row's live hand-over.
    struct LiveSwitch {
        std::int32_t held = -1; // packed source being played; -1 idle
        bool engaged = false;
        std::int32_t quietFrames = 0; // frames at gain 0 since the last change
        bool fresh = false; // engaged this block
    };

    struct Persisted {
        struct Row {
            bool follows = true;
            std::int32_t first = -1;
            bool stereo = false;
            float gainDb = 0.0f;
            bool live = false;
            bool channel = false;
        };
        std::int32_t defaultFirst = -1;
        bool defaultStereo = false;
        std::array<Row, kRows> rows {};
        std::string deviceName;
        std::int32_t deviceInputs = -1;
    };

    std::function<void()> onChange; // after every change of the routing or of a live switch
    Source defaultSource {};
    std::array<Link, kRows> links {};
    std::int32_t deviceInputs = 0; // 0-64
    std::array<float, kRows> gainDb {}; // -24..+24
    std::array<bool, kRows> channel {}; // the row is a mixer input channel
    std::string deviceName;
    std::string reconciledName;
    std::string savedName;
    std::int32_t reconciledInputs = -1;
    std::int32_t savedInputs = -1;
    bool adoptPending = false;
    std::array<bool, kRows> savedLive {};
    bool loaded = false;
    std::array<AtomicParam<std::int32_t>, kRows> resolved; // packed source for the device, -1 none
    std::array<AtomicParam<bool>, kRows> glued; // forced live by a start-up hook
    std::array<AtomicParam<float>, kRows> meter; // linear peak, falling per block
    std::array<AtomicParam<bool>, kRows> live; // the user's live switch
    std::array<AtomicParam<float>, kRows> gain; // 10^(gainDb / 20)
    std::array<AtomicParam<bool>, kRows> clipping; // latched: raw input reached kHot
    std::array<AtomicParam<bool>, kRows> tooHot; // latched: input after gain reached kHot
    std::array<LiveSwitch, kRows> switches {};
    std::uint64_t engagedRows = 0; // audio thread: bit r, switches[r] is engaged
    // Audio thread: the targets resolve() last cleared, and whether it wrote to them since.
    const Engine::LiveInput* clearedPlayers = nullptr;
    const Engine::LiveInput* clearedExtras = nullptr;
    bool targetsWritten = true;
    AtomicParam<std::uint64_t> usedChannels; // bit c: device input c feeds some row

    InputMatrix();

    void reroute();
    void setDefaultSource(Source source);
    void setFollowsDefault(int row, bool follows);
    void setChannel(int row, bool on);
    void setDeviceName(const std::string& name);
    void setDeviceInputCount(int n);
    Persisted persisted() const;
    void adopt(const Persisted& p);
    void reconcileLive();

    // Audio thread, once per block: fills the 24 player entries and, when given, the 32
    // extra entries. True when any row received a live input. Entries are left as the last
    // call left them when it wrote none: the caller does not write to them.
    bool resolve(
        const float* const* inputs, int nIn, int nFrames, Engine::LiveInput* players, Engine::LiveInput* extras);

    // "inputs.json"; save reports whether the file was written.
    bool save() const;
    void load();
    static juce::File file();

    // The JSON object save writes, and the reading of one.
    static juce::var toJson(const Persisted& p);
    static Persisted fromJson(const juce::var& object);

private:
    static Source unpack(std::int32_t packed);
};

} // namespace jorv::ui
