// The scene grid on the main window: the scenes panel's callbacks handed to the scene actions
// (presses, saves, drops of players, sounds and tempi, copies, grid edits), the window's side
// of the scene actions (ui/scenes/SceneActions: what a landed cell does to the players'
// copies, the strips and the master bar; background decoding), opening and closing the panel,
// and player and tempo drags over the window.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/UpdateCheck.h"
#include "app/Utf8Text.h"
#include "jorv/stems/StemRouter.h"
#include "platform/Opener.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"
#include "services/scenes/DragPayloads.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/scenes/SceneWords.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/share/SharePanel.h"

#include <algorithm>
#include <atomic>

namespace diag = jorv::ui::diag;

namespace {

// The order is the mode number: mode 2 is "dorian". finishLanding holds the mode to 0..4 before it
// looks here, so a new word needs that upper limit raised too.
constexpr const char* kScenesMoodWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};
// The maker's web site; the community and manual pages are paths on it.
constexpr const char* kMakerSite = "https://jorv.studio";

// A drag of a player (from its strip) or of a tempo (from the master bar).
bool scPlayerOrTempo(const juce::var& description)
{
    // Player 0 is a valid player, so the first test accepts zero, while a tempo has to be above
    // zero. A description that matches neither is some other drag and is left alone.
    return jorv::ui::scenedrag::playerFromDescription(description) >= 0
        || jorv::ui::scenedrag::bpmFromDescription(description) > 0.0;
}

} // namespace

// ---- The scene actions' side of the window ----

struct MainComponent::SceneLink final : jorv::ui::SceneHost {
    explicit SceneLink(MainComponent& m)
        : main(m)
    {
    }
    // Tells a decoding thread that is still running to stop before its next file. The thread holds
    // its own share of the flag, so it can read it after this object has gone.
    ~SceneLink() override { cancel->store(true); }

