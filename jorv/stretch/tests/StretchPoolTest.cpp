/*
 * Checks how StretchPool keeps ready stretchers waiting for a player. Finished ones travel through
 * player.stretchers to the audio side, which adds to freshTaken for each one it takes, and used
 * ones come back through stretcherRetire to be re-primed or destroyed. The fixture tests play both
 * sides on one thread and call pollOnce by hand, so each pass has an exact result. Later tests run
 * the real threads, where a player must be watched before start and the audio side raises
 * stretchWake after a change. The last test compares the two ways of working out a key.
 */
#include "jorv/stretch/StretchPool.h"

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/track/DeckStretchParams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using jorv::IStretcher;
using jorv::PlayerState;
using jorv::StretchEngine;
using jorv::StretchKey;
using jorv::StretchParams;
using jorv::StretchPool;

namespace {

// Records what is done to it, to tell a re-primed stretcher from a new one.
class SpyStretcher : public IStretcher {
public:
    // The key is whatever the test passes in, so a spy can pose as a current or a stale stretcher.
    // The journal is held by reference and written even in the destructor, so it must outlive the
    // spy.
    SpyStretcher(StretchKey k, std::vector<std::string>& journal)
        : key_(k)
        , log(journal)
    {
    }
    ~SpyStretcher() override { log.push_back("destroyed"); }
    StretchKey key() const override { return key_; }
    unsigned dstRate() const override { return key_.rate; }
    void reset() override { log.push_back("reset"); }
    void prime(float*, float*, int frames) override { log.push_back("prime " + std::to_string(frames)); }
    void applyRuntime(const StretchParams& p) override
    {
        log.push_back("tune");
        // The pool may re-tune only when the settings still lead to the same key, because a key
        // change calls for a different stretcher.
        EXPECT_EQ(IStretcher::keyFor(key_.rate, p), key_) << "re-tuned only within its key";
    }
    int samplesRequired() const override { return 1; }
    int available() const override { return 0; }
    int preferredStartPad() const override { return 0; }
    int startDelay() const override { return 0; }
    int outputFramesFor(int n) const override { return n; }
    int sourceFramesFor(int n) const override { return n; }
    double sourcePerOutputFrame() const override { return 1.0; }
    int pendingSourceFrames() const override { return 0; }
    // Taking nothing does no harm to priming here: start pad and delay are both 0, so there is no
    // latency to fill after prime.
    int process(const float*, const float*, int, bool) override { return 0; }
    int retrieve(float*, float*, int) override { return 0; }

private:
    StretchKey key_;
    std::vector<std::string>& log;
};

// The pool is declared after the player and so is destroyed first, while the player it watches
// still exists.
struct PoolFixture : ::testing::Test {
    PlayerState player {3};
    StretchPool pool;

    void SetUp() override
    {
        player.engine.set(0);
        ASSERT_TRUE(pool.watch(player));
    }

    // Worked out afresh from the player's settings on each call, so a test that changes a setting
    // must keep a copy of the earlier key.
    StretchKey currentKey() const { return IStretcher::keyFor(48000, player.stretchParams(120.0, 48000, 48000, 0.0f)); }

    // The audio side's half: take one stretcher out and count it.
    std::unique_ptr<IStretcher> take()
    {
        std::unique_ptr<IStretcher> s;
        // Only a successful pop is counted. The pool relies on this count to know that a place has
        // come free.
        if (player.stretchers.pop(s))
            player.freshTaken.fetch_add(1);
        return s;
    }

    std::vector<StretchKey> waitingKeys()
    {
        // Everything is taken out before anything goes back, since pushing inside the loop would
        // keep the ring from ever running empty. The order is kept, oldest first, and freshTaken
        // stays as it was. This works only while no pool thread is running.
        std::vector<std::unique_ptr<IStretcher>> all;
        std::vector<StretchKey> keys;
        std::unique_ptr<IStretcher> s;
        while (player.stretchers.pop(s)) {
            keys.push_back(s->key());
            all.push_back(std::move(s));
        }
        for (auto& k : all) // put them back as they were; nobody has taken them
            player.stretchers.push(std::move(k));
        return keys;
    }
};

} // namespace

