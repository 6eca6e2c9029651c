// The producer's thread and pool driven through the loopback chat service (and through the
// dry run's override): the retry rules of its chat call with the waits they ask for, a whole
// build from the executive producer's call through the landing and both writer waves to
// onDone, the failures reported once with onDone after them, a cancellation that ends a call
// in flight at once and posts nothing, a producer destroyed while it waits on a silent
// service, a new build started from the last build's callbacks, and the landing's own steps:
// the progression, the picks and the band groove.
#include "services/ai/AiProducer.h"

#include "app/tests/TestHome.h"
#include "services/ai/tests/ChatServiceFixture.h"
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <deque>

namespace jorv::ui {
namespace {

using test::FakeChatServer;
using test::HttpReply;
using test::HttpRequest;
using test::Wire;

constexpr const char* kKey = "sk-proj-TESTKEY0123456789abcdef";

template <class F> bool pumpUntil(F&& done, int ms = 20000)
{
    return test::pumpUntil(std::forward<F>(done), ms);
}

using test::pumpFor; // for waits whose point is that nothing more arrives meanwhile

// The executive producer's plan used by the whole builds: a kick (DRUM KIT), a bass, the
// chords as the CHORD PROGRESSION master, a lead as the second hero, a top loop and an ARP.
const char* kMasterReply = R"({"tempo": 122, "root": "A", "scale": "minor", "genre": "house", "genre_sheet": "house",
    "progression_id": "minor-axis", "richness": 1,
    "master": {"slot": 2, "anchor": "chord progression"}, "hero2": 3,
    "slots": [{"slot": 0, "instrument": "kick", "role": "DRUM KIT"}, {"slot": 1, "instrument": "bass", "role": "BASS"},
              {"slot": 2, "instrument": "chords", "role": "CHORDS", "intent": "the bed"},
              {"slot": 3, "instrument": "leads", "role": "MAIN MELODY"},
              {"slot": 4, "instrument": "top_loops", "role": "TOP LOOP"},
              {"slot": 5, "instrument": "keys_piano", "role": "ARP"}, null, null]})";

// The writer a request is for, by the role line its system prompt opens with.
std::string writerOf(const std::string& system)
{
    for (const auto& [role, name] : std::vector<std::pair<std::string, std::string>> {{"You are the DRUMMER", "drums"},
             {"You are the BASS PLAYER", "bass"}, {"You are the KEYS AND CHORDS PLAYER", "chords"},
             {"You are the TOPLINE PLAYER", "melody"}, {"You are the SOUND DESIGNER", "other"}})
        if (system.rfind(role, 0) == 0)
            return name;
    return "producer";
}

std::string writerReply(const std::string& writer)
{
    if (writer == "drums")
        return R"({"slots": [{"slot": 0, "grid": "x...x...x...x..."}, {"slot": 4, "mode": "groove", "style": "tight"}]})";
    if (writer == "bass")
        return R"({"slots": [{"slot": 1, "grid": "@1 . . . @5 . . . @1 . . . @5 . . ."}]})";
    if (writer == "chords")
        return R"({"slots": [{"slot": 2, "grid": "@ - - - - - - - @ - - - - - - -"}]})";
    return R"({"slots": [{"slot": 3, "grid": "@1 . @3 . @5 . @3 . @1 . @3 . @5 . @3 ."}]})";
}

// What the callbacks saw, in order.
struct Seen {
    std::vector<std::string> events;
    std::vector<AiProducer::SectionResult> sections;
    std::optional<AiProducer::Sheet> sheet;
    juce::String error;
    int done = 0;

    AiProducer::Callbacks callbacks()
    {
        AiProducer::Callbacks c;
        c.onSheet = [this](const AiProducer::Sheet& s) {
            events.push_back("sheet");
            sheet = s;
        };
        c.onSection = [this](const AiProducer::SectionResult& r) {
            events.push_back("section " + std::to_string(r.section) + " wave " + std::to_string(r.wave));
            sections.push_back(r);
        };
        c.onSong = [this](const AiProducer::SongResult& r) { events.push_back("song " + std::to_string(r.writer)); };
        c.onFills = [this](const AiProducer::FillsResult& r) { events.push_back("fills " + std::to_string(r.writer)); };
        c.onTrans = [this](const AiProducer::TransResult& r) { events.push_back("trans " + std::to_string(r.writer)); };
        c.onError = [this](juce::String e) {
            events.push_back("error");
            error = e;
        };
        c.onDone = [this] {
            events.push_back("done");
            ++done;
        };
        return c;
    }
};

