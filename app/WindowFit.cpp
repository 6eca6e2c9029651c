/*
 * Works out where a window may stand on a display and applies the result to real windows.
 * insideRoom turns the work area and frame from screen pixels into one logical rectangle, and
 * fitInside, minimumInside and centredFit cut against it; when it gives none, they keep the sizes
 * they were passed. placeCentred asks screenNear for its screen, while refit is handed one. The
 * measure behind screenNear is shared by every caller, so it has to be installed before the
 * windows that rely on it are placed.
 */
#include "app/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace jorv::app {

namespace {

// A frame edge in logical pixels, rounded up so that the frame never reaches further than
// the room allows for it.
int logicalEdge(int pixels, double scale)
{
    // The 1e-9 absorbs division error: 37 pixels at scale 2 give 18.5 and round up to 19, but a
    // quotient of 20.0000000001 stays 20 and costs no extra pixel. A negative edge counts as none.
    return pixels > 0 ? static_cast<int>(std::ceil(pixels / scale - 1e-9)) : 0;
}

ScreenMeasure& installedMeasure()
{
    static ScreenMeasure measure;
    return measure;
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
        // Only the offset from the display's physical corner is scaled, so a second display keeps
        // its own logical origin. With corners at 1920 physical and 960 logical and a scale of 2,
        // pixel 1975 gives 987.5: 988 as a left edge, 987 as a right one.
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
    // As w is at most the room's width, the upper limit is not below the lower one, which
    // std::clamp requires. In a room from 0 to 960, a window 300 wide at 800 lands at 660; one
    // 1200 wide becomes 960 wide at 0.
    const int x = std::clamp(bounds.getX(), room->getX(), room->getRight() - w);
    const int y = std::clamp(bounds.getY(), room->getY(), room->getBottom() - h);
    return {x, y, w, h};
}

juce::Point<int> minimumInside(juce::Point<int> minimum, const Screen& screen)
{
    const auto room = insideRoom(screen);
    if (!room)
        return minimum;
    return {std::min(minimum.x, room->getWidth()), std::min(minimum.y, room->getHeight())};
}

WindowFit centredFit(juce::Point<int> size, juce::Point<int> minimum, const Screen& screen)
{
    const auto least = minimumInside(minimum, screen);
    WindowFit fit {{0, 0, size.x, size.y}, least.x, least.y};
    if (const auto room = insideRoom(screen)) {
        const int w = std::min(size.x, room->getWidth());
        const int h = std::min(size.y, room->getHeight());
        fit.bounds = juce::Rectangle<int>(w, h).withCentre(room->getCentre());
        fit.bounds = fitInside(fit.bounds, screen); // an odd room leaves the centre a pixel off
    }
    return fit;
}

Screen frameworkScreen(const juce::Displays::Display& display)
{
    Screen screen;
    screen.scale = display.scale > 0.0 ? display.scale : 1.0;
    screen.physicalOrigin = display.topLeftPhysical;
    screen.logicalOrigin = display.totalArea.getPosition();
    const auto whole = juce::Desktop::getInstance().getDisplays().logicalToPhysical(display.totalArea, &display);
    screen.workArea = ScreenBox {whole.getX(), whole.getY(), whole.getWidth(), whole.getHeight()};
    return screen;
}

// An empty function puts screenNear back on the framework's displays.
void setScreenMeasure(ScreenMeasure measure)
{
    installedMeasure() = std::move(measure);
}

Screen screenNear(juce::Rectangle<int> near)
{
    if (const auto& measure = installedMeasure())
        return measure(near);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = near.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect(near);
    return display != nullptr ? frameworkScreen(*display) : Screen {};
}

void placeCentred(
    juce::ResizableWindow& window, juce::Point<int> size, juce::Point<int> minimum, juce::Point<int> maximum)
{
    const Screen screen = screenNear({});
    const WindowFit fit = centredFit(size, minimum, screen);
    // Limits go first because setResizeLimits constrains the window's present bounds at once;
    // called last, it could alter the placement.
    window.setResizeLimits(fit.minWidth, fit.minHeight, maximum.x, maximum.y);
    if (screen.workArea)
        window.setBounds(fit.bounds);
    else
        window.setSize(size.x, size.y);
}

bool refit(juce::ResizableWindow& window, const Screen& screen)
{
    bool changed = false;
    // The minimum is cut before the bounds are read, since setting limits may itself resize the
    // window. It starts from the limit now in force, so repeated calls can lower it but not raise
    // it again.
    if (auto* limits = window.getConstrainer()) {
        const auto least = minimumInside({limits->getMinimumWidth(), limits->getMinimumHeight()}, screen);
        if (least.x != limits->getMinimumWidth() || least.y != limits->getMinimumHeight()) {
            window.setResizeLimits(least.x, least.y, limits->getMaximumWidth(), limits->getMaximumHeight());
            changed = true;
        }
    }
    const auto target = fitInside(window.getBounds(), screen);
    if (target != window.getBounds()) {
        window.setBounds(target);
        changed = true;
    }
    return changed;
}

} // namespace jorv::app
