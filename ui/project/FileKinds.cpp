#include "ui/project/FileKinds.h"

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

} // namespace jorv::ui
