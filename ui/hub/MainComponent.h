// The content of the main window: the object every part of the interface hangs on.
//
// It owns, by value or by unique pointer, every store, background pass, thread pool, panel
// and overlay of the interface, holds references into the rig (transport, engine, routing
// matrices, MIDI bindings) and reaches the audio side only through them. Its constructor
// builds the members in declaration order (which is also the reverse order of their
// destruction), loads the saved routing, creates and wires the panels and the eight strips,
// shows bank A, runs the start-up hooks, prepares crash recovery and the autosave, starts the
// update check, sets up MIDI mapping and the first-run guide, and starts the interface timer
// at 120 Hz. Its destructor releases what the audio side holds for the interface, detaches
// from the rig and then lets the members go in reverse order, each stopping its own threads.
//
// The work is spread over one source file per feature: MainComponent.cpp (construction,
// wiring, teardown, the timer, layout, notices and settings access), MainComponent_Start.cpp
// (crash recovery's bar, autosave period and update check, the window-wide input, mapping),
// MainComponent_Hooks.cpp (the start-up hooks' target), the window's sides of the project's
// life, the players' loads and the recording (_Project, _Players, _Bounce: the controllers
// themselves are ui/project's ProjectLife, PlayerLoads and TakeFlow), of crash recovery, the
// keyboard and the guide (_Start, _Keys, _Guide: ui/hub's RecoveryFlow, KeyboardPlay,
// WindowShortcuts and GuideFlow) and the panels (_Scenes, _Mixer, _MasterBar,
// _MasterFx, ...), _Master, the adapter through which the master section
// (ui/master/MasterSection: the master player, its hearing and key, the followers and the
// master chord progression) reaches the window, and _Create, the CREATE panel's toggle and
// the adapter through which the create flow (ui/create: CreateFlow and the controllers it
// owns) reaches it, _Library, the samples panel's building and the adapters through which
// the samples browser and the whole players (ui/library: SampleBrowser, WholePlayers) reach it,
// _Kit and _Synth, the adapters through which the kits and the synth presets on players
// (ui/strips/PlayerKits, PlayerSynthPresets) reach it, and the adapters of sharing, the mixer
// and MIDI mapping (_Share, _Mixer, _Midi: the flows themselves are ui/share's ShareFlow,
// ui/mixer's MixerFlow and ui/mapping's MappingFlow).
//
// Message thread only, apart from what the members' own threads do.
#pragma once

#include "app/FileChoosers.h"
#include "app/JobPool.h"
#include "app/JorvLookAndFeel.h"
#include "app/Rig.h"
#include "app/widgets/MapTargets.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/Region.h"
#include "jorv/harmony/RenderOptions.h"
#include "jorv/library/Anchor.h"
#include "jorv/library/SampleTags.h"
#include "jorv/state/sources/KitState.h"
#include "services/ai/AiProducer.h"
#include "services/ai/FxPlan.h"
#include "services/ai/Passes.h"
#include "services/library/TagLibrary.h"
#include "services/library/TraitsPass.h"
#include "services/master/LeaderWalk.h"
#include "services/master/LeaderWalk.h"
#include "services/players/PlayerBook.h"
#include "services/project/Autosave.h"
#include "services/project/Mp3.h"
#include "services/project/SessionFile.h"
#include "services/project/Work.h"
#include "ui/create/BuildLines.h"
#include "ui/create/CreateFlow.h"
#include "ui/create/CreatePanel.h"
#include "ui/edit/NoteEditing.h"
#include "ui/hub/ComputerKeys.h"
#include "ui/hub/GuideFlow.h"
#include "ui/hub/HubModel.h"
#include "ui/hub/KeyboardPlay.h"
#include "ui/hub/RecoveryFlow.h"
#include "ui/hub/WindowShortcuts.h"
#include "ui/library/AuditionWorker.h"
#include "ui/library/WholePlayerLoader.h"
#include "ui/mapping/PadLights.h"
#include "ui/library/SampleBrowser.h"
#include "ui/library/WholePlayers.h"
#include "ui/mapping/MappingFlow.h"
#include "ui/master/MasterSection.h"
#include "ui/mixer/MixerFlow.h"
#include "ui/project/PlayerLoads.h"
#include "ui/project/ProjectLife.h"
#include "ui/project/TakeFlow.h"
#include "ui/scenes/SceneActions.h"
#include "ui/share/ShareFlow.h"
#include "ui/strips/FavoriteStore.h"
#include "ui/strips/KitStore.h"
#include "ui/strips/PlayerKits.h"
#include "ui/strips/PlayerSynthPresets.h"
#include "ui/strips/SynthPresetStore.h"
#include "ui/tracks/DeckActions.h"
#include "ui/tracks/DjKey.h"
#include "ui/tracks/TrackShelf.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui {
class DrawerTab;
class FxEditor;
class GuideOverlay;
class HubEditWindow;
class MapOverlay;
class MasterBar;
class MasterFxBar;
class MixerPanel;
class RecoveryBar;
class SampleMetaEditor;
class SamplesPanel;
class SamplesTab;
class HubSettingsWindow;
class ScenesPanel;
class SharePanel;
class StripComponent;
class TracksPanel;
struct SharePackage;
} // namespace jorv::ui