TEST_F(PoolFixture, KeepsOnePrimedStretcherOfTheCurrentKeyWaiting)
{
    EXPECT_TRUE(player.watched.get());
    pool.pollOnce();
    EXPECT_EQ(waitingKeys(), std::vector<StretchKey> {currentKey()});
    pool.pollOnce();
    EXPECT_EQ(player.stretchers.size(), 1u) << "one waiting is enough";
    auto s = take();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dstRate(), 48000u);
    pool.pollOnce();
    EXPECT_EQ(waitingKeys(), std::vector<StretchKey> {currentKey()}) << "the taken one is replaced";
}

// Key a waits first and b joins it after the block change. The hop change makes a third key, but
// with two waiting nothing is built. Taking a frees a place, and the next pass adds the newest key
// behind b.
TEST_F(PoolFixture, TwoKeyChangesLeaveTwoWaitingAThirdNoMore)
{
    pool.pollOnce();
    const StretchKey a = currentKey();
    player.sigBlock.set(2048);
    pool.pollOnce();
    const StretchKey b = currentKey();
    ASSERT_NE(a, b);
    EXPECT_EQ(waitingKeys(), (std::vector<StretchKey> {a, b}));
    player.sigInterval.set(256);
    pool.pollOnce();
    EXPECT_EQ(waitingKeys(), (std::vector<StretchKey> {a, b})) << "two wait until the player takes one";
    take();
    pool.pollOnce();
    EXPECT_EQ(waitingKeys(), (std::vector<StretchKey> {b, currentKey()}));
}

TEST_F(PoolFixture, PitchModeGetsNoStretcherAndItsRetiredOnesAreDestroyed)
{
    std::vector<std::string> journal;
    player.pitchMode.set(true);
    ASSERT_TRUE(player.stretcherRetire.push(std::make_unique<SpyStretcher>(currentKey(), journal)));
    pool.pollOnce();
    EXPECT_TRUE(player.stretchers.empty());
    EXPECT_TRUE(player.stretcherRetire.empty());
    // A lone "destroyed" shows that the spy was not reset, tuned or primed first, as a stretcher
    // meant for reuse would be.
    EXPECT_EQ(journal, std::vector<std::string> {"destroyed"});
}

// Each row sets the switches that decide whether a spectral stretcher is wanted. Poly wins over a
// pending switch, and a song deck wins over pitch mode and even over the resampler as chosen
// engine, which is why that row still expects engine 0.
TEST_F(PoolFixture, APendingSwitchToStretchingGetsItsEngineReady)
{
    const struct {
        const char* what;
        bool pitchMode, poly, waiting, hasSong;
        int engine;
        bool expectStretcher;
    } cases[] = {
        {"stretching", false, false, false, false, 0, true},
        {"pitch mode", true, false, false, false, 0, false},
        {"pitch mode, switch back pending", true, false, true, false, 2, true},
        {"poly resamples even with a switch pending", false, true, true, false, 0, false},
        {"the chosen engine is the resampler", true, false, true, false, 1, false},
        {"a song deck always stretches", true, false, false, true, 1, true},
    };
    for (const auto& c : cases) {
        PlayerState p(7);
        StretchPool own;
        own.watch(p);
        p.pitchMode.set(c.pitchMode);
        p.poly.set(c.poly);
        p.stretchWaiting.set(c.waiting);
        p.deck.hasSong.set(c.hasSong ? 1 : 0);
        p.engine.set(c.engine);
        p.sigBlock.set(2048);
        own.pollOnce();
        std::unique_ptr<IStretcher> s;
        ASSERT_EQ(p.stretchers.pop(s), c.expectStretcher) << c.what;
        if (!s)
            continue;
        EXPECT_EQ(s->key().engine, 0) << c.what;
        // The low half of the shape is the block, so 2048 proves that the stretcher was built from
        // the settings made just above and not from defaults.
        EXPECT_EQ(s->key().shape & 0xffffffff, 2048) << c.what;
        EXPECT_EQ(s->key().rate, 48000u) << c.what;
    }
}

