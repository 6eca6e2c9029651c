// The settings window's TIME-STRETCH tab: the project-wide stretch set-up of every player at
// once. The engines this build offers, the spectral engine's window, hop, tonality limit,
// formant shift and formant base, formant compensation, and the latency the set-up costs
// ("PIPELINE"). Every change is written into the stretch fields of all 24 players (never the
// extra input channels); the page keeps and saves nothing of its own: the values travel with
// the project. Message thread only. The rules live in StretchPageModel.
#pragma once

#include "app/widgets/PageStack.h"
#include "jorv/engine/Engine.h"
#include "jorv/state/stretch/StretchParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class Pill;
class NumField;

class TimeStretchPage : public juce::Component, public ContentHeight {
public:
    explicit TimeStretchPage(jorv::Engine& engine);
    ~TimeStretchPage() override;

    // Calls `change` for players 0 to 23 in order.
    void applyToAll(const std::function<void(jorv::PlayerState&)>& change);
    // Every player onto `engine`; the pills relit, the latency line recomputed.
    void choose(jorv::StretchEngine engine);
    // The PIPELINE line from player 0's set-up.
    void refreshLatency();

    void paint(juce::Graphics& g) override;
    void resized() override;

    struct Choice {
        jorv::StretchEngine engine = jorv::StretchEngine::Signalsmith;
        std::unique_ptr<Pill> pill;
    };

    jorv::Engine& engine;
    std::vector<Choice> choices;
    std::unique_ptr<NumField> windowField;
    std::unique_ptr<NumField> hopField;
    std::unique_ptr<NumField> tonalityField;
    std::unique_ptr<NumField> formantField;
    std::unique_ptr<NumField> baseField;
    std::unique_ptr<Pill> compensatePill;
    juce::String latencyText;

private:
    juce::Rectangle<int> availableCaption, pipelineCaption, latencyLine, engineCaption, helpText;
    std::array<juce::Rectangle<int>, 5> fieldCaptions;
};

} // namespace jorv::ui
