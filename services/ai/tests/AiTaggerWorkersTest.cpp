// The AI tagger's run through the real chat client against the loopback fake service: a
// generated pack of 200 files tagged by 16 workers at once with every answered row merged by
// the owner and saved; quitting mid-run keeps every row already merged, and ends the calls in
// flight at once; the name pass keeps answered rows and resends the rest; without a key
// nothing is sent; and the batch rules: a refused key stops taking batches, three failures in
// a row give up, a failure healed by the second attempt leaves no error, rate limits are
// waited out (and a cancel ends the wait), an empty reply is a failed attempt, and how many
// rows of a partly answered batch are marked answered. Also the bench line.
#include "services/ai/AiTagger.h"

#include "app/Diagnostics.h"
#include "jorv/library/RowGuess.h"
#include "services/ai/tests/TaggerRig.h"
#include "services/library/TagLibrary.h"
#include "tests/support/FakeChatServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>

namespace {

using jorv::library::SampleTags;
using jorv::test::FakeChatServer;
using jorv::test::HttpReply;
using jorv::test::HttpRequest;
using jorv::ui::AiTagger;
using jorv::test::TaggerRig;
using jorv::test::answerAll;
using jorv::test::fileNumbers;
using jorv::test::kTaggerKey;

TEST(AiTaggerWorkersTest, TagsAPackWithSixteenWorkersAndMergesEveryAnsweredRow)
{
    TaggerRig rig;
    ASSERT_TRUE(rig.server.ok());
    rig.makePack(200);
    AiTagger::Timing t = AiTagger::timing();
    t.batchSize = 12; // 17 batches, so that all 16 workers have one
    AiTagger::setTimingForTests(t);

    // The first 16 requests wait until all 16 are in at once (or a generous while).
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    int inFlight = 0;
    int most = 0;
    rig.server.setHandler([&](const HttpRequest& request) {
        std::unique_lock<std::mutex> hold(m);
        ++inFlight;
        most = std::max(most, inFlight);
        if (++arrived <= 16) {
            cv.notify_all();
            cv.wait_for(hold, std::chrono::seconds(30), [&] { return arrived >= 16; });
        }
        --inFlight;
        return FakeChatServer::success(request.wire, answerAll(request));
    });

    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    const auto& r = rig.result;
    EXPECT_EQ(most, 16);
    EXPECT_EQ(rig.server.requestCount(), 17u);
    EXPECT_EQ(r.rows.size(), 200u);
    EXPECT_EQ(r.answered, 200);
    EXPECT_EQ(r.sent, 200);
    EXPECT_EQ(r.batches, 17);
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(r.hadKey);
    EXPECT_FALSE(r.cancelled || r.gaveUp || r.stopped);
    EXPECT_EQ(r.reached, 200);
    EXPECT_TRUE(r.lastError.isEmpty());
    for (const auto& row : r.rows) {
        EXPECT_EQ(row.asked, 2) << row.path;
        EXPECT_EQ(row.genre.value, "house") << row.path;
    }
    // Named rows first, the result last; every row came through a batch and was merged.
    EXPECT_EQ(rig.order.front(), 'n');
    EXPECT_EQ(rig.order.back(), 'd');
    EXPECT_EQ(rig.named.size(), 200u);
    EXPECT_EQ(rig.namedProgress.files, 200);
    EXPECT_EQ(rig.namedProgress.batches, 17);
    EXPECT_EQ(rig.last.batchesDone, 17);
    EXPECT_EQ(rig.last.answered, 200);
    EXPECT_EQ(rig.batchRows, 200);
    const auto saved = jorv::library::TagStore::fromCsv(
        rig.library.supportFolder().getChildFile("tags.csv").loadFileAsString().toStdString());
    EXPECT_EQ(saved.rows.size(), 200u);
    for (const auto& row : saved.rows)
        EXPECT_EQ(row.genre.value, "house") << row.path;
    // Every request carried the key in its header and the prompts, never anything else.
    for (const auto& request : rig.server.requests()) {
        EXPECT_EQ(request.apiKey(), kTaggerKey);
        EXPECT_TRUE(request.systemPrompt().rfind("You are a music sample librarian.", 0) == 0);
    }
    const juce::String log = jorv::ui::diag::readAll();
    EXPECT_TRUE(log.contains(juce::String::fromUTF8(
        "analyze: 200 files under Test Pack \xc2\xb7 name parser done \xc2\xb7 audio asked for 200, settled 0 \xc2\xb7 "
        "key: yes \xc2\xb7 model: gpt-4.1-mini \xc2\xb7 200 to send, 0 already answered")));
    EXPECT_TRUE(log.contains(juce::String::fromUTF8(
        "analyze: done \xc2\xb7 200 tagged, 200 answered by the model of 200 sent, 0 kept from before \xc2\xb7 17 "
        "batches, 0 failed, 0 retried, 0 rate-limit waits \xc2\xb7 ")));
    EXPECT_FALSE(log.contains(kTaggerKey));

    // A second run keeps every answered row and sends nothing; resend-all sends them all again.
    rig.done = false;
    rig.order.clear();
    rig.server.clearRequests();
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    EXPECT_EQ(rig.result.kept, 200);
    EXPECT_FALSE(rig.result.hadKey && rig.result.sent > 0);
    EXPECT_EQ(rig.server.requestCount(), 0u);
    rig.done = false;
    ASSERT_TRUE(rig.start(true));
    ASSERT_TRUE(rig.waitDone());
    EXPECT_EQ(rig.result.sent, 200);
    EXPECT_EQ(rig.server.requestCount(), 17u);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains(juce::String::fromUTF8("already answered \xc2\xb7 resend all")));
}

