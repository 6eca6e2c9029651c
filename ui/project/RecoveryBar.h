// Stand-in for the crash-recovery offer bar: its two word pills and the choice callback
// (true for RESTORE, false for START FRESH). The project lifecycle gives it its look.
#pragma once

#include "app/Theme.h"
#include "app/widgets/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class RecoveryBar : public juce::Component {
public:
    RecoveryBar()
    {
        restore.onClick = [this] {
            if (onChoice)
                onChoice(true);
        };
        startFresh.onClick = [this] {
            if (onChoice)
                onChoice(false);
        };
        addAndMakeVisible(restore);
        addAndMakeVisible(startFresh);
    }

    std::function<void(bool)> onChoice;
    Pill restore {"RESTORE", theme::green};
    Pill startFresh {"START FRESH", theme::dim};
};

} // namespace jorv::ui
