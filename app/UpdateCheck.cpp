/*
 * Looks for a newer release in an XML feed and tells the user about it. A check starts from a
 * timer, at launch or on request, fetches the feed on a worker thread under a deadline and a size
 * limit, picks the highest version listed, and hands the outcome back to the message thread to be
 * shown. One flag keeps checks from overlapping, and a shared token and a stop flag let the
 * controller be destroyed while a check is still under way. Failures travel as text in the
 * outcome, and quiet checks show a dialog only when an update exists.
 */
#include "app/UpdateCheck.h"

#include "app/Deadline.h"
#include "app/Diagnostics.h"
#include "platform/Opener.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#ifndef JORV_UPDATE_FEED_URL
// Applies only when the build has not defined the bundled feed address itself.
#define JORV_UPDATE_FEED_URL ""
#endif

namespace jorv::ui {

std::optional<juce::String> JorvUpdaterDelegate::feedAddress() const
{
    // A variable that is set but empty still counts as an answer, so `currentFeed` then does not
    // fall back to the bundled address.
    if (const char* value = std::getenv("JORV_APPCAST_URL"))
        return juce::String(juce::CharPointer_UTF8(value));
    return std::nullopt;
}

namespace update {

namespace {

// A tag or attribute name without its namespace prefix.
juce::String updateLocalName(const juce::String& name)
{
    // "a:version" gives "version"; a name without a colon comes back whole.
    return name.fromLastOccurrenceOf(":", false, false);
}

// Text the XML reader gives, as a string. Character references may spell bytes that are no
// UTF-8 (a surrogate, a number past the last code point): such text is read as single bytes.
juce::String updateText(const char* text)
{
    const auto size = std::strlen(text);
    // The string functions below take an int length, so a longer text is dropped here before the
    // casts could overflow.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    if (juce::CharPointer_UTF8::isValidString(text, static_cast<int>(size)))
        return juce::String::fromUTF8(text, static_cast<int>(size));
    return juce::String::createStringFromData(text, static_cast<int>(size));
}

juce::String updateNameOf(const pugi::xml_node& node)
{
    return updateText(node.name());
}

// All the text inside an element, in document order, as one string. Walked without
// recursion: a feed may nest as deep as its size allows.
juce::String updateAllSubText(const pugi::xml_node& element)
{
    std::string text;
    pugi::xml_node n = element.first_child();
    // Goes down first, then sideways, then climbs until a parent has a next sibling. For
    // <t>a<b>c</b>d</t> it collects "a", "c" and "d", giving "acd". Climbing stops at `element`
    // itself, so text after it is never taken; an element without children ends the loop at once.
    while (n && n != element) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != element && !n.next_sibling())
            n = n.parent();
        if (n != element)
            n = n.next_sibling();
    }
    return updateText(text.c_str());
}

// The first child element with this exact name, or an empty node.
pugi::xml_node updateChildNamed(const pugi::xml_node& parent, const char* name)
{
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            return child;
    return {};
}

// Prefers `shortVersionString` over `version`, wherever each is found. An item with version "120"
// and short version "1.4.2" yields "1.4.2". Both may be child elements or attributes of an
// `enclosure`; for each name the first value that is not blank wins, in document order.
juce::String updateVersionOf(const pugi::xml_node& item)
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
    for (const pugi::xml_node& child : item.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const juce::String name = updateNameOf(child);
        take(name, updateAllSubText(child));
        if (updateLocalName(name) == "enclosure")
            for (const pugi::xml_attribute& a : child.attributes())
                take(updateText(a.name()), updateText(a.value()));
    }
    return shortVersion.isNotEmpty() ? shortVersion : version;
}

