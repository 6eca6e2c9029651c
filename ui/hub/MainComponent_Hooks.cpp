// The scripted start-up hooks on the main window: the window's side of the hook tables
// (automation/hooks/StartupHooks, read by runStartupHooks from the constructor between bank A
// and crash recovery, and LastHooks, read by runLastHooks at its end). Each operation the
// tables ask for is forwarded to the controller or panel that does it; an operation whose
// panel does not exist yet keeps the table's silent default. Deferred actions find the window
// through a SafePointer and do nothing once it is gone.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookActions.h"
#include "automation/hooks/LastHooks.h"
#include "automation/hooks/MessageLoopLater.h"
#include "automation/hooks/StartupHooks.h"
#include "jorv/library/SongForm.h"
#include "services/ai/AiTagger.h"
#include "services/scenes/DragPayloads.h"
#include "services/strips/ControlRules.h"
#include "ui/ai/AiPanel.h"
#include "ui/create/CreatePanel.h"
#include "ui/edit/EditWindow.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/mapping/MappingPage.h"
#include "ui/master/MasterBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <memory>

namespace hooks = jorv::ui::hooks;

namespace jorv::ui {
namespace {

// Hook values are bytes from the environment and the files it names.
juce::String hookText(const std::string& bytes)
{
    // Both paths and typed words pass through this one conversion, so text beyond ASCII is read as
    // UTF-8 throughout.
    return fromUtf8(bytes);
}

juce::StringArray hookPaths(const std::vector<std::string>& files)
{
    juce::StringArray out;
    for (const auto& f : files)
        out.add(hookText(f));
    return out;
}

// A left-button press (or, with no buttons, a bare press) at a point of a component, as the
// mouse would make it.
void hookMouseDown(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    // The same time and point serve as the event's and as the press's own, with one click and no
    // drag, so the component sees a fresh press. Calling mouseDown directly skips JUCE's dispatch:
    // mouse listeners are not told and what lies on top does not matter.
    const auto now = juce::Time::getCurrentTime();
    c.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false));
}

} // namespace
} // namespace jorv::ui

juce::File MainComponent::hookFile(const std::string& path)
{
    return hooks::hookFile(path);
}

