// Points HOME at a fresh temporary folder for the life of a test, so that the support
// folder and everything in it belong to that test alone; any other environment variable set
// for one test; and a file's mode, to check what the program keeps there is the user's alone.
#pragma once

#include "tests/support/AudioFixtures.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace jorv::test {

class ScopedHome {
public:
    ScopedHome()
    {
        if (const char* old = std::getenv("HOME"))
            old_ = old;
        setenv("HOME", dir_.path().c_str(), 1);
    }
    ~ScopedHome()
    {
        if (old_)
            setenv("HOME", old_->c_str(), 1);
        else
            unsetenv("HOME");
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    juce::File home() const { return juce::File(juce::String(dir_.path().string())); }

private:
    TempDir dir_;
    std::optional<std::string> old_;
};

class ScopedEnv {
public:
    // Sets `name` to `value`; none unsets it.
    ScopedEnv(const char* name, std::optional<std::string> value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The permission bits of a file or folder (links followed); 0 when there is none.
inline unsigned modeOf(const juce::File& file)
{
    struct stat st { };
    if (::stat(file.getFullPathName().toRawUTF8(), &st) != 0)
        return 0;
    return st.st_mode & 0777u;
}

} // namespace jorv::test
