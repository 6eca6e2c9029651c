// The device callback's clock tells a dropped block from a slow one that still made its
// deadline, and says why it was dropped: a block that ran longer than its budget, or one the
// system started so late that it finished after its deadline. A block started late after a
// late one, or after a restart, is not blamed for the gap; a drop carries the processor time
// of its run (never more than the run), the slowest stage it was given and how much the
// thread's waits, preemptions and page faults grew over the block (never less than none); the worst run
// keeps its budget; a burst of drops
// larger than the ring is counted, and timing a block touches no heap. Page faults after a
// run's first second are counted, in the blocks and between them, and a restart starts a
// new first second. The thread's precise time and counts are asked for only where a block
// needs them: a drop, or a run longer than the most processor time so far.
#include "jorv/state/engine/BlockClock.h"

#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using jorv::BlockClock;

namespace {

constexpr int kFrames = 256;
constexpr double kRate = 48000.0;
constexpr std::int64_t kBudget = 5333333; // 256 frames at 48 kHz, in ns
constexpr std::int64_t kMs = 1000000;

struct Block {
    std::int64_t startNs; // from the first block's start
    std::int64_t runNs;
    bool restartBefore = false;
};

struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::string drops; // one letter per dropped block: L ran long, S started late
    std::vector<std::uint64_t> dropped; // their block numbers
};

std::int64_t at(int block, std::int64_t offsetNs = 0)
{
    return block * kBudget + offsetNs;
}

} // namespace

