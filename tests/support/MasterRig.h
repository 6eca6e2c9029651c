// The main window on a test rig for the master section's tests: its engine clocked by hand
// block by block as the device would, players set up with a mode, a family, library tags the
// user set, notes and a decoded sample, a few chord hearings and tracks, and the log.
#pragma once

#include "tests/support/BlockClock.h"
#include "tests/support/MasterFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/master/MasterBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace jorv::test {

class MasterRigTest : public ::testing::Test, protected GuiTest {
protected:
    static constexpr int kLoop = 0, kOneShot = 1, kSlice = 2, kSynth = 3, kKit = 4; // play modes

    TestRig rig;
    std::unique_ptr<MainComponent> main;
    std::vector<float> outL = std::vector<float>(512), outR = std::vector<float>(512);
    HeapCounts heap {};
    std::vector<std::string> envNames;

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.transport.setBpm(120.0);
        rig.engine.prepare(48000.0, 512);
    }
    void TearDown() override
    {
        main.reset();
        for (const auto& n : envNames)
            ::unsetenv(n.c_str());
    }

    // Before `open`: a variable the window's start-up reads.
    void setEnv(const std::string& name, const char* value)
    {
        ::setenv(name.c_str(), value, 1);
        envNames.push_back(name);
    }
    // The window, its timer stopped (the tests run its polls), in the key root and mood given.
    MainComponent& open(int keyRoot = 0, int mood = 1)
    {
        main = std::make_unique<MainComponent>(rig);
        main->stopTimer();
        main->masterBar->setKeyAndMood(keyRoot, mood == 0 ? "minor" : "major");
        main->writtenRoot = keyRoot;
        block(); // the tempo takes
        return *main;
    }

    using On = NoteOn;
    std::vector<On> ons; // the note starts of every block so far

    // One audio block, as the device would run it; the note starts of the block are kept.
    void block()
    {
        const std::int64_t start = clockBlock(rig.transport, 256, false, heap, [this] {
            rig.engine.processBlock(
                rig.transport, outL.data(), outR.data(), 256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        keepNoteOns(rig.engine, start, ons);
    }
    // Blocks until the position reaches `frame`.
    void runTo(std::int64_t frame)
    {
        while (rig.transport.position.load() < frame)
            block();
    }
    // The notes player `p` started in [from, to), each as (beat of its pattern, note) for a
    // pattern of `beats` played from the player's own start: what can be told apart by ear.
    std::vector<std::pair<double, int>> heard(int p, std::int64_t from, std::int64_t to, double beats) const
    {
        const double origin = rig.engine.players[static_cast<std::size_t>(p)]->startBeat.get();
        return heardNotes(ons, rig.transport, origin, p, from, to, beats);
    }
    // The same pairs of a pattern's notes that start in [fromBeat, toBeat) of it.
    static std::vector<std::pair<double, int>> scheduled(const std::vector<Note>& notes, double fromBeat, double toBeat)
    {
        std::vector<std::pair<double, int>> out;
        for (const Note& n : notes)
            if (n.start >= fromBeat - 1e-9 && n.start < toBeat - 1e-9)
                out.emplace_back(std::round(n.start * 1000.0) / 1000.0, n.semi);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::int64_t bar() const { return rig.transport.barAt(rig.transport.position.load()); }
    // Blocks until the next block would hold the start of `b` (the block after holds it).
    void runToJustBefore(std::int64_t b)
    {
        while (rig.transport.position.load() + 256 <= rig.transport.frameAtBar(b))
            block();
    }
    // Blocks with the 40 ms poll every eighth block, until the transport is inside bar `b`.
    void runIntoBar(std::int64_t b, bool poll = true)
    {
        for (int k = 0; bar() < b && k < 100000; ++k) {
            block();
            if (poll && k % 8 == 7)
                main->masterSection->poll();
        }
    }
    void play()
    {
        rig.transport.setPlaying(true);
        block();
    }

    static std::shared_ptr<const SampleData> tone(int frames = 96000) { return heldTone(frames); }

    // A player: its mode and strip family, the library row of `path` (fields the user set:
    // instrument, root, scale and tempo when given) and a decoded sample when it has a path.
    void player(int p, int mode, int family, int instrument = -1, const std::string& root = {},
        const std::string& scale = {}, const std::string& path = {}, int bpm = 0)
    {
        const auto i = static_cast<std::size_t>(p);
        main->engine.players[i]->mode.set(mode);
        main->book.family[i] = family;
        if (path.empty())
            return;
        main->tagLibrary.store.merge(std::vector<library::SampleTags> {userRow(path, instrument, root, scale, bpm)});
        main->book.samplePaths[i] = juce::String(path);
        main->book.samples[i] = tone();
    }
    void pitch(int p, float semitones)
    {
        main->engine.players[static_cast<std::size_t>(p)]->pitchSemitones.set(semitones);
    }
    float pitchOf(int p) const { return main->engine.players[static_cast<std::size_t>(p)]->pitchSemitones.get(); }

    static std::vector<Note> triads(std::vector<int> roots, bool minorLast = false)
    {
        return triadNotes(roots, minorLast);
    }
    static harmony::Hearing hearingOf(const std::vector<Note>& notes) { return hearingOfNotes(notes); }

    static juce::String log() { return logText(); }
    static bool logged(const juce::String& text) { return logHas(text); }
    static int count(const juce::String& text) { return logCount(text); }
};

} // namespace jorv::test
