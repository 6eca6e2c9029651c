// Stand-in for the AI producer: its own thread ("jorv-ai-producer", not started while idle)
// and its five-thread pool, with the real stop time-outs, and the record types the main
// window keeps while a build lands.
#pragma once

#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/Progressions.h"
#include "jorv/library/Target.h"
#include "ui/hub/IdleWorker.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace jorv::ui {

class AiProducer {
public:
    static constexpr int kStopMs = 8000;

    // One slot's written part of a build.
    struct Part {
        std::string text;
    };
    // The session sheet of a build: the fields the master section reads.
    struct Sheet {
        std::string text;
        library::Recipe recipe; // the brief's target
        std::vector<library::ChordStep> progression; // the producer's chords
        std::string progression_id;
        std::string progressionSource; // where the chords came from ("library ..." when spelled by it)
        harmony::CandidateQuery progressionQuery;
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

    IdleWorker worker {"jorv-ai-producer", kStopMs};
    juce::ThreadPool pool {5};
};

} // namespace jorv::ui
