// The master bar on the main window: building it and giving its fourteen callbacks their
// meaning, the chord screen's arrows and the window's side of the chord screen (the state it
// is rebuilt from and the per-poll tick, through jorv::ui::ChordHost), and the progression
// and option map targets on its arrows.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/library/SamplesPanel.h"
#include "ui/master/MasterBar.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tracks/TracksPanel.h"

#include <algorithm>

namespace diag = jorv::ui::diag;

namespace {

// The main window's state as the chord screen reads it.
struct ChordLink final : jorv::ui::ChordHost {
    // A link is made on the stack for each chord screen call below and dropped at its end. It
    // caches nothing, so its answers are the window's state at the moment of asking.
    explicit ChordLink(MainComponent& m)
        : main(m)
    {
    }
    int keyRoot() const override { return main.masterBar->keyRoot; }
    int writtenRoot() const override { return main.writtenRoot; }
    const jorv::SessionData::Progression& progression() const override { return main.masterSection->mcp.progression; }
    int pendingChoice() const override { return main.masterSection->mcp.pendingChoice; }
    int masterSlot() const override { return main.masterSection->masterState.slot; }
    juce::String samplePath(int player) const override
    {
        // The master slot can be negative when no player leads, so the number is checked here and
        // an empty path stands for no such player.
        return player >= 0 && player < MainComponent::kPlayers ? main.book.samplePaths[static_cast<std::size_t>(player)]
                                                               : juce::String();
    }
    bool playing() const override { return main.transport.playing.load(std::memory_order_relaxed); }
    double beatNow() const override
    {
        // Position is an atomic loaded afresh on each call, without ordering against other values.
        // beatNow and barNow can therefore come from slightly different moments, which a display
        // can bear but exact timing could not.
        return main.transport.beatAt(main.transport.position.load(std::memory_order_relaxed));
    }
    std::int64_t barNow() const override
    {
        return main.transport.barAt(main.transport.position.load(std::memory_order_relaxed));
    }
    // The master's loop is placed from the beat it started on while it plays.
    std::optional<double> masterOrigin() const override
    {
        const int slot = main.masterSection->masterState.slot;
        if (slot < 0 || slot >= MainComponent::kPlayers)
            return std::nullopt;
        const auto& state = *main.engine.players[static_cast<std::size_t>(slot)];
        // Play state 2 is the one that yields an origin; in any other state the stored start beat
        // is not used. With the state at 2 and a start beat of 16.0 the loop is placed from beat
        // 16.
        return state.playState.get() == 2 ? std::optional<double>(state.startBeat.get()) : std::nullopt;
    }
    juce::String hookScreenWord() const override { return main.masterSection->hookScreenWord; }
    std::int64_t lastFollowBar() const override { return main.masterSection->lastFollowBar; }
    std::int64_t pollCount() const override { return main.ticks.slowPolls; }
    int optionCount() const override { return static_cast<int>(main.create->options.slots.size()); }
    int optionState(int index) const override
    {
        // An index outside the option slots reads as state 0, so callers can ask about a neighbour
        // past either end without checking the count.
        return index >= 0 && index < optionCount() ? main.create->options.slots[static_cast<std::size_t>(index)].state : 0;
    }
    int currentOption() const override { return main.create->options.current; }
    int requestedOption() const override { return main.create->options.requested; }
    int buildingOption() const override { return main.create->options.building; }
    bool producerBusy() const override { return main.create->options.leaderWriterNow().busy(); }
    void landDueLoopPicks() override { main.masterSection->mcp.landDueLoopPicks(); }
    void requestOption(int index) override { main.create->options.requestOption(index); }
    void buildOption(int index) override { main.create->options.buildOption(index); }
    void refreshOptionRow() override { main.create->options.refreshOptionRow(); }

    MainComponent& main;
};

} // namespace