struct ProducerThreadsTest : test::ChatServiceFixture {
    // What the callbacks saw outlives the producer, which may still post when it goes.
    std::vector<int> waits;
    Seen seen;
    std::unique_ptr<AiConfig> config = std::make_unique<AiConfig>();
    std::unique_ptr<AiProducer> producer = std::make_unique<AiProducer>();

    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        config->setKey(Provider::openai, kKey);
        producer->retryWaiter = [this](int ms) {
            waits.push_back(ms);
            return false;
        };
    }

    // Answers requests from a queue of replies; the last one repeats.
    void answerInTurn(std::vector<HttpReply> replies)
    {
        auto queue = std::make_shared<std::deque<HttpReply>>(replies.begin(), replies.end());
        auto lock = std::make_shared<std::mutex>();
        server.setHandler([queue, lock](const HttpRequest&) {
            std::lock_guard<std::mutex> l(*lock);
            HttpReply r = queue->front();
            if (queue->size() > 1)
                queue->pop_front();
            return r;
        });
    }

    // Answers the producer and every writer as the plan above has them.
    void answerTheBand()
    {
        server.setHandler(FakeChatServer::answering([](const HttpRequest& r) {
            const std::string writer = writerOf(r.systemPrompt());
            return writer == "producer" ? std::string(kMasterReply) : writerReply(writer);
        }));
    }

    bool startBuild(const juce::String& brief = "dark house with a chord riff", bool song = false)
    {
        AiProducer::Constraints constraints;
        constraints.song = song;
        return producer->start(
            brief, {}, *config, library::parseTarget(brief.toStdString()), constraints, {}, {}, seen.callbacks());
    }

    bool chatOnce(juce::String& reply, juce::String& error)
    {
        producer->provider = Provider::openai;
        producer->apiKey = kKey;
        producer->model = "gpt-4.1";
        return producer->chat("producer", "system", "user", reply, error);
    }
};

TEST(ProducerRetryRules, WaitsBetweenAttempts)
{
    struct Case {
        int status;
        int retryAfterMs;
        int attempt;
        std::optional<int> wait;
    };
    const Case cases[] = {{429, 1000, 1, 2000}, {429, 30000, 1, 20000}, {429, 7000, 2, 7000}, {429, 0, 1, 4000},
        {429, 5000, 3, std::nullopt}, {500, 0, 1, 700}, {500, 0, 2, std::nullopt}, {0, 0, 1, 700}};
    for (const Case& c : cases) {
        CallOutcome o;
        o.status = c.status;
        o.retryAfterMs = c.retryAfterMs;
        EXPECT_EQ(AiProducer::retryWaitMs(o, c.attempt), c.wait) << c.status << " " << c.attempt;
    }
    for (bool CallOutcome::*flag :
        {&CallOutcome::badKey, &CallOutcome::noCredit, &CallOutcome::tooSlow, &CallOutcome::cancelled}) {
        CallOutcome o;
        o.status = 429;
        o.*flag = true;
        EXPECT_FALSE(AiProducer::retryWaitMs(o, 1));
    }
}

