// The large editor of one player: a control panel on the left and, right of it, the player's
// face (waveform, synth pages, kit pads or track face) or the piano roll of its notes, or both
// side by side when there is room. The main window builds one, binds it to the player the
// user opens and forwards what the faces report through the callbacks below.
//
// The control row and the synth, kit and track faces are the player strips'. The window is
// built with a maker of them (`Faces`), which the main window's edit window hands in
// (ui/hub/HubEditWindow, which also wires what the faces report), so this folder needs none
// of the strips' headers; the window places, binds and polls them through `Faces`.
//
// The note editing itself (lists, selection, undo, quantize, the loop and the hand-off to the
// player's rings) is NoteEditing's; the window adds the views, the roll's geometry and
// gestures, its painting and layout. Message thread only.
#pragma once

#include "app/Theme.h"
#include "app/widgets/Faders.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/SmallButtons.h"
#include "app/widgets/StemPicker.h"
#include "app/widgets/WaveformView.h"
#include "ui/edit/NoteEditing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace jorv::ui {

// The take's notes the fill view draws: none.
inline const std::vector<Note> kNoLiveNotes {};

class EditWindow : public juce::Component, public NoteEditing {
public:
    enum Mode : int { face = 0, roll = 1 };
    enum DragKind : int {
        none = 0,
        move = 1,
        resize = 2,
        velocity = 3,
        marquee = 4,
        loopStart = 5,
        loopEnd = 6,
        loopMove = 7,
        copy = 8
    };
    struct SplitPlan {
        bool beside = false;
        int faceWidth = 0;
        int rollWidth = 0;
    };
    // A press anywhere on a face reaches the window through this listener.
    class HalfPress : public juce::MouseListener {
    public:
        void mouseDown(const juce::MouseEvent&) override
        {
            if (onPress)
                onPress();
        }
        std::function<void()> onPress;
    };

    // The player's control row and faces as the window uses them. They are made with the
    // window as their parent, before any other child is added, and live as long as it does.
    class Faces {
    public:
        virtual ~Faces() = default;
        // The faces, which the window adds hidden and places: the synth pages, the kit pads,
        // the track face and the track's deck row.
        virtual juce::Component& synthFace() = 0;
        virtual juce::Component& kitFace() = 0;
        virtual juce::Component& trackFace() = 0;
        virtual juce::Component& deckRow() = 0;

        // ---- The control row, laid out as the window's panel ----
        virtual void hideControls() = 0;
        // Bound to the player at `slot`, told the tempo, and read back.
        virtual void bindControls(PlayerState* player, int slot, double masterBpm) = 0;
        virtual void setMasterBpm(double bpm) = 0;
        virtual void syncLoopLength() = 0;
        // Lays the row out in `area`, `rowHeight` a row.
        virtual void layoutPanel(juce::Rectangle<int> area, int rowHeight) = 0;
        virtual void paintCaptions(juce::Graphics& g) = 0;
        // After layout: where the player's name goes and the room a track's deck row gets.
        virtual juce::Rectangle<int> nameArea() const = 0;
        virtual juce::Rectangle<int> trackArea() const = 0;
        // The row's pitch block, placed on the deck row for a track; null when the row has none.
        virtual juce::Component* pitchBlock() = 0;

        // ---- The faces ----
        // Bound to the player: `colour` its channel colour, `accent` the shade the faces use.
        virtual void bindFaces(PlayerState* player, juce::Colour colour, juce::Colour accent) = 0;
        virtual void pollSynth() = 0;
        virtual void pollKit() = 0;
        // The track face and, while it shows, the deck row; `blink` the blinking half.
        virtual void pollTrack(bool blink) = 0;
        virtual void setTrackStemPeaks(
            WaveformView::StemReader reader, std::uint64_t key, WaveformView::StemReader otherReader)
            = 0;
        // The track face's views start `inset` pixels in (room for the stem column).
        virtual void setTrackViewsInset(int inset) = 0;
        virtual juce::Rectangle<int> trackViewsArea() const = 0;
    };
    using MakeFaces = std::function<std::unique_ptr<Faces>(EditWindow& window)>;

    explicit EditWindow(const MakeFaces& makeFaces);
    ~EditWindow() override;

    using juce::Component::repaint;

