// What the AI services' tests share: environment variables set for one test, a file's mode,
// and every file under a folder (to look for a key in all that the program wrote).
#pragma once

#include "app/tests/TestHome.h" // modeOf, ScopedEnv

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace jorv::test {

// Every regular file under `folder` (hidden ones too) whose bytes contain `needle`.
inline juce::StringArray filesContaining(const juce::File& folder, const juce::String& needle)
{
    juce::StringArray hits;
    const std::string wanted = needle.toStdString();
    for (const auto& entry :
        juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no)) {
        juce::MemoryBlock bytes;
        if (!entry.getFile().loadFileAsData(bytes))
            continue;
        const std::string text(static_cast<const char*>(bytes.getData()), bytes.getSize());
        if (text.find(wanted) != std::string::npos)
            hits.add(entry.getFile().getFullPathName());
    }
    return hits;
}

} // namespace jorv::test
