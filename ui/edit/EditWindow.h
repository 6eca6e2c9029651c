// Stand-in for the per-player edit window: hidden, with its control row, synth pages, kit
// face and track face, the callbacks the main window sets and the calls its timer makes.
#pragma once

#include "ui/strips/KitFace.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/SynthPages.h"
#include "ui/strips/TrackFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace jorv::ui {

class EditWindow : public juce::Component {
public:
    enum Mode : int { sample = 0, roll = 1 };

    EditWindow()
    {
        addChildComponent(controls);
        addChildComponent(synthPages);
        addChildComponent(kitFace);
        addChildComponent(trackFace);
    }

    void poll() { }
    void flushPending() { }
    // The tempo the window shows; false when unchanged.
    bool setMasterBpm(double bpm)
    {
        if (bpm == masterBpm)
            return false;
        masterBpm = bpm;
        controls.setMasterBpm(bpm);
        return true;
    }

    std::function<void()> onClose;
    std::function<void(int)> onViewModeChanged;
    std::function<void(int, float)> onAudition; // note, velocity
    std::function<void()> onAuditionEnd;
    std::function<void(int, float, int)> onSliceTap;
    std::function<void(int, int, float)> onSliceDrag;
    std::function<void(int)> onSlicesChanged;
    std::function<void(int)> onLoopLengthChanged;
    std::function<void(int, int)> onJump;
    std::function<void(int, int)> onHotCue;
    std::function<void(int, double)> onJumpSeconds;
    std::function<void(int, int, int, int)> onSetCue;
    std::function<void(int, int, int)> onJumpLoop;
    std::function<void(int, double)> onSeek;
    std::function<void(int, std::optional<double>, std::optional<double>)> onGridEdit;
    std::function<void(int)> onLeaveTrack;
    std::function<void(int, int)> onDeckStem;
    std::function<bool(juce::Point<int>)> isOverPlay;

    PlayerControls controls;
    SynthPages synthPages;
    KitFace kitFace;
    TrackFace trackFace;
    int mode = sample;
    double masterBpm = 0.0;
};

} // namespace jorv::ui
