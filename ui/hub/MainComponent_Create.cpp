// The create flow on the main window: the CREATE panel opened and closed, and the adapter
// through which the create flow (ui/create/CreateFlow) reaches the rest of the window.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "app/widgets/SampleMetaEditor.h"
#include "jorv/stems/StemRouter.h"
#include "ui/edit/RenderPage.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/master/BarButtons.h"
#include "ui/master/ChordScreen.h"
#include "ui/master/MasterBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace diag = jorv::ui::diag;

// ---- The CREATE panel ----

void MainComponent::toggleCreatePanel()
{
    // The panel's own visibility decides which way the toggle goes. The button's panelOpen and the
    // master bar's createSettingsOpen are copies of that state, written in both branches; a path
    // that hid the panel without them would leave the button drawn as open.
    auto& panel = *createPanel;
    auto& button = *masterBar->buildButton;
    if (panel.isVisible()) {
        panel.setVisible(false);
        masterBar->createSettingsOpen = false;
        if (button.panelOpen) {
            button.panelOpen = false;
            button.repaint();
        }
        // The hidden panel can no longer take keys, so focus goes back to the window. JUCE asserts
        // when a component that is not on screen asks for focus, hence the isShowing() test here
        // and again for the panel below.
        if (isShowing())
            grabKeyboardFocus();
        return;
    }
    // The two panels are not left open together. The scenes panel is closed through its own toggle
    // and not by a bare setVisible(false), so that whatever belongs to its closing runs as well.
    if (scenesPanel != nullptr && scenesPanel->isVisible())
        toggleScenesPanel();
    panel.setVisible(true);
    masterBar->createSettingsOpen = true;
    if (!button.panelOpen) {
        button.panelOpen = true;
        button.repaint();
    }
    // The panel is filled from the current settings before it is laid out. resized() is called by
    // hand because making a child visible does not change the window's size, so JUCE would not run
    // the layout by itself.
    panel.sync();
    resized();
    panel.toFront(true);
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}

// ---- The create flow's host ----

struct MainComponent::CreateLink final : jorv::ui::CreateHost {
    // The window owns this adapter through createHost, so the reference back to it stays valid as
    // long as the adapter lives. The adapter holds no state of its own: each getter reads the
    // window at the moment of the call.
    explicit CreateLink(MainComponent& m)
        : main(m)
    {
    }

    // Turns a player number into an array index by clamping, so -1 reads player 0 and a number
    // past the end reads the last player. A wrong number therefore lands on a real player and is
    // not reported.
    static std::size_t at(int p) { return static_cast<std::size_t>(std::clamp(p, 0, kPlayers - 1)); }

    int bank() const override { return main.bank; }
    int keyRoot() const override { return main.masterBar->keyRoot; }
    int mood() const override { return main.masterBar->mood; }
    int writtenRoot() const override { return main.writtenRoot; }
    void setWrittenRoot(int root) override { main.writtenRoot = root; }
    // The reference points at the live value, so it changes with the next setBandGroove() or
    // relockBand(). A caller that wants to compare old with new has to take a copy first.
    const std::optional<jorv::groove::Groove>& bandGroove() const override { return main.masterSection->bandGroove; }
    // A plain assignment: it replaces the stored groove and touches no notes here. relockBand()
    // below is the call that hands a new groove to the master section together with a reason.
    void setBandGroove(std::optional<jorv::groove::Groove> groove) override { main.masterSection->bandGroove = std::move(groove); }
    int masterSlot() const override { return main.masterSection->masterState.slot; }
    int masterAnchor() const override { return main.masterSection->masterState.anchor; }
    jorv::SessionData captureProject() const override { return main.project->captureProject(); }
    bool padMissing(int p, int pad) const override
    {
        // Both indices are clamped, the pad to 0 through 7, so an odd pad number answers for the
        // nearest pad and does not read past the eight flags of the player.
        return main.playerKits->missing[at(p)][static_cast<std::size_t>(std::clamp(pad, 0, 7))];
    }
    const jorv::library::SampleTags& tagsOfPlayer(int p) override { return main.masterSection->tagsOfPlayer(p); }
    int familyOfPlayer(int p) override { return main.masterSection->familyOfPlayer(p); }

