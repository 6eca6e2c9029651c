// The edit window's note editing without its window: the working note lists (the part or
// the fill in view, and the other one parked), the selection and focus note, undo (64 steps),
// quantize runs, the grid, the loop length and start with the player's loop fields, the view
// extent, and the hand-off of every edited list to the player's pattern rings. The window
// (and the tests) drive it; it tells the window what to repaint through its callbacks.
//
// Patterns and loop changes that find a ring full wait in a `PendingPatterns` record. The
// owner keeps one record per player and flushes them all at every poll, so a change made
// for one player still reaches it after the window was bound to another. Message thread only.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/PlayerState.h"

#include <array>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace jorv::ui {

// The roll's grid steps in beats and their labels.
inline constexpr std::array<double, 5> kDivisions {1.0, 0.5, 0.25, 1.0 / 3.0, 0.125};
inline constexpr std::array<const char*, 5> kDivNames {"1/4", "1/8", "1/16", "1/8T", "1/32"};

// What waits for room in one player's rings: the newest part and fill, and the loop length
// and start (hundredths of a bar; -2 none) that go with the part.
struct PendingPatterns {
    PlayerState::PatternPtr part;
    PlayerState::PatternPtr fill;
    int seqHundredths = -2;
    int startHundredths = -2;

    // Pushes what has room. The loop values are written only once their part is accepted, so
    // the audio thread never sees the new loop before the pattern that carries it.
    void flush(PlayerState& player);
    bool empty() const { return part == nullptr && fill == nullptr; }
};

class NoteEditing {
public:
    static constexpr int kUndoDepth = 64;

    PlayerState* player = nullptr;
    std::vector<Note> notes; // the list in view
    std::vector<Note> parkedNotes; // the list not in view
    std::vector<Note> liveNotes;
    bool fillView = false;
    std::set<int> selection;
    int focusIndex = -1;
    std::vector<std::vector<Note>> undoStack;
    std::vector<std::pair<int, double>> quantizeBase;
    PendingPatterns ownPending;
    PendingPatterns* pending = &ownPending; // the owner's record of the bound player
    double loopBeats = 4.0;
    double loopStartBeats = 0.0;
    int seqHundredths = -2;
    int startHundredths = -2;
    double gridBeats = 0.25;
    bool snapOn = true;
    bool sliceRows = false;
    int sliceCount = 0;
    double heldViewBeats = 0.0;
    double heldLimitBeats = 0.0;
    float quantizeFader = 0.0f; // 0-1
    double zoom = 1.0; // loop lengths per visible span
    double scrollBeats = 0.0; // the first visible beat

    std::function<void(const std::vector<Note>&)> onPartNotes;
    std::function<void(const std::vector<Note>&)> onFillNotes;
    std::function<void()> onLoopChanged;
    std::function<void()> onRepaint;
    std::function<void()> onQuantizeFader; // the fader's value changed here
    std::function<void()> onViewChanged; // zoom or scroll changed: the view faders follow
    std::function<void()> onRevealFocus; // scroll the focus note into view
    std::function<void()> onGridChanged; // the grid step (and its label) changed

    // ---- Bounds ----
    double editLimitBeats() const;
    double viewExtentBeats() const;
    int lowPitch() const;
    int highPitch() const;
    double visibleBeats() const { return loopBeats / zoom; }
    static double autoLength(const std::vector<Note>& list);
    static int divisionIndex(double beats); // -1 when not a listed step

    // ---- Edits ----
    void pushUndo();
    void undo();
    void selectAll();
    void deleteSelected(); // the Delete and Backspace keys
    void clear(); // the CLEAR button
    void duplicateSelected();
    bool moveSelection(double beats, int semis);
    void nudgeSelected(double beats, int semis);
    void nudgeByGrid(int direction, bool wholeBar);
    void resizeSelected(double beats);
    void cycleDivision();
    void toggleSnap() { snapOn = !snapOn; }
    void beginQuantize();
    void applyQuantize(float strength);
    void resetQuantize();

    // ---- The loop and the hand-off ----
    void setLoop(double startBeats, double lengthBeats);
    void scaleLoop(double factor);
    void syncLength(bool publish);
    void growToFit();
    void refitView();
    void publishList(const std::vector<Note>& list, bool fill);
    void publish() { publishList(notes, fillView); }
    void flushPending();

private:
    void repaint();
    void zeroFader();
};

} // namespace jorv::ui