    // Brings an index into range before it is used on the per-player arrays: -1 reads player 0 and
    // kPlayers reads the last player. A wrong index thus gives a wrong player but never an access
    // outside the array.
    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, kPlayers - 1)); }

    // These getters read the window at the moment of the call and cache nothing, so the scene
    // actions see the current state. The window's parts behind them must exist before a getter is
    // used.
    jorv::SessionData captureProject() const override { return main.project->captureProject(); }
    jorv::ui::SceneSamplePtr loadedSample(int p) const override { return main.book.samples[at(p)]; }
    std::string loadedPath(int p) const override { return main.book.samplePaths[at(p)].toStdString(); }
    jorv::SessionData::Player::Kit kit(int p) const override { return main.book.kits[at(p)]; }
    jorv::ui::SceneKitPtr kitSet(int p) const override { return main.book.kitSets[at(p)]; }
    std::vector<jorv::Note> fillNotes(int p) const override { return main.book.fills[at(p)]; }
    int bank() const override { return main.bank; }
    std::array<bool, jorv::ui::kSceneStrips> heldStrips() const override { return main.keyboard->playerKeysHeld; }
    bool sampleIsKick(int p) const override { return main.playerKits->sampleIsKick(p); }
    // This one hands out the real array by reference, so what the scene actions write to it takes
    // effect in playerKits directly.
    std::array<bool, jorv::ui::kScenePlayerCount>& duckerKeys() override { return main.playerKits->keyedDucker; }
    int masterSlot() const override { return main.masterSection->masterState.slot; }
    int optionIndex() const override { return main.create->options.current; }
    std::string playerName(int p) const override { return main.playerName(p).toStdString(); }

    // Brings the window's copies of one player in line with a landed part. The notes, fills, roles
    // and flags belong together, so a new per-player field that scenes carry has to be copied here
    // as well.
    void takePlayer(int p, const jorv::SessionData::Player& part, const jorv::ui::SceneKitPtr& set,
        const jorv::ui::SampleTake& take) override
    {
        const auto i = at(p);
        PlayerMirror& m = main.book.mirrors[i];
        main.book.notes[i] = part.notes;
        main.book.fills[i] = part.fill;
        m.sliceManual = part.sliceManual;
        m.loopSeat = part.loopSeat;
        m.loopSeatApplied = part.loopSeatApplied;
        m.writtenOver = part.writtenOver;
        main.book.roles[i] = part.roles;
        main.book.fillRoles[i] = part.fillRoles;
        m.strum = part.strum;
        m.arp = part.arp;
        m.grooveLocked = part.grooveLocked;
        // Values from a saved scene are brought into range first. A family of 9 becomes 7, while
        // an instrument of 18 or more becomes -1 instead of the nearest valid number; 17 is kept.
        main.book.family[i] = std::clamp(part.family, 0, 7);
        main.book.instrument[i] = part.instrument > 17 ? -1 : part.instrument;
        ++m.partEdits;
        // What the engine took from the payload: nothing is parked for this player any more.
        main.book.parkedPatterns[i].reset();
        main.book.parkedFills[i].reset();
        // A part without a loaded kit leaves the player's present kit as it is.
        if (part.kit.loaded()) {
            // The scene's kit is the newest: a load still decoding lands no more.
            main.playerKits->takeDecoded(p, part.kit, set);
            main.playerKits->pushKitView(p);
        }
        // The sample, its path and its name change together or not at all, so the strip cannot
        // show one file's name over another's sound. With keep, the sample already in the book
        // stays.
        switch (take.kind) {
        case jorv::ui::SampleTake::clear:
            main.book.samples[i].reset();
            main.book.samplePaths[i].clear();
            main.book.sampleNames[i].clear();
            break;
        case jorv::ui::SampleTake::keep:
            break;
        case jorv::ui::SampleTake::replace:
            main.book.samples[i] = take.sample;
            main.book.samplePaths[i] = jorv::ui::fromUtf8(take.path);
            main.book.sampleNames[i] = jorv::ui::fromUtf8(take.caption);
            break;
        }
    }

    // Runs the window-wide steps of a landing. Key and mood follow the cell only when the whole
    // scene was landed; a narrower scope leaves the master bar's key alone.
    void finishLanding(const jorv::SceneCell& cell, jorv::SceneScope scope) override
    {
        if (scope == jorv::SceneScope::Whole) {
            const int mode = std::clamp(cell.session.mode, 0, 4);
            main.masterBar->setKeyAndMood(cell.session.root, kScenesMoodWords[mode]);
            main.masterBar->repaint();
            // The key is set just above because it is the fallback here: a negative written root
            // takes the bar's new key. Other values are folded into one octave, so 14 becomes 2.
            main.writtenRoot = cell.session.writtenRoot >= 0 ? cell.session.writtenRoot % 12 : main.masterBar->keyRoot;
        }
        // Slices are refreshed for all players, not only the landed ones, since this method is not
        // told which players the cell touched.
        for (int p = 0; p < kPlayers; ++p)
            main.playerLoads->refreshSlices(p);
        main.closeEditWindow();
        // Binding the same bank again makes the strips read the new copies. It comes after the
        // slices are refreshed and the edit window is closed.
        main.bindBank(main.bank);
        main.masterFxBar->syncControls();
    }

    void applyFill(int p, const std::vector<jorv::Note>& notes, const jorv::harmony::DegreePart& roles) override
    {
        main.playerLoads->applyFill(p, notes);
        // The roles are written after the notes have been applied, so the value given to this call
        // is the one that stands in the book.
        main.book.fillRoles[at(p)] = roles;
    }
    // The landed cell may have changed the master: the next master poll looks again.
    void invalidateMaster() override { main.masterSection->masterWatch = {}; }

    // This and the two methods after it are answered by the master section, so the follow rules
    // stay in one place. An empty optional is passed back to the caller as it is.
    std::optional<std::array<jorv::SceneFollow, jorv::kScenePlayers>> followsForCell(
        const jorv::SceneCell& cell, std::int64_t bar) override
    {
        return main.masterSection->followsForCell(cell, bar);
    }
    bool voiceCellFills(const jorv::SceneCell& cell, std::int64_t bar, jorv::SceneCell& out,
        std::array<bool, jorv::ui::kScenePlayerCount>& fillMarks) override
    {
        return main.masterSection->voiceCellFills(cell, bar, out, fillMarks);
    }
    std::shared_ptr<const jorv::Pattern> followFillFor(
        int p, const std::vector<jorv::Note>& fill, std::int64_t bar) override
    {
        return main.masterSection->followFillFor(p, fill, bar);
    }

    // The rig may have no stem router. Callers can ask here first, but the two stem methods below
    // also test for it and then do nothing.
    bool hasStemRouter() const override { return main.rig.stemRouter() != nullptr; }
    void retryKits() override { main.playerKits->retryKits(); }
    void prefetchStems(int p, const jorv::ui::SceneSamplePtr& sample, bool loopMode) override
    {
        if (auto* router = main.rig.stemRouter())
            router->prefetch(p, *main.engine.players[at(p)], sample, loopMode);
    }
    // Each player is drained in turn, because the router works on one player at a time.
    void drainStems() override
    {
        if (auto* router = main.rig.stemRouter())
            for (auto& player : main.engine.players)
                router->drain(*player);
    }

    void decode(std::vector<std::string> paths) override
    {
        // One short-lived thread decodes the files in order and hands each result to the
        // message thread; a result for a window that is gone is dropped.
        juce::Thread::launch(
            [safe = juce::Component::SafePointer<MainComponent>(&main), stop = cancel, paths = std::move(paths)] {
                for (const std::string& path : paths) {
                    // The flag is looked at between files, so a decode already begun is finished
                    // before the thread leaves.
                    if (stop->load())
                        return;
                    // A path that is refused or a file that gives nothing leaves this null, and it
                    // is still reported. The scene actions thus get an answer for each path tried,
                    // not just for those that loaded.
                    std::shared_ptr<const jorv::SampleData> sample;
                    if (const auto file = jorv::ui::outsideFile(path))
                        sample = jorv::loadSample(*file);
                    juce::MessageManager::callAsync([safe, path, sample] {
                        // Checked on the message thread at delivery, since the window can go away
                        // between the decode and this call. The actions are tested too, as they
                        // are a separate object inside it.
                        if (auto* self = safe.getComponent(); self != nullptr && self->scenes != nullptr)
                            self->scenes->sampleDecoded(path, sample);
                    });
                }
            });
    }

    void showScenes() override { main.showSceneMarks(); }
    void prompt(const std::string& text) override { main.setStatus(jorv::ui::fromUtf8(text), theme::green); }
    void log(const std::string& line) override { diag::log(jorv::ui::fromUtf8(line)); }

    MainComponent& main;
    // Shared between this object and its decoding threads, so it lives until the last of them has
    // finished with it.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// ---- Building the panel ----

