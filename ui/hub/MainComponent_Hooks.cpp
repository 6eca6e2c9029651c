// The scripted start-up hooks on the main window: the window's side of the hook table
// (automation/hooks/StartupHooks), reached by runStartupHooks from the constructor between bank A and
// crash recovery. Each operation the table asks for is done here with what the window has;
// an operation whose panel does not exist yet keeps the table's silent default. Deferred
// actions hold a SafePointer to the window and do nothing once it is gone.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/PageScroller.h"
#include "automation/hooks/StartupHooks.h"
#include "jorv/library/SongForm.h"
#include "services/ai/AiTagger.h"
#include "services/scenes/DragPayloads.h"
#include "services/strips/ControlRules.h"
#include "ui/ai/AiPanel.h"
#include "ui/create/CreatePanel.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/mapping/MappingPage.h"
#include "ui/master/MasterBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace hooks = jorv::ui::hooks;

namespace {

// What a scripted gesture left in a roll: its note count and the newest note.
juce::String rollWords(const jorv::ui::StripRoll& roll)
{
    juce::String words = juce::String(static_cast<int>(roll.notes.size())) + " notes";
    if (!roll.notes.empty())
        words << ", newest at beat " << juce::String(roll.notes.back().start, 2) << " row " << roll.notes.back().semi;
    return words;
}

// Hook values are bytes from the environment and the files it names.
juce::String hookText(const std::string& bytes)
{
    return jorv::ui::fromUtf8(bytes);
}

} // namespace

juce::File MainComponent::hookFile(const std::string& path)
{
    // A path that is not path text names no file (as text it would name another).
    const auto text = jorv::ui::pathFromUtf8(path);
    if (path.empty() || !text)
        return {};
    // A full path, "~" standing for the home folder; anything else is taken from the
    // working folder rather than handed to the framework as a broken absolute path.
    return juce::File::getCurrentWorkingDirectory().getChildFile(*text);
}

struct MainComponent::HookTarget final : hooks::Target {
    explicit HookTarget(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    jorv::PlayerState* player(int p) const
    {
        if (p < 0 || p >= kPlayers)
            return nullptr;
        return main.engine.players[static_cast<std::size_t>(p)].get();
    }
    jorv::ui::StripComponent* strip(int s) const
    {
        return s >= 0 && s < kStrips ? main.strips[static_cast<std::size_t>(s)].get() : nullptr;
    }
    static std::size_t at(int p) { return static_cast<std::size_t>(p); }
    static juce::StringArray paths(const std::vector<std::string>& files)
    {
        juce::StringArray out;
        for (const auto& f : files)
            out.add(hookText(f));
        return out;
    }
    static bool inPlayers(int p) { return p >= 0 && p < kPlayers; }

    void log(const std::string& line) override { jorv::ui::diag::log(hookText(line)); }

    // ---- Players and the project ----

    int playerAt(int s) const override { return main.playerOf(s); }
    bool isFile(const std::string& path) const override
    {
        // A regular file: a FIFO or a device named like a sound file must not hang the window.
        const juce::File f = hookFile(path);
        struct stat st { };
        return f != juce::File() && ::stat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode);
    }
    void replaceWithFile(const std::string& path) override { main.project->replaceWithFile(hookFile(path), false); }
    void loadInto(int p, const std::string& path) override
    {
        // The window loads by strip of the shown bank; at start-up that is bank A, where
        // strips 0-23 reach every player.
        const int s = p - main.bank * kStrips;
        if (s >= 0)
            main.playerLoads->loadInto(s, hookFile(path), false, nullptr);
    }
    int instrumentOf(int p) const override { return inPlayers(p) ? main.book.instrument[at(p)] : -1; }
    void setMode(int p, int mode) override
    {
        if (auto* s = player(p))
            s->mode.set(mode);
    }
    void setRepitch(int p, bool repitch) override
    {
        if (auto* s = player(p))
            s->pitchMode.set(repitch);
    }
    void reconcileLoopKey(int p) override { main.playerLoads->reconcileLoopKey(p); }
    void setSampleBpm(int p, float bpm) override
    {
        if (auto* s = player(p)) {
            s->sampleBpm.set(bpm);
            s->bpmManual.set(true);
        }
    }
    void setPitch(int p, float semitones) override
    {
        if (auto* s = player(p))
            s->pitchSemitones.set(semitones);
    }
    void setLoopLength(int p, int lengthX100) override
    {
        if (auto* s = player(p))
            s->loopLengthBarsX100.set(lengthX100);
    }
    void setRail(int p, const hooks::RailSettings& r) override
    {
        auto* s = player(p);
        if (s == nullptr)
            return;
        s->eq.highGainDb.set(r.highDb);
        s->eq.midGainDb.set(r.midDb);
        s->eq.lowGainDb.set(r.lowDb);
        s->eq.hpFreq.set(r.hpHz);
        s->eq.lpFreq.set(r.lpHz);
        s->delaySend.set(r.delay);
        s->reverbSend.set(r.reverb);
        s->drive.set(r.drive);
        s->sidechainAmount.set(r.sidechain);
    }
    void setSlice(int p, const hooks::Slice& slice) override
    {
        auto* s = player(p);
        if (s == nullptr)
            return;
        s->mode.set(static_cast<std::int32_t>(jorv::PlayMode::Slice));
        s->linkSL.set(false);
        s->sliceType.set(slice.type);
        if (slice.gridDiv32)
            s->sliceGridDiv32.set(*slice.gridDiv32);
        if (slice.transientAmount)
            s->transientAmount.set(*slice.transientAmount);
        if (slice.markers)
            main.book.mirrors[at(p)].sliceManual = *slice.markers;
    }
    void refreshSlices(int p) override { main.playerLoads->refreshSlices(p); }
    void applyPattern(int p, std::vector<jorv::Note> notes) override
    {
        main.playerLoads->applyPattern(p, std::move(notes));
    }
    void applyFill(int p, std::vector<jorv::Note> notes) override { main.playerLoads->applyFill(p, std::move(notes)); }
    void startTransport() override { main.transport.setPlaying(true); }
    bool hasSample(int p) const override { return inPlayers(p) && main.book.samples[at(p)] != nullptr; }
    int modeOf(int p) const override
    {
        const auto* s = player(p);
        return s != nullptr ? s->mode.get() : 0;
    }
    bool kitLoaded(int p) const override { return inPlayers(p) && main.book.kits[at(p)].loaded(); }
    void requestStart(int p) override
    {
        if (auto* s = player(p))
            s->launchCommand.store(1, std::memory_order_relaxed);
    }
    void startFreshProject() override { main.project->startFreshProject(); }
    void runMasterHooks() override { main.runMasterHooks(); }
    void runSynthHooks() override { main.playerSynths->runHooks(); }
    void runKitHooks() override { main.playerKits->runHooks(); }

