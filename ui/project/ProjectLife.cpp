#include "ui/project/ProjectLife.h"

#include "app/Diagnostics.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/library/Instruments.h"
#include "jorv/stems/StemRouter.h"
#include "services/project/FileKinds.h"
#include "services/project/RecentProjects.h"
#include "services/project/SampleLoad.h"
#include "ui/project/MasterExport.h"
#include "ui/project/Takes.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>

namespace jorv::ui {

namespace {

constexpr const char* kProjectPattern = "*.jorv";

// The project of a new session: 24 default players whose family and instrument follow the
// strip position, the same in each bank.
SessionData projectDefaultSession()
{
    SessionData session;
    session.players.assign(static_cast<std::size_t>(SessionData::kPlayerSlots), SessionData::Player {});
    for (int p = 0; p < SessionData::kPlayerSlots; ++p) {
        auto& player = session.players[static_cast<std::size_t>(p)];
        player.family = p % 8;
        player.instrument = library::kFamilies[static_cast<std::size_t>(p % 8)].defaultInstrument;
    }
    return session;
}

// What a project player's sample is called on its strip: a take by its time, anything else
// by its name and length.
juce::String projectSampleName(const juce::File& file, const SampleData* sample)
{
    const juce::String shown = takes::displayName(file);
    if (shown != file.getFileNameWithoutExtension())
        return shown;
    const double seconds = sample != nullptr && sample->sampleRate > 0.0f
        ? static_cast<double>(sample->frames) / static_cast<double>(sample->sampleRate)
        : 0.0;
    return file.getFileNameWithoutExtension() + juce::String(juce::CharPointer_UTF8("  \xc2\xb7  "))
        + diag::fixed(seconds, 2) + " s";
}

} // namespace

ProjectLife::ProjectLife(Rig& r, SceneGrid& g, PlayerBook& b, ProjectLifeHost& h)
    : rig(r)
    , engine(r.engine)
    , transport(r.transport)
    , grid(g)
    , book(b)
    , host(h)
{
}

// The project dialogs: `start` is the project's file when it has one; otherwise they start
// where the last one was answered, else in the Music folder (an untitled project is proposed
// there as "Untitled.jorv").
void ProjectLife::choose(
    bool save, const juce::String& title, const juce::File& start, std::function<void(const juce::File&)> chosen)
{
    ChooserRequest request;
    request.key = "project";
    request.title = title;
    request.kind = save ? ChooserRequest::Kind::saveFile : ChooserRequest::Kind::openFile;
    request.patterns = kProjectPattern;
    request.start = start;
    request.fileName = "Untitled.jorv";
    host.chooseFile(request, std::nullopt, std::move(chosen));
}

// ---- Capture and apply ----

std::shared_ptr<const SampleData> ProjectLife::silentSample()
{
    static const std::shared_ptr<const SampleData> silent = [] {
        auto s = std::make_shared<SampleData>();
        s->left.assign(64, 0.0f);
        s->right.assign(64, 0.0f);
        s->sampleRate = 48000.0f;
        s->frames = 64;
        return std::shared_ptr<const SampleData>(std::move(s));
    }();
    return silent;
}

SessionData ProjectLife::captureProject() const
{
    SessionData s = captureSession(engine, transport);
    // A tempo asked for takes effect at the next block; the project has it from now on, so
    // a project that was just opened is not unsaved work a block later.
    if (const double pending = transport.pendingBpm.load(); pending > 0.0)
        s.bpm = pending;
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
        player.loopSeat = m.loopSeat;
        player.loopSeatApplied = m.loopSeatApplied;
        player.writtenOver = m.writtenOver;
        player.roles = book.roles[i];
        player.fillRoles = book.fillRoles[i];
        player.strum = m.strum;
        player.arp = m.arp;
        player.grooveLocked = m.grooveLocked;
        player.cardView = book.viewCodes[i];
        player.keyMaster = m.keyMaster;
    }
    host.captureWindowState(s);
    return s;
}

