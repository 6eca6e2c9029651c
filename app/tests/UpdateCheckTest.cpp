#include "app/UpdateCheck.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace jorv::ui;
using update::Outcome;

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : key(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv(key.c_str(), previous->c_str(), 1);
        else
            unsetenv(key.c_str());
    }

private:
    std::string key;
    std::optional<std::string> previous;
};

juce::String feedWith(std::initializer_list<std::pair<const char*, const char*>> items)
{
    juce::String text = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:up="http://example.org/xml-namespaces/update"><channel><title>Jorv Studio</title>)";
    for (const auto& [version, link] : items)
        text << "<item><title>Version " << version << "</title><link>" << link
             << "</link><enclosure url=\"https://example.org/jorv.tar.gz\" up:version=\"" << version << "\"/></item>";
    return text + "</channel></rss>";
}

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
    EXPECT_TRUE(checkAtLaunchWanted());
}

TEST(UpdateVersions, CompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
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

// A controller whose fetch answers from a text and whose runners run at once.
class UpdateControllerTest : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;
    ScopedEnv feedEnv {"JORV_APPCAST_URL", nullptr};
    juce::String feedText;
    bool fetchOk = true;
    std::vector<juce::String> fetched;
    std::vector<std::pair<Outcome, bool>> shown;
    std::vector<std::function<void()>> deferred;

    std::unique_ptr<UpdateController> make(const juce::String& bundled, bool deferDelivery = false)
    {
        return std::make_unique<UpdateController>(
            bundled,
            [this](const juce::String& address, juce::String& text, juce::String& error) {
                fetched.push_back(address);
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
    for (const auto& s : shown)
        EXPECT_FALSE(s.second);
}

TEST_F(UpdateControllerTest, TheEnvironmentOverridesTheBundledFeed)
{
    ScopedEnv env("JORV_APPCAST_URL", "");
    auto c = make("https://bundled.example.org/feed.xml");
    EXPECT_EQ(c->currentFeed(), std::optional<juce::String>(juce::String()));
    c->checkForUpdates();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(fetched[0].isEmpty()); // used as given: the HTTPS client refuses it
}

TEST_F(UpdateControllerTest, NoFeedAtAllIsReportedOnlyToTheUser)
{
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
    auto c = make("https://bundled.example.org/feed.xml", true);
    c->checkForUpdates();
    c->checkForUpdates();
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(c->checking());
    c.reset();
    for (auto& job : deferred)
        job();
    EXPECT_TRUE(shown.empty());
}

} // namespace
