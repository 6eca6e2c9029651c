// The settings window's MIDI tab: the default MIDI input (whose notes play the strip
// selected for MIDI) and, per player, a link to the default device or a named open device
// on any channel or one channel, with CLEAR ALL; badges in the screen colours and activity
// lights. The links live in the MIDI matrix and every change is saved to
// "midi-routing.json" at once. Which devices are open is chosen on the I/O tab. Message
// thread only; the lights fade every 41 ms while the tab shows. The rules live in
// MidiPageModel.
#pragma once

#include "app/MidiMatrix.h"
#include "app/widgets/PageStack.h"
#include "ui/settings/PlayerRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace jorv::ui {

class Pill;
class SelectField;

class MidiPage : public juce::Component, public juce::Timer, public ContentHeight {
public:
    static constexpr int kRows = MidiMatrix::kPlayers;

    explicit MidiPage(MidiMatrix& matrix);
    ~MidiPage() override;

    // Brings the default field, the 24 rows and openCount in line with the matrix.
    void refresh();
    juce::StringArray routeItems() const;
    int linkToIndex(int player) const;
    bool indexToLink(int index, juce::String& device, int& channel) const;
    juce::StringArray namedDevices() const;

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    struct Row {
        std::unique_ptr<SelectField> routeField;
        juce::Rectangle<int> badge;
        juce::Rectangle<int> light;
    };

    MidiMatrix& matrix;
    std::array<Row, kRows> rows;
    std::unique_ptr<SelectField> defaultField;
    std::unique_ptr<Pill> clearAllPill;
    int openCount = 0;

private:
    void chooseDefault(int index);
    void chooseRoute(int player, int index);
    void clearAll();

    juce::Rectangle<int> defaultCaption, countText, hintText, routeCaption, divider;
    playerrows::Captions bankCaptions;
};

} // namespace jorv::ui
