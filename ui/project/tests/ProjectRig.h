// The project's life, the player loads and the recording without a window: the rig with no
// device whose master recording answers the test, the players' book, and recording stand-ins
// for the rest of the interface whose dialogs answer as the test scripts them. The three
// controllers are wired to each other as the main window wires them, and the unsaved-work
// baseline is taken as the window takes it once it is built.
#pragma once

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "services/project/tests/ToneFiles.h"
#include "tests/support/DeviceFreeRig.h"
#include "tests/support/MessageLoop.h"
#include "ui/project/PlayerLoads.h"
#include "ui/project/ProjectLife.h"
#include "ui/project/TakeFlow.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jorv::ui::test {

// The dialogs, scripted: each records what it was asked and answers as the test says.
struct ScriptedDialogs {
    std::vector<juce::String> warnings; // "title: text"
    std::optional<work::Answer> answer = work::Cancel; // none: the question stays up
    int asked = 0;
    juce::String askedExtra;
    // The question's own asker; set, it takes the place of `answer`.
    std::function<void(const work::Question&, work::AnswerFn)> ask;
    juce::File chooseResult;
    std::vector<juce::File> chooserStarts;
    std::vector<juce::String> chooserTitles;
    std::vector<bool> chooserSaves; // a save dialog (true) or an open one
    std::vector<bool> discardAnswers; // popped front first; none left: the question stays up
    int discardsAsked = 0;

    void warn(const juce::String& title, const juce::String& text) { warnings.push_back(title + ": " + text); }
    void question(const work::Question& q, const juce::String& extra, work::AnswerFn reply)
    {
        ++asked;
        askedExtra = extra;
        if (ask)
            ask(q, std::move(reply));
        else if (answer)
            reply(*answer);
    }
    void keeping(const juce::String& note, work::AnswerFn reply)
    {
        ++asked;
        askedExtra = note;
        if (answer)
            reply(*answer);
    }
    // The window's scripted file dialog.
    void choose(
        bool save, const juce::String& title, const juce::File& start, std::function<void(const juce::File&)> chosen)
    {
        chooserStarts.push_back(start);
        chooserTitles.push_back(title);
        chooserSaves.push_back(save);
        chosen(chooseResult);
    }
    // A flow's dialog, opening where the window's scripted one opens it: at `start`, else
    // where the request says.
    void chooseFile(
        const ChooserRequest& request, std::optional<juce::File> start, std::function<void(const juce::File&)> chosen)
    {
        choose(request.kind == ChooserRequest::Kind::saveFile, request.title, start ? *start : chooserStart(request),
            std::move(chosen));
    }
    void askDiscard(std::function<void(bool)> reply)
    {
        ++discardsAsked;
        if (discardAnswers.empty())
            return;
        const bool discard = discardAnswers.front();
        discardAnswers.erase(discardAnswers.begin());
        reply(discard);
    }
};

// The prompt line's status as the master bar keeps it.
struct StatusLine {
    juce::String text;
    juce::Colour colour;
    void set(const juce::String& t, juce::Colour c)
    {
        text = t;
        colour = c;
    }
};

// The rest of the interface as the player loads see it, bank A on screen.
struct FakePlayerLoadsHost final : PlayerLoadsHost {
    int bank() const override { return shownBank; }
    int editStrip() const override { return edited; }
    int keyRoot() const override { return root; }
    int mood() const override { return moodIndex; }
    int writtenRoot() const override { return written; }
    const library::SampleTags* storedTags(const std::string&) const override { return nullptr; }

    void pushSample(int strip, std::shared_ptr<const SampleData>, const juce::String& name, bool failed) override
    {
        pushes.push_back({strip, name, failed});
    }
    void syncStrip(int) override { ++syncs; }
    void showStripSlices(int, const std::vector<float>&, bool) override { }
    void showStripNotes(int, const std::vector<Note>&) override { }
    void showEditSlices(bool, bool, const std::vector<float>&) override { }
    void showEditNotes(const std::vector<Note>& notes) override { editNotes = notes; }
    void showEditNotesQuietly(const std::vector<Note>& notes) override { editNotes = notes; }
    void showEditFill(const std::vector<Note>& notes) override { editFill = notes; }
    void markFreshLoad(int, bool) override { }
    void noteTrackLoad(const juce::File& file) override { trackLoads.push_back(file); }
    void releaseKitKey(int) override { }
    void instrumentPicked(int) override { }
    void rolesFromEdit(int) override { }
    void flushEditPending(int) override { }

    struct Push {
        int strip;
        juce::String name;
        bool failed;
    };
    int shownBank = 0;
    int edited = -1;
    int root = 0, moodIndex = 0, written = 0;
    std::vector<Push> pushes;
    std::vector<juce::File> trackLoads;
    std::vector<Note> editNotes, editFill;
    int syncs = 0;
};

