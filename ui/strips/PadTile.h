// One pad of the drum-kit face: its number, its pad name and the sample it holds, a press that
// sounds it, and its controls (previous and next sample, level, mute, whether its part plays,
// drive, and on the kick, snare and clap tiles the kit's sidechain controls).
//
// The tile draws itself in one of three layouts the face picks from the room it has: PAD (a
// full tile), LINE (one compact row) and LEVELS (the level fader alone). It never touches the
// player: every gesture raises a callback the face wires, and the face pushes the player's
// state back into the tile on each poll. Message thread only.
#pragma once

#include "app/widgets/Faders.h"
#include "app/widgets/Knob.h"
#include "app/widgets/Pill.h"
#include "app/widgets/Stepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

// What a pad holds: a sample, nothing, or a file that is absent or did not decode.
enum class PadState : int { loaded = 0, empty = 1, missing = 2 };

class PadTile : public juce::Component, public juce::SettableTooltipClient, private juce::Timer {
public:
    enum class Layout : int { pad = 0, line = 1, levels = 2 };

    // A pill that carries a hover text.
    class TipPill : public Pill, public juce::SettableTooltipClient {
    public:
        using Pill::Pill;
    };

    PadTile(int index, juce::String padName, juce::Colour accent);
    ~PadTile() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void setAccent(juce::Colour c);
    // The fader's label, colours, fill and hover texts, and the tile's hover text, from the
    // state, layout, mute, label and file name.
    void applyFader();
    // The key pill's word from the key source; lit unless the source is OFF.
    void applyKey();
    // Inside the press area and outside every visible pill and the drive knob.
    bool inPress(juce::Point<int> p) const;

    // Setters of the face; each repaints only what changed.
    void setState(PadState s);
    void setLabel(const juce::String& text);
    void setFileName(const juce::String& text);
    void setLayout(Layout l);
    void setMuted(bool on);
    void setPlayerRunning(bool on);
    void setBlink(bool on);
    void setPartState(int s);
    void setKeySource(int k);
    void setDuck(bool on, bool keyIsOff);
    void setDropTarget(bool on, const juce::String& caption);
    void startFlash();
    void stopFlash();
    // The play pill's look from the part state, the player's run state and the blink phase.
    void refreshPlayPill();

    // Raised by the tile's own gestures; the face sets them.
    std::function<void()> onPress;
    std::function<void(bool)> onMute;
    std::function<void()> onPlay;
    std::function<void(float)> onDrive;
    std::function<void(int)> onKey;
    std::function<void(bool)> onDuck;

    const int index; // 1-8
    const juce::String padName;
    juce::Colour accent;
    juce::String label;
    juce::String fileName;
    juce::String dropCaption;
    Layout layout = Layout::pad;
    PadState state = PadState::empty;
    juce::Rectangle<int> pressArea;
    juce::Rectangle<int> labelArea;
    bool muted = false;
    bool playerRunning = false;
    bool blink = false;
    int partState = 0; // 0 on, 1 off, 2 turning on, 3 turning off
    int keySource = 0; // 0 KICK, 1 KIT, 2 OFF
    bool duck = false;
    bool keyOff = false;
    bool pressed = false;
    bool hover = false;
    bool dropTarget = false;
    float flash = 0.0f;

    Stepper stepper;
    HFader fader;
    Pill mutePill;
    Pill playPill;
    TipPill keyPill;
    TipPill duckPill;
    Knob driveKnob;

private:
    void timerCallback() override;
    void setHover(bool on);
    const juce::Font& nameFont() const;
    void layoutPad(int w, int h);
    void layoutLine(int w, int h);
    // A pill placed by a layout: shown with those bounds.
    static void place(juce::Component& c, juce::Rectangle<int> r);
};

} // namespace jorv::ui
