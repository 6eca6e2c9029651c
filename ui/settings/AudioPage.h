// The settings window's AUDIO tab: which audio input feeds each of the 24 players. The
// default source, one source per player (follow the default, none, a mono input or a
// stereo pair of the current device), a HEAR switch per player to monitor its input and
// MUTE ALL; badges in the screen colours and input meters. Routing lives in the input
// matrix and every routing choice is saved to "inputs.json" at once; HEAR and MUTE ALL
// change only the matrix's live switches. Message thread only; meters redraw every 41 ms
// while the tab shows. The rules live in AudioPageModel.
#pragma once

#include "app/InputMatrix.h"
#include "app/widgets/PageStack.h"
#include "ui/settings/PlayerRows.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace jorv::ui {

class Pill;
class SelectField;

class AudioPage : public juce::Component, public juce::Timer, public ContentHeight {
public:
    static constexpr int kRows = InputMatrix::kPlayerRows;

    AudioPage(juce::AudioDeviceManager& devices, InputMatrix& inputs);
    ~AudioPage() override;

    // Re-reads the device and the matrix and brings every field and pill in line.
    void refresh();
    // The row list ("— default —" first) or the default list, for the current device.
    juce::StringArray sourceItems(bool withDefault) const;

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    struct Row {
        std::unique_ptr<SelectField> sourceField;
        std::unique_ptr<Pill> hearPill;
        juce::Rectangle<int> badge;
        juce::Rectangle<int> meter;
    };

    juce::AudioDeviceManager& devices;
    InputMatrix& inputs;
    std::array<Row, kRows> rows;
    std::unique_ptr<SelectField> defaultField;
    std::unique_ptr<Pill> muteAllPill;
    int inputCount = 0;
    bool anyMonitored = false;

private:
    void chooseDefault(int index);
    void chooseRow(int row, int index);
    void clickHear(int row);
    void muteAll();
    juce::StringArray channelNames() const;

    juce::Rectangle<int> defaultCaption, countText, hintText, glueCaption, monitorText, divider;
    playerrows::Captions bankCaptions;
};

} // namespace jorv::ui
