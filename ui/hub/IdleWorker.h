// A named thread that waits for nothing, for the stand-ins of the passes and workers whose
// work is not built yet: each has its real thread name and stop time-out, so the order and
// the waits of the window's shut-down are already the real ones.
//
// The thread wakes when told to stop, so stopping it never waits the time-out out and never
// needs a forced kill.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

class IdleWorker : public juce::Thread {
public:
    IdleWorker(const juce::String& name, int stopMs)
        : juce::Thread(name)
        , stopMs_(stopMs)
    {
    }
    ~IdleWorker() override { halt(); }

    // Asks the thread to end and waits up to the stop time-out.
    void halt()
    {
        signalThreadShouldExit();
        notify();
        stopThread(stopMs_);
    }

    int stopMs() const { return stopMs_; }

    void run() override
    {
        while (!threadShouldExit())
            wait(-1);
    }

private:
    int stopMs_;
};

} // namespace jorv::ui
