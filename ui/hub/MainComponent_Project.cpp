// The window's side of the project's life (ui/project/ProjectLife): what the rest of the
// window keeps of a project (the master section, its chords and options, the key, decks and
// DJ keys, kits and synth presets) captured and applied, the scene panel and the build under
// way reset for a new session, and the window's dialogs (the project's, and the name and
// replace boxes that saving a kit or a synth preset asks through), scripted by tests or the
// framework's own.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "services/ai/ArpText.h"
#include "services/project/FileKinds.h"
#include "services/project/RecentProjects.h"
#include "services/project/SampleLoad.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/project/MasterExport.h"
#include "ui/project/Takes.h"
#include "ui/project/WorkBox.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/PresetBoxes.h"

#include <algorithm>

namespace diag = jorv::ui::diag;
namespace work = jorv::ui::work;

namespace {

constexpr const char* kMoodWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};

} // namespace

struct MainComponent::ProjectLink final : jorv::ui::ProjectLifeHost {
    explicit ProjectLink(MainComponent& m)
        : main(m)
    {
    }

    void captureWindowState(jorv::SessionData& s) const override
    {
        main.masterSection->captureInto(s);
        s.root = main.masterBar->keyRoot;
        s.mode = main.masterBar->mood;
        s.minor = main.masterBar->mood == 0;
        s.keyAuto = main.masterBar->keyAuto->on;
        s.writtenRoot = main.writtenRoot;
        const int count = std::min(static_cast<int>(s.players.size()), kPlayers);
        for (int p = 0; p < count; ++p) {
            const auto i = static_cast<std::size_t>(p);
            auto& player = s.players[i];
            player.kit.keyed = main.playerKits->keyedDucker[i];
            player.deckLaunch = main.decks->deckSettings[i][0];
            player.deckLoop = main.decks->deckSettings[i][1];
            player.deckJump = main.decks->deckSettings[i][2];
            player.keyLink = main.djKey->linked[i];
        }
        main.create->options.captureInto(s); // last: the option that plays keeps a copy of the rest
    }

    void takeProjectPlayer(int p, const jorv::SessionData::Player& sp) override
    {
        const auto i = static_cast<std::size_t>(p);
        auto& state = *main.engine.players[i];
        main.playerKits->keyedDucker[i] = sp.playMode == 4 && sp.isSidechainSource && sp.kit.keyed;
        main.djKey->linked[i] = sp.keyLink;
        main.decks->deckSettings[i] = {sp.deckLaunch, sp.deckLoop, sp.deckJump};
        jorv::track::DeckCommand launch;
        launch.kind = jorv::track::DeckCommand::kQuantize;
        launch.quantize = sp.deckLaunch;
        state.deckCommands.push(launch); // skipped when full
        if (sp.arp)
            diag::log("project: strip " + juce::String(p + 1)
                + " ARP shape back: " + juce::String(jorv::ui::arptext::toText(*sp.arp)));
        main.playerSynths->soundOpened(p);
        main.playerKits->openKit(p, sp.kit);
    }

    void unlinkKey(int p) override { main.djKey->linked[static_cast<std::size_t>(p)] = false; }

    void finishProject(const jorv::SessionData& session) override
    {
        auto& bar = *main.masterBar;
        const int mode = std::clamp(session.mode, 0, 4);
        bar.setKeyAndMood(session.root, kMoodWords[mode]);
        if (bar.keyAuto->on != session.keyAuto) {
            bar.keyAuto->on = session.keyAuto;
            bar.keyAuto->syncTooltip();
            bar.keyAuto->repaint();
        }
        // The key the parts were written in, the band's groove, the master and its chords.
        main.writtenRoot = session.writtenRoot < 0 ? bar.keyRoot : session.writtenRoot % 12;
        main.masterSection->takeProject(session);
        main.create->options.restoreOptions(session.options);
        // Slices, the edit window, the bank's strips and the loop picks follow the new session.
        for (int p = 0; p < kPlayers; ++p)
            main.playerLoads->refreshSlices(p);
        main.closeEditWindow();
        main.bindBank(main.bank);
        main.masterSection->mcp.prepareLoopPicks();
        main.masterFxBar->syncControls();
    }

