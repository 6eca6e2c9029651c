/*
 * Renders a share plan to loop and MIDI files and sends them to the share service on a thread of
 * its own; the lookups of the service and the sharing key that come before a job are here too. The
 * thread takes a kept package if its files are intact, or renders one player after another, and
 * then makes a begin request, one PUT for each file and a finish request. Until finish, a stop or
 * failure after a successful begin also asks the service to delete the share. Progress and results
 * reach the message thread through post, while streamLock, current and dying let the destructor
 * break off a request in progress.
 */
#include "ui/share/ShareJob.h"

#include "app/Deadline.h"
#include "app/Diagnostics.h"
#include "app/JsonRead.h"
#include "app/TempFiles.h"
#include "app/Utf8Text.h"
#include "jorv/render/MidiPart.h"
#include "jorv/render/PlayerBounce.h"
#include "jorv/render/ShareHelpers.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/sources/KitState.h"
#include "platform/Opener.h"
#include "platform/SecretService.h"
#include "services/edit/MidiFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sys/stat.h>

#ifndef JORV_SHARE_ENDPOINT
// The build may define these three values; shareService checks the endpoint's form before it uses
// it.
#define JORV_SHARE_ENDPOINT ""
#endif
#ifndef JORV_SHARE_HOST
#define JORV_SHARE_HOST ""
#endif
#ifndef JORV_SHARE_PLAY_PAGE
#define JORV_SHARE_PLAY_PAGE ""
#endif

