// The update check: reads the update feed over HTTPS, compares the newest version it lists
// with this program's, and offers a link to the download page. It never downloads or runs
// anything itself.
//
// The feed is read over HTTPS only, following no redirect (an https feed could otherwise be
// sent on to a plain http one), with a cap on the reply and a deadline for the whole check, so
// that a server that trickles its answer cannot hold the check for hours.
//
// One controller per process, made on first use on the message thread and kept until the
// process ends. It runs its own scheduled checks, quietly, from then on; a check the user
// asks for (or JORV_CHECK_UPDATES at start-up) shows its result, errors included. The feed
// address comes from JORV_APPCAST_URL when that is set, otherwise from the address built
// into the program (JORV_UPDATE_FEED_URL at build time; none when empty).
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace jorv::ui {

// Answers the feed address: the value of JORV_APPCAST_URL when the variable is present
// (also when empty), otherwise none.
class JorvUpdaterDelegate {
public:
    std::optional<juce::String> feedAddress() const;
};

namespace update {

// One release the feed lists.
struct Release {
    juce::String version; // compared with ours
    juce::String title;
    juce::String link; // the page the user is sent to; always http or https
};

struct Outcome {
    enum Kind { kUpdateFound, kUpToDate, kFailed };
    Kind kind = kFailed;
    Release release; // the newest release, when found
    juce::String error; // a short lower-case sentence, when failed
};

// The releases of an RSS feed whose items carry a version (an element or enclosure
// attribute named "version" or "shortVersionString", with any namespace prefix) and a link
// (<link>, else the enclosure's url). Items without a version or a web link are skipped.
// Text of more than 1 MB (as UTF-8), or that is no well-formed XML, lists none.
std::vector<Release> parseFeed(const juce::String& text);

// Compares dotted versions number by number ("1.10" > "1.9", "1.0" == "1"): <0, 0, >0.
int compareVersions(const juce::String& a, const juce::String& b);

// What a feed's text means for a program at `currentVersion`.
Outcome evaluate(const juce::String& feedText, const juce::String& currentVersion);

// Whether the address may be opened or fetched: a web link (platform::isWebLink) for links,
// https only for feeds.
bool isWebLink(const juce::String& address);
bool isSecureFeed(const juce::String& address);

// The longest reply read, and the time one whole check may take (connecting, the answer and
// its body).
inline constexpr std::size_t kMaxFeedBytes = 1 << 20;
inline constexpr int kFeedDeadlineMs = 60 * 1000;
inline constexpr int kFeedConnectMs = 15 * 1000;

struct FetchLimits {
    int deadlineMs = kFeedDeadlineMs;
    std::size_t maxBytes = kMaxFeedBytes;
    // Plain http to a loopback host (127.0.0.1, localhost, [::1]) as well: for the tests' own
    // servers only; the program never sets it.
    bool loopbackHttp = false;
};

// Reads the feed at `address`: an https address only (see FetchLimits::loopbackHttp), no
// redirect followed (a 3xx answer fails), a body of at most maxBytes, and all of it within
// deadlineMs. `cancel`, when given, ends the check as soon as it is set: the reading loop looks
// at it (and at the deadline) between chunks, and a watch cancels a connect or read that
// blocks. True and the text, or false and a short lower-case error.
bool fetchFeed(const juce::String& address, const FetchLimits& limits, const std::atomic<bool>* cancel,
    juce::String& text, juce::String& error);

} // namespace update

class UpdateController {
public:
    // Reads the feed (on a worker thread): true and the text, or false and an error. It ends
    // early once `cancel` is set (the controller sets it when it goes).
    using Fetch = std::function<bool(
        const juce::String& address, const std::atomic<bool>& cancel, juce::String& text, juce::String& error)>;
    // Shows an outcome (message thread). `userAsked` is false for scheduled checks.
    using Present = std::function<void(const update::Outcome&, bool userAsked)>;
    // Runs a job off the message thread, and hands a result back to it.
    using Runner = std::function<void(std::function<void()>)>;

    static constexpr int kScheduleMs = 24 * 60 * 60 * 1000;

    // Defaults: the HTTPS client (update::fetchFeed), dialogs, a worker thread of the
    // controller's own and the message queue.
    UpdateController(juce::String bundledFeed, Fetch fetch = {}, Present present = {}, Runner background = {},
        Runner toMessageThread = {});
    // Sets the cancel flag, then joins the worker: a check under way ends within moments.
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // Starts the scheduled checks.
    void startUpdater();
    // A check the user asked for; ignored while one is running.
    void checkForUpdates();
    // A scheduled check: nothing is shown unless an update was found.
    void checkQuietly();

    bool checking() const { return running; }
    std::optional<juce::String> currentFeed() const;

private:
    struct Schedule;
    void check(bool userAsked);

    JorvUpdaterDelegate delegate;
    juce::String bundled;
    Fetch fetch;
    Present present;
    Runner background;
    Runner toMessageThread;
    bool running = false;
    std::shared_ptr<bool> alive;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::thread worker; // the default background runner's thread
    std::unique_ptr<Schedule> schedule;
};

// The process's controller (made and started on first use) and the program's entry points.
UpdateController& updateController();
// At start-up of the standalone program: starts the updater and, when JORV_CHECK_UPDATES is
// present, checks at once.
void startUpdateChecks();
bool checkAtLaunchWanted();
// The settings window's action.
void checkForUpdatesNow();

} // namespace jorv::ui
