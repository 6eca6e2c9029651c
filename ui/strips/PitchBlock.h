// A TRACK player's key cell with its LINK and MASTER pills: shows the song's key and the
// shift it is played at, and reports a chosen shift and the wanted LINK and MASTER states;
// the DJ-key code answers with a new state, which is all the block shows.
#pragma once

#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "services/strips/PitchWords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class PitchBlock : public juce::Component {
public:
    class KeyCell : public SelectField {
    public:
        KeyCell();
        void paint(juce::Graphics& g) override;
        pitch::State state;
        bool showOwnKey = true;
    };

    class TipPill : public Pill, public juce::SettableTooltipClient {
    public:
        using Pill::Pill;
    };

    PitchBlock();
    ~PitchBlock() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void setState(const pitch::State& s);
    // Forms 0-3: the key cell's width, the pills stacked, hidden or side by side.
    void setForm(int newForm);

    std::function<void(int)> onShift;
    std::function<void(bool)> onLink;
    std::function<void(bool)> onMaster;
    KeyCell keyCell;
    TipPill linkPill;
    TipPill masterPill;
    pitch::State state;
    int form = 0;
};

} // namespace jorv::ui
