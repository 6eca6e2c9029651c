// Opening a file a user chose (a sound, a song, a sample of a project) for reading, without
// ever waiting on it.
//
// A path may name a FIFO, a socket, a device or a folder dressed up as "take.wav". Opening a
// FIFO for reading waits until some writer opens it, which may be never, and reading a device
// may never end: a decode on the message thread would freeze the window, a pass would never
// reach its exit check and the join at quit would wait forever. So the path is opened with
// O_NONBLOCK (a FIFO opens at once), the descriptor itself is asked what it is (fstat) and only
// a regular file is kept; its reads then go through that same descriptor, so what was checked
// is what is read, whatever the path names a moment later. A path that is plainly not a
// regular file is refused before it is opened at all, so no device sees an open.
//
// JUCE-free. Any thread; one RegularFile belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jorv::platform {

class RegularFile {
public:
    enum class Failure { none, missing, notRegular, unreadable };

    // Opens `path` (UTF-8 bytes, as the system takes them) for reading; never blocks. Check
    // isOpen(), and why() for a short lower-case reason when it is not.
    static RegularFile open(const char* path);

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return fd_ >= 0; }
    Failure failure() const { return failure_; }
    // "no such file", "not a regular file" or "could not open the file"; empty when open.
    const char* why() const;

    // The file's size when it was opened. Reads never go past it, so a file that grows while
    // it is read still reads as the file that was checked.
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }

    // Reads up to `bytes` bytes at the position and moves past them: the count read, 0 at the
    // size, -1 on a read error.
    std::int64_t read(void* into, std::size_t bytes);
    // Moves the position (past the size too, where reads give 0); false when not open.
    bool seek(std::uint64_t offset);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    Failure failure_ = Failure::missing;
};

} // namespace jorv::platform