void MainComponent::buildMasterBar()
{
    masterBar = std::make_unique<jorv::ui::MasterBar>(transport);
    addAndMakeVisible(*masterBar);
    // The callbacks capture the window and look up its members when they fire, not when they are
    // wired. That is why the panels that may not exist yet are tested for null inside the lambdas.
    auto& bar = *masterBar;
    bar.onBank = [this](int b) { bindBank(b); };
    // The click's switch and level are atomics, so they can be set from here while the audio is
    // running. Relaxed order is enough because each value stands by itself.
    bar.onMetronome = [this](bool on) { rig.click.on.store(on, std::memory_order_relaxed); };
    bar.onClickLevel = [this](float level) { rig.click.level.store(level, std::memory_order_relaxed); };
    bar.onSettings = [this] { openSettings(jorv::ui::SettingsWindow::kProjects); };
    bar.onScenes = [this] { toggleScenesPanel(); };
    bar.onMixer = [this] { mixer->toggle(); };
    // The bank number is ignored: a press closes the mixer whichever bank it names, and binding
    // the bank is left to onBank.
    bar.onBankPressed = [this](int) { mixer->close(); };
    bar.onSamples = [this] {
        if (samplesPanel != nullptr && samplesPanel->isVisible())
            closeSamples();
        else
            openSamples(false);
    };
    // The hover-open asks for the hearts, while a click on the pill asks for the plain view.
    // Unlike the click it never closes the panel.
    bar.onSamplesSpring = [this] { openSamples(true); };
    bar.onTracks = [this] {
        if (tracksPanel != nullptr && tracksPanel->isVisible())
            shelf->closeView();
        else
            shelf->openView();
    };
    bar.onCreateSettings = [this] { toggleCreatePanel(); };
    bar.onPrompt = [this](const juce::String& brief) { create->buildTrack(brief); };
    bar.onKey = [this](int from, int to) { masterSection->retuneToKey(from, to); };
    bar.onKeyAuto = [this](bool on) { djKey->autoSwitched(on); };
    bar.settingsButton->setVisible(rig.isPlugin());
    // Showing or hiding a child does not make its parent lay itself out again, so the layout is
    // run by hand after the settings button's visibility is decided.
    bar.resized();
    bar.setHostControlled(rig.hostOwnsTransport());

    auto& screen = *bar.chordScreen;
    // Each arrow passes a signed step. The map targets registered further down call the same two
    // functions with -1 and 1, so a mapped control and a click act alike.
    screen.onStep = [this](int d) { masterSection->mcp.stepProgression(d); };
    screen.onOption = [this](int d) { stepOption(d); };
}

void MainComponent::stepOption(int direction)
{
    // Both the arrows and the map targets come through here, so the rules for stepping live in one
    // place, the free function, which sees the window only through the link.
    ChordLink link(*this);
    jorv::ui::stepOption(link, direction);
}

void MainComponent::refreshChordScreen()
{
    ChordLink link(*this);
    jorv::ui::refreshChordScreen(*masterBar->chordScreen, link);
}

void MainComponent::tickChordScreen()
{
    // This is the light counterpart of refreshChordScreen, meant for each poll. It needs the same
    // link because it reads the running position and may land loop picks that have fallen due.
    ChordLink link(*this);
    jorv::ui::tickChordScreen(*masterBar->chordScreen, link);
}

juce::String MainComponent::describeChordScreen() const
{
    return masterBar->chordScreen->describe();
}

// refreshRibbon calls this again once the targets are known, so it has to stay repeatable: the
// same ids with the same meaning each time.
void MainComponent::registerChordTargets()
{
    auto& screen = *masterBar->chordScreen;
    const auto press = [this](const std::string& id, const std::string& label, const std::string& group,
                           std::function<void()> action, juce::Component* at) {
        // The registry works with values, and a press target has no use for one, so the wrapper
        // drops the number and runs the action. The action is copied into it because the parameter
        // ends with this call.
        mapRegistry.addValue(
            id, label, group, jorv::ui::TargetKind::press, [action](float) { action(); }, {}, at);
    };
    // The component given here is a member of the chord screen, so its address holds only as long
    // as that screen does.
    press(
        "t.mcpprev", "PREVIOUS PROGRESSION", "TRANSPORT", [this] { masterSection->mcp.stepProgression(-1); },
        &screen.prevHit);
    press(
        "t.mcpnext", "NEXT PROGRESSION", "TRANSPORT", [this] { masterSection->mcp.stepProgression(1); },
        &screen.nextHit);
    press(
        "t.optionprev", "PREVIOUS OPTION", "TRANSPORT", [this] { stepOption(-1); }, &screen.optPrevHit);
    press(
        "t.optionnext", "NEXT OPTION", "TRANSPORT", [this] { stepOption(1); }, &screen.optNextHit);
    // These two ids take the same steps as t.mcpprev and t.mcpnext, so mappings stored under them
    // go on working. They have no component of their own, hence the nullptr.
    press(
        "chords.simpler", "PREVIOUS PROGRESSION (old)", "CHORDS", [this] { masterSection->mcp.stepProgression(-1); },
        nullptr);
    press(
        "chords.complex", "NEXT PROGRESSION (old)", "CHORDS", [this] { masterSection->mcp.stepProgression(1); },
        nullptr);
}
