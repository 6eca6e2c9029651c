// The rules of the TIME-STRETCH tab, without a window: the engines offered, the rounding
// of window and hop, the fields' texts, the latency line, and writing a setting into every
// player.
#pragma once

#include "jorv/engine/Engine.h"
#include "jorv/state/stretch/StretchParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace jorv::ui::stretchpage {

// The engines this build offers on the page: the spectral engine alone.
constexpr std::array<jorv::StretchEngine, 1> kOffered {jorv::StretchEngine::Signalsmith};

// One numeric setting: range, drag step per pixel and double-click default.
struct FieldSpec {
    const char* caption;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
};
constexpr FieldSpec kWindow {"WINDOW", 512.0f, 16384.0f, 24.0f, 4096.0f};
constexpr FieldSpec kHop {"HOP", 128.0f, 4096.0f, 8.0f, 1024.0f};
constexpr FieldSpec kTonality {"TONALITY", 0.0f, 1.0f, 0.004f, 0.0f};
constexpr FieldSpec kFormant {"FORMANT", -12.0f, 12.0f, 0.06f, 0.0f};
constexpr FieldSpec kBase {"BASE", 0.0f, 800.0f, 2.0f, 0.0f};

// Window and hop as the players get them: the nearest multiple of 128, halves away from 0.
int roundTo128(float value);

juce::String wholeText(float value); // fraction cut off
juce::String tonalityText(float value); // "OFF" at 0 or below, else two decimals
juce::String formantText(float value); // one decimal and " st"
juce::String baseText(float value); // "AUTO" below 1, else whole Hz

// Calls `change` for players 0 to 23 in order, never the extra input channels.
void applyToAll(jorv::Engine& engine, const std::function<void(jorv::PlayerState&)>& change);
// At the page's construction: every player onto the spectral engine unless player 0 is on it.
// True when the players were changed.
bool adoptSpectral(jorv::Engine& engine);

// The latency of player 0's set-up at 120 BPM and 48 kHz, with player 0's own engine
// even when its PITCH pill is on, in output frames.
int pipelineFrames(const jorv::PlayerState& player);
// "2048 frames  ·  42.7 ms".
juce::String latencyText(int frames);

} // namespace jorv::ui::stretchpage