// Holds nothing but a reference to the window, so a new one can be made for each deferred action.
// Operations on a player or strip mostly look it up through player() or strip() and do nothing
// when the number is out of range.
struct MainComponent::HookTarget final : hooks::Target {
    explicit HookTarget(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    // Deferred actions reach the window while it is there.
    static hooks::MessageLoopLater later(MainComponent& m)
    {
        // Each action gets a new HookTarget built on the window found at that moment. The one made
        // in runStartupHooks or runLastHooks is a local and no longer exists when a deferred
        // action runs.
        return hooks::MessageLoopLater(
            [safe = juce::Component::SafePointer<MainComponent>(&m)](const hooks::Action& act) {
                if (auto* self = safe.getComponent()) {
                    HookTarget target(*self);
                    act(target);
                }
            });
    }

    // Gives a borrowed pointer, or null for a number outside the players, which turns the setters
    // below into no-ops.
    jorv::PlayerState* player(int p) const
    {
        return inPlayers(p) ? main.engine.players[static_cast<std::size_t>(p)].get() : nullptr;
    }
    // Takes a position in the shown bank, not a player number; playerAt translates from one to the
    // other. Null when the position is outside the bank.
    jorv::ui::StripComponent* strip(int s) const
    {
        return s >= 0 && s < kStrips ? main.strips[static_cast<std::size_t>(s)].get() : nullptr;
    }
    static std::size_t at(int p) { return static_cast<std::size_t>(p); }
    static bool inPlayers(int p) { return p >= 0 && p < kPlayers; }

    void log(const std::string& line) override { jorv::ui::diag::log(jorv::ui::hookText(line)); }

    // ---- Players and the project ----

    int playerAt(int s) const override { return main.playerOf(s); }
    bool isFile(const std::string& path) const override { return hooks::isRegularFile(path); }
    void replaceWithFile(const std::string& path) override { main.project->replaceWithFile(hookFile(path), false); }
    void loadInto(int p, const std::string& path) override
    {
        // The window loads by strip of the shown bank; at start-up that is bank A, where
        // strips 0-23 reach every player.
        if (const int s = p - main.bank * kStrips; s >= 0)
            main.playerLoads->loadInto(s, hookFile(path), false, nullptr);
    }
    // An invalid player gives -1, so it cannot be mistaken for instrument 0.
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
        if (auto* s = player(p))
            hooks::writeSampleBpm(*s, bpm);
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
    void setRail(int p, const hooks::RailSettings& rail) override
    {
        if (auto* s = player(p))
            hooks::writeRail(*s, rail);
    }
    // The mirror is indexed after the null test on the player, which also proves that p is in
    // range. The slice is written to the player's state and the mirror's sliceManual together.
    void setSlice(int p, const hooks::Slice& slice) override
    {
        if (auto* s = player(p))
            hooks::writeSlice(*s, main.book.mirrors[at(p)].sliceManual, slice);
    }
    void refreshSlices(int p) override { main.playerLoads->refreshSlices(p); }
    void applyPattern(int p, std::vector<jorv::Note> notes) override
    {
        main.playerLoads->applyPattern(p, std::move(notes));
    }
    void applyFill(int p, std::vector<jorv::Note> notes) override { main.playerLoads->applyFill(p, std::move(notes)); }
    void startTransport() override { main.transport.setPlaying(true); }
    bool hasSample(int p) const override { return inPlayers(p) && main.book.samples[at(p)] != nullptr; }
    // An invalid player reads as mode 0, which is also the loop mode, so a caller that must tell
    // them apart has to check the number itself.
    int modeOf(int p) const override { return inPlayers(p) ? player(p)->mode.get() : 0; }
    bool kitLoaded(int p) const override { return inPlayers(p) && main.book.kits[at(p)].loaded(); }
    // Leaves a command in the player's state instead of starting it here. The relaxed store is
    // atomic but gives no ordering for other writes made around it.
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
        // The order matters: the strip shows the new instrument before the pick's callback runs,
        // so code reached from the callback finds the strip already changed. A strip without a
        // callback just shows it.
        s->setSlot(slot.family, slot.instrument, slot.name);
        if (s->onPickInstrument)
            s->onPickInstrument(slot.strip, slot.family, slot.instrument, slot.name);
    }
    void dragFilesOver(int s, const std::vector<std::string>& files) override
    {
        // As files dragged onto the strip: it previews the drop.
        if (auto* st = strip(s); st != nullptr && st->onDropHover)
            st->onDropHover(s, jorv::ui::hookPaths(files));
    }
    void dropFiles(int s, const std::vector<std::string>& files) override
    {
        // As files dropped on the strip: it loads them.
        if (auto* st = strip(s); st != nullptr && st->onLoadFiles)
            st->onLoadFiles(s, jorv::ui::hookPaths(files));
    }
    // As the general page's switch, without saving the preference.
    void setTopRowClosed(bool closed) override { main.applyTopRowToStrips(closed); }
    void openInstrumentMenu(int s, int family) override
    {
        if (auto* st = strip(s))
            st->openInstrumentMenu(family);
    }
    void showGearMenu(int s) override
    {
        if (auto* st = strip(s))
            st->showGearMenu();
    }
    // JUCE closes popup menus when the application is not in the foreground, so a menu stays only
    // on a showing strip of the foreground process. A strip that does not exist answers true.
    bool menuWouldStay(int s) const override
    {
        const auto* st = strip(s);
        return st == nullptr || (st->isShowing() && juce::Process::isForegroundProcess());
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
        if (st == nullptr || control < 0 || control > 7)
            return;
        // The position in this array is the control number, 0 for the high fader up to 7 for the
        // last, so the order must not change and the range test above must match its length.
        jorv::ui::HFader* faders[] = {&st->highFader, &st->midFader, &st->lowFader, &st->filterFader, &st->dlyFader,
            &st->revFader, &st->drvFader, &st->scFader};
        auto& f = *faders[control];
        // A hidden or zero-width fader has no place to press. Otherwise x is a fraction of the
        // width: 0.25 on a fader 200 wide presses at 50, halfway down. No button is set in the
        // modifiers.
        if (f.isVisible() && f.getWidth() > 0)
            jorv::ui::hookMouseDown(
                f, {x * static_cast<float>(f.getWidth()), static_cast<float>(f.getHeight()) * 0.5f}, {});
    }
    void setParamsOpen(bool open) override
    {
        for (auto& st : main.strips)
            st->setParamsOpen(open);
    }
    // Applies to the strips of the window alike. The choice is held to 0 to 5, so 9 selects 5 and
    // -1 selects 0.
    void setSnap(const hooks::Snap& snap) override
    {
        for (auto& st : main.strips)
            st->setSnap(snap.on, std::clamp(snap.choice, 0, 5));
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
    // Unlike its neighbours, this clamps the strip number instead of ignoring a bad one: -1 drags
    // on the first strip and a number past the end on the last.
    void dragPitch(int s, float amount) override { strip(std::clamp(s, 0, kStrips - 1))->controls->dragPitch(amount); }
    // The notes are logged after the tap, so the line shows its result. A strip without a roll is
    // skipped silently and leaves no line.
    void tapRoll(const hooks::CardTap& tap) override
    {
        if (auto* st = strip(tap.strip); st != nullptr && st->roll != nullptr) {
            st->roll->tap(tap.x, tap.y, tap.clicks);
            jorv::ui::diag::log(hooks::rollHookLine(tap.strip, "tapped", st->roll->notes));
        }
    }
    void dragRoll(const hooks::CardDrag& drag) override
    {
        if (auto* st = strip(drag.strip); st != nullptr && st->roll != nullptr) {
            st->roll->dragTo(drag.x1, drag.y1, drag.x2, drag.y2);
            jorv::ui::diag::log(hooks::rollHookLine(drag.strip, "dragged", st->roll->notes));
        }
    }
    void popName(int s) override
    {
        if (auto* st = strip(s))
            st->pressName(true);
    }
    void editSampleMeta(int s, const std::string& genre) override
    {
        main.create->picks.editSampleMeta(s, jorv::ui::hookText(genre));
    }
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
    // Gives the sheet's place on the screen as text, position then size: a sheet at 100, 80 that
    // is 640 by 480 reads "100,80 640x480". The text is empty while no sheet is showing.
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
        hooks::nameOccupiedCell(main.sceneGrid, row, column, name);
    }
    void setSongBars(int row, int step, int bars) override { hooks::setSongStepBars(main.sceneGrid, row, step, bars); }
    void startSong(int row) override { main.startSong(row); }
    void holdSongSection() override
    {
        // As the panel's HOLD switched on.
        main.scenesPanel->hold = true;
        // The panel's flag and the window's hold are separate states. Both are set, so that the
        // panel's switch agrees with what the song does.
        main.setHoldSection(true);
    }
    // Scope 1 fires the fill for the players alone; any other number means the whole scene.
    void fireFillCell(int row, int column, int scope) override
    {
        main.fireFillCell(row, column, scope == 1 ? jorv::SceneScope::Players : jorv::SceneScope::Whole);
    }
    void armScene(int row, int column) override { main.armScene(row, column, jorv::SceneScope::Whole, -1, nullptr); }
    // The flag and the repaint are skipped when the panel already shows the key as held, but the
    // window is told in either case.
    void holdFillKey() override
    {
        if (!main.scenesPanel->fillHeld) {
            main.scenesPanel->fillHeld = true;
            main.scenesPanel->repaint();
        }
        main.setFillHeld(true);
    }
    // The column comes first and the row second, the reverse of the row and column order that the
    // cell operations take.
    hooks::Point fillCursor() const override { return {main.scenes->fillCursorCol(), main.scenes->fillCursorRow()}; }
    void hoverScenes(hooks::Point at) override
    {
        auto* panel = main.scenesPanel.get();
        if (panel == nullptr || !panel->isVisible())
            return;
        // The point is given in the panel's own coordinates, while the mouse source wants screen
        // coordinates. This moves the real pointer, so the panel sees the hover as it would the
        // user's.
        const auto screen = panel->localPointToGlobal(juce::Point<int>(at.x, at.y));
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(screen.toFloat());
        panel->repaint();
    }
    double transportBpm() const override { return main.transport.bpm(); }
    void dragOntoScenes(const hooks::DragItem& drag, double bpm, hooks::Point at) override
    {
        // As a drag from the player's strip (or a tempo from the master bar) would arrive.
        auto& panel = *main.scenesPanel;
        // A drag that only hovers leaves the panel in its drag state, so the preview stays
        // visible; one that drops clears it. The repaint is needed only when the state changes.
        if (panel.dragActive != !drag.drop) {
            panel.dragActive = !drag.drop;
            panel.repaint();
        }
        // The position within a bank picks the colour and the source strip. The second modulo
        // handles negative numbers, so player -1 gives kStrips - 1 and the array index stays
        // valid.
        const int position = ((drag.player % kStrips) + kStrips) % kStrips;
        const juce::var description = drag.tempo
            ? jorv::ui::scenedrag::bpmDragDescription(bpm)
            : jorv::ui::scenedrag::playerDragDescription(drag.player, theme::reshade(theme::channel[position]));
        const juce::DragAndDropTarget::SourceDetails details(
            description, strip(position), juce::Point<int>(at.x, at.y));
        // Enter comes before the drop, as in a real drag, so the panel has met the item before it
        // must accept it.
        panel.itemDragEnter(details);
        if (drag.drop)
            panel.itemDropped(details);
    }
    void showCellMenu(int row, int column) override { main.scenesPanel->showCellMenu(row, column); }