TEST_F(PoolFixture, ARetiredStretcherOfTheCurrentKeyIsReprimedAndHandedBack)
{
    std::vector<std::string> journal;
    auto spy = std::make_unique<SpyStretcher>(currentKey(), journal);
    // The address is noted before ownership moves into the ring, and later tells the same object
    // from a new one with an equal key.
    const IStretcher* spyAddress = spy.get();
    std::vector<std::string> otherJournal;
    StretchKey stale = currentKey();
    stale.shape = 12345;
    // The stale one goes in first, so the pool has to get past a stretcher it cannot use before it
    // finds the one it can.
    ASSERT_TRUE(player.stretcherRetire.push(std::make_unique<SpyStretcher>(stale, otherJournal)));
    ASSERT_TRUE(player.stretcherRetire.push(std::move(spy)));
    pool.pollOnce();
    EXPECT_EQ(otherJournal, std::vector<std::string> {"destroyed"}) << "other keys are freed";
    // The order matters: old audio is cleared, then the settings that the key leaves out, such as
    // tempo, are applied, and only then is silence primed under those settings.
    EXPECT_EQ(journal, (std::vector<std::string> {"reset", "tune", "prime 4096"}));
    auto back = take();
    EXPECT_EQ(back.get(), spyAddress) << "reused, not rebuilt";
}

TEST_F(PoolFixture, AFullFreshRingDropsTheNewOne)
{
    std::vector<std::string> journal;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(player.stretchers.push(std::make_unique<SpyStretcher>(currentKey(), journal)));
    pool.pollOnce(); // nothing handed yet by the pool: it builds one, finds no room and drops it
    EXPECT_EQ(player.stretchers.size(), 3u);
    EXPECT_TRUE(journal.empty()) << "what waits is left alone";
    std::unique_ptr<IStretcher> s;
    // The ring belongs to the fixture and outlives the local journal. The spies must be destroyed
    // here, or their destructors would later write to a journal that is gone.
    while (player.stretchers.pop(s))
        s.reset();
    journal.clear();
    pool.pollOnce();
    EXPECT_EQ(player.stretchers.size(), 1u) << "tried again on the next pass";
}

// A second start changes nothing, so the rate stays 44100, and a second stop is allowed. The list
// of players is closed while the pool runs, so watch refuses the late one.
TEST(StretchPool, StartKeepsTheFirstRateAndStopIsSafeAnyTime)
{
    StretchPool never;
    never.stop(); // never started: nothing to stop
    EXPECT_FALSE(never.running());

    PlayerState player(0);
    player.engine.set(0);
    StretchPool pool;
    pool.watch(player);
    pool.start(44100);
    pool.start(48000);
    EXPECT_EQ(pool.rate(), 44100u);
    EXPECT_TRUE(pool.running());
    EXPECT_TRUE(player.renderersRunning.get()) << "the renderers start with the pool";
    EXPECT_EQ(pool.renderers().threadCount(), 4u);
    PlayerState late(1);
    EXPECT_FALSE(pool.watch(late));
    pool.stop();
    EXPECT_FALSE(pool.running());
    EXPECT_FALSE(player.renderersRunning.get());
    pool.stop();
}