// Tries the first plain `link` element, then the `url` of each enclosure in turn. An address that
// is no web link is passed over, so a bad `link` does not hide a usable enclosure. Empty when none
// fits, which makes `parseFeed` skip the item.
juce::String updateLinkOf(const pugi::xml_node& item)
{
    if (const auto link = updateChildNamed(item, "link"))
        if (const auto address = updateAllSubText(link).trim(); isWebLink(address))
            return address;
    for (const pugi::xml_node& child : item.children())
        if (child.type() == pugi::node_element && updateLocalName(updateNameOf(child)) == "enclosure")
            if (const auto address = updateText(child.attribute("url").value()).trim(); isWebLink(address))
                return address;
    return {};
}

} // namespace

bool isWebLink(const juce::String& address)
{
    return platform::isWebLink(address);
}

bool isSecureFeed(const juce::String& address)
{
    // The scheme is compared without regard to case, so "HTTPS:" passes as well.
    return isWebLink(address) && address.upToFirstOccurrenceOf(":", false, false).equalsIgnoreCase("https");
}

namespace {

// Plain http to this machine's loopback interface (the tests' servers).
bool updateLoopbackHttp(const juce::String& address)
{
    if (!isWebLink(address) || !address.startsWithIgnoreCase("http://"))
        return false;
    const juce::String authority = address.substring(7).initialSectionNotContaining("/?#");
    // Text before an '@' is a user name, not the host. In "localhost:80@other" the cut at the
    // first colon below would read "localhost", while the connection would go to "other".
    if (authority.containsChar('@'))
        return false;
    // An IPv6 host has colons of its own, so it is cut after its bracket: "[::1]:8080" gives
    // "[::1]", and "localhost:8080" gives "localhost".
    const juce::String host = authority.startsWithChar('[') ? authority.upToFirstOccurrenceOf("]", true, false)
                                                            : authority.upToFirstOccurrenceOf(":", false, false);
    return host == "127.0.0.1" || host.equalsIgnoreCase("localhost") || host == "[::1]";
}

} // namespace

// Blocks until the feed is read, refused, stopped or out of time, so it belongs on a worker
// thread. On success `text` holds the whole body; on failure `text` is empty and `error` holds a
// short reason. `cancel` may be null.
bool fetchFeed(const juce::String& address, const FetchLimits& limits, const std::atomic<bool>* cancel,
    juce::String& text, juce::String& error)
{
    text.clear();
    error.clear();
    if (!isSecureFeed(address) && !(limits.loopbackHttp && updateLoopbackHttp(address))) {
        error = "the update feed address is not https";
        return false;
    }
    const int deadlineMs = std::max(1, limits.deadlineMs);
    juce::WebInputStream stream(juce::URL(address), false);
    // No redirect is followed, because only the address checked above has been accepted; a
    // redirect could lead to one that was not. The connection timeout never exceeds the overall
    // deadline.
    stream.withConnectionTimeout(std::min(deadlineMs, kFeedConnectMs)).withNumRedirectsToFollow(0);

    const auto stopping = [cancel] { return cancel != nullptr && cancel->load(); };
    bool reached = false;
    bool tooBig = false;
    bool brokeOff = false;
    bool expired = false;
    bool cancelled = false;
    int status = 0;
    juce::MemoryBlock data;
    {
        // Holds a reference to `stream`, so it is declared after it and ends with this block,
        // before the stream does. Cancelling the stream is what frees a `connect` or `read` that
        // is blocked.
        Deadline watch(
            deadlineMs, [&stream] { stream.cancel(); }, cancel);
        if (!stopping() && stream.connect(nullptr) && !stream.isError()) {
            reached = true;
            status = stream.getStatusCode();
            // The length is -1 when the server does not announce one. Such a body passes this test
            // and is counted while it is read.
            const juce::int64 announced = stream.getTotalLength();
            if (status >= 200 && status < 300 && announced > static_cast<juce::int64>(limits.maxBytes)) {
                tooBig = true;
            } else if (status >= 200 && status < 300) {
                char buffer[8192];
                while (!stream.isExhausted() && !watch.hasExpired() && !watch.wasCancelled() && !stopping()) {
                    const int got = stream.read(buffer, static_cast<int>(sizeof buffer));
                    if (got <= 0)
                        break;
                    // Tested before the append, so `data` never grows past the limit. A body of
                    // exactly `maxBytes` is accepted.
                    if (data.getSize() + static_cast<std::size_t>(got) > limits.maxBytes) {
                        tooBig = true;
                        break;
                    }
                    data.append(buffer, static_cast<std::size_t>(got));
                }
                // A read that ends early looks like a normal end, so the stream is asked whether
                // it failed. This keeps a half-received feed from being parsed as a full one.
                brokeOff = !tooBig && stream.isError();
            }
        }
        expired = watch.hasExpired();
        cancelled = watch.wasCancelled() || stopping();
    }
    // Stop and deadline are reported before the connection and status errors, because a cancelled
    // stream can also look like an unreachable server and would then give the wrong reason.
    if (cancelled) {
        error = "the update check was stopped";
        return false;
    }
    if (expired) {
        error = "the update feed did not answer within "
            + diag::fixed(deadlineMs / 1000.0, deadlineMs % 1000 == 0 ? 0 : 1) + " s";
        return false;
    }
    if (!reached || status == 0) {
        error = "could not reach the update feed";
        return false;
    }
    if (status >= 300 && status < 400) {
        error = "the update feed answered " + juce::String(status) + " (a redirect, which is not followed)";
        return false;
    }
    if (status < 200 || status >= 300) {
        error = "the update feed answered " + juce::String(status);
        return false;
    }
    if (tooBig) {
        error = "the update feed is larger than " + juce::String(static_cast<juce::int64>(limits.maxBytes)) + " bytes";
        return false;
    }
    if (brokeOff) {
        error = "the update feed broke off";
        return false;
    }
    text = data.toString();
    return true;
}

