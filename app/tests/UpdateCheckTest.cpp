/*
 * Tests the update check from the bottom up: the environment switches, version comparison, feed
 * parsing, the controller that runs a check, and the HTTP client that fetches the feed. A check
 * goes from an address to a fetch, then to update::evaluate, which turns the text into an Outcome,
 * and then through a delivery step to the presenter. The controller tests replace fetch, runner
 * and delivery with functions that run inline or are held back, so order and lifetime can be
 * tested without threads. The fetch tests use a real server on the loopback interface with short
 * deadlines, and the last test joins both halves. Environment variables are process-wide, so every
 * change to one is undone by a scoped object.
 */
#include "app/UpdateCheck.h"
#include "app/tests/TestHome.h"
#include "tests/support/FakeChatServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace jorv::ui;
using update::Outcome;

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    // A null `value` unsets the variable while "" sets it to an empty string; the tests below
    // depend on the two being different.
    ScopedEnv(const char* name, const char* value)
        : key(name)
    {
        // The old value is copied before the variable changes, because the pointer from getenv may
        // no longer hold it after setenv.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An optional keeps "was not set" apart from "was empty", so each is restored as it was.
        // Nested objects for the same variable unwind in reverse order, which brings back the
        // outermost value last.
        if (previous)
            setenv(key.c_str(), previous->c_str(), 1);
        else
            unsetenv(key.c_str());
    }

private:
    std::string key;
    std::optional<std::string> previous;
};

// Builds a feed with one item per version and link pair, in the order given; an empty list gives a
// valid channel with no items. The version stands only in the enclosure's prefixed attribute, so
// parsing must find it there. Values are inserted without escaping, so they must not contain XML's
// special characters.
juce::String feedWith(std::initializer_list<std::pair<const char*, const char*>> items)
{
    juce::String text = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:up="http://example.org/xml-namespaces/update"><channel><title>Jorv Studio</title>)";
    for (const auto& [version, link] : items)
        text << "<item><title>Version " << version << "</title><link>" << link
             << "</link><enclosure url=\"https://example.org/jorv.tar.gz\" up:version=\"" << version << "\"/></item>";
    return text + "</channel></rss>";
}

// Three states are told apart: unset gives no address, empty gives an address that is empty, and
// anything else is returned as it stands. The controller relies on this to let an empty variable
// override the bundled feed.
TEST(UpdateDelegate, AnswersTheEnvironmentsFeedAddressEvenWhenEmpty)
{
    {
        ScopedEnv env("JORV_APPCAST_URL", nullptr);
        EXPECT_FALSE(JorvUpdaterDelegate().feedAddress().has_value());
    }
    {
        ScopedEnv env("JORV_APPCAST_URL", "");
        ASSERT_TRUE(JorvUpdaterDelegate().feedAddress().has_value());
        EXPECT_TRUE(JorvUpdaterDelegate().feedAddress()->isEmpty());
    }
    ScopedEnv env("JORV_APPCAST_URL", "https://feeds.example.org/a.xml");
    EXPECT_EQ(*JorvUpdaterDelegate().feedAddress(), "https://feeds.example.org/a.xml");
}

TEST(UpdateDelegate, LaunchCheckOnlyWhenAsked)
{
    {
        ScopedEnv env("JORV_CHECK_UPDATES", nullptr);
        EXPECT_FALSE(checkAtLaunchWanted());
    }
    ScopedEnv env("JORV_CHECK_UPDATES", "");
    // Being set is enough: an empty value already counts as asking for the check.
    EXPECT_TRUE(checkAtLaunchWanted());
}

