// The project's life: new, open, save and save as, the question before unsaved work is lost,
// capturing the live program into a project and applying one back, the build number that
// keeps late results out of a replaced session, the recent projects and the autosave writer.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/library/Instruments.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/ai/ArpText.h"
#include "ui/edit/EditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/project/FileKinds.h"
#include "ui/project/MasterExport.h"
#include "ui/project/RecentProjects.h"
#include "ui/project/SampleLoad.h"
#include "ui/project/Takes.h"
#include "ui/project/WorkBox.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <utility>

namespace diag = jorv::ui::diag;
namespace work = jorv::ui::work;

namespace {

using SafeMain = juce::Component::SafePointer<MainComponent>;

constexpr const char* kProjectPattern = "*.jorv";
constexpr const char* kMoodWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};

// The project of a new session: 24 default players whose family and instrument follow the
// strip position, the same in each bank.
jorv::SessionData projectDefaultSession()
{
    jorv::SessionData session;
    session.players.assign(static_cast<std::size_t>(jorv::SessionData::kPlayerSlots), jorv::SessionData::Player {});
    for (int p = 0; p < jorv::SessionData::kPlayerSlots; ++p) {
        auto& player = session.players[static_cast<std::size_t>(p)];
        player.family = p % 8;
        player.instrument = jorv::library::kFamilies[static_cast<std::size_t>(p % 8)].defaultInstrument;
    }
    return session;
}

// What a project player's sample is called on its strip: a take by its time, anything else
// by its name and length.
juce::String projectSampleName(const juce::File& file, const jorv::SampleData* sample)
{
    const juce::String shown = jorv::ui::takes::displayName(file);
    if (shown != file.getFileNameWithoutExtension())
        return shown;
    const double seconds = sample != nullptr && sample->sampleRate > 0.0f
        ? static_cast<double>(sample->frames) / static_cast<double>(sample->sampleRate)
        : 0.0;
    return file.getFileNameWithoutExtension() + juce::String(juce::CharPointer_UTF8("  \xc2\xb7  "))
        + diag::fixed(seconds, 2) + " s";
}

void projectWarn(MainComponent& main, const juce::String& title, const juce::String& text)
{
    if (main.dialogs.warn) {
        main.dialogs.warn(title, text);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}

// The project dialogs: `start` is the project's file when it has one; otherwise they start
// where the last one was answered, else in the Music folder (an untitled project is proposed
// there as "Untitled.jorv").
void projectChoose(MainComponent& main, bool save, const juce::String& title, const juce::File& start,
    std::function<void(const juce::File&)> chosen)
{
    jorv::ui::ChooserRequest request;
    request.key = "project";
    request.title = title;
    request.kind = save ? jorv::ui::ChooserRequest::Kind::saveFile : jorv::ui::ChooserRequest::Kind::openFile;
    request.patterns = kProjectPattern;
    request.start = start;
    request.fileName = "Untitled.jorv";
    if (main.dialogs.chooseFile) {
        main.dialogs.chooseFile(save, title, jorv::ui::chooserStart(request), kProjectPattern, std::move(chosen));
        return;
    }
    // One dialog at a time: a new one replaces the earlier.
    main.projectChooser = std::make_unique<jorv::ui::FileChooserBox>(request, &main, std::move(chosen));
}

} // namespace

// ---- Capture and apply ----

std::shared_ptr<const jorv::SampleData> MainComponent::silentSample()
{
    static const std::shared_ptr<const jorv::SampleData> silent = [] {
        auto s = std::make_shared<jorv::SampleData>();
        s->left.assign(64, 0.0f);
        s->right.assign(64, 0.0f);
        s->sampleRate = 48000.0f;
        s->frames = 64;
        return std::shared_ptr<const jorv::SampleData>(std::move(s));
    }();
    return silent;
}