TEST_F(ProducerThreadsTest, ChatRetriesThroughTheService)
{
    const auto ok = FakeChatServer::success(Wire::openai, "fine");
    const auto limited = [](const char* after) { return FakeChatServer::rateLimited(Wire::openai, after); };
    const auto failed = FakeChatServer::error(Wire::openai, 500, "boom");
    struct Case {
        const char* name;
        std::vector<HttpReply> replies;
        bool answered;
        std::vector<int> waits;
        std::size_t requests;
    };
    const std::vector<Case> cases {
        {"retry-after 1 s", {limited("1"), ok}, true, {2000}, 2},
        {"retry-after 30 s", {limited("30"), ok}, true, {20000}, 2},
        {"no retry-after", {FakeChatServer::error(Wire::openai, 429, "slow down"), ok}, true, {4000}, 2},
        {"three 429s", {limited("3")}, false, {3000, 3000}, 3},
        {"500 then 429", {failed, limited("2"), ok}, true, {700, 2000}, 3},
        {"429 then 500", {limited("2"), failed, ok}, false, {2000}, 2},
        {"500 twice", {failed, failed, ok}, false, {700}, 2},
        {"bad key", {FakeChatServer::error(Wire::openai, 401, "no", "invalid_api_key"), ok}, false, {}, 1},
        {"no credit", {FakeChatServer::error(Wire::openai, 429, "quota", "insufficient_quota"), ok}, false, {}, 1},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        waits.clear();
        answerInTurn(c.replies);
        juce::String reply;
        juce::String error;
        const int before = producer->callCount.load();
        EXPECT_EQ(chatOnce(reply, error), c.answered) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
        EXPECT_EQ(server.requestCount(), c.requests) << c.name;
        EXPECT_EQ(producer->callCount.load(), before + 1) << c.name;
        if (c.answered)
            EXPECT_EQ(reply, "fine") << c.name;
        else
            EXPECT_TRUE(error.startsWith("OpenAI")) << c.name << ": " << error;
    }
}

TEST_F(ProducerThreadsTest, AWholeBuildThroughTheService)
{
    answerTheBand();
    ASSERT_TRUE(startBuild());
    EXPECT_FALSE(startBuild()) << "one build at a time";
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    pumpFor(100);
    EXPECT_FALSE(producer->isRunning());
    EXPECT_EQ(seen.done, 1);
    EXPECT_TRUE(seen.error.isEmpty()) << seen.error;
    ASSERT_TRUE(seen.sheet);
    EXPECT_EQ(seen.events.front(), "sheet");
    EXPECT_EQ(seen.events.back(), "done");

    // The heroes' sections (chords, melody) write first; the drums, the bass and the ARP's
    // section after them, the ARP's without a call.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(producer->callCount.load(), 5);
    EXPECT_EQ(writerOf(requests[0].systemPrompt()), "producer");
    EXPECT_TRUE(requests[0].userPrompt().rfind("BRIEF: dark house with a chord riff\n\n", 0) == 0);
    std::vector<std::string> waveOne {writerOf(requests[1].systemPrompt()), writerOf(requests[2].systemPrompt())};
    std::sort(waveOne.begin(), waveOne.end());
    EXPECT_EQ(waveOne, (std::vector<std::string> {"chords", "melody"}));
    for (int i = 3; i < 5; ++i) {
        const std::string user = requests[static_cast<std::size_t>(i)].userPrompt();
        EXPECT_NE(user.find("ALREADY WRITTEN \xe2\x80\x94 THE MASTER'S PART."), std::string::npos);
        const std::size_t hero = user.find("slot 2: chords (the hero, ");
        ASSERT_NE(hero, std::string::npos) << user;
        EXPECT_EQ(user.at(user.find("): ", hero) + 3), '@') << "the chords writer's degrees";
        EXPECT_NE(user.find("THE MASTER \xe2\x80\x94 slot 2, a CHORD PROGRESSION: chords"), std::string::npos);
    }
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(requests[static_cast<std::size_t>(i)].userPrompt().find("ALREADY WRITTEN"), std::string::npos);

    // Five results: two in wave 1, three in wave 2 (the ARP's section posts an empty one).
    ASSERT_EQ(seen.sections.size(), 5u);
    int waveTwo = 0;
    for (const auto& r : seen.sections) {
        EXPECT_TRUE(r.error.isEmpty()) << r.error;
        waveTwo += r.wave == 2 ? 1 : 0;
        if (r.section == 0) {
            EXPECT_EQ(r.parts[0].notes.size(), 4u);
            EXPECT_TRUE(r.parts[4].notes.empty()) << "the top loop grooves";
        }
        if (r.section == 4)
            EXPECT_TRUE(r.mine[5]);
    }
    EXPECT_EQ(waveTwo, 3);

    // The landing: the library's progression spelled in A minor, the band groove from the swing.
    const AiProducer::Sheet& sheet = *seen.sheet;
    EXPECT_EQ(sheet.progressionSource.rfind("library ", 0), 0u) << sheet.progressionSource;
    EXPECT_FALSE(sheet.progression.empty());
    EXPECT_EQ(sheet.grooveReason, "the sheet's swing " + std::to_string(sheet.swing));
    ASSERT_TRUE(sheet.bandGroove);
    EXPECT_NE(sheet.seed, 0);
    EXPECT_FALSE(producer->noteOdds.isEmpty());
    EXPECT_FALSE(producer->writtenParts[2].notes.empty());
}

