#include "app/shell/Startup.h"

#include "app/Utf8Text.h"
#include "ui/hub/HookValues.h"

#include <algorithm>
#include <cmath>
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
    const int w = ui::hooks::leadingInt(text.substr(0, x));
    const int h = ui::hooks::leadingInt(text.substr(x + 1));
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return juce::Point<int> {w, h};
}

// A frame edge in logical pixels, rounded up so that the frame never reaches further than
// the room allows for it.
int logicalEdge(int pixels, double scale)
{
    return pixels > 0 ? static_cast<int>(std::ceil(pixels / scale - 1e-9)) : 0;
}

} // namespace

std::optional<juce::Rectangle<int>> insideRoom(const Screen& screen)
{
    if (!screen.workArea)
        return std::nullopt;
    const double scale = screen.scale > 0.0 ? screen.scale : 1.0;
    const ScreenBox& a = *screen.workArea;
    // Screen pixels to logical ones, rounding the left and top edges up and the right and
    // bottom ones down: the room never covers a screen pixel outside the work area.
    const auto inX = [&](int px, bool up) {
        const double v = screen.logicalOrigin.x + (px - screen.physicalOrigin.x) / scale;
        return static_cast<int>(up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
    };
    const auto inY = [&](int py, bool up) {
        const double v = screen.logicalOrigin.y + (py - screen.physicalOrigin.y) / scale;
        return static_cast<int>(up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
    };
    const int left = inX(a.x, true) + logicalEdge(screen.frame.left, scale);
    const int top = inY(a.y, true) + logicalEdge(screen.frame.top, scale);
    const int right = inX(a.x + a.width, false) - logicalEdge(screen.frame.right, scale);
    const int bottom = inY(a.y + a.height, false) - logicalEdge(screen.frame.bottom, scale);
    // However large the frame, the window keeps one pixel of inside.
    return juce::Rectangle<int>(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
}

juce::Rectangle<int> fitInside(juce::Rectangle<int> bounds, const Screen& screen)
{
    const auto room = insideRoom(screen);
    if (!room)
        return bounds;
    const int w = std::min(bounds.getWidth(), room->getWidth());
    const int h = std::min(bounds.getHeight(), room->getHeight());
    const int x = std::clamp(bounds.getX(), room->getX(), room->getRight() - w);
    const int y = std::clamp(bounds.getY(), room->getY(), room->getBottom() - h);
    return {x, y, w, h};
}

WindowPlacement mainWindowPlacement(const char* windowValue, const Screen& screen, juce::Rectangle<int> current)
{
    const auto room = insideRoom(screen);
    WindowPlacement placement;
    if (room) {
        placement.minWidth = std::min(kMinWidth, room->getWidth());
        placement.minHeight = std::min(kMinHeight, room->getHeight());
    }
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