void MainComponent::buildScenesPanel()
{
    scenesPanel = std::make_unique<jorv::ui::ScenesPanel>();
    addChildComponent(*scenesPanel);
    // The host has to exist before the actions, which are given a reference to it. It must also
    // stay alive for as long as they use it.
    sceneHost = std::make_unique<SceneLink>(*this);
    scenes = std::make_unique<jorv::ui::SceneActions>(engine, transport, sceneGrid, *sceneHost);
    auto& panel = *scenesPanel;
    // The panel works on the window's own grid through a pointer, so edits on either side are seen
    // by the other without copying.
    panel.grid = &sceneGrid;
    panel.commitRename();
    panel.repaint();

    // Asks the keyboard at the moment of the press, so the same cell can be played or saved into
    // depending on which keys are down.
    const auto held = [this] { return keyboard->anyPlayerKeyHeld(); };
    // With player keys held only those players are saved into the cell; with none held the full
    // scene is captured.
    panel.onSaveInto = [this, held](int row, int column) {
        if (held())
            savePlayersHeldInto(row, column, jorv::SceneScope::Whole);
        else
            captureSceneInto(row, column);
    };
    // A press while player keys are held saves instead of playing. The scope of the press is
    // passed on in both cases.
    panel.onPress = [this, held](int row, int column, jorv::SceneScope scope) {
        if (held())
            savePlayersHeldInto(row, column, scope);
        else
            pressScene(row, column, scope);
    };
    panel.onSquare = [this](int row, int column, int player) { pressSnapSquare(row, column, player); };
    panel.onDragStart = [this](int row, int column) { cancelScenePress(row, column); };
    // Escape reaches this only through the panel, so the toggle acts as a close.
    panel.onEscape = [this] { toggleScenesPanel(); };
    panel.isReady = [this](const jorv::SceneCell& cell) { return sceneIsReady(cell); };
    panel.onPlayRow = [this](int row) { startSong(row); };
    // Sharing is offered only in the window that is not a plug-in. In a host the callback stays
    // empty.
    if (!rig.isPlugin())
        panel.onShare = [this](int what, int index) {
            // The panel sends a plain number, so it is checked against 0..2 before it is cast.
            // Without that an unknown number would become an enum value that has no meaning.
            if (what >= 0 && what <= 2)
                shareFlow->open(static_cast<jorv::share::What>(what), index);
        };
    panel.onFill = [this](bool on) { setFillHeld(on); };
    panel.onHold = [this](bool on) { setHoldSection(on); };
    panel.onCommunity = [this] { openMakerPage("/play"); };
    panel.onManual = [this] { openMakerPage("/manual"); };
    // A drop that changed the grid keeps the panel the drag opened.
    const auto dropped = [this](const std::string& word) {
        // The scene actions answer a drop with words for the panel, and an empty answer means
        // nothing was changed. Only a real change sets the flag that dragOperationEnded reads.
        if (!word.empty())
            droppedOnGrid = true;
        return jorv::ui::fromUtf8(word);
    };
    panel.onCopied = [this](int fromRow, int fromColumn, int toRow, int toColumn, bool replaced) {
        scenes->cellCopied(fromRow, fromColumn, toRow, toColumn, replaced);
    };
    panel.playerOnCellWords = [this, dropped](int player, int row, int column, jorv::SceneScope scope) {
        return dropped(scenes->dropPlayerOnCell(player, row, column, scope));
    };
    panel.playerDropWords = [this, dropped](int player, jorv::ui::ScenesPanel::DropOn on, int index,
                                const jorv::ui::ScenesPanel::Cells& cells) {
        const std::string word = scenes->dropSoundOnCells(player, on, index, cells);
        scenesPanel->repaint();
        return dropped(word);
    };
    panel.bpmDropWords = [this, dropped](double bpm, jorv::ui::ScenesPanel::DropOn on, int index,
                             const jorv::ui::ScenesPanel::Cells& cells) {
        return dropped(scenes->dropTempoOnCells(bpm, on, index, cells));
    };
    panel.onGridChanged = [this] { sceneGridEdited(); };
}

