// Three hand-painted controls of the master bar: the AUTO key toggle, the play button with its
// beat lights and the CREATE button with its settings corner. Each reports a click released
// inside it; the master bar keeps their state and pushes what each shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

// AUTO: when on, the project key follows the track marked MASTER, whose number it shows.
class KeyAuto : public juce::Component, public juce::SettableTooltipClient {
public:
    KeyAuto();
    ~KeyAuto() override;

    void syncTooltip();
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onClick;
    bool on = false;
    bool pressed = false;
    int masterTrack = 0; // 1-based; 0 or less: none
    juce::Colour trackColour;
};

// Play and stop: a green play face while stopped, an amber pause face while playing.
class TransportButton : public juce::Component {
public:
    TransportButton();
    ~TransportButton() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    // The face without the layer a host-driven transport draws it in.
    void paintButton(juce::Graphics& g);
    // Light i's box among `count` lights in a button `width` wide.
    static juce::Rectangle<int> beatLight(int width, int count, int i);

    std::function<void()> onClick;
    bool playing = false;
    bool synced = false;
    bool neon = false;
    bool beatLights = false;
    int beat = -1;
    int beatsPerBar = 4;
};

// CREATE: the main part submits the brief; the corner at its right end opens the CREATE
// settings, also while a build runs.
class BuildButton : public juce::Component, public juce::SettableTooltipClient {
public:
    using Painter = std::function<void(juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

    BuildButton();
    ~BuildButton() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    juce::String getTooltip() override;

    // The main part, the corner, and their x extents (the corner is empty when not shown).
    juce::Rectangle<int> mainPart() const;
    juce::Rectangle<int> cornerPart() const;

    std::function<void()> onClick;
    std::function<void()> onCorner;
    bool busy = false;
    bool panelOpen = false;
    bool settingsChanged = false;
    bool corner = false;
    juce::String mainTip;
    juce::String cornerTip {"Create settings: what the next CREATE may touch"};
    juce::String busyText {juce::CharPointer_UTF8("\xe2\x80\xa6")};
    Painter iconPainter;
    float iconInset = 5.0f;
};

} // namespace jorv::ui
