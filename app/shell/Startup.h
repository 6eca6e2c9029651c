// What the start of the program reads from its environment, and where the main window goes:
// inside the work area with its frame, at any desktop scale, never made to need more room
// than the screen has.
#pragma once

#include "app/WindowFit.h"
#include "app/shell/X11Display.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace jorv::app {

inline constexpr const char* kDefaultBrief = "dark disco with a bass that leads";
inline constexpr int kMinWidth = 1100;
inline constexpr int kMinHeight = 640;
inline constexpr int kMaxSize = 32000;
inline constexpr int kWindowEnvX = 80;
inline constexpr int kWindowEnvY = 80;

// JORV_AI_DRY when present and not empty: the dry run's report destination; else empty.
juce::String dryRunReport();
// JORV_BUILD when present and not empty, else the default brief.
juce::String dryRunBrief();
// Audio input channels to ask for: 0 when JORV_NO_INPUT is present (any value), else 64.
int inputChannelsWanted();
// JORV_SECOND_INSTANCE is present (any value).
bool secondInstanceAllowed();

// Where the main window goes and how small it may be made. The bounds are the window's
// inside (the content); the frame around them fits the work area whenever there is one.
struct WindowPlacement {
    juce::Rectangle<int> bounds;
    int minWidth = kMinWidth;
    int minHeight = kMinHeight;

    bool operator==(const WindowPlacement&) const = default;
};

// The main window's placement. `windowValue` is JORV_WINDOW (null when unset): a width and
// a height joined by "x" (any case), each read like atoi, give 80, 80 and that size when both
// are above 0, brought inside the work area. Otherwise the window fills the work area, frame
// included; without a display it keeps its current size (at least the minimum) at 0, 0.
// The minimum size is 1100 x 640, or the room of the work area where that is smaller, so
// that the window can always be made to fit.
WindowPlacement mainWindowPlacement(const char* windowValue, const Screen& screen, juce::Rectangle<int> current);

} // namespace jorv::app