    // ---- The CREATE flow ----

    jorv::ui::CreateSettings* createSettings() override { return &main.createSettings; }
    // An unknown word gives -1, which is distinct from section 0.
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
    // The kind is held to 0 to 2 and stored before sync and startRender, so the panel and the
    // render both work from the new kind. Without a CREATE panel nothing is rendered.
    void startCreateRender(int kind) override
    {
        if (main.createPanel == nullptr)
            return;
        main.createPanel->renderKind = static_cast<jorv::ui::RenderKind>(std::clamp(kind, 0, 2));
        main.createPanel->sync();
        main.createPanel->startRender();
    }
    void toggleCreatePanel() override { main.toggleCreatePanel(); }
    // The CREATE panel's rule for a press anywhere in the window, as if strip 0 was pressed.
    void pressOutsideCreate() override { main.pressOutsideCreate(strip(0)); }
    void buildTrack(const std::string& brief) override { main.create->buildTrack(jorv::ui::hookText(brief)); }

    // ---- The settings window ----

    void openSettings(int page) override
    {
        // A page number out of range opens the nearest page: -3 opens the first, and a number past
        // the end opens the last.
        main.openSettings(std::clamp(page, 0, jorv::ui::SettingsWindow::kKinds - 1));
    }
    void scrollSettingsPage(float fraction) override
    {
        if (main.settings != nullptr)
            main.settings->scrollShownPage(fraction);
    }
    // The page is opened before the render is asked for, so the settings window has been requested
    // by the time the render begins.
    void openRenderPage(int mode) override
    {
        openSettings(hooks::kRenderPage);
        main.renderAllFromHook(mode);
    }

