#include "app/Diagnostics.h"

namespace jorv::ui {

namespace {
constexpr juce::int64 kMaxLogBytes = 1024 * 1024;

juce::CriticalSection& logLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

juce::File supportFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Jorv Studio");
}

juce::File diagnosticsFile() { return supportFolder().getChildFile("diagnostics.log"); }

juce::File previousDiagnosticsFile() { return supportFolder().getChildFile("diagnostics-previous.log"); }

void diag(const juce::String& message)
{
    const juce::ScopedLock hold(logLock());
    const auto log = diagnosticsFile();
    if (!log.getParentDirectory().createDirectory())
        return;
    if (log.getSize() > kMaxLogBytes) {
        previousDiagnosticsFile().deleteFile();
        log.moveFileTo(previousDiagnosticsFile());
    }
    const auto line = juce::Time::getCurrentTime().formatted("%Y-%m-%d %H:%M:%S") + "  " + message + "\n";
    log.appendText(line, false, false, "\n");
}

} // namespace jorv::ui
