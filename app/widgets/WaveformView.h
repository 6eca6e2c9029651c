// The waveform of the sample a player holds, and the part of it that plays: the played
// region darkened outside, the beat grid, slice cuts with their numbers, fade ramps, the
// sustain loop with its two edge handles and the playhead. Dragging moves the region's start
// and end or the whole region; cuts and loop edges are reported to the owner, who moves them.
//
// The view writes the region markers of its player itself (read live by the audio thread,
// start always kept before end); everything else goes through the callbacks. Positions are
// normalised: 0 is the first frame, 1 the end of the sample. Message thread only.
#pragma once

#include "jorv/state/engine/PlayerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class WaveformView : public juce::Component {
public:
    // (first frame, end frame, columns, mins, maxs, ready flags) → columns taken from stems.
    using StemReader = std::function<int(int, int, int, float*, float*, unsigned char*)>;
    enum class LoopEdge : int { Start = 0, End = 1 };

    WaveformView(PlayerState& player, juce::Colour colour);
    ~WaveformView() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- What the owners set (each repaints when something changed) ----
    void setSample(std::shared_ptr<const SampleData> s);
    void setCuts(const std::vector<float>& positions, bool sliceModeOn);
    void setTempo(double bpm);
    void setSnap(bool on, float bars);
    void setSeams(int edges);
    void setStemPeaks(StemReader reader, std::uint64_t key);
    // The voice's play position: repaints only the pixels the playhead left and reached.
    void setPlayFrame(std::int64_t frame, bool playing);
    void zoomIn();
    void zoomOut();

    // ---- The view's own steps ----
    void moveRegionTo(float start);
    float snapped(float position) const;
    void drag(const juce::MouseEvent& e);
    int loopEdgeAt(int x) const;
    // The grid tempo: the project's for players that follow it, else the sample's own.
    double gridTempo() const;
    int frames() const { return sample != nullptr ? sample->frames : 0; }
    int xOfPosition(double position) const;
    float positionAt(float x) const;
    int partAt(int x) const; // 0 start, 1 middle, 2 end
    int cutNear(int x, int radius) const;
    PlaySpan span() const;

    std::function<void()> onChanged;
    std::function<void(float, int)> onDoubleClick;
    std::function<void(int, float)> onCutMoved;
    std::function<void(LoopEdge, float)> onLoopEdge;

    PlayerState& state;
    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    juce::Path wavePath;
    std::vector<juce::Rectangle<float>> waveColumns;
    bool stale = true;
    StemReader stemPeaks;
    std::uint64_t stemKey = 0;
    juce::Path pendingPath;
    std::vector<juce::Rectangle<float>> pendingColumns;
    int playFrame = 0;
    bool playShown = false;
    int dragPart = 0;
    int hoverPart = 0;
    bool hoverShown = false;
    float startAtPress = 0.0f;
    float lengthAtPress = 0.0f;
    float pressPos = 0.0f;
    bool bodyDrag = true;
    std::vector<float> cuts;
    bool sliceMode = false;
    int pressedCut = -1, hoverCut = -1;
    int dragEdge = -1, hoverEdge = -1;
    float zoom = 1.0f;
    float offset = 0.0f;
    bool snapOn = true;
    float snapBars = 0.25f;
    double tempo = 124.0;
    int seams = 0;

private:
    bool hasFrames() const { return sample != nullptr && sample->frames > 0; }
    float startMarker() const;
    void setStart(float value);
    void rebuildColumns();
    void fillWave(juce::Graphics& g, const juce::Path& path, const std::vector<juce::Rectangle<float>>& columns) const;
    void drawRamp(juce::Graphics& g, double frameA, double frameB) const;
    void paintCut(juce::Graphics& g, juce::Rectangle<int> bounds, bool leftJoined, bool rightJoined) const;
    void setZoomAndOffset(float z, float o);
};

} // namespace jorv::ui
