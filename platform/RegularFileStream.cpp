/*
 * Adapts the stream interface to RegularFile by checking arguments and converting integer types;
 * position and end are kept by the file.
 */
#include "platform/RegularFileStream.h"

namespace jorv::platform {

std::unique_ptr<RegularFileStream> RegularFileStream::open(const juce::File& path, juce::String* why)
{
    RegularFile file = RegularFile::open(path.getFullPathName().toRawUTF8());
    if (!file.isOpen()) {
        if (why != nullptr)
            *why = file.why();
        return nullptr;
    }
    return std::make_unique<RegularFileStream>(std::move(file));
}

int RegularFileStream::read(void* destBuffer, int maxBytesToRead)
{
    if (destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;
    const std::int64_t got = file.read(destBuffer, static_cast<std::size_t>(maxBytesToRead));
    // Fits an int, since got is at most maxBytesToRead.
    return got < 0 ? -1 : static_cast<int>(got);
}

bool RegularFileStream::setPosition(juce::int64 newPosition)
{
    // Checked before the cast, which would turn -1 into a huge offset that seek accepts.
    return newPosition >= 0 && file.seek(static_cast<std::uint64_t>(newPosition));
}

} // namespace jorv::platform
