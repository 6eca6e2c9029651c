/*
 * Converts field values to the players' numbers and to text, and writes a setting into the players
 * through applyToAll, which adoptSpectral also uses. The latency is not looked up: pipelineFrames
 * builds a stretcher from the player's parameters, asks it for its delay and drops it.
 */
#include "ui/settings/StretchPageModel.h"

#include "jorv/stretch/MakeStretcher.h"

#include <cmath>

namespace jorv::ui::stretchpage {

int roundTo128(float value)
{
    return static_cast<int>(std::round(static_cast<double>(value) / 128.0)) * 128;
}

juce::String wholeText(float value)
{
    return juce::String(static_cast<long long>(std::trunc(value)));
}

juce::String tonalityText(float value)
{
    return value <= 0.0f ? juce::String("OFF") : juce::String(value, 2);
}

juce::String formantText(float value)
{
    // Rounded here so that a value just below zero reads 0.0, not -0.0.
    const float shown = std::round(value * 10.0f) / 10.0f;
    // -0.01 rounds to -0.0, which compares equal to zero and is replaced by plain 0.0f.
    return juce::String(shown == 0.0f ? 0.0f : shown, 1) + " st";
}

juce::String baseText(float value)
{
    return value < 1.0f ? juce::String("AUTO") : wholeText(value) + " Hz";
}

void applyToAll(jorv::Engine& engine, const std::function<void(jorv::PlayerState&)>& change)
{
    for (int p = 0; p < jorv::Engine::kPlayers; ++p)
        change(*engine.players[static_cast<std::size_t>(p)]);
}

bool adoptSpectral(jorv::Engine& engine)
{
    // Player 0 alone decides: when it is already spectral, the others keep whatever engine they
    // have.
    if (engine.players[0]->engine.get() == static_cast<std::int32_t>(jorv::StretchEngine::Signalsmith))
        return false;
    applyToAll(engine,
        [](jorv::PlayerState& p) { p.engine.set(static_cast<std::int32_t>(jorv::StretchEngine::Signalsmith)); });
    return true;
}

int pipelineFrames(const jorv::PlayerState& player)
{
    auto params = player.stretchParams(120.0, 48000.0, 48000.0, 0.0f);
    // With the PITCH pill on, the parameters may name the turntable, so the player's stored engine
    // is put back.
    params.engine = static_cast<jorv::StretchEngine>(player.engine.get());
    const auto stretcher = jorv::makeStretcher(48000u, params);
    return stretcher->latencyOutputFrames();
}

juce::String latencyText(int frames)
{
    const float ms = static_cast<float>(frames) * 1000.0f / 48000.0f;
    return juce::String(frames) + juce::String(juce::CharPointer_UTF8(" frames  \xc2\xb7  ")) + juce::String(ms, 1)
        + " ms";
}

} // namespace jorv::ui::stretchpage
