// The GENERAL tab: the light or dark look, how a player strip starts (top row, edit row,
// note grid), whether notes sound while drawn on the piano roll, a button that puts the
// start settings on the eight strips on screen, the first-run guide again and, in the
// standalone program, the update check. Every change is saved to "general.json" at once
// (the look goes to the theme's own file). The page reaches the strips, the guide and the
// update check only through callbacks its owner installs.
//
// Message thread only.
#pragma once

#include "app/Theme.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class GeneralPage : public juce::Component {
public:
    using UpdateCheck = std::function<void(std::function<void()> done)>;

    GeneralPage();
    ~GeneralPage() override;

    // Store the preference, save it and show it; setTopRow then tells onTopRow.
    void setEditRow(bool open);
    void setTopRow(bool closed);
    void setHearNotes(bool on);
    // A GRID choice: the index clamped to the six grids, saved and shown.
    void chooseGrid(int index);
    // Shows the saved preferences on the pills and the grid field.
    void syncStartRows();
    // Installs the update check; CHECK FOR UPDATES shows exactly when one is installed.
    void setUpdateCheck(UpdateCheck check);

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onApplyToStrips;
    std::function<void(bool closed)> onTopRow;
    std::function<void()> onWatchGuide;

    Pill darkPill {"DARK", theme::blue};
    Pill lightPill {"LIGHT", theme::blue};
    Pill editOpenPill {"OPEN", theme::blue};
    Pill editShutPill {"SHUT", theme::blue};
    Pill applyPill {"APPLY TO ALL 8 NOW", theme::blue};
    Pill topOpenPill {"OPEN", theme::blue};
    Pill topShutPill {"SHUT", theme::blue};
    Pill hearOnPill {"ON", theme::blue};
    Pill hearOffPill {"OFF", theme::blue};
    SelectField gridField {theme::blue};
    Pill updatePill {"CHECK FOR UPDATES", theme::blue};
    Pill guidePill {"WATCH IT AGAIN", theme::blue};

    UpdateCheck updateCheck;
    bool checking = false;

    // What resized laid out and paint draws.
    struct Areas {
        juce::Rectangle<int> updatesCaption, versionLine, guideCaption, guideLine, appearanceCaption, appearanceText,
            startCaption, startText, topRowCaption, editRowCaption, gridCaption, pianoCaption, hearText, hearCaption,
            legendCaption, legend, rampsCaption, channelRamp, fxRamp;
    } areas;

private:
    void setLook(int mode);
    void checkForUpdates();
};

// Paints `n` colours as numbered cells across `area` (nothing when it has no width).
void paintRamp(juce::Graphics& g, juce::Rectangle<int> area, const juce::Colour* colours, int n);

} // namespace jorv::ui