TEST_F(ProducerThreadsTest, FailuresAreReportedOnceThenDone)
{
    answerInTurn({FakeChatServer::error(Wire::openai, 500, "their end")});
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"error", "done"}));
    EXPECT_TRUE(seen.error.startsWith("OpenAI had a problem at their end")) << seen.error;
    EXPECT_EQ(server.requestCount(), 2u) << "one more attempt after 700 ms";
    EXPECT_EQ(waits, (std::vector<int> {700}));
    EXPECT_FALSE(producer->isRunning());

    seen = {};
    answerInTurn({FakeChatServer::success(Wire::openai, "[1, 2, 3]")});
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    EXPECT_EQ(seen.error, "OpenAI: a reply came back in a shape this build could not read.");
    EXPECT_EQ(seen.events, (std::vector<std::string> {"error", "done"}));
}

TEST_F(ProducerThreadsTest, HostileRepliesReadAsUnreadable)
{
    // Nesting far past the reader's guard, sent as the model's text through the service.
    const std::string brackets(100000, '[');
    answerInTurn({FakeChatServer::success(Wire::openai, R"({"tempo": 120, "slots": )" + brackets)});
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    EXPECT_EQ(seen.error, "OpenAI: a reply came back in a shape this build could not read.");
    EXPECT_EQ(seen.events, (std::vector<std::string> {"error", "done"}));

    // The sheet is read; every writer answers with a reply nested past the guard.
    seen = {};
    const std::string nested
        = R"({"slots": [{"slot": 1, "grid": "0", "x": )" + std::string(300, '[') + std::string(300, ']') + "}]}";
    server.setHandler(FakeChatServer::answering([nested](const HttpRequest& r) {
        return writerOf(r.systemPrompt()) == "producer" ? std::string(kMasterReply) : nested;
    }));
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    EXPECT_TRUE(seen.error.isEmpty()) << seen.error;
    ASSERT_FALSE(seen.sections.empty());
    for (const auto& r : seen.sections)
        if (producer->sectionWrites(r.section))
            EXPECT_EQ(r.error, "a reply came back in a shape this build could not read") << r.section;
    EXPECT_EQ(seen.events.back(), "done");
}

TEST_F(ProducerThreadsTest, CancellingEndsTheCallInFlightAndPostsNothing)
{
    server.setHandler([](const HttpRequest&) { return FakeChatServer::silent(); });
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(server.waitForRequests(1));
    producer->cancel();
    ASSERT_TRUE(pumpUntil([this] { return !producer->isRunning(); }));
    pumpFor(300);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(waits.empty()) << "a cancelled call is not tried again";

    // The next build runs: the token was raised again for it.
    answerTheBand();
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    EXPECT_TRUE(seen.error.isEmpty()) << seen.error;
    EXPECT_EQ(seen.events.front(), "sheet");
}

TEST_F(ProducerThreadsTest, DestroyedWhileTheServiceIsSilent)
{
    server.setHandler([](const HttpRequest&) { return FakeChatServer::silent(); });
    ASSERT_TRUE(startBuild());
    ASSERT_TRUE(server.waitForRequests(1));
    const auto begun = juce::Time::getMillisecondCounterHiRes();
    producer.reset();
    // The call is cancelled, not waited out (the service would keep it for 240 s).
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - begun, 60000.0);
    pumpFor(200);
    EXPECT_TRUE(seen.events.empty());
}

