// Waiting on the message loop in tests. A wait for something to happen runs the loop until it
// has happened, within a generous bound, so it still passes when a busy machine delivers a
// timer or a posted call late; only a wait whose point is that nothing happens meanwhile runs
// the loop for a fixed time.
#pragma once

#include <juce_events/juce_events.h>

#include <utility>

namespace jorv::test {

// Runs the message loop until `done` holds or `ms` have passed; whether it holds.
template <class F> bool pumpUntil(F&& done, int ms = 10000)
{
    for (int waited = 0; waited < ms && !done(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

// Runs the message loop for `ms` milliseconds.
inline void pumpFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace jorv::test