    // ---- The AI and library page: each does nothing until the settings window is made ----

    jorv::ui::AiPanel* aiPage() const { return main.settings != nullptr ? main.settings->aiPage : nullptr; }
    // Forgetting everything is passed on as an empty File, so the folder text is ignored when all
    // is set.
    void forgetLibrary(const std::string& folder, bool all) override
    {
        if (auto* page = aiPage())
            page->forgetNow(all ? juce::File() : hookFile(folder));
    }
    void viewFolder(int n) override
    {
        if (auto* page = aiPage())
            page->viewFolderAt(n);
    }
    void analyzeFolder(const std::string& folder, bool resendAll) override
    {
        if (auto* page = aiPage())
            page->analyzeFolder(hookFile(folder), resendAll);
    }
    void toggleTag(const hooks::BandWord& tag) override
    {
        if (auto* page = aiPage())
            page->toggleTag(jorv::ui::hookText(tag.band), jorv::ui::hookText(tag.word));
    }
    void sortLibrary(const hooks::Sort& sort) override
    {
        if (auto* page = aiPage())
            page->sortBy(jorv::ui::hookText(sort.column), sort.ascending);
    }
    // Applied only on a change. setupOpen is stored first because applySetup takes no argument and
    // has to find the new state on the page.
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
        // A click carries no wanted state, so it is sent only when the pill differs from it. A
        // repeated request therefore does not send a second click.
        if (page == nullptr || page->avoidPill == nullptr || page->avoidPill->on == on || !page->avoidPill->onClick)
            return;
        page->avoidPill->onClick();
    }
    void editLibraryCell(const hooks::CellEdit& edit) override
    {
        if (auto* page = aiPage())
            page->editCellAt(edit.row, jorv::ui::hookText(edit.column), jorv::ui::hookText(edit.value));
    }
    void editLibraryRow(const hooks::RowEdit& edit) override
    {
        if (auto* page = aiPage())
            page->editRowAt(edit.row, jorv::ui::hookText(edit.text));
    }
    void openVocabEditor(const hooks::VocabItem& item, bool commit) override
    {
        if (auto* page = aiPage())
            page->openVocabEditor(jorv::ui::hookText(item.band), jorv::ui::hookText(item.spec), commit);
    }
    void removeVocab(const std::string& word) override
    {
        if (auto* page = aiPage())
            page->removeVocab(jorv::ui::hookText(word));
    }
    // Works from the tag library's vocabulary and not from the AI page, so it runs even when the
    // settings window has not been made.
    void startTagBench(const std::string& model, const std::string& folder) override
    {
        hooks::startTagBench(jorv::ui::hookText(model), hookFile(folder), main.tagLibrary.vocab);
    }

    // ---- Routing ----

    void setMidiOpenDevices(const std::vector<std::string>& names) override { main.midiMatrix.setOpenDevices(names); }
    void glueMidi(const hooks::MidiGlue& glue) override { hooks::glueMidi(main.midiMatrix, glue); }
    // The device's input channel count goes along with the matrix, so the helper can relate the
    // request to the inputs the open device has.
    void glueInput(const hooks::InputGlue& glue) override
    {
        hooks::glueInput(main.inputMatrix, main.rig.deviceInputChannels(), glue);
    }
    void refreshInputBadges() override { main.refreshInputBadges(); }

    // ---- The edit window ----

    int editWindowStrip() const override { return main.focusStrip; }
    void showEditWindow(int s, int mode) override { main.showEditWindow(s, mode); }
    void toggleEditWindow() override { main.toggleEditWindow(); }
    void clickModeChip(int mode) override
    {
        // As a click on the mode's pill of the edit window's control row.
        if (main.editWindow == nullptr)
            return;
        auto& row = main.editWindow->controls;
        // The index is the mode number: 0 loop, 1 one-shot, 2 slice, 3 synth and 4 kit. The
        // fallback test below relies on there being five.
        jorv::ui::Pill* pills[]
            = {row.loopPill.get(), row.oneShotPill.get(), row.slicePill.get(), row.synthPill.get(), row.kitPill.get()};
        // The range is tested before the array is read. A pill that was not made or has no handler
        // cannot be pressed, and then no line is logged either.
        if (mode < 0 || mode > 4 || pills[mode] == nullptr || !pills[mode]->onClick)
            return;
        pills[mode]->onClick();
        // Read after the click, so the line tells the mode the player really has, which can differ
        // from the pill pressed if the click was refused. The clamp keeps the index inside the
        // mode words.
        if (const int p = main.playerOf(main.focusStrip); inPlayers(p))
            jorv::ui::diag::log("mode hook: strip " + juce::String(main.focusStrip + 1) + " pressed "
                + pills[mode]->word + ", player " + juce::String(p + 1) + " plays "
                + jorv::ui::kModeWords[static_cast<std::size_t>(std::clamp(modeOf(p), 0, 4))]);
    }
    // The window can exist while it is closed, so both are tested; notes sent to a closed editor
    // are dropped.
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
        // The player's state is written first, then the strip and the edit window are made to read
        // it again. In the other order they would show the old loop.
        hooks::writeRollLoop(*state, loop);
        syncControls(s);
        if (main.editWindow != nullptr)
            main.editWindow->poll();
    }

    // ---- The last hooks: presses, key scripts, MIDI mapping ----

    void pressStrip(int s) override
    {
        auto& st = *main.strips[static_cast<std::size_t>(s)];
        // A real click usually lands on a child of the strip and not on the strip itself, so the
        // first child is reported as the pressed component. The strip stands in when it has no
        // children.
        if (main.windowInput.onPress)
            main.windowInput.onPress(st.getNumChildComponents() > 0 ? st.getChildComponent(0) : &st);
    }
    void shortcutKey(const juce::KeyPress& key) override { main.windowShortcut(key); }
    void scenesKey(const juce::KeyPress& key) override { main.scenesPanel->keyPressed(key); }
    // JUCE passes false when a key has been released, so the panel runs its own key-up handling
    // and no flag is cleared from here.
    void scenesKeysUp() override { main.scenesPanel->keyStateChanged(false); }
    void keyboardKey(const juce::KeyPress& key) override { main.keyPressed(key); }
    // Resets the flag alone, without the handling of a key release, so that a scripted press is
    // not taken for a key still held down.
    void clearRHeld() override { main.keyboard->rHeld = false; }
    void clearSpaceHeld() override { main.keyboard->spaceHeld = false; }
    void releasePlayerKeys() override { main.keyboard->releaseAllPlayerKeys(); }
    void bindMap(const hooks::MapBindingItem& item) override { hooks::bindMap(main.midiMap, item); }
    void mapBindingsChanged() override { main.mapping->refreshPadWindow(); }
    void setMapMode(bool on) override { main.mapping->setMapMode(on); }
    // The point is given in fractions of the overlay, so it holds for any window size: 0.5, 0.25
    // on an overlay of 800 by 600 presses at 400, 150. The left button is set in the modifiers
    // here, unlike in tapRail.
    void pressMapOverlay(double x, double y) override
    {
        if (auto* overlay = main.mapOverlay.get())
            jorv::ui::hookMouseDown(*overlay,
                {static_cast<float>(x * overlay->getWidth()), static_cast<float>(y * overlay->getHeight())},
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    }
    void playMapMidi(const std::vector<hooks::MapMidiItem>& items, bool afterTake) override
    {
        // The items are copied into shared ownership, so playback can go on after the caller's
        // list is gone. The second argument is 0 when the playback does not have to wait for a
        // take.
        main.mapping->playHookMidi(std::make_shared<const std::vector<hooks::MapMidiItem>>(items),
            afterTake ? jorv::ui::MappingFlow::kHookTakeLooks : 0);
    }
};

// Takes two helpers: the target for operations done during this call, and the later object for
// those put off to the message loop. The local target may be used only until the call returns.
void MainComponent::runStartupHooks()
{
    HookTarget target(*this);
    auto later = HookTarget::later(*this);
    hooks::run(hooks::processEnvironment(), target, later);
}

// Built in the same way as the start-up run, with a new target of its own, so nothing is carried
// over from that run except what it changed in the window.
void MainComponent::runLastHooks()
{
    HookTarget target(*this);
    auto later = HookTarget::later(*this);
    hooks::runLast(hooks::processEnvironment(), target, later);
}
