#include "app/Diagnostics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <sys/utsname.h>

extern char** environ;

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

bool hookVariablePresent(const char* const* environment)
{
    // JORV_ variables that configure the program rather than script its start-up.
    static constexpr std::array<std::string_view, 14> kSettings {"JORV_AI_DRY", "JORV_BUILD", "JORV_NO_INPUT",
        "JORV_WINDOW", "JORV_SECOND_INSTANCE", "JORV_STRETCH_RENDER", "JORV_APPCAST_URL", "JORV_NO_KEYCHAIN",
        "JORV_AI_DUMP", "JORV_HEAR_PASS", "JORV_TRACK_PASS", "JORV_TRACK_THREADS", "JORV_TRAITS_PASS",
        "JORV_WITH_LISTENER"};
    if (environment == nullptr)
        return false;
    for (const char* const* e = environment; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name.size() <= 5 || name.substr(0, 5) != "JORV_")
            continue;
        if (std::find(kSettings.begin(), kSettings.end(), name) == kSettings.end())
            return true;
    }
    return false;
}

juce::String fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return "0";
    std::array<char, 64> buf {};
    const auto r = std::to_chars(
        buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, std::clamp(decimals, 0, 12));
    if (r.ec != std::errc())
        return "0";
    return juce::String(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
}

juce::String launchLine(const char* kind)
{
    const juce::String dot(juce::CharPointer_UTF8("\xc2\xb7"));
    return juce::String("---- ") + kProductName + " " + kProductVersion + " ("
        + juce::String(juce::CharPointer_UTF8(kind != nullptr ? kind : "")) + ", " + diagProcessorName() + ") on "
        + juce::SystemStats::getOperatingSystemName() + " " + diagSystemVersion() + " " + dot + " test hooks "
        + (hookVariablePresent(environ) ? "on" : "off");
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
