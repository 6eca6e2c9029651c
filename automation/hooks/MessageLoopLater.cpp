/*
 * Queues hook actions on the JUCE message loop. Plain actions are wrapped as chained ones that
 * ignore the Later they get, so both kinds go through `reaching`.
 */
#include "automation/hooks/MessageLoopLater.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace jorv::ui::hooks {
namespace {

Chained chainedOf(Action action)
{
    return [action = std::move(action)](Target& t, Later&) { action(t); };
}

} // namespace

MessageLoopLater::MessageLoopLater(Reach r)
    : reach(std::move(r))
{
}

void MessageLoopLater::async(Action action)
{
    asyncChained(chainedOf(std::move(action)));
}

void MessageLoopLater::secondTurn(Action action)
{
    // The inner post is made during the first turn, so the action runs behind everything queued
    // before that turn.
    juce::MessageManager::callAsync(
        [next = reaching(chainedOf(std::move(action)))] { juce::MessageManager::callAsync(next); });
}

void MessageLoopLater::after(int ms, Action action)
{
    afterChained(ms, chainedOf(std::move(action)));
}

void MessageLoopLater::asyncChained(Chained action)
{
    juce::MessageManager::callAsync(reaching(std::move(action)));
}

void MessageLoopLater::afterChained(int ms, Chained action)
{
    juce::Timer::callAfterDelay(std::max(ms, 0), reaching(std::move(action)));
}

std::function<void()> MessageLoopLater::reaching(Chained action) const
{
    return [reach = reach, action = std::make_shared<Chained>(std::move(action))] {
        // This Later lives on the stack for one call, so an action must not keep the reference.
        MessageLoopLater later(reach);
        reach([&](Target& t) { (*action)(t, later); });
    };
}

} // namespace jorv::ui::hooks
