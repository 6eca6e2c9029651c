// The hearing cache and the master listener. The cache key is the FNV-1a hash of the file's
// path, size and modification time in milliseconds, so any change gives a new key, and a
// missing file or a folder has none; the cache reads back CR LF hearing texts and refuses an
// empty key, a folder and a text that is no hearing. The listener delivers only the newest of
// two requests, delivers nothing for a job cancelled while it is heard (and writes nothing),
// delivers a cached hearing even when cancelled after the job was taken, hears a job with no
// key without writing, reports a missing model once and delivers no hearing from then on,
// names player index 0 "player 1" in its log, never calls back once destroyed, and keeps
// nothing of a failed model run, so the next request hears the sample again.
#include "services/ai/MasterListen.h"

#include "app/Diagnostics.h"
#include "services/ai/tests/FakeNoteModels.h"
#include "tests/support/GuiHome.h"
#include "tests/support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

using jorv::test::FakeNoteModel;
using jorv::test::GuiHome;
using jorv::test::ModelCounts;
using jorv::ui::MasterListen;
using Mode = FakeNoteModel::Mode;

jorv::test::SamplePtr listenTone(double seconds = 1.0)
{
    std::vector<float> left(static_cast<std::size_t>(seconds * 48000.0));
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i]
            = 0.4f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(i) / 48000.0));
    return jorv::test::makeSample(std::move(left));
}

// Sets a file's modification time to the millisecond (the framework's own call keeps whole
// seconds).
bool setModified(const juce::File& file, std::int64_t ms)
{
    const timespec t {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    const timespec times[2] = {t, t};
    return ::utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
}

struct ListenDelivery {
    int player = -1;
    unsigned generation = 0;
    std::optional<jorv::harmony::Hearing> hearing;
    bool fromCache = false;
};

struct MasterListenThreads : ::testing::Test {
    GuiHome env;
    std::shared_ptr<ModelCounts> counts = std::make_shared<ModelCounts>();
    std::vector<ListenDelivery> got;

    MasterListen::Callback record()
    {
        return [this](int player, unsigned generation, std::optional<jorv::harmony::Hearing> hearing, bool fromCache) {
            got.push_back({player, generation, std::move(hearing), fromCache});
        };
    }
    std::string keyFor(const char* name)
    {
        const juce::File f = env.home.home().getChildFile(name);
        if (!f.existsAsFile())
            f.replaceWithText(name);
        return MasterListen::cacheKey(f);
    }
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
    int logCount(const juce::String& text) const
    {
        const auto log = jorv::ui::diag::readAll();
        int n = 0;
        for (int at = log.indexOf(text); at >= 0; at = log.indexOf(at + 1, text))
            ++n;
        return n;
    }
};

TEST(HearingCacheTest, KeysFollowThePathTheSizeAndTheTime)
{
    // FNV-1a 64 reference values.
    EXPECT_EQ(jorv::ui::hearingcache::keyOf(""), "cbf29ce484222325-v1");
    EXPECT_EQ(jorv::ui::hearingcache::keyOf("a"), "af63dc4c8601ec8c-v1");
    EXPECT_EQ(jorv::ui::hearingcache::keyText("/x/y.wav", 12, 1700000000123), "/x/y.wav|12|1700000000123|v1");

    jorv::test::ScopedHome home;
    const juce::File file = home.home().getChildFile("loop.wav");
    EXPECT_EQ(MasterListen::cacheKey(file), ""); // missing
    EXPECT_EQ(MasterListen::cacheKey(home.home()), ""); // a folder
    ASSERT_TRUE(file.replaceWithText("12345"));
    ASSERT_TRUE(setModified(file, 1700000000123));
    const auto [size, ms] = jorv::ui::hearingcache::sizeAndTime(file);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(ms, 1700000000123);
    const std::string key = MasterListen::cacheKey(file);
    EXPECT_EQ(key,
        jorv::ui::hearingcache::keyOf(
            jorv::ui::hearingcache::keyText(file.getFullPathName().toStdString(), 5, 1700000000123)));
    EXPECT_EQ(key.size(), 19u);

    ASSERT_TRUE(setModified(file, 1700000000124));
    const std::string later = MasterListen::cacheKey(file);
    EXPECT_NE(later, key);
    ASSERT_TRUE(file.replaceWithText("123456"));
    ASSERT_TRUE(setModified(file, 1700000000124));
    EXPECT_NE(MasterListen::cacheKey(file), later);
    EXPECT_NE(MasterListen::cacheKey(home.home().getChildFile("other.wav")), key);
}

TEST(HearingCacheTest, ReadsBackWhatItWroteAndRefusesTheRest)
{
    jorv::test::ScopedHome home;
    jorv::harmony::Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.length = 2.0;
    h.notes.push_back({0.25, 0.5, 57, 0.8f});
    EXPECT_FALSE(MasterListen::writeCache("", h));
    ASSERT_TRUE(MasterListen::writeCache("k-v1", h));
    const juce::File file = MasterListen::cacheFile("k-v1");
    EXPECT_TRUE(file.loadFileAsString().contains("\r\n"));
    EXPECT_EQ(MasterListen::readCache("k-v1"), h);

    EXPECT_FALSE(MasterListen::readCache("").has_value());
    EXPECT_FALSE(MasterListen::readCache("missing-v1").has_value());
    ASSERT_TRUE(file.replaceWithText("jorv-hearing 9\r\n"));
    EXPECT_FALSE(MasterListen::readCache("k-v1").has_value());
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.createDirectory().wasOk());
    EXPECT_FALSE(MasterListen::readCache("k-v1").has_value());
}