// ---- What the panel shows ----

void MainComponent::showSceneMarks()
{
    // Both objects are needed. The test also covers a call that comes while SceneActions is still
    // being constructed, because `scenes` is assigned only once that is complete.
    if (scenesPanel == nullptr || scenes == nullptr)
        return;
    auto& panel = *scenesPanel;
    const jorv::ui::SceneMarks& m = scenes->marks;
    // The panel keeps copies of the marks, so a change in the scene actions is not visible until
    // this has run. All fields are copied before the single repaint, so no half-updated picture is
    // drawn.
    panel.setArmed(m.armedRow, m.armedCol);
    panel.liveRow = m.liveRow;
    panel.liveCol = m.liveCol;
    panel.songRow = m.songRow;
    panel.songStepRow = m.songStepRow;
    panel.songStepCol = m.songStepCol;
    panel.songBar = m.songBar;
    panel.songBars = m.songBars;
    panel.songStepKind = m.songStepKind;
    panel.hold = m.hold;
    panel.fillHeld = m.fillHeld;
    panel.fillRow = m.fillRow;
    panel.fillCol = m.fillCol;
    panel.repaint();
}

void MainComponent::scenesForNewGrid()
{
    // The actions are reset first, so no mark of the old grid is left to be shown. The panel's
    // cursor then goes to the first cell and its pressed cell to -1, which stands for none.
    scenes->resetForNewGrid();
    scenesPanel->grid = &sceneGrid;
    scenesPanel->cursorRow = scenesPanel->cursorCol = 0;
    scenesPanel->pressedRow = scenesPanel->pressedCol = -1;
    scenesPanel->commitRename();
    scenesPanel->repaint();
}

// ---- Forwarded actions ----

void MainComponent::captureSceneInto(int row, int column)
{
    scenes->captureSceneInto(row, column);
}

void MainComponent::savePlayersHeldInto(int row, int column, jorv::SceneScope scope)
{
    // The held keys were used: letting them go selects no player.
    keyboard->playersToggled = true;
    scenes->savePlayersHeldInto(row, column, scope);
}

void MainComponent::pressScene(int row, int column, jorv::SceneScope scope)
{
    scenes->pressScene(row, column, scope);
}

void MainComponent::armScene(
    int row, int column, jorv::SceneScope scope, std::int64_t bar, const jorv::SessionData* session)
{
    // The bar and the session pointer are passed on untouched and not kept here, so the session
    // remains the caller's to keep alive.
    scenes->armScene(row, column, scope, bar, session);
}

void MainComponent::armSceneCell(int row, int column, const jorv::SceneCell& cell, jorv::SceneScope scope,
    std::int64_t bar, const jorv::SessionData* session, bool checkReady)
{
    scenes->armSceneCell(row, column, cell, scope, bar, session, checkReady);
}

void MainComponent::cancelScenePress(int row, int column)
{
    scenes->cancelScenePress(row, column);
}

void MainComponent::pressSnapSquare(int row, int column, int player)
{
    scenes->pressSnapSquare(row, column, player);
}

bool MainComponent::sceneIsReady(const jorv::SceneCell& cell) const
{
    return scenes->sceneIsReady(cell);
}

void MainComponent::ensureSceneSamples()
{
    scenes->ensureSceneSamples();
}

void MainComponent::startSong(int row)
{
    scenes->startSong(row);
}

void MainComponent::stopSong()
{
    scenes->stopSong();
}

