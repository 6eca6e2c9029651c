// The MIDI-learn overlay, laid over the whole main window. In map mode it darkens the window,
// outlines every mappable control on screen with its binding, takes clicks (a click arms a
// control for learning, a right-click or a Ctrl- or Alt-click removes its bindings) and the
// keyboard (Escape, Delete), and shows a banner. Outside map mode it lets every click through
// and draws a ghost where the hardware control of a control that has not yet caught its value
// stands (pickup takeover). Message thread only.
#pragma once

#include "app/MidiMap.h"
#include "app/widgets/MapTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui {

// One control under consideration for a click: its id and its bounds.
struct HitCandidate {
    std::string id;
    juce::Rectangle<int> bounds;
};

// The control a point hits: of the candidates whose bounds hold it (left and top edges in,
// right and bottom edges out), the one of smallest area; of equal areas the earlier. Empty
// when none does.
std::string pickTarget(const std::vector<HitCandidate>& candidates, juce::Point<int> at);

// The overlay's banner text: the instructions, or the armed control's label.
juce::String mapBannerText(const std::string& armedLabel, bool armed);

class MapOverlay : public juce::Component {
public:
    MapOverlay(MapRegistry& r, MidiMap& m);
    ~MapOverlay() override;

    void setMapMode(bool on);
    void setArmed(std::string id);

    // The control under a point of the overlay (map mode or not); empty when none.
    std::string targetAt(juce::Point<int> local) const;
    // The ghosts outside map mode: (id, hardware position) in registry order.
    std::vector<std::pair<std::string, float>> ghostPositions() const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    // Every 50 ms outside map mode, on the window's frames (which wake the message thread
    // anyway: the ghosts cost no wake of their own): repaints when the ghosts moved (at 1/200
    // resolution), and shows the overlay only while there are ghosts.
    void pollGhosts();

    std::function<void(const std::string&)> onArm;
    std::function<void(const std::string&)> onUnmap;
    std::function<void()> onExit;
    // A learn armed on screen was given up (Escape, a click on empty space): the owner
    // disarms the bindings too, so the next controller move binds nothing.
    std::function<void()> onCancel;

    MapRegistry& registry;
    MidiMap& map;
    bool mapMode = false;
    std::string armedId;
    std::string hoverId;
    std::vector<std::pair<std::string, int>> ghosts; // last painted: id, position x 200 rounded

private:
    // The target's component when it is showing within the window and overlaps the overlay;
    // its bounds in the overlay's coordinates go to `area`.
    juce::Component* onScreen(const MapTarget& t, juce::Rectangle<int>& area) const;
    void cancelArmed();
    // Hidden while it has nothing to draw (outside map mode, no ghosts): then no repaint of a
    // control below it paints the overlay too.
    void showWhenDrawing();

    juce::uint32 lastPoll = 0; // when the frames last polled the ghosts (ms counter)
    juce::VBlankAttachment frames;
    void paintMapMode(juce::Graphics& g);
    void paintGhosts(juce::Graphics& g);
};

} // namespace jorv::ui