// The rest of the interface as the recording sees it.
struct FakeTakeFlowHost final : TakeFlowHost {
    FakeTakeFlowHost(ScriptedDialogs& d, StatusLine& s)
        : dialogs(d)
        , status(s)
    {
    }
    int bank() const override { return 0; }
    juce::File projectFile() const override { return file; }
    void selectPlayer(int) override { }
    void pushSample(int, std::shared_ptr<const SampleData>, const juce::String&, bool) override { }
    void showLiveNotes(int strip, const std::vector<Note>& notes) override
    {
        liveStrip = strip;
        liveNotes = notes;
    }
    void showClick(bool on) override { click = on; }
    void showRecording(bool on) override { recordingShown = on; }
    void setStatus(const juce::String& text, juce::Colour colour) override { status.set(text, colour); }
    void warn(const juce::String& title, const juce::String& text) override { dialogs.warn(title, text); }
    void askDiscard(std::function<void(bool)> answer) override { dialogs.askDiscard(std::move(answer)); }
    void chooseFile(const ChooserRequest& request, std::optional<juce::File> start,
        std::function<void(const juce::File&)> chosen) override
    {
        dialogs.chooseFile(request, start, std::move(chosen));
    }

    ScriptedDialogs& dialogs;
    StatusLine& status;
    juce::File file;
    int liveStrip = -1;
    std::vector<Note> liveNotes;
    bool click = false;
    bool recordingShown = false;
};

// The rest of the interface as the project's life sees it: nothing of its own to capture or
// apply, recording what it is asked.
struct FakeProjectLifeHost final : ProjectLifeHost {
    FakeProjectLifeHost(ScriptedDialogs& d, StatusLine& s, const TakeFlow& t)
        : dialogs(d)
        , status(s)
        , takes(t)
    {
    }
    void captureWindowState(SessionData&) const override { }
    void takeProjectPlayer(int, const SessionData::Player&) override { }
    void unlinkKey(int) override { }
    void finishProject(const SessionData&) override { ++finished; }
    void forgetBuild() override { ++buildsForgotten; }
    void commitRename() override { }
    void newGrid() override { ++newGrids; }
    void closeEditWindow() override { }
    void forgetCrateWalk(int) override { }
    void masterStartsFresh() override { }
    void clearPrompt() override { }
    void relayout() override { }
    void setStatus(const juce::String& text, juce::Colour colour) override { status.set(text, colour); }
    int masterTakesWaiting() const override { return static_cast<int>(takes.masterTakes.size()); }
    void warn(const juce::String& title, const juce::String& text) override { dialogs.warn(title, text); }
    void ask(const work::Question& q, const juce::String& extra, work::AnswerFn reply) override
    {
        dialogs.question(q, extra, std::move(reply));
    }
    void askQuitKeeping(const juce::String& note, work::AnswerFn reply) override
    {
        dialogs.keeping(note, std::move(reply));
    }
    void chooseFile(const ChooserRequest& request, std::optional<juce::File> start,
        std::function<void(const juce::File&)> chosen) override
    {
        dialogs.chooseFile(request, start, std::move(chosen));
    }

    ScriptedDialogs& dialogs;
    StatusLine& status;
    const TakeFlow& takes;
    int finished = 0;
    int buildsForgotten = 0;
    int newGrids = 0;
};

struct ProjectRig {
    ProjectRig()
        : players(rig.engine, rig.transport, book, playerHost)
        , takeHost(dialogs, status)
        , takes(rig, book, players, takeHost)
        , projectHost(dialogs, status, takes)
        , project(rig, grid, book, projectHost)
    {
        project.takeStartBaseline();
    }

    PlayerState& player(int p) { return *rig.engine.players[static_cast<std::size_t>(p)]; }
    juce::File file(const juce::String& name) const { return home.home().getChildFile(name); }
    static juce::String log() { return diag::readAll(); }
    // A stereo 16-bit WAV of `frames` frames at 48 kHz.
    juce::File wav(const juce::String& name, int frames) const
    {
        juce::WavAudioFormat format;
        const juce::File f = file(name);
        EXPECT_TRUE(jorv::test::writeToneFile(format, f, 48000.0, 2, frames, 16)) << name;
        return f;
    }
    template <class F> static bool pumpUntil(F&& done, int ms = 10000)
    {
        return jorv::test::pumpUntil(std::forward<F>(done), ms);
    }

    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::DeviceFreeRig rig;
    PlayerBook book;
    SceneGrid grid;
    ScriptedDialogs dialogs;
    StatusLine status;
    FakePlayerLoadsHost playerHost;
    PlayerLoads players;
    FakeTakeFlowHost takeHost;
    TakeFlow takes;
    FakeProjectLifeHost projectHost;
    ProjectLife project;
};

} // namespace jorv::ui::test
