#pragma once

// A frame-by-frame path against a block path, over uneven blocks in both SIMD encodings.

#include "tests/support/EitherEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace jorv::test {

// Block sizes that start and end lane groups and control periods at odd places.
inline constexpr int kUnevenBlocks[] = {256, 1, 77, 128, 3, 200};

// Calls `body(walk)` once with the three-operand encoding allowed and once without, putting
// back the setting found afterwards. `walk(framewise, blockwise)` goes through `frames`
// frames in uneven blocks and calls both with (block number, first frame, frames) for each.
template <class Body>
void inEitherEncodingOverUnevenBlocks(std::size_t frames, Body body)
{
    const auto walk = [frames](auto&& framewise, auto&& blockwise) {
        int block = 0;
        for (std::size_t at = 0; at < frames; ++block) {
            const auto size = static_cast<std::size_t>(kUnevenBlocks[block % std::size(kUnevenBlocks)]);
            const std::size_t n = std::min(frames - at, size);
            framewise(block, at, n);
            blockwise(block, at, n);
            at += n;
        }
    };
    inEitherEncoding([&] { body(walk); });
}

} // namespace jorv::test
