// Stand-in for the AI producer: its own thread ("jorv-ai-producer", not started while idle)
// and its five-thread pool, with the real stop time-outs, the record types the main window
// keeps while a build lands, and the option leader's writer, which writes nothing here: its
// answer says so.
#pragma once

#include "jorv/engine/state/Pattern.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/Progressions.h"
#include "jorv/library/Anchor.h"
#include "jorv/library/Target.h"
#include "ui/hub/IdleWorker.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class AiProducer {
public:
    static constexpr int kStopMs = 8000;

    // One strip's written part.
    struct Part {
        std::vector<Note> notes; // empty: nothing written
        double lengthBeats = 16.0; // always bars x 4
        harmony::DegreePart degrees; // the part in scale degrees when the writer wrote degrees
        bool strum = false; // the degree part's chords are strummed

        friend bool operator==(const Part&, const Part&) = default;
    };

    // What one writer call gives back.
    struct SectionResult {
        int section = -1;
        int wave = 1;
        std::array<Part, 8> parts;
        std::array<std::vector<std::string>, 8> styles;
        std::array<bool, 8> mine {};
        juce::String error;
    };

    // One other way to lead the same track.
    struct LeaderPlan {
        library::Anchor anchor = library::Anchor::automatic;
        int slot = -1;
        std::string pick; // the handle the model picked
        std::string pickPath; // set at landing
        juce::String why;

        friend bool operator==(const LeaderPlan&, const LeaderPlan&) = default;
    };
    // The session sheet of a build: the fields the master section reads.
    struct Sheet {
        std::string text;
        library::Recipe recipe; // the brief's target
        std::vector<library::ChordStep> progression; // the producer's chords
        std::string progression_id;
        std::string progressionSource; // where the chords came from ("library ..." when spelled by it)
        harmony::CandidateQuery progressionQuery;
        std::vector<LeaderPlan> options; // the other ways to lead, at most nine
        std::array<int, 8> role {}; // each strip's band role (1 CHORDS ... 10 FX), 0 none
        std::array<int, 8> sectionOf {-1, -1, -1, -1, -1, -1, -1, -1}; // the writer of each strip
        int seed = 0;
    };

    // The key a brief names: its root, minor unless "major" or "mixolydian", stated.
    static harmony::KeyEstimate sheetKey(const library::Target& target)
    {
        harmony::KeyEstimate key;
        if (!target.root)
            return key;
        static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        for (int pc = 0; pc < 12; ++pc)
            if (*target.root == kNames[pc])
                key.tonic = pc;
        key.confidence = 1.0f;
        key.minor = target.scale && (*target.scale == "major" || *target.scale == "mixolydian") ? 0 : 1;
        key.source = key.tonic >= 0 ? 1 : 0;
        return key;
    }

    AiProducer() = default;
    ~AiProducer()
    {
        worker.halt();
        pool.removeAllJobs(true, kStopMs);
    }
    AiProducer(const AiProducer&) = delete;
    AiProducer& operator=(const AiProducer&) = delete;

    bool isRunning() const { return false; }

    // No writer runs here: the leader's answer comes back on the message thread with an error.
    bool writeLeader(const LeaderPlan&, std::function<void(SectionResult)> done)
    {
        juce::MessageManager::callAsync([alive = std::weak_ptr<int>(aliveToken), done = std::move(done)] {
            if (alive.expired() || !done)
                return;
            SectionResult result;
            result.error = "the producer's writers are not built yet";
            done(result);
        });
        return true;
    }

    std::atomic<int> callCount {0}; // chat calls since the last start or leader
    IdleWorker worker {"jorv-ai-producer", kStopMs};
    juce::ThreadPool pool {5};
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

} // namespace jorv::ui
