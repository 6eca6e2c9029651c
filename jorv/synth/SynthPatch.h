// A complete synth sound as a plain value, its line-based text "jorv-synth 1", and the
// bridges between a patch and a player's live controls.
#pragma once

#include "jorv/state/synth/MacroMap.h"
#include "jorv/state/synth/SynthControls.h"
#include "jorv/state/synth/SynthParams.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::synth {

inline constexpr std::size_t kPatchNameBytes = 16;
inline constexpr std::size_t kPatchCategoryBytes = 8;

struct SynthPatch {
    std::array<char, kPatchNameBytes + 1> name {}; // NUL-terminated
    std::array<char, kPatchCategoryBytes + 1> category {};
    bool poly = false;
    std::array<float, kParamCount> params {}; // stepped parameters hold whole numbers
    MacroMap map {};

    // Named "INIT", no category, mono, every parameter at its default, no routes.
    SynthPatch();

    // Trim white space at both ends and keep what fits (16 and 8 bytes), never cutting
    // a character in half; an all-blank text gives an empty field.
    void setName(std::string_view text);
    void setCategory(std::string_view text);
    std::string_view nameView() const;
    std::string_view categoryView() const;
};

// Names, categories and poly equal, every parameter equal as floats (a NaN never
// equals), and the macro maps equal.
bool operator==(const SynthPatch& a, const SynthPatch& b);

// The patch as "jorv-synth 1" text, LF line ends, every parameter in table order.
std::string formatPatch(const SynthPatch& patch);

// Reads "jorv-synth 1" text. Only a missing header fails: then the default patch comes
// back and *found (when given) is false. Every other defect is absorbed line by line:
// unknown lines are ignored, bad numbers skip their line, values are clamped.
SynthPatch parsePatch(std::string_view text, bool* found = nullptr);

// Writes a patch into live controls: targets and stepped values (normalised), then the
// routes as one published change (carrying the snap when asked), then names. Never
// allocates, so the audio thread's scene landing may call it too.
void applyPatch(SynthControls& controls, const SynthPatch& patch, bool snap);

// The controls' sound as a patch: targets (not smoothed values), routes as stored, the
// name and category trimmed, and the given poly flag.
SynthPatch capturePatch(const SynthControls& controls, bool poly);

// Numbers of the text. Writing: "0" for either zero, otherwise the shortest "%.*g" form
// (precision 1-12) that reads back to the same float. Reading accepts an optional sign,
// digits with at most one point, an optional exponent, and nothing else; non-finite
// results are refused. Both ignore the process locale.
std::string formatPatchNumber(float value);
std::optional<float> readPatchNumber(std::string_view text);

namespace detail {
template <class Flag> void storeFlag(Flag& flag, bool value)
{
    if constexpr (requires { flag.set(value); })
        flag.set(value);
    else if constexpr (requires { flag.store(value, std::memory_order_relaxed); })
        flag.store(value, std::memory_order_relaxed);
    else
        flag = value;
}

template <class Flag> bool loadFlag(const Flag& flag)
{
    if constexpr (requires { flag.get(); })
        return static_cast<bool>(flag.get());
    else if constexpr (requires { flag.load(std::memory_order_relaxed); })
        return flag.load(std::memory_order_relaxed);
    else
        return static_cast<bool>(flag);
}
} // namespace detail

// The player-level bridges: any player state with a `synth` (SynthControls) and a `poly`
// flag (bool, atomic or AtomicParam). With `setPoly` the player's poly flag follows the
// patch; otherwise it is left alone.
template <class Player>
requires requires(Player& player)
{
    player.synth;
    player.poly;
}
void applyPatch(Player& player, const SynthPatch& patch, bool snap, bool setPoly)
{
    applyPatch(player.synth, patch, snap);
    if (setPoly)
        detail::storeFlag(player.poly, patch.poly);
}

template <class Player>
requires requires(const Player& player)
{
    player.synth;
    player.poly;
}
SynthPatch capturePatch(const Player& player)
{
    return capturePatch(player.synth, detail::loadFlag(player.poly));
}

} // namespace jorv::synth