TEST(UpdateVersions, CompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Parts compare as numbers, so 0.10.0 is above 0.9.9 although it sorts lower as text. Missing
    // parts count as zero, which makes "1.0" equal to "1" and an empty version equal to "0", and
    // text without numbers ranks below 0.0.1.
    const Case cases[] = {
        {"0.2.0", "0.2.0", 0},
        {"1.0", "1", 0},
        {"0.10.0", "0.9.9", 1},
        {"0.2.1", "0.2.0", 1},
        {"0.2", "0.2.1", -1},
        {"2", "10", -1},
        {"", "0", 0},
        {"junk", "0.0.1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.a) + " vs " + c.b);
        const int got = update::compareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so that only its sign is tested and not its size.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
}

TEST(UpdateFeed, FindsTheNewestReleaseAndComparesItWithOurs)
{
    struct Case {
        juce::String feed;
        Outcome::Kind kind;
        const char* version;
    };
    // Each feed is judged against 0.2.0. In the second one the newest release comes last and wins
    // only by number, so neither position nor text order may decide. When up to date, the outcome
    // still names the feed's newest version, even 0.1.5, which is older than ours.
    const Case cases[] = {
        {feedWith({{"0.3.0", "https://example.org/0.3"}, {"0.2.0", "https://example.org/0.2"}}), Outcome::kUpdateFound,
            "0.3.0"},
        {feedWith({{"0.1.0", "https://example.org/0.1"}, {"0.10.0", "https://example.org/0.10"}}),
            Outcome::kUpdateFound, "0.10.0"},
        {feedWith({{"0.2.0", "https://example.org/0.2"}}), Outcome::kUpToDate, "0.2.0"},
        {feedWith({{"0.1.5", "https://example.org/old"}}), Outcome::kUpToDate, "0.1.5"},
        {feedWith({}), Outcome::kFailed, ""},
        {"<html>not a feed", Outcome::kFailed, ""},
        {"", Outcome::kFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        const auto outcome = update::evaluate(c.feed, "0.2.0");
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.release.version, juce::String(c.version));
        // A failure carries no version, so the error text is all there is to show and must not be
        // empty.
        if (c.kind == Outcome::kFailed)
            EXPECT_TRUE(outcome.error.isNotEmpty());
    }
}

TEST(UpdateFeed, OffersOnlyWebLinksAndFallsBackToTheEnclosure)
{
    const juce::String text = R"(<rss><channel>
        <item><title>A</title><link>javascript:alert(1)</link><enclosure url="file:///etc/passwd" version="9.0"/></item>
        <item><title>B</title><enclosure url="https://example.org/b" version="0.5"/></item>
        <item><title>C</title><link>https://example.org/c</link></item>
        <item><title>D</title><sparkle:shortVersionString>0.6</sparkle:shortVersionString><version>600</version>
              <link>http://example.org/d</link></item>
    </channel></rss>)";
    // Only B and D survive. A has a version, but neither of its addresses is a web link; C has a
    // link but no version. B has no link element and takes the enclosure's address.
    const auto releases = update::parseFeed(text);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].title, "B");
    EXPECT_EQ(releases[0].link, "https://example.org/b");
    EXPECT_EQ(releases[1].version, "0.6"); // the display version wins
    EXPECT_EQ(releases[1].link, "http://example.org/d");

    EXPECT_TRUE(update::isSecureFeed("https://feeds.example.org/x.xml"));
    for (const char* bad : {"http://feeds.example.org/x.xml", "", "file:///tmp/feed.xml", "https://", "ftp://a.b/c"})
        EXPECT_FALSE(update::isSecureFeed(bad)) << bad;
}

// Feeds that hung or read past their end in the framework's XML parser, and other hostile
// ones: each lists nothing (or what it validly holds) and comes back at once.
TEST(UpdateFeed, HostileFeedsListNothingAndReturn)
{
    const juce::String deep
        = juce::String::repeatedString("<x>", 200000) + juce::String::repeatedString("</x>", 200000);
    // Each level repeats the one before ten times: `a` is 10 characters, `b` would be 100 and `c`
    // 1000. More levels would grow the text tenfold each, which is why references are kept as
    // written.
    const juce::String bomb = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa">
        <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>
        <rss><channel><item><title>&c;</title><link>https://example.org/&c;</link><version>&c;</version></item>
        </channel></rss>)";
    // Most of these break off in the middle of a construct, where a parser may look for an end
    // that never comes. The item with both a version and a link is complete, but its enclosing
    // element is never closed, so it is not offered either.
    for (const juce::String& text : {juce::String("<a><?"
                                                  "?>b"),
             juce::String("<a>&#X"), juce::String("<a>&#x"), juce::String("<a b='&#"), juce::String("<!--"),
             juce::String("<![CDATA["), juce::String("<?"),
             juce::String("<a><item><version>1</version><link>https://e.org</link></item>"), deep}) {
        // Cuts the trace short, as the nested input is over a million characters long.
        SCOPED_TRACE(text.substring(0, 80));
        EXPECT_TRUE(update::parseFeed(text).empty());
        EXPECT_EQ(update::evaluate(text, "0.2.0").kind, Outcome::kFailed);
    }

    // Entities of a document type are not expanded: the text stays as short as it was sent.
    const auto unexpanded = update::parseFeed(bomb);
    ASSERT_EQ(unexpanded.size(), 1u);
    EXPECT_EQ(unexpanded[0].title, "&c;");

    // Character references that spell no character leave the rest of the item readable.
    const auto odd = update::parseFeed(R"(<rss><channel><item><title>&#xD800;&#x110000;&#0;&#xFFFFFFFFF;x</title>
        <version>1.0</version><link>https://example.org/odd</link></item></channel></rss>)");
    // The references name a lone surrogate, a value past the end of Unicode, zero, and a number
    // too large for 32 bits. What the title becomes is left open; only the version and link have
    // to come through.
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].version, "1.0");
    EXPECT_EQ(odd[0].link, "https://example.org/odd");

    // The cap: a feed of more than 1 MB lists nothing, one just within it is read.
    const juce::String item = feedWith({{"0.3.0", "https://example.org/0.3"}});
    // The 7 is the length of the comment's own marks, four characters to open and three to close.
    // With `room` spaces the whole text is exactly 1048576 bytes and is read; one more space puts
    // it over the cap.
    const int room = (1 << 20) - static_cast<int>(item.getNumBytesAsUTF8()) - 7;
    EXPECT_EQ(update::parseFeed(item + "<!--" + juce::String::repeatedString(" ", room) + "-->").size(), 1u);
    EXPECT_TRUE(update::parseFeed(item + "<!--" + juce::String::repeatedString(" ", room + 1) + "-->").empty());
}