TEST_F(ProducerThreadsTest, DestroyedWhileWritersWait)
{
    server.setHandler([](const HttpRequest& r) {
        return writerOf(r.systemPrompt()) == "producer" ? FakeChatServer::success(Wire::openai, kMasterReply)
                                                        : FakeChatServer::silent();
    });
    ASSERT_TRUE(startBuild());
    // The master call and wave 1's two writers (the landing runs on this, the message thread).
    ASSERT_TRUE(pumpUntil([this] { return server.requestCount() >= 3; }));
    producer.reset();
    // The writers' calls end cancelled: they post no result, and the last one to count down
    // posts onDone.
    EXPECT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    pumpFor(300);
    EXPECT_EQ(seen.events, (std::vector<std::string> {"sheet", "done"}));
}

TEST_F(ProducerThreadsTest, ANewBuildFromTheLastBuildsCallbacks)
{
    // The override answers nothing the first time: the failure's onDone starts the next build
    // while the first build's thread may still be returning.
    int calls = 0;
    producer->chatOverride = [&calls](const juce::String& label, const juce::String&, const juce::String&,
                                 juce::String& reply, juce::String&) {
        ++calls;
        if (calls == 1)
            return false;
        reply = label == "producer" ? juce::String(kMasterReply) : juce::String(writerReply("drums"));
        return true;
    };
    bool restarted = false;
    int doneCount = 0;
    AiProducer::Callbacks second;
    second.onDone = [&doneCount] { ++doneCount; };
    AiProducer::Callbacks first;
    first.onDone = [&] {
        AiProducer::Constraints c;
        c.song = false;
        restarted = producer->start("again", {}, *config, {}, c, {}, {}, second);
    };
    AiProducer::Constraints c;
    c.song = false;
    ASSERT_TRUE(producer->start("first", {}, *config, library::parseTarget("house"), c, {}, {}, first));
    ASSERT_TRUE(pumpUntil([&] { return doneCount > 0; }));
    EXPECT_TRUE(restarted);
    EXPECT_FALSE(producer->apiKey.isNotEmpty()) << "the override's build loads no key";
}

