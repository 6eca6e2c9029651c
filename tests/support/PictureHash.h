#pragma once

// The hash of every pixel of a picture, for tests that pin what a component paints to the
// picture it has always painted: a changed value means a changed picture. Built on
// BitsHash.h's FNV-1a, row by row, each pixel as its ARGB value.

#include "tests/support/BitsHash.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace jorv::test {

inline std::uint64_t pictureHash(const juce::Image& image)
{
    std::uint64_t h = kBitsHashStart;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            h = hashBits(h, static_cast<std::uint64_t>(pixels.getPixelColour(x, y).getARGB()));
    return h;
}

} // namespace jorv::test
