/*
 * Reads files whole into memory and replaces them through a temporary that is written, flushed and
 * then renamed over the target. The replacing writers all end in filesReplace and differ in how
 * the temporary is named and whether line ends are converted first; appendToFile alone writes to
 * the existing file in place. The tag store and vocabulary functions at the end add only the
 * conversion to and from text. Failures come back as an empty optional or as false, mostly with a
 * reason in `error`.
 */
#include "jorv/library/LibraryFiles.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jorv::library {

namespace fs = std::filesystem;

namespace {

// May throw when the text does not fit in memory; readTextFile turns that into an empty result.
std::optional<std::string> readWholeFile(const fs::path& file)
{
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec) || fs::is_directory(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    // The size only serves to read most files in one go; gcount then trims the text to what really
    // arrived.
    const auto size = fs::file_size(file, ec);
    if (!ec) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Whatever the size said (a file that grew meanwhile, a special file), read to the end.
    std::array<char, 65536> chunk {};
    // A short first read sets the end and fail flags, and with those still set the loop below
    // would read nothing.
    in.clear();
    // The last, partly filled chunk fails the read but still has a gcount, so it is appended
    // before the loop ends.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return text;
}

// Writes every byte, going on after interruptions.
bool filesWriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked: if 6 of 10 go out, p moves on by 6 and 4
        // remain. A result of 0 counts as failure, so the loop cannot spin without progress.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// "." + stem + "_temp" + eight hexadecimal digits + extension: the name the framework gives
// the temporaries it replaces files through.
fs::path filesHiddenSibling(const fs::path& file)
{
    // Each thread seeds its own generator once, so no lock is needed.
    thread_local std::mt19937 random([] {
        std::random_device device;
        std::seed_seq seed {device(), device()};
        return std::mt19937(seed);
    }());
    const auto value = static_cast<std::uint32_t>(random());
    char hex[9] {};
    // Eight characters hold the largest 32-bit value, ffffffff, so the conversion cannot run out
    // of room.
    const auto [end, ec] = std::to_chars(hex, hex + 8, value, 16);
    const std::string name = "." + file.stem().string() + "_temp" + std::string(hex, end) + file.extension().string();
    // Staying in the target's folder keeps the later rename within one file system, as rename
    // requires.
    return file.parent_path() / name;
}

// Creates `temporary` for writing: exclusively (a name that is taken is never written
// through, a link there is never followed), with mode 0600 whatever the umask. A stale
// sibling of a fixed name (a file or link a failed save left) is removed first; a folder
// there stays and fails the write. -1 with errno when it cannot be made.
int filesCreateExclusive(const fs::path& temporary, bool removeStale)
{
    // The result is ignored on purpose: usually there is nothing to remove, and whatever remains
    // makes the exclusive open fail.
    if (removeStale)
        ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        // Closing and unlinking may change errno, which filesReplace reads to decide whether to
        // try another name.
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

// Writes `bytes` to a private temporary beside `file` (the given one, or a fresh hidden
// sibling when none is given), flushes it to the disk and moves it over `file`.
bool filesReplace(const fs::path& file, std::string_view bytes, const fs::path* given, std::string& error)
{
    error.clear();
    std::error_code ec;
    if (file.empty() || !file.has_filename()) {
        error = "no file to write";
        return false;
    }
    // A bare file name has no parent path and goes into the current folder, so there is nothing to
    // make.
    if (file.has_parent_path() && !makePrivateFolders(file.parent_path())) {
        error = "could not create the folder: " + file.parent_path().string();
        return false;
    }
    if (fs::is_directory(file, ec)) {
        error = "a folder stands where the file goes: " + file.string();
        return false;
    }
    fs::path temporary;
    int fd = -1;
    if (given != nullptr) {
        temporary = *given;
        fd = filesCreateExclusive(temporary, true);
    } else {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temporary = filesHiddenSibling(file);
            fd = filesCreateExclusive(temporary, false);
            // Only a taken name is worth another try; an error such as a missing permission would
            // come back for each new name.
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        error = "could not write: " + temporary.string();
        return false;
    }
    // The flush must come before the rename, or a crash could leave the new name pointing at
    // content that never reached the disk.
    bool ok = filesWriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; otherwise the descriptor would
    // leak. Its own error also counts as a failed save.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        error = "could not write: " + temporary.string();
        return false;
    }
    // rename swaps the file in one step, so a reader sees the old or the new content. If it fails,
    // the temporary is removed and the old file stays.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        error = "could not replace: " + file.string();
        return false;
    }
    return true;
}

} // namespace

