// The share job: one thread ("jorv share") that renders a share plan into a package folder
// (dry 16-bit stereo loops at 48000 Hz, MIDI parts and "manifest.json") and then publishes
// the package on the share service: a "begin" request, one PUT per file, a "finish" request
// that returns the public link, and a "delete" when an upload goes wrong after "begin".
//
// Progress and the result reach the message thread through queued closures that do nothing
// once the job is being destroyed. Every request follows no redirects (a 3xx is a refusal),
// has a total deadline and can be cancelled from the destructor, which then joins the thread
// without a kill. The credential travels only in the request bodies; it is never logged.
#pragma once

#include "services/share/SharePlan.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jorv {
struct SampleData;
struct KitSet;
} // namespace jorv

namespace jorv::render {
struct Bounce;
struct Options;
} // namespace jorv::render

namespace juce {
class WebInputStream;
}

namespace jorv::ui {

// Where the share service lives: build-time https settings, or a loopback http service named
// by the test-only environment variable below.
struct ShareService {
    juce::String endpoint; // the JSON endpoint (last path segment "community"); empty: not set up
    juce::String host; // the host name shown to the user
    juce::String playPage; // the public play page ("/play")
    bool loopbackTest = false; // the endpoint came from the test variable

    bool configured() const { return endpoint.isNotEmpty(); }
};

// Test-only: a loopback "http://127.0.0.1:<port>/…/community" endpoint. Read only when set;
// anything that is not plain http on a loopback address is ignored.
inline constexpr const char* kShareTestEndpointVariable = "JORV_TEST_SHARE_ENDPOINT";

// The service the program talks to: the test variable's loopback endpoint when it is set and
// valid, else the build's settings when they are https, else nothing.
ShareService shareService();

// Whether an upload address from the service may receive a file: https with a host and no
// user-info; plain http only to a loopback host while `loopbackTest` is set.
bool isUploadUrl(const juce::String& url, bool loopbackTest);

// What the program reads of the service's replies (any member may be missing or of another
// type; such a member reads as empty). A body that is not JSON reads as all empty.
struct ShareReply {
    juce::String work; // "begin": the share's id
    std::vector<std::pair<juce::String, juce::String>> uploads; // "begin": file name, address (in order)
    juce::String url; // "finish": the public link
    juce::String error, why; // a refusal's code and explanation
};
ShareReply readShareReply(const juce::String& body);

// The package folder: "Jorv Studio SHARE" in the private temporary folder (empty, with a
// reason in `error`, when there is none). The job makes it, closed to others, when missing.
juce::File sharePackageFolder(juce::String* error = nullptr);

// The sentence SHARE gives when no share service is configured.
inline constexpr const char* kShareNotSetUp = "Sharing is not set up on this computer.";

// The share credential, kept in the Secret Service item {service "Jorv Studio share", account
// "default"}; never embedded, logged or shown.
inline constexpr const char* kShareKeyService = "Jorv Studio share";
inline constexpr const char* kShareKeyAccount = "default";

struct ShareKey {
    bool ok = false;
    std::string key; // when ok
    juce::String refusal; // when not: which of no keyring, no item or a locked keyring it is
};

// Reads the credential. Blocking for up to `timeoutMs`: call it off the message thread.
ShareKey shareKey(int timeoutMs);
// The refusal sentence of a keyring answer other than ok ("" for ok).
juce::String shareKeyRefusal(int secretsResult);

// Opens a share's public link in the browser through the desktop's opener, only when it is a
// web link; anything else is logged as "share: not a web link". False when nothing opened.
bool openShareLink(const juce::String& url);

// A rendered package (ShareJob::Package); named here so the share flow can keep one for reuse.
struct SharePackageFile {
    juce::String name;
    juce::File path;
    std::int64_t bytes = 0; // size on disk after writing
};

struct SharePackage {
    juce::File folder;
    std::vector<SharePackageFile> files; // loops, then MIDI parts; not the manifest
    std::string manifest;
    share::Plan plan; // completed by the render: frames, bars, gains
};

// Writes the package's manifest into its folder as "manifest.json", with CRLF line ends: an
// old file goes first and the new one is made exclusively, private to the user.
void writeShareManifest(const SharePackage& package);

class ShareJob : public juce::Thread {
public:
    struct Inputs {
        share::Plan plan;
        share::Meta meta;
        std::vector<std::shared_ptr<const SampleData>> samples; // one per clip of the plan
        std::vector<std::shared_ptr<const KitSet>> kits; // one per clip of the plan
        juce::File folder;
    };

