// The turns the dry run gives the writer pool's chat calls: the calls of one stage go one at a
// time in the order of their labels, a job that starts late joining the choice once it waits,
// and a stop ends every wait at once. Faults caught: a turn taken out of label order, two
// calls holding the turn together, a wait that outlives the stop.
#include "automation/dryrun/ChatTurns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ChatTurnsTest, CallsOfOneStageGoOneAtATimeInLabelOrder)
{
    // Seven jobs on a pool of five threads: the last two start only when earlier ones end.
    const std::vector<std::string> labels {"writer:melody wave 3", "writer:bass wave 3", "writer:drums wave 3",
        "writer:chords wave 3", "writer:other wave 3", "writer:drums fills", "writer:drums transitions"};
    std::atomic<int> inFlight {static_cast<int>(labels.size())};
    std::atomic<int> finished {0};
    jorv::ui::ChatTurns turns([&inFlight] { return inFlight.load(); }, 5, [] { return false; });
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < labels.size(); ++i)
        threads.emplace_back([&, i] {
            const std::string& label = labels[i];
            // The pool takes its jobs in order: job i starts once i - 4 jobs have ended.
            while (static_cast<int>(i) - 4 > finished.load())
                std::this_thread::yield();
            ASSERT_TRUE(turns.enter(label));
            {
                const std::lock_guard<std::mutex> lock(mutex);
                order.push_back(label);
            }
            turns.leave();
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // the result is delivered
            --inFlight;
            ++finished;
        });
    for (std::thread& t : threads)
        t.join();
    // Each turn goes to the least label among the five jobs running: a job that starts late
    // joins the choice as soon as it is waiting.
    EXPECT_EQ(order,
        (std::vector<std::string> {"writer:bass wave 3", "writer:chords wave 3", "writer:drums fills",
            "writer:drums transitions", "writer:drums wave 3", "writer:melody wave 3", "writer:other wave 3"}));
}

TEST(ChatTurnsTest, StoppingEndsEveryWait)
{
    std::atomic<bool> stopped {false};
    jorv::ui::ChatTurns turns([] { return 3; }, 5, [&stopped] { return stopped.load(); });
    std::atomic<int> refused {0};
    std::vector<std::thread> threads;
    for (const char* label : {"a", "b"}) // a third job never arrives: both would wait for ever
        threads.emplace_back([&, label] {
            if (!turns.enter(label))
                ++refused;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopped.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(refused.load(), 2);
}

} // namespace
