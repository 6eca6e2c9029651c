// The strip's note editor without its window: the notes, selection, undo, loop length, view
// (zoom, scroll, rows), quantize, audition, the mouse gestures in pixel coordinates, the
// keys, and the hand-off of every edit to the player's pattern ring with its pending retry.
// StripRoll puts it on screen; the tests drive it as it is.
//
// Message thread only: the editor is the pattern ring's one producer.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/PlayerState.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::roll {

constexpr int kNoAudition = -1000;
constexpr int kUndoDepth = 32;
constexpr float kNewVelocity = 0.8f;

enum class DragMode : int { none = 0, move = 1, resize = 2, velocity = 3, marquee = 4, copy = 5 };

// The modifier keys and buttons of a mouse event.
struct Mods {
    bool shift = false;
    bool command = false; // the platform's command key (Ctrl here)
    bool control = false;
    bool alt = false;
    bool right = false; // the right button
    bool popup() const { return right || control; }
};

// A mouse event in the editor's pixels.
struct Pointer {
    int x = 0;
    int y = 0;
    int downX = 0; // where the button went down
    int downY = 0;
    int clicks = 1;
    Mods mods;
};

enum class Key { deleteKey, d, a, z, rightBracket, leftBracket, left, right, up, down, escape, other };
struct KeyIn {
    Key key = Key::other;
    bool command = false;
    bool shift = false;
};

class Editor {
public:
    explicit Editor(PlayerState* player);
    virtual ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // ---- Callbacks (each skipped when empty) ----
    std::function<void(const std::vector<Note>&)> onNotesChanged;
    std::function<void(int row, float velocity)> onAudition;
    std::function<void()> onAuditionStop;
    std::function<void()> onLengthChanged;
    std::function<void()> onViewChanged;

    // ---- What the window provides ----
    virtual void changed() { } // repaint the whole editor
    virtual void takeFocus() { } // the editor takes the keyboard focus
    virtual void focusTop() { } // the focus goes to the top-level ancestor
    virtual bool hearNotesOnGrid() const { return true; }

    // ---- State ----
    int bottomReserve = 0;
    int auditionRow = kNoAudition;
    std::vector<Note> dragBaseNotes;
    std::set<int> dragBaseSelection;
    int dragBaseIndex = -1;
    PlayerState* player = nullptr;
    std::vector<Note> notes;
    std::vector<Note> liveNotes;
    bool notesLoaded = false;
    std::shared_ptr<const Pattern> pendingPattern;
    int pendingLoopLength = -2;
    std::set<int> selection;
    int leadIndex = -1;
    std::vector<std::vector<Note>> undoStack;
    std::vector<std::pair<int, double>> quantizeOrigins;
    std::vector<std::pair<int, double>> resizeOrigins;
    double lengthBeats = 4.0;
    double loopStartBeats = 0.0;
    int syncedLoopLength = -2;
    int syncedLoopStart = -2;
    double gridBeats = 0.25;
    bool snap = true;
    int lowRow = -8;
    int rowCount = 17;
    bool autoFit = true;
    bool padRows = false;
    int padCount = 0;
    bool kitView = false;
    double zoom = 1.0;
    double viewStart = 0.0;
    double heldSpan = 0.0;
    double heldExtent = 0.0;
    double playheadBeat = -1.0;
    DragMode dragMode = DragMode::none;
    int grabIndex = -1;
    double grabOffset = 0.0;
    bool dragUndoPushed = false;
    bool writeOnRelease = false;
    int velocityDragDy = 0;
    float wheelAccum = 0.0f;
    int marqueeFromX = 0, marqueeFromY = 0, marqueeToX = 0, marqueeToY = 0;
    std::set<int> marqueeBase;
    int width = 0; // the component's size
    int height = 0;

    // ---- Geometry ----
    int keyWidth() const { return kitView ? 60 : 34; }
    int gridWidth() const;
    int gridHeight() const;
    double span() const { return lengthBeats / zoom; }
    int rowTop(int i) const; // y of row i's top edge, less the 2-pixel top margin
    int xOfBeat(double beat) const;
    double beatAtX(int x) const;
    double scrollExtent() const;
    // The zoom range: from the whole scroll extent in view to one beat in view.
    struct ZoomRange {
        double lowest, highest;
    };
    ZoomRange zoomRange() const;
    double editLimitBeats() const;
    int bottomRowLimit() const;
    int topRowLimit() const;
    int clampRow(int row) const;
    int clampLowRow(int low) const;
    bool loopLengthSet() const;

    // ---- Notes and their hand-off ----
    void setNotes(std::vector<Note> list);
    void setLiveNotes(const std::vector<Note>& list);
    void publish();
    void flushPending();
    void syncLength();
    void setLength(double beats);
    void scaleLoop(double factor);
    void growToFit();
    static double autoLength(const std::vector<Note>& notes);

    // ---- Undo and the selection ----
    void pushUndo();
    void undo();
    void selectAll();
    void deleteSelection();
    void duplicateSelection();
    void resizeSelection(double deltaBeats);
    void nudgeSelected(double deltaBeats, int deltaRows);
    void nudgeByGrid(int direction, bool coarse);
    void beginQuantize();
    void applyQuantize(float strength);

    // ---- View ----
    void viewClamp(double proposedZoom);
    void viewClamp() { viewClamp(zoom); }
    void autoFitRows();
    void scrollRows(int delta);
    void zoomRows(int delta);
    void panBeats(double delta);
    std::string viewLabel() const;
    void resizedTo(int w, int h);

    // ---- Audition ----
    void audition(int row, float velocity, bool force);
    void stopAudition();

    // ---- Gestures (pixel coordinates of the editor) ----
    int yToSemitone(int y) const;
    int noteAt(int x, int y) const;
    void writeNoteAt(int x, int y);
    void selectInMarquee();
    void dragCopy(const Pointer& p);
    void selectKeyRow(int row, bool additive);
    void mouseDown(const Pointer& p);
    void mouseDrag(const Pointer& p);
    void mouseUp(const Pointer& p);
    void mouseDoubleClick(const Pointer& p);
    // One note removed as a gesture removes it: undoable, the selection emptied, published.
    void deleteNote(int idx);
    void wheel(const Pointer& p, float deltaX, float deltaY);
    void magnify(const Pointer& p, float scale);

    // ---- Keys ----
    bool key(const KeyIn& k);

private:
    bool namesNote(int i) const { return i >= 0 && i < static_cast<int>(notes.size()); }
    bool notesAbove() const;
    bool notesBelow() const;
};

} // namespace jorv::ui::roll