TEST_F(MasterListenThreads, OnlyTheNewestOfTwoRequestsIsDelivered)
{
    MasterListen listen;
    listen.makeModel = jorv::test::fakeModels(Mode::hold, counts);
    // The first job is being heard when the second arrives; the third replaces the second
    // while it is still pending.
    listen.request(0, listenTone(), keyFor("a.wav"), 1, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return counts->entered.load(); }));
    listen.request(0, listenTone(), keyFor("b.wav"), 2, record());
    listen.request(0, listenTone(), keyFor("c.wav"), 3, record());
    counts->release = true;
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return !got.empty(); }));
    pump(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].generation, 3u);
    EXPECT_FALSE(got[0].fromCache);
    ASSERT_TRUE(got[0].hearing.has_value());
    EXPECT_TRUE(MasterListen::cacheFile(keyFor("c.wav")).existsAsFile());
    EXPECT_FALSE(MasterListen::cacheFile(keyFor("a.wav")).existsAsFile());
    EXPECT_FALSE(MasterListen::cacheFile(keyFor("b.wav")).existsAsFile());
}

TEST_F(MasterListenThreads, ACancelledHearingIsNeitherDeliveredNorKept)
{
    MasterListen listen;
    listen.makeModel = jorv::test::fakeModels(Mode::hold, counts);
    const std::string key = keyFor("a.wav");
    listen.request(2, listenTone(), key, 1, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return listen.busy.load(); }));
    listen.cancel();
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return !listen.busy.load(); }));
    pump(200);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(MasterListen::cacheFile(key).existsAsFile());
}

TEST_F(MasterListenThreads, ACachedHearingIsDeliveredEvenAfterCancel)
{
    jorv::harmony::Hearing cached;
    cached.length = 1.0;
    const std::string key = keyFor("a.wav");
    ASSERT_TRUE(MasterListen::writeCache(key, cached));
    MasterListen listen;
    listen.makeModel = jorv::test::fakeModels(Mode::tone, counts);
    // A cancel that comes at once either drops the job while it waits or finds it taken;
    // whatever arrives is the cached hearing, and the model never runs.
    for (unsigned g = 1; g <= 20; ++g) {
        listen.request(4, listenTone(), key, g, record());
        listen.cancel();
    }
    pump(300);
    for (const auto& d : got) {
        EXPECT_TRUE(d.fromCache);
        EXPECT_EQ(d.hearing, cached);
    }
    // Taken for sure: the cached answer arrives although cancel came at once.
    got.clear();
    listen.request(4, listenTone(), key, 10, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return !got.empty(); }));
    EXPECT_TRUE(got[0].fromCache);
    EXPECT_EQ(got[0].generation, 10u);
    EXPECT_EQ(counts->runs.load(), 0);
}

