#include "app/UpdateCheck.h"

#include "app/Diagnostics.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#ifndef JORV_UPDATE_FEED_URL
#define JORV_UPDATE_FEED_URL ""
#endif

namespace jorv::ui {

std::optional<juce::String> JorvUpdaterDelegate::feedAddress() const
{
    if (const char* value = std::getenv("JORV_APPCAST_URL"))
        return juce::String(juce::CharPointer_UTF8(value));
    return std::nullopt;
}

namespace update {

namespace {

constexpr int kMaxFeedBytes = 1 << 20;

// A tag or attribute name without its namespace prefix.
juce::String updateLocalName(const juce::String& name)
{
    return name.fromLastOccurrenceOf(":", false, false);
}

juce::String updateVersionOf(const juce::XmlElement& item)
{
    juce::String version;
    juce::String shortVersion;
    const auto take = [&](const juce::String& name, const juce::String& value) {
        const auto local = updateLocalName(name);
        if (local == "shortVersionString" && shortVersion.isEmpty())
            shortVersion = value.trim();
        else if (local == "version" && version.isEmpty())
            version = value.trim();
    };
    for (const auto* child : item.getChildIterator()) {
        take(child->getTagName(), child->getAllSubText());
        if (updateLocalName(child->getTagName()) == "enclosure")
            for (int i = 0; i < child->getNumAttributes(); ++i)
                take(child->getAttributeName(i), child->getAttributeValue(i));
    }
    return shortVersion.isNotEmpty() ? shortVersion : version;
}

juce::String updateLinkOf(const juce::XmlElement& item)
{
    if (const auto* link = item.getChildByName("link"))
        if (isWebLink(link->getAllSubText().trim()))
            return link->getAllSubText().trim();
    for (const auto* child : item.getChildIterator())
        if (updateLocalName(child->getTagName()) == "enclosure" && isWebLink(child->getStringAttribute("url").trim()))
            return child->getStringAttribute("url").trim();
    return {};
}

} // namespace

bool isWebLink(const juce::String& address)
{
    const juce::URL url(address);
    const auto scheme = address.upToFirstOccurrenceOf(":", false, false).toLowerCase();
    return (scheme == "https" || scheme == "http") && address.containsNonWhitespaceChars()
        && url.getDomain().isNotEmpty() && !address.containsAnyOf(" \t\r\n\"'`");
}

bool isSecureFeed(const juce::String& address)
{
    return isWebLink(address) && address.upToFirstOccurrenceOf(":", false, false).equalsIgnoreCase("https");
}

std::vector<Release> parseFeed(const juce::String& text)
{
    std::vector<Release> releases;
    if (text.length() > kMaxFeedBytes)
        return releases;
    const auto root = juce::parseXML(text);
    if (root == nullptr)
        return releases;
    const juce::XmlElement* channel = root->getChildByName("channel");
    const juce::XmlElement& holder = channel != nullptr ? *channel : *root;
    for (const auto* item : holder.getChildWithTagNameIterator("item")) {
        Release r;
        r.version = updateVersionOf(*item);
        r.link = updateLinkOf(*item);
        if (const auto* title = item->getChildByName("title"))
            r.title = title->getAllSubText().trim();
        if (r.version.isEmpty() || r.link.isEmpty())
            continue;
        releases.push_back(r);
    }
    return releases;
}

int compareVersions(const juce::String& a, const juce::String& b)
{
    juce::StringArray x;
    juce::StringArray y;
    x.addTokens(a.trim(), ".-", "");
    y.addTokens(b.trim(), ".-", "");
    const int n = std::max(x.size(), y.size());
    for (int i = 0; i < n; ++i) {
        const auto p = i < x.size() ? x[i].getLargeIntValue() : 0;
        const auto q = i < y.size() ? y[i].getLargeIntValue() : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

Outcome evaluate(const juce::String& feedText, const juce::String& currentVersion)
{
    Outcome out;
    const auto releases = parseFeed(feedText);
    if (releases.empty()) {
        out.kind = Outcome::kFailed;
        out.error = "the update feed lists no releases";
        return out;
    }
    const Release* newest = &releases.front();
    for (const auto& r : releases)
        if (compareVersions(r.version, newest->version) > 0)
            newest = &r;
    out.release = *newest;
    out.kind = compareVersions(newest->version, currentVersion) > 0 ? Outcome::kUpdateFound : Outcome::kUpToDate;
    return out;
}

} // namespace update

namespace {

bool updateFetchOverHttps(const juce::String& address, juce::String& text, juce::String& error)
{
    if (!update::isSecureFeed(address)) {
        error = "the update feed address is not https";
        return false;
    }
    int status = 0;
    auto stream
        = juce::URL(address).createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                                   .withConnectionTimeoutMs(15000)
                                                   .withNumRedirectsToFollow(3)
                                                   .withStatusCode(&status));
    if (stream == nullptr) {
        error = "could not reach the update feed";
        return false;
    }
    if (status != 0 && (status < 200 || status >= 300)) {
        error = "the update feed answered " + juce::String(status);
        return false;
    }
    juce::MemoryBlock data;
    stream->readIntoMemoryBlock(data, 1 << 20);
    text = data.toString();
    return true;
}

// Opens a web page in the user's browser, never through a shell.
void updateOpenInBrowser(const juce::String& link)
{
    if (!update::isWebLink(link))
        return;
    juce::ChildProcess process;
    if (!process.start(juce::StringArray {"xdg-open", link}, 0))
        diag::log("update: could not open " + link);
}

void updatePresentWithDialogs(const update::Outcome& outcome, bool userAsked)
{
    using update::Outcome;
    if (outcome.kind == Outcome::kUpdateFound) {
        const auto link = outcome.release.link;
        auto options = juce::MessageBoxOptions()
                           .withIconType(juce::MessageBoxIconType::InfoIcon)
                           .withTitle("Software Update")
                           .withMessage(juce::String(kProductName) + " " + outcome.release.version
                               + " is available. You have " + kProductVersion + ".")
                           .withButton("Open Download Page")
                           .withButton("Later");
        juce::AlertWindow::showAsync(options, [link](int result) {
            if (result == 1)
                updateOpenInBrowser(link);
        });
        return;
    }
    if (!userAsked)
        return;
    const bool upToDate = outcome.kind == Outcome::kUpToDate;
    juce::AlertWindow::showAsync(
        juce::MessageBoxOptions()
            .withIconType(upToDate ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon)
            .withTitle(upToDate ? "You're up to date" : "Update Error")
            .withMessage(upToDate
                    ? juce::String(kProductName) + " " + kProductVersion + " is currently the newest version available."
                    : "Could not check for updates: " + outcome.error + ".")
            .withButton("OK"),
        nullptr);
}

} // namespace

struct UpdateController::Schedule final : juce::Timer {
    explicit Schedule(UpdateController& c)
        : owner(c)
    {
    }
    void timerCallback() override { owner.checkQuietly(); }
    UpdateController& owner;
};

UpdateController::UpdateController(
    juce::String bundledFeed, Fetch fetchFeed, Present presentOutcome, Runner backgroundRunner, Runner messageRunner)
    : bundled(std::move(bundledFeed))
    , fetch(fetchFeed ? std::move(fetchFeed) : Fetch(updateFetchOverHttps))
    , present(presentOutcome ? std::move(presentOutcome) : Present(updatePresentWithDialogs))
    , background(backgroundRunner ? std::move(backgroundRunner)
                                  : Runner([](std::function<void()> job) { juce::Thread::launch(std::move(job)); }))
    , toMessageThread(messageRunner ? std::move(messageRunner) : Runner([](std::function<void()> job) {
        juce::MessageManager::callAsync(std::move(job));
    }))
    , alive(std::make_shared<bool>(true))
{
}

UpdateController::~UpdateController()
{
    *alive = false;
    if (schedule != nullptr)
        schedule->stopTimer();
}

std::optional<juce::String> UpdateController::currentFeed() const
{
    if (auto answer = delegate.feedAddress())
        return answer;
    if (bundled.isNotEmpty())
        return bundled;
    return std::nullopt;
}

void UpdateController::startUpdater()
{
    if (schedule == nullptr)
        schedule = std::make_unique<Schedule>(*this);
    schedule->startTimer(kScheduleMs);
}

void UpdateController::checkForUpdates()
{
    check(true);
}

void UpdateController::checkQuietly()
{
    check(false);
}

void UpdateController::check(bool userAsked)
{
    if (running)
        return;
    const auto feed = currentFeed();
    if (!feed.has_value()) {
        if (userAsked)
            present({update::Outcome::kFailed, {}, "no update feed is configured"}, true);
        return;
    }
    running = true;
    std::weak_ptr<bool> token = alive;
    auto fetchFeed = fetch;
    auto handBack = toMessageThread;
    const juce::String address = *feed;
    background([this, token, fetchFeed, handBack, address, userAsked] {
        juce::String text;
        juce::String error;
        update::Outcome outcome;
        if (fetchFeed(address, text, error))
            outcome = update::evaluate(text, kProductVersion);
        else
            outcome = {update::Outcome::kFailed, {}, error};
        handBack([this, token, outcome, userAsked] {
            const auto live = token.lock();
            if (live == nullptr || !*live)
                return;
            running = false;
            if (outcome.kind == update::Outcome::kFailed)
                diag::log("update: check failed: " + outcome.error);
            present(outcome, userAsked);
        });
    });
}

namespace {

UpdateController& controller()
{
    static UpdateController* instance = [] {
        auto* c = new UpdateController(JORV_UPDATE_FEED_URL);
        c->startUpdater();
        return c;
    }();
    return *instance;
}

} // namespace

UpdateController& updateController()
{
    return controller();
}

bool checkAtLaunchWanted()
{
    return std::getenv("JORV_CHECK_UPDATES") != nullptr;
}

void startUpdateChecks()
{
    auto& c = controller();
    if (checkAtLaunchWanted())
        c.checkForUpdates();
}

void checkForUpdatesNow()
{
    controller().checkForUpdates();
}

} // namespace jorv::ui
