// The short label a kit pad shows for its sample: the file name without the pack's capital
// prefix, the filler words of one-shot names and the words that only name the pad's own drum.
// Plain text in and out (bytes; letters are the ASCII ones), free of the framework.
#pragma once

#include <string>
#include <string_view>

namespace jorv::ui::kitgrid {

// The label of the sample at `path` on pad `pad` (0 kick ... 7 cymbal): "ZTX Kick Punchy.wav"
// on the kick gives "punchy", "Kick 01.wav" gives "kick 01". Empty for a name without words.
std::string padLabel(std::string_view path, int pad);

namespace detail {
// Whether a lower-case word only names the drum of pad `pad` (0-7): "bd" on the kick, "hh" on
// either hat.
bool padWord(std::string_view word, int pad);
} // namespace detail

} // namespace jorv::ui::kitgrid