// A controller whose fetch answers from a text and whose runners run at once.
class UpdateControllerTest : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;
    // Unset for every test of the fixture, so a value in the developer's own environment cannot
    // replace the bundled address.
    ScopedEnv feedEnv {"JORV_APPCAST_URL", nullptr};
    // The fetch function reads this and `fetchOk` at the time of each check, so a test can change
    // them between two checks of the same controller.
    juce::String feedText;
    bool fetchOk = true;
    std::vector<juce::String> fetched;
    std::vector<std::pair<Outcome, bool>> shown;
    // Deliveries held back when make() is given `deferDelivery`; the test decides when they run,
    // if at all.
    std::vector<std::function<void()>> deferred;

    // The fetch and the runner work inline, so checkForUpdates returns with the fetch done and,
    // unless delivery is deferred, with the outcome already in `shown`. The functions capture the
    // fixture, so the controller must not outlive it.
    std::unique_ptr<UpdateController> make(const juce::String& bundled, bool deferDelivery = false)
    {
        return std::make_unique<UpdateController>(
            bundled,
            [this](const juce::String& address, const std::atomic<bool>&, juce::String& text, juce::String& error) {
                fetched.push_back(address);
                // The text is filled in even when the fetch fails. A check that ignored the return
                // value would then find a readable feed and report the wrong outcome.
                text = feedText;
                error = fetchOk ? "" : "could not reach the update feed";
                return fetchOk;
            },
            [this](const Outcome& o, bool userAsked) { shown.emplace_back(o, userAsked); },
            [](std::function<void()> job) { job(); },
            [this, deferDelivery](std::function<void()> job) {
                if (deferDelivery)
                    deferred.push_back(std::move(job));
                else
                    job();
            });
    }
};

// The fixed feeds assume that the running version is at least 0.2.0 and below 9.0.0. The third
// check still has the 0.2.0 feed as its text, so its failure comes from the fetch alone.
TEST_F(UpdateControllerTest, UserChecksShowEveryOutcome)
{
    auto c = make("https://bundled.example.org/feed.xml");
    feedText = feedWith({{"9.0.0", "https://example.org/9"}});
    c->checkForUpdates();
    feedText = feedWith({{"0.2.0", "https://example.org/0.2"}});
    c->checkForUpdates();
    fetchOk = false;
    c->checkForUpdates();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first.kind, Outcome::kUpdateFound);
    EXPECT_EQ(shown[0].first.release.link, "https://example.org/9");
    EXPECT_EQ(shown[1].first.kind, Outcome::kUpToDate);
    EXPECT_EQ(shown[2].first.kind, Outcome::kFailed);
    EXPECT_TRUE(shown[2].second);
    EXPECT_EQ(fetched.front(), "https://bundled.example.org/feed.xml");
}

