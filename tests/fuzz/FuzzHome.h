// For the targets whose readers take a file from the support folder: HOME points at a folder
// of the run's own (made on first use, removed when the run ends), so that a fuzz run never
// reads or writes the user's settings, library or log, and an input becomes the file the
// program reads.
#pragma once

#include <juce_core/juce_core.h>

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

} // namespace jorv::fuzz
