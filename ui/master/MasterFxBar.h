// Stand-in for the master effects bar along the bottom of the window: its two equaliser
// panels (made here, placed by the main window), the recording controls it shows once told
// it can record, the callbacks the main window sets and the calls its timer makes.
#pragma once

#include "app/widgets/SmallButtons.h"
#include "jorv/engine/MasterState.h"
#include "ui/master/MasterEqPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class MasterFxBar : public juce::Component {
public:
    explicit MasterFxBar(jorv::MasterState& state)
        : master(state)
    {
        for (auto& p : eqPanels)
            p = std::make_unique<MasterEqPanel>();
        addChildComponent(recordButton);
        addChildComponent(formatPill);
    }

    void startFresh() { }
    void syncControls() { }
    void setRecording(bool on) { recording = on; }
    void setMp3Available(bool on) { mp3Available = on; }
    void setFormatMp3(bool on) { formatMp3 = on; }
    void poll() { }
    void setBpm(double b) { bpm = b; }
    void setSampleRate(double r) { sampleRate = r; }
    void layOut() { }
    // Closes the open equaliser cell (-1: none) and refreshes both.
    void setEqOpen(int cell) { openEq = cell; }
    void setMoreOpen(int device) { openMore = device; }

    std::function<void()> onEqLayout;
    std::function<void()> onRecordMaster;
    std::function<void(bool)> onFormatMp3;
    std::function<double()> recordSeconds;

    jorv::MasterState& master;
    std::array<std::unique_ptr<MasterEqPanel>, 2> eqPanels;
    std::vector<std::unique_ptr<juce::Component>> extraPanels; // one per device, none yet
    RecordButton recordButton;
    juce::Component formatPill;
    bool canRecord = false;
    bool recording = false;
    bool mp3Available = false;
    bool formatMp3 = false;
    int openEq = -1;
    int openMore = -1;
    double bpm = 0.0;
    double sampleRate = 0.0;
};

} // namespace jorv::ui
