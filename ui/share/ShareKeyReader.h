// Reads the share credential (`shareKey`, the keyring item) on a thread of its own, so the
// message thread never waits on the keyring: one read at a time, the answer handed back on
// the message thread and dropped once the reader is gone. The destructor joins the thread
// (the keyring call ends within its time-out; nothing is killed). The key is handed on and
// never logged, shown or written anywhere.
#pragma once

#include "ui/share/ShareJob.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace jorv::ui {

class ShareKeyReader {
public:
    ShareKeyReader();
    ~ShareKeyReader();
    ShareKeyReader(const ShareKeyReader&) = delete;
    ShareKeyReader& operator=(const ShareKeyReader&) = delete;

    // False while a read is under way (nothing is started then).
    bool start(std::function<void(const ShareKey&)> done);
    bool busy() const { return running->load(); }

    // Tests answer in place of the keyring while set; set it back to empty when done.
    static void setSourceForTests(std::function<ShareKey()> source);

private:
    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<std::atomic<bool>> running;
    std::thread worker;
};

} // namespace jorv::ui
