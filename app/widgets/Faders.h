// The vertical level fader with its peak meter, and the horizontal labelled bar used in rows.
// Both hold a plain 0-to-1 position; owners map it to gain, send, pan or zoom.
//
// The meter column moves many times a second while audio plays. It is drawn by an opaque
// child of the fader that covers exactly its pixels, so that a meter repaint paints that
// child alone: neither the fader's other parts nor the strip or window beneath it.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class Fader : public juce::Component {
public:
    // Where the fader's parts sit for the current size.
    struct Track {
        int bodyX; // left of the 21-pixel body: track at +3 (8 wide), meter at +16 (5 wide)
        float trackTop, trackHeight; // the drawn track column
        float travelTop, travelLength; // the span the value maps onto
    };

    explicit Fader(juce::Colour colour);
    ~Fader() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    void resized() override;

    // Feeds the meter; returns whether the meter column had to be repainted.
    bool setLevel(float newLevel);

    void paintAs(juce::Graphics& g, bool hovered);
    Track track() const;
    // The meter column's pixels when the whole column can be drawn opaque (its edges on whole
    // pixels and the background colour opaque); empty otherwise, and the fader draws it.
    juce::Rectangle<int> opaqueMeterBounds() const;

    std::function<void(float)> onChange;
    juce::Colour colour;
    float value = 0.85f;
    float level = 0.0f;
    float peak = 0.0f;
    float peakFall = 0.0f;
    int shownZone = -1; // -1 none, 0 green, 1 amber, 2 red
    int shownTop = 0; // eighths of a pixel
    int shownPeakZone = -1; // -1 none, 0 normal, 1 red
    int shownPeakTop = 0;
    float shownPeakBottom = 0.0f;
    bool rail = false;
    juce::String label;
    int labelHeight = 0;

private:
    // Paints the fader's meter column in its own coordinates.
    class MeterColumn final : public juce::Component {
    public:
        explicit MeterColumn(Fader& f);
        void paint(juce::Graphics& g) override;

    private:
        Fader& fader;
    };

    void followMouse(const juce::MouseEvent& e);
    void paintMeter(juce::Graphics& g, const Track& t) const;
    // Lays the meter column over the meter when it can be drawn opaque, hides it when not.
    void placeMeter();

    MeterColumn meterColumn {*this};
};

class HFader : public juce::Component, public juce::SettableTooltipClient {
public:
    HFader(juce::String label, juce::Colour colour);
    ~HFader() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    void paintAs(juce::Graphics& g, bool hovered);
    // `format` of the value, or the whole percentage.
    juce::String valueText() const;

    std::function<void(float)> onChange;
    std::function<void()> onPress;
    std::function<void()> onDoubleClick; // while set, a double click's second press moves nothing
    std::function<juce::String(float)> format;
    float fontSize = 8.0f;
    juce::String label;
    juce::Colour colour;
    juce::Colour textColour;
    bool lit = false;
    float value = 0.0f;
    int centred = 0; // 1: fill from the middle, presses near it snap to 0.5
    int railLook = 0; // 1: caption left, value right
    bool fill = true;
    bool inset = false;

private:
    void followMouse(const juce::MouseEvent& e);
    bool ignoringGesture_ = false;
};

} // namespace jorv::ui
