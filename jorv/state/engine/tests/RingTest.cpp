/*
 * Checks the two rings and the sequence-locked record through which threads hand data to each
 * other: first capacity, order, ownership and heap use on one thread, then the same types with
 * threads running against each other. Where a half-copied item could go unnoticed, the payload's
 * fields are computed from one another, so a torn copy shows as a mismatch. Producers that may
 * meet a full ring yield and push again, and their consumers pop until a known total has arrived,
 * so a lost item would keep such a test from ending.
 */
#include "jorv/state/engine/MpscRing.h"
#include "jorv/state/engine/SeqLock.h"
#include "jorv/state/engine/SpscRing.h"
#include "jorv/state/engine/VoiceEvent.h"

#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using jorv::MpscRing;
using jorv::SpscRing;
using jorv::VoiceEvent;

TEST(SpscRing, HoldsOneLessThanItsSlots)
{
    SpscRing<int, 4> ring;
    EXPECT_EQ(ring.capacity(), 3u);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(ring.push(i)) << i;
    int fourth = 4;
    EXPECT_FALSE(ring.push(std::move(fourth))) << "the fourth push fails";
    EXPECT_EQ(ring.size(), 3u);
    int out = 0;
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(ring.push(4)) << "one pop makes room for one more";
    for (int expected : {2, 3, 4}) {
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out, expected);
    }
    EXPECT_FALSE(ring.pop(out));
    EXPECT_TRUE(ring.empty());
}

// std::move is only a cast, so whether `second` survives depends on push leaving its argument
// alone when the ring is full. Retry loops that push the same object again, as the threaded test
// below does, rely on this.
TEST(SpscRing, AFailedPushLeavesTheItemWithTheCaller)
{
    SpscRing<std::unique_ptr<int>, 2> ring;
    ASSERT_TRUE(ring.push(std::make_unique<int>(1)));
    auto second = std::make_unique<int>(2);
    EXPECT_FALSE(ring.push(std::move(second)));
    // Fatal on purpose: the next line dereferences the pointer.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second, 2);
}

// The counts work because `a` and `b` stay alive outside the ring: each stands at 2 while the ring
// holds a share and falls to 1 when that share is gone.
TEST(SpscRing, PopLeavesNoShareBehindAndDestructionReleasesTheRest)
{
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    {
        SpscRing<std::shared_ptr<int>, 4> ring;
        ASSERT_TRUE(ring.push(std::shared_ptr<int>(a)));
        ASSERT_TRUE(ring.push(std::shared_ptr<int>(b)));
        std::shared_ptr<int> out;
        ASSERT_TRUE(ring.pop(out));
        // Drops the share that was popped, so a count still above 1 could only come from a copy
        // left in the slot.
        out.reset();
        EXPECT_EQ(a.use_count(), 1) << "the popped slot keeps no share";
        EXPECT_EQ(b.use_count(), 2);
    }
    EXPECT_EQ(b.use_count(), 1) << "what the ring still held is released with it";
}

// Indices at least 64 bytes apart cannot share a 64-byte cache line, so the thread that writes one
// does not keep invalidating the line the other thread works on. The slots are held to the same
// distance from `tail`.
TEST(SpscRing, IndicesLiveOnSeparateCacheLines)
{
    SpscRing<int, 4> ring;
    const auto head = reinterpret_cast<std::uintptr_t>(&ring.head);
    const auto tail = reinterpret_cast<std::uintptr_t>(&ring.tail);
    const auto slots = reinterpret_cast<std::uintptr_t>(&ring.slots[0]);
    EXPECT_GE(tail - head, 64u);
    EXPECT_GE(slots - tail, 64u);
}

TEST(SpscRing, PushAndPopOfSharedPointersTouchNoHeap)
{
    SpscRing<std::shared_ptr<const int>, 64> ring;
    // Both vectors get their memory before the count starts; growing one inside the measured
    // lambda would be charged to the ring. Forty items fit the 63 places, so no push is refused.
    std::vector<std::shared_ptr<const int>> items, received(40);
    for (int i = 0; i < 40; ++i)
        items.push_back(std::make_shared<const int>(i));
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (auto& item : items)
            ring.push(std::move(item));
        for (auto& out : received)
            ring.pop(out);
    });
    EXPECT_TRUE(counts.clean()) << "pointers move through the ring; nothing is made or freed";
    // Shows that the pointers really travelled: a ring that refused everything would touch no heap
    // either.
    EXPECT_EQ(*received[39], 39);
}

