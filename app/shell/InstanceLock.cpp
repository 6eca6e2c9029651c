/*
 * The open descriptor in fd_ carries the lock: acquire stores it only once flock succeeds, and the
 * destructor's close gives it up.
 */
#include "app/shell/InstanceLock.h"

#include "app/Diagnostics.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace jorv::app {

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock
}

bool InstanceLock::acquire(const juce::File& file)
{
    if (fd_ >= 0)
        return true;
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once rather than block start-up; the file's mere
    // existence never refuses anyone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

juce::File InstanceLock::defaultFile()
{
    return ui::supportFolder().getChildFile("instance.lock");
}

} // namespace jorv::app
