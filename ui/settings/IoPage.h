// The settings window's I/O tab: the framework's audio device chooser, one toggle per MIDI
// input the system lists (lit while the router has it open), the MIDI output and the
// router's SEND CLOCK, FOLLOW CLOCK and ECHO NOTES switches. The inputs switched on are
// saved as the MIDI matrix's wanted devices ("midi-routing.json") and opened again at the
// next start; the output and the three switches last for the run. The device itself is the
// device manager's own state. Message thread only; the input list is re-read every 250 ms
// while the tab shows. The rules live in IoPageModel.
#pragma once

#include "app/FocusCaret.h"
#include "app/MidiMatrix.h"
#include "app/MidiRouter.h"
#include "app/widgets/PageStack.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace jorv::ui {

class Pill;
class SelectField;

class IoPage : public juce::Component, public juce::Timer, public ContentHeight {
public:
    IoPage(juce::AudioDeviceManager& devices, MidiRouter& router, MidiMatrix& matrix);
    ~IoPage() override;

    // Re-lists the MIDI inputs, rebuilding the toggles when the list changed, then
    // refreshMidiLabels.
    void refresh();
    // The output list and choice and every pill's lit state, from the router.
    void refreshMidiLabels();
    // Opens exactly the inputs whose toggles are lit and saves that choice.
    void applyMidiInputs();

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    struct DeviceToggle {
        juce::String name; // as the system reports it
        std::unique_ptr<Pill> pill;
    };

    juce::AudioDeviceManager& devices;
    MidiRouter& router;
    MidiMatrix& matrix;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    std::unique_ptr<SelectField> outputField;
    std::unique_ptr<Pill> sendClockPill;
    std::unique_ptr<Pill> followClockPill;
    std::unique_ptr<Pill> echoNotesPill;
    std::vector<DeviceToggle> toggles;
    juce::StringArray listedInputs;

private:
    void clickToggle(Pill* pill);
    void chooseOutput(int index);
    // The chooser's captions in the theme's text colour, so they read in either mode.
    void tintChooser();

    jorv::app::CaretLook chooserLook;

    juce::Rectangle<int> deviceCaption, midiCaption, inCaption, emptyNote, outCaption, divider;
};

} // namespace jorv::ui
