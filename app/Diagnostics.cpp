#include "app/Diagnostics.h"

#include <sys/utsname.h>

namespace jorv::ui {

namespace {

// Made on first use and never destroyed, so that a worker logging during static
// destruction still finds it.
juce::CriticalSection& diagLock()
{
    static auto* lock = new juce::CriticalSection();
    return *lock;
}

juce::String diagSystemVersion()
{
    utsname names {};
    if (uname(&names) != 0)
        return {};
    return juce::String(juce::CharPointer_UTF8(names.release));
}

juce::String diagProcessorName()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

} // namespace

juce::File productSupportFolder(const char* name)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(juce::String(juce::CharPointer_UTF8(name != nullptr ? name : "")));
}

juce::File supportFolder()
{
    return productSupportFolder(kProductName);
}

namespace diag {

juce::File file()
{
    return supportFolder().getChildFile("diagnostics.log");
}

juce::File previousFile()
{
    return supportFolder().getChildFile("diagnostics-previous.log");
}

void log(const juce::String& message)
{
    const juce::ScopedLock hold(diagLock());
    const juce::File target = file();
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return;
    if (target.existsAsFile() && target.getSize() > kRotateBytes)
        target.moveFileTo(previousFile()); // replaces an older generation

    juce::FileOutputStream out(target, 16384);
    if (!out.openedOk())
        return;
    const juce::String line = juce::Time::getCurrentTime().formatted("%Y-%m-%d %H:%M:%S") + "  " + message + "\n";
    out.write(line.toRawUTF8(), line.getNumBytesAsUTF8());
    out.flush();
}

juce::String launchLine(const char* kind)
{
    const juce::String dot(juce::CharPointer_UTF8("\xc2\xb7"));
    return juce::String("---- ") + kProductName + " " + kProductVersion + " ("
        + juce::String(juce::CharPointer_UTF8(kind != nullptr ? kind : "")) + ", " + diagProcessorName() + ") on "
        + juce::SystemStats::getOperatingSystemName() + " " + diagSystemVersion() + " " + dot + " test hooks off";
}

void logLaunch(const char* kind)
{
    log(launchLine(kind));
}

juce::String readAll()
{
    const juce::ScopedLock hold(diagLock());
    const juce::File target = file();
    if (!target.existsAsFile())
        return {};
    return target.loadFileAsString();
}

} // namespace diag

} // namespace jorv::ui
