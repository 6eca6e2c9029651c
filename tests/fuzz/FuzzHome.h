// For the targets whose readers take a file from the support folder: HOME points at a folder
// of the run's own (made on first use, removed when the run ends), so that a fuzz run never
// reads or writes the user's settings, library or log, and an input becomes the file the
// program reads.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace jorv::fuzz {

class FuzzHome {
public:
    FuzzHome()
    {
        std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("jorv-fuzz-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: no private home");
            std::abort();
        }
        folder_ = juce::File(pattern);
        ::setenv("HOME", pattern.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CACHE_HOME");
    }
    ~FuzzHome() { folder_.deleteRecursively(); }
    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;

    const juce::File& folder() const { return folder_; }

private:
    juce::File folder_;
};

// The run's home, made before the first input is read.
inline const juce::File& privateHome()
{
    static const FuzzHome home;
    return home.folder();
}

// Replaces `file` with exactly the input's bytes (parent folders made); a write that fails
// stops the run, since every later input would test nothing.
inline void putFile(const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size)) {
        std::fprintf(stderr, "fuzz: could not write %s\n", file.getFullPathName().toRawUTF8());
        std::abort();
    }
}

// For the targets of the stores, whose files are named by the user: an input whose first line
// is a file name (any bytes but a slash or NUL, at most 40 of them) and whose rest is the file.
// An input without a line end is all file, named "FUZZ".
struct NamedFile {
    std::string name;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

inline NamedFile namedFile(const std::uint8_t* data, std::size_t size)
{
    const auto* end = data + size;
    const auto* lf = std::find(data, end, static_cast<std::uint8_t>('\n'));
    if (lf == end)
        return {"FUZZ", data, size};
    NamedFile file {{}, lf + 1, static_cast<std::size_t>(end - (lf + 1))};
    for (const auto* p = data; p < lf && file.name.size() < 40; ++p)
        if (*p != '/' && *p != 0)
            file.name += static_cast<char>(*p);
    return file;
}

// Replaces `folder`/`name` with exactly the input's bytes, the name taken as the bytes the
// file system keeps (it need not be UTF-8; it must hold no slash or NUL).
inline void putRawFile(const juce::File& folder, const std::string& name, const std::uint8_t* data, std::size_t size)
{
    folder.createDirectory();
    const std::string path = folder.getFullPathName().toStdString() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::fprintf(stderr, "fuzz: could not write %s\n", path.c_str());
        std::abort();
    }
}

} // namespace jorv::fuzz
