#include "ui/project/FileKinds.h"

#include "jorv/library/TextLines.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace jorv::ui {

bool isRegularFile(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
        return false;
    struct stat info { };
    return ::stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<juce::File> outsideFile(std::string_view path)
{
    if (path.empty() || path.front() != '/' || !library::detail::isPathText(path))
        return std::nullopt;
    const juce::String text = juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    if (!juce::File::isAbsolutePath(text))
        return std::nullopt;
    return juce::File(text);
}

juce::String pathForLog(std::string_view path)
{
    if (library::detail::isPathText(path))
        return juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    std::string shown;
    shown.reserve(path.size() + 16);
    while (!path.empty()) {
        // The longest run of path text, then one byte that is not.
        std::size_t good = 0;
        for (std::size_t n = std::min<std::size_t>(4, path.size()); n > 0; --n)
            if (library::detail::isPathText(path.substr(0, n))) {
                good = n;
                break;
            }
        if (good > 0) {
            shown.append(path.substr(0, good));
            path.remove_prefix(good);
        } else {
            shown.append("\xEF\xBF\xBD");
            path.remove_prefix(1);
        }
    }
    return juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size()));
}

} // namespace jorv::ui
