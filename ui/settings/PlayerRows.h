#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace jorv::ui::playerrows {

// The 24 player rows of the audio and MIDI pages stand in three bank columns of eight, each under
// a caption ("BANK A · 1-8" …). Every row starts with its numbered badge.

inline constexpr int kBanks = 3;
inline constexpr int kPerBank = 8;
inline constexpr int kCaptionHeight = 10;
inline constexpr int kCaptionGap = 6;
inline constexpr int kRowHeight = 26;
inline constexpr int kRowGap = 4;
// The height the three columns need.
inline constexpr int kHeight = kCaptionHeight + kCaptionGap + kPerBank * kRowHeight + (kPerBank - 1) * kRowGap;

using Captions = std::array<juce::Rectangle<int>, kBanks>;

// Splits area into the three columns: sets each bank's caption box and hands every row (player
// 0-23) its badge and the rest of its line, after the gap that follows the badge.
void layout(juce::Rectangle<int> area, Captions& captions,
    const std::function<void(int player, juce::Rectangle<int> badge, juce::Rectangle<int> rest)>& placeRow);

// Draws the three bank captions in the current colour.
void paintCaptions(juce::Graphics& g, const juce::Font& font, const Captions& captions);

// The player's numbered badge, in its channel colour; faded when nothing is routed to the player.
void paintBadge(juce::Graphics& g, juce::Rectangle<int> badge, int player, bool routed);

} // namespace jorv::ui::playerrows
