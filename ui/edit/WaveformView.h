// Stand-in for the waveform view of a player (the edit window's views are built later): it
// draws the sample's peaks, the span the player plays, the slice cuts and the playhead, and
// reports the slice gestures the strips rely on (a double click in slice mode, a drag of a
// cut). Zoom, offset, snap, seams and the callbacks the strip wires have their real names.
#pragma once

#include "jorv/engine/state/PlayerState.h"
#include "ui/edit/StemPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class WaveformView : public juce::Component {
public:
    using StemReader = std::function<int(int stem, int first, int count, float* lo, float* hi, std::uint8_t* flags)>;

    WaveformView(PlayerState& player, juce::Colour colour);
    ~WaveformView() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    void setSample(std::shared_ptr<const SampleData> s);
    void zoomIn();
    // Moves the played region to `position` keeping its length; nothing without a sample.
    void moveRegionTo(float position);
    int frames() const { return sample != nullptr ? sample->frames : 0; }
    float sampleRate() const { return sample != nullptr ? sample->sampleRate : 0.0f; }
    // The x of a position 0-1 of the sample at the current zoom and offset.
    float xOf(float position) const;
    float positionAt(float x) const;

    std::function<void()> onLoopChanged;
    std::function<void(float, int)> onSliceTap; // position, cut under the tap or -1
    std::function<void(int, float)> onLoopEdge; // edge (0 loop start), position
    std::function<void(int, float)> onSliceDrag; // cut, position
    std::function<void()> onChange; // a marker target moved a marker

    PlayerState& player;
    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    bool stale = true;
    double masterBpm = 124.0;
    float zoom = 1.0f;
    float viewOffset = 0.0f;
    std::vector<float> cuts;
    bool sliceMode = false;
    bool snapOn = true;
    double snapBars = 0.25;
    bool leftSeam = false, rightSeam = false;
    std::int64_t lastPosition = 0;
    bool lastSounding = false;
    StemReader stemReader;
    std::uint64_t stemGeneration = 0;

private:
    int cutNear(float x) const;
    int draggedCut = -1;
};

} // namespace jorv::ui
