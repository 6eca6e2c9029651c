// Where a deck's cues, loops and jumps land, and the loop and jump lengths the deck row
// offers.
#pragma once

#include <array>

namespace jorv::ui::deck {

// The launch quantise: on the next bar, on the next sixteenth, at once.
enum Launch : int { Bar = 0, Sixteenth = 1, Now = 2 };

// The word on the chip, the phrase of its tooltip and the entry of its list.
struct LaunchWords {
    const char* word;
    const char* phrase;
    const char* entry;
};

inline constexpr std::array<LaunchWords, 3> kLaunchWords {{
    {"BAR", "on the next bar", "BAR  -  on the next bar"},
    {"1/16", "on the next 1/16", "1/16  -  on the next sixteenth"},
    {"NOW", "at once", "NOW  -  at once"},
}};

// The value after `v` on the chip: bar, sixteenth, now, bar; anything else goes to bar.
constexpr Launch nextLaunch(int v) noexcept
{
    return v == Bar ? Sixteenth : v == Sixteenth ? Now : Bar;
}

// A length in bars, numerator / denominator, with its label.
struct Length {
    int numerator;
    int denominator;
    const char* label;
    constexpr double bars() const noexcept { return static_cast<double>(numerator) / denominator; }
};

inline constexpr std::array<Length, 8> kLoopLengths {{
    {1, 4, "1/4"},
    {1, 2, "1/2"},
    {1, 1, "1"},
    {2, 1, "2"},
    {4, 1, "4"},
    {8, 1, "8"},
    {16, 1, "16"},
    {32, 1, "32"},
}};

inline constexpr std::array<Length, 7> kJumpLengths {{
    {1, 1, "1"},
    {2, 1, "2"},
    {4, 1, "4"},
    {8, 1, "8"},
    {16, 1, "16"},
    {32, 1, "32"},
    {64, 1, "64"},
}};

} // namespace jorv::ui::deck
