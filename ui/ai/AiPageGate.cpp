/*
 * Runs one owner check at a time: a request while asking or open is dropped without its callback,
 * and a refusal closes the gate so it can be asked again.
 */
#include "ui/ai/AiPageGate.h"

#include "app/Diagnostics.h"
#include "ui/ai/Keychain.h"

namespace jorv::ui {

AiPageGate::AiPageGate(Ask ask)
    : ask_(ask ? std::move(ask) : Ask(&localauth::authenticate))
{
}

AiPageGate::~AiPageGate()
{
    *alive_ = false;
}

void AiPageGate::request(std::function<void()> changed)
{
    if (state_ != State::closed)
        return;
    // Set before the check starts, or an answer given during the call would be overwritten with
    // asking.
    state_ = State::asking;
    std::weak_ptr<bool> alive = alive_;
    ask_(kReason, [this, alive, changed = std::move(changed)](bool ok) {
        const auto flag = alive.lock();
        // An answer that arrives after the gate is destroyed stops here.
        if (flag == nullptr || !*flag)
            return;
        if (ok) {
            state_ = State::open;
            notice_ = keychain::notice();
        } else {
            state_ = State::closed;
            notice_ = keychain::where() != keychain::Where::service ? kNoKeyringNotice : kClosedNotice;
            diag::log("ai settings: unlock refused or cancelled");
        }
        if (changed)
            changed();
    });
}

} // namespace jorv::ui