TEST_F(MasterListenThreads, AJobWithNoKeyIsHeardButNotKept)
{
    MasterListen listen;
    listen.makeModel = jorv::test::fakeModels(Mode::tone, counts);
    listen.request(0, listenTone(), "", 5, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].player, 0);
    ASSERT_TRUE(got[0].hearing.has_value());
    EXPECT_FALSE(MasterListen::hearingFolder().exists());
    EXPECT_EQ(logCount("master: heard player 1 in "), 1);
    EXPECT_EQ(logCount(" notes, "), 1);
}

TEST_F(MasterListenThreads, WithoutAModelEveryJobGetsNoHearingAndTheLineIsWrittenOnce)
{
    MasterListen listen;
    int makes = 0;
    listen.makeModel = [&makes](int threads) -> std::unique_ptr<jorv::harmony::NoteModel> {
        ++makes;
        EXPECT_EQ(threads, 4);
        return nullptr;
    };
    for (unsigned g = 1; g <= 3; ++g) {
        listen.request(1, listenTone(), keyFor("a.wav"), g, record());
        ASSERT_TRUE(GuiHome::pumpUntil([&] { return got.size() == g; }));
        EXPECT_FALSE(got.back().hearing.has_value());
        EXPECT_FALSE(got.back().fromCache);
    }
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(logCount("master: no listener in this build (JORV_WITH_LISTENER=OFF)"), 1);
    // A job with no sample is delivered without a hearing too.
    listen.request(1, nullptr, keyFor("a.wav"), 4, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return got.size() == 4; }));
    EXPECT_FALSE(got.back().hearing.has_value());
}

TEST_F(MasterListenThreads, AFailedModelRunKeepsNothingAndTheNextRequestHearsAgain)
{
    MasterListen listen;
    listen.makeModel = [&](int) -> std::unique_ptr<jorv::harmony::NoteModel> {
        return std::make_unique<FakeNoteModel>(Mode::fail, counts);
    };
    const std::string key = keyFor("a.wav");
    listen.request(0, listenTone(), key, 1, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return !got.empty(); }));
    EXPECT_FALSE(got[0].hearing.has_value());
    EXPECT_FALSE(MasterListen::cacheFile(key).existsAsFile());
    EXPECT_EQ(logCount("master: the note model failed on player 1"), 1);
    EXPECT_EQ(logCount("master: heard player"), 0);
    listen.request(0, listenTone(), key, 2, record());
    ASSERT_TRUE(GuiHome::pumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(counts->runs.load(), 2); // heard again, not answered from a cache
    EXPECT_FALSE(got[1].fromCache);
}

TEST_F(MasterListenThreads, NoCallbackRunsOnceTheListenerIsGone)
{
    {
        MasterListen listen;
        listen.makeModel = jorv::test::fakeModels(Mode::tone, counts);
        listen.request(0, listenTone(), keyFor("a.wav"), 1, record());
        // The delivery is queued on the message thread but not yet run.
        for (int i = 0; i < 500 && counts->runs.load() == 0; ++i)
            juce::Thread::sleep(10);
        juce::Thread::sleep(100);
    }
    pump(300);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(counts->runs.load(), 1);
}

TEST_F(MasterListenThreads, DestroyingTheListenerWhileItHearsWaitsForTheModelToStop)
{
    {
        MasterListen listen;
        listen.makeModel = jorv::test::fakeModels(Mode::hold, counts);
        listen.request(0, listenTone(), keyFor("a.wav"), 1, record());
        ASSERT_TRUE(GuiHome::pumpUntil([&] { return counts->entered.load(); }));
    }
    pump(100);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(MasterListen::cacheFile(keyFor("a.wav")).existsAsFile());
}

} // namespace
