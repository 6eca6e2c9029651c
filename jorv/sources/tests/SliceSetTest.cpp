/*
 * Checks what makeSliceSet keeps and how finished sets travel between two threads. The main thread
 * sends sets out through player->sliceSets; the audio thread plays the newest it has taken and
 * returns older ones through player->sliceRetire. The order at the end matters: done is set only
 * after the last push, and the final drain runs after the join.
 */
#include "jorv/state/sources/SliceSet.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/sources/Slicing.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <type_traits>

using jorv::SliceSet;
using jorv::SliceType;

// Once made, a slice set can only be read.
static_assert(std::is_same_v<decltype(jorv::makeSliceSet({}, SliceType::Beats)), std::shared_ptr<const SliceSet>>);

TEST(MakeSliceSet, KeepsOnlyFractionsOfTheSampleAndAtMostAHundred)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both ends count as fractions, so 0.0 and 1.0 stay; NaN, infinity, -0.5 and 1.5 go, leaving
    // four of eight.
    const auto set = jorv::makeSliceSet({0.75f, nan, 0.25f, -0.5f, 1.0f, inf, 0.0f, 1.5f}, SliceType::UserMarkers);
    EXPECT_EQ(set->positions, (std::vector<float> {0.75f, 0.25f, 1.0f, 0.0f})); // the markers' own order
    EXPECT_EQ(set->type, SliceType::UserMarkers);
    EXPECT_EQ(set->count(), 4);

    std::vector<float> many;
    for (int i = 0; i < 130; ++i)
        many.push_back(static_cast<float>(i) / 130.0f);
    const auto capped = jorv::makeSliceSet(many, SliceType::Transients);
    EXPECT_EQ(capped->positions, std::vector<float>(many.begin(), many.begin() + SliceSet::kMaxSlices));

    EXPECT_EQ(jorv::makeSliceSet({}, SliceType::Beats)->count(), 0);
}

// The message thread builds and publishes slice sets; the audio thread swaps them in, reads
// them and hands the old one back without touching the heap; the message thread releases it.
TEST(MakeSliceSet, CrossesToTheAudioThreadAndBack)
{
    auto player = std::make_unique<jorv::PlayerState>(0);
    jorv::SampleData sample;
    sample.frames = 192000;
    sample.sampleRate = 48000.0f;
    constexpr int kSets = 200;

    std::atomic<bool> done {false};
    std::atomic<int> seen {0};
    jorv::test::HeapCounts audioHeap;
    std::thread audio([&] {
        jorv::test::RealtimeSection section;
        std::shared_ptr<const SliceSet> current;
        std::shared_ptr<const SliceSet> parked;
        double sum = 0.0;
        // done is read before the ring: once it is true no more pushes follow, so an empty ring
        // then means every set was taken.
        while (!done.load() || !player->sliceSets.empty()) {
            std::shared_ptr<const SliceSet> fresh;
            // Taking a set only while nothing is parked leaves a place for the old one. Otherwise
            // the move into parked could drop a last reference here and free memory on this
            // thread.
            if (!parked && player->sliceSets.pop(fresh)) {
                parked = std::move(current);
                current = std::move(fresh);
                seen.fetch_add(1);
            }
            if (parked && player->sliceRetire.push(std::move(parked)))
                parked.reset();
            if (current)
                for (float p : current->positions)
                    sum += p;
        }
        while (parked && !player->sliceRetire.push(std::move(parked)))
            std::this_thread::yield();
        if (current)
            while (!player->sliceRetire.push(std::move(current)))
                std::this_thread::yield();
        audioHeap = section.counts();
        EXPECT_GT(sum, 0.0);
    });

    std::vector<std::weak_ptr<const SliceSet>> made;
    int sent = 0;
    while (sent < kSets) {
        std::shared_ptr<const SliceSet> drained;
        while (player->sliceRetire.pop(drained))
            drained.reset();
        const int grid = 1 + sent % 16;
        auto set = jorv::makeSliceSet(
            jorv::library::buildSliceTable(sample, SliceType::Beats, 120.0, grid, 0.5f, {}, 0.0f, 1.0f, nullptr),
            SliceType::Beats);
        // Weak pointers watch the sets without keeping them alive. A set whose push fails is
        // recorded too and must expire as well.
        made.push_back(set);
        if (player->sliceSets.push(std::move(set)))
            ++sent;
        else
            std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    std::shared_ptr<const SliceSet> drained;
    // Sets still in the ring would keep their weak pointers from expiring below.
    while (player->sliceRetire.pop(drained))
        drained.reset();

    EXPECT_EQ(seen.load(), kSets);
    EXPECT_TRUE(audioHeap.clean()) << audioHeap.allocations << " allocations, " << audioHeap.frees << " frees";
    for (const auto& w : made)
        EXPECT_TRUE(w.expired());
}
