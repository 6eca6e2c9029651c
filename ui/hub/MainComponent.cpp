// Construction, callback wiring, teardown, the interface timer, layout, notices, input badges
// and settings access of the main window's content.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "app/SecondCopy.h"
#include "app/Theme.h"
#include "app/UpdateCheck.h"
#include "app/Utf8Text.h"
#include "app/widgets/DrawerTab.h"
#include "app/widgets/SampleMetaEditor.h"
#include "automation/hooks/HookValues.h"
#include "jorv/library/Instruments.h"
#include "services/ai/AiConfig.h"
#include "services/ai/AiTagger.h"
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/HubLayout.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/Recovery.h"
#include "ui/library/SamplesPanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/mapping/MappingPage.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/project/GuideOverlay.h"
#include "ui/project/RecoveryBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/AboutPage.h"
#include "ui/settings/AudioPage.h"
#include "ui/settings/GeneralPage.h"
#include "ui/settings/MidiPage.h"
#include "ui/settings/ProjectsPage.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/share/ShareJob.h"
#include "ui/share/SharePanel.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TracksPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;
namespace hub = jorv::ui::hub;

namespace {

constexpr int kTooltipLookMs = 123; // the framework's own period for the tooltip window's look

// The tooltip window looks at the mouse eight times a second, and the desktop asks the X
// server for the pointer ten times a second for its global mouse listeners (the tooltip
// window, every text editor): at rest neither can find anything new. While the interface
// timer rests (and no tip is on show) both stop; the first repaint, mouse or key on the
// window ends the rest (hub::stir), and the next tick starts them again with a look at once
// (a mouse event on any window restarts the desktop's poll by itself). `goes`: the tooltip
// window is about to go, as it is.
void restTooltips(juce::TooltipWindow& tips, bool rest, bool goes = false)
{
    static const juce::TooltipWindow* resting = nullptr; // the window whose looks were stopped
    // The looks' timers are private bases of the tooltip window and of the desktop: only a
    // C-style cast reaches them.
    auto& look = (juce::Timer&)tips;
    auto& desktop = juce::Desktop::getInstance();
    if (goes) {
        if (resting == &tips)
            resting = nullptr;
    } else if (rest && resting == nullptr && look.isTimerRunning()) {
        look.stopTimer();
        desktop.removeGlobalMouseListener(&tips);
        ((juce::Timer&)desktop).stopTimer();
        resting = &tips;
    } else if (rest && resting == &tips) {
        // A mouse event (the pointer leaving a window that was minimized) starts the desktop's
        // poll again without ending an unseen window's rest.
        if (auto& poll = (juce::Timer&)desktop; poll.isTimerRunning())
            poll.stopTimer();
    } else if (!rest && resting == &tips) {
        resting = nullptr;
        desktop.addGlobalMouseListener(&tips); // which starts the desktop's poll again
        look.startTimer(kTooltipLookMs);
        look.timerCallback();
    }
}

} // namespace

// ---- Nested types ----

MainComponent::EqScrim::~EqScrim() = default;

void MainComponent::EqScrim::mouseDown(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

MainComponent::WindowInput::~WindowInput() = default;

void MainComponent::WindowInput::mouseDown(const juce::MouseEvent& e)
{
    if (onPress)
        onPress(e.eventComponent);
}

bool MainComponent::WindowInput::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return onKey ? onKey(key) : false;
}

std::function<void(bool)>& MainComponent::updateStarter()
{
    static std::function<void(bool)> start = [](bool checkNow) {
        auto& controller = jorv::ui::updateController(); // made and started on first use
        if (checkNow)
            controller.checkForUpdates();
    };
    return start;
}

// ---- Construction ----

MainComponent::MainComponent(jorv::Rig& r)
    : rig(r)
    , transport(r.transport)
    , engine(r.engine)
    , inputMatrix(r.inputMatrix)
    , midiMatrix(r.midiMatrix)
    , midiMap(r.midiMap)
    , synthPresets(jorv::ui::supportFolder().getChildFile("synth-presets"))
    , favorites(jorv::ui::supportFolder().getChildFile("favorites"))
    , kitStore(jorv::ui::supportFolder().getChildFile("drum-kits"))
{
    // The track shelf, the decks and the DJ key first: everything below may ask them of songs.
    buildTracks();
    buildPlayerLoads();
    buildTakeFlow();
    buildProjectLife();
    buildPlayerKits();
    buildSynthPresets();
    buildMappingFlow();
    // The preset, favourite and kit stores list their folders once; the strips and the
    // operations that step through them list again when they need to.
    synthPresets.rescan();
    favorites.rescan();
    kitStore.rescan();

    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    tooltips.setLookAndFeel(&look);

    inputMatrix.load();
    midiMatrix.load();
    wireRouting();
    midiRouter = &rig.midiRouter;
    midiRouter->setMatrix(&midiMatrix);
    if (!rig.isPlugin()) {
        juce::StringArray names;
        for (const auto& name : midiMatrix.wantedDevices)
            if (!name.empty())
                names.add(jorv::ui::fromUtf8(name));
        if (!names.isEmpty()) {
            const juce::String summary = midiRouter->openInputs(names);
            if (summary.contains("not found"))
                diag::log("midi: " + summary);
        }
    }
    buildMasterBar();
    buildMasterSection();
    buildCreatePanel();
    buildCreateFlow();
    buildShareFlow();
    buildScenesPanel();
    buildKeyboard();
    copyLegacyFiles();
    startServices(); // 9-11
    buildMasterFxBar();
    for (int i = 0; i < kStrips; ++i)
        buildStrip(i);
    buildEditWindow();
    buildDrawerTab();
    buildMixer();
    buildSamples();
    buildTracksView();
    wireEditWindowControls();
    for (auto& stripOptions : takeFlow->recordOptions)
        stripOptions = {true, true, false};
    syncRecordPills();
    setUpPlayers();
    bindBank(0);
    refreshInputBadges();

    // Unsaved work is measured from here: the hooks' edits count as changes.
    project->takeStartBaseline();
    runStartupHooks();

    startRecovery();
    wireWindowInput();
    startMapping();
    startGuideHookUp();
    startMidiMap();
    runLastHooks();

    setSize(kWidth, kHeight);
    startTimer(hub::intervalMs(pace));
    // A controller is answered at once, whatever the timer's pace: its mapping events are
    // applied, and the timer runs fast while it goes on sending.
    midiRouter->onInput = [this] {
        jorv::ui::MidiMap::Event event;
        while (midiRouter->popMapEvent(event))
            mapping->apply(event);
        if (hub::nextPace(pace, true, 1))
            startTimer(hub::intervalMs(pace));
    };
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<MainComponent>(this)] {
        if (auto* self = safe.getComponent(); self != nullptr && self->isShowing())
            self->grabKeyboardFocus();
    });
}

