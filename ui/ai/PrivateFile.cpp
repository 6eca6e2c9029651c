#include "ui/ai/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace jorv::ui {

namespace {

bool privateWriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool writePrivateWhole(const juce::File& file, const juce::String& text)
{
    const juce::File folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    const std::string path = file.getFullPathName().toStdString();
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const char* bytes = text.toRawUTF8();
    bool ok
        = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && privateWriteAll(fd, bytes, std::strlen(bytes)) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    return true;
}

bool appendPrivate(const juce::File& file, const juce::String& text)
{
    const std::string path = file.getFullPathName().toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const char* bytes = text.toRawUTF8();
    const bool ok = privateWriteAll(fd, bytes, std::strlen(bytes));
    return (::close(fd) == 0) && ok;
}

} // namespace jorv::ui