class MainComponent final : public juce::Component, public juce::DragAndDropContainer, public juce::Timer {
public:
    static constexpr int kPlayers = 24;
    static constexpr int kStrips = 8;
    static constexpr int kWidth = 1420;
    static constexpr int kHeight = 900;
    static constexpr int kEditSlot = 8; // the edit window's held-note slot

    // ---- Nested types ----

    // Laid over the window while a master EQ panel is open; a press on it closes the panel.
    class EqScrim final : public juce::Component {
    public:
        ~EqScrim() override;
        void mouseDown(const juce::MouseEvent& e) override;
        std::function<void()> onClick;
    };

    // Sees every press and key of the window.
    class WindowInput final : public juce::MouseListener, public juce::KeyListener {
    public:
        ~WindowInput() override;
        void mouseDown(const juce::MouseEvent& e) override;
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
        std::function<void(juce::Component*)> onPress;
        std::function<bool(const juce::KeyPress&)> onKey;
    };

    using CratePick = jorv::ui::CratePick;

    using PlayerMirror = jorv::ui::PlayerMirror;

    // The project lifecycle's dialogs and message boxes. Empty members show the framework's
    // own; tests put scripted ones in their place.
    struct Dialogs {
        std::function<void(const juce::String& title, const juce::String& text)> warn;
        std::function<void(const jorv::ui::work::Question&, const juce::String& extra, jorv::ui::work::AnswerFn)> ask;
        std::function<void(const juce::String& note, jorv::ui::work::AnswerFn)> askQuitKeeping;
        // Save (true) or open; the chosen file, or an empty one when cancelled.
        std::function<void(bool save, const juce::String& title, const juce::File& start, const juce::String& pattern,
            std::function<void(const juce::File&)> chosen)>
            chooseFile;
        // The discard question of an unsaved recording: true for "Discard", false for
        // "Save..." or a dismissal.
        std::function<void(std::function<void(bool discard)>)> askDiscard;
        // Saving a named kit or synth preset: the name typed (nothing when cancelled), and
        // whether a stored one of that name is replaced (true only for "Replace").
        std::function<void(const juce::String& title, const juce::String& message, const juce::String& initial,
            std::function<void(std::optional<juce::String>)>)>
            askSaveName;
        std::function<void(const juce::String& title, const juce::String& message, std::function<void(bool)>)>
            askReplace;
    };

    // A note held with the mouse (one slot per strip, one for the edit window).
    struct AuditionNote {
        int player = -1; // -1: the slot holds nothing
        int note = 0;
        bool releasePending = false; // the note-off found the ring full
    };

    // The process's update check starts here; a test replaces it.
    static std::function<void(bool checkNow)>& updateStarter();

    explicit MainComponent(jorv::Rig& rig);
    ~MainComponent() override;

