// Deferred hook actions on the JUCE message loop: the Later of the running program. Every
// action is handed to `reach` when it is due, which runs it on the target when the target is
// still there (the main window reaches itself through a SafePointer and drops the action
// once it is gone); an action that defers more is handed a Later of the same kind.
//
// Message thread only; each deferred action holds its own copy of `reach`.
#pragma once

#include "automation/hooks/StartupHooks.h"

#include <functional>

namespace jorv::ui::hooks {

class MessageLoopLater final : public Later {
public:
    // Runs `act` on the target when the target is still there; does nothing otherwise.
    using Reach = std::function<void(const Action& act)>;

    explicit MessageLoopLater(Reach reach);

    void async(Action action) override;
    void secondTurn(Action action) override;
    void after(int ms, Action action) override;
    void asyncChained(Chained action) override;
    void afterChained(int ms, Chained action) override;

private:
    // The action as the message loop runs it: through `reach`, with a Later of its own.
    std::function<void()> reaching(Chained action) const;

    Reach reach;
};

} // namespace jorv::ui::hooks
