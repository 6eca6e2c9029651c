// The paged editor of a synth player's sound: four pages (OSC, FILTER, AMP, MOD) of two rows,
// each row up to three selects (word lists or on/off toggles) and four knobs, every control
// editing one parameter of the player's live synth controls. Some knobs change the parameter
// they edit with another parameter (the oscillator's shape picks MORPH or PW, LFO 2's sync
// picks RATE or DIV); a control that a macro drives carries the macro's mark. Two looks: the
// card inside a strip's macro face (the host hands it its slots) and the edit window's own,
// with page tabs. Edits are plain stores into the player's controls, which the engine smooths
// once per block.
#pragma once

#include "app/widgets/Knob.h"
#include "jorv/state/synth/MacroMap.h"
#include "jorv/state/synth/SynthParams.h"
#include "ui/strips/SynthGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace jorv {
struct PlayerState;
}

namespace jorv::ui {

class MapRegistry;
class Pill;
class SelectField;

// A knob that keeps a second copy of its word, which the synth faces compare before they
// relabel it.
class WordKnob : public Knob {
public:
    WordKnob(const juce::String& word, juce::Colour colour);
    ~WordKnob() override;
    juce::String word;
};

namespace synthpages {

// The page (0-3) on which a control shows `p` (as a select, a shape's table bank, or a
// knob's main or alternate parameter); -1 for a parameter no control shows.
int pageOf(jorv::synth::P p);
// The page all of a macro's routes act on; -1 when it has none, or a route's parameter is on
// no page, or two routes lie on different pages.
int macroPage(const jorv::synth::MacroMap& map, int macro);
// The colour of page 0-3 (not reshaded).
juce::Colour pageColour(int page);
// A knob position (0-1) of `p` and back, by the parameter's curve.
float valueAt(jorv::synth::P p, float position);
float positionOf(jorv::synth::P p, float value);
// The shape-with-tables select's item of a shape and bank: the shape, or 4 + the bank for a
// wavetable.
int shapeItem(float shape, float bank);
// The bank of a shape parameter.
jorv::synth::P bankOf(jorv::synth::P shape);

} // namespace synthpages

class SynthPages : public juce::Component {
public:
    enum class Look : int { Window = 0, Card = 1 };
    enum Page : int { Osc = 0, Filter = 1, Amp = 2, Mod = 3 };

    struct KnobCtl {
        int page = 0, row = 0, slot = 0;
        const jorv::synth::PageKnob* spec = nullptr;
        std::unique_ptr<WordKnob> knob;
        jorv::synth::P shown = jorv::synth::kNoParam;
        bool enabled = true;
        int driver = -1;
    };
    struct SelectCtl {
        int page = 0, row = 0, slot = 0;
        const jorv::synth::PageSelect* spec = nullptr;
        std::unique_ptr<SelectField> field; // list and shape-with-tables
        std::unique_ptr<Pill> toggle; // toggle
        juce::Rectangle<int> labelArea;
        bool routed = false;
        int driver = -1;
        juce::Component& control() const;
        int item = -2; // what the control last showed
    };
    struct RowLayout {
        juce::Rectangle<int> header;
        int ringBottom = 0;
        bool bigLabels = false;
    };

    explicit SynthPages(Look look);
    ~SynthPages() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void setPage(Page p);
    // "OSC", "FILTER", "AMP", "MOD" in any case set `out`; any other word answers false.
    static bool pageFromWord(const juce::String& word, Page& out);
    // Brings the shown page in line with the player; nothing without one.
    void poll();
    // One target per synth parameter below the macros and one per shape-with-tables select,
    // reading and writing the player `player` gives when they are used.
    void registerMapTargets(MapRegistry& registry, std::function<jorv::PlayerState*()> player);
    // The one-line layout text the scripted hooks log.
    juce::String describe() const;
    // Card look: the card's slots in the host's coordinates; lays the card out.
    void setCardSlots(const synthgrid::CardSlots& slots);

    std::function<void()> onChange;
    const Look look;
    synthgrid::CardSlots cardLayout;
    std::array<int, 8> macroPage {-1, -1, -1, -1, -1, -1, -1, -1};
    jorv::PlayerState* player = nullptr;
    juce::Colour accent;
    Page page = Osc;
    std::array<std::unique_ptr<Pill>, 4> tabs;
    std::vector<KnobCtl> knobCtls;
    std::vector<SelectCtl> selectCtls;
    std::array<RowLayout, 2> rows {};
    bool poly = false;

    // The label a select shows under it (the row's name for a card's first SHAPE).
    juce::String selectLabel(const SelectCtl& c) const;

private:
    void turn(KnobCtl& c, float position);
    void pick(SelectCtl& c, int item);
    void pollKnob(KnobCtl& c, const jorv::synth::MacroMap& map);
    void pollSelect(SelectCtl& c, const jorv::synth::MacroMap& map);
    void layoutCard();
    void layoutWindow();
    void placeRingBottom(int row);
};

} // namespace jorv::ui