    // ---- Master recording ----

    bool canRecordMaster() const override { return main.rig.canRecordMaster(); }
    void setBounceTarget(const std::string& path) override { main.takeFlow->bounceTarget = hookFile(path); }
    void toggleMasterRecord() override { main.takeFlow->toggleMasterRecord(); }
    void stopMasterRecordOnceItHolds(double seconds) override
    {
        main.takeFlow->stopMasterRecordOnceItHolds(seconds, -1.0);
    }

    // ---- Strips ----

    void setSlot(const hooks::SlotItem& slot) override
    {
        // The strip shows the instrument, then its pick runs as the user's pick in its menu.
        auto* s = strip(slot.strip);
        if (s == nullptr)
            return;
        s->setSlot(slot.family, slot.instrument, slot.name);
        if (s->onPickInstrument)
            s->onPickInstrument(slot.strip, slot.family, slot.instrument, slot.name);
    }
    void dragFilesOver(int s, const std::vector<std::string>& files) override
    {
        // As files dragged onto the strip: it previews the drop.
        if (auto* st = strip(s); st != nullptr && st->onDropHover)
            st->onDropHover(s, paths(files));
    }
    void dropFiles(int s, const std::vector<std::string>& files) override
    {
        // As files dropped on the strip: it loads them.
        if (auto* st = strip(s); st != nullptr && st->onLoadFiles)
            st->onLoadFiles(s, paths(files));
    }
    void setTopRowClosed(bool closed) override
    {
        // As the general page's switch, without saving the preference.
        main.applyTopRowToStrips(closed);
    }
    void openInstrumentMenu(int s, int family) override
    {
        if (auto* st = strip(s))
            st->openInstrumentMenu(family);
    }
    void showGearMenu(int s) override
    {
        if (strip(s) != nullptr)
            gearWhenFocused(juce::Component::SafePointer<MainComponent>(&main), s, 100);
    }
    // The framework closes a pop-up menu at once while none of the program's windows has the
    // focus, as on a busy machine the main window may not have yet: the menu waits for it
    // (every 100 ms, at most `triesLeft` times, then opens anyway).
    static void gearWhenFocused(juce::Component::SafePointer<MainComponent> safe, int s, int triesLeft)
    {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        auto* st = HookTarget(*self).strip(s);
        if (st == nullptr)
            return;
        if (triesLeft <= 0 || (st->isShowing() && juce::Process::isForegroundProcess())) {
            st->showGearMenu();
            return;
        }
        juce::Timer::callAfterDelay(100, [safe, s, triesLeft] { gearWhenFocused(safe, s, triesLeft - 1); });
    }
    void saveSampleMeta(int s) override
    {
        if (auto* st = strip(s))
            st->saveSampleMeta();
    }
    void tapRail(int s, int control, float x) override
    {
        // A press on one of the rail's faders, as the mouse-down of a tap there.
        auto* st = strip(s);
        if (st == nullptr)
            return;
        jorv::ui::HFader* faders[] = {&st->highFader, &st->midFader, &st->lowFader, &st->filterFader, &st->dlyFader,
            &st->revFader, &st->drvFader, &st->scFader};
        if (control < 0 || control > 7)
            return;
        auto& f = *faders[control];
        if (!f.isVisible() || f.getWidth() <= 0)
            return;
        const juce::Point<float> at(x * static_cast<float>(f.getWidth()), static_cast<float>(f.getHeight()) * 0.5f);
        const auto now = juce::Time::getCurrentTime();
        f.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 1.0f,
            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &f, &f, now, at, now, 1,
            false));
    }
    void setParamsOpen(bool open) override
    {
        for (auto& st : main.strips)
            st->setParamsOpen(open);
    }
    void setSnap(const hooks::Snap& snap) override
    {
        for (auto& st : main.strips) {
            if (st->gridChip.on != snap.on) {
                st->gridChip.on = snap.on;
                st->gridChip.repaint();
            }
            const int choice = std::clamp(snap.choice, 0, 5);
            if (st->snapField.index != choice) {
                st->snapField.index = choice;
                st->snapField.repaint();
            }
            st->pushSnap();
        }
    }
    void tapWaveform(int s, float x, float y) override
    {
        if (auto* st = strip(s))
            st->tapWaveform(x, y, 2);
    }
    void dragWaveform(const hooks::WaveDrag& drag) override
    {
        if (auto* st = strip(drag.strip))
            st->dragWaveform(drag.from, drag.to, drag.y);
    }
    void setRollView(int s, bool roll) override
    {
        if (auto* st = strip(s))
            st->setRollView(roll);
    }
    void dragPitch(int s, float amount) override
    {
        if (auto* st = strip(std::clamp(s, 0, kStrips - 1)))
            st->controls->dragPitch(amount);
    }
    void tapRoll(const hooks::CardTap& tap) override
    {
        if (auto* st = strip(tap.strip); st != nullptr && st->roll != nullptr) {
            st->roll->tap(tap.x, tap.y, tap.clicks);
            jorv::ui::diag::log("roll hook: strip " + juce::String(tap.strip + 1) + " tapped, " + rollWords(*st->roll));
        }
    }
    void dragRoll(const hooks::CardDrag& drag) override
    {
        if (auto* st = strip(drag.strip); st != nullptr && st->roll != nullptr) {
            st->roll->dragTo(drag.x1, drag.y1, drag.x2, drag.y2);
            jorv::ui::diag::log(
                "roll hook: strip " + juce::String(drag.strip + 1) + " dragged, " + rollWords(*st->roll));
        }
    }
    void popName(int s) override
    {
        if (auto* st = strip(s))
            st->pressName(true);
    }
    void editSampleMeta(int s, const std::string& genre) override { main.create->picks.editSampleMeta(s, hookText(genre)); }
    void syncControls(int s) override
    {
        if (auto* st = strip(s))
            st->syncControls();
    }
    void cycleSample(int s, int step) override { main.create->picks.cycleSample(s, step); }

    // ---- The scene grid ----

    const jorv::SceneGrid* sceneGrid() const override { return &main.sceneGrid; }
    bool scenesVisible() const override { return main.scenesPanel != nullptr && main.scenesPanel->isVisible(); }
    void toggleScenesPanel() override { main.toggleScenesPanel(); }
    void openShare(int what, int index) override { main.shareFlow->open(static_cast<jorv::share::What>(what), index); }
    std::string shareSheetPlace() const override
    {
        if (main.sharePanel == nullptr || !main.sharePanel->isShowing())
            return {};
        const auto b = main.sharePanel->getScreenBounds();
        return std::to_string(b.getX()) + "," + std::to_string(b.getY()) + " " + std::to_string(b.getWidth()) + "x"
            + std::to_string(b.getHeight());
    }
    void captureSceneInto(int row, int column) override { main.captureSceneInto(row, column); }
    void nameSceneCell(int row, int column, const std::string& name) override
    {
        if (auto* cell = main.sceneGrid.cellAt(row, column); cell != nullptr && cell->occupied)
            cell->name = name;
    }
    void setSongBars(int row, int step, int bars) override
    {
        const jorv::SongPlan plan = main.sceneGrid.effectiveSongPlan(row);
        if (step >= 0 && step < static_cast<int>(plan.steps.size()))
            main.sceneGrid.setSongBars(row, plan.steps[static_cast<std::size_t>(step)].col, bars);
    }
    void startSong(int row) override { main.startSong(row); }
    void holdSongSection() override
    {
        // As the panel's HOLD switched on.
        main.scenesPanel->hold = true;
        main.setHoldSection(true);
    }
    void fireFillCell(int row, int column, int scope) override
    {
        main.fireFillCell(row, column, scope == 1 ? jorv::SceneScope::Players : jorv::SceneScope::Whole);
    }
    void armScene(int row, int column) override { main.armScene(row, column, jorv::SceneScope::Whole, -1, nullptr); }
    void holdFillKey() override
    {
        if (!main.scenesPanel->fillHeld) {
            main.scenesPanel->fillHeld = true;
            main.scenesPanel->repaint();
        }
        main.setFillHeld(true);
    }
    hooks::Point fillCursor() const override { return {main.scenes->fillCursorCol(), main.scenes->fillCursorRow()}; }
    void hoverScenes(hooks::Point at) override
    {
        auto* panel = main.scenesPanel.get();
        if (panel == nullptr || !panel->isVisible())
            return;
        const auto screen = panel->localPointToGlobal(juce::Point<int>(at.x, at.y));
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(screen.toFloat());
        panel->repaint();
    }
    double transportBpm() const override { return main.transport.bpm(); }
    void dragOntoScenes(const hooks::DragItem& drag, double bpm, hooks::Point at) override
    {
        // As a drag from the player's strip (or a tempo from the master bar) would arrive.
        auto& panel = *main.scenesPanel;
        if (panel.dragActive != !drag.drop) {
            panel.dragActive = !drag.drop;
            panel.repaint();
        }
        const int position = ((drag.player % kStrips) + kStrips) % kStrips;
        const juce::var description = drag.tempo
            ? jorv::ui::scenedrag::bpmDragDescription(bpm)
            : jorv::ui::scenedrag::playerDragDescription(drag.player, theme::reshade(theme::channel[position]));
        const juce::DragAndDropTarget::SourceDetails details(
            description, strip(position), juce::Point<int>(at.x, at.y));
        panel.itemDragEnter(details);
        if (drag.drop)
            panel.itemDropped(details);
    }
    void showCellMenu(int row, int column) override { main.scenesPanel->showCellMenu(row, column); }

    // ---- The CREATE flow ----

    jorv::ui::CreateSettings* createSettings() override { return &main.createSettings; }
    int sectionOf(std::string_view word) const override
    {
        const auto type = jorv::library::sectionTypeFromWord(word);
        return type ? static_cast<int>(*type) : -1;
    }
    void createSettingsChanged() override
    {
        // The CREATE button's mark follows the settings, as when the panel changes them.
        if (main.createPanel != nullptr && main.createPanel->onSettingsChanged)
            main.createPanel->onSettingsChanged();
    }
    bool createVisible() const override { return main.createPanel != nullptr && main.createPanel->isVisible(); }
    std::string describeCreateCells() const override
    {
        return main.createPanel != nullptr ? main.createPanel->describeInstrumentCells().toStdString() : std::string();
    }
    void startCreateRender(int kind) override
    {
        if (main.createPanel == nullptr)
            return;
        main.createPanel->renderKind = static_cast<jorv::ui::RenderKind>(std::clamp(kind, 0, 2));
        main.createPanel->sync();
        main.createPanel->startRender();
    }
    void toggleCreatePanel() override { main.toggleCreatePanel(); }
    void pressOutsideCreate() override
    {
        // The CREATE panel's rule for a press anywhere in the window, as if strip 0 was pressed.
        auto* panel = main.createPanel.get();
        juce::Component* pressed = strip(0);
        if (panel == nullptr || !panel->isVisible() || pressed == nullptr || pressed == panel
            || panel->isParentOf(pressed))
            return;
        if (main.masterBar != nullptr
            && (pressed == main.masterBar->buildButton.get() || pressed == main.masterBar->snapshotButton.get()))
            return;
        main.toggleCreatePanel();
    }
    void buildTrack(const std::string& brief) override { main.create->buildTrack(hookText(brief)); }

    // ---- The settings window ----

    void openSettings(int page) override
    {
        main.openSettings(std::clamp(page, 0, jorv::ui::SettingsWindow::kKinds - 1));
    }
    void scrollSettingsPage(float fraction) override
    {
        if (main.settings == nullptr)
            return;
        auto& tabs = main.settings->tabBar();
        auto* scroller = dynamic_cast<jorv::ui::PageScroller*>(tabs.getCurrentContentComponent());
        if (scroller == nullptr || scroller->viewed() == nullptr)
            return;
        scroller->scrollTo(fraction);
        const int range = std::max(0, scroller->viewed()->getHeight() - scroller->viewport.getViewHeight());
        // Where the page's lowest control ends, to tell whether scrolling reaches it.
        int lowest = 0;
        for (auto* control : scroller->viewed()->getChildren())
            if (control->isVisible())
                lowest = std::max(lowest, control->getBottom());
        jorv::ui::diag::log("settings: " + tabs.getCurrentTabName() + " scrolled to "
            + juce::String(scroller->viewport.getViewPositionY()) + " of " + juce::String(range) + " (content "
            + juce::String(scroller->contentHeight) + ", shown " + juce::String(scroller->viewport.getViewHeight())
            + "), lowest control ends at " + juce::String(lowest));
    }
    void openRenderPage(int mode) override
    {
        openSettings(hooks::kRenderPage);
        main.renderAllFromHook(mode);
    }

    // ---- The AI and library page: each does nothing until the settings window is made ----

    jorv::ui::AiPanel* aiPage() const { return main.settings != nullptr ? main.settings->aiPage : nullptr; }
    void forgetLibrary(const std::string& folder, bool all) override
    {
        if (auto* page = aiPage())
            page->forgetNow(all ? juce::File() : main.hookFile(folder));
    }
    void viewFolder(int n) override
    {
        if (auto* page = aiPage())
            page->viewFolderAt(n);
    }
    void analyzeFolder(const std::string& folder, bool resendAll) override
    {
        if (auto* page = aiPage())
            page->analyzeFolder(main.hookFile(folder), resendAll);
    }
    void toggleTag(const hooks::BandWord& tag) override
    {
        if (auto* page = aiPage())
            page->toggleTag(hookText(tag.band), hookText(tag.word));
    }
    void sortLibrary(const hooks::Sort& sort) override
    {
        if (auto* page = aiPage())
            page->sortBy(hookText(sort.column), sort.ascending);
    }
    void setAiSetupShown(bool shown) override
    {
        auto* page = aiPage();
        if (page == nullptr || page->setupOpen == shown)
            return;
        page->setupOpen = shown;
        page->applySetup();
    }
    void setAvoidRepeats(bool on) override
    {
        // As a click on the pill.
        auto* page = aiPage();
        if (page == nullptr || page->avoidPill == nullptr || page->avoidPill->on == on || !page->avoidPill->onClick)
            return;
        page->avoidPill->onClick();
    }
    void editLibraryCell(const hooks::CellEdit& edit) override
    {
        if (auto* page = aiPage())
            page->editCellAt(edit.row, hookText(edit.column), hookText(edit.value));
    }
    void editLibraryRow(const hooks::RowEdit& edit) override
    {
        if (auto* page = aiPage())
            page->editRowAt(edit.row, hookText(edit.text));
    }
    void openVocabEditor(const hooks::VocabItem& item, bool commit) override
    {
        if (auto* page = aiPage())
            page->openVocabEditor(hookText(item.band), hookText(item.spec), commit);
    }
    void removeVocab(const std::string& word) override
    {
        if (auto* page = aiPage())
            page->removeVocab(hookText(word));
    }

    // ---- Routing ----

    void setMidiOpenDevices(const std::vector<std::string>& names) override { main.midiMatrix.setOpenDevices(names); }
    void glueMidi(const hooks::MidiGlue& glue) override
    {
        main.midiMatrix.links[at(glue.player)] = {true, {}, glue.channel};
        main.midiMatrix.republish();
    }
    void glueInput(const hooks::InputGlue& glue) override
    {
        auto& matrix = main.inputMatrix;
        // The routing resolves against the device's inputs, and a later change of their
        // count releases every glued row: the count is told first, as the timer's poll would.
        matrix.setDeviceInputCount(main.rig.deviceInputChannels());
        const auto row = static_cast<std::size_t>(glue.row);
        matrix.links[row].follows = false;
        matrix.links[row].source = {glue.first, glue.stereo};
        matrix.reroute(); // re-resolves every row and tells the change callback
        matrix.glued[row].set(true);
    }
    void refreshInputBadges() override { main.refreshInputBadges(); }

    // ---- The edit window ----

    int editWindowStrip() const override { return main.focusStrip; }
    void showEditWindow(int s, int mode) override { main.showEditWindow(s, mode); }
    void clickModeChip(int mode) override
    {
        // As a click on the mode's pill of the edit window's control row.
        if (main.editWindow == nullptr)
            return;
        auto& row = main.editWindow->controls;
        jorv::ui::Pill* pills[]
            = {row.loopPill.get(), row.oneShotPill.get(), row.slicePill.get(), row.synthPill.get(), row.kitPill.get()};
        if (mode >= 0 && mode <= 4 && pills[mode] != nullptr && pills[mode]->onClick) {
            pills[mode]->onClick();
            const int p = main.playerOf(main.focusStrip);
            if (p >= 0 && p < kPlayers)
                jorv::ui::diag::log("mode hook: strip " + juce::String(main.focusStrip + 1) + " pressed "
                    + pills[mode]->word + ", player " + juce::String(p + 1) + " plays "
                    + jorv::ui::kModeWords[static_cast<std::size_t>(
                        std::clamp(main.engine.players[static_cast<std::size_t>(p)]->mode.get(), 0, 4))]);
        }
    }
    void setEditNotes(std::vector<jorv::Note> notes) override
    {
        if (main.editWindow != nullptr && main.editOpen())
            main.editWindow->setNotes(notes);
    }
    void rollLoop(const hooks::RollLoop& loop) override
    {
        const int s = main.focusStrip;
        auto* state = player(main.playerOf(s));
        if (state == nullptr)
            return;
        state->loopStartBarsX100.set(loop.startX100);
        state->seqLengthBarsX100.set(loop.lengthX100);
        syncControls(s);
        if (main.editWindow != nullptr)
            main.editWindow->poll();
    }

    // The tagging bench: one batch of the folder timed against the model on a thread of its
    // own that owns copies of what it needs (never the window), its report on standard output.
    void startTagBench(const std::string& model, const std::string& folder) override
    {
        juce::Thread::launch([model = hookText(model), folder = hookFile(folder), vocab = main.tagLibrary.vocab] {
            const jorv::ui::AiConfig config;
            const juce::String report = jorv::ui::AiTagger::bench(folder, config, model, vocab);
            std::printf("%s\n", report.toRawUTF8());
            std::fflush(stdout);
        });
    }
};

class MainComponent::HookLater final : public hooks::Later {
public:
    explicit HookLater(MainComponent& m)
        : safe(&m)
    {
    }

    void async(hooks::Action action) override { juce::MessageManager::callAsync(guarded(std::move(action))); }
    void secondTurn(hooks::Action action) override
    {
        juce::MessageManager::callAsync([next = guarded(std::move(action))] { juce::MessageManager::callAsync(next); });
    }
    void after(int ms, hooks::Action action) override
    {
        juce::Timer::callAfterDelay(std::max(ms, 0), guarded(std::move(action)));
    }

private:
    std::function<void()> guarded(hooks::Action action) const
    {
        return [safe = safe, action = std::make_shared<hooks::Action>(std::move(action))] {
            if (auto* self = safe.getComponent()) {
                HookTarget target(*self);
                (*action)(target);
            }
        };
    }

    juce::Component::SafePointer<MainComponent> safe;
};

void MainComponent::runStartupHooks()
{
    HookTarget target(*this);
    HookLater later(*this);
    hooks::run(hooks::processEnvironment(), target, later);
}