SessionFile::Extras ProjectLife::captureExtras() const
{
    SessionFile::Extras extras;
    if (rig.isPlugin())
        return extras;
    for (int c = 0; c < Engine::kExtras; ++c)
        if (rig.inputMatrix.channel[static_cast<std::size_t>(InputMatrix::kPlayerRows + c)])
            extras.emplace_back(c, capturePlayerState(*engine.extraStates[static_cast<std::size_t>(c)]));
    return extras;
}

juce::String ProjectLife::sessionJson() const
{
    const auto extras = captureExtras();
    return SessionFile::toJson(captureProject(), &grid, &extras);
}

std::string ProjectLife::workJson(SessionData session) const
{
    work::forgetDerived(session);
    const auto extras = captureExtras();
    return SessionFile::toJson(session, &grid, &extras).toStdString();
}

void ProjectLife::applyExtras(const SessionFile::Extras& extras)
{
    if (rig.isPlugin())
        return;
    for (int c = 0; c < Engine::kExtras; ++c) {
        auto& state = *engine.extraStates[static_cast<std::size_t>(c)];
        const auto it = std::find_if(extras.begin(), extras.end(), [c](const auto& e) { return e.first == c; });
        if (it == extras.end()) {
            // Whether the audio thread has the channel in use is its own to know; a channel
            // the project does not name goes back to its default mix either way.
            engine.resetExtraMix(c);
            continue;
        }
        const SessionData::Player& p = it->second;
        applyChannelParams(p, state, true);
        state.pan.set(std::clamp(p.pan, -1.0f, 1.0f));
        state.pan.requestSnap();
        state.mute.set(p.mute);
        state.solo.set(p.solo);
        applyRack(p.fx, state.rack);
    }
}

void ProjectLife::applyProject(const SessionData& session, const SessionFile::Extras& extras)
{
    applyExtras(extras);
    // No part carries over from the session before.
    for (auto& m : book.mirrors)
        m.partCarry = 0;
    applySession(session, engine, transport);

    const int count = std::min(static_cast<int>(session.players.size()), kPlayers);
    for (int p = 0; p < count; ++p)
        applyPlayer(p, session.players[static_cast<std::size_t>(p)]);

    // One key master at most, never linked.
    bool masterSeen = false;
    for (int p = 0; p < kPlayers; ++p) {
        auto& m = book.mirrors[static_cast<std::size_t>(p)];
        if (!m.keyMaster)
            continue;
        if (masterSeen)
            m.keyMaster = false;
        else
            host.unlinkKey(p);
        masterSeen = true;
    }
    host.finishProject(session);
}

// Each player's working state, kit and sample.
void ProjectLife::applyPlayer(int p, const SessionData::Player& sp)
{
    const auto i = static_cast<std::size_t>(p);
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
    m.loopSeat = sp.loopSeat;
    m.loopSeatApplied = sp.loopSeatApplied;
    m.writtenOver = sp.writtenOver;
    book.roles[i] = sp.roles;
    book.fillRoles[i] = sp.fillRoles;
    m.strum = sp.strum;
    book.viewCodes[i] = sp.cardView;
    m.keyMaster = sp.keyMaster;
    m.arp = sp.arp;
    m.grooveLocked = sp.grooveLocked;
    ++m.partEdits;
    // The kit: its pads decode in the background (the session set its levels already).
    book.kits[i] = sp.kit;
    m.modeBeforeSynth = 0;
    m.modeBeforeKit = 0;
    host.takeProjectPlayer(p, sp);
    book.family[i] = std::clamp(sp.family, 0, 7);
    book.instrument[i] = sp.instrument >= 0 && sp.instrument <= 17 ? sp.instrument : -1;

    // A path that is not UTF-8 (a NUL written as "\u0000") names no file: cut at its first
    // bad byte it would name another. It shows as missing, its bad bytes as U+FFFD.
    const juce::String path = pathForLog(sp.samplePath);
    const juce::File file = outsideFile(sp.samplePath).value_or(juce::File());
    if (path.isEmpty() || !isRegularFile(file)) {
        book.samples[i].reset();
        // The path stays with the project: a sample on a drive that is not mounted now
        // is still there when the project is saved and opened again later.
        book.samplePaths[i] = path;
        book.sampleNames[i]
            = path.isEmpty() ? juce::String() : "missing: " + path.fromLastOccurrenceOf("/", false, false);
        state.stems.set(sp.stems);
        // Nothing of the previous session may go on sounding here.
        state.samples.push(silentSample());
        return;
    }
    const auto sample = loadSample(file);
    book.samples[i] = sample;
    book.samplePaths[i] = file.getFullPathName();
    book.sampleNames[i] = projectSampleName(file, sample.get());
    state.samples.push(sample != nullptr ? sample : silentSample()); // dropped when the ring is full
    if (auto* router = rig.stemRouter(); router != nullptr && sp.stems != 0 && sample != nullptr)
        router->choose(p, state, sample, sp.stems, sp.playMode == 0);
    else
        state.stems.set(sp.stems);
}