jorv::SessionData MainComponent::captureProject() const
{
    jorv::SessionData s = jorv::captureSession(engine, transport);
    // A tempo asked for takes effect at the next block; the project has it from now on, so
    // a project that was just opened is not unsaved work a block later.
    if (const double pending = transport.pendingBpm.load(); pending > 0.0)
        s.bpm = pending;
    s.master = masterState;
    s.mcp = progression;
    s.root = masterBar->keyRoot;
    s.mode = masterBar->mood;
    s.minor = masterBar->mood == 0;
    s.keyAuto = masterBar->keyAuto->on;
    s.writtenRoot = writtenRoot;
    s.bandGroove = bandGroove;
    const int count = std::min(static_cast<int>(s.players.size()), kPlayers);
    for (int p = 0; p < count; ++p) {
        const auto i = static_cast<std::size_t>(p);
        auto& player = s.players[i];
        const PlayerMirror& m = book.mirrors[i];
        player.samplePath = book.samplePaths[i].toStdString();
        player.notes = book.notes[i];
        player.fill = book.fills[i];
        player.sliceManual = m.sliceManual;
        player.family = book.family[i];
        player.instrument = book.instrument[i];
        // The kit's sounds are the interface's, its levels the engine's.
        player.kit.name = book.kits[i].name;
        player.kit.paths = book.kits[i].paths;
        player.kit.keyed = kitKeyedDucker[i];
        player.loopSeat = m.loopSeat;
        player.loopSeatApplied = m.loopSeatApplied;
        player.writtenOver = m.writtenOver;
        player.roles = book.roles[i];
        player.fillRoles = book.fillRoles[i];
        player.strum = m.strum;
        player.arp = m.arp;
        player.grooveLocked = m.grooveLocked;
        player.cardView = book.viewCodes[i];
        player.deckLaunch = decks->deckSettings[i][0];
        player.deckLoop = decks->deckSettings[i][1];
        player.deckJump = decks->deckSettings[i][2];
        player.keyLink = djKey->linked[i];
        player.keyMaster = m.keyMaster;
        // A key retune waiting for its bar is the band's pitch already.
        if (pendingRetune)
            player.pitchSemitones = (*pendingRetune)[i];
    }
    s.options.current = currentOption;
    s.options.slots = optionSlots;
    if (currentOption >= 0 && currentOption < static_cast<int>(s.options.slots.size())) {
        auto snapshot = std::make_shared<jorv::SessionData>(s);
        snapshot->options = {};
        auto& option = s.options.slots[static_cast<std::size_t>(currentOption)];
        option.session = std::move(snapshot);
        option.state = 2; // built
    }
    return s;
}

jorv::ui::SessionFile::Extras MainComponent::captureExtras() const
{
    jorv::ui::SessionFile::Extras extras;
    if (rig.isPlugin())
        return extras;
    for (int c = 0; c < jorv::Engine::kExtras; ++c)
        if (inputMatrix.channel[static_cast<std::size_t>(jorv::ui::InputMatrix::kPlayerRows + c)])
            extras.emplace_back(c, jorv::capturePlayerState(*engine.extraStates[static_cast<std::size_t>(c)]));
    return extras;
}

juce::String MainComponent::sessionJson() const
{
    const auto extras = captureExtras();
    return jorv::ui::SessionFile::toJson(captureProject(), &sceneGrid, &extras);
}

std::string MainComponent::workJson(jorv::SessionData session) const
{
    work::forgetDerived(session);
    const auto extras = captureExtras();
    return jorv::ui::SessionFile::toJson(session, &sceneGrid, &extras).toStdString();
}

void MainComponent::applyExtras(const jorv::ui::SessionFile::Extras& extras)
{
    if (rig.isPlugin())
        return;
    for (int c = 0; c < jorv::Engine::kExtras; ++c) {
        auto& state = *engine.extraStates[static_cast<std::size_t>(c)];
        const auto it = std::find_if(extras.begin(), extras.end(), [c](const auto& e) { return e.first == c; });
        if (it == extras.end()) {
            // Whether the audio thread has the channel in use is its own to know; a channel
            // the project does not name goes back to its default mix either way.
            engine.resetExtraMix(c);
            continue;
        }
        const jorv::SessionData::Player& p = it->second;
        jorv::applyChannelParams(p, state, true);
        state.pan.set(std::clamp(p.pan, -1.0f, 1.0f));
        state.pan.requestSnap();
        state.mute.set(p.mute);
        state.solo.set(p.solo);
        jorv::applyRack(p.fx, state.rack);
    }
}

