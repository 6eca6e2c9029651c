// The overview of a whole song that a TRACK-mode player plays as a deck: its waveform from
// first to last frame across the full width, the sections between its hot cues, the stretch
// the deck view shows, the loop, the cue point, the playhead and, while stems are still
// being separated, which parts of the song already have them. A click jumps (to a bar when
// the grid is usable, else to a time); while the stopped deck's start point may be moved, a
// click or drag moves it. The view never reads the engine: the owner pushes every value in
// and receives every gesture as a callback. Message thread only.
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "ui/strips/DeckCue.h"
#include "ui/strips/DeckDrawing.h"
#include "ui/strips/DeckPeaks.h"
#include "ui/strips/StemColumns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace jorv::ui {

class TrackView : public juce::Component {
public:
    // The loop as drawn: its shaded span and the six rectangles of its bracket.
    struct LoopMark {
        juce::Rectangle<int> span;
        std::vector<juce::Rectangle<int>> bracket;
    };

    explicit TrackView(juce::Colour colour);
    ~TrackView() override;

    void setSample(std::shared_ptr<const SampleData> song, std::shared_ptr<const deck::Peaks> songPeaks);
    void setGrid(bool valid, double tempo, double firstDownbeat);
    void setCues(const deck::Cues& c);
    void setPlayFrame(int frame);
    void setWindow(int firstFrame, int endFrame);
    void setLoop(double startBar, double lengthBars);
    void setGridPending(bool pending);
    void setDragMovesStart(bool moves);
    void setCuePoint(double seconds);
    void setStemSpans(std::vector<bool> spans, int framesPerSpan);
    // `fetch` reads the stems the player plays, `fetchRest` those it leaves out; the second
    // is kept only while the first is.
    void setStemPeaks(deck::StemFetch fetch, unsigned long long key, deck::StemFetch fetchRest);

    // (time in seconds, cue number 1-8) of every cue with a position, by time, then number.
    std::vector<std::pair<double, int>> cutsInOrder() const;

    double songLength() const { return peaks != nullptr ? peaks->lengthSeconds() : 0.0; }
    double secondsPerBar() const { return bpm > 0.0 ? 240.0 / bpm : 0.0; }
    double cueTime(const deck::Cue& c) const;
    double xOf(double seconds) const;
    bool gridUsable() const { return gridValid && bpm > 0.0 && !gridPending; }
    int playColumn() const;
    // The waveform's bars by colour group (fills the stem column caches as it goes).
    deck::WaveBars waveform();
    std::optional<LoopMark> loopMark() const;
    juce::RectangleList<int> stemSpanRects() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> onJumpBar; // 0 is the bar starting at the first downbeat
    std::function<void(double)> onJumpSeconds;
    std::function<void(double)> onMoveStart;

    juce::Colour colour;
    std::shared_ptr<const SampleData> sample;
    std::shared_ptr<const deck::Peaks> peaks;
    bool gridValid = false;
    double bpm = 0.0;
    double firstDownbeatSeconds = 0.0;
    deck::Cues cues;
    int playFrame = -1; // -1 hides the playhead
    int windowFirstFrame = 0, windowEndFrame = 0;
    double loopStartBar = 0.0, loopLengthBars = 0.0;
    bool gridPending = false;
    bool dragMovesStart = false;
    double cuePointSeconds = -1.0;
    deck::StemColumns stems, stemsRest;
    std::vector<bool> stemSpans;
    int stemSpanFrames = 0;

private:
    bool ignores(const juce::MouseEvent& e) const;
    double secondsAt(float x) const;
};

} // namespace jorv::ui
