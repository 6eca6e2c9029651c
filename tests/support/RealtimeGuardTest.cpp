/*
 * Checks that heap operations are counted only on a thread that holds a section, and only while it
 * holds it. Most tests run a small body inside a section and compare its counts with what the body
 * must have done; the threaded ones also read the process-wide totals, which outlive a test and so
 * are reset first. Blocks pass between bodies, threads and tests' ends through one volatile
 * pointer, which makes the order of the steps part of each check.
 */
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using jorv::test::HeapCounts;
using jorv::test::RealtimeSection;
using jorv::test::heapOpsDuring;

namespace {

// Keeps the optimiser from removing a new/delete pair it can see through.
void* volatile gSink = nullptr;

struct Case {
    const char* name;
    std::function<void()> body;
    bool allocates;
    bool frees;
};

} // namespace

TEST(RealtimeGuard, CountsEveryKindOfHeapOperation)
{
    // The order matters: "array delete only" frees the block "array new only" left in gSink, and
    // "free only" frees the one from "calloc". Building the list may allocate too, but no section
    // is open yet.
    const std::vector<Case> cases = {
        {"new and delete", [] { int* p = new int(1); gSink = p; delete p; }, true, true},
        {"array new only", [] { gSink = new float[64]; }, true, false},
        {"array delete only", [] { delete[] static_cast<float*>(gSink); }, false, true},
        {"malloc and free", [] { void* p = std::malloc(32); gSink = p; std::free(p); }, true, true},
        {"calloc", [] { gSink = std::calloc(4, 8); }, true, false},
        {"free only", [] { std::free(gSink); }, false, true},
        {"aligned new", [] { struct alignas(64) A { float x[16]; }; auto* a = new A; gSink = a; delete a; }, true, true},
        {"vector growth", [] { std::vector<int> v; for (int i = 0; i < 100; ++i) v.push_back(i); gSink = v.data(); }, true, true},
        {"long string", [] { std::string s(200, 'x'); gSink = s.data(); }, true, true},
        {"stack and atomics only", [] { std::array<float, 256> a{}; std::atomic<int> n{0}; for (auto& x : a) x = static_cast<float>(n++); gSink = &a; }, false, false},
    };
    for (const auto& c : cases) {
        const HeapCounts counts = heapOpsDuring(c.body);
        // Only zero against non-zero is compared, because how often a vector grows, for one,
        // depends on the standard library.
        EXPECT_EQ(counts.allocations > 0, c.allocates) << c.name;
        EXPECT_EQ(counts.frees > 0, c.frees) << c.name;
    }
}

TEST(RealtimeGuard, FreeOfAnObjectMadeElsewhereIsCaught)
{
    // The audio thread dropping the last reference to a shared object frees it there.
    auto shared = std::make_shared<std::vector<float>>(1024);
    std::shared_ptr<std::vector<float>> audioSide = shared;
    // Leaves audioSide as the sole owner, so its reset inside the section destroys the vector and
    // releases its buffer.
    shared.reset();
    const HeapCounts counts = heapOpsDuring([&] { audioSide.reset(); });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_GE(counts.frees, 1u);
}

TEST(RealtimeGuard, OnlyTheRealtimeThreadIsCounted)
{
    jorv::test::resetRealtimeViolations();
    std::atomic<bool> sectionOpen{false}, otherDone{false};
    HeapCounts audioCounts;

    std::thread audio([&] {
        RealtimeSection section;
        // Set after the section is built, so the main thread's heap loop cannot start before
        // counting is on.
        sectionOpen = true;
        while (!otherDone) std::this_thread::yield();
        // Read on this thread, as the counters are thread-local, and before the section closes.
        audioCounts = section.counts();
    });
    while (!sectionOpen) std::this_thread::yield();
    // Heavy heap use on this (non-real-time) thread while the other section is open.
    for (int i = 0; i < 100; ++i) { auto* v = new std::vector<int>(100); gSink = v; delete v; }
    otherDone = true;
    audio.join();

    EXPECT_TRUE(audioCounts.clean());
    EXPECT_TRUE(jorv::test::realtimeViolations().clean());

    // Outside any section nothing is counted either.
    for (int i = 0; i < 10; ++i) { auto* v = new std::vector<int>(1); gSink = v; delete v; }
    EXPECT_TRUE(jorv::test::realtimeViolations().clean());
}

TEST(RealtimeGuard, ViolationsOnAnotherThreadReachTheProcessTotal)
{
    jorv::test::resetRealtimeViolations();
    std::thread audio([] {
        RealtimeSection section;
        gSink = new int[8];
    });
    audio.join();
    delete[] static_cast<int*>(gSink);
    // Exactly one: starting the thread falls outside its section, and so does the delete above.
    EXPECT_EQ(jorv::test::realtimeViolations().allocations, 1u);
}

TEST(RealtimeGuard, SectionsNest)
{
    HeapCounts inner, outer;
    {
        RealtimeSection outerSection;
        {
            RealtimeSection innerSection;
            gSink = new int(2);
            // The allocation raises the thread's counter once though two sections are open; each
            // subtracts its own starting value, so both report 1.
            inner = innerSection.counts();
        }
        // The inner section has ended but the depth is still 1, so this free counts for the outer
        // one alone.
        delete static_cast<int*>(gSink);
        outer = outerSection.counts();
    }
    EXPECT_EQ(inner.allocations, 1u);
    EXPECT_EQ(inner.frees, 0u);
    EXPECT_EQ(outer.allocations, 1u);
    EXPECT_EQ(outer.frees, 1u);
}
