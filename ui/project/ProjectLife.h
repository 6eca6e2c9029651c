// The project's life: new, open, save and save as, the question before unsaved work is lost
// (and the quit that waits for another command's question), replacing the live session with a
// project file, capturing the live program into a project and applying one back, the build
// number that keeps late results out of a replaced session, the start baseline of the
// unsaved-work check, the recent projects and the autosave writer.
//
// The window, the application menu, the keyboard and the start-up hooks call it. It owns the
// project's file and work marks, the question state and the autosave; it reads and writes the
// players' copies in the PlayerBook the window lends it and the engine through the rig. What
// the rest of the interface keeps of a project (the master section, its chords and options,
// decks and DJ keys, kits and synth presets, the scene panel and the build under way) and
// what it shows (the prompt line, the dialogs) goes through ProjectLifeHost, which the window
// implements (MainComponent::ProjectLink, ui/hub/MainComponent_Project.cpp) and tests replace
// (ui/project/tests/ProjectRig.h).
//
// Message thread only. A project applied to the engine goes through the engine's own session
// code, its samples through the players' rings.
#pragma once

#include "app/FileChoosers.h"
#include "app/Rig.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "services/players/PlayerBook.h"
#include "services/project/Autosave.h"
#include "services/project/SessionFile.h"
#include "services/project/Work.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jorv::ui {

// The rest of the interface, as the project's life sees it.
class ProjectLifeHost {
public:
    virtual ~ProjectLifeHost() = default;

    // ---- Capturing and applying what the window keeps ----
    // Adds to a captured session what the rest of the interface keeps: the master section,
    // its chords and the song options (captured last, over everything else), the key on the
    // master bar, the band's groove, and per player its kit's ducker key, deck settings, DJ
    // key link and a key retune waiting for its bar.
    virtual void captureWindowState(SessionData& session) const = 0;
    // One project player, after its part and kit record are in the book: its ducker key, DJ
    // key link, deck settings, synth preset and kit take it.
    virtual void takeProjectPlayer(int player, const SessionData::Player& part) = 0;
    // A key master player is never linked to the key.
    virtual void unlinkKey(int player) = 0;
    // After the players: the key, the master section, its chords and options take the
    // project; the slices, the edit window, the bank's strips and the loop picks follow it.
    virtual void finishProject(const SessionData& session) = 0;

    // ---- A session replaced ----
    // The session was replaced (by OPEN, RESTORE or NEW): the build under way is forgotten
    // and whatever it still sends is dropped.
    virtual void sessionReplaced(const juce::String& reason) = 0;
    // An open name editor of the scenes panel writes into the grid it was opened on.
    virtual void commitRename() = 0;
    // Nothing of the old grid is pending, the build's song is forgotten.
    virtual void newGrid() = 0;
    virtual void closeEditWindow() = 0;
    // The create flow's walk through a player's crate starts over.
    virtual void forgetCrateWalk(int player) = 0;
    // The master effects start from their defaults.
    virtual void masterStartsFresh() = 0;
    virtual void clearPrompt() = 0;
    virtual void relayout() = 0;
    // The prompt line's status.
    virtual void setStatus(const juce::String& text, juce::Colour colour) = 0;
    // Finished master recordings nobody has saved yet.
    virtual int masterTakesWaiting() const = 0;

    // ---- Dialogs ----
    virtual void warn(const juce::String& title, const juce::String& text) = 0;
    virtual void ask(const work::Question& question, const juce::String& extra, work::AnswerFn reply) = 0;
    virtual void askQuitKeeping(const juce::String& note, work::AnswerFn reply) = 0;
    // A file dialog for `request`, opening at `start` (none: where the request says); the
    // chosen file, or an empty one when cancelled. A new dialog replaces the one still open.
    virtual void chooseFile(
        const ChooserRequest& request, std::optional<juce::File> start, std::function<void(const juce::File&)> chosen)
        = 0;
};

class ProjectLife {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;

    ProjectLife(Rig& rig, SceneGrid& grid, PlayerBook& book, ProjectLifeHost& host);
    ProjectLife(const ProjectLife&) = delete;
    ProjectLife& operator=(const ProjectLife&) = delete;

    // ---- The commands ----
    void newProject();
    // The open dialog, then openProject.
    void loadProject();
    void openProject(const juce::File& file, bool asOpen);
    // Saves to the project's file, or asks for one; `done` tells whether it was written.
    void saveProject(std::function<void(bool)> done);
    void saveProjectAs(std::function<void(bool)> done);
    void writeProject(const juce::File& file, std::function<void(bool)> done);
    // Loads a project over the session (asOpen false: a restore, counting as unsaved work);
    // false when the file could not be read (the session is then unchanged).
    bool replaceWithFile(const juce::File& file, bool asOpen);
    void startFreshProject();

    // ---- Unsaved work ----
    // Runs `proceed` once nothing can be lost any more: at once, or after the question is
    // answered and a save (when asked for) was written.
    void confirmLoss(work::Door door, std::function<void()> proceed);
    // Asks the quit that waited for another command's loss question, on the next message.
    void askWaitingQuit();
    // The clean-state baseline of the unsaved-work check, taken right after bank A is bound
    // and before the start-up hooks.
    void takeStartBaseline();
    // The autosave period's write: only changed work that is not the untouched session.
    void maybeAutosave();

    // ---- Capture and apply ----
    SessionData captureProject() const;
    SessionFile::Extras captureExtras() const;
    juce::String sessionJson() const;
    // The project's work text: its JSON without the progression candidates it computed.
    std::string workJson(SessionData session) const;
    void applyProject(const SessionData& session, const SessionFile::Extras& extras);
    void applyExtras(const SessionFile::Extras& extras);
    // One silent sample of 64 frames, shared by every player of a new project.
    static std::shared_ptr<const SampleData> silentSample();


    // ---- State (read by the window and the tests) ----
    juce::File projectFile;
    work::Marks marks; // the untouched and the saved work texts
    recovery::Autosave autosave; // and the project text it last wrote

private:
    void choose(
        bool save, const juce::String& title, const juce::File& start, std::function<void(const juce::File&)> chosen);
    void applyPlayer(int player, const SessionData::Player& part);

    Rig& rig;
    Engine& engine;
    Transport& transport;
    SceneGrid& grid;
    PlayerBook& book;
    ProjectLifeHost& host;
    bool questionUp = false; // the loss question is on screen
    int questionDoor = 0; // the command whose loss question is up (a work::Door)
    // A quit asked for while another command's loss question is up: asked again once that
    // question is answered and its command is done (a close request is never dropped).
    std::function<void()> quitWaiting;
    // Callbacks posted for later hold it weakly: once this is gone they do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