void MainComponent::wireRouting()
{
    inputMatrix.onChange = [this] {
        refreshInputBadges();
        if (mixerPanel != nullptr)
            mixerPanel->refreshInputs();
        if (settings != nullptr && settings->audioPage != nullptr)
            settings->audioPage->refresh();
    };
    midiMatrix.onChange = [this] {
        refreshInputBadges();
        if (settings != nullptr && settings->midiPage != nullptr)
            settings->midiPage->refresh();
    };
}

void MainComponent::buildCreatePanel()
{
    createPanel = std::make_unique<jorv::ui::CreatePanel>();
    addChildComponent(*createPanel);
    auto& panel = *createPanel;
    panel.setSettings(&createSettings);
    panel.sync();
    panel.instrumentOf
        = [this](int strip) { return book.instrument[static_cast<std::size_t>(playerOf(std::clamp(strip, 0, 7)))]; };
    panel.familyOf
        = [this](int strip) { return book.family[static_cast<std::size_t>(playerOf(std::clamp(strip, 0, 7)))]; };
    panel.instrumentNameOf = [this](int strip) {
        return book.instrumentName[static_cast<std::size_t>(playerOf(std::clamp(strip, 0, 7)))];
    };
    panel.setVocab(&tagLibrary.vocab);
    panel.onSettingsChanged = [this] {
        const bool mark = !createSettings.isDefault();
        if (masterBar->buildButton->settingsChanged != mark) {
            masterBar->buildButton->settingsChanged = mark;
            masterBar->buildButton->repaint();
        }
    };
    panel.onSettingsChanged(); // the CREATE button's mark, from the start
    panel.onClose = [this] { toggleCreatePanel(); };
    panel.onRender
        = [this](const std::vector<int>& positions, jorv::ui::RenderKind kind, jorv::ui::CreatePanel::RenderDone done) {
              create->renderPlayers(positions, kind, std::move(done));
          };
    panel.sync(); // the strips' instruments, now that the panel can ask for them
}

void MainComponent::copyLegacyFiles()
{
    hub::copyLegacyFiles(
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Jorv Studio"),
        jorv::ui::supportFolder());
}

void MainComponent::startServices()
{
    jorv::ui::AiConfig::migrateLegacyKeys();
    diag::logLaunch(rig.isPlugin() ? "plugin" : "app");
    tagLibrary.load();
    const auto& rows = tagLibrary.store.rows;
    const auto unanswered = std::count_if(rows.begin(), rows.end(), [](const auto& row) { return !row.kind.known(); });
    diag::log("library: " + juce::String(static_cast<int>(rows.size())) + " rows, "
        + juce::String(static_cast<int>(unanswered)) + " with no loop/one-shot answer");

    kindPass.start(tagLibrary, [](int, int) {});

    const juce::String hear = juce::String(jorv::ui::hooks::value("JORV_HEAR_PASS").value_or(std::string()));
    hearingOff = rig.isPlugin() || hear.equalsIgnoreCase("off");
    hearPass.fake = hear.equalsIgnoreCase("fake");
}

void MainComponent::buildStrip(int index)
{
    strips[static_cast<std::size_t>(index)] = std::make_unique<jorv::ui::StripComponent>(index);
    auto& strip = *strips[static_cast<std::size_t>(index)];
    addAndMakeVisible(strip);
    wireStripFirst(strip);
    const bool mirrored = index % 2 == 1; // the rails of neighbouring strips face each other
    strip.setMirrored(mirrored);
    strip.trackFace.deckControls.setMirrored(mirrored);
    strip.resized();
    strip.trackFace.deckControls.resized();
    wireStripSecond(strip);
    strip.userVocab = &tagLibrary.vocab;
    strip.synthPresetStore = &synthPresets;
    strip.kitStore = &kitStore;
}