TEST(SpscRing, ProducerAndConsumerThreadsKeepOrder)
{
    constexpr int kCount = 20000;
    // Eight slots hold seven items, far fewer than the 20000 sent, so the indices wrap thousands
    // of times and either side can find the ring full or empty.
    SpscRing<std::unique_ptr<int>, 8> ring;
    std::vector<std::unique_ptr<int>> sources;
    sources.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        sources.push_back(std::make_unique<int>(i));

    std::thread producer([&] {
        // Moving `p` again on each try is valid only because a refused push leaves it untouched.
        for (auto& p : sources)
            while (!ring.push(std::move(p))) {
                std::this_thread::yield();
            }
    });
    std::vector<std::unique_ptr<int>> received;
    received.reserve(kCount);
    std::unique_ptr<int> out;
    while (static_cast<int>(received.size()) < kCount) {
        if (ring.pop(out))
            received.push_back(std::move(out));
        else
            std::this_thread::yield();
    }
    // Joining comes after the drain: with nobody popping, the producer would retry on a full ring
    // forever.
    producer.join();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(*received[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(ring.empty());
}

// Unlike SpscRing, this ring fills every slot: offsets 0 to 63 are accepted and 64 is refused, and
// the refused event neither overwrites an older one nor turns up later.
TEST(MpscRing, SixtyFifthEventIsDroppedAndOrderIsKept)
{
    MpscRing<VoiceEvent, 64> ring;
    for (int i = 0; i < 65; ++i) {
        VoiceEvent e;
        e.offset = i;
        EXPECT_EQ(ring.push(e), i < 64) << i;
    }
    VoiceEvent out;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out.offset, i);
    }
    EXPECT_FALSE(ring.pop(out));

    // The ring wraps cleanly many times over.
    for (int round = 0; round < 500; ++round) {
        VoiceEvent e;
        e.offset = round;
        ASSERT_TRUE(ring.push(e));
        ASSERT_TRUE(ring.pop(out));
        ASSERT_EQ(out.offset, round);
    }
}

TEST(MpscRing, PushAndPopTouchNoHeap)
{
    MpscRing<VoiceEvent, 64> ring;
    VoiceEvent out;
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int i = 0; i < 1000; ++i) {
            VoiceEvent e;
            e.note = static_cast<float>(i);
            ring.push(e);
            ring.pop(out);
        }
    });
    EXPECT_TRUE(counts.clean());
}

