// The transport row of a player that plays a whole song as a deck: the launch chip, CUE,
// LOOP with its halving, doubling and length, the jumps with their length, the STRETCH
// mark, EDIT (edit window), the stem picker (strip) and the clock. It never acts on the deck:
// every gesture leaves as an Act with a value, and each poll mirrors the deck's published
// state in its lights, CUE look, chip and clock.
#pragma once

#include "app/widgets/NeonRow.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/StemPicker.h"
#include "app/widgets/StemPicker.h"
#include "jorv/state/track/DeckTypes.h"
#include "jorv/state/track/DeckTypes.h"
#include "ui/strips/CueButton.h"
#include "ui/strips/DeckClock.h"
#include "ui/strips/DeckLaunch.h"
#include "ui/strips/LaunchChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace jorv {
struct PlayerState;
struct SampleData;
} // namespace jorv

namespace jorv::ui {

class MapRegistry;

class DeckControls : public juce::Component {
public:
    // Strip: one row inside a strip's track face; Window: three bands in the edit window.
    enum class Layout : int { Strip = 0, Window = 1 };

    enum class Act : int {
        Quant = 0,
        LoopLength = 1,
        JumpLength = 2,
        Loop = 3,
        LoopHalf = 4,
        LoopDouble = 5,
        JumpBack = 6,
        JumpForward = 7,
        Edit = 8,
        CueDown = 9,
        CueUp = 10,
    };

    struct Prefs {
        int launch = 0; // a deck::Launch
        int loop = 3; // index into deck::kLoopLengths
        int jump = 5; // index into deck::kJumpLengths
        friend bool operator==(const Prefs&, const Prefs&) = default;
    };

    DeckControls(Layout layout, juce::Colour colour);
    ~DeckControls() override;

    // Clamps loop and jump; when anything changed, shows the values (no callbacks) and syncs.
    void setPrefs(const Prefs& p);
    // The enabled states from the inputs.
    void syncLive();
    void setStemStatus(const StemStatus& s);
    void setStemsInRow(bool v);
    void setEditLit(bool lit);
    // An act as if its control were used (the MIDI-map targets come through here).
    void press(Act act, int value);
    // Mirrors the deck's published state; blink is the owner's blink phase.
    void poll(bool blink);
    void registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group);
    bool live() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The rows' neighbours face each other in the strip; the row itself is laid out the same.
    void setMirrored(bool m) { mirrored = m; }

    const Layout layout;
    const juce::Colour colour;

    // Inputs the owners write directly, then syncLive.
    PlayerState* player = nullptr;
    std::shared_ptr<const SampleData> sample;
    double bpm = 0.0;
    bool gridValid = false;
    bool gridPending = false;
    bool stemsInRow = false;
    bool mirrored = false;

    std::function<void(Act, int)> onAct;
    std::function<double()> masterBeat;
    std::function<double()> masterTempo;
    std::function<void(int)> onStem;
    std::function<bool(juce::Point<int>)> overPlay;

    Prefs prefs;
    bool pendingCue = false;
    track::DeckView deck; // the last whole read of the deck's state

    LaunchChip chip;
    CueButton cue;
    Pill loopPill {"LOOP", juce::Colour()};
    Pill halfPill {juce::String::fromUTF8("\xc2\xbd"), juce::Colour()};
    Pill doublePill {juce::String::fromUTF8("\xc3\x97" "2"), juce::Colour()};
    Pill backPill {{}, juce::Colour()};
    Pill forwardPill {{}, juce::Colour()};
    Pill stretchPill {"TS", juce::Colour()};
    Pill editPill {"EDIT", juce::Colour()};
    SelectField loopSelect;
    SelectField jumpSelect;
    DeckClock clock;
    StemPicker stems;

    std::array<NeonRow, 2> rows;
    std::array<juce::Rectangle<int>, 3> frames; // Window: CUE, clock and key-cell frames
    juce::Rectangle<int> keyCellArea; // Window: where the owner puts its key cell

private:
    void raise(Act act, int value);
    void cuePressed();
    void cueReleased(juce::Point<int> screenPoint);
    void layoutStrip();
    void layoutWindow();
    void setPillEnabled(Pill& p, bool enabled);
};

} // namespace jorv::ui