// ---- Sessions replaced, late results ----

void ProjectLife::sessionReplaced(const juce::String& reason)
{
    ++buildNumber;
    diag::log("build: session replaced by " + reason + ", now build " + juce::String(buildNumber)
        + " -- anything an older build still sends is dropped");
    host.forgetBuild();
}

bool ProjectLife::landsNow(std::int64_t build, const juce::String& what) const
{
    if (build == buildNumber)
        return true;
    diag::log("build: a late " + what + " from build " + juce::String(build) + " dropped -- the project is build "
        + juce::String(buildNumber) + "'s");
    return false;
}

// ---- Unsaved work ----

void ProjectLife::takeStartBaseline()
{
    marks.fresh = workJson(captureProject());
    marks.saved.clear();
    autosave.last = sessionJson();
}

void ProjectLife::confirmLoss(work::Door door, std::function<void()> proceed)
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
        kept = bounce::keptNote(rig.isMasterRecording(), host.masterTakesWaiting(), takesFolderToday());

    const std::weak_ptr<bool> token = alive;
    // However the command ends (cancelled, a save that did not happen, or done), a quit that
    // waited for its question is asked next.
    const auto thenQuit = [this, token] {
        if (!token.expired())
            askWaitingQuit();
    };
    const auto answered = [this, token, thenQuit](work::Answer a) {
        if (token.expired())
            return false;
        questionUp = false;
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
        host.askQuitKeeping(kept, [answered, proceed = std::move(proceed)](work::Answer a) {
            if (answered(a) && a == work::DontSave && proceed)
                proceed();
        });
        return;
    }
    const auto ask = [this, token, kept, answered](const work::Question& q, work::AnswerFn reply) {
        if (token.expired())
            return;
        questionUp = true;
        host.ask(q, kept, [answered, reply = std::move(reply)](work::Answer a) {
            if (answered(a))
                reply(a);
        });
    };
    const auto save = [this, token, thenQuit](std::function<void(bool)> done) {
        if (token.expired())
            return;
        saveProject([token, thenQuit, done = std::move(done)](bool saved) {
            done(saved && !token.expired());
            if (!saved)
                thenQuit();
        });
    };
    work::confirmLoss(dirty, door, ask, save, std::move(proceed));
}

void ProjectLife::askWaitingQuit()
{
    if (!quitWaiting)
        return;
    juce::MessageManager::callAsync([this, token = std::weak_ptr<bool>(alive), quit = std::exchange(quitWaiting, {})] {
        if (!token.expired())
            confirmLoss(work::Quit, quit);
    });
}