// Several threads push at once while the audio thread drains: with producers retrying on a
// full ring, every event arrives exactly once and each producer's events arrive in order.
TEST(MpscRing, ManyProducersLoseAndDuplicateNothing)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 50000;
    MpscRing<VoiceEvent, 64> ring;
    std::atomic<int> refused {0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&ring, &refused, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                VoiceEvent e;
                // `lead` carries the producer's number and `offset` its running count, and `beat`
                // combines them: producer 2 at event 7 sends 2000007.0, which a double holds
                // exactly.
                e.lead = p;
                e.offset = i;
                e.beat = p * 1e6 + i; // a wider payload that a torn copy would spoil
                while (!ring.push(e)) {
                    refused.fetch_add(1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<int> next(kProducers, 0);
    int total = 0;
    bool inOrder = true;
    VoiceEvent out;
    while (total < kProducers * kPerProducer) {
        if (!ring.pop(out)) {
            std::this_thread::yield();
            continue;
        }
        // Checked before `lead` serves as an index into `next`.
        ASSERT_GE(out.lead, 0);
        ASSERT_LT(out.lead, kProducers);
        auto& n = next[static_cast<std::size_t>(out.lead)];
        // `n` is the offset due next from this producer. After offset 4 it is 5, so a lost event
        // (6 arrives) and a repeated one (4 arrives) both clear `inOrder`.
        if (out.offset != n || out.beat != out.lead * 1e6 + out.offset)
            inOrder = false;
        n = out.offset + 1;
        ++total;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_TRUE(inOrder);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(next[static_cast<std::size_t>(p)], kPerProducer) << p;
    EXPECT_FALSE(ring.pop(out)) << "nothing extra";
}

TEST(MpscRing, ConcurrentPushesIntoARoomyRingAllLand)
{
    // Two threads push at once into a ring with room for both bursts, no consumer running.
    MpscRing<VoiceEvent, 64> ring;
    std::atomic<int> ready {0};
    // Each thread spins until both have arrived, so that the bursts overlap. Two bursts of 32 fill
    // the 64 slots exactly, so a push refused because of the other thread's push, and not for lack
    // of room, fails the test.
    auto burst = [&](int who) {
        ready.fetch_add(1);
        while (ready.load() < 2) { }
        for (int i = 0; i < 32; ++i) {
            VoiceEvent e;
            e.lead = who;
            e.offset = i;
            EXPECT_TRUE(ring.push(e));
        }
    };
    std::thread a(burst, 0), b(burst, 1);
    a.join();
    b.join();
    int seen[2][32] = {};
    VoiceEvent out;
    int count = 0;
    while (ring.pop(out)) {
        ++seen[out.lead][out.offset];
        ++count;
    }
    EXPECT_EQ(count, 64);
    for (auto& row : seen)
        for (int v : row)
            EXPECT_EQ(v, 1);
}

namespace {

// A record whose fields all follow from `a`: `b` is half of it, `c` its remainder by 1000, `d`
// whether it is even. For 7 that is 3.5, 7 and false; a mix of two records breaks at least one of
// these.
struct Readout {
    std::int64_t a = 0;
    double b = 0.0;
    std::int32_t c = 0;
    bool d = false;
};

} // namespace

TEST(SeqLocked, ReadersCopyWholeRecordsOnly)
{
    jorv::SeqLocked<Readout> published(Readout {0, 0.0, 0, true}); // consistent from the start
    // An even sequence means that no write is under way; each publish moves it on by two, which
    // the last check of this test counts.
    EXPECT_EQ(published.sequence() % 2, 0u);
    std::atomic<bool> done {false};
    std::atomic<bool> readerStarted {false};
    std::atomic<int> torn {0};
    std::atomic<int> reads {0};
    std::int64_t last = 0;
    std::thread writer([&] {
        while (!readerStarted.load()) { }
        // Writes at least 200000 records and goes on until the reader has made 20000 reads, so a
        // reader that gets little processor time still meets a busy writer. The cap of 100 million
        // ends the loop regardless and keeps twice `last` within 32 bits.
        for (std::int64_t i = 1; i <= 100'000'000 && (i <= 200000 || reads.load() < 20000); ++i) {
            published.publish({i, static_cast<double>(i) * 0.5, static_cast<std::int32_t>(i % 1000), i % 2 == 0});
            last = i;
        }
        done.store(true);
    });
    std::thread reader([&] {
        readerStarted.store(true);
        while (!done.load()) {
            const Readout r = published.read();
            if (r.b != static_cast<double>(r.a) * 0.5 || r.c != r.a % 1000 || r.d != (r.a % 2 == 0))
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // `last` is a plain variable; reading it here is sound because the writer has been joined.
    EXPECT_EQ(published.read().a, last);
    EXPECT_EQ(published.sequence(), static_cast<std::uint32_t>(2 * last));
}

// A bounded reader never spins on a writer that keeps writing: every try that meets a write
// is dropped, and when all of them do, the reader's previous whole record stands.
TEST(SeqLockedThreads, BoundedReadsEndAndKeepTheLastWholeRecord)
{
    jorv::SeqLocked<Readout> published(Readout {0, 0.0, 0, true});
    // Consistent in itself but different from the published record, so `a` tells whether a read
    // copied anything: 7 means kept, 0 means replaced.
    Readout mine {7, 3.5, 7, false};
    EXPECT_FALSE(published.readWithin(mine, 0)) << "no try, no copy";
    EXPECT_EQ(mine.a, 7);
    EXPECT_TRUE(published.readWithin(mine, 1)) << "a quiet record reads at the first try";
    EXPECT_EQ(mine.a, 0);

    std::atomic<bool> done {false};
    std::atomic<bool> writing {false};
    std::thread writer([&] {
        writing.store(true);
        for (std::int64_t i = 1; !done.load(std::memory_order_relaxed); ++i)
            published.publish({i, static_cast<double>(i) * 0.5, static_cast<std::int32_t>(i % 1000), i % 2 == 0});
    });
    while (!writing.load()) { }
    int copied = 0, kept = 0, torn = 0;
    for (int n = 0; n < 200000; ++n) {
        const Readout before = mine;
        if (published.readWithin(mine, 64)) {
            ++copied;
        } else {
            ++kept;
            // A read that gives up must leave the caller's record as it was, not half overwritten.
            if (mine.a != before.a || mine.b != before.b)
                ++torn;
        }
        if (mine.b != static_cast<double>(mine.a) * 0.5 || mine.c != mine.a % 1000 || mine.d != (mine.a % 2 == 0))
            ++torn;
    }
    done.store(true);
    writer.join();
    EXPECT_EQ(torn, 0);
    // Getting here is the real proof, as a read that spun without end would hang the loop. How the
    // reads split between copied and kept depends on scheduling, so neither count is checked
    // alone.
    EXPECT_EQ(copied + kept, 200000) << "every read ended";
}