TEST(BlockClock, ToldDropsFromSlowBlocksThatMadeTheirDeadline)
{
    const Case cases[] = {
        {"steady blocks", {{at(0), kMs}, {at(1), kMs}, {at(2), kMs}, {at(3), kMs}}, "", {}},
        {"a block at its whole budget", {{at(0), kMs}, {at(1), kBudget}, {at(2), kMs}}, "", {}},
        {"a block longer than its budget", {{at(0), kMs}, {at(1), kBudget + 1}, {at(2), kMs}}, "L", {1}},
        {"late but finished in time", {{at(0), kMs}, {at(1, 3 * kMs), kMs}, {at(2), kMs}}, "", {}},
        {"late past the deadline", {{at(0), kMs}, {at(1, 4800000), kMs}, {at(2), kMs}}, "S", {1}},
        // The block after a late one starts early against it: it is not late itself.
        {"back on time after a late start", {{at(0), kMs}, {at(1, 5 * kMs), kMs}, {at(2), kMs}, {at(3), kMs}}, "S",
            {1}},
        {"long and late at once", {{at(0), kMs}, {at(1, 2 * kMs), 6 * kMs}}, "L", {1}},
        {"a long pause after a restart", {{at(0), kMs}, {at(500), kMs, true}, {at(501), kMs}}, "", {}},
        {"a long pause without one", {{at(0), kMs}, {at(500), kMs}, {at(501), kMs}}, "S", {1}},
        {"the first block is never late", {{at(40), kMs}, {at(41), kMs}}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockClock clock;
        const std::int64_t origin = 1000 * kMs;
        for (const Block& b : c.blocks) {
            if (b.restartBefore)
                clock.restart();
            clock.begin(origin + b.startNs, 7 * kMs, kFrames, kRate);
            clock.end(origin + b.startNs + b.runNs, 7 * kMs + b.runNs / 2, 3, b.runNs / 4);
        }
        EXPECT_EQ(clock.blocks(), c.blocks.size());
        std::string kinds;
        std::vector<std::uint64_t> numbers;
        BlockClock::Drop drop;
        while (clock.nextDrop(drop)) {
            kinds += drop.ranLong ? 'L' : 'S';
            numbers.push_back(drop.block);
            EXPECT_EQ(drop.budgetNs, kBudget);
            EXPECT_EQ(drop.cpuNs, drop.runNs / 2);
            EXPECT_EQ(drop.slowStage, 3);
            EXPECT_EQ(drop.slowStageNs, drop.runNs / 4);
            EXPECT_GT(drop.lateNs + drop.runNs, drop.budgetNs);
        }
        EXPECT_EQ(kinds, c.drops);
        EXPECT_EQ(numbers, c.dropped);
        EXPECT_EQ(clock.ranLong() + clock.startedLate(), c.drops.size());
        EXPECT_EQ(clock.unkeptDrops(), 0u);
    }
}

TEST(BlockClock, ADropKeepsWhatTheThreadsCountsGrewBy)
{
    using Counts = BlockClock::ThreadCounts;
    struct CountCase {
        const char* name;
        Counts before, after, held;
    };
    const CountCase cases[] = {
        {"held off by the system", {10, 20, 30}, {12, 23, 37}, {2, 3, 7}},
        {"nothing on the thread's side", {10, 20, 30}, {10, 20, 30}, {0, 0, 0}},
        {"counts that went back (unread) count as none", {10, 20, 30}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockClock clock;
        clock.begin(0, 0, kFrames, kRate, c.before);
        clock.end(kBudget + kMs, kMs, -1, 0, c.after);
        BlockClock::Drop drop;
        ASSERT_TRUE(clock.nextDrop(drop));
        EXPECT_EQ(drop.held.waits, c.held.waits);
        EXPECT_EQ(drop.held.preemptions, c.held.preemptions);
        EXPECT_EQ(drop.held.faults, c.held.faults);
    }
}

TEST(BlockClock, AsksForTheThreadOnlyForADropOrARunLongerThanTheMostProcessorTime)
{
    struct Step {
        const char* name;
        std::int64_t startNs; // from the first block's start
        std::int64_t runNs;
        std::int64_t cpuNs; // what the thread says at the end, from the block's start
        bool asked;
    };
    const Step steps[] = {
        {"the first block", at(0), 2 * kMs, 3 * kMs / 2, true},
        {"shorter than the most processor time", at(1), kMs, kMs, false},
        {"as long as it", at(2), 3 * kMs / 2, kMs, false},
        {"longer, with less on the processor", at(3), 8 * kMs / 5, kMs, true},
        {"longer again: it may beat it", at(4), 8 * kMs / 5, 8 * kMs / 5, true},
        {"a resting block", at(5), kMs / 50, kMs / 50, false},
        {"ran long", at(6), kBudget + kMs, kMs, true},
        {"started late past its deadline, short", at(8, 5 * kMs), kMs / 2, kMs / 2, true},
        {"on time again", at(9), kMs / 50, kMs / 50, false},
    };
    BlockClock clock;
    std::int64_t cpu = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clock.begin(step.startNs, cpu, kFrames, kRate);
        bool asked = false;
        clock.end(step.startNs + step.runNs, [&] {
            asked = true;
            return jorv::BlockThreadNow {cpu + step.cpuNs, {}};
        });
        cpu += step.cpuNs;
        EXPECT_EQ(asked, step.asked);
    }
    EXPECT_EQ(clock.worstCpuNs(), 8 * kMs / 5);
    EXPECT_EQ(clock.ranLong(), 1u);
    EXPECT_EQ(clock.startedLate(), 1u);
    BlockClock::Drop drop;
    ASSERT_TRUE(clock.nextDrop(drop));
    EXPECT_EQ(drop.cpuNs, kMs);
    ASSERT_TRUE(clock.nextDrop(drop));
    EXPECT_EQ(drop.cpuNs, kMs / 2);
}

TEST(BlockClock, KeepsTheWorstRunWithItsBudgetAndTheWorstLateness)
{
    BlockClock clock;
    clock.begin(0, 0, 512, kRate);
    clock.end(7 * kMs, kMs); // inside its 10.67 ms, held off the processor for most of it
    clock.begin(at(2, 2 * kMs), kMs, kFrames, kRate); // 2 ms late after the longer block
    clock.end(at(2, 3 * kMs), 2 * kMs + kMs / 2);
    clock.begin(at(3), 5 * kMs, kFrames, kRate);
    clock.end(at(3, 2 * kMs), 9 * kMs); // a processor clock ahead of the wall clock: the run's 2 ms
    EXPECT_EQ(clock.worstRunNs(), 7 * kMs);
    EXPECT_EQ(clock.worstRunBudgetNs(), 2 * kBudget);
    EXPECT_EQ(clock.worstCpuNs(), 2 * kMs);
    EXPECT_EQ(clock.worstLateNs(), 2 * kMs);
    EXPECT_EQ(clock.ranLong() + clock.startedLate(), 0u);
}

TEST(BlockClock, CountsTheDropsItsRingCannotKeepAndTouchesNoHeap)
{
    BlockClock clock;
    const auto heap = jorv::test::heapOpsDuring([&] {
        for (int b = 0; b < 100; ++b) {
            clock.begin(at(b), 0, kFrames, kRate);
            clock.end(at(b, kBudget + kMs), kMs);
        }
    });
    EXPECT_TRUE(heap.clean()) << heap.allocations << " allocations, " << heap.frees << " frees";
    EXPECT_EQ(clock.ranLong(), 100u);
    EXPECT_EQ(clock.unkeptDrops(), 100u - 63u);
    BlockClock::Drop drop;
    std::uint64_t expected = 0;
    while (clock.nextDrop(drop))
        EXPECT_EQ(drop.block, expected++);
    EXPECT_EQ(expected, 63u);
}

TEST(BlockClock, CountsThePageFaultsAfterTheFirstSecondOfEachRun)
{
    using Counts = BlockClock::ThreadCounts;
    constexpr int kSecond = 188; // blocks of 5.33 ms: 1.0027 s
    struct Fault {
        int block; // the block it falls in
        bool between; // after the block's end, before the next block
    };
    struct FaultCase {
        const char* name;
        std::vector<Fault> faults;
        int restartAt; // a restart (a new device run) before this block; -1 none
        std::uint64_t late;
    };
    const FaultCase cases[] = {
        {"none", {}, -1, 0},
        {"only in the first second", {{0, false}, {1, true}, {100, false}, {kSecond - 2, true}}, -1, 0},
        {"after it, in blocks and between them", {{3, false}, {kSecond + 1, false}, {kSecond + 5, true}}, -1, 2},
        {"a restart starts a new first second",
            {{kSecond + 1, false}, {kSecond + 20, false}, {260, true}, {kSecond + 10 + kSecond + 1, false}},
            kSecond + 10, 2},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockClock clock;
        std::int64_t faults = 0;
        std::int64_t offset = 0; // the restarted run's first block starts later
        for (int b = 0; b < 450; ++b) {
            if (b == c.restartAt) {
                clock.restart();
                offset = 7 * kMs;
            }
            clock.begin(at(b, offset), 0, kFrames, kRate, Counts {0, 0, faults});
            for (const Fault& f : c.faults)
                faults += f.block == b && !f.between ? 1 : 0;
            clock.end(at(b, offset + kMs), kMs, -1, 0, Counts {0, 0, faults});
            for (const Fault& f : c.faults)
                faults += f.block == b && f.between ? 1 : 0;
        }
        EXPECT_EQ(clock.faultsAfterFirstSecond(), c.late);
    }
}
