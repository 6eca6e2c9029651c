/*
 * Screens outside paths by form and by file type before they become files to open.
 */
#include "ui/project/FileKinds.h"

#include "app/Utf8Text.h"
#include "jorv/library/TextLines.h"

#include <sys/stat.h>


namespace jorv::ui {

bool isRegularFile(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
        return false;
    // stat reads the type without opening the file, so a FIFO cannot block here; a dangling link
    // fails and gives false.
    struct stat info { };
    return ::stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<juce::File> outsideFile(std::string_view path)
{
    // The leading slash is required because JUCE also counts "~/x.wav" as absolute.
    if (path.empty() || path.front() != '/' || !library::detail::isPathText(path))
        return std::nullopt;
    const juce::String text = juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    if (!juce::File::isAbsolutePath(text))
        return std::nullopt;
    return juce::File(text);
}

juce::String pathForLog(std::string_view path)
{
    return fromUtf8(path);
}

} // namespace jorv::ui