void MainComponent::setHoldSection(bool on)
{
    // Setting the hold changes the marks, and the panel shows only its copies, so they have to be
    // copied over afterwards. The same order is used for the held fill.
    scenes->setHold(on);
    showSceneMarks();
}

void MainComponent::setFillHeld(bool held)
{
    scenes->setFillHeld(held);
    showSceneMarks();
}

void MainComponent::clearFillNamesAfter(std::int64_t bar)
{
    scenes->clearFillNamesAfter(bar);
}

void MainComponent::fireFillCell(int row, int column, jorv::SceneScope scope)
{
    scenes->fireFillCell(row, column, scope);
}

void MainComponent::drainSceneRetirement()
{
    scenes->drainSceneRetirement();
}

void MainComponent::followSong()
{
    scenes->followSong();
}

void MainComponent::followFill()
{
    scenes->followFill();
}

void MainComponent::applySceneUi(const jorv::SceneCell& cell, jorv::SceneScope scope)
{
    scenes->applySceneUi(cell, scope);
}

void MainComponent::landPressUndo()
{
    scenes->landPressUndo();
}

juce::String MainComponent::playerName(int player) const
{
    // An index out of range gives an empty name here, unlike SceneLink::at, which moves it to the
    // nearest player. SceneLink::playerName comes through this test as well.
    if (player < 0 || player >= kPlayers)
        return {};
    const auto i = static_cast<std::size_t>(player);
    // The name is built from the family, the instrument and the instrument's own name, so it
    // follows a landed scene as soon as takePlayer has changed the book.
    return jorv::ui::fromUtf8(
        jorv::ui::playerDisplayName(book.family[i], book.instrument[i], book.instrumentName[i]));
}

// ---- The panel ----

void MainComponent::toggleScenesPanel()
{
    auto& panel = *scenesPanel;
    // Closing shuts the share view first, as it belongs to this panel, and then gives the focus
    // back to the window so that its keys go on working.
    if (panel.isVisible()) {
        shareFlow->close();
        panel.setVisible(false);
        masterBar->setScenesOpen(false);
        grabKeyboardFocus();
        return;
    }
    // The create panel is closed before this one opens, so the two are not open together.
    if (createPanel->isVisible())
        toggleCreatePanel();
    panel.setVisible(true);
    masterBar->setScenesOpen(true);
    // Asks for the samples of the grid's cells as the panel opens, so that cells can become ready
    // before they are pressed.
    ensureSceneSamples();
    mapping->refreshPadWindow();
    resized();
    panel.toFront(false);
    // JUCE expects a component to be on screen when it grabs the focus. A visible panel inside a
    // window that is itself hidden is not showing, so the grab is skipped.
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}

// The path is joined to the site as it stands, so it has to begin with a slash, as "/play" and
// "/manual" do.
void MainComponent::openMakerPage(const juce::String& path)
{
    // Nothing is reported when no browser opens.
    jorv::platform::openWebLink(juce::String(kMakerSite) + path);
}

void MainComponent::sceneGridEdited()
{
    // Both the scene actions and the share view look at the grid, so both are told of the edit
    // before the layout is done again.
    scenes->gridChanged();
    shareFlow->gridChanged();
    resized();
}

// ---- Player and tempo drags over the window ----

void MainComponent::dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details)
{
    // Start and end use the same test, so they pair up: another kind of drag changes neither the
    // panel nor the flags.
    if (!scPlayerOrTempo(details.description))
        return;
    auto& panel = *scenesPanel;
    panel.dragActive = true;
    panel.repaint();
    // Cleared for each new drag, otherwise a successful drop from an earlier one would keep the
    // panel open after a drag that hit nothing.
    droppedOnGrid = false;
    // Noted before the toggle, because afterwards the panel is visible in both cases and it could
    // not be told who opened it.
    panelOpenedByDrag = !panel.isVisible();
    if (panelOpenedByDrag)
        toggleScenesPanel();
}

void MainComponent::dragOperationEnded(const juce::DragAndDropTarget::SourceDetails& details)
{
    if (!scPlayerOrTempo(details.description))
        return;
    auto& panel = *scenesPanel;
    panel.dragActive = false;
    panel.repaint();
    // The panel is closed again only if this drag opened it and nothing landed on the grid. The
    // visibility test matters because this is a toggle: if the panel was already closed during the
    // drag, calling it would open it again.
    if (panelOpenedByDrag && !droppedOnGrid && panel.isVisible())
        toggleScenesPanel();
    // Forgotten after each drag, so the next one decides afresh from the panel's state at that
    // time.
    panelOpenedByDrag = false;
}