// Callbacks of the strip (its control row's come through the strip), up to its kit face's.
void MainComponent::wireStripFirst(jorv::ui::StripComponent& strip)
{
    strip.onLoadFile = [this](int s, const juce::File& file) { playerLoads->loadInto(s, file, true, {}); };
    strip.onLoadFiles = [this](int s, const juce::StringArray& paths) { playerLoads->loadFiles(s, paths); };
    strip.onDropHover = [this](int s, const juce::StringArray& paths) { previewDrop(s, paths); };
    strip.onToggleRecord = [this](int s) { takeFlow->toggleRecord(s); };
    strip.onCopyPlayer = [this](int s, int source) {
        if (const int p = playerOf(s); p < kPlayers)
            wholePlayers->copy(source, p);
    };
    strip.onApplyFavorite = [this](int s, const juce::String& name) {
        juce::String reason;
        if (const int p = playerOf(s); p < kPlayers && !wholePlayers->applyFavorite(name, p, reason))
            diag::log("favorites: " + name + " NOT applied: " + reason);
    };
    strip.onAddFavorite = [this](int s) {
        if (const int p = playerOf(s); p < kPlayers)
            wholePlayers->addFavorite(p);
    };
    strip.onViewChanged = [this](int s) { rememberStripView(s); };
    strip.onSlicesChanged = [this](int s) { playerLoads->refreshSlices(playerOf(s)); };
    strip.onModeChanged = [this](int s, int from, int to) { playerLoads->carryPartAcrossModes(playerOf(s), from, to); };
    strip.onLoopKeyChanged = [this](int s) { playerLoads->reconcileLoopKey(playerOf(s)); };
    strip.onShowTip = [this](juce::Component& c, const juce::String& text) { showTipUnder(&c, text); };
    strip.onSidechainToggled = [this](int s) {
        if (const int p = playerOf(s); p < kPlayers)
            playerKits->keyedDucker[static_cast<std::size_t>(p)] = false;
    };
    strip.onSliceTap = [this](int s, float place, int marker) { playerLoads->sliceTapAt(s, place, marker); };
    strip.onSliceDrag = [this](int s, int marker, float place) { playerLoads->sliceDragTo(s, marker, place); };
    strip.onPickInstrument = [this](int s, int family, int instrument, const std::string& name) {
        playerLoads->pickInstrument(s, family, instrument, name);
    };
    strip.onApplySynthPreset
        = [this](int s, const juce::String& name) { playerSynths->applySynthPreset(playerOf(s), name); };
    strip.onSaveSynthPreset = [this](int s, bool asNew) { playerSynths->saveSynthPreset(s, asNew); };
    strip.onEnterSynth = [this](int s) { playerSynths->enterSynthDefault(playerOf(s)); };
    strip.onSynthChanged = [this](int s) {
        if (s >= 0 && s < kStrips && s == focusStrip && editWindow != nullptr)
            editWindow->synthPages.poll();
    };
    strip.onPadHit = [this](int s, int pad) { playerKits->playPad(playerOf(s), pad); };
    strip.onPadStep = [this](int s, int pad, int step) { playerKits->stepPad(playerOf(s), pad, step); };
    strip.onDropOnPad
        = [this](int s, int pad, const juce::File& file) { playerKits->dropOnPad(playerOf(s), pad, file); };
    strip.onApplyKit = [this](int s, const juce::String& name) { playerKits->applyKitByName(playerOf(s), name); };
    strip.onSaveKit = [this](int s, bool asNew) { playerKits->saveKit(s, asNew); };
    strip.onEnterKit = [this](int s) { playerKits->enterKitDefault(playerOf(s)); };
    strip.onKitChanged = [this](int s) {
        if (s >= 0 && s < kStrips && s == focusStrip && editWindow != nullptr)
            editWindow->kitFace.poll(-1);
    };
}

