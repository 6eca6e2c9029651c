// The small popup in which one insert slot of one channel's effect rack is edited: a header
// with the channel, its name and the effect, an ON/OFF chip and a close cross; one control
// per effect parameter, four to a row; the compressor's gain reduction or the tuner's meter;
// the tuner's twelve note keys; and a REMOVE pill.
//
// It works on a rack position of a channel (players 0-23, extra channels 24-55), reaching
// the channel's state through the engine on every use, writes parameter targets as plain
// stores that the audio thread smooths, and polls the rack every 41 ms, so that a change made
// elsewhere (a new kind from the slot's menu) shows at once and an emptied slot closes it.
// Message thread only.
#pragma once

#include "app/widgets/Pill.h"
#include "jorv/engine/Engine.h"
#include "jorv/state/fx/Rack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

// The tuner's meter: the note it hears, the deviation in cents and the note it tunes to.
class TuneMeter : public juce::Component {
public:
    TuneMeter();
    ~TuneMeter() override;
    void paint(juce::Graphics& g) override;

    juce::String note;
    juce::String target;
    float cents = 0.0f;
    bool idle = true;
};

// One control per effect parameter, laid out four to a row, with the effect's meter above.
class FxFace : public juce::Component {
public:
    struct Param {
        juce::String name;
        float minimum = 0.0f;
        float maximum = 1.0f;
        float defaultValue = 0.0f;
        juce::String unit;
        float step = 0.0f;
    };
    enum Meter : int { none = 0, gainReduction = 1, tuner = 2 };
    // Which control shows a parameter: a knob, an on/off pill or a list of step words.
    enum class Control { knob, pill, select };
    static Control controlFor(const Param& p);
    // A knob's value text: "70%", "-18dB", "4.0:1", "150ms".
    static juce::String knobText(float value, const juce::String& unit);

    explicit FxFace(juce::Colour accent);
    ~FxFace() override;

    // Replaces the controls by new ones for `params`, at their defaults.
    void setParams(std::vector<Param> params, Meter meter);
    void resized() override;
    void paint(juce::Graphics& g) override;

    juce::Colour accent;
    std::vector<Param> params;
    std::vector<std::unique_ptr<juce::Component>> controls;
    Meter meter = none;
    TuneMeter tuneMeter;
    juce::Rectangle<int> reductionArea;
    float reductionDb = 0.0f;
};

class FxEditor : public juce::Component, private juce::Timer {
public:
    static constexpr int kWidth = 322;
    static constexpr int kHeader = 22;

    // The tuner's twelve note keys.
    class NotesRow : public juce::Component {
    public:
        NotesRow();
        ~NotesRow() override;
        void paint(juce::Graphics& g) override;
        void mouseUp(const juce::MouseEvent& e) override;
        // The key under x, or -1.
        int keyAt(int x) const;

        std::function<void(int)> onToggle;
        std::uint16_t scaleMask = 0;
        int offMask = -1;
        juce::Colour colour;
    };

    FxEditor(jorv::Engine& engine, int channel, int position, juce::Colour colour, juce::String title);
    ~FxEditor() override;

    // The face for the slot's kind, and the editor's size for it.
    void rebuild();
    // The 41 ms poll (public so that tests run it).
    void timerCallback() override;
    // The editor's height for a kind: COMP 225, EQ8 and FLANGER 202, the three four-knob kinds
    // 132, TUNE 311.
    static int heightFor(jorv::fx::Effect kind);
    // "3" for player 3, "E7" for extra channel id 30.
    static juce::String channelLabel(int channel);
    // The tuner's latency caption.
    juce::String latencyCaption() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

    jorv::fx::Rack* rack() const;
    jorv::fx::Slot* slot() const;
    int channelId() const { return channel; }
    int rackPosition() const { return position; }

    std::function<void()> onClose;
    jorv::Engine& engine;
    const int channel;
    const int position;
    juce::Colour colour;
    juce::String title;
    jorv::fx::Effect shownKind = jorv::fx::Effect::empty;
    FxFace face;
    std::unique_ptr<NotesRow> notesRow;
    int latency = 0;
    Pill removePill;

private:
    void close();
    void bindControls();
};

} // namespace jorv::ui
