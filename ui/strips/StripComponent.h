// Stand-in for the on-screen player strip: its index, the callbacks the main window sets,
// its faces and control row, the flags and input badges the main window gives it, and the
// calls the interface timer makes. It draws nothing yet.
#pragma once

#include "jorv/engine/state/Pattern.h"
#include "jorv/engine/state/PlayerState.h"
#include "ui/strips/KitFace.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/SynthPages.h"
#include "ui/strips/TrackFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class StripComponent : public juce::Component {
public:
    explicit StripComponent(int stripIndex)
        : index(stripIndex)
    {
        addChildComponent(controls);
        addChildComponent(kitFace);
        addChildComponent(trackFace);
        controls.slot = stripIndex;
    }

    void setMirrored(bool m) { mirrored = m; }
    // Takes both badge texts; false when neither changed.
    bool setBadges(const juce::String& audio, const juce::String& midi)
    {
        if (audio == audioBadge && midi == midiBadge)
            return false;
        audioBadge = audio;
        midiBadge = midi;
        return true;
    }
    void setMasterBpm(double bpm) { masterBpm = bpm; }
    void poll() { }
    void syncControls() { }
    void syncNameBox() { }
    // Opens the strip's instrument and sample list (at `listAnchor` when it points to a live
    // button, which is then cleared).
    void pressName(bool inWindow)
    {
        (void)inWindow;
        listAnchor = nullptr;
    }
    // What the strip shows: its player, sample and name (a failure shown as such), slices,
    // the drop preview, its part in the roll.
    void bind(jorv::PlayerState* state) { player = state; }
    void setSample(std::shared_ptr<const jorv::SampleData> s, const juce::String& name, bool failed)
    {
        sample = std::move(s);
        shownName = name;
        nameFailed = failed;
    }
    void setSlices(const std::vector<float>& positions, bool isSliced)
    {
        slices = positions;
        sliced = isSliced;
    }
    void setDropTarget(bool on, const juce::String& name, const juce::String& detail)
    {
        dropOn = on;
        dropName = name;
        dropDetail = detail;
    }
    void setSlot(int family, int instrument, const juce::String& name)
    {
        slotFamily = family;
        slotInstrument = instrument;
        slotName = name;
    }
    void setNotes(const std::vector<jorv::Note>& n) { notes = n; }
    void setLiveNotes(const std::vector<jorv::Note>& n) { liveNotes = n; }
    // A named cell's place in the strip (the guide points at them); none while nothing is drawn.
    juce::Rectangle<int> cellBounds(const juce::String&) const { return {}; }

    const int index;

    std::function<void(int, const juce::File&)> onLoadFile; // strip, file
    std::function<void(int, const juce::StringArray&)> onLoadFiles;
    std::function<void(int, const juce::StringArray&)> onDropHover;
    std::function<void(int)> onToggleRecord;
    std::function<void(int, int)> onCopyPlayer; // strip, source player
    std::function<void(int, const juce::String&)> onApplyFavorite;
    std::function<void(int)> onAddFavorite;
    std::function<void(int)> onViewChanged;
    std::function<void(int)> onSlicesChanged;
    std::function<void(int, int, int)> onModeChanged;
    std::function<void(int)> onLoopKeyChanged;
    std::function<void(juce::Component*, const juce::String&)> onShowTip;
    std::function<void(int)> onSidechainToggled;
    std::function<void(int, float, int)> onSliceTap; // strip, place, marker
    std::function<void(int, int, float)> onSliceDrag; // strip, slice, place
    std::function<void(int, int, int, const std::string&)> onPickInstrument;
    std::function<void(int, const juce::String&)> onApplySynthPreset;
    std::function<void(int, bool)> onSaveSynthPreset;
    std::function<void(int)> onEnterSynth;
    std::function<void(int)> onSynthChanged;
    std::function<void(int, int)> onPadHit;
    std::function<void(int, int, int)> onPadStep;
    std::function<void(int, int, const juce::File&)> onDropOnPad;
    std::function<void(int, const juce::String&)> onApplyKit;
    std::function<void(int, bool)> onSaveKit;
    std::function<void(int)> onEnterKit;
    std::function<void(int)> onKitChanged;
    std::function<void(int, int)> onCycleSample;
    std::function<bool(int)> isInLibrary;
    std::function<bool(int, double)> onSaveSampleBpm;
    std::function<void(int)> onEditSampleMeta;
    std::function<int(int)> trackStateOf;
    std::function<void(int, bool)> onPlayAsTrack;
    std::function<void(int)> onOpenEdit;
    std::function<void(int)> onLeaveTrack;
    std::function<void(int, int)> onPickStem;
    std::function<void(int)> onControlsChanged;
    std::function<void(int, bool, bool, bool)> onRecordPills;
    std::function<void(int)> onLoopLengthChanged;
    std::function<void(int, const std::vector<jorv::Note>&)> onNotesEdited;
    std::function<void(int)> onSyncRequest;
    std::function<void(int, int, float)> onAudition; // strip, note, velocity
    std::function<void(int)> onAuditionEnd;

    PlayerControls controls;
    SynthPages synthPages;
    KitFace kitFace;
    TrackFace trackFace;

    bool mirrored = false;
    bool editClosed = true;
    bool topRowClosed = false;
    bool macroOpen = true;
    bool playPillShowing = false;
    juce::String audioBadge;
    juce::String midiBadge;
    double masterBpm = 0.0;
    jorv::PlayerState* player = nullptr;
    std::shared_ptr<const jorv::SampleData> sample;
    juce::String shownName;
    bool nameFailed = false;
    std::vector<float> slices;
    bool sliced = false;
    bool dropOn = false;
    juce::String dropName;
    juce::String dropDetail;
    int slotFamily = 0;
    int slotInstrument = -1;
    juce::String slotName;
    std::vector<jorv::Note> notes;
    std::vector<jorv::Note> liveNotes;
    juce::Component::SafePointer<juce::Component> listAnchor; // a button of another panel to open the list at
};

} // namespace jorv::ui