    // ---- juce::Component, juce::Timer, juce::DragAndDropContainer ----
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override; // MainComponent_Keys.cpp
    bool keyStateChanged(bool isKeyDown) override; // MainComponent_Keys.cpp
    void resized() override;
    void timerCallback() override;
    void dragOperationStarted(const juce::DragAndDropTarget::SourceDetails&) override;
    void dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&) override;

    // ---- Hub services (MainComponent.cpp) ----

    // Shows `text` in the prompt line; it clears itself after four seconds unless a later
    // notice took over.
    void sayBriefly(const juce::String& text);
    // The eight strips' audio-input and MIDI badges for the shown bank.
    void refreshInputBadges();
    // Creates and wires the settings window on first use; never shows it.
    void ensureSettings();
    // Every opening of the settings window: made if needed, the projects page re-read, the
    // tab of `kind` selected (-1: the tab it last showed), shown.
    void openSettings(int kind);
    // Every hiding of the settings window runs its close steps (monitoring muted, timer
    // stopped); nothing when it was never made.
    void hideSettings();
    // The general page's APPLY TO ALL 8 NOW and its TOP ROW switch, on the eight strips.
    void applyStartRowsToStrips();
    void applyTopRowToStrips(bool closed);
    jorv::ui::HubSettingsWindow* settingsWindow() const { return settings.get(); }

    // ---- Render page (MainComponent_Render.cpp) ----

    // The render page's queries of the players, set when the settings window is made.
    void wireRenderPage();
    // The JORV_RENDER hook: shows the page and marks every loaded row (1 RENDER, 2 COPY), then
    // starts the batch.
    void renderAllFromHook(int mode);
    // "Jorv Studio 0.2.0  ·  " and the rig's audio description.
    juce::String deviceSummary() const;
    // The edit-window tab's word width for the layout.
    static int editWordWidth();
    // Ends the note of a held-note slot; false when the player's ring was full (the slot is
    // then marked for another try).
    bool releaseHeldNote(int slot);
    // The edit window shows a strip.
    bool editOpen() const { return focusStrip >= 0; }
    // The interface timer's duties of every fifth tick (40 ms).
    void slowPoll();
    // The player of the strip in the current bank.
    int playerOf(int strip) const { return bank * kStrips + strip; }

    // ---- Start-up (MainComponent_Start.cpp) ----

    struct RecoveryLink; // the recovery bar's side of the window
    // Crash recovery (ui/hub/RecoveryFlow), JORV_SAVE_TO, the autosave period and the
    // update check.
    void startRecovery();
    void runSaveToHook();
    void startUpdates();
    void wireWindowInput();
    void startMapping();
    void startMidiMap();

    // ---- Start-up hooks (MainComponent_Hooks.cpp) ----

    // The scripted start-up hooks read between bank A and crash recovery, and the last ones
    // read at the end of the constructor (automation/hooks/LastHooks).
    void runStartupHooks();
    void runLastHooks();
    // A hook's path: a full path ("~" for the home folder); empty for an empty text.
    static juce::File hookFile(const std::string& path);
    struct HookTarget; // the hook tables' target: this window

    // ---- The project's life (ui/project/ProjectLife; the window's side in MainComponent_Project.cpp) ----

    struct ProjectLink; // the project's life's side of the window
    void buildProjectLife();
    // The prompt line's status: set, and said again only when text or colour changed.
    void setStatus(const juce::String& text, juce::Colour colour);
    // A warning box (dialogs.warn in its place when set).
    void warn(const juce::String& title, const juce::String& text);
    // Saving a named kit or synth preset: the name box and the question before replacing one
    // (dialogs.askSaveName and dialogs.askReplace in their place when set).
    void askSaveName(const juce::String& title, const juce::String& message, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer);
    void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer);
    // A file dialog for `request` (dialogs.chooseFile in its place when set, opening at `start`,
    // else where the request says); `box` holds the framework's own while it shows.
    void chooseFile(std::unique_ptr<jorv::ui::FileChooserBox>& box, const jorv::ui::ChooserRequest& request,
        std::optional<juce::File> start, std::function<void(const juce::File&)> chosen);

    // ---- Players (ui/project/PlayerLoads; the window's side in MainComponent_Players.cpp) ----

    struct PlayerLink; // the player loads' side of the window
    void buildPlayerLoads();
    void bindBank(int bank);
    // A strip and the edit window showing it take a sample.
    void pushSample(int strip, std::shared_ptr<const jorv::SampleData> sample, const juce::String& name, bool failed);
    juce::String windowTitle(int player) const;
    void retargetMidi();
    void bindEditWindow(int strip);
    void previewDrop(int strip, const juce::StringArray& paths);
    void showEditWindow(int strip, int mode);
    void closeEditWindow();
    void toggleEditWindow();
    void syncMidiPills();
    void syncRecordPills();
    // The strips' callbacks that only show (strip = screen position 0-7).
    void endAudition(int slot);
    void rememberStripView(int strip);
    void openTrackGrid(int strip);
    void rollLengthChanged(int strip);

    // ---- Keyboard (ui/hub/KeyboardPlay and WindowShortcuts; the window's side in MainComponent_Keys.cpp) ----

    struct KeyboardLink; // the computer keyboard's side of the window
    struct ShortcutLink; // the shortcuts' side of the window
    void buildKeyboard();
    bool windowShortcut(const juce::KeyPress& key);
    // Focuses a screen position for the keyboards; the edit window follows when it shows
    // another strip.
    void selectPlayer(int position);
    // A press anywhere in the window (the window-wide listener's).
    void pressWatcher(juce::Component* c);
    // The CREATE panel closes on a press outside it and the master bar's buttons that open it.
    void pressOutsideCreate(juce::Component* pressed);
    // A note held with the mouse on a roll's note ruler (slot: the strip, or kEditSlot).
    void startAudition(int slot, int player, int note, float velocity);

    // ---- Takes and master recording (ui/project/TakeFlow; the window's side in MainComponent_Bounce.cpp) ----

    struct TakeLink; // the recording's side of the window
    void buildTakeFlow();

    // ---- First-run guide (ui/hub/GuideFlow; the window's side in MainComponent_Guide.cpp) ----

    struct GuideLink; // the guide's side of the window
    // The overlay and the guide over it, started at once when it is due.
    void startGuideHookUp();
    void startGuide(int step);

    // ---- The mixer (ui/mixer/MixerFlow; the window's side in MainComponent_Mixer.cpp) ----

    struct MixerLink; // the mixer flow's side of the window
    void buildMixer();
    // Shows every strip the mixer leaves uncovered (all of them while it is closed).
    void hideCardsUnderMixer();

    // ---- The scene grid (MainComponent_Scenes.cpp) ----

    struct SceneLink; // the scene actions' side of the window
    void captureSceneInto(int row, int column);
    void savePlayersHeldInto(int row, int column, jorv::SceneScope scope);
    juce::String playerName(int player) const;
    void pressScene(int row, int column, jorv::SceneScope scope);
    void armScene(int row, int column, jorv::SceneScope scope, std::int64_t bar, const jorv::SessionData* session);
    void armSceneCell(int row, int column, const jorv::SceneCell& cell, jorv::SceneScope scope, std::int64_t bar,
        const jorv::SessionData* session, bool checkReady);
    void cancelScenePress(int row, int column);
    void pressSnapSquare(int row, int column, int player);
    void toggleScenesPanel();
    bool sceneIsReady(const jorv::SceneCell& cell) const;
    void ensureSceneSamples();
    void startSong(int row);
    void stopSong();
    void setHoldSection(bool on);
    void setFillHeld(bool held);
    void clearFillNamesAfter(std::int64_t bar);
    void fireFillCell(int row, int column, jorv::SceneScope scope);
    void openMakerPage(const juce::String& path);

    void sceneGridEdited();
    void drainSceneRetirement();
    void followSong();
    void followFill();
    void applySceneUi(const jorv::SceneCell& cell, jorv::SceneScope scope);
    void landPressUndo();
    // The scene actions' marks, shown on the scenes panel (repainted when they changed).
    void showSceneMarks();
    // A new or opened project: nothing of the old grid is pending.
    void scenesForNewGrid();

    // ---- Sharing (ui/share/ShareFlow; the window's side in MainComponent_Share.cpp) ----

    struct ShareLink; // the share flow's side of the window
    void buildShareFlow();

    // ---- The CREATE panel and the create flow's host (MainComponent_Create.cpp) ----

    void toggleCreatePanel();

    // Called after a committed tag edit has been merged into the library and saved.
    std::function<void()> onLibraryChanged;
    // The open metadata editor, closed with the main window.
    juce::Component::SafePointer<jorv::ui::SampleMetaEditor> metaEditor;

    // ---- Master effects (MainComponent_MasterFx.cpp) ----

    // Places the open return EQ or MORE panel over the master effects bar, with the scrim
    // between the master bar and the effects bar behind it; hides the others.
    void layoutEqPanels();
    // The scrim's press: the open return EQ closes, then the open MORE panel.
    void closeFxPanels();

    // ---- The master section's side of the window (MainComponent_Master.cpp) ----

    // Builds the master section (ui/master/MasterSection) behind its adapter.
    void buildMasterSection();
    // The master marks of the strips and the edit window, the chord screen and its targets.
    void refreshRibbon();
    // The start-up hooks of the master section (JORV_MASTER_HEARING, JORV_MASTER).
    void runMasterHooks();
    // The build sheet's chords as a track in its key; empty without chords.
    jorv::harmony::ChordTrack sheetTrack() const;
    // The sheet's chords as a progression (MasterProgression::fromSheet).
    jorv::SessionData::Progression progressionFromSheet(const jorv::ui::AiProducer::Sheet& sheet) const;
    // A tip under a component for a few seconds.
    void showTipUnder(juce::Component* c, const juce::String& text);

    // ---- The master bar and its chord screen (MainComponent_MasterBar.cpp) ----

    // The chord screen rebuilt from the progression, the key and the master; its per-poll
    // tick; its state as one log line; the progression and option targets on its arrows.
    void refreshChordScreen();
    void tickChordScreen();
    juce::String describeChordScreen() const;
    void registerChordTargets();
    // The option arrows: from the current option past failed ones, never onto a failed end.
    void stepOption(int direction);

    // ---- Kits and synth presets on players (MainComponent_Kit.cpp, MainComponent_Synth.cpp) ----

    struct KitLink; // the kits' side of the window
    struct SynthLink; // the synth presets' side of the window
    void buildPlayerKits();
    void buildSynthPresets();

    // ---- The samples browser and whole players (ui/library; the window's side in MainComponent_Library.cpp) ----

    struct BrowserLink; // the samples browser's side of the window
    struct WholeLink; // the whole players' side of the window
    // Builds the samples panel (and the plug-in's tab), the browser that drives it and the
    // whole players, and wires the panel's favourites shelf.
    void buildSamples();
    // The samples view, opened (then its hearted samples and favourites when `hearts`) and closed.
    void openSamples(bool hearts);
    void closeSamples();
    // After the main window changes the library, its filter or a row: the settings window's
    // library table and chip bands follow (AiPanel::applyView), when that window exists.
    void refreshLibraryView();

    // Master section: every 120th slow poll (about 4.8 s) starts the hearing pass when rows wait for it.
    void pollHearing();
    // Tracks and decks (MainComponent_Tracks): the track shelf, the deck actions and the DJ
    // key, each behind its adapter; the tracks view and the DJ key's controls wired to them.
    struct ShelfLink;
    struct DeckLink;
    struct KeyLink;
    void buildTracks();
    void buildTracksView();
    void buildDjKey();
    // MIDI mapping (ui/mapping/MappingFlow; the window's side in MainComponent_Midi.cpp)
    struct MappingLink; // the mapping flow's side of the window
    void buildMappingFlow();
    // Selects a screen position for the keyboards and the mapping's "sel." targets.
    void setFocusSlot(int slot);

    // ---- Members, in the order they are built ----

    EqScrim eqScrim;
    // The rig and the parts of it the interface uses
    jorv::Rig& rig;
    jorv::Transport& transport;
    jorv::Engine& engine;
    jorv::ui::InputMatrix& inputMatrix;
    jorv::ui::MidiMatrix& midiMatrix;
    jorv::ui::MidiMap& midiMap;
    // MIDI mapping's targets and overlay; the guide's overlay
    jorv::ui::MapRegistry mapRegistry;
    std::unique_ptr<jorv::ui::MapOverlay> mapOverlay;
    std::unique_ptr<jorv::ui::GuideOverlay> guideOverlay;
    std::unique_ptr<jorv::ui::GuideHost> guideLink;
    std::unique_ptr<jorv::ui::GuideFlow> guide;
    // The screen position the keyboards play
    int focusSlot = 0;
    jorv::ui::hub::Ticks ticks; // the timer's phase and counts, the autosave period and countdown
    jorv::ui::hub::Pace pace; // fast while something moves, slow after a quiet second
    // Inside a tick of the timer at its slow pace: the repaints asked for now come with the
    // ticks, and the window's frames may follow them (see app/shell/FrameRate.h).
    bool inSlowTick = false;
    Dialogs dialogs;
    // The scene grid, its panel and the scene actions behind it (MainComponent_Scenes)
    jorv::SceneGrid sceneGrid;
    std::unique_ptr<jorv::ui::ScenesPanel> scenesPanel;
    std::unique_ptr<jorv::ui::SceneHost> sceneHost;
    std::unique_ptr<jorv::ui::SceneActions> scenes;
    bool panelOpenedByDrag = false; // the scenes panel was opened for the drag under way
    bool droppedOnGrid = false; // a player or tempo drag landed on the grid
    // Crash recovery's bar, and the flow behind it
    std::unique_ptr<jorv::ui::RecoveryBar> recoveryBar;
    std::unique_ptr<jorv::ui::RecoveryHost> recoveryLink;
    std::unique_ptr<jorv::ui::RecoveryFlow> recoveryFlow;
    // CREATE and sharing
    jorv::ui::CreateSettings createSettings;
    std::unique_ptr<jorv::ui::CreatePanel> createPanel;
    // The share sheet, made by the share flow on first use and then only hidden
    std::unique_ptr<jorv::ui::SharePanel> sharePanel;
    WindowInput windowInput;
    // Panels made by the constructor and the build functions
    std::unique_ptr<jorv::ui::MasterBar> masterBar;
    std::unique_ptr<jorv::ui::HubEditWindow> editWindow;
    std::unique_ptr<jorv::ui::MixerPanel> mixerPanel;
    std::unique_ptr<jorv::ui::SamplesPanel> samplesPanel;
    std::unique_ptr<jorv::ui::SamplesTab> samplesTab;
    std::unique_ptr<jorv::ui::TracksPanel> tracksPanel;
    std::unique_ptr<jorv::ui::DrawerTab> drawerTab; // opens and closes the edit window
    // The strip shown in the edit window (-1 closed), the pill-update guard
    int focusStrip = -1;
    bool syncingControls = false;
    // The master effects bar and the strips of the bank on screen
    std::unique_ptr<jorv::ui::MasterFxBar> masterFxBar;
    std::array<std::unique_ptr<jorv::ui::StripComponent>, kStrips> strips;
    // What the interface keeps of each player (lent to the feature flows)
    jorv::ui::PlayerBook book;
    // Edit window: what it handed each player and found no room for (flushed every poll).
    std::array<jorv::ui::PendingPatterns, kPlayers> editPending;
    // Saved synth presets and whole-player favourites
    jorv::ui::SynthPresetStore synthPresets;
    jorv::ui::FavoriteStore favorites;
    // Master and options state
    int writtenRoot = 0; // the key root the band's parts were written in
    // The worker that decodes the song options' and the progression's loops
    jorv::JobPool optionsPool {"jorv-options", 1};
    // The master-listen pass; the hearing pass, its poll count and off flag
    jorv::ui::MasterListen masterListen;
    jorv::ui::HearPass hearPass;
    int hearPolls = 0;
    bool hearingOff = false;
    // The master section: the master player, its hearing and key, the followers and the
    // progression (ui/master/MasterSection), behind its adapter (MainComponent_Master)
    struct MasterLink;
    std::unique_ptr<jorv::ui::MasterHost> masterHost;
    std::unique_ptr<jorv::ui::MasterSection> masterSection;
    // Saved kits
    jorv::ui::KitStore kitStore;
    // The rig's MIDI router
    jorv::ui::MidiRouter* midiRouter = nullptr;
    // The players' loads, the recording and the project's life, each behind its side of the
    // window (built first by the constructor, in this order)
    std::unique_ptr<jorv::ui::PlayerLoadsHost> playerLink;
    std::unique_ptr<jorv::ui::PlayerLoads> playerLoads;
    std::unique_ptr<jorv::ui::TakeFlowHost> takeLink;
    std::unique_ptr<jorv::ui::TakeFlow> takeFlow;
    std::unique_ptr<jorv::ui::ProjectLifeHost> projectLink;
    std::unique_ptr<jorv::ui::ProjectLife> project;
    // The tag library, the kind and traits passes
    jorv::ui::TagLibrary tagLibrary;
    jorv::ui::KindPass kindPass;
    jorv::ui::TraitsPass traitsPass;
    // Kits and synth presets on players (ui/strips/PlayerKits, PlayerSynthPresets), each behind
    // its side of the window; they are lent the kit store, the preset store and the library
    std::unique_ptr<jorv::ui::PlayerKitsHost> kitLink;
    std::unique_ptr<jorv::ui::PlayerKits> playerKits;
    std::unique_ptr<jorv::ui::PlayerSynthPresetsHost> synthLink;
    std::unique_ptr<jorv::ui::PlayerSynthPresets> playerSynths;
    // The track shelf (song folders, the track cache and its pass, their results), the deck
    // actions and the DJ key, with the adapters they reach the window through
    std::unique_ptr<jorv::ui::TrackShelfHost> shelfHost;
    std::unique_ptr<jorv::ui::TrackShelf> shelf;
    std::unique_ptr<jorv::ui::DeckHost> deckHost;
    std::unique_ptr<jorv::ui::DeckActions> decks;
    std::unique_ptr<jorv::ui::DjKeyHost> keyHost;
    std::unique_ptr<jorv::ui::DjKey> djKey;
    // The settings window and the AI producer
    std::unique_ptr<jorv::ui::HubSettingsWindow> settings;
    jorv::ui::AiProducer producer;
    // The create flow (ui/create): the build, its landings, the song it lays, the strips'
    // picks and the song options, behind the window's adapter. Made after and gone before
    // everything it is lent.
    struct CreateLink;
    std::unique_ptr<jorv::ui::CreateHost> createHost;
    std::unique_ptr<jorv::ui::CreateFlow> create;
    // Sharing (ui/share): the sheet's targets and counts, SHARE and the share job, behind the
    // window's adapter.
    std::unique_ptr<jorv::ui::ShareHost> shareLink;
    std::unique_ptr<jorv::ui::ShareFlow> shareFlow;
    // The mixer's flow (ui/mixer): opening and shutting it, its channels, the insert editor,
    // the live inputs and the polls, behind the window's adapter.
    std::unique_ptr<jorv::ui::MixerHost> mixerLink;
    std::unique_ptr<jorv::ui::MixerFlow> mixer;
    // MIDI mapping (ui/mapping): the targets, the controller's events and learns, map mode and
    // the pad grid, behind the window's adapter. Made first, as the selection reaches it.
    std::unique_ptr<jorv::ui::MappingHost> mappingLink;
    std::unique_ptr<jorv::ui::MappingFlow> mapping;
    // The computer keyboard and the window's shortcuts, behind their sides of the window
    std::unique_ptr<jorv::ui::KeyboardPlayHost> keyboardLink;
    std::unique_ptr<jorv::ui::KeyboardPlay> keyboard;
    std::unique_ptr<jorv::ui::ShortcutHost> shortcutLink;
    std::unique_ptr<jorv::ui::WindowShortcuts> shortcuts;
    std::function<bool(int keyCode)> isKeyDown; // the keyboard's state; tests replace it
    // Notes held with the mouse: the strips', then the edit window's
    std::array<AuditionNote, 9> auditionNotes {};
    // Held notes released so far, and the bank on screen
    int releasedNotes = 0;
    int keyCount = 0;
    int bank = 0;
    // The look and the tooltip window
    theme::Look look;
    juce::TooltipWindow tooltips {this, 550};

    // The AI panel's pair of counters.
    std::pair<int, int> aiCounts {0, 0};

    // The samples browser and the whole players, behind their adapters (MainComponent_Library).
    // Last, so that they go first: their audition worker and loader join.
    std::unique_ptr<jorv::ui::SampleBrowserHost> browserLink;
    std::unique_ptr<jorv::ui::WholePlayersHost> wholeLink;
    std::unique_ptr<jorv::ui::SampleBrowser> browser;
    std::unique_ptr<jorv::ui::WholePlayers> wholePlayers;

private:
    void wireRouting();
    void buildMasterBar();
    void buildCreatePanel();
    void buildCreateFlow();
    void buildScenesPanel();
    void copyLegacyFiles();
    void startServices();
    void buildMasterFxBar();
    void buildStrip(int index);
    void wireStripFirst(jorv::ui::StripComponent& strip);
    void wireStripSecond(jorv::ui::StripComponent& strip);
    void buildEditWindow();
    void wireEditWindowControls();
    void syncStripControls(int strip);
    void setRecordOptions(int strip, bool countIn, bool loopTake, bool overdub);
    bool overPlayPill(int strip, juce::Point<int> screenPoint) const;
    void buildDrawerTab();
    void setUpPlayers();
    // Asks every background pass and pool to stop, without waiting, so that their ends
    // overlap; the members' destructors then only join them.
    void askWorkersToStop();
    void showRecordButtons();
    void showDropped();
};
