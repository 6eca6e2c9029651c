/*
 * Screens outside paths: one check asks the file system what is there, the other two look only at
 * the path's bytes.
 */
#include "services/project/FileKinds.h"

#include "app/Utf8Text.h"

#include <sys/stat.h>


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
    const auto text = pathFromUtf8(path);
    // The raw first byte is tested because juce's isAbsolutePath also accepts a leading "~".
    if (path.empty() || path.front() != '/' || !text || !juce::File::isAbsolutePath(*text))
        return std::nullopt;
    return juce::File(*text);
}

juce::String pathForLog(std::string_view path)
{
    return fromUtf8(path);
}

} // namespace jorv::ui