void MainComponent::applyProject(const jorv::SessionData& session, const jorv::ui::SessionFile::Extras& extras)
{
    applyExtras(extras);
    // No part carries over from the session before.
    for (auto& m : book.mirrors)
        m.partCarry = 0;
    jorv::applySession(session, engine, transport);

    auto* router = rig.stemRouter();
    const int count = std::min(static_cast<int>(session.players.size()), kPlayers);
    // Each player's working state, kit and sample.
    for (int p = 0; p < count; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const jorv::SessionData::Player& sp = session.players[i];
        auto& state = *engine.players[i];
        PlayerMirror& m = book.mirrors[i];
        book.notes[i] = sp.notes;
        book.fills[i] = sp.fill;
        m.sliceManual = sp.sliceManual;
        m.slicePoints.clear();
        // The rest of the working state starts afresh.
        m.pickedByHand = false;
        m.onsets = {};
        for (auto& list : book.padCrates[i])
            list.clear();
        kitKeyedDucker[i] = sp.playMode == 4 && sp.isSidechainSource && sp.kit.keyed;
        m.loopSeat = sp.loopSeat;
        m.loopSeatApplied = sp.loopSeatApplied;
        m.writtenOver = sp.writtenOver;
        book.roles[i] = sp.roles;
        book.fillRoles[i] = sp.fillRoles;
        m.strum = sp.strum;
        book.viewCodes[i] = sp.cardView;
        djKey->linked[i] = sp.keyLink;
        m.keyMaster = sp.keyMaster;
        m.arp = sp.arp;
        m.grooveLocked = sp.grooveLocked;
        decks->deckSettings[i] = {sp.deckLaunch, sp.deckLoop, sp.deckJump};
        jorv::track::DeckCommand launch;
        launch.kind = jorv::track::DeckCommand::kQuantize;
        launch.quantize = sp.deckLaunch;
        state.deckCommands.push(launch); // skipped when full
        if (sp.arp)
            diag::log("project: strip " + juce::String(p + 1)
                + " ARP shape back: " + juce::String(jorv::ui::arptext::toText(*sp.arp)));
        ++m.partEdits;
        // The kit: its pads decode in the background (the session set its levels already).
        book.kits[i] = sp.kit;
        // Synth presets: a loaded sound that is not the default one counts as chosen.
        {
            jorv::synth::SynthPatch sound = jorv::synth::capturePatch(state);
            sound.poly = false;
            synthChosen[i] = !(sound == jorv::synth::SynthPatch());
            m.modeBeforeSynth = 0;
            m.modeBeforeKit = 0;
        }
        kitMissing[i] = {};
        if (sp.kit.loaded()) {
            setKit(p, sp.kit, false, "opened", -1, false);
        } else {
            ++kitSerial[i]; // a load still decoding for the old session lands no more
            pendingKits[i].reset();
            if (book.kitSets[i] != nullptr) { // nothing of the old kit may go on sounding
                book.kitSets[i] = std::make_shared<jorv::KitSet>();
                if (!state.kit.kitInbox.push(book.kitSets[i]))
                    pendingKits[i] = book.kitSets[i];
            }
        }
        book.family[i] = std::clamp(sp.family, 0, 7);
        book.instrument[i] = sp.instrument >= 0 && sp.instrument <= 17 ? sp.instrument : -1;

        // A path that is not UTF-8 (a NUL written as "\u0000") names no file: cut at its first
        // bad byte it would name another. It shows as missing, its bad bytes as U+FFFD.
        const juce::String path = jorv::ui::pathForLog(sp.samplePath);
        const juce::File file = jorv::ui::outsideFile(sp.samplePath).value_or(juce::File());
        if (path.isEmpty() || !jorv::ui::isRegularFile(file)) {
            book.samples[i].reset();
            // The path stays with the project: a sample on a drive that is not mounted now
            // is still there when the project is saved and opened again later.
            book.samplePaths[i] = path;
            book.sampleNames[i]
                = path.isEmpty() ? juce::String() : "missing: " + path.fromLastOccurrenceOf("/", false, false);
            state.stems.set(sp.stems);
            // Nothing of the previous session may go on sounding here.
            state.samples.push(silentSample());
            continue;
        }
        const auto sample = jorv::loadSample(file);
        book.samples[i] = sample;
        book.samplePaths[i] = file.getFullPathName();
        book.sampleNames[i] = projectSampleName(file, sample.get());
        state.samples.push(sample != nullptr ? sample : silentSample()); // dropped when the ring is full
        if (router != nullptr && sp.stems != 0 && sample != nullptr)
            router->choose(p, state, sample, sp.stems, sp.playMode == 0);
        else
            state.stems.set(sp.stems);
    }

    // The project key, and one key master at most, never linked.
    const int mode = std::clamp(session.mode, 0, 4);
    masterBar->setKeyAndMood(session.root, kMoodWords[mode]);
    bool masterSeen = false;
    for (int p = 0; p < kPlayers; ++p) {
        auto& m = book.mirrors[static_cast<std::size_t>(p)];
        if (!m.keyMaster)
            continue;
        if (masterSeen)
            m.keyMaster = false;
        else
            djKey->linked[static_cast<std::size_t>(p)] = false;
        masterSeen = true;
    }
    if (masterBar->keyAuto->on != session.keyAuto) {
        masterBar->keyAuto->on = session.keyAuto;
        masterBar->keyAuto->syncTooltip();
        masterBar->keyAuto->repaint();
    }
    // The key the parts were written in, the band's groove, the master and its chords.
    writtenRoot = session.writtenRoot < 0 ? masterBar->keyRoot : session.writtenRoot % 12;
    bandGroove = session.bandGroove;
    masterState = session.master;
    progression = session.mcp;
    startMasterAfresh();
    pendingChoice = -1;
    postedRepicks.clear();
    ++mcpGeneration;
    restoreOptions(session.options);
    if (masterState.slot >= 0)
        diag::log("master: player " + juce::String(masterState.slot + 1) + " leads, from the project, "
            + juce::String(static_cast<int>(masterState.corrections.size())) + " corrected");
    diag::log("mcp: from the project, " + juce::String(static_cast<int>(progression.options.size())) + " options, "
        + juce::String(static_cast<int>(progression.track.spans.size())) + " chords, option "
        + juce::String(progression.chosen + 1));
    // Slices, the edit window, the bank's strips and the loop picks follow the new session.
    for (int p = 0; p < kPlayers; ++p)
        refreshSlices(p);
    closeEditWindow();
    bindBank(bank);
    prepareLoopPicks();
    masterFxBar->syncControls();
}

