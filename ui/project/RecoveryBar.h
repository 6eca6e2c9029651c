// The offer of the last run's automatic backup, a bar under the master bar: a line of text in
// amber and two pills, "RESTORE" (lit, green) and "START FRESH" (outlined, dim), each calling
// `onChoice` (true for RESTORE).
#pragma once

#include "app/widgets/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class RecoveryBar : public juce::Component {
public:
    static constexpr int kHeight = 34;

    RecoveryBar();

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The bar's text area (what is left of the pills), in the bar's coordinates.
    juce::Rectangle<int> textArea() const { return text; }

    static const char* message();

    std::function<void(bool)> onChoice;
    Pill restore;
    Pill startFresh;

private:
    juce::Rectangle<int> text;
};

} // namespace jorv::ui
