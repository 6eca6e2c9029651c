// Times the audio device's callback against each block's budget (its frames at the device
// rate): how long the block ran, how much of that the thread spent on the processor, and how
// late it started after the block before it.
//
// A block is dropped when it finished after its deadline, one budget after it should have
// started: its lateness (start minus the previous start minus the previous budget, never
// below zero) plus its run time exceed its own budget. It "ran long" when its run time alone
// exceeds the budget; otherwise it "started late" (the system woke the callback late, which a
// shared machine can cause). A block that ran long with little time on the processor was held
// off it (preempted, or waiting on the system) rather than slow. The caller may name the
// block's slowest stage (an index of its own choosing) and its time, which a drop keeps to
// show where a long block went, and the thread's running counts of waits, preemptions and page
// faults, whose growth over a dropped block tells what held it off the processor: none of them
// while the time went elsewhere means the processor itself was taken (a virtual machine's host
// running something else). Each drop goes into a small
// ring that another thread drains for the log; a full ring counts what it could not keep.
// The page faults the thread took after the first second of a run (from the first block after
// a restart) are counted apart, from one block's start to the next's, so faults outside
// the callback on the same thread count too: a thread whose memory is locked and whose
// stack was touched before its first block takes none.
//
// Reading the thread's processor time and counts costs the system calls a resting block would
// otherwise not make, and the precise processor clock is the dearest of them. So begin() is
// given the counts with the processor time the system keeps with them, which is exact as of
// the thread's last switch onto the processor (the callback is woken for every block, so it
// lacks only the device's own code since the wake, a few microseconds on the processor too);
// end() asks for the precise time and the counts only for a block that dropped, or that may
// have taken more processor time than any before it (a run longer than the most so far).
//
// begin() and end() are the audio thread's (they allocate, lock and free nothing); restart()
// is called while no block runs (the device starting); the counters are read from anywhere.
#pragma once

#include "jorv/state/engine/SpscRing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>

namespace jorv {

// A thread's running counts, as the system keeps them.
struct BlockThreadCounts {
    std::int64_t waits = 0; // gave up the processor: waited on the system (a fault's I/O, a sleep)
    std::int64_t preemptions = 0; // taken off the processor for another thread
    std::int64_t faults = 0; // page faults, with and without I/O
};

// The thread's processor time and its counts at a block's end.
struct BlockThreadNow {
    std::int64_t cpuNs = 0;
    BlockThreadCounts counts;
};

class BlockClock {
public:
    using ThreadCounts = BlockThreadCounts;

    struct Drop {
        std::uint64_t block = 0; // the block's number since the clock was made, from 0
        std::int64_t runNs = 0;
        std::int64_t cpuNs = 0; // of runNs, on the processor
        std::int64_t lateNs = 0;
        std::int64_t budgetNs = 0;
        bool ranLong = false; // else it started late
        int slowStage = -1; // as given to end(); -1 none
        std::int64_t slowStageNs = 0;
        ThreadCounts held; // the counts' growth over the block
    };

    // The next block's start is not compared with the last one's (a new device, or a pause).
    void restart() { previousStart = -1; }

    // Page faults count from this long after a run's first block.
    static constexpr std::int64_t kSettleNs = 1000000000;

    // `nowNs` from a monotonic clock, `cpuNs` the calling thread's processor time.
    void begin(std::int64_t nowNs, std::int64_t cpuNs, int frames, double rate, ThreadCounts counts = {})
    {
        const std::int64_t budget
            = frames > 0 && rate > 0.0 ? static_cast<std::int64_t>(static_cast<double>(frames) * 1.0e9 / rate) : 0;
        late = previousStart >= 0 ? std::max<std::int64_t>(0, nowNs - previousStart - previousBudget) : 0;
        // The faults since the last block's start, once that block ended past the run's first
        // second; a run's first block starts the count again (a new device may run on a new thread).
        if (previousStart >= 0 && settled && counts.faults > lastFaults)
            faultsLate.store(
                faultsLate.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(counts.faults - lastFaults),
                std::memory_order_relaxed);
        lastFaults = counts.faults;
        if (previousStart < 0) {
            runStart = nowNs; // a run's first block
            settled = false;
        }
        start = nowNs;
        startCpu = cpuNs;
        startCounts = counts;
        previousStart = nowNs;
        previousBudget = budget;
    }