std::optional<std::string> readTextFile(const fs::path& file)
{
    // A file too large to hold in memory reads as unreadable rather than throwing.
    try {
        return readWholeFile(file);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> readFileUpTo(const fs::path& file, std::uintmax_t maxBytes)
{
    try {
        std::error_code ec;
        // Folders, pipes and devices are turned away here, as their size would say nothing about
        // how much can be read.
        if (file.empty() || !fs::is_regular_file(file, ec))
            return std::nullopt;
        const auto size = fs::file_size(file, ec);
        // The cap is checked before the text is allocated, so an oversized file costs no memory.
        if (ec || size > maxBytes)
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        // A file that grew since its size was read is read no further than the cap.
        if (text.size() == size && size < maxBytes) {
            std::array<char, 4096> chunk {};
            in.clear();
            // The loop passes the cap by at most one chunk. With a cap of 10000 and 9000 bytes
            // read, a further 4096 give 13096, and the result is none.
            while (text.size() <= maxBytes && (in.read(chunk.data(), chunk.size()) || in.gcount() > 0))
                text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
            if (text.size() > maxBytes)
                return std::nullopt;
        }
        if (in.bad())
            return std::nullopt;
        return text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

// Climbs to the nearest existing folder, then creates the missing ones on the way back down: with
// only "a" present, "a/b/c" makes "a/b" first. An empty path counts as present.
bool makePrivateFolders(const fs::path& folder)
{
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec))
        return true;
    const fs::path parent = folder.parent_path();
    // The root is its own parent, so this comparison ends the recursion there.
    if (parent != folder && !makePrivateFolders(parent))
        return false;
    if (::mkdir(folder.c_str(), S_IRWXU) == 0)
        return true;
    // Someone else may have made the folder since the check above, and a path ending in a slash
    // was just made as its own parent; both are fine if a folder stands there now.
    return errno == EEXIST && fs::is_directory(folder, ec);
}

bool replaceFile(const fs::path& file, std::string_view bytes, std::string_view siblingSuffix, std::string& error)
{
    fs::path temporary = file;
    // The suffix goes after the extension, as in "tags.csv.writing". It must not be empty, or the
    // temporary would be the file itself, which is unlinked before writing.
    temporary += std::string(siblingSuffix);
    return filesReplace(file, bytes, &temporary, error);
}

bool replaceFileThroughHiddenSibling(const fs::path& file, std::string_view bytes, std::string& error)
{
    return filesReplace(file, bytes, nullptr, error);
}

// Unlike the replacing writers, this changes the file in place, so a failed write can leave part
// of `bytes` at its end.
bool appendToFile(const fs::path& file, std::string_view bytes, std::string& error)
{
    error.clear();
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = "could not open: " + file.string();
        return false;
    }
    // A file made by an older version, or by hand, is narrowed to its owner as well.
    struct stat st { };
    // The check uses the open descriptor, not the path, so it describes the very file that will be
    // written.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The mask drops the file type bits and keeps the permissions: 0100644 becomes 0644, which
    // differs from 0600 and is narrowed.
    if (ok && (st.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ok = ok && filesWriteAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        error = "could not write: " + file.string();
    return ok;
}

bool copyFile(const fs::path& from, const fs::path& to, std::string_view siblingSuffix, std::string& error)
{
    // The source is read completely before the target is touched, so an unreadable source leaves
    // the target as it was.
    const auto bytes = readTextFile(from);
    if (!bytes) {
        error = "could not read: " + from.string();
        return false;
    }
    return replaceFile(to, *bytes, siblingSuffix, error);
}

bool replaceTextFile(const fs::path& file, std::string_view text, std::string_view siblingSuffix, std::string& error)
{
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        // Each LF gains a CR, even one that already has it, so callers must pass text with bare LF
        // line ends.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return replaceFile(file, crlf, siblingSuffix, error);
}

bool removeTextFile(const fs::path& file)
{
    std::error_code ec;
    // If the check itself failed, the file's absence is not known, and the answer is false.
    if (!fs::exists(file, ec))
        return !ec;
    // fs::remove would also delete an empty folder, so folders are refused first.
    if (fs::is_directory(file, ec))
        return false;
    return fs::remove(file, ec) && !ec;
}

bool saveTagStore(const TagStore& store, const fs::path& file, std::string& error)
{
    // An empty store is still written as a file, whereas an empty vocabulary deletes its own.
    return replaceTextFile(file, store.toCsv(), kWritingSuffix, error);
}

TagStore loadTagStore(const fs::path& file, std::string* error)
{
    if (error)
        error->clear();
    const auto text = readTextFile(file);
    if (text)
        return TagStore::fromCsv(*text);
    std::error_code ec;
    // A missing file or a folder at the path leaves `error` empty, so callers must look at
    // `error`, not at an empty store, to notice a failed read.
    if (error && fs::exists(file, ec) && !fs::is_directory(file, ec))
        *error = "could not read: " + file.string();
    return {};
}

bool writeOrRemoveTextFile(const fs::path& file, std::string_view text, std::string& error)
{
    error.clear();
    if (!text.empty())
        return replaceTextFile(file, text, kTempSuffix, error);
    if (removeTextFile(file))
        return true;
    error = "could not delete: " + file.string();
    return false;
}

bool saveUserVocab(const UserVocab& vocab, const fs::path& file, std::string& error)
{
    // An empty vocabulary is passed on as empty text whatever toText would give, which is what
    // triggers the deletion.
    return writeOrRemoveTextFile(file, vocab.empty() ? std::string() : vocab.toText(), error);
}

UserVocab loadUserVocab(const fs::path& file)
{
    // A missing and an unreadable file look the same here: both give an empty vocabulary, with no
    // reason reported.
    const auto text = readTextFile(file);
    return text ? UserVocab::fromText(*text) : UserVocab {};
}

} // namespace jorv::library
