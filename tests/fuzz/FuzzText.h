// What the targets of JUCE-using readers share: the fuzzer's bytes become text the way the
// program makes text of a file or a network reply (juce::String::createStringFromData: a
// byte-order mark chosen, UTF-8 when valid, else Windows-1252).
#pragma once

#include "tests/fuzz/FuzzCheck.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace jorv::fuzz {

inline juce::String textOf(const std::uint8_t* data, std::size_t size)
{
    return juce::String::createStringFromData(data, static_cast<int>(size));
}

} // namespace jorv::fuzz