// Callbacks of the strip from its crate to its audition keys, and of its track face.
void MainComponent::wireStripSecond(jorv::ui::StripComponent& strip)
{
    const int index = strip.index;
    strip.onCycleSample = [this](int s, int direction) { create->picks.cycleSample(s, direction); };
    strip.isInLibrary = [this](int s) { return create->picks.libraryRowFor(s) != nullptr; };
    strip.onSaveSampleBpm = [this](int s, double bpm) { return create->picks.saveSampleBpm(s, bpm); };
    strip.onEditSampleMeta = [this](int s) { create->picks.editSampleMeta(s, {}); };
    strip.trackStateOf = [this](int s) { return decks->trackStateOf(s); };
    strip.onPlayAsTrack = [this](int s, bool on) { decks->setPlayAsTrack(s, on); };
    strip.onOpenEdit = [this](int s) { openTrackGrid(s); };
    auto& face = strip.trackFace;
    face.onJumpBar = [this, index](int bar) { decks->jump(index, bar); };
    face.onHotCue = [this, index](int bar) { decks->hotCue(index, bar); };
    face.onJumpSeconds = [this, index](double seconds) { decks->jumpSeconds(index, seconds); };
    face.onSetCue = [this, index](int cue, int bar, double loopBars) { decks->setCue(index, cue, bar, loopBars); };
    face.onLoopCue = [this, index](int bar, double loopBars) { decks->jumpLoop(index, bar, loopBars); };
    face.onMoveStart = [this, index](double seconds) { decks->seek(playerOf(index), seconds); };
    face.onGridEdit = [this, index](std::optional<double> bpm, std::optional<double> downbeat) {
        decks->editGrid(index, bpm, downbeat);
    };
    strip.onLeaveTrack = [this](int s) { decks->leaveTrack(s); };
    strip.onPickStem = [this](int s, int stem) { decks->pickStem(playerOf(s), stem); };
    // Track face: the deck row's acts and providers.
    auto& deck = face.deckControls;
    deck.onAct
        = [this, index](jorv::ui::DeckControls::Act act, int value) { decks->act(index, static_cast<int>(act), value); };
    deck.onStem = [this, index](int stem) { decks->pickStem(playerOf(index), stem); };
    deck.masterBeat = [this] { return transport.beatAt(transport.position.load(std::memory_order_relaxed)); };
    deck.masterTempo = [this] { return transport.bpm(); };
    deck.overPlay = [this, index](juce::Point<int> point) { return overPlayPill(index, point); };
    strip.onControlsChanged = [this](int s) { syncStripControls(s); };
    strip.onRecordPills
        = [this](int s, bool countIn, bool loopTake, bool overdub) { setRecordOptions(s, countIn, loopTake, overdub); };
    strip.onLoopLengthChanged = [this](int s) { rollLengthChanged(s); };
    strip.onLoopEdited = [this](int s) {
        if (s == focusStrip && editWindow != nullptr) {
            editWindow->repaint();
            editWindow->controls.syncLoopLength();
        }
    };
    strip.onNotesEdited = [this](int s, const std::vector<jorv::Note>& notes) { playerLoads->notesEdited(s, notes); };
    strip.onSyncRequest = [this](int s) {
        if (s >= 0 && s < kStrips)
            strips[static_cast<std::size_t>(s)]->syncControls();
    };
    strip.onAudition = [this](int s, int note, float velocity) { startAudition(s, playerOf(s), note, velocity); };
    strip.onAuditionEnd = [this](int s) { endAudition(s); };
}

// The strip's controls re-read, then the MIDI and record pills; the edit window's control
// row and the strip's never echo each other.
void MainComponent::syncStripControls(int strip)
{
    if (syncingControls)
        return;
    syncingControls = true;
    if (strip == focusStrip && editWindow != nullptr)
        editWindow->controls.sync();
    syncMidiPills();
    syncRecordPills();
    syncingControls = false;
}

void MainComponent::setRecordOptions(int strip, bool countIn, bool loopTake, bool overdub)
{
    if (strip < 0 || strip >= kStrips)
        return;
    takeFlow->recordOptions[static_cast<std::size_t>(strip)] = {countIn, loopTake, overdub};
    syncRecordPills();
}

// The strip's play pill is showing and holds the point (right and bottom edges outside).
bool MainComponent::overPlayPill(int strip, juce::Point<int> screenPoint) const
{
    if (strip < 0 || strip >= kStrips)
        return false;
    const auto& pill = strips[static_cast<std::size_t>(strip)]->playPill;
    return pill.isShowing() && pill.getScreenBounds().contains(screenPoint);
}

void MainComponent::buildEditWindow()
{
    editWindow = std::make_unique<jorv::ui::HubEditWindow>();
    addChildComponent(*editWindow);
    auto& edit = *editWindow;
    edit.onClose = [this] { closeEditWindow(); };
    edit.onMode = [this](int) {
        if (editOpen() && editWindow->mode == jorv::ui::EditWindow::roll)
            editWindow->grabKeyboardFocus();
        else
            grabKeyboardFocus();
    };
    edit.onNoteOn = [this](int note, float velocity) {
        if (editOpen())
            startAudition(kEditSlot, playerOf(focusStrip), note, velocity);
    };
    edit.onNoteOff = [this] { releaseHeldNote(kEditSlot); };
    edit.isOverOwnerTarget = [this](juce::Point<int> point) { return editOpen() && overPlayPill(focusStrip, point); };
    edit.onTrackJump = [this](int s, int bar) { decks->jump(s, bar); };
    edit.onTrackHotCue = [this](int s, int cue) { decks->hotCue(s, cue); };
    edit.onTrackJumpSec = [this](int s, double seconds) { decks->jumpSeconds(s, seconds); };
    edit.onSetTrackCue = [this](int s, int cue, int bar, double loopBars) { decks->setCue(s, cue, bar, loopBars); };
    edit.onTrackJumpLoop = [this](int s, int bar, double loopBars) { decks->jumpLoop(s, bar, loopBars); };
    edit.onTrackStart = [this](int s, double seconds) { decks->seek(playerOf(s), seconds); };
    edit.onEditTrackGrid
        = [this](int s, std::optional<double> bpm, std::optional<double> downbeat) { decks->editGrid(s, bpm, downbeat); };
    edit.onLeaveTrack = [this](int s) { decks->leaveTrack(s); };
    edit.onDeckAct = [this](int s, jorv::ui::DeckControls::Act act, int value) {
        if (editOpen())
            decks->act(s, static_cast<int>(act), value);
    };
    edit.onPickStem = [this](int s, int stem) { decks->pickStem(playerOf(s), stem); };
    edit.masterBeat = [this] { return transport.beatAt(transport.position.load(std::memory_order_relaxed)); };
    edit.masterTempo = [this] { return transport.bpm(); };
}