void ProjectLife::maybeAutosave()
{
    if (rig.isPlugin())
        return;
    const SessionData session = captureProject();
    const auto extras = captureExtras();
    const juce::String json = SessionFile::toJson(session, &grid, &extras);
    if (json == autosave.last)
        return;
    autosave.offer(json, workJson(session) == marks.fresh);
}

// ---- The commands ----

void ProjectLife::newProject()
{
    confirmLoss(work::New, [this, token = std::weak_ptr<bool>(alive)] {
        if (!token.expired())
            startFreshProject();
    });
}

void ProjectLife::loadProject()
{
    choose(false, "Open project", {}, [this, token = std::weak_ptr<bool>(alive)](const juce::File& file) {
        if (!token.expired() && file.existsAsFile())
            openProject(file, true);
    });
}

void ProjectLife::openProject(const juce::File& file, bool asOpen)
{
    confirmLoss(work::Open, [this, token = std::weak_ptr<bool>(alive), file, asOpen] {
        if (!token.expired())
            replaceWithFile(file, asOpen);
    });
}

void ProjectLife::saveProject(std::function<void(bool)> done)
{
    if (projectFile.getFullPathName().isEmpty()) {
        saveProjectAs(std::move(done));
        return;
    }
    writeProject(projectFile, std::move(done));
}

void ProjectLife::saveProjectAs(std::function<void(bool)> done)
{
    choose(
        true, "Save project", projectFile, [this, token = std::weak_ptr<bool>(alive), done](const juce::File& chosen) {
            if (token.expired())
                return;
            if (chosen == juce::File()) {
                if (done)
                    done(false);
                return;
            }
            // A name typed without an extension still becomes a project the open dialog shows.
            const juce::File file = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension("jorv") : chosen;
            writeProject(file, done);
        });
}

void ProjectLife::writeProject(const juce::File& file, std::function<void(bool)> done)
{
    const SessionData session = captureProject();
    const auto extras = captureExtras();
    juce::String error;
    const bool ok = SessionFile::save(file, session, error, true, &grid, &extras);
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
            host.setStatus("saved " + file.getFileName() + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + why,
                theme::amber);
            diag::log("project: " + why);
        } else {
            host.setStatus("saved " + file.getFileName(), theme::green);
        }
        diag::log("project: saved " + file.getFileName());
    } else {
        host.warn("Could not save", error);
    }
    if (done)
        done(ok);
}

bool ProjectLife::replaceWithFile(const juce::File& file, bool asOpen)
{
    SessionData session;
    SessionFile::Extras extras;
    juce::String message;
    host.commitRename();
    if (!SessionFile::load(file, session, message, &grid, &extras)) {
        host.warn("Could not open", message);
        return false;
    }
    sessionReplaced(asOpen ? "OPEN" : "RESTORE");
    applyProject(session, extras);

    // What referred to the old grid and the old build.
    host.newGrid();
    host.relayout();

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

void ProjectLife::startFreshProject()
{
    diag::log("project: new");
    sessionReplaced("NEW");
    if (transport.playing.load())
        diag::log("transport: stopped by NEW PROJECT");
    transport.setPlaying(false);
    host.closeEditWindow();

    const auto silent = silentSample();
    for (int p = 0; p < kPlayers; ++p) {
        auto& state = *engine.players[static_cast<std::size_t>(p)];
        state.samples.push(silent); // skipped when full
        state.stems.set(0);
        book.crates[static_cast<std::size_t>(p)].clear();
        book.pickIndex[static_cast<std::size_t>(p)] = 0;
        host.forgetCrateWalk(p);
    }
    host.commitRename();
    grid = SceneGrid {};
    applyProject(projectDefaultSession(), {});
    host.masterStartsFresh();

    host.newGrid();

    host.clearPrompt();
    host.setStatus("new project", theme::green);
    host.relayout();
    marks.fresh = workJson(captureProject());
    marks.saved.clear();
    autosave.last = sessionJson();
    projectFile = juce::File();
}

} // namespace jorv::ui