    // ---- Binding and setters ----
    void bind(PlayerState* player, int index, juce::Colour colour, const juce::String& name,
        std::vector<Note> partNotes, std::vector<Note> fillNotes, PendingPatterns* pendingSlot = nullptr);
    void poll();
    void setNotes(std::vector<Note> list);
    void setNotesQuiet(std::vector<Note> list);
    void setFillNotes(std::vector<Note> list);
    void setLiveNotes(const std::vector<Note>& list);
    void setKitMode(bool on);
    void setSliceMode(bool on, int count);
    void setTrack(bool on);
    void setMode(Mode m);
    void setSample(std::shared_ptr<const SampleData> s, const juce::String& name);
    void setSlices(std::vector<float> positions, bool flag);
    // The tempo the faces show; false when unchanged.
    bool setMasterBpm(double bpm);
    void setStemStatus(const StemStatus& status);
    void setStemPeaks(
        WaveformView::StemReader reader, std::uint64_t key, const void* identity, WaveformView::StemReader otherReader);
    void pushStemPeaks();

    // ---- View operations ----
    void zoomOnLoop(double z);
    void zoomRows(int delta);
    void scrollRows(int delta);
    void panBeats(double beats);
    void syncViewFaders();
    void revealSelection();
    void setFillView(bool fill);
    void pushWaveSnap();
    void resetRows();
    int clampBottom(int row) const;

    // ---- Roll geometry ----
    SplitPlan splitPlan() const;
    int panelWidth() const;
    juce::Rectangle<int> facePane() const;
    int rollLeft() const;
    int rollWidth() const;
    int keyStripWidth() const { return kitMode ? 60 : 34; }
    int noteLeft() const { return rollLeft() + keyStripWidth(); }
    int noteWidth() const { return std::max(0, rollWidth() - keyStripWidth()); }
    int noteRight() const { return noteLeft() + noteWidth(); }
    int rowArea() const { return getHeight() >= 23 ? getHeight() - 22 : 0; }
    int rowCount() const { return std::max(1, visibleRows < 2 ? 1 : visibleRows); }
    int rowTop(int n) const;
    int beatsToX(double beats) const;
    double xToBeats(int x) const;
    int yToSemitone(int y) const;
    int clampPitch(int v) const;
    int noteAt(juce::Point<int> p) const;
    int braceHit(int x) const;
    bool inNoteArea(juce::Point<int> p) const;
    bool faceShown() const { return mode == face || splitPlan().beside; }

    // ---- Roll gestures ----
    void writeNoteAt(juce::Point<int> p);
    void selectInMarquee();
    void dragCopy(const juce::MouseEvent& e);
    void selectKeyRow(int semitone, bool add);
    void audition(int semitone, float velocity, bool force);
    void stopAudition();
    void setTimeZoom(double z, int anchorX);
    void holdView();
    // Logs where the roll's notes are on screen when that changed (for scripted pointers).
    void logPlace();

