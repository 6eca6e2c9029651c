/*
 * Creates owner-only files in a per-user temporary folder and moves finished takes into a dated
 * folder. privateTempFolder prefers the session's runtime folder and falls back to one under the
 * home's ".cache". createPrivateFile opens a new file there or elsewhere and hands its descriptor
 * to a buffering stream, which owns it until destroyed. keepInTakes later moves the finished file,
 * so the stream should be gone by then, or its last bytes may still be in the buffer.
 */
#include "app/TempFiles.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jorv::ui {

namespace {

constexpr std::size_t kTempStreamBuffer = 16384;

// A real folder (not a link) owned by this user. With `close`, a folder open to others is
// narrowed to 0700; without it, such a folder does not count.
bool tempOwnFolder(const std::string& path, bool close)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The mask covers the group and other bits: 0700 leaves 0 and passes, while 0755 leaves 055
    // and needs the chmod.
    if ((st.st_mode & 077) == 0)
        return true;
    return close && ::chmod(path.c_str(), 0700) == 0;
}

bool tempMakeFolder(const std::string& path)
{
    // An existing entry is accepted here because an earlier run may have made it; tempOwnFolder
    // then rejects a file, a link or another user's folder.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return tempOwnFolder(path, true);
}

// A plain folder of ours for the parents of the fallback folder: made with 0700 when
// missing, taken as it is otherwise (links allowed: a home whose ".cache" is a link is fine).
bool tempParentFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st { };
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string tempUtf8(const juce::String& s)
{
    return s.toStdString();
}

// A file descriptor as a seekable, buffered JUCE stream (the WAV writer seeks back to
// finish its header).
class PrivateFileStream final : public juce::OutputStream {
public:
    explicit PrivateFileStream(int fd)
        : fd_(fd)
    {
        buffer_.reserve(kTempStreamBuffer);
    }
    ~PrivateFileStream() override
    {
        // Buffered bytes go out first, while the descriptor is still open.
        drain();
        ::close(fd_);
    }

    void flush() override { drain(); }

    bool setPosition(juce::int64 position) override
    {
        // The buffered bytes belong at the old offset, so they must be written before the seek
        // moves it.
        if (!drain() || ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
            failed_ = true;
            return false;
        }
        position_ = position;
        return true;
    }

    juce::int64 getPosition() override { return position_; }

    bool write(const void* data, std::size_t bytes) override
    {
        if (failed_)
            return false;
        const auto* p = static_cast<const char*>(data);
        // Draining first keeps the bytes in order and the buffer within its reserved size. With
        // 16000 bytes held, a write of 500 empties the buffer and is then held itself; a write of
        // 20000 also empties it, but goes straight to the file.
        if (buffer_.size() + bytes > kTempStreamBuffer && !drain())
            return false;
        if (bytes >= kTempStreamBuffer) {
            if (!writeAll(p, bytes))
                return false;
        } else {
            buffer_.insert(buffer_.end(), p, p + bytes);
        }
        position_ += static_cast<juce::int64>(bytes);
        return true;
    }

private:
    bool drain()
    {
        if (buffer_.empty())
            return !failed_;
        const bool ok = writeAll(buffer_.data(), buffer_.size());
        // Cleared even after a failure: failed_ is set by then, so these bytes are not tried
        // again.
        buffer_.clear();
        return ok;
    }

    bool writeAll(const char* p, std::size_t bytes)
    {
        while (bytes > 0) {
            const ssize_t n = ::write(fd_, p, bytes);
            // An interrupted call is repeated, and a partial write continues from where it
            // stopped. A result of 0 counts as failure, so the loop cannot spin without progress.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;
                return false;
            }
            p += n;
            bytes -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    std::vector<char> buffer_;
    // The position as the caller sees it, which runs ahead of the descriptor's by the bytes still
    // buffered.
    juce::int64 position_ = 0;
    // Once set it stays set: later writes and seeks return false.
    bool failed_ = false;
};

} // namespace

juce::File privateTempFolder(juce::String* error)
{
    // A runtime folder whose name is not path text is passed over: as text it would name another.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && pathFromUtf8(runtime)) {
        const std::string base(runtime);
        // The runtime folder belongs to the session, so its mode is only checked, never changed;
        // if others can enter it, the home folder is used instead.
        if (tempOwnFolder(base, false)) {
            const std::string mine = base + "/" + kProductName;
            if (const auto path = pathFromUtf8(mine); path && tempMakeFolder(mine))
                return juce::File(*path);
        }
    }

    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (!home.isDirectory()) {
        if (error != nullptr)
            *error = "no home folder for temporary files";
        return {};
    }
    const juce::File cache = home.getChildFile(".cache");
    const juce::File product = cache.getChildFile(kProductName);
    const juce::File tmp = product.getChildFile("tmp");
    // mkdir makes one level at a time, so the outer folders come first. Only the innermost one has
    // to be private.
    if (!tempParentFolder(tempUtf8(cache.getFullPathName())) || !tempParentFolder(tempUtf8(product.getFullPathName()))
        || !tempMakeFolder(tempUtf8(tmp.getFullPathName()))) {
        if (error != nullptr)
            *error = "could not make a private temporary folder at " + tmp.getFullPathName();
        return {};
    }
    return tmp;
}

std::unique_ptr<juce::OutputStream> createPrivateFile(
    const juce::File& folder, const juce::String& stem, const juce::String& extension, juce::File& made)
{
    // Emptied first, so that on any failure the caller is left without a file name.
    made = juce::File();
    if (!folder.isDirectory())
        return nullptr;
    // Tries "stem.wav", then "stem (2).wav" and so on up to 1000. Only a taken name leads to the
    // next try, since another error, such as a missing permission, would just repeat.
    for (int n = 1; n <= 1000; ++n) {
        const juce::String name = n == 1 ? stem + extension : stem + " (" + juce::String(n) + ")" + extension;
        const juce::File candidate = folder.getChildFile(name);
        // O_EXCL makes the existence check and the creation one step, so a file or link already at
        // that name is never opened. O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open(candidate.getFullPathName().toRawUTF8(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            made = candidate;
            return std::make_unique<PrivateFileStream>(fd);
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

juce::File takesFolderToday()
{
    // Uses the local date at the time of the call, so a take kept just after midnight lands in the
    // new day's folder. The folder is not created here.
    return supportFolder().getChildFile("Takes").getChildFile(juce::Time::getCurrentTime().formatted("%Y-%m-%d"));
}

juce::File keepInTakes(const juce::File& take)
{
    if (!take.existsAsFile())
        return {};
    const juce::File folder = takesFolderToday();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return {};
    juce::File target = folder.getChildFile(take.getFileName());
    // JUCE's move replaces a file already at the target, so a taken name is given a number in
    // brackets to spare the earlier take.
    if (target.exists())
        target = folder.getNonexistentChildFile(take.getFileNameWithoutExtension(), take.getFileExtension(), true);
    return take.moveFileTo(target) ? target : juce::File();
}

} // namespace jorv::ui
