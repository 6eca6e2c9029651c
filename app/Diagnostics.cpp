/*
 * Keeps a log in the user's support folder and builds the text that goes into it. An entry passes
 * from log() through oneLine() to an append at the end of the file; the launch line, put together
 * from build, system and environment, takes the same path. Writing and reading the log share one
 * lock, so rotation and append look like a single step to other threads. Narrowing the access
 * rights is separate from writing: it happens at start-up and after a rotation.
 */
#include "app/Diagnostics.h"

#include "jorv/library/LibraryFiles.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

// Declared outside the namespace, as inside it the name would mean a different variable from the C
// library's.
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
    // On Linux this is the kernel's release, not the distribution's version.
    return juce::String(juce::CharPointer_UTF8(names.release));
}

std::filesystem::path diagPath(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

// A file of ours that others may read is narrowed to its owner; links and folders are left.
void diagNarrow(const juce::File& file)
{
    const auto path = diagPath(file);
    struct stat st { };
    // The mask takes in the set-id and sticky bits too: a 0640 file is changed, one already at
    // 0600 is not touched.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
}

// Control characters, which would end a log line or steer the terminal that shows it: C0,
// DEL, C1 (NEL among them) and the line and paragraph separators.
bool diagIsControl(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

juce::String diagHex(std::uint32_t value, int digits)
{
    // Padding keeps the width fixed: 0x85 with 4 digits gives "0085", 0x7 with 2 gives "07".
    return juce::String::toHexString(static_cast<juce::int64>(value)).paddedLeft('0', digits);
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

bool makeSupportFolderPrivate()
{
    const juce::File folder = supportFolder();
    const std::filesystem::path path = diagPath(folder);
    if (!library::makePrivateFolders(path))
        return false;
    // Ours and open to others (made by an older version, or under a loose umask): narrowed.
    struct stat st { };
    // Unlike diagNarrow, this follows a link, so a support folder that is a link has its target
    // checked and narrowed.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) != S_IRWXU)
        ::chmod(path.c_str(), S_IRWXU);
    diagNarrow(diag::file());
    diagNarrow(diag::previousFile());
    return true;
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

juce::String oneLine(const juce::String& message)
{
    // A first pass only looks for control characters, so a message without them is returned
    // without being rebuilt.
    bool clean = true;
    for (auto p = message.getCharPointer(); clean && !p.isEmpty();)
        clean = !diagIsControl(p.getAndAdvance());
    if (clean)
        return message;
    juce::String out;
    out.preallocateBytes(message.getNumBytesAsUTF8() + 16);
    for (auto p = message.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (!diagIsControl(c))
            out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c <= 0x7f)
            out += "\\x" + diagHex(static_cast<std::uint32_t>(c), 2);
        else
            out += "\\u" + diagHex(static_cast<std::uint32_t>(c), 4);
    }
    return out;
}

void log(const juce::String& message)
{
    // Held from the size check to the append: otherwise two threads could both find the log too
    // large, and the second would move the fresh log over the generation just saved.
    const juce::ScopedLock hold(diagLock());
    const juce::File target = file();
    if (!library::makePrivateFolders(diagPath(target.getParentDirectory())))
        return;
    // The size is tested before the append and must exceed the limit, so a log of exactly 1048576
    // bytes still takes this entry. When the move fails, the entry goes into the large log.
    if (target.existsAsFile() && target.getSize() > kRotateBytes && target.moveFileTo(previousFile()))
        diagNarrow(previousFile()); // replaces an older generation; a log of an older version may be open to others

    const juce::String line
        = juce::Time::getCurrentTime().formatted("%Y-%m-%d %H:%M:%S") + "  " + oneLine(message) + "\n";
    std::string error;
    library::appendToFile(diagPath(target), std::string_view(line.toRawUTF8(), line.getNumBytesAsUTF8()), error);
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
        // An entry without "=" is taken whole as the name, since find then returns npos.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name.size() <= 5 || name.substr(0, 5) != "JORV_")
            continue;
        // Whole names are compared and an unlisted one counts as a hook: "JORV_WINDOW=1" is a
        // setting, "JORV_WINDOWS=1" a hook. A new variable that only configures must join the
        // list, and the array's size must grow with it.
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
    // Decimals are held to 0 to 12. A number too long for the buffer, such as 1e70 with its 71
    // digits, reports an error and gives "0" below.
    const auto r = std::to_chars(
        buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, std::clamp(decimals, 0, 12));
    if (r.ec != std::errc())
        return "0";
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    return juce::String(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
}

juce::String launchLine(const char* kind)
{
    // Two bytes make up one character here, so they are passed explicitly as UTF-8.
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
    // The lock log() takes, so a read never falls between a rotation and the append that follows
    // it.
    const juce::ScopedLock hold(diagLock());
    const juce::File target = file();
    if (!target.existsAsFile())
        return {};
    return target.loadFileAsString();
}

} // namespace diag

} // namespace jorv::ui
