// Clocks one block the way the audio host does: the transport's beginBlock, the render, then
// advance. Test hosts of the engine, the voices and the decks share it so that they all see
// the same order of events as the program.
#pragma once

#include "jorv/state/engine/Transport.h"
#include "tests/support/RealtimeGuard.h"

#include <cstdint>

namespace jorv::test {

// Runs one block of `frames` through `render` and returns the frame the block started at.
// With `countHeap` set, the heap traffic of the render is added to `heap`.
template <class Render>
std::int64_t clockBlock(Transport& transport, int frames, bool countHeap, HeapCounts& heap, Render&& render)
{
    transport.beginBlock();
    const std::int64_t start = transport.position.load();
    if (countHeap) {
        const HeapCounts c = heapOpsDuring(render);
        heap.allocations += c.allocations;
        heap.frees += c.frees;
    } else {
        render();
    }
    transport.advance(frames);
    return start;
}

} // namespace jorv::test
