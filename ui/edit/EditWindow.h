// Stand-in for the per-player edit window: hidden, with its control row, synth pages, kit
// face and track face, the callbacks the main window sets and the calls its timer makes.
#pragma once

#include "app/Theme.h"
#include "ui/project/PartLanding.h"
#include "ui/strips/KitFace.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/SynthPages.h"
#include "ui/strips/TrackFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace jorv::ui {

class EditWindow : public juce::Component {
public:
    enum Mode : int { sample = 0, roll = 1 };

    EditWindow()
    {
        controls.setAllVisible(false);
        addChildComponent(synthPages);
        kitFace.setFullTiles(true);
        addChildComponent(kitFace);
        addChildComponent(trackFace);
        addChildComponent(deckRow);
    }

    // The kit face follows its player while that plays a kit.
    void poll()
    {
        if (player != nullptr && player->mode.get() == 4)
            kitFace.poll(-1);
    }
    // Delivers the bound player's waiting part and fill when its rings have room.
    void flushPending()
    {
        if (player != nullptr)
            jorv::ui::parts::retryParked(*player, *parked, *parkedFill);
    }
    // Shows a player: its state, strip, colour, title, part and fill. A part or fill that
    // finds the player's ring full waits in `partSlot` / `fillSlot`: the owner keeps one pair
    // per player and retries them all at every poll, so nothing waiting is lost when the
    // window moves on to another player (without slots the window keeps its own pair).
    void bind(jorv::PlayerState* state, int strip, juce::Colour colour, const juce::String& title,
        const std::vector<jorv::Note>& part, const std::vector<jorv::Note>& fill,
        jorv::ui::parts::PatternPtr* partSlot = nullptr, jorv::ui::parts::PatternPtr* fillSlot = nullptr)
    {
        parked = partSlot != nullptr ? partSlot : &ownParked;
        parkedFill = fillSlot != nullptr ? fillSlot : &ownParkedFill;
        player = state;
        controls.slot = strip;
        controls.player = state;
        shownStrip = strip;
        stripColour = colour;
        shownTitle = title;
        notes = part;
        fillNotes = fill;
        controls.setMasterBpm(masterBpm);
        controls.sync();
        synthPages.player = state;
        synthPages.accent = theme::reshade(colour);
        synthPages.poll();
        kitFace.setAccent(colour);
        kitFace.bind(state);
    }
    void setSample(std::shared_ptr<const jorv::SampleData> s, const juce::String& title)
    {
        shownSample = std::move(s);
        shownTitle = title;
    }
    // A new part or fill: shown, and handed to the player as the window's own edits are.
    void setNotes(const std::vector<jorv::Note>& part)
    {
        notes = part;
        if (player != nullptr)
            jorv::ui::parts::publishPart(*player, notes, *parked);
    }
    // A part shown without handing it to the player (the strip already did).
    void setNotesQuiet(const std::vector<jorv::Note>& part) { notes = part; }
    void setFillNotes(const std::vector<jorv::Note>& fill)
    {
        fillNotes = fill;
        if (player != nullptr)
            jorv::ui::parts::publishFill(*player, fillNotes, *parkedFill);
    }
    void setLiveNotes(const std::vector<jorv::Note>& n) { liveNotes = n; }
    void setKitMode(bool on) { kitMode = on; }
    void setSliceMode(bool on, int rows)
    {
        sliceMode = on;
        sliceRows = rows;
    }
    void setSlices(const std::vector<float>& positions, bool isSliced)
    {
        slices = positions;
        sliced = isSliced;
    }
    // The part-changed and fill-changed callbacks the binding replaces.
    std::function<void(const std::vector<jorv::Note>&)> onPartChanged;
    std::function<void(const std::vector<jorv::Note>&)> onFillChanged;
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
    std::function<void(int, int, int, double)> onSetCue; // strip, pad, bar, loop bars
    std::function<void(int, int, double)> onJumpLoop; // strip, bar, loop bars
    std::function<void(int, double)> onSeek;
    std::function<void(int, std::optional<double>, std::optional<double>)> onGridEdit;
    std::function<void(int)> onLeaveTrack;
    std::function<void(int, int)> onDeckStem;
    std::function<bool(juce::Point<int>)> isOverPlay;

    PlayerControls controls {*this, 0, juce::Colours::white}; // the window's own row, built into it
    SynthPages synthPages {SynthPages::Look::Window};
    KitFace kitFace {juce::Colours::white};
    juce::String kitName; // the name the kit panel shows
    TrackFace trackFace {TrackFace::Depth::Window, juce::Colours::white};
    DeckControls deckRow {DeckControls::Layout::Window, juce::Colours::white}; // the deck row of a TRACK
    int mode = sample;
    double masterBpm = 0.0;
    jorv::PlayerState* player = nullptr;
    int shownStrip = -1;
    juce::Colour stripColour;
    juce::String shownTitle;
    std::shared_ptr<const jorv::SampleData> shownSample;
    std::vector<jorv::Note> notes;
    std::vector<jorv::Note> fillNotes;
    std::vector<jorv::Note> liveNotes;
    jorv::ui::parts::PatternPtr ownParked;
    jorv::ui::parts::PatternPtr ownParkedFill;
    jorv::ui::parts::PatternPtr* parked = &ownParked; // the bound player's waiting part
    jorv::ui::parts::PatternPtr* parkedFill = &ownParkedFill;
    bool kitMode = false;
    bool sliceMode = false;
    int sliceRows = 0;
    std::vector<float> slices;
    bool sliced = false;
};

} // namespace jorv::ui
