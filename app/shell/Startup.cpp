/*
 * Reads start-up choices from environment variables and works out the main window's first bounds.
 * The readers ask the environment anew on each call and keep nothing. mainWindowPlacement gets
 * JORV_WINDOW's text from its caller instead, and a text that yields no size counts as no request.
 */
#include "app/shell/Startup.h"

#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"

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
    // Presence alone decides: JORV_NO_INPUT=0 or an empty value also gives 0 inputs.
    return std::getenv("JORV_NO_INPUT") != nullptr ? 0 : 64;
}

bool secondInstanceAllowed()
{
    return std::getenv("JORV_SECOND_INSTANCE") != nullptr;
}

namespace {

// JORV_WINDOW's size: both numbers above 0, else none.
std::optional<juce::Point<int>> requestedSize(const char* windowValue)
{
    if (windowValue == nullptr || windowValue[0] == '\0')
        return std::nullopt;
    const std::string_view text(windowValue);
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    // "1280x720" is cut at the first x into "1280" and "720".
    const int w = ui::hooks::leadingInt(text.substr(0, x));
    const int h = ui::hooks::leadingInt(text.substr(x + 1));
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return juce::Point<int> {w, h};
}

} // namespace

WindowPlacement mainWindowPlacement(const char* windowValue, const Screen& screen, juce::Rectangle<int> current)
{
    const auto room = insideRoom(screen);
    WindowPlacement placement;
    const auto least = minimumInside({kMinWidth, kMinHeight}, screen);
    placement.minWidth = least.x;
    placement.minHeight = least.y;
    // A requested size wins over the room; with neither, the current size is kept but raised to
    // the minimum: 500 wide under a minimum of 800 becomes 800.
    if (const auto size = requestedSize(windowValue))
        placement.bounds = fitInside({kWindowEnvX, kWindowEnvY, size->x, size->y}, screen);
    else if (room)
        placement.bounds = *room;
    else
        placement.bounds = {0, 0, std::max(current.getWidth(), placement.minWidth),
            std::max(current.getHeight(), placement.minHeight)};
    return placement;
}

} // namespace jorv::app
