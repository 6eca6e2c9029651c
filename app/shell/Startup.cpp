#include "app/shell/Startup.h"

#include "app/Utf8Text.h"
#include "ui/hub/HookValues.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace jorv::app {

juce::String dryRunReport()
{
    const char* v = std::getenv("JORV_AI_DRY");
    return v != nullptr ? ui::fromUtf8(v) : juce::String();
}

juce::String dryRunBrief()
{
    const char* v = std::getenv("JORV_BUILD");
    if (v == nullptr || v[0] == '\0')
        return kDefaultBrief;
    return ui::fromUtf8(v);
}

int inputChannelsWanted()
{
    return std::getenv("JORV_NO_INPUT") != nullptr ? 0 : 64;
}

bool secondInstanceAllowed()
{
    return std::getenv("JORV_SECOND_INSTANCE") != nullptr;
}

juce::Rectangle<int> mainWindowBounds(
    const char* windowValue, std::optional<juce::Rectangle<int>> userArea, juce::Rectangle<int> current)
{
    if (windowValue != nullptr && windowValue[0] != '\0') {
        const std::string_view text(windowValue);
        const std::size_t x = text.find_first_of("xX");
        if (x != std::string_view::npos) {
            const int w = ui::hooks::leadingInt(text.substr(0, x));
            const int h = ui::hooks::leadingInt(text.substr(x + 1));
            if (w > 0 && h > 0)
                return {kWindowEnvX, kWindowEnvY, w, h};
        }
    }
    if (userArea) {
        const auto& a = *userArea;
        const int w = std::max(a.getWidth(), kMinWidth);
        const int h = std::max(a.getHeight(), kMinHeight);
        return {a.getX() + (a.getWidth() - w) / 2, a.getY() + (a.getHeight() - h) / 2, w, h};
    }
    return {0, 0, std::max(current.getWidth(), kMinWidth), std::max(current.getHeight(), kMinHeight)};
}

} // namespace jorv::app
