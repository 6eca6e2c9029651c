// The colour EQ of one return bus, and the pop-up panel that holds it.
//
// ColourEq edits six values (a low cut, a high cut and two bells) over a plot of the response
// its owner computes: four handles to drag, the wheel over a bell, a double click to switch a
// handle off, and six number fields along the bottom. It knows nothing of the engine; every
// user edit goes out through onChange.
//
// MasterEqPanel is the DELAY or REVERB return's EQ as the master effects bar opens it: a
// header with its title, FLAT and a close button over a ColourEq bound to the return's
// smoothed controls (an edit writes the control's target, a plain store the engine smooths).
// The main window places it over the bar. Message thread only.
#pragma once

#include "app/widgets/Icons.h"
#include "app/widgets/NeonRow.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "jorv/dsp/ColourEq.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace jorv::ui {

class ColourEq : public juce::Component {
public:
    struct Range {
        float min = 0.0f;
        float max = 1.0f;
        float start = 0.0f; // the value at construction, the field's reset value, a gain's flat value
    };
    enum Value : int { hpHz = 0, loHz, loDb, hiHz, hiDb, lpHz };
    enum Band : int { none = 0, hp, lo, hi, lp };
    using Values = std::array<float, 6>;

    // The ranges the return EQ panels use: HP 20-2000 Hz, LO 80-2000 Hz, LO GAIN +-12 dB,
    // HI 1000-12000 Hz, HI GAIN +-12 dB, LP 500-20000 Hz.
    static std::array<Range, 6> standardRanges();

    ColourEq(juce::Colour colour, const std::array<Range, 6>& ranges);
    ~ColourEq() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // A change from the program: clamped (a gain within 0.05 dB of 0 becomes 0); nothing
    // happens when the value stays; onChange only when `notify`.
    void setValue(Value value, float x, bool notify);
    float valueOf(Value value) const { return values[static_cast<std::size_t>(value)]; }

    // The number fields' words; parseHz gives NaN for text without a digit.
    static juce::String hzText(float hz);
    static float parseHz(const juce::String& text, float offValue);

    void refreshReadout();
    void refreshLit();
    // The four bands bottom to top: inactive, then active, then the lit one.
    std::array<Band, 4> paintOrder() const;
    void paintHandle(juce::Graphics& g, Band band, juce::Colour colour) const;
    juce::Point<float> handleCentre(Band band) const;
    Band bandAt(juce::Point<float> p) const;
    void setHover(Band band);
    bool active(Band band) const;
    Band litBand() const;

    // Plot geometry for the current size.
    float xOf(float hz) const;
    float hzAt(float x) const;
    float yOf(float db) const;
    float dbAt(float y) const;
    float zeroY() const;

    NumField& field(Value value) { return *fields[static_cast<std::size_t>(value)]; }

    // The response in dB of the six values at a frequency; empty draws a flat line.
    std::function<float(const Values&, float hz)> curveDb;
    // After each user edit, with the value and the stored result.
    std::function<void(Value, float)> onChange;

    juce::Colour colour;
    std::array<Range, 6> ranges;
    Values values {};
    Band hoverBand = none;
    Band pressedBand = none;
    Band fieldHoverBand = none;

private:
    class FieldHover final : public juce::MouseListener {
    public:
        explicit FieldHover(ColourEq& owner)
            : eq(owner)
        {
        }
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        ColourEq& eq;
    };

    void fieldEdited(Value value, float x);
    Band bandOfField(const juce::Component* c) const;

    std::array<std::unique_ptr<NumField>, 6> fields;
    FieldHover fieldHover {*this};
    NeonRow fieldRow;
    juce::Point<float> dragCentre;
    juce::Point<float> lastMouse;
    float wheelRemainder = 0.0f;
};

class MasterEqPanel : public juce::Component {
public:
    MasterEqPanel(juce::String title, juce::Colour colour, dsp::ColourEqControls& controls);
    ~MasterEqPanel() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // Shows the controls' targets without notifying.
    void syncFromEngine();
    // The rate the curve is drawn for; false (nothing repainted) when it is not positive or
    // unchanged.
    bool setSampleRate(float rate);

    std::function<void()> onChange; // after every user edit of the EQ
    std::function<void()> onFlat;
    std::function<void()> onClose;

    juce::String title;
    juce::Colour colour;
    dsp::ColourEqControls& controls;
    float sampleRate = 48000.0f;
    ColourEq eq;
    Pill flatPill;
    IconButton closeButton;
    NeonRow header;
};

// The close button both pop-up panels use: a boxed cross.
void styleCloseButton(IconButton& button, const juce::String& tooltip);
// Both pop-up panels' background, header lines and title in the first header cell; and their
// outline, drawn over the children.
void paintPopupPanel(juce::Graphics& g, const NeonRow& header, const juce::String& title, juce::Colour colour);
void outlinePopupPanel(juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour);

// The smoothed control of a return's colour EQ behind one of the control's six values.
Param<float>& controlOf(dsp::ColourEqControls& controls, ColourEq::Value value);
// Frequencies move on a logarithmic scale, gains on a linear one.
bool logarithmicValue(ColourEq::Value value);

} // namespace jorv::ui
