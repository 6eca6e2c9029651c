#include "jorv/stems/StemRouter.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/stems/tests/WorkerFixture.h"
#include "tests/support/EngineHost.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace jorv::stems {
namespace {

using jorv::test::makeSample;
using test::eventually;
using test::Gate;
using test::gateFactory;

std::shared_ptr<const SampleData> sampleOf(int frames)
{
    return test::workerSine(frames, 0.3f, 0.02f);
}

// What a player's audio side does with sets it is given and later drops: takes them all
// and hands them back.
void playerTakesAndDrops(PlayerState& state)
{
    PlayerState::StemSetPtr s;
    while (state.stemSets.pop(s))
        ASSERT_TRUE(state.stemRetire.push(std::move(s)));
}

struct RouterTest : ::testing::Test {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    StemWorker worker {gateFactory(gate)};
    PlayerState p0 {0}, p1 {1};

    void TearDown() override { gate->allow(1000); }
};

TEST_F(RouterTest, ChoosingTheWholeSampleKeepsOnlyTheCurrentSamplesStems)
{
    StemRouter router(worker, std::size_t(1) << 30);
    const auto a = sampleOf(30'000), b = sampleOf(30'000);
    router.choose(0, p0, a, 1, false);
    router.choose(0, p0, b, 6, true);
    EXPECT_EQ(p0.stems.get(), 6);
    const auto setB = router.heldFor(0);
    ASSERT_NE(setB, nullptr);
    EXPECT_EQ(setB->sample, b);
    EXPECT_TRUE(setB->loop);
    playerTakesAndDrops(p0);
    router.drain(p0);

    router.choose(0, p0, b, 0, true);
    EXPECT_EQ(p0.stems.get(), 0);
    EXPECT_EQ(router.heldFor(0), setB); // b's set stays: choosing stems again costs nothing
    EXPECT_FALSE(router.memoryFull(0));
    router.choose(0, p0, nullptr, 23, false);
    EXPECT_EQ(p0.stems.get(), 7);
    EXPECT_EQ(router.heldFor(0), nullptr);
    EXPECT_FALSE(router.memoryFull(0));
    EXPECT_FALSE(router.memoryFull(5)); // a slot never made
    EXPECT_EQ(router.heldFor(-3), nullptr);
}

TEST_F(RouterTest, AThirdSampleLetsGoOfTheOldestAndCancelsItsUnfinishedSeparation)
{
    StemRouter router(worker, std::size_t(1) << 30);
    std::vector<std::shared_ptr<const SampleData>> samples {sampleOf(30'000), sampleOf(30'000), sampleOf(30'000)};
    std::vector<std::weak_ptr<const StemSet>> sets;
    for (const auto& s : samples) {
        router.prefetch(0, p0, s, false);
        if (sets.empty()) // the worker is busy with the first
            ASSERT_TRUE(gate->await([&] { return gate->waiting == 1; }));
        sets.push_back(router.heldFor(0));
        playerTakesAndDrops(p0);
        router.drain(p0);
    }
    const auto first = sets[0].lock();
    EXPECT_TRUE(first == nullptr || first->cancelled.load());
    const auto second = sets[1].lock(), third = sets[2].lock();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(second->cancelled.load());
    EXPECT_EQ(router.heldFor(0), third);
    EXPECT_TRUE(worker.isCached(second.get()));
}

TEST_F(RouterTest, PlayersGivenTheSameSampleShareOneSetWithoutAskingAgain)
{
    const auto a = sampleOf(30'000);
    StemRouter router(worker, 30'000 * 24); // room for exactly one set
    router.prefetch(0, p0, a, false);
    router.prefetch(3, p1, a, false);
    ASSERT_NE(router.heldFor(0), nullptr);
    EXPECT_EQ(router.heldFor(3), router.heldFor(0));
    EXPECT_FALSE(router.memoryFull(3));
    EXPECT_EQ(worker.cachedBytes(), 30'000u * 24);
    EXPECT_EQ(p1.stemSets.size(), 1u);

    // A preload found held by a player leaves it requested; one made fresh is a preload.
    const auto b = sampleOf(30'000);
    StemRouter roomy(worker, std::size_t(1) << 30);
    roomy.preload(1, p1, b);
    ASSERT_NE(roomy.heldFor(1), nullptr);
    EXPECT_TRUE(roomy.heldFor(1)->speculative);
    EXPECT_FALSE(roomy.heldFor(1)->loop);
    roomy.prefetch(2, p0, b, true);
    EXPECT_FALSE(roomy.heldFor(2)->speculative); // asked for now
}

TEST_F(RouterTest, TheBudgetRefusesNewSetsAndReleasingMakesRoom)
{
    // Scaled down from gigabytes: 1.9 parts of 2 held, then a sample of 0.24 more.
    const std::size_t budget = 2'000'000;
    StemRouter router(worker, budget);
    const auto big = sampleOf(79'167); // 1,900,008 bytes of stems
    router.prefetch(0, p0, big, false);
    ASSERT_NE(router.heldFor(0), nullptr);
    EXPECT_EQ(worker.externallyHeldBytes(), 1'900'008u);

    const auto next = sampleOf(10'000);
    router.preload(1, p1, next);
    EXPECT_EQ(router.heldFor(1), nullptr);
    EXPECT_FALSE(router.memoryFull(1)); // a refused preload says nothing
    router.prefetch(1, p1, next, false);
    EXPECT_EQ(router.heldFor(1), nullptr);
    EXPECT_TRUE(router.memoryFull(1));
    router.choose(1, p1, next, 2, false);
    EXPECT_TRUE(router.memoryFull(1));

    // Player 0 lets go (its ring copy comes back through the retire ring): room again.
    router.unload(0);
    playerTakesAndDrops(p0);
    router.drain(p0);
    EXPECT_EQ(worker.externallyHeldBytes(), 0u);
    router.choose(1, p1, next, 2, false);
    EXPECT_FALSE(router.memoryFull(1));
    EXPECT_NE(router.heldFor(1), nullptr);
}

TEST_F(RouterTest, AFullRingNeverLosesASet)
{
    StemRouter router(worker, std::size_t(1) << 30);
    std::vector<std::shared_ptr<const SampleData>> samples;
    for (int i = 0; i < 5; ++i) {
        samples.push_back(sampleOf(20'000));
        router.prefetch(0, p0, samples.back(), false);
    }
    // Three sets fit the four-slot ring; the others wait, in order.
    ASSERT_EQ(p0.stemSets.size(), 3u);
    router.drain(p0); // no room yet
    ASSERT_EQ(p0.stemSets.size(), 3u);
    std::vector<const SampleData*> order;
    PlayerState::StemSetPtr s;
    ASSERT_TRUE(p0.stemSets.pop(s));
    order.push_back(s->sample.get());
    router.drain(p0);
    while (p0.stemSets.pop(s))
        order.push_back(s->sample.get());
    EXPECT_EQ(order.size(), 4u);
    router.drain(p0);
    while (p0.stemSets.pop(s))
        order.push_back(s->sample.get());
    std::vector<const SampleData*> want;
    for (const auto& x : samples)
        want.push_back(x.get());
    EXPECT_EQ(order, want);
}

TEST(StemRouterBudget, IsAQuarterOfPhysicalMemory)
{
    const std::size_t q = quarterOfPhysicalMemory();
    const auto total
        = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
    EXPECT_EQ(q, total / 4);
}

// Stem sets reach a playing player through the router and leave through its retire ring;
// the audio side takes and gives back sets without touching the heap.
TEST(StemRouterPlayers, PlayersTakeAndReturnSetsWithoutAllocating)
{
    StemWorker worker(makeCoreMLStemFactory(stemModelPathIn(JORV_STEMS_RESOURCES)));
    StemRouter router(worker, std::size_t(1) << 30);
    jorv::test::EngineHost h(44100, 256);
    h.keepHistory = false;
    const auto first = makeSample(std::vector<float>(), {}, 44100.0f);
    std::vector<float> x(60'000);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = 0.4f * std::sin(0.05f * static_cast<float>(k)) + ((k % 5000) == 0 ? 0.8f : 0.0f);
    const auto a = makeSample(x, {}, 44100.0f);
    const auto b = makeSample(std::vector<float>(x.rbegin(), x.rend()), {}, 44100.0f);
    h.transport.setBpm(120);
    h.unity(h.player(0));
    h.player(0).sampleBpm.set(120.0f);
    h.load(0, a);
    h.player(0).launchCommand.store(1);
    h.transport.setPlaying(true);
    router.choose(0, h.player(0), a, 1, true);
    const auto setA = router.heldFor(0);
    ASSERT_NE(setA, nullptr);
    ASSERT_TRUE(eventually([&] { return setA->complete(); }));

    const auto blocks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            h.realtime = true;
            h.step();
            h.realtime = false;
            router.drain(h.player(0));
        }
    };
    blocks(50);
    EXPECT_TRUE(h.player(0).stemSets.empty()); // taken by the player
    EXPECT_EQ(h.player(0).stemStatus.get(), 1); // playing drums only
    // Another sample with its own stems: the first set comes back and is released.
    h.load(0, b);
    router.choose(0, h.player(0), b, 2, true);
    const auto setB = router.heldFor(0);
    ASSERT_TRUE(eventually([&] { return setB->complete(); }));
    blocks(200);
    h.player(0).stems.set(0);
    blocks(50);
    EXPECT_TRUE(h.heap.clean()) << h.heap.allocations << " allocations, " << h.heap.frees << " frees";
    EXPECT_TRUE(h.player(0).stemRetire.empty());
    EXPECT_TRUE(h.player(0).stemSets.empty());
}

} // namespace
} // namespace jorv::stems