    void setStatus(const juce::String& text, juce::Colour colour) override { main.setStatus(text, colour); }
    void sayBriefly(const juce::String& text) override { main.sayBriefly(text); }
    void showBuilding(bool busy) override
    {
        auto& button = *main.masterBar->buildButton;
        // Repainting only on a change keeps repeated calls with the same value cheap while a build
        // reports its progress.
        if (button.busy != busy) {
            button.busy = busy;
            button.repaint();
        }
    }
    void closeCreatePanel() override
    {
        // The toggle would open a hidden panel, so closing is asked for only while it shows.
        // Calling this twice is harmless for the same reason.
        if (main.createPanel->isVisible())
            main.toggleCreatePanel();
    }
    void openAiSettings() override { main.openSettings(jorv::ui::SettingsWindow::kAi); }
    void renderPlayers(const std::vector<int>& players, jorv::ui::RenderKind kind,
        std::function<void(const juce::StringArray&, const juce::String&)> done) override
    {
        // The next line dereferences settings without a test, so the window has to be made before
        // the page is reached.
        main.ensureSettings(); // the render page lives in the settings window
        main.settings->renderPage->renderPlayers(players, kind, std::move(done));
    }

    // This call takes a strip while loadIntoPlayer() takes a player number. The two are not
    // interchangeable: a strip belongs to the bank on show, while a player number stays the same
    // whatever bank is showing.
    void loadInto(int strip, const juce::File& file) override { main.playerLoads->loadInto(strip, file, false, nullptr); }
    void loadIntoPlayer(int p, const juce::File& file) override { main.playerLoads->loadIntoPlayer(p, file, false, nullptr); }
    void logKeyPitch(const juce::String& why, int p, float from, float to, int family) override
    {
        main.masterSection->logKeyPitch(why, p, from, to, family);
    }
    void seatLoopKey(int p, const jorv::library::SampleTags* row) override { main.playerLoads->seatLoopKey(p, row); }
    void applyPattern(int p, std::vector<jorv::Note> notes) override { main.playerLoads->applyPattern(p, std::move(notes)); }
    void refreshSlices(int p) override { main.playerLoads->refreshSlices(p); }
    void carryPartAcrossModes(int p, int oldMode, int newMode) override
    {
        main.playerLoads->carryPartAcrossModes(p, oldMode, newMode);
    }
    void retuneToKey(int oldRoot, int newRoot) override { main.masterSection->retuneToKey(oldRoot, newRoot); }
    void setKeyAndMood(int root, const juce::String& mood) override { main.masterBar->setKeyAndMood(root, mood); }
    void syncStrip(int strip) override
    {
        // The strip number is clamped, and the entry itself may be null, in which case nothing
        // happens. The same pattern guards setStripSlot() and showStripBpm().
        if (auto& s = main.strips[static_cast<std::size_t>(std::clamp(strip, 0, kStrips - 1))])
            s->syncControls();
    }
    void setStripSlot(int strip, int family, int instrument, const std::string& name) override
    {
        if (auto& s = main.strips[static_cast<std::size_t>(std::clamp(strip, 0, kStrips - 1))])
            s->setSlot(family, instrument, name);
    }
    void showStripBpm(int strip, float bpm) override
    {
        // The strip, its controls and the BPM field can each be absent, so all three are tested in
        // order before the number is shown. Without a field the value is dropped.
        if (auto& s = main.strips[static_cast<std::size_t>(std::clamp(strip, 0, kStrips - 1))];
            s != nullptr && s->controls != nullptr && s->controls->bpmField != nullptr)
            s->controls->bpmField->setValue(bpm);
    }
    void pushSample(
        int strip, std::shared_ptr<const jorv::SampleData> sample, const juce::String& name, bool failed) override
    {
        main.pushSample(strip, std::move(sample), name, failed);
    }
    void swapRollAt(int p, std::vector<jorv::Note> notes, double beats, std::int64_t bar) override
    {
        main.masterSection->swapRollAt(p, std::move(notes), beats, bar);
    }
    std::shared_ptr<const jorv::SampleData> silentSample() const override { return jorv::ui::ProjectLife::silentSample(); }
    bool hasStemRouter() const override { return main.rig.stemRouter() != nullptr; }
    void prefetchStems(int p, std::shared_ptr<const jorv::SampleData> sample, bool loopMode) override
    {
        // The router is optional: without one the request is dropped silently. A caller that has
        // to know beforehand asks hasStemRouter(), which tests the same pointer.
        if (auto* router = main.rig.stemRouter())
            router->prefetch(p, *main.engine.players[at(p)], sample, loopMode);
    }