    using File = SharePackageFile;
    using Package = SharePackage;

    struct Send {
        juce::String endpoint;
        juce::String key; // the credential; never logged or shown
        juce::String title, artist;
        bool loopbackTest = false; // upload addresses may be loopback http (tests only)
    };

    struct Progress {
        int phase = 0; // 0 rendering, 1 sending, 2 publishing
        int done = 0, total = 0;
        double sent = 0.0, size = 0.0;
    };

    struct Result {
        int status = 5; // 0 shared, 1 rendered, 2 stopped, 3 unreachable, 4 refused, 5 failed
        juce::String url, message, code;
        std::shared_ptr<Package> package;
    };

    ShareJob(Inputs inputs, std::shared_ptr<Package> reusePackage, std::unique_ptr<Send> send);
    ~ShareJob() override;

    std::function<void(const Progress&)> onProgress;
    std::function<void(const Result&)> onDone;
    std::atomic<bool> finishing {false};

    // The endpoint of the configured service ("" when sharing is not set up).
    static juce::String endpoint();
    static juce::String refusalSentence(const juce::String& code, const juce::String& explanation);
    static bool writeWav16(const juce::File& file, const std::vector<float>& left, const std::vector<float>& right,
        double sampleRate, juce::String& error);
    // Whether every file of a kept package is still there with its recorded size, so the
    // package may be sent again without a render.
    static bool packageIntact(const Package& package);

    // Caps each request's total deadline (tests of slow services); 0 keeps the usual ones.
    std::atomic<int> deadlineCapMs {0};

    void run() override;

private:
    // Each step of the render and the sending returns false, with the failure in `result`,
    // when the share ends there.
    bool render(Package& package, Result& result);
    struct PlayerBounces;
    bool bouncePlayerClips(const share::Plan& plan, int player, const render::Options& options, int total, int& done,
        PlayerBounces& out, Result& result);
    void mixInRing(const share::Plan& plan, const share::Clip& clip, const std::shared_ptr<const SampleData>& sample,
        const std::shared_ptr<const KitSet>& kit, const render::Options& options, render::Bounce& bounce);
    static bool writePlayerLoops(Package& package, int player, PlayerBounces& bounces, Result& result);

    void sendPackage(const Package& package, Result& result);
    bool beginShare(const Package& package, double size, ShareReply& begun, Result& result);
    bool uploadFiles(
        const Package& package, const juce::String& work, const ShareReply& begun, double size, Result& result);
    bool putFile(
        const File& file, const juce::String& url, const juce::String& work, double done, double size, Result& result);
    void refuseUploads(const juce::String& work, Result& result);
    void publishShare(const juce::String& work, double size, Result& result);
    void post(std::function<void()> function);
    bool stopped() const;

    struct Reply;
    Reply request(const juce::String& url, const juce::String& method, const juce::MemoryBlock& body,
        const juce::String& headers, int connectMs, int deadlineMs, const std::function<bool(int, int)>& progress);
    Reply postJson(const juce::String& url, const juce::var& body, int timeoutMs);
    void deleteShare(const juce::String& work);

    Inputs inputs;
    std::shared_ptr<Package> reusePackage;
    std::unique_ptr<Send> send;
    std::shared_ptr<std::atomic<bool>> alive;

    std::mutex streamLock;
    juce::WebInputStream* current = nullptr; // the request in flight, cancelled on destruction
    std::atomic<bool> dying {false};
};

} // namespace jorv::ui