    // `threadNow()` gives the thread's BlockThreadNow; it is called only when the block needs it.
    template <typename ThreadNow>
        requires std::is_invocable_r_v<BlockThreadNow, ThreadNow&>
    void end(std::int64_t nowNs, ThreadNow&& threadNow, int slowStage = -1, std::int64_t slowStageNs = 0)
    {
        const std::int64_t run = std::max<std::int64_t>(0, nowNs - start);
        const std::int64_t budget = previousBudget;
        const std::uint64_t block = blockCount.load(std::memory_order_relaxed);
        blockCount.store(block + 1, std::memory_order_relaxed);
        settled = nowNs - runStart >= kSettleNs;
        if (run > worstRun.load(std::memory_order_relaxed)) {
            worstRun.store(run, std::memory_order_relaxed);
            worstBudget.store(budget, std::memory_order_relaxed);
        }
        if (late > worstLate.load(std::memory_order_relaxed))
            worstLate.store(late, std::memory_order_relaxed);
        const bool dropped = budget > 0 && late + run > budget;
        // The processor time is never more than the run: a run no longer than the most
        // processor time so far cannot beat it.
        if (!dropped && run <= worstCpu.load(std::memory_order_relaxed))
            return;
        const BlockThreadNow thread = threadNow();
        const std::int64_t cpu = std::clamp<std::int64_t>(thread.cpuNs - startCpu, 0, run);
        if (cpu > worstCpu.load(std::memory_order_relaxed))
            worstCpu.store(cpu, std::memory_order_relaxed);
        if (!dropped)
            return;
        const ThreadCounts& counts = thread.counts;
        const bool ranLong = run > budget;
        auto& counter = ranLong ? longCount : lateCount;
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        const ThreadCounts held {std::max<std::int64_t>(0, counts.waits - startCounts.waits),
            std::max<std::int64_t>(0, counts.preemptions - startCounts.preemptions),
            std::max<std::int64_t>(0, counts.faults - startCounts.faults)};
        if (!drops.push(Drop {block, run, cpu, late, budget, ranLong, slowStage, slowStageNs, held}))
            unkept.store(unkept.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // The same with the thread's time and counts as they are at the block's end.
    void end(std::int64_t nowNs, std::int64_t cpuNs, int slowStage = -1, std::int64_t slowStageNs = 0,
        ThreadCounts counts = {})
    {
        end(nowNs, [&] { return BlockThreadNow {cpuNs, counts}; }, slowStage, slowStageNs);
    }

    // Any thread.
    std::uint64_t blocks() const { return blockCount.load(std::memory_order_relaxed); }
    std::uint64_t ranLong() const { return longCount.load(std::memory_order_relaxed); }
    std::uint64_t startedLate() const { return lateCount.load(std::memory_order_relaxed); }
    std::int64_t worstRunNs() const { return worstRun.load(std::memory_order_relaxed); }
    std::int64_t worstRunBudgetNs() const { return worstBudget.load(std::memory_order_relaxed); }
    // The most processor time one block took.
    std::int64_t worstCpuNs() const { return worstCpu.load(std::memory_order_relaxed); }
    std::int64_t worstLateNs() const { return worstLate.load(std::memory_order_relaxed); }
    // Drops the ring had no room for.
    std::uint64_t unkeptDrops() const { return unkept.load(std::memory_order_relaxed); }
    // Page faults on the thread after each run's first second.
    std::uint64_t faultsAfterFirstSecond() const { return faultsLate.load(std::memory_order_relaxed); }

    // One consumer thread: the oldest drop not taken yet.
    bool nextDrop(Drop& out) { return drops.pop(out); }

private:
    // The audio thread's own.
    std::int64_t previousStart = -1;
    std::int64_t previousBudget = 0;
    std::int64_t start = 0;
    std::int64_t startCpu = 0;
    ThreadCounts startCounts;
    std::int64_t late = 0;
    std::int64_t runStart = 0;
    std::int64_t lastFaults = 0; // the thread's count at the last block's start
    bool settled = false; // the last block ended after the run's first second

    // Written by the audio thread only, read anywhere.
    std::atomic<std::uint64_t> blockCount {0};
    std::atomic<std::uint64_t> longCount {0};
    std::atomic<std::uint64_t> lateCount {0};
    std::atomic<std::uint64_t> unkept {0};
    std::atomic<std::int64_t> worstRun {0};
    std::atomic<std::int64_t> worstBudget {0};
    std::atomic<std::int64_t> worstCpu {0};
    std::atomic<std::int64_t> worstLate {0};
    std::atomic<std::uint64_t> faultsLate {0};

    SpscRing<Drop, 64> drops;
};

} // namespace jorv