void MainComponent::buildDrawerTab()
{
    drawerTab = std::make_unique<jorv::ui::DrawerTab>();
    drawerTab->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    drawerTab->setOpen(false);
    drawerTab->setFlip(true);
    drawerTab->onClick = [this] {
        if (mixer->isOpen()) {
            mixer->close();
            if (editOpen())
                return;
        }
        toggleEditWindow();
    };
    addAndMakeVisible(*drawerTab);
}

// The edit window's slice callbacks, its control row, its loop length, then (after the DJ
// key) its synth pages and kit face.
void MainComponent::wireEditWindowControls()
{
    auto& edit = *editWindow;
    edit.onSliceTap = [this](int s, float place, int marker) { playerLoads->sliceTapAt(s, place, marker); };
    edit.onSliceDrag = [this](int s, int marker, float place) { playerLoads->sliceDragTo(s, marker, place); };
    edit.onRefreshSlices = [this](int s) { playerLoads->refreshSlices(playerOf(s)); };
    auto& row = edit.controls;
    row.onShowTip = [this](juce::Component& c, const juce::String& text) { showTipUnder(&c, text); };
    row.onControlsChanged = [this](int s) {
        if (syncingControls)
            return;
        syncingControls = true;
        strips[static_cast<std::size_t>(std::clamp(s, 0, kStrips - 1))]->syncControls();
        syncMidiPills();
        syncRecordPills();
        syncingControls = false;
    };
    row.onToggleRecord = [this](int s) { takeFlow->toggleRecord(s); };
    row.onSlicesChanged = [this](int s) { playerLoads->refreshSlices(playerOf(s)); };
    row.onModeChanged = [this](int s, int from, int to) { playerLoads->carryPartAcrossModes(playerOf(s), from, to); };
    row.onLoopKeyChanged = [this](int s) { playerLoads->reconcileLoopKey(playerOf(s)); };
    row.onEnterSynth = [this](int s) { playerSynths->enterSynthDefault(playerOf(s)); };
    row.onEnterKit = [this](int s) { playerKits->enterKitDefault(playerOf(s)); };
    row.onCycleSample = [this](int s, int direction) { create->picks.cycleSample(s, direction); };
    row.onLeaveTrack = [this](int s) { decks->leaveTrack(s); };
    row.onRecordPills
        = [this](int s, bool countIn, bool loopTake, bool overdub) { setRecordOptions(s, countIn, loopTake, overdub); };
    edit.onLoopLength = [this](int s) {
        if (s < 0 || s >= kStrips)
            return;
        auto& strip = *strips[static_cast<std::size_t>(s)];
        strip.repaint();
        if (strip.waveform != nullptr)
            strip.waveform->repaint();
        strip.controls->syncLoopLength();
    };

    buildDjKey();

    edit.synthPages.onChange = [this] {
        if (focusStrip < 0 || focusStrip >= kStrips)
            return;
        strips[static_cast<std::size_t>(focusStrip)]->syncNameBox();
        strips[static_cast<std::size_t>(focusStrip)]->synthFace.sync();
    };
    edit.kitFace.onPadPress = [this](int pad) {
        if (editOpen())
            playerKits->playPad(playerOf(focusStrip), pad);
    };
    edit.kitFace.onStep = [this](int pad, int step) {
        if (editOpen())
            playerKits->stepPad(playerOf(focusStrip), pad, step);
    };
    edit.kitFace.onEdited = [this](int) {
        if (focusStrip >= 0 && focusStrip < kStrips)
            strips[static_cast<std::size_t>(focusStrip)]->syncNameBox();
    };
}

void MainComponent::setUpPlayers()
{
    for (int p = 0; p < kPlayers; ++p) {
        auto& state = *engine.players[static_cast<std::size_t>(p)];
        state.pitchMode.set(true);
        state.mode.set(0);
        state.loopLengthBarsX100.set(0);
        state.seqLengthBarsX100.set(0);
        const auto& family = jorv::library::kFamilies[static_cast<std::size_t>(p % 8)];
        book.family[static_cast<std::size_t>(p)] = p % 8;
        book.instrument[static_cast<std::size_t>(p)] = family.defaultInstrument;
    }
}

// ---- Teardown ----

void MainComponent::askWorkersToStop()
{
    hearPass.requestStop();
    masterListen.requestStop();
    kindPass.signalThreadShouldExit();
    traitsPass.signalThreadShouldExit();
    shelf->requestStop();
    producer.cancel();
    producer.signalThreadShouldExit();
    browser->cancelTagging();
    optionsPool.requestStop();
}

