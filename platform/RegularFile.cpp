/*
 * Turns a path into a descriptor for a regular file by checking twice, first the path and then the
 * descriptor that came of it, leaving the reason in failure_ when a step fails. Reading keeps
 * offset and size in the object and passes the offset to pread, so the descriptor's own file
 * offset plays no part. Moving hands over the descriptor and resets the source, so it is closed
 * once.
 */
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jorv::platform {

namespace {

// stat follows symbolic links, so a link to a regular file passes. ENOTDIR, where an earlier part
// of the path is not a folder, counts as missing just as ENOENT does.
RegularFile::Failure failureOfPath(const char* path)
{
    struct stat info { };
    if (::stat(path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? RegularFile::Failure::missing : RegularFile::Failure::unreadable;
    return S_ISREG(info.st_mode) ? RegularFile::Failure::none : RegularFile::Failure::notRegular;
}

} // namespace

RegularFile RegularFile::open(const char* path)
{
    RegularFile file;
    if (path == nullptr || *path == '\0')
        return file;
    // Not even opened when the path plainly names something else: opening a device can do
    // things of its own (a tape rewinds when it is closed).
    file.failure_ = failureOfPath(path);
    if (file.failure_ != Failure::none)
        return file;

    int fd = -1;
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // The path is looked at again rather than errno decoded: a file deleted since the first
        // look gives missing, and one that is still regular, such as one without read permission,
        // gives unreadable.
        const Failure now = failureOfPath(path);
        file.failure_ = now == Failure::none ? Failure::unreadable : now;
        return file;
    }
    // The path may have been swapped for a FIFO or a device since it was looked at: what
    // counts is what the descriptor is.
    struct stat info { };
    const bool described = ::fstat(fd, &info) == 0;
    if (!described || !S_ISREG(info.st_mode)) {
        file.failure_ = described ? Failure::notRegular : Failure::unreadable;
        ::close(fd);
        return file;
    }
    // O_NONBLOCK was needed only for the opening; the other status flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        file.failure_ = Failure::unreadable;
        return file;
    }
    file.fd_ = fd;
    file.size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0u;
    file.failure_ = Failure::none;
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , size_(std::exchange(other.size_, 0u))
    , position_(std::exchange(other.position_, 0u))
    , failure_(std::exchange(other.failure_, Failure::missing))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    // Without this check a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0u);
        position_ = std::exchange(other.position_, 0u);
        failure_ = std::exchange(other.failure_, Failure::missing);
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

const char* RegularFile::why() const
{
    switch (failure_) {
    case Failure::none:
        return "";
    case Failure::missing:
        return "no such file";
    case Failure::notRegular:
        return "not a regular file";
    case Failure::unreadable:
        break;
    }
    return "could not open the file";
}

std::int64_t RegularFile::read(void* into, std::size_t bytes)
{
    if (fd_ < 0)
        return -1;
    // The min keeps the unsigned subtraction from wrapping after a seek past the end: with size
    // 100, position 150 leaves 0, and position 90 leaves 10, so a request for 64 bytes reads 10.
    const std::uint64_t left = size_ - std::min(position_, size_);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, left));
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n
            = ::pread(fd_, static_cast<char*>(into) + got, wanted - got, static_cast<off_t>(position_ + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Bytes already read are returned as a short count; the next read starts at the
            // failing offset and reports the error if it persists.
            if (got == 0)
                return -1;
            break;
        }
        if (n == 0)
            break; // the file shrank
        got += static_cast<std::size_t>(n);
    }
    position_ += got;
    return static_cast<std::int64_t>(got);
}

bool RegularFile::seek(std::uint64_t offset)
{
    if (fd_ < 0)
        return false;
    position_ = offset;
    return true;
}

} // namespace jorv::platform
