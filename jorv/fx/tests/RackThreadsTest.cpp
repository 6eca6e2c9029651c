// The user interface edits a rack while the audio thread runs it: kinds, bypass flags,
// parameter targets and the order word go one way, meters the other, with no lock.
#include "jorv/fx/RackDsp.h"
#include "jorv/fx/TunePool.h"

#include "jorv/fx/tests/RackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

using jorv::fx::Effect;

TEST(RackThreads, EditsDuringProcessingStayConsistentAndFinite)
{
    jorv::fx::Rack rack;
    jorv::fx::RackDsp dsp;
    jorv::fx::TunePool pool;
    dsp.prepare(48000.0, 128);
    pool.prepare(48000.0, 128, 0);
    std::atomic<bool> done {false};
    std::atomic<int> edits {0};

    std::thread ui([&] {
        std::mt19937 rng(3);
        float seen = 0.0f;
        int step = 0;
        while (!done.load()) {
            const int p = static_cast<int>(rng() % 6);
            switch (rng() % 6) {
            case 0:
                rack.setKind(p, static_cast<Effect>(rng() % 8));
                break;
            case 1:
                rack.move(p, static_cast<int>(rng() % 6));
                break;
            case 2:
                if (auto* s = rack.at(p))
                    s->bypass.set(!s->bypass.get());
                break;
            case 3:
                if (auto* s = rack.at(p))
                    s->params[rng() % 8].set(static_cast<float>(rng() % 2000) * 0.01f - 5.0f);
                break;
            case 4:
                if (++step % 50 == 0)
                    rack.clear();
                break;
            default:
                seen += rack.meter[static_cast<std::size_t>(p)].get()
                    + static_cast<float>(rack.note[static_cast<std::size_t>(p)].get() + rack.tuneLatency.get());
                break;
            }
            edits.fetch_add(1);
            if (step % 64 == 0)
                std::this_thread::yield();
        }
        EXPECT_TRUE(std::isfinite(seen));
    });

    jorv::test::Stereo s = jorv::test::sineStereo(220.0, 128);
    bool finite = true;
    // Runs until both sides have done a fair share, however the threads are scheduled.
    int blocks = 0;
    while (blocks < 3000 || edits.load() < 20000) {
        jorv::test::Stereo block = s;
        dsp.process(rack, block.left.data(), block.right.data(), 128, pool);
        for (std::size_t i = 0; i < block.size(); ++i)
            finite = finite && std::isfinite(block.left[i]) && std::isfinite(block.right[i]);
        ++blocks;
    }
    done.store(true);
    ui.join();
    EXPECT_TRUE(finite);
}

} // namespace
