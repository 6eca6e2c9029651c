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
#include <vector>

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

    // The height the page needs to show every item whole: the settings window scrolls the
    // page when its tab is lower than this.
    int contentHeight() const;

    std::function<void()> onApplyToStrips;
    std::function<void(bool closed)> onTopRow;
    std::function<void()> onWatchGuide;
    // Told when the content height changes (the update check comes or goes).
    std::function<void(int height)> onContentHeight;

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
    // The items stacked into `bounds`, each taking at most what is left: the painted areas,
    // the controls' bounds in the order of `controls()`, and the height the stack needed
    // (margins included), whether or not the bounds held it.
    struct Layout {
        Areas areas;
        std::vector<juce::Rectangle<int>> controls;
        int needed = 0;
    };
    Layout layout(juce::Rectangle<int> bounds) const;
    // The controls in layout order: CHECK FOR UPDATES (laid out only with an update check),
    // WATCH IT AGAIN, DARK, LIGHT, the TOP ROW, EDIT ROW and GRID rows, APPLY, HEAR NOTES.
    std::vector<juce::Component*> controls();

private:
    void setLook(int mode);
    void checkForUpdates();
};

// Paints `n` colours as numbered cells across `area` (nothing when it has no width or height).
void paintRamp(juce::Graphics& g, juce::Rectangle<int> area, const juce::Colour* colours, int n);

} // namespace jorv::ui