TEST_F(ProducerThreadsTest, WavePlans)
{
    // The override records each call's label and user prompt.
    struct Call {
        juce::String label;
        juce::String user;
    };
    auto calls = std::make_shared<std::vector<Call>>();
    auto lock = std::make_shared<std::mutex>();
    auto master = std::make_shared<std::string>();
    producer->chatOverride = [calls, lock, master](const juce::String& label, const juce::String&,
                                 const juce::String& user, juce::String& reply, juce::String&) {
        {
            std::lock_guard<std::mutex> l(*lock);
            calls->push_back({label, user});
        }
        reply = label == "producer"         ? juce::String::fromUTF8(master->c_str())
            : label.endsWith("transitions") ? juce::String(R"({"transitions": [{"section": "verse", "name": "lift",
                                                  "slots": [{"slot": 0, "grid": "x...x...x...xxxx"}]}]})")
                                            : juce::String(R"({"slots": []})");
        return true;
    };
    // A library with one heard mono lead loop, so that a MONO LOOP master can stand; the brief
    // asks for its own band, so the band check adds nobody.
    library::TagStore store;
    library::SampleTags loop;
    loop.path = "/lib/lead loop.wav";
    loop.instrument.set(14, 0.9f, library::Source::Folder);
    loop.kind.set(library::Kind::Loop, 0.9f, library::Source::Folder);
    loop.voicing.set(library::Voicing::Mono, 0.9f, library::Source::Audio);
    store.merge(std::vector<library::SampleTags> {loop});
    const auto build = [&](const std::string& slots, AiProducer::Constraints c) {
        *master = R"({"tempo": 120, "band": {"brief_asks": "my own band"}, )" + slots + "}";
        calls->clear();
        seen = {};
        EXPECT_TRUE(producer->start("my own band, please", store, *config, {}, c, {}, {}, seen.callbacks()));
        EXPECT_TRUE(pumpUntil([this] { return seen.done > 0; }));
        pumpFor(50);
        std::vector<std::string> labels;
        std::lock_guard<std::mutex> l(*lock);
        for (const Call& call : *calls)
            labels.push_back(call.label.toStdString());
        std::sort(labels.begin() + 1, labels.end());
        return labels;
    };
    AiProducer::Constraints loopOnly;
    loopOnly.song = false;

    // A section whose strips are all FX writes nothing: no call, and its empty result is posted.
    auto labels = build(R"("slots": [{"instrument": "fx", "role": "FX"}])", loopOnly);
    EXPECT_EQ(labels, (std::vector<std::string> {"producer"}));
    EXPECT_EQ(seen.events, (std::vector<std::string> {"sheet", "section 4 wave 1", "done"}));

    // A loop master with a second hero: everything in wave 1.
    labels = build(R"("master": {"slot": 1, "anchor": "mono loop"}, "hero2": 2,
        "slots": [{"instrument": "kick"}, {"instrument": "leads"}, {"instrument": "chords"}])",
        loopOnly);
    EXPECT_EQ(labels,
        (std::vector<std::string> {"producer", "writer:chords wave 1", "writer:drums wave 1", "writer:melody wave 1"}));
    ASSERT_TRUE(seen.sheet);
    EXPECT_EQ(seen.sheet->anchor, library::Anchor::monoLoop);

    // Master and second hero in one section: one call in wave 1, the rest in wave 2.
    labels = build(R"("master": {"slot": 1, "anchor": "main melody"}, "hero2": 2,
        "slots": [{"instrument": "kick"}, {"instrument": "leads"}, {"instrument": "vocals"}])",
        loopOnly);
    EXPECT_EQ(labels, (std::vector<std::string> {"producer", "writer:drums wave 2", "writer:melody wave 1"}));

    // A song of one section with fills asked: the fills call only, by the writer of the fill
    // band's lowest strip when no drums strip plays fills.
    const std::string band = R"("slots": [{"instrument": "kick"}, {"instrument": "bass"}, {"instrument": "leads"}])";
    AiProducer::Constraints song;
    song.songAsk = {};
    song.songAsk.types[3] = true;
    labels = build(R"("song": {"sections": [{"type": "chorus"}], "fill_band": [2]}, )" + band, song);
    EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "fills 3"), 1);
    EXPECT_EQ(std::count_if(seen.events.begin(), seen.events.end(),
                  [](const std::string& e) { return e.rfind("song", 0) == 0 || e.rfind("trans", 0) == 0; }),
        0);
    EXPECT_EQ(seen.events.back(), "done");

    // Two sections: an arranger call per writing section, then fills and transitions, both by
    // the drums writer when a drums strip plays fills; fills of 9 ask for 6.
    song.songAsk.types[1] = true;
    song.fills = 9;
    labels
        = build(R"("song": {"sections": [{"type": "verse"}, {"type": "chorus"}], "fill_band": [0, 2]}, )" + band, song);
    for (const char* e : {"song 0", "song 1", "song 3", "fills 0", "trans 0"})
        EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), e), 1) << e;
    EXPECT_EQ(producer->fillCount, 6);
    EXPECT_EQ(seen.done, 1);

    // A fill band that names no strip: the fill section's strips play; fills of 0 ask for 1.
    song.songAsk.types[1] = false;
    song.fills = 0;
    labels = build(R"("song": {"sections": [{"type": "chorus"}]}, )" + band, song);
    EXPECT_EQ(producer->fillCount, 1);
    EXPECT_EQ(producer->fillBand, (std::array<bool, 8> {true, false, false, false, false, false, false, false}));
}

TEST_F(ProducerThreadsTest, CancellingDuringWaveOne)
{
    auto release = std::make_shared<juce::WaitableEvent>(true);
    producer->chatOverride = [release](const juce::String& label, const juce::String&, const juce::String&,
                                 juce::String& reply, juce::String&) {
        if (label == "producer") {
            reply = kMasterReply;
            return true;
        }
        release->wait(20000);
        return false;
    };
    int sheets = 0;
    int done = 0;
    int sections = 0;
    AiProducer::Callbacks c;
    c.onSheet = [&sheets](const AiProducer::Sheet&) { ++sheets; };
    c.onSection = [&sections](const AiProducer::SectionResult&) { ++sections; };
    c.onDone = [&done] { ++done; };
    AiProducer::Constraints constraints;
    constraints.song = false;
    ASSERT_TRUE(producer->start("b", {}, *config, {}, constraints, {}, {}, c));
    ASSERT_TRUE(pumpUntil([&] { return sheets > 0; }));
    producer->cancel();
    release->signal();
    ASSERT_TRUE(pumpUntil([&] { return done > 0; }));
    pumpFor(200);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(sections, 0) << "calls that find the build cancelled post nothing";
    EXPECT_EQ(producer->callCount.load(), 3) << "no wave 2";
}

