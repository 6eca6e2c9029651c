// The settings window's mapping tab: the "MIDI MAP" hand-over to the main window's learn
// mode, CLEAR ALL and the takeover choice; learnable chips for channel selection, the
// channel-following controls, the pad window's moves, shift and the controller's pads; every
// mapping grouped by target group, and an editor for the selected one. Every change is saved
// to "midi-map.json" at once. Message thread only; the page learns of changes made elsewhere
// (a learn completing, a binding removed in the main window) through its 125 ms timer.
//
// The selection follows its binding, not a position in the list: a learn or a removal that
// moves the list keeps the same binding selected, and the selection clears once the binding
// is gone. A learn armed from one of the page's chips is disarmed when the page is hidden
// (another tab, the window closed) unless the main window is in map mode.
#pragma once

#include "app/MidiMap.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/PageScroller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class IconButton;
class Pill;
class SelectField;
class NumField;

// A learnable tile: its name, and what is bound to its target ("—" when nothing, "MOVE IT…"
// while armed). A click arms a learn, a right-, control- or option-click clears the target.
class MapChip : public juce::Component {
public:
    MapChip(std::string target, juce::String text, juce::Colour colour);

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    std::function<void(const std::string&)> onClick;
    std::function<void(const std::string&)> onAltClick;
    std::string target;
    juce::String text;
    juce::String bindingLabel;
    juce::Colour colour;
    bool armed = false;
};

namespace mapping {

// One line of the list of every mapping.
struct Row {
    int binding = -1; // index into the map's bindings
    juce::String group;
    juce::String label;
    juce::String control;
    juce::String detail;
    bool encoderHint = false;
};

// The first binding of each registered target, in registration order.
std::vector<Row> rowsOf(const MapRegistry& registry, const MidiMap& map);
// "20-80%", "0-100% INV", or "" for the full range the right way round.
juce::String detailOf(const MidiMap::Binding& b);
// "NOTHING MAPPED YET" / "N MAPPING(S)", with "  ·  NO CONTROLLER OPEN" when no input is open.
juce::String statusOf(const MidiMap& map);
// A whole number rounded half to even, as the percent fields show it.
int percentOf(float fraction);

} // namespace mapping

class MappingPage : public juce::Component, private juce::Timer {
public:
    using Row = mapping::Row;
    static constexpr int kRowHeight = 22;

    MappingPage(MapRegistry& registry, MidiMap& map);
    ~MappingPage() override;

    void refresh();
    void rebuildList();
    void syncEditor();
    void layoutEditor();
    MapChip& addChip(std::string target, const juce::String& text, juce::Colour colour);
    void buildPads();

    // Selects the binding at `index` (-1 none), as a click on its row does.
    void select(int index);
    // The page is no longer on screen: a learn armed from a chip ends, unless the main
    // window's map mode took it over.
    void hidden();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    std::function<void()> onMidiMap;
    std::function<void()> onPadGrid;
    std::function<void(int)> onContentHeight;
    std::function<bool()> inMapMode; // whether the main window's map mode is on

    MapRegistry& registry;
    MidiMap& map;
    std::unique_ptr<IconButton> midiMapButton;
    std::unique_ptr<Pill> clearAllPill, pickupPill, jumpPill;
    std::unique_ptr<SelectField> padRowsField, padColsField;
    std::vector<std::unique_ptr<MapChip>> focusChips, padChips, navChips, selChips;
    int selected = -1;
    std::unique_ptr<NumField> minField, maxField;
    std::unique_ptr<Pill> invertPill, unmapPill;
    std::unique_ptr<SelectField> encodingField, pressField;
    std::vector<Row> rows;

    juce::Rectangle<int> titleArea, hintArea, smartHeading, smartNote, selectLabel, padHeading, padNote, sizeLabel,
        moveLabel, listHeading, listArea, editorRow, editorHeading, statusArea;
    std::array<juce::Rectangle<int>, 3> dividers;
    int shownCount = 0;
    std::string shownArmed;
    int contentHeight = 0;

private:
    void timerCallback() override;
    std::string armedId() const;
    MidiMap::Binding* selectedBinding();
    // Re-finds the selected binding after the list changed; -1 when it is gone.
    void followSelection();
    void saveMap() { map.save(); }
    void choosePadSize(int rows, int cols);
    // The two shared chip actions: a click arms a learn, an alternative click clears.
    void wireChip(MapChip& chip);

    // The selected binding as it was last seen, to find it again after the list moves.
    MidiMap::Ctrl selectedCtrl;
    std::string selectedTarget;
    std::string chipLearn; // the target a chip armed, while that learn may still be pending
};

// The scrolling frame the settings window shows the page in; it refreshes the page when the
// tab shows it and tells it when the tab hides it.
class MappingScroller : public PageScroller {
public:
    explicit MappingScroller(std::unique_ptr<MappingPage> page);
    void visibilityChanged() override;

    MappingPage* page = nullptr; // owned by the viewport
};

} // namespace jorv::ui