// The pool thread on its own: a key change on the audio side is answered within moments.
TEST(StretchPool, ThreadAnswersKeyChanges)
{
    // Players are held by pointer so that each keeps its address as the vector grows, since the
    // pool goes on using the ones it watches.
    std::vector<std::unique_ptr<PlayerState>> players;
    auto pool = std::make_unique<StretchPool>();
    for (int i = 0; i < 4; ++i) {
        players.push_back(std::make_unique<PlayerState>(i));
        players.back()->engine.set(0);
        pool->watch(*players.back());
    }
    pool->start(48000);
    PlayerState& p = *players[2];
    // One deadline covers all the waits together, so a stuck pool fails the test after about 30
    // seconds in total and not after 30 for each key.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The audio side's part, as the engine plays it: a wake after each change it makes.
    const auto wake = [&] { p.stretchWake.load()->raise(); };
    // Takes stretchers until one has the wanted key. Stale ones must be taken and counted too:
    // with two of them waiting the pool builds no more, and the new key would never arrive. A
    // match is simply destroyed on return.
    const auto waitFor = [&](StretchKey key) {
        std::unique_ptr<IStretcher> s;
        while (std::chrono::steady_clock::now() < until) {
            if (p.stretchers.pop(s)) {
                p.freshTaken.fetch_add(1);
                if (s->key() == key) {
                    wake();
                    return true;
                }
                p.stretcherRetire.push(std::move(s)); // not ours: back to the pool
                wake();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    };
    const auto keyNow = [&] { return IStretcher::keyFor(48000, p.stretchParams(120.0, 48000, 48000, 0.0f)); };
    EXPECT_TRUE(waitFor(keyNow()));
    // After each match the pool refills with the key then current, so the next round usually meets
    // an old stretcher first and has to hand it back.
    for (const int block : {1024, 2048, 8192}) {
        p.sigBlock.set(block);
        wake();
        EXPECT_TRUE(waitFor(keyNow())) << "block " << block;
    }
    // The players are still alive here, so the flag that the stopping pool clears can be read
    // afterwards.
    pool.reset(); // the destructor stops and joins both kinds of thread
    EXPECT_FALSE(p.renderersRunning.get());
}

// The key the engine compares every block is the key of the parameters the pool builds with,
// for every combination of the settings that choose the engine and the spectral shape.
TEST(StretchPool, KeyForIsTheKeyOfParamsFor)
{
    struct Case {
        bool song, pitchMode, poly, waiting;
        StretchEngine chosen;
    };
    // Four switches and four engines give 16 * 4 = 64 cases, each checked at two rates.
    std::vector<Case> cases;
    for (const bool song : {false, true})
        for (const bool pitchMode : {false, true})
            for (const bool poly : {false, true})
                for (const bool waiting : {false, true})
                    for (const auto chosen : {StretchEngine::Signalsmith, StretchEngine::Pitch, StretchEngine::Bungee,
                             StretchEngine::RubberBand})
                        cases.push_back({song, pitchMode, poly, waiting, chosen});
    for (const Case& c : cases) {
        PlayerState p;
        p.deck.hasSong.set(c.song ? 1 : 0);
        p.pitchMode.set(c.pitchMode);
        p.poly.set(c.poly);
        p.stretchWaiting.set(c.waiting);
        p.engine.set(static_cast<std::int32_t>(c.chosen));
        p.sigBlock.set(2048);
        // The hop varies with poly so that a key built from a fixed hop would be caught, while the
        // pitch shift below must leave both keys equal.
        p.sigInterval.set(c.poly ? 256 : 512);
        p.pitchSemitones.set(3.0f);
        for (const unsigned rate : {44100u, 48000u}) {
            const StretchKey full = IStretcher::keyFor(rate, StretchPool::paramsFor(p, rate));
            // If the two ever differed, the key compared on the audio side would match none of the
            // stretchers built for the same settings. A change to how paramsFor picks the engine
            // or shape therefore needs the same change in keyFor.
            EXPECT_EQ(StretchPool::keyFor(p, rate), full)
                << "song " << c.song << " pitch mode " << c.pitchMode << " poly " << c.poly << " waiting " << c.waiting
                << " engine " << static_cast<int>(c.chosen) << " rate " << rate;
        }
    }
}