MainComponent::~MainComponent()
{
    // The background work winds down while the rest of the teardown runs: each member's
    // destructor below then waits only for what is left of its own.
    askWorkersToStop();

    // Notes held with the mouse end before anything else.
    for (int slot = 0; slot < static_cast<int>(auditionNotes.size()); ++slot)
        releaseHeldNote(slot);

    // Sample browser: tagging batches answered since the last save reach "tags.csv".
    browser->saveTagsIfPending();
    // An open metadata editor goes with the window whose library it edits.
    if (auto* editor = metaEditor.getComponent())
        delete editor->findParentComponentOfClass<juce::DialogWindow>();

    // A settings window still open goes the way its close button takes it: monitoring switched
    // on from it is muted and "inputs.json" rewritten, so it does not come back at the next start.
    if (settings != nullptr && settings->isVisible())
        settings->closeButtonPressed();

    // The rig lives on: nothing of it may call in here from now on.
    rig.onMasterTake = nullptr;
    midiRouter->onInput = nullptr;
    inputMatrix.onChange = nullptr;
    midiMatrix.onChange = nullptr;

    // A running master recording is finished; the rig keeps the take in the takes folder.
    if (rig.isMasterRecording()) {
        rig.stopMasterRecord();
        diag::log("quit: master recording stopped, the take goes to the takes folder");
    }
    takeFlow->keepTakesAtQuit();

    // An orderly end: the next start offers nothing. A second copy leaves the first
    // copy's flag alone.
    if (!rig.isPlugin() && !jorv::ui::isSecondCopy()) {
        jorv::ui::recovery::flagFile().deleteFile();
        diag::log("quit: window closed, sentinel cleared");
    }

    stopTimer();
    restTooltips(tooltips, false, true);
    removeMouseListener(&windowInput);
    removeKeyListener(&windowInput);
    tooltips.setLookAndFeel(nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // The members go in reverse order of declaration, each stopping its own threads.
}

// ---- The interface timer ----

void MainComponent::timerCallback()
{
    const int steps = hub::stepsOf(pace);
    const juce::ScopedValueSetter<bool> ticking(inSlowTick, steps == hub::kSlowEvery);
    takeFlow->collectTake();

    // Audition notes end when no mouse button is held, or when an earlier release found
    // the ring full.
    const bool mouseDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    for (int slot = 0; slot < static_cast<int>(auditionNotes.size()); ++slot) {
        const auto& held = auditionNotes[static_cast<std::size_t>(slot)];
        if (held.player >= 0 && (!mouseDown || held.releasePending))
            releaseHeldNote(slot);
    }

    takeFlow->pollMidiTake();

    jorv::ui::MidiMap::Event event;
    bool mapped = false;
    while (midiRouter != nullptr && midiRouter->popMapEvent(event)) {
        mapping->apply(event);
        mapped = true;
    }

    if (!juce::Process::isForegroundProcess())
        keyboard->releaseInBackground();

    const hub::TickDue due = hub::countTick(ticks, steps);
    if (due.autosave)
        project->maybeAutosave();
    for (int k = 0; k < due.slowPolls; ++k) // several at rest, each counting its 40 ms
        slowPoll();

    // The pace for the ticks to come.
    const bool held
        = std::any_of(auditionNotes.begin(), auditionNotes.end(), [](const auto& n) { return n.player >= 0; })
        || keyboard->anyNoteKeyDown();
    const bool recording = rig.takeRecorder.state.load() != 0 || rig.midiRecorder.state.load() != 0;
    // The transport playing is not one of them: what moves with it (meters, playheads, the
    // scene landing) is brought up to date by the slow poll, every 40 ms at any pace, and the
    // frames; a controller is answered from its input thread at once.
    const bool moving = mouseDown || held || recording || mapped;
    // Still, but not at rest: a cell waiting for its bar blinks, the mapping overlay follows
    // the controller.
    if (scenes->armedPending || (mapOverlay != nullptr && mapOverlay->mapMode))
        hub::stir(pace);
    pace.playing = transport.playing.load(std::memory_order_relaxed);
    if (hub::nextPace(pace, moving, steps))
        startTimer(hub::intervalMs(pace));
    // A tip on show goes on looking: a click or the mouse leaving hides it.
    restTooltips(tooltips, pace.rest && !tooltips.isVisible());
}

void MainComponent::slowPoll()
{
    inputMatrix.setDeviceInputCount(rig.deviceInputChannels());
    if (auto* manager = rig.devices(); manager != nullptr && manager->getCurrentAudioDevice() != nullptr) {
        const auto setup = manager->getAudioDeviceSetup();
        const juce::String name
            = setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : manager->getCurrentAudioDevice()->getName();
        inputMatrix.setDeviceName(name.toStdString());
    }
    ++ticks.slowPolls;
    mapping->refreshPadLights(ticks.slowPolls);
    drainSceneRetirement();
    if (wholePlayers->checkLanding())
        scenes->absorbLandings();
    scenes->landIfDue();
    followSong();
    followFill();
    masterSection->poll();
    mixer->poll();
    browser->poll();
    pollHearing();
    showRecordButtons();
    const double bpm = transport.bpm();
    for (auto& strip : strips)
        strip->setMasterBpm(bpm);
    if (editOpen() && editWindow->setMasterBpm(bpm))
        editWindow->repaint();
    hideCardsUnderMixer();
    for (auto& strip : strips)
        strip->poll();
    decks->pollStems();
    masterBar->poll();
    masterFxBar->poll();
    masterFxBar->setBpm(bpm);
    create->song.relayFxIfTempoMoved();
    masterFxBar->setSampleRate(rig.deviceRate);
    if (editOpen())
        editWindow->poll();
    else
        editWindow->flushPending();
    playerLoads->retryFills();
    bool fills = false;
    for (int s = 0; s < kStrips; ++s)
        fills = fills || !book.fills[static_cast<std::size_t>(playerOf(s))].empty();
    if (scenesPanel->fillsAvailable != fills) {
        scenesPanel->fillsAvailable = fills;
        scenesPanel->repaint();
    }
    showDropped();
    wholePlayers->pump();
}

void MainComponent::showRecordButtons()
{
    const int state = takeFlow->takeIsMidi ? rig.midiRecorder.state.load() : rig.takeRecorder.state.load();
    const int count = takeFlow->takeIsMidi ? rig.midiRecorder.countInBeat : rig.takeRecorder.countInBeat.load();
    const auto show = [](jorv::ui::RecordButton& button, const hub::RecordShow& s) {
        if (button.waiting == s.waiting && button.recording == s.recording && button.countIn == s.count)
            return;
        button.waiting = s.waiting;
        button.recording = s.recording;
        button.countIn = s.count;
        button.repaint();
    };
    for (int s = 0; s < kStrips; ++s)
        show(*strips[static_cast<std::size_t>(s)]->controls->recordButton,
            hub::recordShow(state, count, takeFlow->takeIsMidi, takeFlow->takeStrip, s));
    if (editOpen())
        show(*editWindow->controls.recordButton,
            hub::recordShow(state, count, takeFlow->takeIsMidi, takeFlow->takeStrip, focusStrip));
}

void MainComponent::showDropped()
{
    auto& bar = *masterBar;
    const std::int64_t dropped = engine.droppedBlocks();
    if (dropped == bar.droppedBlocks)
        return;
    bar.setDroppedBlocks(dropped);
    bar.repaint();
}

// ---- Held notes ----

// Audition notes of the rolls' note rulers go straight into the players' event rings.
void MainComponent::startAudition(int record, int player, int note, float velocity)
{
    if (record < 0 || record >= static_cast<int>(auditionNotes.size()))
        return;
    auto& held = auditionNotes[static_cast<std::size_t>(record)];
    if (held.player >= 0)
        releaseHeldNote(record); // marked pending when the ring is full
    if (player < 0 || player >= kPlayers || held.releasePending)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    jorv::VoiceEvent on;
    on.kind = jorv::VoiceEvent::kTrigger;
    on.position = state.markerS.get();
    on.note = static_cast<float>(note);
    on.velocity = std::clamp(velocity, 0.0f, 1.0f);
    on.live = true;
    if (state.events.push(on))
        held = {player, note, false};
}

bool MainComponent::releaseHeldNote(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(auditionNotes.size()))
        return true;
    auto& held = auditionNotes[static_cast<std::size_t>(slot)];
    if (held.player < 0)
        return true;
    if (held.player >= kPlayers) {
        held = {};
        return true;
    }
    jorv::VoiceEvent off;
    off.kind = jorv::VoiceEvent::kNoteOff;
    off.note = static_cast<float>(held.note);
    off.velocity = 1.0f;
    off.offset = 0;
    if (!engine.players[static_cast<std::size_t>(held.player)]->events.push(off)) {
        held.releasePending = true;
        return false;
    }
    ++releasedNotes;
    held = {};
    return true;
}