// ---- Sessions replaced, late results ----

void MainComponent::sessionReplaced(const juce::String& reason)
{
    ++buildNumber;
    diag::log("build: session replaced by " + reason + ", now build " + juce::String(buildNumber)
        + " -- anything an older build still sends is dropped");
    songBuild = SongBuild {};
    buildSheet = {};
}

bool MainComponent::landsNow(std::int64_t build, const juce::String& what) const
{
    if (build == buildNumber)
        return true;
    diag::log("build: a late " + what + " from build " + juce::String(build) + " dropped -- the project is build "
        + juce::String(buildNumber) + "'s");
    return false;
}

// ---- Unsaved work ----

void MainComponent::takeStartBaseline()
{
    marks.fresh = workJson(captureProject());
    marks.saved.clear();
    autosave.last = sessionJson();
}

void MainComponent::confirmLoss(work::Door door, std::function<void()> proceed)
{
    const juce::String word = work::doorWord(door);
    if (questionUp) {
        // A close request while another command asks must still end in quitting or in the
        // quit's own question: it waits for that question instead of being dropped.
        if (door == work::Quit && questionDoor != work::Quit && !quitWaiting) {
            diag::log("project: quit waits for the question that is up");
            quitWaiting = std::move(proceed);
            if (!quitWaiting)
                quitWaiting = [] {};
            return;
        }
        diag::log("project: " + word + " ignored, a question is already up");
        return;
    }
    const bool dirty = marks.dirty(workJson(captureProject()));
    diag::log("project: " + word + (dirty ? " -- unsaved work, asking" : " -- nothing to lose"));

    // Quitting keeps recordings nobody saved in the takes folder; the question says where.
    juce::String kept;
    if (door == work::Quit && !rig.isPlugin())
        kept = jorv::ui::bounce::keptNote(
            rig.isMasterRecording(), static_cast<int>(masterTakes.size()), jorv::ui::takesFolderToday());

    const SafeMain safe(this);
    // However the command ends (cancelled, a save that did not happen, or done), a quit that
    // waited for its question is asked next.
    const auto thenQuit = [safe] {
        if (auto* self = safe.getComponent())
            self->askWaitingQuit();
    };
    const auto answered = [safe, thenQuit](work::Answer a) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return false;
        self->questionUp = false;
        diag::log(juce::String("project: answered ") + work::answerWord(a));
        if (a == work::Cancel)
            thenQuit();
        return true;
    };
    if (proceed)
        proceed = [first = std::move(proceed), thenQuit] {
            first();
            thenQuit();
        };
    else
        proceed = thenQuit;
    questionDoor = door;
    if (!dirty && kept.isNotEmpty()) {
        questionUp = true;
        const auto reply = [answered, proceed = std::move(proceed)](work::Answer a) {
            if (answered(a) && a == work::DontSave && proceed)
                proceed();
        };
        if (dialogs.askQuitKeeping)
            dialogs.askQuitKeeping(kept, reply);
        else
            work::askToQuitKeeping(kept, reply);
        return;
    }
    const auto ask = [safe, kept, answered](const work::Question& q, work::AnswerFn reply) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        self->questionUp = true;
        auto onAnswer = [answered, reply = std::move(reply)](work::Answer a) {
            if (answered(a))
                reply(a);
        };
        if (self->dialogs.ask)
            self->dialogs.ask(q, kept, std::move(onAnswer));
        else
            work::askInBox(q, kept, std::move(onAnswer));
    };
    const auto save = [safe, thenQuit](std::function<void(bool)> done) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        self->saveProject([safe, thenQuit, done = std::move(done)](bool saved) {
            done(saved && safe.getComponent() != nullptr);
            if (!saved)
                thenQuit();
        });
    };
    work::confirmLoss(dirty, door, ask, save, std::move(proceed));
}

