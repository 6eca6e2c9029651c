// Stand-in for the per-player control row (one per strip, one in the edit window): the
// callbacks the main window sets, its record button and the tempo it is told. It shows
// nothing yet.
#pragma once

#include "app/widgets/SmallButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class PlayerControls : public juce::Component {
public:
    PlayerControls() { addChildComponent(recordButton); }

    void setMasterBpm(double bpm) { masterBpm = bpm; }

    std::function<void(juce::Component*, const juce::String&)> onShowTip;
    std::function<void(int)> onControlsChanged;
    std::function<void(int)> onToggleRecord;
    std::function<void(int)> onSlicesChanged;
    std::function<void(int, int, int)> onModeChanged;
    std::function<void(int)> onLoopKeyChanged;
    std::function<void(int)> onEnterSynth;
    std::function<void(int)> onEnterKit;
    std::function<void(int, int)> onCycleSample;
    std::function<void(int)> onLeaveTrack;
    std::function<void(int, bool, bool, bool)> onRecordPills;

    int slot = 0;
    double masterBpm = 0.0;
    RecordButton recordButton;
};

} // namespace jorv::ui
