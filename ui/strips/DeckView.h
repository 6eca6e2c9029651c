// The zoomed waveform of the song a TRACK-mode player plays as a deck. The playhead stands at
// a third of the width and the song scrolls under it across a chosen number of bars. Over the
// waveform: the beat grid, the first downbeat, the hot cues as lines with numbered flags, the
// loop and its length, the cue point, bar numbers and the zoom label; two chips zoom in and
// out. The mouse jumps the deck (to a bar when the grid is known), drags cue flags to other
// bars, edits the grid and, while the deck is stopped, drags the start point; the wheel and a
// pinch zoom. Like the track view it draws only what its owner pushes in and reports every
// gesture through callbacks. Message thread only.
#pragma once

#include "app/widgets/SmallButtons.h"
#include "jorv/state/engine/SampleData.h"
#include "ui/strips/DeckCue.h"
#include "ui/strips/DeckDrawing.h"
#include "ui/strips/DeckPeaks.h"
#include "ui/strips/StemColumns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace jorv::ui {

namespace deck {
// Bars across the deck view's width for zoom indices 0 to 6.
inline constexpr std::array<double, 7> kZoomBars {0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0};
} // namespace deck

class DeckView : public juce::Component {
public:
    static constexpr int kInitialZoom = 4; // 8 bars
    static juce::String zoomLabel(int index); // "½ BAR" … "32 BARS"

    struct GridLines {
        juce::RectangleList<int> sixteenths, beats, bars, phrases;
    };
    struct Label {
        juce::String text;
        juce::Rectangle<int> box;
    };
    struct LoopLabel {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Rectangle<int> icon; // the play icon while armed, else empty
    };

    explicit DeckView(juce::Colour colour, bool compact = false);
    ~DeckView() override;

    // The playhead at `frame` (-1 for none), moving at `framesPerSecond` from now on. A still
    // playhead where it already stands repaints nothing; while it moves, the display refreshes
    // of a showing view repaint it whenever the song has scrolled by a pixel. Returns whether a
    // repaint was asked for.
    bool setPlayhead(int frame, double framesPerSecond);
    // Repaints when the song has scrolled by a pixel since the last paint; returns whether it
    // did. The display refreshes call it while the playhead moves.
    bool refreshPlayhead();
    void setSample(std::shared_ptr<const SampleData> song, std::shared_ptr<const deck::Peaks> songPeaks);
    void setGrid(bool valid, double tempo, double firstDownbeat);
    void setCues(const deck::Cues& c);
    void setLoop(double startBar, double lengthBars);
    void setCuePoint(double seconds);
    void setGridEdit(bool on);
    void setGridPending(bool pending);
    void setCompact(bool on);
    void setDragMovesStart(bool moves);
    void setCuePreview(bool on);
    void setLoopArmed(bool armed);
    // Clamped to 0-6; a new index enables the chips that can still zoom and fires onZoom.
    void setZoomIndex(int index);
    void setStemPeaks(deck::StemFetch fetch, unsigned long long key, deck::StemFetch fetchRest);
    bool movesOnVBlank() const { return vblank != nullptr; }

    // The time model (seconds; x in the view's pixels).
    double sampleRate() const { return peaks != nullptr ? peaks->sampleRate : 48000.0; }
    double songLength() const { return peaks != nullptr ? peaks->lengthSeconds() : 0.0; }
    double playheadTime() const;
    double scaleBar() const { return gridValid && bpm > 0.0 ? 240.0 / bpm : 2.0; }
    double secondsPerPixel() const;
    int xOf(double seconds) const;
    double secAtX(double x) const;
    double gridTime(double bar) const { return bar * (bpm > 0.0 ? 240.0 / bpm : 0.0) + firstDownbeatSeconds; }
    int top() const { return getHeight() >= 40 ? 13 : 0; }
    int playColumn() const;
    int cueX(const deck::Cue& c) const;
    std::pair<int, int> loopXs() const;
    bool gridShown() const { return gridValid && bpm > 0.0 && !gridPending; }
    void jumpAt(float x);

    // What a paint draws, as numbers (the waveform fills the stem column caches as it goes).
    deck::WaveBars waveform();
    GridLines gridLines() const;
    std::vector<Label> barLabels() const;
    std::optional<LoopLabel> loopLabel() const;
    juce::Colour cueLineColour() const;

    void paintCuePoint(juce::Graphics& g, int areaTop, int column) const;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scale) override;

    std::function<void(int)> onJumpBar; // 0 starts at the first downbeat
    std::function<void(double)> onJumpSeconds;
    std::function<void(int, int)> onCueMoved; // slot 0-7, bar
    std::function<void(int)> onDownbeatAt; // song frame
    std::function<void(double)> onShiftGrid; // seconds
    std::function<void(double)> onMoveStart; // seconds
    std::function<void(double)> onZoom; // bars across the width

    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    std::shared_ptr<const deck::Peaks> peaks;
    deck::StemColumns stems, stemsRest;
    bool gridValid = false;
    double bpm = 0.0;
    double firstDownbeatSeconds = 0.0;
    deck::Cues cues;
    int playFrame = -1;
    int paintedColumn = std::numeric_limits<int>::min(); // the scroll column the last paint drew at
    double stampMs = 0.0;
    double framesPerSecond = 0.0;
    double loopStartBar = 0.0, loopLengthBars = 0.0;
    int zoomIndex = kInitialZoom;
    bool gridEdit = false;
    bool gridPending = false;
    bool compact = false;
    bool dragMovesStart = false;
    bool cuePreview = false;
    bool loopArmed = false;
    double cuePointSeconds = -1.0;
    ViewChip zoomInChip, zoomOutChip;

    // Gesture state.
    float downX = 0.0f, lastX = 0.0f;
    int draggedCue = -1;
    bool gridDragged = false, startDragged = false;
    double downSeconds = 0.0;
    double lastWheelMs = 0.0;
    float wheelAccumulator = 0.0f, pinchAccumulator = 0.0f;

private:
    void zoomStep(int delta) { setZoomIndex(zoomIndex + delta); }
    float columnPeak(double t0, double t1) const;
    // The playhead's time in whole pixels: the song scrolls by one when this changes.
    int scrollColumn() const { return deck::floorInt(playheadTime() / secondsPerPixel()); }
    std::unique_ptr<juce::VBlankAttachment> vblank;
    double paintTime = -1.0; // the playhead time one paint draws at, -1 outside a paint
};

} // namespace jorv::ui
