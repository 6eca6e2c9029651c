// One vertical strip of the mixer (a player, ids 0-23, or an extra live-input channel, ids
// 24-55) and the three small parts it is made of: an insert slot of the channel's rack, the
// small picture of what the channel plays, and the live input's level lamp.
//
// The strip is a passive view: the mixer panel builds it, binds its controls to the channel
// and writes what it shows from its 40 ms poll; the strip lays itself out, paints, words its
// own numbers and reports clicks. Message thread only.
#pragma once

#include "app/widgets/Faders.h"
#include "app/widgets/InstrumentButton.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/Stepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jorv::ui {

// One insert effect of the channel's rack, by rack position.
class InsertSlot : public juce::Component {
public:
    InsertSlot();
    ~InsertSlot() override;

    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void paintAs(juce::Graphics& g, bool hovered);

    // Each stores and repaints only on a change.
    void setState(int s);
    void setEffectName(const juce::String& n);
    void setFirstEmpty(bool b);
    void setSelected(bool b);
    void setDragging(bool b);
    void setDropMarker(int m);

    std::function<void()> onChoose; // an empty slot was clicked
    std::function<void()> onEdit; // a filled slot was clicked right of its toggle zone
    std::function<void()> onToggle; // the toggle zone (its first 12 pixels) was clicked
    std::function<void(const juce::MouseEvent&)> onDragOut; // a filled slot was dragged 5 pixels
    int state = 0; // 0 empty, 1 active, 2 bypassed
    juce::String name;
    bool firstEmpty = false;
    bool selected = false; // its editor is open
    bool dragging = false; // the source of a running drag: veiled
    bool dragStarted = false;
    bool pressed = false;
    int dropMarker = -1; // -1 none, 0 a line before the slot, 1 after it
};

// The small picture of what a channel plays: a waveform overview, a level trace or eight pad
// levels, with a caption in its corner.
class MiniWave : public juce::Component {
public:
    MiniWave();
    ~MiniWave() override;

    void paint(juce::Graphics& g) override;
    // The largest value per pixel column of `area`: centred around the middle or standing on
    // the bottom; columns at 0.002 or below are left out.
    static void paintColumns(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, const float* values,
        int count, bool centred);

    juce::Colour colour;
    int kind = 0; // 0 waveform overview, 1 level trace, 2 pad levels
    int state = 1; // 0 active, 1 idle, 2 silenced
    juce::String caption;
    std::vector<float> peaks;
    std::vector<float> slices;
    std::array<float, 96> trace {};
    std::array<float, 8> pads {};
    float playhead = -1.0f;
};

// The live input's level lamp; a clipped or too-hot input shows CLIP until clicked.
class InputLamp : public juce::Component, public juce::SettableTooltipClient {
public:
    InputLamp();
    ~InputLamp() override;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onClick;
    float level = 0.0f;
    bool clipHeld = false;
    bool hotHeld = false;
};

class MixerStrip : public juce::Component {
public:
    static constexpr int kRows = 9;
    enum Row : int { high = 0, mid, low, filter, delay, reverb, drv, sidechain, pan };

    explicit MixerStrip(juce::Colour accent);
    ~MixerStrip() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // An extra live-input channel numbered n (1-32): no instrument button, stepper or launch
    // pill, an inert PITCH, a level trace, the extra accent and a remove box.
    void setExtra(int n);
    // The accent of the strip and of the parts that take it.
    void setAccent(juce::Colour colour);
    // Shows or hides the four input controls; true when that changed (then laid out again).
    bool setInputsShown(bool shown);
    // Shortens the source word to the device name when the whole item does not fit.
    void fitSourceWord();
    // The badge's type size for an extra's "E" and number: the first of 13, 12, 11 and 10
    // whose text fits the badge less 2 pixels, else 9.
    static float extraBadgeSize(const juce::String& text, int badgeWidth);
    // The header cell (its rectangle from the last layout).
    juce::Rectangle<int> headerCell() const { return column.cellBounds(0); }

    // Callbacks, each skipped when empty.
    std::function<void()> onRemove;
    std::function<void(int)> onSource;
    std::function<void(float)> onGain; // dB, -24 to +24
    std::function<void(bool)> onLive;
    std::function<void()> onClearClip;
    std::function<void()> onSelect;
    std::function<void()> onOpen;

    juce::Colour accent;
    int number = 1; // player 1-24 or extra 1-32
    int mode = 0; // the player mode 0-4
    int slotRows = 0; // insert rows wanted
    int buttonRow = 0;
    juce::String name, detail, volumeText;
    bool current = false; // the selected player's strip: its badge is filled
    bool last = false; // the last strip with no add column after it: a right edge
    bool extra = false;
    MiniWave wave;
    std::array<std::unique_ptr<HFader>, kRows> rows;
    NumField pitchField;
    std::array<std::unique_ptr<InsertSlot>, 6> slots;
    Pill soloPill;
    Pill mutePill;
    Pill playPill;
    Fader volumeFader;
    SelectField sourceField;
    HFader gainFader;
    Pill livePill;
    InputLamp lamp;
    juce::StringArray sourceNames;
    bool inputsShown = false;
    bool liveOn = false;
    bool removable = false;
    bool launchBlink = false; // the launch pill's blink mark while its player is cued
    juce::Rectangle<int> removeBox;
    int inputRow = -1;
    NeonRow sourceRow, gainRow;
    std::vector<std::pair<float, juce::String>> ticks;
    NeonRow column, buttons;
    int waveHeight = 36;
    int visibleSlots = 0;
    int spare = 0;
    bool roomy = false;
    juce::Rectangle<int> badge, nameArea, detailArea;
    InstrumentButton instrument;
    Stepper stepper;

private:
    void showInputControls(bool shown);
};

} // namespace jorv::ui