namespace jorv::ui {

namespace {

constexpr std::size_t kMaxReplyBytes = 1u << 20; // a JSON reply or an error page
// Milliseconds. postJson uses such a value as the connection time-out and twice the value for the
// whole exchange, so begin has 20 seconds to connect and 40 in all.
constexpr int kBeginMs = 20000;
constexpr int kFinishMs = 30000;
constexpr int kDeleteMs = 20000;
constexpr int kPutMs = 30000;

juce::String schemeOf(const juce::String& url)
{
    // Lower case lets the callers compare with a plain "https". Without a colon the whole text
    // comes back, which authorityOf then rejects because no "://" follows it.
    return url.upToFirstOccurrenceOf(":", false, false).toLowerCase();
}

// The authority of "scheme://authority/..." ("" when the form is not that).
juce::String authorityOf(const juce::String& url)
{
    const auto scheme = schemeOf(url);
    if (scheme.isEmpty() || !url.substring(scheme.length()).startsWith("://"))
        return {};
    // The 3 skips "://". A port stays in the result, and hostOf takes it off where only the name
    // is wanted.
    return url.substring(scheme.length() + 3)
        .upToFirstOccurrenceOf("/", false, false)
        .upToFirstOccurrenceOf("?", false, false)
        .upToFirstOccurrenceOf("#", false, false);
}

bool plainAddress(const juce::String& url)
{
    // An address is used as it stands in a request, where a space or line break would end it
    // early, so these characters make it unusable and are not escaped.
    if (url.containsAnyOf(" \"'`\\<>"))
        return false;
    for (const auto c : url)
        if (c < 0x21 || c == 0x7F)
            return false;
    return true;
}

juce::String hostOf(const juce::String& authority)
{
    // An IPv6 address has colons of its own, so the cut is made after the bracket: "[::1]:8080"
    // gives "[::1]" and "localhost:8080" gives "localhost".
    if (authority.startsWithChar('['))
        return authority.upToFirstOccurrenceOf("]", true, false);
    return authority.upToFirstOccurrenceOf(":", false, false);
}

bool isLoopbackHost(const juce::String& host)
{
    return host == "127.0.0.1" || host.equalsIgnoreCase("localhost") || host == "[::1]";
}

// https (or, for tests, loopback http) with a host and no user-info.
bool isServiceUrl(const juce::String& url, bool allowLoopbackHttp)
{
    const auto authority = authorityOf(url);
    // With user-info such as "a:b@c" hostOf would answer "a" while the request went to "c", so an
    // authority with an @ is refused outright.
    if (authority.isEmpty() || authority.containsChar('@') || !plainAddress(url))
        return false;
    const auto host = hostOf(authority);
    // An authority of only ":443" is not empty but has no host.
    if (host.isEmpty())
        return false;
    const auto scheme = schemeOf(url);
    if (scheme == "https")
        return true;
    return allowLoopbackHttp && scheme == "http" && isLoopbackHost(host);
}

juce::String originOf(const juce::String& url)
{
    return schemeOf(url) + "://" + authorityOf(url);
}

std::string oneLine(const juce::String& text, int most)
{
    // The cut comes first and each replacement is one character for one, so the result is never
    // longer than `most`.
    auto cut = text.substring(0, most);
    for (auto bad : {"\r", "\n", "\t"})
        cut = cut.replace(bad, " ");
    return cut.toStdString();
}

} // namespace

ShareService shareService()
{
    ShareService service;
    // The test variable is read before the built-in address. A value that does not qualify is
    // passed over, and the built-in one is tried as if the variable were not set.
    if (const char* test = std::getenv(kShareTestEndpointVariable); test != nullptr && *test != 0) {
        const juce::String endpoint = fromUtf8(test);
        // isServiceUrl would also accept https here; the scheme test is what limits the variable
        // to http on this computer.
        if (schemeOf(endpoint) == "http" && isServiceUrl(endpoint, true)) {
            service.endpoint = endpoint;
            // The test host keeps its port, unlike the built-in one below, where hostOf removes
            // it.
            service.host = authorityOf(endpoint);
            service.playPage = originOf(endpoint) + "/play";
            service.loopbackTest = true;
            return service;
        }
    }
    const juce::String endpoint(JORV_SHARE_ENDPOINT);
    const juce::String playPage(JORV_SHARE_PLAY_PAGE);
    // If this test fails too, the service is returned with its fields at their defaults.
    if (schemeOf(endpoint) == "https" && isServiceUrl(endpoint, false)) {
        service.endpoint = endpoint;
        service.host = juce::String(JORV_SHARE_HOST).isNotEmpty() ? juce::String(JORV_SHARE_HOST)
                                                                  : hostOf(authorityOf(endpoint));
        // An unusable play page does not make the service unusable: the page is then taken to be
        // /play at the endpoint's origin.
        service.playPage = isServiceUrl(playPage, false) ? playPage : originOf(endpoint) + "/play";
    }
    return service;
}

namespace {

juce::String member(const juce::var& json, const char* name)
{
    if (!json.isObject())
        return {};
    const auto& value = json.getProperty(name, {});
    // Only simple values become text, so a number 12 reads as "12". A missing member, a null, an
    // object or an array reads as empty, which the callers treat as not given.
    if (value.isVoid() || value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
        return {};
    return value.toString();
}

} // namespace

ShareReply readShareReply(const juce::String& body)
{
    ShareReply reply;
    juce::var json;
    juce::String error;
    // A body that is too long, does not parse or is not an object gives a reply with nothing in
    // it. The callers need no separate error, because an empty work or url already counts as a
    // refusal.
    if (body.length() > static_cast<int>(kMaxReplyBytes) || !readJson(body, json, error) || !json.isObject())
        return reply;
    reply.work = member(json, "work");
    reply.url = member(json, "url");
    reply.error = member(json, "error");
    reply.why = member(json, "why");
    // An entry without a usable name or url is still listed with empty text; putFile refuses an
    // empty address when the file's turn comes.
    if (const auto* list = json.getProperty("uploads", {}).getArray())
        for (const auto& u : *list)
            reply.uploads.emplace_back(member(u, "name"), member(u, "url"));
    return reply;
}

juce::File sharePackageFolder(juce::String* error)
{
    // This only names the folder inside the private temporary one; readySharePackageFolder creates
    // it when a render needs it.
    const juce::File base = privateTempFolder(error);
    return base == juce::File() ? juce::File() : base.getChildFile("Jorv Studio SHARE");
}

juce::String shareKeyRefusal(int secretsResult)
{
    using platform::secrets::Result;
    switch (static_cast<Result>(secretsResult)) {
    case Result::ok:
        return {};
    case Result::noService:
        return "Sharing needs the desktop's keyring (the Secret Service), and none is running, so nothing was shared.";
    case Result::notFound:
        return "The keyring holds no sharing key for this computer (\"Jorv Studio share\"), so nothing was shared.";
    case Result::refused:
    case Result::timedOut:
        // Refused, timed out and a number outside the enum all end at the locked-keyring sentence
        // below.
        break;
    }
    return "The keyring is locked, so the sharing key could not be read. Unlock it and press SHARE again.";
}

ShareKey shareKey(int timeoutMs)
{
    ShareKey out;
    // Two keyring calls may follow each other and each is given the whole timeoutMs, so the time
    // spent here can exceed it. Callers should not hold up the message thread with it.
    auto found = platform::secrets::lookup(kShareKeyService, kShareKeyAccount, timeoutMs);
    auto result = found.result;
    // An empty secret counts as no key, so an empty credential is not reported as ok.
    if (result == platform::secrets::Result::ok && found.secret.empty())
        result = platform::secrets::Result::notFound;
    // A locked keyring whose unlock prompt cannot be shown answers "not found": say locked.
    if (bool locked = false; result == platform::secrets::Result::notFound
        && platform::secrets::defaultLocked(locked, timeoutMs) == platform::secrets::Result::ok && locked)
        result = platform::secrets::Result::refused;
    if (result == platform::secrets::Result::ok) {
        out.ok = true;
        out.key = std::move(found.secret);
    } else {
        out.refusal = shareKeyRefusal(static_cast<int>(result));
        // Only the description of the outcome is logged, never the secret.
        diag::log(juce::String("share: no sharing key (") + platform::secrets::describe(result) + ")");
    }
    return out;
}

void writeShareManifest(const SharePackage& package)
{
    const juce::File file = package.folder.getChildFile("manifest.json");
    file.deleteFile();
    juce::File made;
    // The file counts only if it got exactly the wanted name; one made under another name is
    // closed and deleted. The begin request sends package.manifest and not this file, so a failed
    // write here does not stop a share.
    if (auto out = createPrivateFile(package.folder, "manifest", ".json", made); out != nullptr && made == file) {
        // The replacement expects bare line feeds, as an existing CR LF would gain a second CR.
        // The byte count is taken from the converted text, which is longer than the original.
        const auto crlf = fromUtf8(package.manifest).replace("\n", "\r\n");
        out->write(crlf.toRawUTF8(), crlf.getNumBytesAsUTF8());
    } else if (made != juce::File()) {
        out.reset();
        made.deleteFile();
    }
}

bool openShareLink(const juce::String& url)
{
    if (!platform::isWebLink(url)) {
        diag::log("share: not a web link");
        return false;
    }
    return platform::openWebLink(url);
}

bool isUploadUrl(const juce::String& url, bool loopbackTest)
{
    return isServiceUrl(url, loopbackTest);
}

// ---------------------------------------------------------------------------------------------

struct ShareJob::Reply {
    // The other fields mean something only when this is true: the connection was made and the
    // deadline had not passed when reading ended. An answer with an error status still counts as
    // reached.
    bool reached = false;
    int httpStatus = 0;
    juce::String text;
    juce::var json;
};

ShareJob::ShareJob(Inputs in, std::shared_ptr<Package> reuse, std::unique_ptr<Send> sendWith)
    : juce::Thread("jorv share")
    , inputs(std::move(in))
    , reusePackage(std::move(reuse))
    , send(std::move(sendWith))
    , alive(std::make_shared<std::atomic<bool>>(true))
{
}

ShareJob::~ShareJob()
{
    // The order matters. Clearing alive first turns queued callbacks into no-ops. Setting dying
    // before taking the lock means a request either sees it and does not start, or has already
    // stored its stream in current and is cancelled here.
    alive->store(false);
    dying.store(true);
    signalThreadShouldExit();
    {
        // request clears current under the same lock before its stream is destroyed, so cancel
        // cannot reach a stream that is gone.
        const std::lock_guard<std::mutex> hold(streamLock);
        if (current != nullptr)
            current->cancel();
    }
    // Every wait of the thread ends on the exit request, the cancelled request or the bounce's
    // cancel flag, so this join needs no time-out and never kills the thread.
    stopThread(-1);
}

juce::String ShareJob::endpoint()
{
    return shareService().endpoint;
}

bool ShareJob::stopped() const
{
    // A cancel by the user sets only the thread's exit request; destruction sets both. Code that
    // watches dying alone, such as a bounce or the reading of a reply, therefore runs on after a
    // cancel until the next call of stopped().
    return threadShouldExit() || dying.load();
}

void ShareJob::post(std::function<void()> function)
{
    // The lambda holds its own reference to the flag, so it can be tested after the job is gone.
    // The test and the call are not interrupted by the destructor as long as the job is destroyed
    // on the message thread.
    auto flag = alive;
    juce::MessageManager::callAsync([flag, function = std::move(function)] {
        if (flag->load())
            function();
    });
}

void ShareJob::run()
{
    Result result;
    std::shared_ptr<Package> package;
    // A kept package skips the render only when its files still match; otherwise a new package is
    // rendered from the inputs.
    if (reusePackage != nullptr && packageIntact(*reusePackage)) {
        package = reusePackage;
    } else {
        if (reusePackage != nullptr)
            diag::log("share: the kept package changed on disk, so it is made again");
        package = std::make_shared<Package>();
        if (!render(*package, result)) {
            // The result is copied into the lambda because run returns before the message thread
            // calls it. Its package is still null here, so a half-rendered one is not handed on.
            post([this, result] {
                if (onDone)
                    onDone(result);
            });
            return;
        }
    }
    // Set before sending, so that a send that fails still hands back the finished package and the
    // next share can skip the render.
    result.package = package;
    if (send != nullptr)
        sendPackage(*package, result);
    else
        result.status = 1;
    post([this, result] {
        if (onDone)
            onDone(result);
    });
}

bool ShareJob::packageIntact(const Package& package)
{
    // An empty list is not intact: the loop below would accept it and nothing would be uploaded.
    if (package.files.empty())
        return false;
    // Existence and size are compared, not contents; a file of the same length passes.
    for (const File& f : package.files)
        if (!f.path.existsAsFile() || f.path.getSize() != f.bytes || f.bytes <= 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Render

namespace {

// The package's folder, made closed to others when missing, with what an earlier share left
// in it gone; false, with the failure in `result`, when there is no such folder.
bool readySharePackageFolder(const juce::File& folder, ShareJob::Result& result)
{
    // An existing folder is used as it is. Otherwise mkdir sets the access mode as it creates the
    // folder, so there is no moment with wider access, and the second isDirectory accepts a folder
    // that appeared between the two checks. A symbolic link is not accepted as the new folder.
    if (!folder.isDirectory()) {
        // Closed to others from the start; its parent is expected to be made already.
        const bool made = folder != juce::File()
            && (::mkdir(folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory())
            && !folder.isSymbolicLink();
        if (!made) {
            result.status = 5;
            result.message = "Could not make a folder for the files, so nothing was sent.";
            return false;
        }
    }
    // Only direct children that fit the pattern and the package naming rule are deleted; other
    // files and subfolders stay. The manifest does not fit and is replaced by writeShareManifest.
    for (const auto& old :
        folder.findChildFiles(juce::File::findFiles, false, "p*-*.*", juce::File::FollowSymlinks::noCycles))
        if (share::legalFileName(old.getFileName().toStdString()))
            old.deleteFile();
    return true;
}

// The players that have clips, in the order of their first clips.
std::vector<int> sharePlayersInClipOrder(const share::Plan& plan)
{
    // Clips of players 2, 0, 2, 1 give 2, 0, 1. The search through the list makes a player appear
    // once, so the player's loops are rendered and trimmed as one group.
    std::vector<int> order;
    for (const auto& c : plan.clips)
        if (std::find(order.begin(), order.end(), c.player) == order.end())
            order.push_back(c.player);
    return order;
}

// Adds `ring` from its frame `from` on to the start of `bounce`, keeping the bounce's peak.
void addShareRingFrames(render::Bounce& bounce, const render::Bounce& ring, std::int64_t from)
{
    // The sum stops at the end of the clip or of the ring, whichever comes first: a clip of 96000
    // frames and a ring of 240000 from frame 192000 give 48000. If `from` lies beyond the ring, n
    // is zero or negative and the clip is left alone.
    const auto n = std::min<std::int64_t>(
        static_cast<std::int64_t>(bounce.left.size()), static_cast<std::int64_t>(ring.left.size()) - from);
    for (std::int64_t k = 0; k < n; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const auto source = static_cast<std::size_t>(from + k);
        bounce.left[at] += ring.left[source];
        if (at < bounce.right.size() && source < ring.right.size())
            bounce.right[at] += ring.right[source];
        // The peak can rise with the sum but does not fall where the two cancel out, so it remains
        // an upper bound for the clip.
        bounce.peak = std::max(
            {bounce.peak, std::abs(bounce.left[at]), at < bounce.right.size() ? std::abs(bounce.right[at]) : 0.0f});
    }
}

// Every MIDI part of the plan, written into the package folder and listed after the loops.
bool writeShareMidiParts(ShareJob::Package& package, ShareJob::Result& result)
{
    // The size listed with a file is read after it is written. begin announces that size, and
    // packageIntact and putFile compare the file with it later.
    const auto& plan = package.plan;
    for (const auto& m : plan.midi) {
        const auto& session = plan.sections[static_cast<std::size_t>(m.section)].session;
        const auto part = render::midiPart(session, m.player);
        const juce::File file = package.folder.getChildFile(m.file);
        juce::String error;
        bool ok = part.ok;
        // A part that could not be made and a file that could not be written end in the same
        // message, each with its own reason in the brackets.
        if (!ok)
            error = fromUtf8(part.why);
        else {
            const auto name = m.player < static_cast<int>(session.players.size())
                ? share::playerName(session.players[static_cast<std::size_t>(m.player)])
                : std::string("PLAYER");
            ok = writeMidi(file, part, fromUtf8(name), error, true);
        }
        if (!ok) {
            result.status = 5;
            result.message = "Could not write " + juce::String(m.file) + " (" + error + "), so nothing was sent.";
            return false;
        }
        package.files.push_back({juce::String(m.file), file, file.getSize()});
    }
    return true;
}

} // namespace

// One player's clips as rendered, before they are trimmed together and written.
struct ShareJob::PlayerBounces {
    // The two lists run in parallel: bounces[k] was rendered for plan.clips[clips[k]].
    std::vector<render::Bounce> bounces;
    std::vector<std::size_t> clips; // each bounce's clip in the plan
};

bool ShareJob::render(Package& package, Result& result)
{
    package.folder = inputs.folder;
    package.plan = inputs.plan;
    if (!readySharePackageFolder(package.folder, result))
        return false;

    const int total = static_cast<int>(package.plan.clips.size());
    int done = 0;
    render::Options options;
    // writePlayerLoops writes its files with the same 48000, so a change here must be made there
    // too, or the loops would play at the wrong speed.
    options.rate = 48000.0;
    options.block = 512;
    options.dry = true;
    // A player's clips are all rendered before the first is written, because they share one trim
    // factor. Working player by player keeps only one player's audio in memory at a time.
    for (const int p : sharePlayersInClipOrder(package.plan)) {
        PlayerBounces player;
        if (!bouncePlayerClips(package.plan, p, options, total, done, player, result))
            return false;
        if (!writePlayerLoops(package, p, player, result))
            return false;
    }
    // MIDI follows the loops, and the manifest comes last because writePlayerLoops puts the trim
    // gains and the measured frames and bars into package.plan.
    if (!writeShareMidiParts(package, result))
        return false;

    package.manifest = share::manifestJson(package.plan, inputs.meta);
    writeShareManifest(package);
    // Each clip posts the count before it is rendered, so the last clip is counted as done only by
    // this call.
    post([this, total] {
        if (onProgress)
            onProgress({0, total, total, 0.0, 0.0});
    });
    return true;
}

// Every clip of player `p`, bounced dry in the plan's order, each counted in the progress.
bool ShareJob::bouncePlayerClips(const share::Plan& plan, int p, const render::Options& options, int total, int& done,
    PlayerBounces& out, Result& result)
{
    // The loop runs over the whole plan, not just this player's clips, because i is also the
    // position in inputs.samples and inputs.kits.
    for (std::size_t i = 0; i < plan.clips.size(); ++i) {
        const auto& c = plan.clips[i];
        if (c.player != p)
            continue;
        // A cancel is noticed here, between clips; a bounce in progress is broken off only by
        // dying.
        if (stopped()) {
            result.status = 2;
            result.message = {};
            return false;
        }
        // `done` is a reference, but the capture copies its value, so the message shows the count
        // as it was when posted.
        post([this, done, total] {
            if (onProgress)
                onProgress({0, done, total, 0.0, 0.0});
        });
        const auto& section = plan.sections[static_cast<std::size_t>(c.section)];
        const auto sample = i < inputs.samples.size() ? inputs.samples[i] : nullptr;
        const auto kit = i < inputs.kits.size() ? inputs.kits[i] : nullptr;
        render::Bounce bounce = render::bouncePlayer(section.session, p, sample, options, kit, &dying);
        if (!bounce.ok) {
            result.status = 5;
            result.message = "Could not play player " + juce::String(p + 1) + " in " + fromUtf8(section.name) + ": "
                + fromUtf8(bounce.why) + ". Nothing was sent.";
            return false;
        }
        // A negative tailOf means that no earlier section rings into this clip.
        if (c.tailOf >= 0 && c.tailOf < static_cast<int>(plan.sections.size()))
            mixInRing(plan, c, sample, kit, options, bounce);
        out.bounces.push_back(std::move(bounce));
        out.clips.push_back(i);
        ++done;
    }
    return true;
}

// The notes of the clip's section before ring on into it: that section is rendered again
// with the player's loop made long enough for them, and what sounds past the loop's end is
// added to the start of the clip.
void ShareJob::mixInRing(const share::Plan& plan, const share::Clip& c, const std::shared_ptr<const SampleData>& sample,
    const std::shared_ptr<const KitSet>& kit, const render::Options& options, render::Bounce& bounce)
{
    const int p = c.player;
    // The session is copied because the longer loop and its render must not change the plan that
    // the manifest is made from.
    SessionData copy = plan.sections[static_cast<std::size_t>(c.tailOf)].session;
    if (p >= static_cast<int>(copy.players.size()))
        return;
    auto& player = copy.players[static_cast<std::size_t>(p)];
    // Length in hundredths of a bar; zero or less is taken as 100, one bar.
    const int L = player.seqLengthBarsX100 > 0 ? player.seqLengthBarsX100 : 100;
    double E = 0.0;
    // E is the end of the last note in beats, four to a bar, and stays 0 when there are no notes.
    for (const auto& n : player.notes)
        E = std::max(E, n.start + n.len);
    // Whole bars needed past the loop's end. With L = 100 the loop is 4 beats; a last note ending
    // at beat 9.5 leaves 5.5 beats, 1.375 bars, rounded up to 2. The test below raises zero and
    // negative results to 1, so notes that end inside the loop still get one bar to fade in.
    int over = static_cast<int>(std::ceil((E - L / 100.0 * 4.0) * 0.25));
    if (over < 2)
        over = 1;
    player.seqLengthBarsX100 = L + 100 * over;
    const render::Bounce ext = render::bouncePlayer(copy, p, sample, options, kit, &dying);
    const double F = static_cast<double>(ext.left.size());
    // The frame where the original loop ends, as its share of the longer render: 288000 frames
    // with L = 100 and over = 2 give 288000 * 100 / 300 = 96000.
    const double s = F * L / static_cast<double>(L + 100 * over);
    // A failed extra render costs the clip its tail but does not fail the share; the clip goes out
    // as it was bounced.
    if (!ext.ok) {
        diag::log("share: " + juce::String(c.file) + " takes the tail of section " + juce::String(c.tailOf)
            + ": the extended render failed (" + fromUtf8(ext.why) + ")");
        return;
    }
    float ring = 0.0f;
    // This peak is measured for the log only; the mixing below does not use it.
    for (auto k = static_cast<std::size_t>(std::floor(s)); k < ext.left.size(); ++k)
        ring = std::max(ring, std::abs(ext.left[k]));
    diag::log("share: " + juce::String(c.file) + " takes the tail of section " + juce::String(c.tailOf) + ": "
        + juce::String(static_cast<juce::int64>(F)) + " frames rendered, "
        + juce::String(static_cast<int>(player.notes.size())) + " notes, the ring peaks " + diag::fixed(ring, 3));
    addShareRingFrames(bounce, ext, static_cast<std::int64_t>(std::max(0.0, std::round(s))));
}

// The player's bounces, trimmed together to the share peak and written as its loops.
bool ShareJob::writePlayerLoops(Package& package, int p, PlayerBounces& player, Result& result)
{
    auto& plan = package.plan;
    auto& bounces = player.bounces;
    std::vector<float> rendered;
    // The peaks are noted before trimming so that the log can show both values.
    for (const auto& b : bounces)
        rendered.push_back(b.peak);
    // One factor serves all the player's loops, so their loudness relative to each other is kept.
    // It also goes into the plan for the manifest.
    const float factor = render::trimToSharePeak(bounces);
    plan.gain[static_cast<std::size_t>(p)] = factor;
    for (std::size_t k = 0; k < bounces.size(); ++k) {
        auto& c = plan.clips[player.clips[k]];
        const juce::File file = package.folder.getChildFile(c.file);
        juce::String error;
        // On failure the loops already written stay in the folder; the next render clears them
        // before it starts.
        if (!writeWav16(file, bounces[k].left, bounces[k].right, 48000.0, error)) {
            result.status = 5;
            result.message = "Could not write " + juce::String(c.file) + " (" + error + "), so nothing was sent.";
            return false;
        }
        // The real length replaces the planned one here, so the manifest describes the audio that
        // was written.
        c.frames = static_cast<double>(bounces[k].left.size());
        c.bars = bounces[k].bars;
        const auto size = file.getSize();
        diag::log("share: " + juce::String(c.file) + " " + juce::String(static_cast<juce::int64>(c.frames))
            + " frames, " + diag::fixed(c.bars, 3) + " bars, peak " + diag::fixed(bounces[k].peak, 3) + " (rendered "
            + diag::fixed(rendered[k], 3) + ", trim " + diag::fixed(factor, 4) + "), " + juce::String(size) + " bytes");
        package.files.push_back({juce::String(c.file), file, size});
    }
    return true;
}

bool ShareJob::writeWav16(const juce::File& file, const std::vector<float>& left, const std::vector<float>& right,
    double sampleRate, juce::String& error)
{
    const auto n = left.size();
    // Both channels need the same length, since one frame count is used for the two, and the
    // writer takes that count as an int.
    if (n == 0 || right.size() != n || n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "nothing to write";
        return false;
    }
    // An old file that cannot be deleted is never appended to; the new one is created
    // exclusively, so no link planted in its place is followed.
    file.deleteFile();
    juce::File made;
    std::unique_ptr<juce::OutputStream> out;
    // If the old file is still there after the delete, no stream is opened and the call fails
    // below.
    if (!file.exists())
        out = createPrivateFile(
            file.getParentDirectory(), file.getFileNameWithoutExtension(), file.getFileExtension(), made);
    if (out == nullptr || made != file) {
        // The stream is closed before its file is deleted. A file made under another name is
        // removed too, because the plan and manifest refer to loops by exact name.
        out.reset();
        if (made != juce::File())
            made.deleteFile();
        error = "could not open " + file.getFileName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), sampleRate, juce::AudioChannelSet::stereo(), 16, {}, 0));
    // Without a writer the stream still belongs to `out`, so it is closed here before the file is
    // deleted.
    if (writer == nullptr) {
        out.reset();
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return false;
    }
    out.release(); // the writer owns the stream now
    const float* channels[] = {left.data(), right.data()};
    const bool ok = writer->writeFromFloatArrays(channels, 2, static_cast<int>(n));
    // Destroying the writer completes the WAV header and closes the stream, so the size the caller
    // reads next is final. This also has to happen before a failed file is deleted.
    writer.reset();
    if (!ok) {
        file.deleteFile();
        error = "could not write " + file.getFileName();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sending

juce::String ShareJob::refusalSentence(const juce::String& code, const juce::String& explanation)
{
    static const std::map<juce::String, const char*> kSentences {
        {"invalid_key", "The share service did not accept this computer's sharing key, so nothing was shared."},
        {"revoked", "The share service did not accept this computer's sharing key, so nothing was shared."},
        {"daily_limit", "That is ten songs shared today, the most for one day. Share again tomorrow."},
        {"community_full", "The community is out of room for now, so nothing was sent. Try again later."},
        {"too_big", "Too big for the server: a song can be 60 MB, and one file 50."},
        {"too_many_files", "Too much in one song for the server: 24 players, 64 loops and 200 files at most."},
        {"too_many_players", "Too much in one song for the server: 24 players, 64 loops and 200 files at most."},
        {"too_many_clips", "Too much in one song for the server: 24 players, 64 loops and 200 files at most."},
        {"missing_files", "Some files did not arrive whole, so nothing is public. Press SHARE again."},
        {"size_mismatch", "Some files did not arrive whole, so nothing is public. Press SHARE again."},
        {"not_audio", "Some files did not arrive whole, so nothing is public. Press SHARE again."},
        {"gone", "The server no longer has this share. Press SHARE again."},
        {"not_found", "The server no longer has this share. Press SHARE again."},
        {"unavailable", "The server could not take this right now, so nothing is public. Try again in a minute."},
        {"bad_request", "The server could not read this song, so nothing was shared."},
        {"bad_manifest", "The server could not read this song, so nothing was shared."},
        {"bad_name", "The server could not read this song, so nothing was shared."},
        {"missing_file", "The server could not read this song, so nothing was shared."},
        {"unreferenced_file", "The server could not read this song, so nothing was shared."},
    };
    // Several codes share a sentence. An unknown or empty code gets the general one, so a new code
    // on the service still gives the user an answer.
    const auto it = kSentences.find(code);
    juce::String sentence = it != kSentences.end()
        ? juce::String(it->second)
        : juce::String("The server refused this share, so nothing is public.");
    // The service's own explanation is added as it came, in brackets after the sentence.
    if (explanation.isNotEmpty())
        sentence += " (" + explanation + ")";
    return sentence;
}

namespace {

class SendProgress : public juce::WebInputStream::Listener {
public:
    explicit SendProgress(const std::function<bool(int, int)>& f)
        : report(f)
    {
    }
    bool postDataSendProgress(juce::WebInputStream&, int sent, int total) override
    {
        // Returning false makes the stream give up the upload, which is how a cancel reaches a PUT
        // in progress. An empty function, as postJson passes, lets it go on.
        return report ? report(sent, total) : true;
    }

private:
    // Only a reference is kept, so the function must live as long as the listener; in request it
    // is the caller's argument and does.
    const std::function<bool(int, int)>& report;
};

} // namespace

ShareJob::Reply ShareJob::request(const juce::String& url, const juce::String& method, const juce::MemoryBlock& body,
    const juce::String& headers, int connectMs, int deadlineMs, const std::function<bool(int, int)>& progress)
{
    Reply reply;
    // A positive cap can shorten the deadline but not lengthen it.
    if (const int cap = deadlineCapMs.load(); cap > 0)
        deadlineMs = std::min(deadlineMs, cap);
    // The body goes as it is: the address keeps its query (an upload address's signature)
    // instead of the framework moving it into the body.
    juce::WebInputStream stream(juce::URL(url).withPOSTData(body), false);
    // No redirect is followed: such an answer comes back with its own status, which the callers
    // treat as a refusal, and the body with the credential goes to no other address.
    stream.withExtraHeaders(headers).withConnectionTimeout(connectMs).withNumRedirectsToFollow(0);
    // Post data makes the request a POST by itself; other methods have to be set by name.
    if (method != "POST")
        stream.withCustomRequestCommand(method);
    {
        // Testing dying and storing the stream happen under one lock, so the destructor cannot
        // slip in between and miss the stream. The lock is released before connecting, because the
        // deadline and the destructor need it to cancel.
        const std::lock_guard<std::mutex> hold(streamLock);
        if (dying.load())
            return reply;
        current = &stream;
    }
    SendProgress listener(progress);
    {
        // The deadline lives in an inner block, so it is gone before current is cleared and the
        // stream is destroyed.
        Deadline deadline(deadlineMs, [this] {
            const std::lock_guard<std::mutex> hold(streamLock);
            if (current != nullptr)
                current->cancel();
        });
        if (stream.connect(&listener) && !stream.isError()) {
            reply.reached = true;
            reply.httpStatus = stream.getStatusCode();
            juce::MemoryBlock data;
            char buffer[8192];
            // An expired deadline or the job's end is tested between reads; a read that blocks is
            // ended by cancel.
            while (
                !stream.isExhausted() && data.getSize() < kMaxReplyBytes && !deadline.hasExpired() && !dying.load()) {
                const int got = stream.read(buffer, sizeof buffer);
                if (got <= 0)
                    break;
                data.append(buffer, static_cast<std::size_t>(got));
            }
            // The last read can pass the limit by up to 8191 bytes, so the excess is cut off.
            if (data.getSize() > kMaxReplyBytes)
                data.setSize(kMaxReplyBytes);
            reply.text = fromUtf8(std::string_view(static_cast<const char*>(data.getData()), data.getSize()));
        }
        // A reply that ran out of time is thrown away whole, so a truncated body is not taken for
        // an answer. The caller sees it as not reached.
        if (deadline.hasExpired())
            reply = {};
    }
    {
        const std::lock_guard<std::mutex> hold(streamLock);
        current = nullptr;
    }
    if (reply.reached) {
        juce::var parsed;
        juce::String error;
        // A body that is not JSON, such as an error page, leaves json void and is still available
        // in text.
        if (readJson(reply.text, parsed, error))
            reply.json = parsed;
    }
    return reply;
}

ShareJob::Reply ShareJob::postJson(const juce::String& url, const juce::var& body, int timeoutMs)
{
    const auto text = juce::JSON::toString(body, true, 15);
    juce::MemoryBlock block(text.toRawUTF8(), text.getNumBytesAsUTF8());
    static const std::function<bool(int, int)> none;
    return request(url, "POST", block, "Content-Type: application/json", timeoutMs, timeoutMs * 2, none);
}

void ShareJob::deleteShare(const juce::String& work)
{
    // The var takes over the new object and counts its references, so there is no delete.
    auto* body = new juce::DynamicObject();
    body->setProperty("action", "delete");
    body->setProperty("key", send->key);
    body->setProperty("work", work);
    // The outcome is only logged, and the caller's result stands whatever the service answers. The
    // request goes out even after a cancel, because request does not look at the thread's exit
    // request; with dying set it returns without connecting.
    const Reply reply = postJson(send->endpoint, juce::var(body), kDeleteMs);
    diag::log("share: delete " + work + " -> " + juce::String(reply.httpStatus) + " "
        + (reply.json.isVoid() ? juce::String() : juce::JSON::toString(reply.json, true)));
}

namespace {

// The "begin" request: the credential, the song's title and artist, its manifest and every
// file of the package with its size.
juce::var shareBeginRequest(const ShareJob::Package& package, const ShareJob::Send& send)
{
    juce::Array<juce::var> list;
    for (const auto& f : package.files) {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", f.name);
        entry->setProperty("bytes", static_cast<juce::int64>(f.bytes));
        list.add(juce::var(entry));
    }
    juce::var manifest;
    juce::String error;
    // The manifest is parsed so that it goes into the request as a JSON object and not as quoted
    // text.
    readJson(fromUtf8(package.manifest), manifest, error);
    auto* begin = new juce::DynamicObject();
    begin->setProperty("action", "begin");
    begin->setProperty("key", send.key);
    begin->setProperty("title", send.title);
    begin->setProperty("artist", send.artist);
    begin->setProperty("manifest", manifest);
    begin->setProperty("files", list);
    return juce::var(begin);
}

} // namespace

void ShareJob::sendPackage(const Package& package, Result& result)
{
    double size = 0.0;
    for (const auto& f : package.files)
        size += static_cast<double>(f.bytes);
    // A first report with zero bytes moves the display from rendering to sending before the
    // service is contacted.
    post([this, size] {
        if (onProgress)
            onProgress({1, 0, 0, 0.0, size});
    });

    // The address is checked before a request that carries the key is built.
    if (!isServiceUrl(send->endpoint, send->loopbackTest)) {
        result.status = 3;
        diag::log("share: the service address is not usable");
        return;
    }
    ShareReply begun;
    if (!beginShare(package, size, begun, result))
        return;
    const juce::String work = begun.work;
    if (!uploadFiles(package, work, begun, size, result))
        return;
    diag::log("share: PUT " + juce::String(static_cast<int>(package.files.size())) + " files");
    // This is the last look at a cancel. After it publishShare sets finishing, and the share runs
    // to its end.
    if (stopped()) {
        deleteShare(work);
        result.status = 2;
        return;
    }
    publishShare(work, size, result);
}

// Opens the share on the service: its id and upload addresses come back in `begun`.
bool ShareJob::beginShare(const Package& package, double size, ShareReply& begun, Result& result)
{
    const Reply started = postJson(send->endpoint, shareBeginRequest(package, *send), kBeginMs);
    // A cancel ends the job here only if no answer came. If the service did answer, a share may
    // now exist there, so the code goes on to learn its id and uploadFiles deletes it at its first
    // check.
    if (stopped() && !started.reached) {
        result.status = 2;
        return false;
    }
    if (!started.reached) {
        result.status = 3;
        return false;
    }
    begun = readShareReply(started.text);
    const juce::String work = begun.work;
    // Both are needed: a good status without an id gives nothing to upload to or delete, so it
    // counts as refused.
    if (started.httpStatus >= 300 || work.isEmpty()) {
        result.status = 4;
        result.code = begun.error;
        result.message = refusalSentence(result.code, begun.why);
        diag::log("share: begin refused " + juce::String(started.httpStatus) + " " + result.code);
        return false;
    }
    diag::log("share: begin " + work + ", " + juce::String(static_cast<int>(package.files.size())) + " files, "
        + juce::String(static_cast<juce::int64>(size)) + " bytes");
    return true;
}

// Every file of the package, in order, to the address the service gave for its name.
bool ShareJob::uploadFiles(
    const Package& package, const juce::String& work, const ShareReply& begun, double size, Result& result)
{
    std::map<juce::String, juce::String> uploads;
    for (const auto& [name, address] : begun.uploads)
        uploads[name] = address; // a later entry for a name replaces an earlier one

    double done = 0.0;
    for (const auto& f : package.files) {
        // Checked before each file, so a cancel between two uploads does not start the next one.
        if (stopped()) {
            deleteShare(work);
            result.status = 2;
            return false;
        }
        const auto it = uploads.find(f.name);
        // A file the service listed no address for gets an empty one, which putFile refuses.
        const juce::String url = it != uploads.end() ? it->second : juce::String();
        if (!putFile(f, url, work, done, size, result))
            return false;
        done += static_cast<double>(f.bytes);
        // `done` counts whole files here, while putFile reports positions within a file on top of
        // the same total.
        post([this, done, size] {
            if (onProgress)
                onProgress({1, 0, 0, done, size});
        });
    }
    return true;
}

// One file's PUT to its upload address, `done` bytes of `size` sent before it.
bool ShareJob::putFile(
    const File& f, const juce::String& url, const juce::String& work, double done, double size, Result& result)
{
    if (url.isEmpty() || !isUploadUrl(url, send->loopbackTest)) {
        diag::log("share: no URL for " + f.name);
        refuseUploads(work, result);
        return false;
    }
    juce::MemoryBlock data;
    // The file is read back and must have the size begin announced; a file changed since the
    // render ends the share instead of arriving with the wrong length.
    if (!f.path.loadFileAsData(data) || static_cast<std::int64_t>(data.getSize()) != f.bytes || f.bytes <= 0) {
        diag::log("share: could not read " + f.name);
        deleteShare(work);
        result.status = 5;
        result.message = "Could not read " + f.name + ", so nothing was sent.";
        return false;
    }
    const juce::String type = f.name.endsWithIgnoreCase(".mid") ? "audio/midi" : "audio/wav";
    // The bar covers the whole package: with 3000000 bytes done and 500000 of this file sent it
    // reports 3500000. The return value breaks off the upload on a cancel.
    const std::function<bool(int, int)> progress = [this, done, size](int sent, int) {
        const double at = done + static_cast<double>(sent);
        post([this, at, size] {
            if (onProgress)
                onProgress({1, 0, 0, at, size});
        });
        return !stopped();
    };
    // 30 seconds plus one millisecond for every 32 bytes, the extra part capped at 30 minutes. A
    // file of 9600000 bytes gets 300000 ms more, 330 seconds in all.
    const int deadline = kPutMs + static_cast<int>(std::min<std::int64_t>(f.bytes / 32, 30 * 60 * 1000));
    const Reply put
        = request(url, "PUT", data, "Content-Type: " + type + "\r\nx-upsert: true", kPutMs, deadline, progress);
    // The cancel is tested before reached, because a broken-off upload also looks unreached and
    // would be reported as a connection failure.
    if (stopped()) {
        deleteShare(work);
        result.status = 2;
        return false;
    }
    if (!put.reached) {
        deleteShare(work);
        result.status = 3;
        return false;
    }
    // The start of the answer is logged on one line, at most 200 characters, so a long error page
    // does not fill the log.
    if (put.httpStatus < 200 || put.httpStatus > 299) {
        diag::log("share: PUT " + f.name + " -> " + juce::String(put.httpStatus) + " "
            + juce::String(oneLine(put.text, 200)));
        refuseUploads(work, result);
        return false;
    }
    return true;
}

// A file the service gave no usable address for, or refused: the share goes, and the user
// hears that the files did not arrive whole.
void ShareJob::refuseUploads(const juce::String& work, Result& result)
{
    deleteShare(work);
    result.status = 4;
    // The code is left empty because the service sent none for this case; the sentence is borrowed
    // from missing_files.
    result.code = {};
    result.message = refusalSentence("missing_files", {});
}

// The "finish" request that makes the uploaded share public; its link goes in `result`.
void ShareJob::publishShare(const juce::String& work, double size, Result& result)
{
    // Set before the request is made, so that from here on the cancel and close of the sheet leave
    // the thread alone.
    finishing.store(true);
    post([this, size] {
        if (onProgress)
            onProgress({2, 0, 0, size, size});
    });
    auto* finish = new juce::DynamicObject();
    finish->setProperty("action", "finish");
    finish->setProperty("key", send->key);
    finish->setProperty("work", work);
    const Reply finished = postJson(send->endpoint, juce::var(finish), kFinishMs);
    if (!finished.reached) {
        result.status = 3;
        return;
    }
    const ShareReply published = readShareReply(finished.text);
    const juce::String url = published.url;
    // A good status alone is not success: without a link there is nothing to show, so that case is
    // reported as refused below.
    if (finished.httpStatus < 300 && url.isNotEmpty()) {
        result.status = 0;
        result.url = url;
        diag::log("share: public " + url);
        return;
    }
    result.status = 4;
    result.code = published.error;
    result.message = refusalSentence(result.code, published.why);
    diag::log("share: finish refused " + juce::String(finished.httpStatus) + " " + result.code);
}

} // namespace jorv::ui