TEST_F(UpdateControllerTest, AFeedThatHungTheOldParserFailsAndLaterChecksRun)
{
    auto c = make("https://bundled.example.org/feed.xml");
    feedText = "<a><?"
               "?>b"; // split so that no trigraph is seen
    c->checkForUpdates();
    // A failed parse must also end the check. If it stayed marked as running, the second call
    // would be dropped, as OneCheckAtATimeAndNothingAfterTheControllerIsGone shows.
    EXPECT_FALSE(c->checking());
    feedText = feedWith({{"9.0.0", "https://example.org/9"}});
    c->checkForUpdates();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first.kind, Outcome::kFailed);
    EXPECT_EQ(shown[1].first.kind, Outcome::kUpdateFound);
}

TEST_F(UpdateControllerTest, ScheduledChecksAreMarkedQuiet)
{
    auto c = make("https://bundled.example.org/feed.xml");
    fetchOk = false;
    c->checkQuietly();
    fetchOk = true;
    feedText = feedWith({{"0.2.0", "https://example.org/0.2"}});
    c->checkQuietly();
    feedText = feedWith({{"1.0.0", "https://example.org/1"}});
    c->checkQuietly();
    // The presenter decides what to show; the controller hands it each outcome marked quiet.
    ASSERT_EQ(shown.size(), 3u);
    // The flag is false for a failed fetch, a feed with nothing new and a newer release alike, so
    // the presenter can tell them from checks the user asked for.
    for (const auto& s : shown)
        EXPECT_FALSE(s.second);
}

TEST_F(UpdateControllerTest, TheEnvironmentOverridesTheBundledFeed)
{
    // Overlays the fixture's unset variable and is undone before it. Empty is an address of its
    // own here: the bundled one is not used, and the fetch is still called.
    ScopedEnv env("JORV_APPCAST_URL", "");
    auto c = make("https://bundled.example.org/feed.xml");
    EXPECT_EQ(c->currentFeed(), std::optional<juce::String>(juce::String()));
    c->checkForUpdates();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(fetched[0].isEmpty()); // used as given: the HTTPS client refuses it
}

TEST_F(UpdateControllerTest, NoFeedAtAllIsReportedOnlyToTheUser)
{
    // An empty bundled address with the variable unset means there is no feed, unlike the empty
    // variable in the test above. Nothing is fetched; a quiet check ends without a word, and only
    // the user's own check produces a failure.
    auto c = make("");
    c->checkQuietly();
    EXPECT_TRUE(shown.empty());
    c->checkForUpdates();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first.kind, Outcome::kFailed);
    EXPECT_TRUE(fetched.empty());
}

TEST_F(UpdateControllerTest, OneCheckAtATimeAndNothingAfterTheControllerIsGone)
{
    // With delivery held back, the first check has fetched but not finished, so checking() stays
    // true and the second call starts nothing.
    auto c = make("https://bundled.example.org/feed.xml", true);
    c->checkForUpdates();
    c->checkForUpdates();
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(c->checking());
    c.reset();
    // The held jobs run after the controller is destroyed. They must notice that without touching
    // it and show nothing.
    for (auto& job : deferred)
        job();
    EXPECT_TRUE(shown.empty());
}