// Returns the usable items in feed order. Text that is too large or cannot be parsed gives an
// empty list, the same as a feed without items, and `evaluate` reports these cases alike.
std::vector<Release> parseFeed(const juce::String& text)
{
    std::vector<Release> releases;
    const std::size_t size = text.getNumBytesAsUTF8();
    if (size > kMaxFeedBytes)
        return releases;
    // pugixml: no document type, no entities but the five predefined and numeric ones, no
    // recursion in parsing; the text is copied, never read past its end.
    pugi::xml_document document;
    if (!document.load_buffer(text.toRawUTF8(), size, pugi::parse_default, pugi::encoding_utf8))
        return releases;
    const pugi::xml_node root = document.document_element();
    if (!root)
        return releases;
    const pugi::xml_node channel = updateChildNamed(root, "channel");
    // Items are normally inside `channel`; without one, they are looked for directly under the
    // root.
    const pugi::xml_node holder = channel ? channel : root;
    for (const pugi::xml_node& item : holder.children()) {
        if (item.type() != pugi::node_element || std::strcmp(item.name(), "item") != 0)
            continue;
        Release r;
        r.version = updateVersionOf(item);
        r.link = updateLinkOf(item);
        if (const auto title = updateChildNamed(item, "title"))
            r.title = updateAllSubText(title).trim();
        // An item needs a version to be compared and a link to be opened. The title is optional.
        if (r.version.isEmpty() || r.link.isEmpty())
            continue;
        releases.push_back(r);
    }
    return releases;
}

// Compares number by number, so "1.10" is above "1.9". Missing parts count as 0, making "1.2"
// equal to "1.2.0", and so do parts that do not start with a number, making "2.0-beta" equal to
// "2.0". A numeric suffix does count: "1.4-2" is above "1.4".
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
    // The feed need not be sorted. Only a strictly higher version replaces the candidate, so among
    // equal versions the first one listed is kept.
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

void updateOpenInBrowser(const juce::String& link)
{
    if (update::isWebLink(link) && !platform::openWebLink(link))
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
        // The dialog is answered after this function has returned, so the link is captured by
        // value. Result 1 is taken as the download button; other results do nothing.
        juce::AlertWindow::showAsync(options, [link](int result) {
            if (result == 1)
                updateOpenInBrowser(link);
        });
        return;
    }
    // A check nobody asked for stays silent when it fails or finds nothing new.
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