TEST(AiTaggerWorkersTest, QuittingMidRunKeepsEveryMergedRow)
{
    TaggerRig rig;
    rig.makePack(200);
    AiTagger::Timing t = AiTagger::timing();
    t.batchSize = 10; // 20 batches
    AiTagger::setTimingForTests(t);
    // The first five requests are answered; every later one hangs until its call is cancelled.
    std::atomic<int> seen {0};
    rig.server.setHandler([&seen](const HttpRequest& request) {
        if (seen.fetch_add(1) < 5)
            return FakeChatServer::success(request.wire, answerAll(request));
        return FakeChatServer::silent();
    });
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(jorv::test::GuiHome::pumpUntil([&] { return rig.batchRows >= 50 && rig.server.requestCount() >= 16; }));

    // Quit: the window destroys the tagger; the calls in flight end at once, nothing is killed.
    const double before = juce::Time::getMillisecondCounterHiRes();
    rig.tagger.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, AiTagger::kStopMs);
    // What the run posted before it ended still arrives: it holds copies, not the tagger.
    ASSERT_TRUE(rig.waitDone());
    EXPECT_TRUE(rig.result.cancelled);
    EXPECT_EQ(rig.result.answered, 50);
    EXPECT_EQ(rig.result.rows.size(), 200u);
    EXPECT_TRUE(jorv::ui::diag::readAll().contains(juce::String::fromUTF8(" \xc2\xb7 cancelled")));

    // Every row the owner merged is in the saved library with its answer.
    const auto saved = jorv::library::TagStore::fromCsv(
        rig.library.supportFolder().getChildFile("tags.csv").loadFileAsString().toStdString());
    EXPECT_EQ(rig.merged.size(), 50u);
    for (const auto& path : rig.merged) {
        const auto* row = saved.find(path);
        ASSERT_NE(row, nullptr) << path;
        EXPECT_EQ(row->genre.value, "house") << path;
        EXPECT_EQ(row->asked, 2) << path;
    }

    // The next run (a new tagger, as the next start of the program makes) keeps them and
    // sends only the rest.
    rig.tagger = std::make_unique<AiTagger>();
    rig.done = false;
    rig.server.setHandler(FakeChatServer::answering([](const HttpRequest& r) { return answerAll(r); }));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    EXPECT_FALSE(rig.result.cancelled);
    EXPECT_EQ(rig.result.kept, 50);
    EXPECT_EQ(rig.result.answered, 150);
}

TEST(AiTaggerWorkersTest, DestroyingTheTaggerMidCallEndsAtOnce)
{
    TaggerRig rig;
    rig.makePack(30);
    rig.server.setHandler([](const HttpRequest&) { return FakeChatServer::silent(); });
    auto tagger = std::make_unique<AiTagger>();
    bool done = false;
    ASSERT_TRUE(tagger->start(rig.pack, rig.config, {}, {}, false, {}, {}, {}, [&done](AiTagger::Result r) {
        done = true;
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.rows.size(), 30u);
    }));
    ASSERT_TRUE(rig.server.waitForRequests(1));
    // A start while it runs is refused.
    EXPECT_FALSE(tagger->start(rig.pack, rig.config, {}, {}, false, {}, {}, {}, {}));
    const double before = juce::Time::getMillisecondCounterHiRes();
    tagger.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, AiTagger::kStopMs);
    // The result still arrives: the posted call holds copies, not the tagger.
    EXPECT_TRUE(jorv::test::GuiHome::pumpUntil([&done] { return done; }));
}