void MainComponent::askWaitingQuit()
{
    if (!quitWaiting)
        return;
    juce::MessageManager::callAsync([safe = SafeMain(this), quit = std::exchange(quitWaiting, {})] {
        if (auto* self = safe.getComponent())
            self->confirmLoss(work::Quit, quit);
    });
}

// ---- The commands ----

void MainComponent::newProject()
{
    confirmLoss(work::New, [safe = SafeMain(this)] {
        if (auto* self = safe.getComponent())
            self->startFreshProject();
    });
}

void MainComponent::loadProject()
{
    projectChoose(*this, false, "Open project", {}, [safe = SafeMain(this)](const juce::File& file) {
        auto* self = safe.getComponent();
        if (self != nullptr && file.existsAsFile())
            self->openProject(file, true);
    });
}

void MainComponent::openProject(const juce::File& file, bool asOpen)
{
    confirmLoss(work::Open, [safe = SafeMain(this), file, asOpen] {
        if (auto* self = safe.getComponent())
            self->replaceWithFile(file, asOpen);
    });
}

void MainComponent::saveProject(std::function<void(bool)> done)
{
    if (projectFile.getFullPathName().isEmpty()) {
        saveProjectAs(std::move(done));
        return;
    }
    writeProject(projectFile, std::move(done));
}

void MainComponent::saveProjectAs(std::function<void(bool)> done)
{
    projectChoose(*this, true, "Save project", projectFile, [safe = SafeMain(this), done](const juce::File& chosen) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        if (chosen == juce::File()) {
            if (done)
                done(false);
            return;
        }
        // A name typed without an extension still becomes a project the open dialog shows.
        const juce::File file = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension("jorv") : chosen;
        self->writeProject(file, done);
    });
}

