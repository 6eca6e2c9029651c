// The scripted start-up hooks read between bank A and crash recovery. Standing in until the
// hook runner is built: only JORV_BOUNCE ("seconds:path"), which records the master for the
// given seconds from 3 s after start-up and writes the take to the path.
#include "ui/hub/MainComponent.h"

#include "ui/hub/HookValues.h"

#include <algorithm>
#include <cmath>

void MainComponent::runStartupHooks()
{
    const auto text = jorv::ui::hooks::value("JORV_BOUNCE");
    if (!text || text->empty() || !rig.canRecordMaster())
        return;
    const std::size_t colon = text->find(':');
    const double seconds = jorv::ui::hooks::leadingDecimal(std::string_view(*text).substr(0, colon));
    if (colon != std::string::npos && colon + 1 < text->size())
        bounceTarget = juce::File::getCurrentWorkingDirectory().getChildFile(
            juce::String(juce::CharPointer_UTF8(text->c_str() + colon + 1)));

    constexpr int kStartMs = 3000;
    // The stop comes after the start, whatever the number says.
    const double ms = std::clamp(std::trunc(seconds * 1000.0), 1.0, 24.0 * 3600.0 * 1000.0);
    const juce::Component::SafePointer<MainComponent> safe(this);
    const auto toggle = [safe] {
        if (auto* self = safe.getComponent())
            self->toggleMasterRecord();
    };
    juce::Timer::callAfterDelay(kStartMs, toggle);
    juce::Timer::callAfterDelay(kStartMs + static_cast<int>(ms), toggle);
}