    void enterKitDefault(int p) override { main.playerKits->enterKitDefault(p); }
    void setKit(int p, const jorv::SessionData::Player::Kit& kit, bool applyLevels, const juce::String& label,
        int auditionPad, bool armKey) override
    {
        main.playerKits->setKit(p, kit, applyLevels, label, auditionPad, armKey);
    }
    void pushKitView(int p) override { main.playerKits->pushKitView(p); }
    void setPadCursor(int p, int pad, int position) override
    {
        // The position is stored as given, without a range check; only the player and the pad are
        // clamped.
        main.playerKits->padCursor[at(p)][static_cast<std::size_t>(std::clamp(pad, 0, 7))] = position;
    }
    juce::String cleanKitName(const juce::String& typed) const override
    {
        return jorv::ui::KitStore::cleanName(typed);
    }
    bool saveProducerKit(
        const juce::String& name, const jorv::SessionData::Player::Kit& kit, juce::String& error) override
    {
        return main.kitStore.saveProducer(name, kit, error);
    }
    bool applySynthPreset(int p, const juce::String& name) override
    {
        return main.playerSynths->applySynthPreset(p, name);
    }
    void cycleSynthPreset(int strip, int step) override { main.playerSynths->cycleSynthPreset(strip, step); }
    void cycleKit(int strip, int step) override { main.playerKits->cycleKit(strip, step); }

    void setMaster(int p) override { main.masterSection->setMaster(p); }
    void setMaster(int p, jorv::library::Anchor anchor) override { main.masterSection->setMaster(p, anchor); }
    jorv::SessionData::Progression progressionFromSheet(const jorv::ui::AiProducer::Sheet& sheet) const override
    {
        return main.progressionFromSheet(sheet);
    }
    void setProgression(jorv::SessionData::Progression next, const juce::String& reason) override
    {
        main.masterSection->mcp.setProgression(std::move(next), reason);
    }
    // Also a live reference into the master section: setProgression() above replaces what it
    // refers to, so a copy is needed to keep the earlier progression.
    const jorv::SessionData::Progression& progression() const override { return main.masterSection->mcp.progression; }
    void repickProgressionLoops() override { main.masterSection->repickProgressionLoops(); }
    jorv::harmony::ChordTrack sheetTrack() const override { return main.sheetTrack(); }
    jorv::harmony::RenderOptions renderOptionsOf(int p, jorv::harmony::Role role, bool followKey) override
    {
        return main.masterSection->renderOptionsOf(p, role, followKey);
    }
    jorv::Pattern renderPart(int p, const jorv::harmony::DegreePart& part, const jorv::harmony::ChordTrack& chords,
        jorv::harmony::Role role, bool strum, bool followKey, std::optional<bool> grooveLock) override
    {
        return main.masterSection->renderPart(p, part, chords, role, strum, followKey, grooveLock);
    }
    int keyShift() const override { return main.masterSection->keyShift(); }
    void relockBand(jorv::groove::Groove groove, const juce::String& why) override
    {
        main.masterSection->relockBand(std::move(groove), why);
    }
    std::optional<jorv::ui::LeaderCandidate> leaderCandidateOf(
        const std::string& path, const jorv::harmony::calculator::Key& key) override
    {
        return main.masterSection->mcp.leaderCandidateOf(path, key);
    }
    void takeOptionMaster(const jorv::SessionData& session, bool riding, const std::string& leader) override
    {
        main.masterSection->takeOption(session, riding, leader);
    }
    void followLandedOption(
        const std::vector<int>& changed, const std::vector<int>& rendered, std::int64_t bar, bool playing) override
    {
        main.masterSection->followLandedOption(changed, rendered, bar, playing);
    }
    void refreshRibbon() override { main.refreshRibbon(); }
    void renderCells() override { main.masterSection->renderCells(); }

