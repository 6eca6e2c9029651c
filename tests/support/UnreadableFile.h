// A file that is there but that the test cannot read, also when the tests run as root (as in
// CI), where a file of mode 000 is read like any other and a test of "present but unreadable"
// would only skip. As root it is a character device of a driver that no system has (opening
// it fails with ENXIO whatever the rights); otherwise a plain file of mode 000. Either counts
// as a file (not a folder, not missing) for the program's checks and the framework's. (A Unix
// socket would not do: the framework takes its type bits for a folder's.) JUCE-free.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

namespace jorv::test {

class UnreadableFile {
public:
    explicit UnreadableFile(const std::filesystem::path& path)
        : path_(path)
    {
        bool made = false;
        if (::geteuid() == 0) {
            made = ::mknod(path.c_str(), S_IFCHR | S_IRUSR | S_IWUSR, makedev(kNoDriverMajor, 0)) == 0;
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
            made = fd >= 0 && ::close(fd) == 0;
        }
        struct stat st { };
        if (!made || ::lstat(path.c_str(), &st) != 0)
            return;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        placed_ = true;
        // It must really be unreadable here.
        const int probe = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
            remove();
        }
    }
    ~UnreadableFile() { remove(); }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // Whether the file stands at the path and cannot be read.
    bool ok() const { return placed_; }

    // Whether it is still what stands at the path (nothing was saved over it).
    bool stillThere() const
    {
        struct stat st { };
        return placed_ && ::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
    }

    // Takes it away (when it is still there), leaving the path free.
    void remove()
    {
        if (stillThere())
            ::unlink(path_.c_str());
        placed_ = false;
    }

    // Majors up to 4095 exist; this last one is not given to any driver.
    static constexpr unsigned kNoDriverMajor = 4095;

private:
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool placed_ = false;
};

} // namespace jorv::test
