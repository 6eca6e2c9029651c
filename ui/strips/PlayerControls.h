// The row of controls that edits how one player plays its sound: play mode, sample tempo,
// pitch, time-stretch or turntable, polyphony, loop length, slicing, fades, gate, loop
// cross-fade and the record options with the record button. Each strip owns one, the edit
// window a ninth. It is no component: it builds its widgets into the component it is given,
// writes the bound player's settings on the message thread and tells its owner what happened
// through its callbacks. Reading the player back is sync; the layouts place its widgets as
// header cells, as a strip's bottom row or as the edit window's panel.
#pragma once

#include "app/widgets/Knob.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "app/widgets/SmallButtons.h"
#include "app/widgets/Stepper.h"
#include "jorv/state/engine/PlayerState.h"
#include "services/strips/ControlRules.h"
#include "services/strips/PitchWords.h"
#include "ui/strips/ControlLayout.h"
#include "ui/strips/PitchBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class MapRegistry;
class NeonRow;

class PlayerControls {
public:
    // Hears every release on the PITCH/TS pill, pressable or not.
    class LockedPress : public juce::MouseListener {
    public:
        void mouseUp(const juce::MouseEvent& e) override;
        std::function<void()> onRelease;
    };
    using ModeFold = int; // the header fold level, 0 (widest) to 3

    PlayerControls(juce::Component& parent, int slot, juce::Colour colour);
    ~PlayerControls();
    PlayerControls(const PlayerControls&) = delete;
    PlayerControls& operator=(const PlayerControls&) = delete;

    // ---- Callbacks (each skipped when empty) ----
    std::function<void(juce::Component&, const juce::String&)> onShowTip;
    std::function<void()> onRelayout;
    std::function<void()> onRepaint;
    std::function<void()> onWaveRepaint;
    std::function<void()> onSnapChanged;
    std::function<void(int)> onControlsChanged;
    std::function<void(int)> onToggleRecord;
    std::function<void(int)> onSlicesChanged;
    std::function<void(int, int, int)> onModeChanged; // slot, from, to
    std::function<void(int)> onLoopKeyChanged;
    std::function<void(int)> onEnterSynth;
    std::function<void(int)> onEnterKit;
    std::function<void(int, int)> onCycleSample; // slot, direction
    std::function<void(int)> onLeaveTrack;
    std::function<void(int, int)> onKeyShift;
    std::function<void(int, bool)> onKeyLink;
    std::function<void(int, bool)> onKeyMaster;
    std::function<void(int)> onHandPitch;
    std::function<void(int, bool, bool, bool)> onRecordPills; // slot, count-in, loop take, overdub

    // ---- Reading the player back ----
    void sync();
    void syncRateDrive();
    void syncTrackBpm();
    void setMasterBpm(double bpm);
    void syncLoopLength();
    void pushLoopLength(int index);
    void syncRecLoopLabel();
    void setMidiMode(bool midi, bool pressable);
    void dragPitch(float semitones);

    // ---- Layouts ----
    juce::StringArray headerNames(ModeFold fold) const;
    std::vector<int> headerLengths(ModeFold fold) const;
    void addHeaderCells(NeonRow& row, ModeFold fold);
    juce::Rectangle<int> layoutRow(juce::Rectangle<int> area, bool shown, bool compact);
    void layoutPanel(juce::Rectangle<int> area, int rowHeight);
    void setAllVisible(bool v);
    void paintCaptions(juce::Graphics& g) const;
    void setNeon();
    void setTrack(bool on, double songBpm);
    void setPitchState(const pitch::State& state, juce::Colour colour);
    void registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group);
    // The facts the layouts read.
    controls::RowFacts rowFacts() const;
    juce::Component* widget(controls::Ctl c) const;

    // ---- Members ----
    juce::Colour colour;
    PlayerState* player = nullptr;
    int slot = 0;
    int instrument = -1;
    double masterBpm = 124.0;
    bool isTrack = false;
    double trackBpm = 0.0;
    bool showBpm = true;
    juce::Component* extraCell = nullptr;
    int extraCellUnits = 0;
    std::unique_ptr<Stepper> crateStepper;
    std::unique_ptr<PitchBlock> pitchBlock;
    int pitchBlockStyle = 0;
    bool showPitchBlock = false;
    pitch::State pitchState;
    bool pitchStateSet = false;
    bool loopTake = true;
    bool overdub = false;
    std::unique_ptr<NumField> bpmField, pitchField;
    std::unique_ptr<Pill> pitchModePill;
    std::unique_ptr<SelectField> modeSelect;
    ModeFold modeFold = 0;
    bool neon = false;
    bool isMaster = false;
    LockedPress lockedPress;
    std::unique_ptr<Pill> loopPill, oneShotPill, slicePill, synthPill, kitPill, keysPill, gatePill, sustainPill,
        polyPill, recSourcePill, loopRecordPill, countInPill;
    std::unique_ptr<SelectField> barLengthSelect, sliceTypeSelect, sliceGridSelect;
    std::unique_ptr<Knob> cutsKnob, inKnob, outKnob, releaseKnob, xfadeKnob;
    std::unique_ptr<RecordButton> recordButton;
    juce::Rectangle<int> bpmCaption, pitchCaption, stretchCaption, nameArea, trackArea;
    juce::Colour bpmCaptionColour, pitchCaptionColour;

private:
    // The widgets, added to the parent in this order, one group a function.
    void build(juce::Component& parent);
    void buildCrateStepper(juce::Component& parent, juce::Colour row);
    void buildPitchBlock(juce::Component& parent);
    void buildBpmField(juce::Component& parent);
    void buildPitchFields(juce::Component& parent);
    void buildModeChoice(juce::Component& parent);
    void buildModeOptions(juce::Component& parent, juce::Colour row);
    void buildSliceControls(juce::Component& parent, juce::Colour row);
    void buildVoiceControls(juce::Component& parent, juce::Colour row);
    void buildRecordControls(juce::Component& parent);
    void pressMode(int mode);
    void applyPlacement(const controls::Placement& p);
    controls::TempoFacts tempoFacts() const;
    bool keysPressableOnce = false;
    bool recLoopPressableOnce = false;
};

} // namespace jorv::ui