// Turns timer ticks into quiet checks. The controller owns it, so the reference to the owner stays
// valid for its whole life.
struct UpdateController::Schedule final : juce::Timer {
    explicit Schedule(UpdateController& c)
        : owner(c)
    {
    }
    void timerCallback() override { owner.checkQuietly(); }
    UpdateController& owner;
};

// Each function passed in replaces one stage of a check, and an empty one selects the real stage:
// network fetch, dialogs, worker thread or message queue.
UpdateController::UpdateController(
    juce::String bundledFeed, Fetch fetchFeed, Present presentOutcome, Runner backgroundRunner, Runner messageRunner)
    : bundled(std::move(bundledFeed))
    , fetch(fetchFeed ? std::move(fetchFeed)
                      : Fetch([](const juce::String& address, const std::atomic<bool>& stop, juce::String& text,
                                  juce::String& error) { return update::fetchFeed(address, {}, &stop, text, error); }))
    , present(presentOutcome ? std::move(presentOutcome) : Present(updatePresentWithDialogs))
    , background(backgroundRunner ? std::move(backgroundRunner) : Runner([this](std::function<void()> job) {
        // One check at a time: the thread of the last one has handed its outcome back.
        if (worker.joinable())
            worker.join();
        // Assigning to a thread that is still joinable would end the program, which is why the old
        // one is joined first.
        worker = std::thread(std::move(job));
    }))
    , toMessageThread(messageRunner ? std::move(messageRunner) : Runner([](std::function<void()> job) {
        juce::MessageManager::callAsync(std::move(job));
    }))
    , alive(std::make_shared<bool>(true))
    , cancel(std::make_shared<std::atomic<bool>>(false))
{
}

// Clears the token first, so an outcome still queued returns without touching this object. The
// stop flag is raised before the join; otherwise the wait could last until the fetch deadline. The
// token is a plain bool, so destroy the controller on the thread that runs the handed-back jobs.
UpdateController::~UpdateController()
{
    *alive = false;
    if (schedule != nullptr)
        schedule->stopTimer();
    cancel->store(true);
    if (worker.joinable())
        worker.join();
}

// The delegate's answer takes precedence over the bundled address.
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
    // Calling this again restarts the interval and adds no second timer. The first quiet check
    // comes one full interval later.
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

// A request made while a check is running is dropped, not queued. Without a feed address only a
// user's request gets a message, and `running` stays false, so a later check can still start.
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
    // The job gets its own copies, so it reads no members from the worker thread. The shared stop
    // flag stays valid for as long as the job holds it.
    std::weak_ptr<bool> token = alive;
    auto fetchFeed = fetch;
    auto handBack = toMessageThread;
    auto stop = cancel;
    const juce::String address = *feed;
    background([this, token, fetchFeed, handBack, stop, address, userAsked] {
        juce::String text;
        juce::String error;
        update::Outcome outcome;
        if (fetchFeed(address, *stop, text, error))
            outcome = update::evaluate(text, kProductVersion);
        else
            outcome = {update::Outcome::kFailed, {}, error};
        handBack([this, token, outcome, userAsked] {
            // The token is tested before any member is used: it is false or gone once the
            // controller has been destroyed.
            const auto live = token.lock();
            if (live == nullptr || !*live)
                return;
            // Cleared before `present`, so a check started from there is not turned away.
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
    // Made on first use and never deleted. Whichever caller comes first also starts the timer.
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
    // Only the presence of the variable counts; a value of "0" also turns the launch check on.
    return std::getenv("JORV_CHECK_UPDATES") != nullptr;
}

void startUpdateChecks()
{
    // Fetching the controller already starts the schedule, even when no launch check is wanted.
    // The launch check counts as asked for by the user, so it also reports failures and "up to
    // date".
    auto& c = controller();
    if (checkAtLaunchWanted())
        c.checkForUpdates();
}

void checkForUpdatesNow()
{
    controller().checkForUpdates();
}

} // namespace jorv::ui