    void sessionReplaced(const juce::String& reason) override { main.create->build.sessionReplaced(reason); }
    void commitRename() override { main.scenesPanel->commitRename(); }
    void newGrid() override
    {
        main.scenesForNewGrid();
        main.create->build.song = {};
    }
    void closeEditWindow() override { main.closeEditWindow(); }
    void forgetCrateWalk(int p) override { main.create->picks.crateIndex[static_cast<std::size_t>(p)] = 0; }
    void masterStartsFresh() override { main.masterFxBar->startFresh(); }
    void clearPrompt() override { main.masterBar->promptBar->setText({}); }
    void relayout() override { main.resized(); }
    void setStatus(const juce::String& text, juce::Colour colour) override { main.setStatus(text, colour); }
    int masterTakesWaiting() const override { return static_cast<int>(main.takeFlow->masterTakes.size()); }

    void warn(const juce::String& title, const juce::String& text) override { main.warn(title, text); }
    void ask(const work::Question& q, const juce::String& extra, work::AnswerFn reply) override
    {
        if (main.dialogs.ask)
            main.dialogs.ask(q, extra, std::move(reply));
        else
            work::askInBox(q, extra, std::move(reply));
    }
    void askQuitKeeping(const juce::String& note, work::AnswerFn reply) override
    {
        if (main.dialogs.askQuitKeeping)
            main.dialogs.askQuitKeeping(note, std::move(reply));
        else
            work::askToQuitKeeping(note, std::move(reply));
    }
    void chooseFile(const jorv::ui::ChooserRequest& request, std::optional<juce::File> start,
        std::function<void(const juce::File&)> chosen) override
    {
        main.chooseFile(chooser, request, start, std::move(chosen));
    }

    MainComponent& main;
    std::unique_ptr<jorv::ui::FileChooserBox> chooser; // one dialog at a time
};

// ---- The project dialogs, status and warnings ----

void MainComponent::setStatus(const juce::String& text, juce::Colour colour)
{
    masterBar->showStatus(text, colour);
}

void MainComponent::warn(const juce::String& title, const juce::String& text)
{
    if (dialogs.warn) {
        dialogs.warn(title, text);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}

void MainComponent::askSaveName(const juce::String& title, const juce::String& message, const juce::String& initial,
    std::function<void(std::optional<juce::String>)> answer)
{
    if (dialogs.askSaveName)
        dialogs.askSaveName(title, message, initial, std::move(answer));
    else
        jorv::ui::presetbox::askName(title, message, initial, std::move(answer));
}

void MainComponent::askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer)
{
    if (dialogs.askReplace)
        dialogs.askReplace(title, message, std::move(answer));
    else
        jorv::ui::presetbox::askReplace(title, message, std::move(answer));
}

void MainComponent::chooseFile(std::unique_ptr<jorv::ui::FileChooserBox>& box, const jorv::ui::ChooserRequest& request,
    std::optional<juce::File> start, std::function<void(const juce::File&)> chosen)
{
    if (dialogs.chooseFile) {
        dialogs.chooseFile(request.kind == jorv::ui::ChooserRequest::Kind::saveFile, request.title,
            start ? *start : jorv::ui::chooserStart(request), request.patterns, std::move(chosen));
        return;
    }
    // One dialog at a time: a new one replaces the earlier.
    box = std::make_unique<jorv::ui::FileChooserBox>(request, this, std::move(chosen));
}

// ---- The project's life ----

void MainComponent::buildProjectLife()
{
    projectLink = std::make_unique<ProjectLink>(*this);
    project = std::make_unique<jorv::ui::ProjectLife>(rig, sceneGrid, book, *projectLink);
}
