/*
 * Checks which stem sets the worker shares, works on first, drops, cancels or fails. Most tests
 * build the worker around a gate shared with its model: a request leads to a model call, the call
 * stops at the gate, and a permit lets it end, so a test can inspect the worker in between. Sets
 * finish on another thread, so their state is polled with eventually(). The last test runs the
 * shipped model instead and compares its stems with the parts that were mixed.
 */
#include "jorv/stems/StemWorker.h"
#include "jorv/stems/tests/SeparationFixture.h"
#include "jorv/stems/tests/WorkerFixture.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

namespace jorv::stems {
namespace {

using jorv::test::makeSample;
using test::eventually;
using test::Gate;
using test::gateFactory;

// Each call builds a new sample object, so two calls with the same arguments still give the worker
// two different sets to make. At the default length one permit finishes a whole set.
std::shared_ptr<const SampleData> shortSample(int frames = 20'000, float level = 0.3f)
{
    return test::workerSine(frames, level, 0.01f);
}

TEST(StemWorker, RequestsShareOneSetPerSampleObject)
{
    auto gate = std::make_shared<Gate>();
    StemWorker worker(gateFactory(gate));
    const auto a = shortSample();
    // Equal audio at another address: sets are shared by object, not by content, so this copy gets
    // its own.
    const auto copyOfA = std::make_shared<const SampleData>(*a);
    const auto set = worker.request(a, false);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(worker.request(a, true), set);
    EXPECT_EQ(worker.request(a, false, true), set);
    EXPECT_FALSE(set->speculative); // a preload of a requested set does not mark it
    const auto other = worker.request(copyOfA, false);
    EXPECT_NE(other, set);
    EXPECT_EQ(worker.request(nullptr, false), nullptr);
    EXPECT_EQ(worker.cachedBytes(), 2 * stemSetWeight(*set));
}

TEST(StemWorker, RequestedSetsGoBeforePreloadsAndTheLatestFirst)
{
    auto gate = std::make_shared<Gate>();
    StemWorker worker(gateFactory(gate));
    std::vector<std::shared_ptr<const SampleData>> samples;
    for (int i = 0; i < 5; ++i)
        samples.push_back(shortSample());
    const auto a = worker.request(samples[0], false);
    // Without this wait the worker might not have taken A yet, and a later request could overtake
    // it.
    ASSERT_TRUE(gate->await([&] { return gate->waiting == 1; })); // the worker is busy with A
    const auto b = worker.request(samples[1], false, true);
    const auto c = worker.request(samples[2], false);
    const auto d = worker.request(samples[3], false, true);
    const auto e = worker.request(samples[4], false, true);
    EXPECT_TRUE(b->speculative);
    EXPECT_EQ(worker.request(samples[1], false), b); // asked for now: no longer a preload
    EXPECT_FALSE(b->speculative);

    std::vector<const StemSet*> finished;
    const std::vector<std::shared_ptr<StemSet>> all {a, b, c, d, e};
    // One permit a round lets exactly one set finish, so each round appends one address and the
    // vector records the order of completion.
    for (int i = 0; i < 5; ++i) {
        gate->allow();
        ASSERT_TRUE(eventually([&] {
            int complete = 0;
            for (const auto& s : all)
                complete += s->complete() ? 1 : 0;
            return complete == i + 1;
        }));
        for (const auto& s : all)
            if (s->complete() && std::find(finished.begin(), finished.end(), s.get()) == finished.end())
                finished.push_back(s.get());
    }
    // A was already running. B comes next because asking again made it the newest request, ahead
    // of C; of the remaining preloads E is newer than D.
    EXPECT_EQ(finished, (std::vector<const StemSet*> {a.get(), b.get(), c.get(), e.get(), d.get()}));
    EXPECT_TRUE(eventually([&] { return worker.phase() == 0; }));
    EXPECT_EQ(worker.modelName(), "gate");
    EXPECT_EQ(gate->made, 1);
}

TEST(StemWorker, TheCacheBudgetDropsTheLeastRecentUnheldSets)
{
    auto gate = std::make_shared<Gate>();
    const std::size_t weight = 10'000 * 24;
    // Room for two and a half sets: at 240,000 bytes a set the budget is 600,000, so two sets
    // (480,000) fit and a third (720,000) forces one out.
    StemWorker worker(gateFactory(gate), weight * 5 / 2);
    std::vector<std::shared_ptr<const SampleData>> samples;
    for (int i = 0; i < 4; ++i)
        samples.push_back(shortSample(10'000));

    auto a = worker.request(samples[0], false); // oldest, but held throughout
    ASSERT_TRUE(gate->await([&] { return gate->waiting == 1; }));
    // Weak pointers keep the test from counting as a holder, which would protect B and C from
    // being dropped.
    std::weak_ptr<StemSet> b = worker.request(samples[1], false);
    std::weak_ptr<StemSet> c = worker.request(samples[2], false);
    // Three sets weigh more than the budget: B, the least recent unheld one, goes.
    EXPECT_TRUE(worker.isCached(a.get()));
    // Either outcome shows the drop: the set is gone, or something still owns it and it carries
    // the cancel flag.
    EXPECT_TRUE(b.expired() || b.lock()->cancelled.load());
    EXPECT_TRUE(worker.isCached(c.lock().get()));
    EXPECT_EQ(worker.cachedBytes(), 2 * weight);

    const auto d = worker.request(samples[3], false);
    EXPECT_TRUE(worker.isCached(a.get()));
    EXPECT_TRUE(c.expired() || !worker.isCached(c.lock().get()));
    EXPECT_TRUE(worker.isCached(d.get()));
    EXPECT_EQ(worker.externallyHeldBytes(), 2 * weight);
    a.reset(); // A is now only the worker's (cached, queued and running)
    EXPECT_EQ(worker.externallyHeldBytes(), weight);
    gate->allow(8);
    EXPECT_TRUE(eventually([&] { return d->complete(); }));
}

TEST(StemWorker, CancelIfUnheldDropsOnlyUnfinishedSetsNobodyHolds)
{
    auto gate = std::make_shared<Gate>();
    StemWorker worker(gateFactory(gate));
    auto done = worker.request(shortSample(), false);
    gate->allow();
    ASSERT_TRUE(eventually([&] { return done->complete(); }));
    const StemSet* doneAddress = done.get();
    worker.cancelIfUnheld(std::move(done));
    EXPECT_TRUE(worker.isCached(doneAddress)); // finished sets stay for later requests

    auto busy = worker.request(shortSample(), false);
    // With the worker stuck in this call, the next set stays queued and unstarted for the checks
    // below.
    ASSERT_TRUE(gate->await([&] { return gate->waiting == 1; }));
    auto waiting = worker.request(shortSample(), false);
    auto sharedWaiting = waiting; // somebody else still holds it
    worker.cancelIfUnheld(std::move(waiting));
    EXPECT_FALSE(sharedWaiting->cancelled.load());
    EXPECT_TRUE(worker.isCached(sharedWaiting.get()));

    const std::shared_ptr<StemSet> busyWatch = busy;
    worker.cancelIfUnheld(std::move(busy));
    EXPECT_FALSE(busyWatch->cancelled.load()); // the watch copy still holds it
    const StemSet* waitingAddress = sharedWaiting.get();
    const std::weak_ptr<StemSet> waitingWeak = sharedWaiting;
    // This gives up the last outside reference, so the same call that spared the set above now
    // drops it.
    worker.cancelIfUnheld(std::move(sharedWaiting));
    EXPECT_FALSE(worker.isCached(waitingAddress));
    EXPECT_TRUE(waitingWeak.expired() || waitingWeak.lock()->cancelled.load());
    gate->allow(4);
    EXPECT_TRUE(eventually([&] { return busyWatch->complete(); }));
    EXPECT_FALSE(busyWatch->failed.load());
}

TEST(StemWorker, WithoutAModelEverySetFailsAndTheFactoryIsAskedOnce)
{
    int made = 0;
    for (const bool emptyFactory : {false, true}) {
        StemWorker worker(emptyFactory ? StemModelFactory {} : StemModelFactory([&made] {
            ++made;
            return std::unique_ptr<StemModel> {};
        }));
        const auto sample = shortSample();
        const auto first = worker.request(sample, false);
        // The failure has to be seen before asking again, or the request could return the set
        // still in work.
        ASSERT_TRUE(eventually([&] { return first->failed.load(); }));
        const auto second = worker.request(sample, false); // a failed set is never handed out again
        EXPECT_NE(second, first);
        ASSERT_TRUE(eventually([&] { return second->failed.load(); }));
        EXPECT_TRUE(eventually([&] { return worker.phase() == 0; }));
        EXPECT_EQ(worker.modelName(), "none");
        EXPECT_FALSE(first->complete());
    }
    EXPECT_EQ(made, 1);
}

TEST(StemWorker, AFailedModelCallFailsTheSet)
{
    auto gate = std::make_shared<Gate>();
    // Set before the worker exists, so its first model call already sees the flag.
    gate->fail = true;
    StemWorker worker(gateFactory(gate));
    const auto set = worker.request(shortSample(), false);
    gate->allow();
    // Failed first, then taken out of the work.
    ASSERT_TRUE(eventually([&] { return set->failed.load() && !set->queued.load(); }));
    EXPECT_FALSE(set->cancelled.load());
    EXPECT_FALSE(set->running.load());
    EXPECT_FALSE(set->complete());
}

TEST(StemWorker, ShuttingDownWaitsForTheModelCallAndFailsNothing)
{
    auto gate = std::make_shared<Gate>();
    // Declared outside the block so the sets outlive the worker and can be examined after its
    // destructor.
    std::shared_ptr<StemSet> busy, queued;
    {
        StemWorker worker(gateFactory(gate));
        busy = worker.request(shortSample(), false);
        queued = worker.request(shortSample(), false);
        ASSERT_TRUE(gate->await([&] { return gate->waiting == 1; }));
    }
    // No permit was given, so the call left the gate through its cancel flag, and the destructor
    // returned only after that.
    EXPECT_EQ(gate->waiting, 0);
    for (const auto& s : {busy, queued}) {
        EXPECT_TRUE(s->cancelled.load());
        // A cancelled model call returns false too, but that must not be taken for a failure.
        EXPECT_FALSE(s->failed.load());
        EXPECT_FALSE(s->complete());
    }
}

TEST(StemWorker, SeparatesASampleAtAnotherRateWithTheShippedModel)
{
    StemWorker worker(makeCoreMLStemFactory(stemModelPathIn(test::kShippedResources)));
    const int frames = 480'000; // 10 s at 48 kHz: two chunks
    const test::ThreeParts parts(frames, 48000.0);
    // The same mono mix feeds both channels, so a stem's left or right side can be checked against
    // the same part.
    const auto sample = makeSample(parts.mix, parts.mix, 48000.0f);
    const auto set = worker.request(sample, false);
    ASSERT_TRUE(eventually([&] { return set->complete(); }));
    EXPECT_EQ(worker.modelName(), "spectral-masks-cpu");
    EXPECT_TRUE(eventually([&] { return worker.phase() == 0; }));
    struct Expect {
        const char* what;
        const float* stem;
        const std::vector<float>& part;
    };
    // Skips 4800 frames, 0.1 s at 48 kHz, at each end, which leaves 470,400 of the 480,000 to
    // compare.
    const std::size_t a = 4800, n = static_cast<std::size_t>(frames) - 2 * a;
    for (const Expect e : {Expect {"bass", set->bassL.get(), parts.bass},
             Expect {"drums", set->drumsR.get(), parts.clicks}, Expect {"vocals", set->vocalsL.get(), parts.tone}}) {
        const double err = test::errorEnergy(e.stem + a, e.part.data() + a, n);
        EXPECT_LT(err, 0.15 * test::energy(e.part.data() + a, n))
            << e.what << " " << err / test::energy(e.part.data() + a, n);
    }
}

} // namespace
} // namespace jorv::stems
