// Detects heap traffic in code that must not touch the heap (the audio thread).
//
// Every allocation and free in the process passes through hooks installed by this
// library. A thread that holds a RealtimeSection is "real-time": whatever it
// allocates or frees meanwhile is counted, in the section and process-wide.
#pragma once

#include <cstdint>

namespace jorv::test {

struct HeapCounts {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
    bool clean() const { return allocations == 0 && frees == 0; }
};

class RealtimeSection {
public:
    RealtimeSection();
    ~RealtimeSection();
    RealtimeSection(const RealtimeSection&) = delete;
    RealtimeSection& operator=(const RealtimeSection&) = delete;

    // Heap operations counted on this thread since the section began.
    HeapCounts counts() const;

private:
    HeapCounts start_;
};

// Totals over every thread's real-time sections since the last reset.
HeapCounts realtimeViolations();
void resetRealtimeViolations();

// Runs f inside a real-time section on the calling thread and returns what it did.
template <class F>
HeapCounts heapOpsDuring(F&& f)
{
    RealtimeSection section;
    f();
    return section.counts();
}

} // namespace jorv::test
