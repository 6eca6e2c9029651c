// A juce::InputStream over a RegularFile, for the framework's readers (the audio formats) of
// files a user chose: the stream reads the descriptor that was checked to be a regular file,
// never the path again, and ends at the size the file had when it was opened.
//
// One thread at a time, like any juce::InputStream.
#pragma once

#include "platform/RegularFile.h"

#include <juce_core/juce_core.h>

namespace jorv::platform {

class RegularFileStream : public juce::InputStream {
public:
    explicit RegularFileStream(RegularFile opened)
        : file(std::move(opened))
    {
    }

    // Opens `path` as a RegularFile; null, with the reason in `why` when given, unless it
    // names a regular file that opened.
    static std::unique_ptr<RegularFileStream> open(const juce::File& path, juce::String* why = nullptr);

    const RegularFile& regularFile() const { return file; }

    juce::int64 getTotalLength() override { return static_cast<juce::int64>(file.size()); }
    bool isExhausted() override { return file.position() >= file.size(); }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return static_cast<juce::int64>(file.position()); }
    bool setPosition(juce::int64 newPosition) override;

private:
    RegularFile file;
};

} // namespace jorv::platform