TEST(AiTaggerWorkersTest, NameOnlyRunsWithoutAKeyOrWithoutFiles)
{
    TaggerRig rig;
    const auto files = rig.makePack(3);
    // A stored row answered under the current question is kept; one asked once is sent again
    // with its user-set field.
    SampleTags answered = jorv::library::analyzePath(files[0].getFullPathName().toStdString());
    answered.asked = 2;
    answered.genre.set("techno", 0.8f, jorv::library::Source::Ai);
    SampleTags once = jorv::library::analyzePath(files[1].getFullPathName().toStdString());
    once.asked = 1;
    once.genre.set("disco", 1.0f, jorv::library::Source::User);
    rig.library.store.merge(std::vector<SampleTags> {answered, once});

    rig.config.setKey(jorv::ui::Provider::openai, "");
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    EXPECT_FALSE(rig.result.hadKey);
    EXPECT_EQ(rig.result.kept, 1);
    EXPECT_EQ(rig.result.sent, 0);
    EXPECT_EQ(rig.namedProgress.toSend, 0);
    EXPECT_EQ(rig.namedProgress.batches, 0);
    EXPECT_EQ(rig.namedProgress.files, 3);
    ASSERT_EQ(rig.result.rows.size(), 3u);
    auto rowOf = [&rig](const juce::File& f) {
        for (const auto& row : rig.result.rows)
            if (row.path == f.getFullPathName().toStdString())
                return row;
        ADD_FAILURE() << "no row for " << f.getFullPathName();
        return SampleTags {};
    };
    EXPECT_EQ(rowOf(files[0]), answered);
    EXPECT_EQ(rowOf(files[1]).genre.value, "disco");
    EXPECT_EQ(rowOf(files[1]).asked, 1);
    EXPECT_EQ(rig.server.requestCount(), 0u);
    EXPECT_EQ(rig.order, "nd");
    const juce::String log = jorv::ui::diag::readAll();
    EXPECT_TRUE(log.contains(
        juce::String::fromUTF8("key: no \xc2\xb7 model: gpt-4.1-mini \xc2\xb7 2 to send, 1 already answered")));
    EXPECT_FALSE(log.contains("analyze: done"));

    // A folder that does not exist: no rows, and the run still ends with a result.
    rig.done = false;
    rig.pack = rig.pack.getChildFile("missing");
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    EXPECT_TRUE(rig.result.rows.empty());
    EXPECT_TRUE(rig.named.empty());
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("analyze: 0 files under missing"));
}

TEST(AiTaggerWorkersTest, ARefusedKeyStopsTakingBatches)
{
    TaggerRig rig;
    rig.makePack(300);
    AiTagger::Timing t = AiTagger::timing();
    t.batchSize = 10; // 30 batches, more than the 16 workers take at once
    AiTagger::setTimingForTests(t);
    rig.server.setHandler([](const HttpRequest& request) {
        return FakeChatServer::error(request.wire, 401, "Incorrect API key provided", "invalid_api_key");
    });
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitDone());
    const auto& r = rig.result;
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.failed, r.batches);
    EXPECT_LE(r.batches, 16);
    EXPECT_EQ(static_cast<int>(rig.server.requestCount()), r.batches); // no second attempts
    EXPECT_EQ(r.reached, r.batches * 10);
    EXPECT_TRUE(r.lastError.startsWith("OpenAI"));
    EXPECT_FALSE(r.lastError.contains(kTaggerKey));
    const juce::String log = jorv::ui::diag::readAll();
    EXPECT_TRUE(log.contains(juce::String::fromUTF8(" \xc2\xb7 stopped at ") + juce::String(r.reached)));
    EXPECT_TRUE(log.contains(juce::String::fromUTF8(" \xc2\xb7 last error: OpenAI")));
    EXPECT_TRUE(log.contains(juce::String::fromUTF8("attempt 1 failed \xe2\x80\x94 OpenAI")));
    EXPECT_FALSE(log.contains(kTaggerKey));
    for (const auto& row : r.rows)
        EXPECT_EQ(row.asked, 0);
}

