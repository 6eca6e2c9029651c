// The order the dry run gives its chat calls: the producer's writer pool asks several calls
// at once, and the dry run takes them one at a time, in the order of their labels, so that
// its report is the same byte for byte from run to run (AiDryRun.h).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace jorv::ui {

// Takes the concurrent calls of a worker pool one at a time in a fixed order. A call waits
// until no call holds the turn, every job in flight (at most `threads` of them) is waiting,
// and its label is the least of the waiting ones. Any thread; `stop` ends every wait (false).
class ChatTurns {
public:
    ChatTurns(std::function<int()> jobsInFlight, int threads, std::function<bool()> stop);

    // Blocks until it is this call's turn; false when stopped meanwhile.
    bool enter(const std::string& label);
    // Ends the turn taken by `enter`.
    void leave();

private:
    std::function<int()> jobsInFlight_;
    int threads_;
    std::function<bool()> stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> waiting_;
    bool busy_ = false;
};

} // namespace jorv::ui
