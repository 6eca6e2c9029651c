// What the targets of JUCE-using readers share: the fuzzer's bytes become text the way the
// program makes text of a file or a network reply, through the one strict conversion
// (jorv::ui::fromUtf8: UTF-8 by the standard's rules, every other byte U+FFFD), which reads
// nothing past the input.
#pragma once

#include "app/Utf8Text.h"
#include "tests/fuzz/FuzzCheck.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jorv::fuzz {

inline juce::String textOf(const std::uint8_t* data, std::size_t size)
{
    return jorv::ui::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace jorv::fuzz