TEST(AiTaggerWorkersTest, FailuresRetriesAndGivingUp)
{
    // Every first attempt fails, every second one is answered: retried, never failed.
    {
        TaggerRig rig;
        rig.makePack(130); // 3 batches
        std::mutex m;
        std::map<std::string, int> tries; // by prompt
        rig.server.setHandler([&](const HttpRequest& request) {
            std::lock_guard<std::mutex> hold(m);
            if (tries[request.userPrompt()]++ == 0)
                return FakeChatServer::error(request.wire, 500, "The server had an error");
            return FakeChatServer::success(request.wire, answerAll(request));
        });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        EXPECT_EQ(rig.result.batches, 3);
        EXPECT_EQ(rig.result.retried, 3);
        EXPECT_EQ(rig.result.failed, 0);
        EXPECT_EQ(rig.result.answered, 130);
        EXPECT_TRUE(rig.result.lastError.isEmpty());
        EXPECT_EQ(rig.server.requestCount(), 6u);
    }
    // Every call fails: each batch tries twice; three failures in a row give up.
    {
        TaggerRig rig;
        rig.makePack(20);
        AiTagger::Timing t = AiTagger::timing();
        t.batchSize = 1; // 20 batches
        AiTagger::setTimingForTests(t);
        rig.server.setHandler(
            [](const HttpRequest& request) { return FakeChatServer::error(request.wire, 503, "overloaded"); });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        const auto& r = rig.result;
        EXPECT_TRUE(r.gaveUp);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.failed, r.batches);
        EXPECT_LT(r.reached, 20);
        EXPECT_EQ(static_cast<int>(rig.server.requestCount()), 2 * r.batches);
        EXPECT_TRUE(r.lastError.startsWith("OpenAI"));
        const juce::String log = jorv::ui::diag::readAll();
        EXPECT_TRUE(log.contains(juce::String::fromUTF8(" \xc2\xb7 gave up \xc2\xb7 stopped at ")));
    }
}

TEST(AiTaggerWorkersTest, EmptyRepliesAndPartlyAnsweredBatches)
{
    // A reply that answers nothing: the empty-reply line, a second attempt, a failed batch.
    {
        TaggerRig rig;
        rig.makePack(4);
        rig.server.setHandler([](const HttpRequest& request) {
            return FakeChatServer::success(request.wire, "Sorry, I cannot help with that.");
        });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        EXPECT_EQ(rig.result.failed, 1);
        EXPECT_EQ(rig.server.requestCount(), 2u);
        EXPECT_EQ(rig.result.lastError,
            juce::String::fromUTF8("OpenAI answered gpt-4.1-mini with nothing at all for 4 samples \xe2\x80\x94 every "
                                   "file came back empty. The samples keep their name-parsed tags; try a smaller "
                                   "batch or a different model."));
        EXPECT_TRUE(jorv::ui::diag::readAll().contains(juce::String::fromUTF8(
            "analyze: batch at 0 attempt 2 \xe2\x80\x94 the model said nothing for all 4: Sorry, I cannot help")));
    }
    // 60 files: 30 answers mark all 60 rows; 29 mark only those 29.
    for (const int answers : {30, 29}) {
        TaggerRig rig;
        rig.makePack(60);
        rig.server.setHandler([answers](const HttpRequest& request) {
            return FakeChatServer::success(request.wire, answerAll(request, answers));
        });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        int marked = 0;
        for (const auto& row : rig.result.rows)
            marked += row.asked == 2 ? 1 : 0;
        EXPECT_EQ(rig.result.answered, answers);
        EXPECT_EQ(marked, answers == 30 ? 60 : 29) << answers;
        EXPECT_EQ(rig.batchRows, 60);
        EXPECT_TRUE(jorv::ui::diag::readAll().contains("analyze: batch at 0 answered " + juce::String(answers)
            + " of 60, corrected " + juce::String(answers) + " draft fields"));
    }
}

