#include "services/ai/AiPageGate.h"

#include "app/Diagnostics.h"
#include "services/ai/Keychain.h"

#include <utility>

namespace jorv::ui {

AiPageGate::AiPageGate(Ask ask)
    : ask_(ask ? std::move(ask) : Ask(&localauth::authenticate))
{
}

AiPageGate::~AiPageGate()
{
    *alive_ = false;
}

void AiPageGate::request(std::function<void()> changed, bool pressed)
{
    if (state_ == State::asking && pressed)
        pressed_ = true;
    if (state_ != State::closed)
        return;
    state_ = State::asking;
    pressed_ = pressed;
    std::weak_ptr<bool> alive = alive_;
    ask_(kReason, [this, alive, changed = std::move(changed)](bool ok) {
        const auto flag = alive.lock();
        if (flag == nullptr || !*flag)
            return;
        const bool press = std::exchange(pressed_, false);
        if (ok) {
            state_ = State::open;
            notice_ = keychain::notice();
            answer_ = {};
            noKeyring_ = false;
        } else {
            state_ = State::closed;
            noKeyring_ = keychain::where() != keychain::Where::service;
            notice_ = noKeyring_ ? kNoKeyringNotice : kClosedNotice;
            diag::log("ai settings: unlock refused or cancelled");
            if (press) {
                ++refusedPresses_;
                answer_ = juce::String(noKeyring_ ? kNoKeyringAnswer : kRefusedAnswer)
                    + (refusedPresses_ > 1 ? " (" + juce::String(refusedPresses_) + " tries)" : juce::String()) + ".";
                diag::log(juce::String::fromUTF8("ai page: unlock answered \xc2\xb7 ") + answer_);
            }
        }
        if (changed)
            changed();
    });
}

} // namespace jorv::ui
