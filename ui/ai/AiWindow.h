// Stand-in for the AI producer: its own thread ("jorv-ai-producer", not started while idle)
// and its five-thread pool, with the real stop time-outs, and the record types the main
// window keeps while a build lands.
#pragma once

#include "ui/hub/IdleWorker.h"

#include <juce_core/juce_core.h>

#include <string>

namespace jorv::ui {

class AiProducer {
public:
    static constexpr int kStopMs = 8000;

    // One slot's written part of a build.
    struct Part {
        std::string text;
    };
    // The session sheet of a build.
    struct Sheet {
        std::string text;
    };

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
