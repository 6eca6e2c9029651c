// The face of a player that plays a whole song as a deck: a zoomed deck view over an
// overview track view, a row of eight hot-cue pads and, inside a strip, the deck's transport
// row. A beat-grid row can take the transport row's place (strip) or the pads' (edit
// window) to set THE 1 and the tempo. The owner fills a Model and pushes it; each poll reads
// the deck's published state (a bounded number of tries) to move the playhead, show the loop
// and the cue point and light the pads. Every gesture leaves through a callback; the face
// never commands the deck. Message thread only.
#pragma once

#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "jorv/state/track/DeckTypes.h"
#include "app/widgets/Stepper.h"
#include "ui/strips/CuePad.h"
#include "ui/strips/DeckControls.h"
#include "ui/strips/DeckCue.h"
#include "ui/strips/DeckView.h"
#include "ui/strips/StemColumns.h"
#include "ui/strips/TrackView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jorv {
struct PlayerState;
struct SampleData;
} // namespace jorv

namespace jorv::ui {

class MapRegistry;

class TrackFace : public juce::Component {
public:
    // Strip: inside a player strip, with the transport row, a compact deck view and an
    // 18-pixel pad row. Window: inside the edit window, without a transport row, tall pads.
    enum class Depth : int { Strip = 0, Window = 1 };

    struct Model {
        std::shared_ptr<const SampleData> sample;
        double bpm = 0.0;
        double firstDownbeatSeconds = 0.0; // THE 1: bar 0 starts here
        bool gridValid = false;
        deck::Cues cues;
        std::array<int, deck::kCueCount> cueSpans {}; // bars from each cue to the next or the end
        bool gridPending = false; // not analysed yet and no grid of the user's own
        float progress = -1.0f; // reading progress under "READING THE TRACK", -1 none
        bool userGrid = false; // the grid comes from the user's edits
        double masterBpm = 124.0;

        // Field by field; the sample by pointer; a value that is not a number never equals.
        bool operator==(const Model&) const = default;
    };

    // The face's four areas.
    struct Areas {
        juce::Rectangle<int> deck, track, pads, controls;
    };

    // The grid row's edits; `value` is the step (-1 or +1), the song frame, the shift in
    // seconds or the tempo typed, by edit.
    enum class GridEdit : int { Beat, Fine, DownbeatAt, Shift, BpmStep, BpmField, Half, Double, Reset };

    TrackFace(Depth depth, juce::Colour colour);
    ~TrackFace() override;

    // Shows the current model in every child.
    void pushModel();
    // Mirrors the deck's published state; blink is the owner's blink phase.
    void poll(bool blink);
    // The beat-grid row: opens only with a sample, no pending read and a host area.
    void setGridOpen(bool open);
    void syncGridRow();
    void layoutGridRow(juce::Rectangle<int> area);
    // Applies one grid edit to the model, pushes it and reports it; false when it was dropped.
    bool editGrid(GridEdit edit, double value);
    // Moves the stopped deck's start point (shown at once for up to 180 ms).
    void moveStart(double seconds);
    void pressPad(int pad);
    void padMenu(int pad);
    // The bar at the deck's position (the start point of a stopped deck), or -1.
    int barHere() const;
    void registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group);
    juce::Rectangle<int> viewsArea() const;
    // The stem peak sources of both views (the played stems, the ones left out).
    void setStemPeaks(deck::StemFetch fetch, unsigned long long key, deck::StemFetch fetchRest);

    // The grid can be used: known, with a positive tempo, not waiting for the analysis.
    bool gridUsable() const;
    // The strip's name for the same.
    bool hasGrid() const { return gridUsable(); }

    static Areas areasFor(Depth depth, int width, int height);
    // Pad i's share of a pad row (the remainder goes to the leftmost pads).
    static juce::Rectangle<int> padBounds(juce::Rectangle<int> row, int i);
    // The pad's state for cue `c` with span `s` given the deck's record.
    static int padState(const deck::Cue& c, int span, bool gridUsable, const track::DeckView& deck);
    // The pad menu's items for a pad and the bar under the deck: (id, text, enabled).
    struct MenuItem {
        int id;
        juce::String text;
        bool enabled;
    };
    std::vector<MenuItem> padMenuItems(int pad, int here) const;
    // The pad menu's answer: 1 clears, 2 sets or moves the cue to `here`.
    void padMenuClosed(int pad, int here, int result);

    void paint(juce::Graphics& g) override;
    void resized() override;

    const Depth depth;
    const juce::Colour colour;
    PlayerState* player = nullptr;
    int viewsInset = 0;
    Model model;
    Areas areas;

    DeckView deckView;
    TrackView trackView;
    std::array<std::unique_ptr<CuePad>, deck::kCueCount> pads;
    DeckControls deckControls; // shown in depth Strip only

    // The grid row.
    bool gridOpen = false;
    int savedZoom = DeckView::kInitialZoom;
    std::array<juce::Rectangle<int>, 3> gridLabels; // "THE 1 · BEAT", "THE 1 · FINE", "BPM"
    Stepper beatStepper;
    Stepper fineStepper;
    NumField bpmField;
    Stepper bpmStepper;
    Pill halfPill;
    Pill doublePill;
    Pill resetPill;

    double pendingStart = -1.0;
    double pendingStartMs = 0.0;
    track::DeckView deck; // the last whole read of the deck's state

    std::function<void(int)> onJumpBar;
    std::function<void(int)> onHotCue; // bar
    std::function<void(double)> onJumpSeconds;
    std::function<void(int, int, double)> onSetCue; // pad, bar (-1 clears), loop bars
    std::function<void(int, double)> onLoopCue; // bar, loop bars
    std::function<void(double)> onMoveStart;
    std::function<void(std::optional<double>, std::optional<double>)> onGridEdit; // bpm, THE 1

protected:
    // Puts the pad menu on screen next to its pad; replaced in tests, where there is none.
    virtual void showPadMenu(int pad, int here, juce::PopupMenu menu);

private:
    double baseTempo() const;
    bool hostAreaEmpty() const;
    void readDeck();
    void setDeckCursor();
};

} // namespace jorv::ui
