// The chord screen of the master bar: one period of the master chord progression spelled in
// the project key, the chord that sounds now, the choice in force over the number of choices
// (blinking while a choice or a follow render waits for its bar), and, while the song has
// alternative options, a second row that steps through them.
//
// The screen keeps only what it shows; `refreshChordScreen` rebuilds it from the main
// window's state and `tickChordScreen` runs the per-poll work, both through `ChordHost`,
// the small interface the main window implements (and tests replace). Message thread only.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/harmony/ChordTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace jorv::ui {

class ChordScreen : public juce::Component, public juce::SettableTooltipClient {
public:
    struct Chord {
        juce::String name; // "Am7", "C/E", a pitch name for a bare root, or "N.C."
        double beats = 0.0;
        bool rootOnly = false;
    };
    // A run of consecutive chords of one name.
    struct Group {
        int first = 0;
        int count = 0;
        double beats = 0.0; // 0 as soon as one member has no length
    };
    enum Kind { prev = 0, next = 1, optPrev = 2, optNext = 3, lock = 4, chord = 5, counter = 6, none = 7 };
    struct Cell {
        Kind kind = none;
        int index = -1; // a chord cell's first chord
        int count = 1; // a chord cell's chords
        juce::Rectangle<int> area;
    };
    struct Fit {
        juce::String text;
        float size = 13.0f;
        bool squeezed = false;
    };

    // The transparent child over one arrow cell: its tooltip and its clicks.
    class Hit : public juce::Component, public juce::SettableTooltipClient {
    public:
        Hit(ChordScreen& owner, int arrowKind);
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        bool hitTest(int x, int y) override;

        ChordScreen& screen;
        int kind;
    };

    ChordScreen();
    ~ChordScreen() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // ---- Labels ----
    static juce::String triadOf(const juce::String& name);
    static juce::String triadWithBass(const juce::String& name);
    // The smallest width of group g's cell.
    int floorAt(int g) const;
    // What a chord cell shows at its width.
    Fit fitOf(const Cell& cell) const;

    // ---- Layout ----
    void relayout();
    void place(Kind kind, int index, juce::Rectangle<int> area, Hit* arrow, int count);
    // The page that holds chord `s` (0 when none does).
    int pageOf(int s) const;
    // The group that holds chord `s`, -1 for none.
    int groupOf(int s) const;

    void refreshTips();
    bool arrowLive(int kind) const;
    // "2 / 5" for index 1 of 5.
    static juce::String countText(int index, int count);
    // The screen as one log line.
    juce::String describe() const;

    std::function<void(int)> onStep;
    std::function<void(int)> onOption;
    std::vector<Chord> chords;
    int spansInCycle = 0;
    int shownCycle = 0;
    std::vector<Group> groups;
    std::vector<Cell> cells;
    Hit prevHit {*this, prev}, nextHit {*this, next}, optPrevHit {*this, optPrev}, optNextHit {*this, optNext};
    juce::String loopName;
    juce::String optionName;
    std::vector<bool> optionReady;
    juce::Colour masterColour;
    int choice = 0;
    int choiceCount = 0;
    int option = 0;
    int optionCount = 0;
    int sounding = -1;
    int page = 0;
    int perPage = 8;
    int hover = -100;
    bool locked = false;
    bool queued = false;
    bool blinkOn = false;

private:
    void paintArrow(juce::Graphics& g, const Cell& cell) const;
    void paintCounter(juce::Graphics& g, const Cell& cell) const;
    void paintChordCell(juce::Graphics& g, const Cell& cell) const;
    bool cellSounding(const Cell& cell) const;
};

// The repeating cycle of a chord track, in spans (the whole track when none is shorter).
int chordCycleOf(const harmony::ChordTrack& track);

// What the chord screen reads of the main window and asks of it.
class ChordHost {
public:
    virtual ~ChordHost() = default;
    // The project key root and the root the band's parts were written in.
    virtual int keyRoot() const = 0;
    virtual int writtenRoot() const = 0;
    virtual const SessionData::Progression& progression() const = 0;
    virtual int pendingChoice() const = 0; // -1 none
    virtual int masterSlot() const = 0; // -1 none
    virtual juce::String samplePath(int player) const = 0;
    // The transport: play flag, the beat and bar at its position.
    virtual bool playing() const = 0;
    virtual double beatNow() const = 0;
    virtual std::int64_t barNow() const = 0;
    // The master player's phase origin in beats, when it has one.
    virtual std::optional<double> masterOrigin() const = 0;
    virtual juce::String hookScreenWord() const = 0;
    virtual std::int64_t lastFollowBar() const = 0; // -1 none
    virtual std::int64_t pollCount() const = 0;
    // Song options: their count, each state (0 not built, 1 building, 2 built, 3 failed), the
    // current one, the one asked for and the one being built (-1 none).
    virtual int optionCount() const = 0;
    virtual int optionState(int index) const = 0;
    virtual int currentOption() const = 0;
    virtual int requestedOption() const = 0;
    virtual int buildingOption() const = 0;
    virtual bool producerBusy() const = 0;
    virtual void landDueLoopPicks() = 0;
    virtual void requestOption(int index) = 0;
    virtual void buildOption(int index) = 0;
    virtual void refreshOptionRow() = 0;
};

// Rebuilds what the screen shows from the main window's state.
void refreshChordScreen(ChordScreen& screen, ChordHost& host);
// The per-poll work: due loop re-picks, a waiting option asked for again every sixth poll,
// the next option build, the sounding chord and the queued mark.
void tickChordScreen(ChordScreen& screen, ChordHost& host);
// Where the option arrows step from `current` in direction `d` among options in `states`
// (3 = failed): past failed ones inside the list, never onto a failed end; -1 for no step.
int optionStep(const std::vector<int>& states, int current, int d);
// The option arrows: asks for the option optionStep finds among the host's options.
void stepOption(ChordHost& host, int direction);
// The option row shows option `option` of `count`, which of them are ready and the option's
// name: laid out again when the row comes or goes, repainted when anything else changed.
void showOptionRow(
    ChordScreen& screen, int option, int count, const std::vector<bool>& ready, const juce::String& name);

} // namespace jorv::ui
