// The master effects bar along the bottom of the main window: seven devices side by side
// (SIDECHAIN, FILTER, DELAY, REVERB, CLIPPER, COMPRESSOR, LIMITER), each with its header row,
// knobs and, where it has them, a switch column and level meters, then the MASTER column with
// the master volume and, when the rig can record the master, the record button, the WAV/MP3
// choice and the recording time.
//
// The bar edits the engine's MasterState in place and owns no audio state: a control writes
// the target of one master parameter as a plain store (the engine smooths it once per block)
// or an on flag, and reads it back to show it. The delay and reverb presets write their whole
// preset at once and then let the controls glide to the new values over 350 ms; any manual
// edit of the same return stops the glide and clears the preset's highlight. At most one of
// the two return EQ panels and the devices' MORE panels is open at a time; the panels are
// children of the main window, which places them (MainComponent::layoutEqPanels).
//
// Message thread only. The meters and the output level are read as plain float loads.
#pragma once

#include "app/widgets/Faders.h"
#include "app/widgets/Icons.h"
#include "app/widgets/Knob.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SmallButtons.h"
#include "jorv/engine/MasterState.h"
#include "ui/master/MasterEqPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class MapRegistry;

// A device's MORE panel: its name and a close button over the device's extra knobs. The
// knobs belong to the device; the panel only shows them.
class FxMorePanel : public juce::Component {
public:
    FxMorePanel(juce::String name, juce::Colour colour);
    ~FxMorePanel() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // "SIDECHAIN · MORE".
    juce::String title() const;
    // The knobs shown, in order; they become the panel's visible children.
    void setKnobs(std::vector<Knob*> shown);

    std::function<void()> onClose;
    juce::String name;
    juce::Colour colour;
    IconButton closeButton;
    std::vector<Knob*> knobs;
    float cellWidth = 44.0f;
    NeonRow header;
};

class MasterFxBar : public juce::Component {
public:
    enum Bus : int { noBus = -1, delayBus = 0, reverbBus = 1 };
    static constexpr double kGlideMs = 350.0;

    struct Switch {
        std::unique_ptr<Pill> pill;
        std::string key; // map key
        bool press = false; // mapped as a momentary press rather than a toggle
    };

    struct KnobBind {
        std::unique_ptr<Knob> knob;
        std::string key; // map key: the device's prefix and the knob's id
        juce::String label;
        std::function<float()> read; // the parameter's value in the knob's own units
        bool more = false; // lives in the device's MORE panel
        bool spec = false; // built from a row of jorv::master::kKnobs
    };

    // A meter's bar, drawn by an opaque child over exactly its pixels (when its background is
    // opaque) so that a new value repaints that child alone: neither the bar's caption nor the
    // window beneath it.
    class MeterBar final : public juce::Component {
    public:
        MeterBar(const AtomicParam<float>* source, int kind, juce::Colour colour);
        void paint(juce::Graphics& g) override;

    private:
        const AtomicParam<float>* source;
        int kind;
        juce::Colour colour;
    };

    struct MeterCell {
        juce::String label;
        const AtomicParam<float>* source = nullptr;
        int kind = 0; // 0 a level, 1 a ducking gain shown as 1 - value, 2 a reduction in dB shown as value / -12
        float shown = 0.0f; // the value last painted
        juce::Rectangle<int> bounds;
        std::unique_ptr<MeterBar> view; // shown over bar() when it can be drawn opaque
        // The bar the value fills, above the label: all a new value repaints.
        juce::Rectangle<int> bar() const
        {
            const int u = bounds.getHeight() - std::min(bounds.getHeight(), 10);
            return {bounds.getX() + (bounds.getWidth() - 6) / 2, bounds.getY(), 6, std::max(0, u)};
        }
    };
    // Draws a meter's bar in `bar` for its source's current value.
    static void paintMeterBar(
        juce::Graphics& g, juce::Rectangle<int> bar, const AtomicParam<float>* source, int kind, juce::Colour colour);

