// The rule that one user runs one copy of the program at a time.
//
// The framework's own rule on Linux takes a lock file of a fixed name in the shared
// "/var/tmp": every user of the machine shares it (one user's running copy stops another
// user's from starting, and anyone can create the file first), and a refused copy ends
// without a word. Ours is a lock on a file in the user's own support folder, held for the
// life of the process; the operating system lets go of it when the process ends, however
// it ends.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::app {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on `file` (created 0600 when missing, never through a link); false when
    // another copy holds it or the file cannot be opened.
    bool acquire(const juce::File& file);
    bool held() const { return fd_ >= 0; }

    // "instance.lock" in the support folder.
    static juce::File defaultFile();

private:
    int fd_ = -1;
};

} // namespace jorv::app