    void showScenes() override
    {
        // Without a panel there is nothing to show. A visible panel is only laid out again,
        // because toggling it would close it; a hidden one is opened by the toggle. Either way it
        // is repainted, since the rows may have changed while its size did not.
        if (main.scenesPanel == nullptr)
            return;
        if (main.scenesPanel->isVisible())
            main.resized();
        else
            main.toggleScenesPanel();
        main.scenesPanel->repaint();
    }
    void repaintScenes() override
    {
        if (main.scenesPanel != nullptr)
            main.scenesPanel->repaint();
    }
    void commitSceneRename() override
    {
        // An open rename lives in the panel, so with no panel there is none to commit.
        if (main.scenesPanel != nullptr)
            main.scenesPanel->commitRename();
    }
    void sceneRowInserted(int row) override { main.scenes->rowInserted(row); }
    void sceneGridEdited() override { main.sceneGridEdited(); }
    void cacheSceneSample(const std::string& path, std::shared_ptr<const jorv::SampleData> sample) override
    {
        // Replaces an earlier entry for the same path. It is the same map that captureSongAnchor()
        // fills, so one path has one shared sample for both.
        main.scenes->sceneSampleCache[path] = std::move(sample);
    }
    std::shared_ptr<const jorv::SampleData> cachedSceneSample(const std::string& path) const override
    {
        return main.scenes->cachedSample(path);
    }
    void ensureSceneSamples() override { main.ensureSceneSamples(); }
    void applyFillCell(int row, int col) override { main.scenes->applyFillCell(row, col); }
    void setTransitionRow(int row) override
    {
        // The column is cleared together with the row, since a column picked in the former row
        // says nothing about the new one. landTransRow() sets the same pair.
        main.scenes->transitionRow = row;
        main.scenes->transitionCol = -1;
    }
    // A song step counts as armed only when both the row and the next step are set; a negative
    // value in either means there is none.
    bool songStepArmed() const override { return main.scenes->songRow >= 0 && main.scenes->songNextStep >= 0; }
    std::int64_t armedBar() const override { return main.scenes->armedBar; }
    // Hands the present step and bar back unchanged, so the same step is armed again for the same
    // bar. Nothing is tested here: the caller asks songStepArmed() first.
    void rearmSongStep() override { main.scenes->armSongStep(main.scenes->songNextStep, main.scenes->armedBar); }

    void showOptionRow(int option, int count, const std::vector<bool>& ready, const juce::String& name) override
    {
        jorv::ui::showOptionRow(*main.masterBar->chordScreen, option, count, ready, name);
    }

    void libraryChanged() override
    {
        // The settings window's library table re-reads it, and whoever else listens.
        main.refreshLibraryView();
        // The listener is optional, and calling an empty std::function would throw.
        if (main.onLibraryChanged)
            main.onLibraryChanged();
    }
    void editTags(const jorv::library::SampleTags& row, std::function<void(const jorv::library::SampleTags&)> commit,
        const juce::String& genre) override
    {
        // An editor that is still open is dismissed before the new one appears, so metaEditor
        // follows a single editor. The held pointer gives null once that editor has been deleted,
        // which covers the case of a dialog closed by the user.
        if (auto* previous = main.metaEditor.getComponent())
            if (auto* window = previous->findParentComponentOfClass<juce::DialogWindow>())
                window->exitModalState(0);
        auto* editor = jorv::ui::SampleMetaEditor::open(row, std::move(commit), &main, &main.tagLibrary.vocab);
        main.metaEditor = editor;
        // A scripted hook sets the genre and presses OK at once.
        if (genre.isNotEmpty()) {
            // The genre has to be in the editor before commit() reads its fields. A message left
            // in the editor afterwards means the commit was refused, and the log is the only place
            // where a scripted run would see that.
            editor->setGenre(genre);
            editor->commit();
            if (editor->message.isNotEmpty())
                diag::log("sample tags: NOT saved: " + editor->message);
        }
    }

    MainComponent& main;
};

void MainComponent::buildCreateFlow()
{
    // The host is made first because the flow takes it by reference; it has to exist before the
    // flow and outlive it.
    createHost = std::make_unique<CreateLink>(*this);
    // The braces fill Lent by position, so a member added to it, or moved within it, needs the
    // same change in this list.
    create = std::make_unique<jorv::ui::CreateFlow>(
        jorv::ui::CreateFlow::Lent {engine, transport, sceneGrid, book, tagLibrary, hearPass, producer, createSettings,
            optionsPool},
        *createHost);
}
