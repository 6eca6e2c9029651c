// The ABOUT tab: the program's name and version, the notices of the outside components this
// build carries (a scrolling read-only text), and three buttons: CHECK FOR UPDATES (shown
// only when the owner installs a check), COPY DIAGNOSTICS (the diagnostics log onto the
// clipboard) and SHOW LOG FILE (the log's folder in the file manager).
//
// Message thread only.
#pragma once

#include "app/widgets/PageStack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

// A small flat button: a click is a release inside it (pressing alone does nothing).
class PanelButton : public juce::Component {
public:
    PanelButton(juce::String label, bool accent);
    ~PanelButton() override;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void()> onClick;
    juce::String label;
    bool accent = false;
};

// The notices text: this build's components, their rights holders and licences, and what
// leaves the machine.
extern const char* const kAboutNotices;

class AboutPage : public juce::Component, public ContentHeight {
public:
    using UpdateCheck = std::function<void(std::function<void()> done)>;

    AboutPage();
    ~AboutPage() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Installs the update check and shows CHECK FOR UPDATES.
    void setUpdateCheck(UpdateCheck check);

    // The three buttons' actions.
    void checkForUpdates();
    void copyDiagnostics();
    void showLogFile();

    PanelButton checkUpdatesButton {"CHECK FOR UPDATES", false};
    UpdateCheck onCheckForUpdates;
    bool checking = false;
    juce::TextEditor notices;
    PanelButton copyButton {"COPY DIAGNOSTICS", false};
    PanelButton showLogButton {"SHOW LOG FILE", false};
    juce::String copyMessage;
    juce::Rectangle<int> headerArea, helpArea;
    // Where COPY DIAGNOSTICS puts the log: the system clipboard; tests replace it.
    std::function<void(const juce::String&)> toClipboard;
};

// The support address the COPY DIAGNOSTICS answer names (a build setting; may be empty).
juce::String supportAddress();

} // namespace jorv::ui
