#include "app/Utf8Text.h"

#include "jorv/library/TextLines.h"

#include <algorithm>
#include <string>

namespace jorv::ui {

juce::String fromUtf8(std::string_view text)
{
    if (library::detail::isPathText(text))
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    std::string shown;
    shown.reserve(text.size() + 16);
    while (!text.empty()) {
        // The longest well-formed start of at most four bytes, else one byte shown as U+FFFD.
        std::size_t good = 0;
        for (std::size_t n = std::min<std::size_t>(4, text.size()); n > 0; --n)
            if (library::detail::isPathText(text.substr(0, n))) {
                good = n;
                break;
            }
        if (good > 0) {
            shown.append(text.substr(0, good));
            text.remove_prefix(good);
        } else {
            shown.append("\xEF\xBF\xBD");
            text.remove_prefix(1);
        }
    }
    return juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size()));
}

juce::String fromUtf8File(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return fromUtf8(bytes);
}

juce::String loadUtf8File(const juce::File& file)
{
    // Read to the end, whatever size the file claims (the kernel's files claim none).
    if (!file.existsAsFile())
        return {};
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes);
    return fromUtf8File(std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}

std::optional<juce::String> pathFromUtf8(std::string_view bytes)
{
    if (!library::detail::isPathText(bytes))
        return std::nullopt;
    return fromUtf8(bytes);
}

// The bytes the string holds, up to its end: its own count (getNumBytesAsUTF8) measures the
// characters it decodes, which for malformed bytes is more or fewer than it holds.
juce::String checkedText(const juce::String& text)
{
    return fromUtf8(std::string_view(text.toRawUTF8()));
}

std::optional<juce::String> checkedPath(const juce::String& path)
{
    return pathFromUtf8(std::string_view(path.toRawUTF8()));
}

} // namespace jorv::ui
