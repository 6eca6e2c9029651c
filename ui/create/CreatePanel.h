// The CREATE panel: the overlay where the musician sets what the next CREATE may change (it
// edits the main window's one CreateSettings record in place) and, in its bottom row, renders,
// copies or writes as MIDI the switched-on players and lets the files be dragged out.
//
// From the top: a header (title, summary, close), "1 · THE TRACK" (loop or song, tempo and key,
// section types and pinned energies), "2 · THE FILLS" (how many one-bar fills), "3 · THE
// PLAYERS" (a row setting every player at once, then eight player rows in two columns) and the
// render row. The panel reaches the rest of the program only through its callbacks; every
// reply that comes later (a menu pick, a render's completion) reaches it through a safe
// pointer and is dropped once it is gone. Message thread only.
#pragma once

#include "app/widgets/Icons.h"
#include "app/widgets/Pill.h"
#include "jorv/library/UserVocab.h"
#include "services/create/CreateSettings.h"
#include "services/edit/RenderKind.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class CreatePanel : public juce::Component, public juce::DragAndDropContainer {
public:
    // The files written and a one-line message (the reason when nothing was written).
    using RenderDone = std::function<void(const juce::StringArray& files, const juce::String& message)>;

    // The six pinned-energy bars, one per section type.
    class EnergyBars : public juce::Component {
    public:
        static constexpr int kBarWidth = 10;
        static constexpr int kStep = 13;
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        // The energy a press at (x, y) asks for, as (bar, energy), in a component of height h.
        static std::pair<int, int> levelAt(int x, int y, int h);

        std::function<void(int section, int energy)> onChange;
        std::array<int, 6> values {};
        bool enabled = false;

    private:
        void pressAt(juce::Point<int> p);
    };

    // Drags the rendered files out of the program.
    class GrabButton : public juce::Component {
    public:
        static constexpr int kDragStart = 6; // pixels the pointer moves before a drag starts
        GrabButton();
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        // "GRAB n FILE(S)  →  DAW".
        juce::String label() const;

        juce::StringArray files;
        bool dragging = false;
        // Starts the drag of `files` (tests count the calls instead).
        std::function<void(const juce::StringArray&)> startDrag;
    };

    // The bands the panel is cut into, top to bottom.
    struct Bands {
        juce::Rectangle<int> header, trackA, trackB, fillsRow, everyRow, renderRow, trackLabel, fillsLabel,
            playersLabel;
        std::array<juce::Rectangle<int>, 8> players;
    };

    // One player row.
    struct Row {
        std::unique_ptr<Pill> number, cell, ai, midi, rnd;
        juce::String cellText;
    };

    CreatePanel();
    ~CreatePanel() override;

    void setSettings(CreateSettings* s) { settings = s; }
    void setVocab(const jorv::library::UserVocab* v) { vocab = v; }

    // Every control again from the settings, the strips' instruments and the render state;
    // a control repaints only when something it shows changed.
    void sync();
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    // One line per instrument cell: its text, the text's width and the cell's, CUT or fits.
    juce::String describeInstrumentCells() const;
    // Renders the switched-on positions with `renderKind`.
    void startRender();
    // Opens the instrument menu of position `i`.
    void pickInstrument(int i);
    // What a menu pick (family, code, name) does to slot `i`; public for the tests.
    void takePick(int i, int family, int code, const std::string& name);
    // The header's summary of the switched-on slots.
    juce::String summary() const;
    static Bands bandsOf(juce::Rectangle<int> area);

    // ---- Callbacks the main window sets ----
    std::function<int(int)> instrumentOf; // position -> instrument 0-17, -1 none
    std::function<int(int)> familyOf; // position -> family, -1 none
    std::function<std::string(int)> instrumentNameOf; // position -> user-instrument word
    std::function<void()> onSettingsChanged; // after every edit of the settings
    std::function<void()> onClose; // the close button and Escape
    std::function<void(const std::vector<int>&, RenderKind, RenderDone)> onRender;
    // Opens the instrument menu (tests answer in its place): the position, the cell's screen
    // area, the menu top and the choice to tick, and where the pick goes.
    std::function<void(int, juce::Rectangle<int>, int top, int family, int code, std::string name,
        std::function<void(int, int, std::string)>)>
        openMenu;

    CreateSettings* settings = nullptr;
    const jorv::library::UserVocab* vocab = nullptr;
    std::array<Row, 8> rows;
    std::unique_ptr<Pill> allOnPill, allOffPill, everyAiPill, everyMidiPill, everyRndPill;
    std::unique_ptr<Pill> keepBpmPill, keepKeyPill;
    std::unique_ptr<Pill> samplesPill, jorvPill, midiPill, renderPill;
    GrabButton grab;
    std::unique_ptr<IconButton> closeButton;
    std::unique_ptr<Pill> loopPill, songPill;
    std::array<std::unique_ptr<Pill>, 6> sectionPills;
    EnergyBars energyBars;
    std::array<std::unique_ptr<Pill>, 6> fillPills;
    RenderKind renderKind = RenderKind::render;
    bool rendering = false;
    juce::String status;
    juce::StringArray renderedFiles;
    juce::Rectangle<int> titleArea, summaryArea, everyLabelArea, energyLabelArea, statusArea, fillsCaptionArea;

private:
    // Applies `edit` to the settings (nothing without them), then the common tail of a change.
    void edit(const std::function<void(CreateSettings&)>& edit);
    void syncRow(int i, const CreateSettings::Slot& slot);
    void syncRenderRow();
};

} // namespace jorv::ui