// The HTTPS client against a feed server on the loopback interface (plain http, which only
// the tests' limits allow): a redirect is refused, not followed, whatever its status; a reply
// that trickles in ends at the deadline; a cancel flag ends a check at once; an announced reply
// beyond the cap is not read.
class UpdateFetchThreads : public ::testing::Test {
protected:
    using HttpReply = jorv::test::HttpReply;

    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        // /feed.xml always gives a good feed, and every other path gives whatever answerWith set
        // last. The lock is needed because the handler can read the answer while the test replaces
        // it.
        server.setHandler([this](const jorv::test::HttpRequest& r) {
            if (r.target == "/feed.xml")
                return xml(feedWith({{"9.0.0", "https://example.org/9"}}).toStdString());
            const std::lock_guard<std::mutex> hold(lock);
            return answer;
        });
    }

    static HttpReply xml(const std::string& body)
    {
        HttpReply r;
        r.headers = {{"Content-Type", "application/rss+xml"}};
        r.body = body;
        return r;
    }

    void answerWith(HttpReply reply)
    {
        const std::lock_guard<std::mutex> hold(lock);
        answer = std::move(reply);
    }

    juce::String at(const char* path) const { return juce::String(server.origin()) + path; }

    // Limits that allow plain http to a loopback host, which default limits refuse. The default
    // deadline is long, so that a busy machine does not fail tests that are not about time.
    static update::FetchLimits loopback(int deadlineMs = 20000)
    {
        update::FetchLimits limits;
        limits.loopbackHttp = true;
        limits.deadlineMs = deadlineMs;
        return limits;
    }

    struct Fetched {
        bool finished = false; // within the bound
        bool ok = false;
        juce::String text, error;
        double ms = 0.0;
    };

    // Runs one fetch on a thread of its own and waits for it up to `boundMs`. A fetch that is
    // still running then is ended by stopping the server, and reported as not finished.
    Fetched fetchWithin(const juce::String& address, const update::FetchLimits& limits, int boundMs,
        const std::atomic<bool>* cancel = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        // The lambda captures the arguments and locals by reference, which holds because
        // done.get() below waits for it before they go out of scope.
        auto done = std::async(std::launch::async, [&] {
            Fetched f;
            f.ok = update::fetchFeed(address, limits, cancel, f.text, f.error);
            return f;
        });
        const bool inTime = done.wait_for(std::chrono::milliseconds(boundMs)) == std::future_status::ready;
        // Without this a stuck fetch would hang the test in done.get(). The server is no use
        // afterwards, which is why callers assert `finished` before they go on.
        if (!inTime)
            server.stop();
        Fetched f = done.get();
        f.finished = inTime;
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return f;
    }

    // The lock and the answer are declared before the server, so they are destroyed after it and
    // its handler never outlives what it uses.
    std::mutex lock;
    HttpReply answer;
    jorv::test::FakeChatServer server;
};

TEST_F(UpdateFetchThreads, ReadsTheFeedAndRefusesAnyAddressButHttps)
{
    const Fetched f = fetchWithin(at("/feed.xml"), loopback(), 20000);
    ASSERT_TRUE(f.finished);
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(update::evaluate(f.text, "0.2.0").release.version, "9.0.0");

    // Plain http is refused before anything is sent, loopback or not, unless the tests' limits
    // allow it for a loopback host.
    server.clearRequests();
    for (const juce::String& address : {at("/feed.xml"), juce::String("http://example.org/feed.xml")}) {
        juce::String text;
        juce::String error;
        // Default limits refuse even the address that was read successfully just above, so it is
        // the limits that let loopback through and not the address.
        EXPECT_FALSE(update::fetchFeed(address, {}, nullptr, text, error)) << address;
        EXPECT_EQ(error, "the update feed address is not https");
    }
    for (const char* outside : {"http://example.org/feed.xml", "http://127.0.0.1.example.org/feed.xml",
             "http://me@127.0.0.1/feed.xml", "ftp://127.0.0.1/feed.xml"}) {
        juce::String text;
        juce::String error;
        EXPECT_FALSE(update::fetchFeed(outside, loopback(), nullptr, text, error)) << outside;
        EXPECT_EQ(error, "the update feed address is not https");
    }
    // Covers every refusal since clearRequests: they have to happen before a connection is made,
    // not after a reply.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(UpdateFetchThreads, ARedirectIsRefusedNotFollowed)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.clearRequests();
        // The target is the good feed on the same server, so a client that followed it would
        // succeed and leave a second request. The single request for /moved.xml proves that it did
        // not.
        answerWith(jorv::test::FakeChatServer::redirect(server.origin() + "/feed.xml", status));
        const Fetched f = fetchWithin(at("/moved.xml"), loopback(), 20000);
        ASSERT_TRUE(f.finished);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.error, "the update feed answered " + juce::String(status) + " (a redirect, which is not followed)");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/moved.xml");
    }
}

TEST_F(UpdateFetchThreads, AFeedThatTricklesInEndsAtTheDeadline)
{
    // 200 KB, 64 bytes every 20 ms (fast enough for the transfer library's own stall rule):
    // a minute of reading without the deadline.
    const std::string body
        = feedWith({{"9.0.0", "https://example.org/9"}}).toStdString() + "<!--" + std::string(200 * 1024, ' ') + "-->";
    HttpReply slow = xml(body);
    slow.shape = HttpReply::Shape::slow;
    // 200 KB in 64-byte pieces is 3200 pieces, and at 20 ms each that takes 64 s. Data keeps
    // arriving all the while, so only a limit on the total time can end the fetch at 500 ms.
    slow.chunkBytes = 64;
    slow.chunkDelayMs = 20;
    answerWith(slow);
    const Fetched f = fetchWithin(at("/slow.xml"), loopback(500), 5000);
    ASSERT_TRUE(f.finished) << "the check outlived its deadline";
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "the update feed did not answer within 0.5 s");
    // Shows that the deadline ended the fetch and not an early error; the 50 ms below the deadline
    // leave room for timer differences.
    EXPECT_GE(f.ms, 450.0);
}

