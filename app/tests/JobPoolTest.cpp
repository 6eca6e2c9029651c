// The job pool runs its jobs in order and stops by joining: queued jobs are dropped, running
// ones read the stop flag and end their way, and a job that runs on long after the stop is
// waited for, never killed (the framework's pool kills one still running 5.5 s after its
// destructor began, which ends the process).
#include "app/JobPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(JobPoolTest, RunsEveryJobInOrderOnOneThread)
{
    std::vector<int> order;
    std::mutex lock;
    std::atomic<int> onPoolThread {0};
    jorv::JobPool pool("jorv-test-pool", 1);
    for (int i = 0; i < 50; ++i)
        pool.addJob([&order, &lock, &onPoolThread, &pool, i] {
            if (jorv::JobPool::current() == &pool)
                ++onPoolThread;
            const std::lock_guard<std::mutex> hold(lock);
            order.push_back(i);
        });
    ASSERT_TRUE(pool.waitForIdle(10000));
    EXPECT_EQ(pool.jobCount(), 0);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    // Jobs know they run on the pool (the dry run's chat tells pooled calls that way); other
    // threads do not.
    EXPECT_EQ(onPoolThread.load(), 50);
    EXPECT_EQ(jorv::JobPool::current(), nullptr);
}

TEST(JobPoolTest, StopDropsQueuedJobsAndRaisesTheFlagForTheRunningOnes)
{
    // Stopped by stop() or by the destructor, with one thread and with several busy at once.
    for (const bool byDestructor : {false, true})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << threads << " thread(s), " << (byDestructor ? "destructor" : "stop()"));
            std::atomic<int> started {0}, sawStop {0}, laterRan {0};
            {
                jorv::JobPool pool("jorv-test-pool", threads);
                const std::atomic<bool>& stop = pool.stopFlag();
                for (int i = 0; i < threads; ++i)
                    pool.addJob([&] {
                        ++started;
                        while (!stop.load())
                            std::this_thread::sleep_for(1ms);
                        ++sawStop;
                    });
                for (int i = 0; i < 5; ++i)
                    pool.addJob([&laterRan] { ++laterRan; });
                while (started.load() < threads)
                    std::this_thread::sleep_for(1ms);
                EXPECT_EQ(pool.jobCount(), threads + 5);
                if (!byDestructor) {
                    pool.stop();
                    // Joined: every running job has seen the flag and ended.
                    EXPECT_EQ(sawStop.load(), threads);
                    EXPECT_EQ(pool.jobCount(), 0);
                    pool.addJob([&laterRan] { ++laterRan; }); // refused once stopping
                    EXPECT_TRUE(pool.waitForIdle(0));
                }
            }
            EXPECT_EQ(sawStop.load(), threads);
            EXPECT_EQ(laterRan.load(), 0);
        }
}

TEST(JobPoolTest, AJobThatRunsOnLongAfterTheStopIsWaitedForNeverKilled)
{
    std::atomic<bool> started {false}, finished {false};
    const auto t0 = std::chrono::steady_clock::now();
    {
        jorv::JobPool pool("jorv-test-pool", 2);
        pool.addJob([&] {
            started = true;
            // Past the framework's five seconds and a half, whatever the stop flag says.
            std::this_thread::sleep_for(6s);
            finished = true;
        });
        while (!started.load())
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(pool.waitForIdle(100));
    }
    EXPECT_TRUE(finished.load()) << "the job did not run to its end";
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 6s);
}

} // namespace