TEST_F(ProducerThreadsTest, ALandingFoundCancelledOnlySaysDone)
{
    producer->sheet.progression_id = "untouched";
    producer->running = true;
    producer->cancelled = true;
    producer->callbacks = seen.callbacks();
    producer->finishOnMessageThread();
    EXPECT_EQ(seen.events, (std::vector<std::string> {"done"}));
    EXPECT_FALSE(producer->isRunning());
    EXPECT_EQ(producer->sheet.progression_id, "untouched");
}

TEST_F(ProducerThreadsTest, ALoopMastersCrateAndHearing)
{
    AiProducer& p = *producer;
    library::SampleTags loop;
    loop.path = "/lib/keys loop.wav";
    loop.instrument.set(13, 0.9f, library::Source::Folder);
    loop.kind.set(library::Kind::Loop, 0.9f, library::Source::Folder);
    loop.voicing.set(library::Voicing::Poly, 0.9f, library::Source::Audio);
    loop.root.set("A", 0.8f, library::Source::Filename);
    loop.scale.set("minor", 0.8f, library::Source::Filename);
    loop.bpm.set(120, 0.8f, library::Source::Filename);
    p.heardLoopRows = {loop};
    // Two bars of A minor then F major, as the loop plays them.
    harmony::Hearing hearing;
    hearing.tonal = true;
    hearing.voicing = 2;
    hearing.length = 4.0;
    for (const int pitch : {57, 60, 64})
        hearing.notes.push_back({0.0, 2.0, pitch, 0.8f});
    for (const int pitch : {53, 57, 60})
        hearing.notes.push_back({2.0, 2.0, pitch, 0.8f});
    std::vector<std::string> asked;
    p.hearingLookup = [&](const std::string& path) {
        asked.push_back(path);
        return std::optional<harmony::Hearing>(hearing);
    };
    p.chatOverride
        = [](const juce::String&, const juce::String&, const juce::String&, juce::String& reply, juce::String&) {
              reply = R"({"slots": []})";
              return true;
          };
    AiProducer::Sheet& sheet = p.sheet;
    sheet.recipe.target.root = "A";
    sheet.recipe.slots[2].instrument = 13;
    sheet.recipe.slots[2].masterCrate = true;
    sheet.recipe.slots[2].heardPoly = true;
    sheet.role[2] = band::Role::chords;
    sheet.sectionOf[2] = 2;
    sheet.master = 2;
    sheet.anchor = library::Anchor::polyLoop;
    p.running = true;
    p.callbacks = seen.callbacks();
    p.finishOnMessageThread();
    EXPECT_EQ(asked, (std::vector<std::string> {loop.path}));
    EXPECT_TRUE(p.masterBlock.contains("Its key: A minor. The track will be in its key.\n")) << p.masterBlock;
    EXPECT_TRUE(p.masterBlock.contains("THE CHORDS it plays, in beats: Am")) << p.masterBlock;
    ASSERT_TRUE(pumpUntil([this] { return seen.done > 0; }));
    // The loop master's own section still gets its writer (for its style words), in wave 1.
    EXPECT_EQ(seen.events, (std::vector<std::string> {"sheet", "section 2 wave 1", "done"}));
}

