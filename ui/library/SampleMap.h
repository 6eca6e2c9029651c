// The MAP view of the sample browser: every entry as a dot on a plane of brightness and
// drive, coloured by family and gathered into sectors by family or genre. Presses audition a
// dot, drags drag its sample.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace jorv::ui {

class SampleMap : public juce::Component {
public:
    struct Dot {
        float x = 0.5f; // brightness 0-1
        float y = 0.5f; // drive 0-1
        int group = 0; // index into groups
        int family = -1; // 0-7, -1 without traits
        juce::String name;
        juce::String tip;
    };

    SampleMap();
    ~SampleMap() override;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    std::function<void(int)> onPick;
    std::function<void(int, const juce::MouseEvent&)> onDrag;
    std::vector<Dot> dots;
    std::vector<bool> mask; // one per dot: passes the browser's filter
    juce::StringArray groups; // the last is the catch-all
    int layout = 0; // 0 circle, 1 plane
    int hoverDot = -1;
    int auditionDot = -1;
    int pressedDot = -1;
    bool dragStarted = false;
};

} // namespace jorv::ui