TEST_F(UpdateFetchThreads, ASilentServiceEndsAtTheDeadlineAndACancelEndsAtOnce)
{
    answerWith(jorv::test::FakeChatServer::silent());
    const Fetched late = fetchWithin(at("/silent.xml"), loopback(400), 5000);
    ASSERT_TRUE(late.finished);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, "the update feed did not answer within 0.4 s");

    std::atomic<bool> cancel {false};
    std::thread owner([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.store(true);
    });
    // The deadline is 60 s and the bound 5 s, so finishing in time can only be due to the flag,
    // which is set after 200 ms while the fetch waits for a reply.
    const Fetched stopped = fetchWithin(at("/silent.xml"), loopback(60000), 5000, &cancel);
    // Joined before the assertions, because a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable ends the whole process.
    owner.join();
    ASSERT_TRUE(stopped.finished);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, "the update check was stopped");

    // A flag set before the check starts sends nothing.
    server.clearRequests();
    // The flag is still set from the run above, and /feed.xml would answer properly, so the
    // failure comes from the flag alone.
    const Fetched never = fetchWithin(at("/feed.xml"), loopback(), 5000, &cancel);
    ASSERT_TRUE(never.finished);
    EXPECT_FALSE(never.ok);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(UpdateFetchThreads, AReplyBeyondTheCapIsNotRead)
{
    // One byte over the limit: the reply announces 1048577 bytes.
    answerWith(jorv::test::FakeChatServer::huge(update::kMaxFeedBytes + 1));
    const Fetched f = fetchWithin(at("/huge.xml"), loopback(), 20000);
    ASSERT_TRUE(f.finished);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "the update feed is larger than 1048576 bytes");

    answerWith(jorv::test::FakeChatServer::error(jorv::test::Wire::other, 503, "busy"));
    const Fetched refused = fetchWithin(at("/busy.xml"), loopback(), 20000);
    ASSERT_TRUE(refused.finished);
    // Only the status is reported; the reply's own text, "busy", does not reach the message.
    EXPECT_EQ(refused.error, "the update feed answered 503");
}

// The controller's own worker: going away sets the cancel flag and joins the check, which
// ends at once rather than at its deadline.
TEST_F(UpdateFetchThreads, DestroyingTheControllerStopsItsCheckAndJoinsIt)
{
    // The fetch fixture has no temporary home or cleared feed variable of its own, so both are set
    // up here for the controller.
    jorv::test::ScopedHome home;
    ScopedEnv feedEnv("JORV_APPCAST_URL", nullptr);
    answerWith(jorv::test::FakeChatServer::silent());
    std::vector<std::function<void()>> handedBack;
    std::mutex handLock;
    std::vector<Outcome> shown;
    // The empty Runner makes the controller use its own worker thread. Its deliveries are only
    // collected, so the test can run them after the controller is gone.
    auto controller = std::make_unique<UpdateController>(
        at("/silent.xml"),
        [](const juce::String& address, const std::atomic<bool>& cancel, juce::String& text, juce::String& error) {
            // The deadline of 60 s is far beyond the 3 s allowed for destruction below, so waiting
            // it out would fail the test.
            return update::fetchFeed(address, loopback(60000), &cancel, text, error);
        },
        [&shown](const Outcome& o, bool) { shown.push_back(o); }, UpdateController::Runner {},
        [&](std::function<void()> job) {
            const std::lock_guard<std::mutex> hold(handLock);
            handedBack.push_back(std::move(job));
        });
    controller->checkForUpdates();
    // Waits until the request has reached the server, so the controller is destroyed in the middle
    // of a fetch and not before it began.
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    const auto start = std::chrono::steady_clock::now();
    controller.reset();
    const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(tookMs, 3000.0);
    const std::lock_guard<std::mutex> hold(handLock);
    // The worker hands its result over before it ends, so finding exactly one job right after
    // reset() shows that the destructor waited for it.
    ASSERT_EQ(handedBack.size(), 1u) << "the worker ended before the controller was gone";
    // Running the late delivery by hand must find the controller gone and leave `shown` empty.
    handedBack[0]();
    EXPECT_TRUE(shown.empty()) << "nothing is shown after the controller is gone";
}

} // namespace