void MainComponent::writeProject(const juce::File& file, std::function<void(bool)> done)
{
    const jorv::SessionData session = captureProject();
    const auto extras = captureExtras();
    juce::String error;
    const bool ok = jorv::ui::SessionFile::save(file, session, error, true, &sceneGrid, &extras);
    if (ok) {
        projectFile = file;
        noteRecentProject(file);
        marks.saved = workJson(session);
        // A take that could not be written has no file: the project cannot hold it.
        int unsaved = -1;
        for (int p = 0; p < kPlayers && unsaved < 0; ++p)
            if (book.samples[static_cast<std::size_t>(p)] != nullptr
                && book.samplePaths[static_cast<std::size_t>(p)].isEmpty())
                unsaved = p;
        if (unsaved >= 0) {
            const juce::String why = "player " + juce::String(unsaved + 1) + "'s take has no file and is not in it";
            setStatus("saved " + file.getFileName() + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + why,
                theme::amber);
            diag::log("project: " + why);
        } else {
            setStatus("saved " + file.getFileName(), theme::green);
        }
        diag::log("project: saved " + file.getFileName());
    } else {
        projectWarn(*this, "Could not save", error);
    }
    if (done)
        done(ok);
}

bool MainComponent::replaceWithFile(const juce::File& file, bool asOpen)
{
    jorv::SessionData session;
    jorv::ui::SessionFile::Extras extras;
    juce::String message;
    scenesPanel->commitRename(); // an open name editor writes into the grid it was opened on
    if (!jorv::ui::SessionFile::load(file, session, message, &sceneGrid, &extras)) {
        projectWarn(*this, "Could not open", message);
        return false;
    }
    sessionReplaced(asOpen ? "OPEN" : "RESTORE");
    applyProject(session, extras);

    // What referred to the old grid and the old build.
    scenesForNewGrid();
    songBuild = SongBuild {};
    resized();

    if (asOpen)
        marks.saved = workJson(captureProject());
    else
        marks.saved.clear();
    diag::log("project: opened " + file.getFileName());
    if (asOpen) {
        noteRecentProject(file);
        projectFile = file;
    }
    return true;
}

void MainComponent::startFreshProject()
{
    diag::log("project: new");
    sessionReplaced("NEW");
    if (transport.playing.load())
        diag::log("transport: stopped by NEW PROJECT");
    transport.setPlaying(false);
    closeEditWindow();

    const auto silent = silentSample();
    for (int p = 0; p < kPlayers; ++p) {
        auto& state = *engine.players[static_cast<std::size_t>(p)];
        state.samples.push(silent); // skipped when full
        state.stems.set(0);
        book.crates[static_cast<std::size_t>(p)].clear();
        book.pickIndex[static_cast<std::size_t>(p)] = 0;
        crateIndex[static_cast<std::size_t>(p)] = 0;
    }
    scenesPanel->commitRename(); // an open name editor writes into the grid it was opened on
    sceneGrid = jorv::SceneGrid {};
    applyProject(projectDefaultSession(), {});
    masterFxBar->startFresh();

    scenesForNewGrid();
    songBuild = SongBuild {};

    masterBar->promptBar->setText({});
    setStatus("new project", theme::green);
    resized();
    marks.fresh = workJson(captureProject());
    marks.saved.clear();
    autosave.last = sessionJson();
    projectFile = juce::File();
}

// ---- Recent projects, status, autosave ----

void MainComponent::noteRecentProject(const juce::File& file)
{
    jorv::ui::noteRecentProject(file);
}

void MainComponent::setStatus(const juce::String& text, juce::Colour colour)
{
    masterBar->showStatus(text, colour);
}

void MainComponent::maybeAutosave()
{
    if (rig.isPlugin())
        return;
    const jorv::SessionData session = captureProject();
    const auto extras = captureExtras();
    const juce::String json = jorv::ui::SessionFile::toJson(session, &sceneGrid, &extras);
    if (json == autosave.last)
        return;
    autosave.offer(json, workJson(session) == marks.fresh);
}