    // ---- juce::Component ----
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool) override { return false; }
    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintPanel(juce::Graphics& g);
    // A note's box in the roll; false when it is not in the rows or span shown.
    bool noteBox(const Note& n, juce::Rectangle<int>& box) const;
    // 0.34 for a note outside the loop (or on a slice or pad that does not exist), else 1.
    float noteDim(const Note& n) const;
    // The loop bar's label ("0.25 BARS", "1 BAR") and a C key's ("C0", "C-1").
    static juce::String loopLabel(double beats);
    static juce::String keyLabel(int semitone);
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scale) override;

    // ---- Callbacks, in order (onFillNotes, onPartNotes and onLoopChanged are NoteEditing's;
    // what the track face and deck row report is HubEditWindow's) ----
    std::function<void(int)> onMode;
    std::function<void(int)> onLeaveTrack;
    std::function<void(int, int)> onPickStem;
    std::function<void(int, float, int)> onSliceTap;
    std::function<void(int, int, float)> onSliceDrag;
    std::function<void(int)> onRefreshSlices;
    std::function<void(int)> onLoopLength;
    std::function<void(int, float)> onNoteOn;
    std::function<void()> onNoteOff;
    std::function<void()> onClose;

    // ---- View state ----
    Mode mode = roll;
    int playerIndex = 0;
    juce::Colour colour {juce::Colours::white};
    juce::String playerName;
    juce::String kitName; // the kit's name for a kit player; empty when not saved under one
    std::shared_ptr<const SampleData> sample;
    double masterBpm = 124.0;
    bool isTrack = false;
    bool kitMode = false;
    int visibleRows = 17;
    int bottomRow = -2;
    bool rollBeside = false;
    double splitFraction = -1.0;
    bool besideNow = false;
    int sampleLoopSeen = -2;
    double playBeats = -1.0, fillPlayBeats = -1.0;
    bool faderGuard = false;
    juce::Rectangle<int> notesCaption;
    int gripX = 0;
    juce::String loggedPlace;

    // ---- Gesture state ----
    DragKind dragKind = none;
    int dragIndex = -1;
    double dragOffsetBeats = 0.0;
    bool dragUndoPushed = false;
    std::vector<std::pair<int, double>> grabbed;
    std::vector<Note> copySourceNotes;
    std::set<int> copySourceSelection;
    int copySourceIndex = -1;
    int velocityDy = 0;
    juce::Point<int> marqueeFrom, marqueeTo;
    std::set<int> marqueeBase;
    bool clickWrites = false;
    DragKind braceHover = none;
    int auditionSemi = -1000;
    float wheelRowsAcc = 0.0f;

    // ---- Stems ----
    StemStatus stemStatus;
    WaveformView::StemReader stemPeaks, otherPeaks;
    std::uint64_t stemKey = 0;
    const void* stemIdentity = nullptr;
    bool stemForce = false;

    // ---- Components ----
    Pill faceChip {"SAMPLE", theme::blue};
    Pill rollChip {"ROLL", theme::blue};
    TwoWaySwitch trackSwitch {"PRODUCTION", "TRACK", theme::synthOsc};
    ViewChip zoomInChip {"+", theme::blue};
    ViewChip zoomOutChip {juce::String::fromUTF8("\xe2\x88\x92"), theme::blue};
    ViewChip gridChip {"G", theme::blue};
    SelectField snapField {theme::blue};
    Pill closePill {"CLOSE", theme::dim};
    HFader quantFader {"QUANT", theme::blue};
    Pill snapPill {"SNAP", theme::blue};
    Pill gridPill {"1/16", theme::blue};
    Pill clearPill {"CLEAR", theme::red};
    Pill partPill {"PART", theme::blue};
    Pill fillPill {"FILL", theme::blue};
    Pill doublePill {juce::String::fromUTF8("\xc3\x97"
                                            "2"),
        theme::blue};
    Pill halvePill {juce::String::fromUTF8("\xc3\x97\xc2\xbd"), theme::blue};
    HFader viewFader {"VIEW", theme::blue};
    HFader rowsFader {"ROWS", theme::blue};
    // The control row and the faces, which follow each bound player (bind points them at it).
    std::unique_ptr<Faces> faces;
    CutGrip grip;
    HalfPress halfPress;
    std::unique_ptr<WaveformView> waveform;
    std::unique_ptr<StemPicker> stemPicker;

private:
    // The measures every region of the layout shares, taken once per layout.
    struct LayoutMeasures {
        int h16 = 0; // the height inside the 8-pixel margins
        int chipH = 0, gap = 0; // the chips' row and the gap below it
        int k = 0, rowH = 0; // the control row's height and its rows'
        int m = -1; // the player's play mode, -1 without a player
        bool synth = false, kit = false, track = false, sampleLike = false;
        SplitPlan plan;
        bool shown = false; // a face is shown
        int p = 0; // the panel's width
        juce::Rectangle<int> pane; // the face's pane
        int m0 = 0; // the control row's width
        bool stems = false; // the stem column stands left of the face
    };

    // The painting, by region: the face's pane beside the roll or alone, then the roll (its
    // rows and keys, the loop's ruler, and inside the note area the grid, the shade outside
    // the loop, the notes, the playhead and the marquee).
    void paintFaceBeside(juce::Graphics& g, const SplitPlan& plan);
    void paintFaceAlone(juce::Graphics& g);
    void paintRoll(juce::Graphics& g);
    void paintRows(juce::Graphics& g);
    void paintLoopRuler(juce::Graphics& g, juce::Colour c);
    void paintGrid(juce::Graphics& g);
    void paintOutsideLoop(juce::Graphics& g, juce::Colour c);
    void paintNotes(juce::Graphics& g, juce::Colour c);
    void paintPlayhead(juce::Graphics& g);
    void paintMarquee(juce::Graphics& g);

    // The layout, by region.
    LayoutMeasures layoutMeasures() const;
    void layoutChips(const LayoutMeasures& l);
    void layoutControlRows(const LayoutMeasures& l);
    void layoutTrackFaceAndStems(const LayoutMeasures& l);
    void layoutWaveform(const LayoutMeasures& l);
    void layoutRollColumn(const LayoutMeasures& l);

    void showFace();
    void showRoll();
    void wireControls();
    void stopDrag();
    void layOut()
    {
        resized();
        repaint();
    }
};

} // namespace jorv::ui