// ---- Layout and painting ----

int MainComponent::editWordWidth()
{
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8.0f, true), "EDIT")));
}

void MainComponent::resized()
{
    hub::LayoutIn in;
    in.width = getWidth();
    in.height = getHeight();
    in.scenesVisible = scenesPanel->isVisible();
    in.gridRows = sceneGrid.rowCount();
    in.gridColumns = sceneGrid.colCount();
    in.shareVisible = sharePanel != nullptr && sharePanel->isVisible();
    in.createVisible = createPanel->isVisible();
    in.recoveryBar = recoveryBar != nullptr;
    in.editWordWidth = editWordWidth();
    in.samplesTab = samplesTab != nullptr;
    in.samplesVisible = samplesPanel != nullptr && samplesPanel->isVisible();
    in.tracksVisible = tracksPanel != nullptr && tracksPanel->isVisible();
    in.mixerVisible = mixerPanel != nullptr && mixerPanel->isVisible();
    in.editOpen = editOpen();
    const hub::LayoutOut out = hub::layOut(in);

    if (mapOverlay != nullptr) {
        mapOverlay->setBounds(out.whole);
        mapOverlay->toFront(false);
    }
    if (guideOverlay != nullptr) {
        guideOverlay->setBounds(out.whole);
        if (guideOverlay->isActive())
            guideOverlay->toFront(false);
    }
    if (in.scenesVisible)
        scenesPanel->setBounds(out.scenes);
    if (in.shareVisible) {
        sharePanel->setBounds(out.share);
        sharePanel->toFront(false);
    }
    if (in.createVisible)
        createPanel->setBounds(out.create);
    masterBar->setBounds(out.masterBar);
    if (recoveryBar != nullptr)
        recoveryBar->setBounds(out.recoveryBar);
    drawerTab->setBounds(out.editTab);
    if (drawerTab->open != in.editOpen) {
        drawerTab->setOpen(in.editOpen);
        drawerTab->repaint();
    }
    masterFxBar->setBounds(out.masterFx);
    if (samplesTab != nullptr)
        samplesTab->setBounds(out.samplesTab);
    if (in.samplesVisible)
        samplesPanel->setBounds(out.samples);
    if (in.tracksVisible)
        tracksPanel->setBounds(out.tracks);
    if (in.mixerVisible)
        mixerPanel->setBounds(out.mixer);
    if (in.editOpen)
        editWindow->setBounds(out.editWindow);
    for (std::size_t s = 0; s < strips.size(); ++s) {
        auto& strip = *strips[s];
        const bool macroOpen = !in.editOpen && !strip.topRowClosed;
        if (strip.editClosed != !in.editOpen || strip.macroOpen != macroOpen) {
            strip.editClosed = !in.editOpen;
            strip.macroOpen = macroOpen;
            strip.resized();
        }
        strip.setBounds(out.strips[s]);
    }
    layoutEqPanels();
    hideCardsUnderMixer();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(theme::seam);
}

