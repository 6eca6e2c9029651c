// What the start of the program reads from its environment, and where the main window goes.
#pragma once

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

// The main window's bounds. `windowValue` is JORV_WINDOW (null when unset): a width and a
// height joined by "x" (any case), each read like atoi, gives 80, 80 and that size when
// both are above 0. Otherwise the primary display's user area, when there is one, is
// covered (at least 1100 x 640, centred over it); otherwise the current size at 0, 0, grown
// to the minimum.
juce::Rectangle<int> mainWindowBounds(
    const char* windowValue, std::optional<juce::Rectangle<int>> userArea, juce::Rectangle<int> current);

} // namespace jorv::app
