#include "jorv/library/LibraryFiles.h"

#include <array>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>

namespace jorv::library {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readWholeFile(const fs::path& file)
{
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec) || fs::is_directory(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    const auto size = fs::file_size(file, ec);
    if (!ec) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Whatever the size said (a file that grew meanwhile, a special file), read to the end.
    std::array<char, 65536> chunk {};
    in.clear();
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return text;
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
        if (file.empty() || !fs::is_regular_file(file, ec))
            return std::nullopt;
        const auto size = fs::file_size(file, ec);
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

bool replaceFile(const fs::path& file, std::string_view bytes, std::string_view siblingSuffix, std::string& error)
{
    error.clear();
    std::error_code ec;
    if (file.empty() || !file.has_filename()) {
        error = "no file to write";
        return false;
    }
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            error = "could not create the folder: " + file.parent_path().string();
            return false;
        }
    }
    if (fs::is_directory(file, ec)) {
        error = "a folder stands where the file goes: " + file.string();
        return false;
    }
    fs::path writing = file;
    writing += std::string(siblingSuffix);
    {
        std::ofstream out(writing, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "could not write: " + writing.string();
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(writing, ec);
            error = "could not write: " + writing.string();
            return false;
        }
    }
    fs::rename(writing, file, ec);
    if (ec) {
        fs::remove(writing, ec);
        error = "could not replace: " + file.string();
        return false;
    }
    return true;
}

bool replaceTextFile(const fs::path& file, std::string_view text, std::string_view siblingSuffix, std::string& error)
{
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return replaceFile(file, crlf, siblingSuffix, error);
}

bool removeTextFile(const fs::path& file)
{
    std::error_code ec;
    if (!fs::exists(file, ec))
        return !ec;
    if (fs::is_directory(file, ec))
        return false;
    return fs::remove(file, ec) && !ec;
}

bool saveTagStore(const TagStore& store, const fs::path& file, std::string& error)
{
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
    return writeOrRemoveTextFile(file, vocab.empty() ? std::string() : vocab.toText(), error);
}

UserVocab loadUserVocab(const fs::path& file)
{
    const auto text = readTextFile(file);
    return text ? UserVocab::fromText(*text) : UserVocab {};
}

} // namespace jorv::library