TEST_F(ProducerThreadsTest, SettlingTheProgression)
{
    AiProducer& p = *producer;
    harmony::Candidate minorAxis;
    minorAxis.id = "minor-axis";
    harmony::Candidate popAxis;
    popAxis.id = "pop-axis";
    p.candidates = {popAxis, minorAxis};
    p.sheet.recipe.target.root = "C";
    p.sheet.recipe.target.scale = "major";

    // A minor progression over C major: spelled in A minor, every root moved back to C.
    p.sheet.progression_id = "minor-axis";
    p.settleProgression();
    ASSERT_FALSE(p.sheet.progression.empty());
    EXPECT_EQ(p.sheet.progression[0].root, 9);
    EXPECT_EQ(p.sheet.progressionSource, "library minor-axis (on the relative minor)");
    EXPECT_FALSE(p.sheet.toneFits.empty());
    EXPECT_FALSE(p.noteOdds.isEmpty());

    // An id the prompt did not show: the first candidate.
    p.sheet = {};
    p.sheet.recipe.target.root = "C";
    p.sheet.recipe.target.scale = "major";
    p.sheet.progression_id = "made-up";
    p.settleProgression();
    EXPECT_EQ(p.sheet.progressionSource, "library pop-axis (the reply's id was not one shown: the first candidate)");
    EXPECT_EQ(p.sheet.progression_id, "pop-axis");

    // Chords the brief spelled stay, with no tone fits.
    p.sheet = {};
    p.sheet.recipe.target.root = "C";
    p.sheet.progression = {{0, "m", 4, -1}};
    p.sheet.chordsFromBrief = true;
    p.sheet.progression_from_brief = "Cm";
    p.sheet.toneFits.resize(1);
    p.settleProgression();
    EXPECT_EQ(p.sheet.progressionSource, "the brief (\"Cm\")");
    EXPECT_TRUE(p.sheet.toneFits.empty());
    EXPECT_EQ(p.sheet.progression.size(), 1u);

    // Drums only: nothing.
    p.sheet = {};
    p.sheet.recipe.target.root = "C";
    p.settleProgression();
    EXPECT_TRUE(p.sheet.progression.empty());
    EXPECT_TRUE(p.sheet.progressionSource.empty());
    EXPECT_TRUE(p.noteOdds.isEmpty());

    // Chords of the reply's own, nothing shown: the reply's.
    p.candidates.clear();
    p.sheet.progression = {{0, "m", 4, -1}};
    p.settleProgression();
    EXPECT_EQ(p.sheet.progressionSource, "the reply (the library could not spell one)");
}

TEST_F(ProducerThreadsTest, SettlingPicksAndTheBandGroove)
{
    AiProducer& p = *producer;
    library::SampleTags top;
    top.path = "/lib/Top Loop 01.wav";
    top.instrument.set(8, 0.9f, library::Source::Folder);
    top.kind.set(library::Kind::Loop, 0.9f, library::Source::Folder);
    p.grooveRows = {top};
    p.sheet.recipe.slots[2].instrument = 8;
    p.sheet.role[2] = band::Role::topLoop;
    p.sheet.kept[2] = true; // a kept top loop is passed over
    p.sheet.recipe.slots[3].instrument = 8;
    p.sheet.role[3] = band::Role::topLoop;
    p.sheet.engine[3] = AiProducer::kSynth; // so is one on the synth
    p.sheet.recipe.slots[5].instrument = 8;
    p.sheet.role[5] = band::Role::topLoop;
    p.sheet.pick[5] = "T1";
    p.sheet.recipe.slots[6].instrument = 14;
    p.shownPicks = {{"T1", top.path, 8, -1, true, false}, {"L1", "/lib/poly.wav", 14, 1, true, false}};
    AiProducer::LeaderPlan option;
    option.anchor = library::Anchor::monoLoop;
    option.slot = 6;
    option.pick = "L1";
    p.sheet.options = {option};
    p.sheet.swing = 57;

    p.settlePicks();
    EXPECT_EQ(p.sheet.pickPath[5], top.path);
    EXPECT_TRUE(p.sheet.options[0].pickPath.empty()) << "a MONO LOOP option gets no poly loop";

    p.settleGroove();
    EXPECT_EQ(p.sheet.grooveReason, "the sheet's swing 57") << "no groove lookup";
    groove::Groove measured;
    measured.confidence = 0.9;
    p.grooveLookup = [&](const std::string& path) {
        return path == top.path ? std::optional<groove::Groove>(measured) : std::nullopt;
    };
    p.settleGroove();
    EXPECT_EQ(p.sheet.grooveReason, "the top loop (Top Loop 01.wav, sure 0.90)");
    measured.confidence = 0.79;
    p.settleGroove();
    EXPECT_EQ(p.sheet.grooveReason, "the sheet's swing 57 (the top loop's groove is not sure enough: 0.79)");
}

} // namespace
} // namespace jorv::ui