    struct Device {
        juce::String name;
        std::string prefix; // of every map key of the device ("m.sc.")
        juce::Colour colour;
        int bus = noBus;
        std::unique_ptr<Pill> onPill;
        std::string onKey;
        std::vector<Switch> presets;
        std::unique_ptr<Pill> eqPill;
        std::vector<Switch> switches;
        int switchAfter = -1; // the knob after which the switch column stands
        std::vector<KnobBind> knobs;
        std::unique_ptr<Pill> morePill;
        std::unique_ptr<FxMorePanel> morePanel; // a child of the main window
        std::vector<MeterCell> meters;
        juce::Rectangle<int> bounds;
        NeonRow header;
        NeonRow switchColumn;
        juce::StringArray headerKeys;
        juce::StringArray switchKeys;
    };

    struct GlideChannel {
        std::function<void(float)> set; // shows a value without writing the master state
        float from = 0.0f;
        float to = 0.0f;
        bool logarithmic = false;
    };

    struct Glide {
        bool active = false;
        double start = 0.0; // ms
        std::vector<GlideChannel> channels;
    };

    explicit MasterFxBar(MasterState& state);
    ~MasterFxBar() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // ---- Presets, glides, switches and panels ----
    void pressPreset(int bus, int index);
    void startGlide(int bus);
    void stepGlide(int bus, double nowMs);
    void stopGlide(int bus);
    void flatten(int bus);
    void refreshFeel();
    void refreshEqCell(int bus);
    void setEqOpen(int bus);
    void setMoreOpen(int device);
    // Closes the open return EQ panel as its own close button does.
    void closeEq();

    // ---- Recording, tempo, sync and the poll ----
    juce::String recCaption() const;
    void setRecording(bool on);
    void setFormatMp3(bool mp3);
    void setMp3Available(bool available);
    void setBpm(double tempo);
    void setSampleRate(double rate);
    void syncControls();
    void startFresh();
    void poll();

    // Re-reads every knob built from the table.
    void syncFace();
    // Adds the devices' and the MASTER column's map targets.
    void registerMapTargets(MapRegistry& registry);

    // The header's width of a device, and one device's layout for a knob width.
    int headerNeed(const Device& device) const;
    void layoutDevice(Device& device, float knobWidth);

    // The device a bus belongs to (the first device when none does).
    Device& deviceOf(int bus);
    // The knob with that map key, or null.
    Knob* knobFor(const std::string& key) const;

    std::function<void()> onPanelsChanged;
    std::function<void()> onRecord;
    std::function<void(bool)> onFormat;
    std::function<double()> recordSeconds;
    // The glides' clock in ms; the high-resolution millisecond counter unless a test sets it.
    std::function<double()> clock;

    std::vector<std::function<void()>> syncers;
    MasterState& state;
    std::vector<std::unique_ptr<Device>> devices;
    std::array<std::unique_ptr<MasterEqPanel>, 2> eqPanels;
    std::array<int, 2> presetIndex {-1, -1};
    int eqOpen = -1;
    int moreOpen = -1;
    std::array<Glide, 2> glides;
    float knobWidth = 0.0f;
    int feelWidth = 0;
    double bpm = 124.0;
    std::unique_ptr<Fader> volume;
    juce::Rectangle<int> masterArea;
    NeonRow masterRow;
    std::unique_ptr<RecordButton> recordButton;
    std::unique_ptr<Pill> formatPill;
    juce::Rectangle<int> captionArea;
    bool showRecorder = false;
    bool recording = false;
    bool formatMp3 = false;
    bool mp3Available = true;
    int shownSeconds = -1;

private:
    Device& add(const juce::String& name, const char* prefix, juce::Colour colour, int bus);
    Pill* addOn(Device& device, AtomicParam<bool>& on);
    Pill* addSwitch(std::vector<Switch>& into, Device& device, const char* id, const juce::String& text, bool press);
    Knob* addKnob(Device& device, const char* id, const char* label, float min, float max, float def, Param<float>& p);
    Knob* addSpecKnob(Device& device, int row);
    void addPresets(Device& device, int bus);
    void makeExtras(Device& device);
    void manualEdit(int bus);
    void showKnobs(Device& device);
};

} // namespace jorv::ui