// ---- Notices, badges, settings access, device summary ----

void MainComponent::sayBriefly(const juce::String& text)
{
    setStatus(text, theme::green); // an identical green notice is not said again
    juce::Timer::callAfterDelay(4000, [safe = juce::Component::SafePointer<MainComponent>(this), text] {
        auto* self = safe.getComponent();
        // A later notice owns the clearing once it has taken the prompt.
        if (self != nullptr && self->masterBar->statusText == text)
            self->setStatus({}, theme::green);
    });
}

void MainComponent::refreshInputBadges()
{
    for (int s = 0; s < kStrips; ++s) {
        auto* strip = strips[static_cast<std::size_t>(s)].get();
        if (strip == nullptr)
            continue;
        const auto p = static_cast<std::size_t>(playerOf(s));
        const juce::String audio = hub::audioBadge(inputMatrix.links[p].follows, inputMatrix.resolved[p].get());
        const juce::String midi = hub::midiBadge(midiMatrix.routes[p].get());
        if (strip->setBadges(audio, midi)) {
            strip->resized();
            strip->repaint();
        }
    }
}

void MainComponent::ensureSettings()
{
    if (settings != nullptr)
        return;
    settings = std::make_unique<jorv::ui::HubSettingsWindow>(
        rig.devices(), rig.midiRouter, engine, transport, tagLibrary, inputMatrix, midiMatrix, mapRegistry, midiMap);
    auto& window = *settings;
    // ---- AI: the hearing line reads the pass's counters as they stand ----
    window.aiPage->hearingProgress
        = [this] { return std::pair<int, int>(hearPass.heardTotal.load(), hearPass.loopsToHear.load()); };
    // Whether the page stays locked for want of a keyring picks the guide's second card.
    window.aiPage->onLockAnswered = [this] {
        if (guide != nullptr)
            guide->pickKeysCard();
    };
    // ---- MIDI mapping: the mapping tab, only with a device manager ----
    if (auto* page = window.mappingPage) {
        page->onMidiMap = [this] {
            hideSettings();
            mapping->setMapMode(true);
            if (mapOverlay != nullptr) {
                mapOverlay->toFront(true);
                mapOverlay->grabKeyboardFocus();
            }
        };
        page->onPadGrid = [this] { mapping->refreshPadWindow(); };
        page->inMapMode = [this] { return mapOverlay != nullptr && mapOverlay->mapMode; };
    }
    // ---- General: strips, guide and the update check ----
    auto& general = *window.generalPage;
    general.onApplyToStrips = [this] { applyStartRowsToStrips(); };
    general.onTopRow = [this](bool closed) { applyTopRowToStrips(closed); };
    general.onWatchGuide = [this] {
        // The window goes the way its close button takes it: monitoring ends with it.
        hideSettings();
        startGuide(0);
    };
    if (!rig.isPlugin()) {
        // The check shows its own answer; the page's button is free again at once.
        const auto check = [](std::function<void()> done) {
            updateStarter()(true);
            if (done)
                done();
        };
        general.setUpdateCheck(check);
        window.aboutPage->setUpdateCheck(check);
    }
    // ---- Projects ----
    auto& projects = *window.projectsPage;
    projects.onNewProject = [this] { project->newProject(); };
    projects.onSaveProject = [this] { project->saveProject({}); };
    projects.onOpenProject = [this] { project->loadProject(); };
    projects.onOpenRecent = [this](const juce::File& file) { project->openProject(file, true); };
    wireRenderPage();
}

void MainComponent::openSettings(int kind)
{
    ensureSettings();
    settings->projectsPage->refresh();
    if (kind >= 0)
        settings->selectKind(kind);
    settings->show();
}

void MainComponent::hideSettings()
{
    if (settings != nullptr && settings->isVisible())
        settings->closeButtonPressed();
}

void MainComponent::applyStartRowsToStrips()
{
    const auto& prefs = jorv::ui::GeneralPrefs::current();
    const int grid = std::clamp(prefs.gridIndex, 0, 5);
    for (auto& held : strips) {
        if (held == nullptr)
            continue;
        auto& strip = *held;
        strip.setParamsOpen(prefs.editRowOpen);
        strip.setSnap(true, grid);
    }
    diag::log("settings: start rows put on the 8 strips");
}

void MainComponent::applyTopRowToStrips(bool closed)
{
    // Only a strip whose state changes lays itself out again.
    for (auto& held : strips) {
        if (held == nullptr || held->topRowClosed == closed)
            continue;
        auto& strip = *held;
        strip.topRowClosed = closed;
        strip.macroOpen = strip.editClosed && !closed;
        strip.synthFace.setTopRowOpen(strip.macroOpen);
        strip.resized();
        strip.repaint();
    }
}

juce::String MainComponent::deviceSummary() const
{
    const juce::String dot(juce::CharPointer_UTF8("  \xc2\xb7  "));
    return juce::String(jorv::ui::kProductName) + " " + jorv::ui::kProductVersion + dot + rig.audioDescription();
}
