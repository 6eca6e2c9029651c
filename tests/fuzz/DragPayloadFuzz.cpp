// The scene grid's drag-payload readers on any text dragged in from another program: they
// return, and what they give is either nothing or a value inside its range (a player 0-23, a
// tempo of 40-300 BPM, a cell inside the largest grid).
#include "jorv/engine/SceneGrid.h"
#include "services/scenes/DragPayloads.h"
#include "tests/fuzz/FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace scenedrag = jorv::ui::scenedrag;
    const juce::var text(jorv::fuzz::textOf(data, size));

    const int player = scenedrag::playerFromDescription(text);
    require(player == -1 || (player >= 0 && player < jorv::kSceneSlots), "a player is one of the 24 or none");
    const double bpm = scenedrag::bpmFromDescription(text);
    require(bpm == 0.0 || (bpm >= 40.0 && bpm <= 300.0), "a tempo is inside the transport's range or none");
    int row = -1;
    int col = -1;
    if (scenedrag::sceneFromDescription(text, row, col))
        require(row >= 0 && row < jorv::kMaxSceneRows && col >= 0 && col < jorv::kMaxSceneCols,
            "a cell is inside the largest grid");
    (void)scenedrag::colourFromDescription(text, juce::Colours::black);
    return 0;
}
