#include "app/shell/StartupWindows.h"

#include "app/Diagnostics.h"

#include <algorithm>
#include <vector>

namespace jorv::app {

namespace {

constexpr int kTickMs = 50;
// How long the window manager gets to map and frame the main window (a loaded machine can take
// seconds); past it the other windows are brought up whatever it has done.
constexpr int kTicks = 10000 / kTickMs;
// How long the frame is kept inside once it was.
constexpr int kSettleTicks = 3000 / kTickMs;

bool inside(const ScreenBox& inner, const ScreenBox& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

juce::String describe(const ScreenBox& b)
{
    return juce::String(b.x) + "," + juce::String(b.y) + " " + juce::String(b.width) + "x" + juce::String(b.height);
}

} // namespace

unsigned long windowId(const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

Screen measureScreen(std::optional<FrameExtents> frame, juce::Rectangle<int> near)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = near.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect(near);
    Screen screen = display != nullptr ? frameworkScreen(*display) : Screen {};
    if (frame)
        screen.frame = *frame;
    if (!screen.workArea)
        return screen;
    // The framework takes the whole display for its user area; the window manager knows
    // where its panels are. Its work area spans every display: this display's part counts.
    const ScreenBox whole = *screen.workArea;
    if (const auto area = workArea()) {
        const auto part = juce::Rectangle<int>(area->x, area->y, area->width, area->height)
                              .getIntersection({whole.x, whole.y, whole.width, whole.height});
        if (!part.isEmpty())
            screen.workArea = ScreenBox {part.getX(), part.getY(), part.getWidth(), part.getHeight()};
    }
    return screen;
}

StartupWindows::StartupWindows(juce::ResizableWindow& window, WindowPlacement placement)
    : main(window)
    , placed(placement)
    , ticksLeft(kTicks)
{
    startTimer(kTickMs);
}

StartupWindows::~StartupWindows()
{
    stopTimer();
}

void StartupWindows::timerCallback()
{
    if (settleTicksLeft > 0) {
        frameFits(false); // moves the frame back inside when it went out
        if (--settleTicksLeft == 0)
            stopTimer();
        return;
    }
    const unsigned long id = windowId(main);
    if (--ticksLeft > 0) {
        if (!isViewable(id) || (windowManagerRuns() && !frameExtents(id)) || !frameFits())
            return;
    } else {
        ui::diag::log("window: not shown and framed in time, the other windows are brought up anyway");
    }
    settleTicksLeft = kSettleTicks;
    // Windows opened from now on are placed inside the work area with the frame this
    // window manager gives: the main window's is the one known.
    const auto mainFrame = frameExtents(id);
    setScreenMeasure([mainFrame](juce::Rectangle<int> near) { return measureScreen(mainFrame, near); });
    bringUpTheOthers();
}

bool StartupWindows::frameFits(bool sayInside)
{
    const unsigned long id = windowId(main);
    const auto frame = frameExtents(id).value_or(FrameExtents {});
    const Screen screen = measureScreen(frame);
    // The minimum follows the frame the window really got.
    const auto now = mainWindowPlacement(nullptr, screen, main.getBounds());
    if (now.minWidth != placed.minWidth || now.minHeight != placed.minHeight) {
        placed.minWidth = now.minWidth;
        placed.minHeight = now.minHeight;
        main.setResizeLimits(placed.minWidth, placed.minHeight, kMaxSize, kMaxSize);
    }
    const auto client = clientBox(id);
    if (!client || !screen.workArea)
        return true;
    const ScreenBox framed {client->x - frame.left, client->y - frame.top, client->width + frame.left + frame.right,
        client->height + frame.top + frame.bottom};
    if (inside(framed, *screen.workArea)) {
        if (sayInside)
            ui::diag::log("window: framed " + describe(framed) + " inside the work area " + describe(*screen.workArea)
                + " at scale " + ui::diag::fixed(screen.scale, 2));
        return true;
    }
    // The framework's bounds follow the window manager's answers; once they say where the
    // window landed, it is moved inside (and, when it must, shrunk).
    const auto target = fitInside(main.getBounds(), screen);
    if (target != main.getBounds()) {
        ui::diag::log("window: framed " + describe(framed) + " outside the work area " + describe(*screen.workArea)
            + ", moved inside");
        main.setBounds(target);
    }
    return false;
}

void StartupWindows::bringUpTheOthers()
{
    const unsigned long mainId = windowId(main);
    auto& desktop = juce::Desktop::getInstance();
    std::vector<juce::Component*> others;
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        auto* window = desktop.getComponent(i);
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        if (window == &main || peer == nullptr || !window->isVisible()
            || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0) // menus, tooltips
            continue;
        others.push_back(window);
    }
    // The box that waits for an answer comes up last and keeps the focus.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(0)) {
        auto* top = modal->getTopLevelComponent();
        std::stable_partition(others.begin(), others.end(), [top](juce::Component* c) { return c != top; });
    }
    const auto mainFrame = frameExtents(mainId);
    for (auto* window : others) {
        const unsigned long id = windowId(*window);
        // Opened before the frame and the work area were known: brought inside them now.
        if (auto* resizable = dynamic_cast<juce::ResizableWindow*>(window))
            if (refit(*resizable, measureScreen(frameExtents(id) ? frameExtents(id) : mainFrame, window->getBounds())))
                ui::diag::log("window: \"" + window->getName() + "\" brought inside the work area");
        if (dynamic_cast<juce::AlertWindow*>(window) != nullptr || dynamic_cast<juce::DialogWindow*>(window) != nullptr)
            setTransientFor(id, mainId);
        raiseWindow(id);
        window->toFront(true);
        ui::diag::log("window: brought up \"" + window->getName() + "\" over the main window");
    }
}

} // namespace jorv::app
