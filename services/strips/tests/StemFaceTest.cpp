// What the views get of a player's stems, against a real stem router whose worker waits at a
// gate: a mask's words; peak readers only for a chosen set of stems (not none, not all four,
// not refused for memory, not failed, made from the very sample the player holds), keyed by
// ready chunks and mask; the separated-chunk map only while the separation runs; and the
// pickers' status: nothing without a router or a player, the held set's chunks once stems
// are chosen, a refusal for memory.
#include "services/strips/StemFace.h"

#include "app/widgets/StemPicker.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/stems/StemSet.h"
#include "jorv/stems/tests/WorkerFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace jorv::ui {
namespace {

TEST(StemWords, OfAMask)
{
    struct Case {
        int mask;
        const char* words;
    };
    // Bits above the fourth are dropped before the test for none or all: 31 becomes 15 and reads
    // "ALL", and 24 becomes 8 and reads "MUSIC".
    for (const Case& c : {Case {0, "ALL"}, Case {15, "ALL"}, Case {31, "ALL"}, Case {1, "DRUMS"},
             Case {5, "DRUMS+VOCALS"}, Case {6, "BASS+VOCALS"}, Case {14, "BASS+VOCALS+MUSIC"}, Case {16 + 8, "MUSIC"}})
        EXPECT_EQ(stemwords::words(c.mask), c.words) << c.mask;
}

// The gate is declared before the worker, whose factory takes it, and members are destroyed in
// reverse order. Routers live in the test bodies, so they go before the worker they were given.
struct StemFaceWorker : ::testing::Test {
    std::shared_ptr<stems::test::Gate> gate = std::make_shared<stems::test::Gate>();
    stems::StemWorker worker {stems::test::gateFactory(gate)};
    PlayerState state {3};
    std::shared_ptr<const SampleData> song = stems::test::workerSine(300'000, 0.3f, 0.02f);

    // Opens the gate before the members are destroyed, so a worker still waiting there can go on
    // and finish.
    void TearDown() override { gate->allow(100000); }
};

TEST_F(StemFaceWorker, ReadersOnlyForAChosenSetOfThisSample)
{
    stems::StemRouter router(worker, std::size_t(1) << 30);
    // All three outputs start out filled, so the call without a router has to clear them to pass.
    std::uint64_t key = 7;
    const void* identity = &key;
    stemface::PeakReader rest = [](int, int, int, float*, float*, unsigned char*) { return 0; };
    EXPECT_FALSE(stemface::peaksFor(nullptr, 3, state, song, key, identity, rest));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(identity, nullptr);
    EXPECT_FALSE(rest);

    // Choosing also puts the mask into the player's state: nothing else here sets the 5 that the
    // key below must carry.
    router.choose(3, state, song, 5, false);
    auto reader = stemface::peaksFor(&router, 3, state, song, key, identity, rest);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(rest);
    const auto set = router.heldFor(3);
    EXPECT_EQ(identity, set.get());
    // The count is read a second time here, which agrees with the key only because the gate holds
    // the worker still.
    EXPECT_EQ(key, (std::uint64_t {5} << 32) | static_cast<std::uint64_t>(set->readyCount.load()));
    std::vector<float> lo(8), hi(8);
    // Filled with 9, which is neither flag value, so the check after the read shows that every
    // column was written.
    std::vector<unsigned char> ready(8, 9);
    reader(0, 300'000, 8, lo.data(), hi.data(), ready.data());
    for (const unsigned char r : ready)
        EXPECT_LE(r, 1);
    // A missing output array gives 0 columns before the set is asked for peaks.
    EXPECT_EQ(reader(0, 300'000, 8, nullptr, hi.data(), ready.data()), 0);

    // Only the state changes and the router still holds its set, so the refusal comes from the
    // mask alone.
    state.stems.set(15);
    EXPECT_FALSE(stemface::peaksFor(&router, 3, state, song, key, identity, rest)) << "all four: the whole sample";
    EXPECT_EQ(key, 0u);
    // Back to a mask that is accepted, so that the sample is the only thing wrong in the next
    // call.
    state.stems.set(5);
    // The set is matched by the sample's address, not its contents; another object is enough to be
    // refused.
    const auto other = stems::test::workerSine(300'000, 0.3f, 0.03f);
    EXPECT_FALSE(stemface::peaksFor(&router, 3, state, other, key, identity, rest)) << "a set of an older sample";

    // A limit of 16 is too small for any set of this song, where 2^30 above has room.
    stems::StemRouter tiny(worker, 16);
    PlayerState refused {4};
    tiny.choose(4, refused, song, 1, false);
    ASSERT_TRUE(tiny.memoryFull(4));
    EXPECT_FALSE(stemface::peaksFor(&tiny, 4, refused, song, key, identity, rest));
}

TEST_F(StemFaceWorker, SpansShowOnlyWhileSeparating)
{
    stems::StemRouter router(worker, std::size_t(1) << 30);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int chunkFrames = -1;
    EXPECT_TRUE(stemface::spansToShow(&router, 3, state, chunkFrames).empty()) << "no stems chosen";
    EXPECT_EQ(chunkFrames, 0);

    router.choose(3, state, song, 2, false);
    const auto set = router.heldFor(3);
    ASSERT_NE(set, nullptr);
    ASSERT_GT(set->chunks, 1);
    auto spans = stemface::spansToShow(&router, 3, state, chunkFrames);
    EXPECT_EQ(static_cast<int>(spans.size()), set->chunks);
    EXPECT_EQ(chunkFrames, set->chunkFrames);

    // Separation finishes on the worker's side, so the test waits for completion instead of
    // checking at once.
    gate->allow(100000);
    ASSERT_TRUE(stems::test::eventually([&] { return set->complete(); }));
    // The mask is still 2 and the set still the same, so being complete is what empties the map.
    EXPECT_TRUE(stemface::spansToShow(&router, 3, state, chunkFrames).empty()) << "a complete set shows no spans";
    EXPECT_EQ(chunkFrames, 0);
}

TEST_F(StemFaceWorker, StatusOfTheRouterAndThePlayer)
{
    stems::StemRouter router(worker, std::size_t(1) << 30);
    EXPECT_EQ(stemface::statusOf(nullptr, 3, &state), StemStatus {});
    EXPECT_EQ(stemface::statusOf(&router, 3, nullptr), StemStatus {});
    // A router and a player are enough to be available, even with no stems chosen.
    const StemStatus none = stemface::statusOf(&router, 3, &state);
    EXPECT_TRUE(none.available);
    EXPECT_EQ(none.stems, 0);
    EXPECT_EQ(none.chunks, 0) << "no stems chosen: no set is looked at";

    router.choose(3, state, song, 5, false);
    const auto set = router.heldFor(3);
    ASSERT_NE(set, nullptr);
    // The worker is held at the gate, so the chunk counts read here and from the set can be
    // compared.
    const StemStatus chosen = stemface::statusOf(&router, 3, &state);
    EXPECT_EQ(chosen.stems, 5);
    EXPECT_EQ(chosen.chunks, set->chunks);
    EXPECT_EQ(chosen.readyChunks, set->readyCount.load());
    EXPECT_FALSE(chosen.failed);
    EXPECT_FALSE(chosen.memoryFull);

    stems::StemRouter tiny(worker, 16);
    PlayerState refused {4};
    tiny.choose(4, refused, song, 1, false);
    const StemStatus full = stemface::statusOf(&tiny, 4, &refused);
    // The refusal is filled in before the mask is looked at, so it does not depend on a set or on
    // chosen stems.
    EXPECT_TRUE(full.memoryFull);
    EXPECT_EQ(full.chunks, 0) << "a refused separation holds no set";
}

} // namespace
} // namespace jorv::ui
