/*
 * Admits concurrent callers one by one: each puts its label in waiting_ and polls under mutex_
 * until the turn is free, enough calls wait and its label is the least, and each successful enter
 * needs a leave.
 */
#include "automation/dryrun/ChatTurns.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace jorv::ui {

ChatTurns::ChatTurns(std::function<int()> jobsInFlight, int threads, std::function<bool()> stop)
    : jobsInFlight_(std::move(jobsInFlight))
    , threads_(threads)
    , stop_(std::move(stop))
{
}

bool ChatTurns::enter(const std::string& label)
{
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(label);
    for (;;) {
        if (stop_ && stop_()) {
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), label));
            changed_.notify_all();
            return false;
        }
        // Jobs beyond the pool's size cannot be waiting here, so with 9 in flight on 4 threads 4
        // waiting labels are enough.
        const int inFlight = std::min(jobsInFlight_ ? jobsInFlight_() : 0, threads_);
        if (!busy_ && static_cast<int>(waiting_.size()) >= inFlight
            && *std::min_element(waiting_.begin(), waiting_.end()) == label) {
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), label));
            busy_ = true;
            return true;
        }
        // The pool announces nothing when a job ends: look again shortly.
        changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

void ChatTurns::leave()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    changed_.notify_all();
}

} // namespace jorv::ui