TEST(AiTaggerWorkersTest, RateLimitsAreWaitedOutAndCancelEndsTheWait)
{
    struct Wait {
        int retryAfterMs;
        int w;
        int ms;
    };
    const Wait waits[]
        = {{7000, 0, 7000}, {90000, 2, 60000}, {0, 0, 5000}, {0, 1, 10000}, {0, 2, 20000}, {0, 3, 40000}};
    for (const Wait& w : waits)
        EXPECT_EQ(AiTagger::rateLimitWaitMs(w.retryAfterMs, w.w), w.ms) << w.retryAfterMs << " " << w.w;

    // Four waits an attempt, then the second attempt waits four times more; then it fails.
    {
        TaggerRig rig;
        rig.makePack(2);
        rig.server.setHandler([](const HttpRequest& r) { return FakeChatServer::rateLimited(r.wire, "0"); });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        EXPECT_EQ(rig.result.rateLimitWaits, 8);
        EXPECT_EQ(rig.result.failed, 1);
        EXPECT_EQ(rig.server.requestCount(), 10u);
        EXPECT_TRUE(jorv::ui::diag::readAll().contains("analyze: batch at 0 rate-limited"));
    }
    // A Retry-After is obeyed, then the batch is answered.
    {
        TaggerRig rig;
        rig.makePack(2);
        std::atomic<int> calls {0};
        rig.server.setHandler([&calls](const HttpRequest& r) {
            if (calls++ == 0)
                return FakeChatServer::rateLimited(r.wire, "1");
            return FakeChatServer::success(r.wire, answerAll(r));
        });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        EXPECT_EQ(rig.result.rateLimitWaits, 1);
        EXPECT_EQ(rig.result.answered, 2);
        EXPECT_EQ(rig.result.retried, 0);
        EXPECT_TRUE(jorv::ui::diag::readAll().contains("analyze: batch at 0 rate-limited, retry after 1000 ms"));
    }
    // A cancel ends a 60 s wait at once; the batch ends cancelled.
    {
        TaggerRig rig;
        rig.makePack(2);
        rig.server.setHandler([](const HttpRequest& r) { return FakeChatServer::rateLimited(r.wire, "60"); });
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.server.waitForRequests(1));
        ASSERT_TRUE(
            jorv::test::GuiHome::pumpUntil([] { return jorv::ui::diag::readAll().contains("retry after 60000 ms"); }));
        const double before = juce::Time::getMillisecondCounterHiRes();
        rig.tagger->cancel();
        ASSERT_TRUE(rig.waitDone());
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, 30000.0);
        EXPECT_TRUE(rig.result.cancelled);
        EXPECT_EQ(rig.result.failed, 0);
        EXPECT_EQ(rig.server.requestCount(), 1u);
        EXPECT_TRUE(jorv::ui::diag::readAll().contains(juce::String::fromUTF8(" \xc2\xb7 cancelled")));

        // The same tagger runs again: a start re-arms its token and its waits.
        EXPECT_TRUE(rig.tagger->waitForThreadToExit(10000));
        rig.done = false;
        rig.server.setHandler(FakeChatServer::answering([](const HttpRequest& r) { return answerAll(r); }));
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.waitDone());
        EXPECT_FALSE(rig.result.cancelled);
        EXPECT_EQ(rig.result.answered, 2);
    }
}

TEST(AiTaggerWorkersTest, BenchSendsTheFirstSixtyFilesOnce)
{
    TaggerRig rig;
    const juce::File empty = rig.env.home.home().getChildFile("Empty");
    ASSERT_TRUE(empty.createDirectory());
    EXPECT_EQ(AiTagger::bench(empty, rig.config, "", {}),
        juce::String::fromUTF8("bench OpenAI gpt-4.1-mini: 0 files under Empty \xc2\xb7 no audio files"));
    EXPECT_EQ(rig.server.requestCount(), 0u);

    rig.makePack(100);
    rig.server.setHandler([](const HttpRequest& r) { return FakeChatServer::success(r.wire, answerAll(r)); });
    const juce::String line = AiTagger::bench(rig.pack, rig.config, " my-model ", {});
    ASSERT_EQ(rig.server.requestCount(), 1u);
    const auto request = rig.server.requests().front();
    EXPECT_EQ(request.model(), "my-model");
    EXPECT_EQ(fileNumbers(request.userPrompt()).size(), 60u);
    EXPECT_TRUE(line.startsWith(juce::String::fromUTF8("bench OpenAI my-model: 60 files under Test Pack \xc2\xb7 ")));
    EXPECT_TRUE(line.contains(juce::String::fromUTF8(
        "\xc2\xb7 answered 60 of 60 \xc2\xb7 genre on 60 \xc2\xb7 style on 60 \xc2\xb7 corrected 60 draft fields")));
    EXPECT_TRUE(jorv::ui::diag::readAll().contains(line));

    rig.server.setHandler(
        [](const HttpRequest& r) { return FakeChatServer::error(r.wire, 500, "The server had an error"); });
    EXPECT_TRUE(
        AiTagger::bench(rig.pack, rig.config, "", {}).contains(juce::String::fromUTF8("\xc2\xb7 failed after ")));
}

} // namespace
