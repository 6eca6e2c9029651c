// The share job against a loopback share service: a row of two sections is rendered into a
// package whose loops, MIDI parts and manifest are read back by independent readers (python's
// json, soxi, mido), uploaded whole and published, and its link goes to the desktop opener.
// The service's refusals and hostile answers (a refused or rate-limited begin, a redirect, an
// upload list that lacks a file or names a local file, an outside host or user-info, a refused
// or redirected PUT, a refused or silent finish) each end with the right status, sentence and
// clean-up, never following a redirect and never sending a file to an address it must not.
// A kept package is sent again only while its files are whole; a file that cannot be read
// whole deletes the share. Destroying a job in the middle of a request returns without a kill.
// Notes that ring past the end of a section's loop sound on at the start of the next section's
// clip of that player.
#include "ui/share/ShareJob.h"

#include "app/Diagnostics.h"
#include "app/tests/TestHome.h"
#include "platform/Opener.h"
#include "services/ai/tests/AiTestSupport.h"
#include "services/edit/MidiFileWriter.h"
#include "tests/support/FakeShareService.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/WavFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <optional>

namespace jorv::ui {
namespace {

SessionData::Player synthPlayer(int pitch, int count)
{
    SessionData::Player p;
    p.playMode = 3;
    for (int k = 0; k < count; ++k)
        p.notes.push_back({k * 1.0, 0.5, pitch + k, 0.9f});
    p.seqLengthBarsX100 = 100;
    return p;
}

// Sections A and B at 120 BPM in which only player `j` plays, at full volume in play mode
// `mode`, the sample at `paths[0]` in A and at `paths[1]` in B.
std::vector<render::SongSection> samplerSections(int j, int mode, const std::array<const char*, 2>& paths)
{
    std::vector<render::SongSection> list(2);
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto& s = list[i];
        s.name = i == 0 ? "A" : "B";
        s.session.bpm = 120.0;
        s.session.players.resize(SessionData::kPlayerSlots);
        auto& p = s.session.players[static_cast<std::size_t>(j)];
        p.playMode = mode;
        p.samplePath = paths[i];
        p.volume = 1.0f;
        s.plays[static_cast<std::size_t>(j)] = true;
    }
    return list;
}

// Scene row 0 of a grid, shared as a ROW: cells INTRO and DROP at 120 BPM with players 0 and
// 2 (the same sound in both, so one clip each) and player 2 with other notes in DROP (a
// second clip); a fill cell after them is left out.
share::Plan rowPlan()
{
    SceneGrid grid({"night"}, {"a", "b", "c"});
    for (int c = 0; c < 3; ++c) {
        SceneCell& cell = *grid.cellAt(0, c);
        cell.occupied = true;
        cell.name = c == 0 ? "INTRO" : c == 1 ? "DROP" : "FILL";
        cell.fill = c == 2;
        cell.session.bpm = 120.0;
        cell.session.players.resize(SessionData::kPlayerSlots);
        cell.session.players[0] = synthPlayer(48, 2);
        cell.session.players[2] = synthPlayer(60, c == 0 ? 3 : 4);
        cell.running[0] = cell.running[2] = true;
    }
    EXPECT_EQ(share::targets(grid, share::What::ROW), (std::vector<int> {0}));
    return share::makePlan(share::sections(grid, share::What::ROW, 0, 120.0), {});
}

struct Outcome {
    std::optional<ShareJob::Result> result;
    std::vector<ShareJob::Progress> progress;
};

class ShareJobThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.ok()); }

    std::unique_ptr<ShareJob::Send> sendTo(const std::string& endpoint, const std::string& key = "test-share-key")
    {
        auto send = std::make_unique<ShareJob::Send>();
        send->endpoint = endpoint;
        send->key = key;
        send->title = "Night \"drive\"";
        send->artist = "Me";
        send->loopbackTest = true;
        return send;
    }

    ShareJob::Inputs inputs()
    {
        ShareJob::Inputs in;
        in.plan = rowPlan();
        in.meta.title = "Night drive";
        in.meta.key = "A minor";
        in.samples.resize(in.plan.clips.size());
        in.kits.resize(in.plan.clips.size());
        in.folder = home.home().getChildFile("share");
        return in;
    }

    // Runs one job to its end, pumping the message loop (generously: a loaded machine).
    Outcome runJob(std::shared_ptr<ShareJob::Package> reuse, std::unique_ptr<ShareJob::Send> send, int capMs = 0)
    {
        return runJobOn(inputs(), std::move(reuse), std::move(send), capMs);
    }
    Outcome runJobOn(ShareJob::Inputs in, std::shared_ptr<ShareJob::Package> reuse,
        std::unique_ptr<ShareJob::Send> send, int capMs = 0)
    {
        Outcome out;
        auto job = std::make_unique<ShareJob>(std::move(in), std::move(reuse), std::move(send));
        job->onProgress = [&out](const ShareJob::Progress& p) { out.progress.push_back(p); };
        job->onDone = [&out](const ShareJob::Result& r) { out.result = r; };
        job->deadlineCapMs = capMs;
        job->startThread();
        for (int k = 0; k < 6000 && !out.result; ++k)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        job.reset();
        return out;
    }

    std::shared_ptr<ShareJob::Package> rendered()
    {
        auto out = runJob(nullptr, nullptr);
        EXPECT_TRUE(out.result && out.result->status == 1);
        return out.result ? out.result->package : nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::ScopedHome home;
    jorv::test::FakeShareService service;
};

std::string run(const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (!p.start(args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "(not started)";
    auto text = p.readAllProcessOutput();
    p.waitForProcessToFinish(60000);
    return text.trim().toStdString();
}

TEST_F(ShareJobThreads, ARowIsRenderedUploadedPublishedAndItsLinkOpened)
{
    std::vector<juce::StringArray> opened;
    platform::setLauncherForTests([&opened](const juce::StringArray& a) {
        opened.push_back(a);
        return true;
    });
    const Outcome out = runJob(nullptr, sendTo(service.endpoint()));
    ASSERT_TRUE(out.result.has_value());
    const auto& r = *out.result;
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.url.toStdString(), service.origin() + "/play?s=w1");
    EXPECT_TRUE(openShareLink(r.url));
    EXPECT_FALSE(openShareLink("file:///etc/passwd"));
    platform::setLauncherForTests({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (juce::StringArray {"xdg-open", r.url}));
    EXPECT_TRUE(diag::readAll().contains("share: not a web link"));

    // The package: three loops and four MIDI parts, in write order.
    ASSERT_NE(r.package, nullptr);
    juce::StringArray names;
    for (const auto& f : r.package->files)
        names.add(f.name);
    EXPECT_EQ(names,
        (juce::StringArray {
            "p0-c0.wav", "p2-c0.wav", "p2-c1.wav", "p0-s0.mid", "p2-s0.mid", "p0-s1.mid", "p2-s1.mid"}));

    const juce::File folder = r.package->folder;
    for (const auto& f : r.package->files) {
        if (f.name.endsWith(".wav")) {
            EXPECT_EQ(run({"soxi", "-r", f.path.getFullPathName()}), "48000");
            EXPECT_EQ(run({"soxi", "-c", f.path.getFullPathName()}), "2");
            EXPECT_EQ(run({"soxi", "-b", f.path.getFullPathName()}), "16");
            const auto wav = jorv::test::readWav(f.path.getFullPathName().toStdString());
            ASSERT_TRUE(wav.ok()) << wav.error;
            EXPECT_EQ(static_cast<std::int64_t>(wav.frames) * 4 + 104, f.bytes); // two seconds of 16-bit stereo
            EXPECT_EQ(wav.frames, 96000u);
        }
    }
    // mido: one track per part, named after the player, with the player's notes.
    const std::string midi = run({"/usr/bin/python3", "-c",
        "import mido,sys\n"
        "for n in sys.argv[1:]:\n"
        "  m=mido.MidiFile(n)\n"
        "  t=m.tracks[0]\n"
        "  name=[x.name for x in t if x.type=='track_name'][0]\n"
        "  print(len(m.tracks), m.ticks_per_beat, name, sum(1 for x in t if x.type=='note_on' and x.velocity>0))\n",
        folder.getChildFile("p0-s0.mid").getFullPathName(), folder.getChildFile("p2-s1.mid").getFullPathName()});
    EXPECT_EQ(midi, "1 960 INIT 2\n1 960 INIT 4");

    // python's json: the manifest on disk (CRLF, no byte-order mark) names exactly the files.
    const juce::File manifest = folder.getChildFile("manifest.json");
    juce::MemoryBlock raw;
    ASSERT_TRUE(manifest.loadFileAsData(raw));
    EXPECT_NE(static_cast<const char*>(raw.getData())[0], '\xEF');
    EXPECT_TRUE(raw.toString().contains("\r\n"));
    const std::string summary = run({"/usr/bin/python3", "-c",
        "import json,sys\n"
        "m=json.load(open(sys.argv[1]))\n"
        "files=sorted([c['file'] for p in m['players'] for c in p['clips'].values()]+[f for p in m['players'] for f in "
        "p['midi'].values()])\n"
        "print(m['v'], m['bpm'], m['key'], [p['i'] for p in m['players']], [(s['name'], s['bars'], s['plays']) for s "
        "in m['sections']])\n"
        "print(' '.join(files))\n",
        manifest.getFullPathName()});
    EXPECT_EQ(summary,
        "1 120 A minor [0, 2] [('INTRO', 8, {'0': 'c0', '2': 'c0'}), ('DROP', 8, {'0': 'c0', '2': 'c1'})]\n"
        "p0-c0.wav p0-s0.mid p0-s1.mid p2-c0.wav p2-c1.wav p2-s0.mid p2-s1.mid");

    // The service received every file whole, with its type, and the manifest inside begin.
    const auto shares = service.shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(shares[0].finished);
    EXPECT_EQ(shares[0].title, "Night \"drive\"");
    EXPECT_EQ(shares[0].announced.size(), 7u);
    for (const auto& f : r.package->files) {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.path.loadFileAsData(bytes));
        EXPECT_EQ(shares[0].uploaded.at(f.name.toStdString()),
            std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()));
        EXPECT_EQ(shares[0].contentType.at(f.name.toStdString()), f.name.endsWith(".mid") ? "audio/midi" : "audio/wav");
    }
    EXPECT_NE(shares[0].manifest.find("\"sections\""), std::string::npos);

    // Progress: render counts, then bytes, then publishing with everything sent.
    ASSERT_FALSE(out.progress.empty());
    EXPECT_EQ(out.progress.front().phase, 0);
    EXPECT_EQ(out.progress.back().phase, 2);
    EXPECT_EQ(out.progress.back().sent, out.progress.back().size);

    // The credential is never written to the log.
    EXPECT_FALSE(diag::readAll().contains("test-share-key"));
    EXPECT_TRUE(diag::readAll().contains("share: public " + r.url));
}

TEST_F(ShareJobThreads, RefusalsAndHostileAnswers)
{
    const auto package = rendered();
    ASSERT_NE(package, nullptr);
    using FS = jorv::test::FakeShareService;
    const std::string missing = "Some files did not arrive whole, so nothing is public. Press SHARE again.";
    struct Case {
        const char* what;
        FS::Misbehave how;
        std::string key;
        int status;
        std::string code, message;
        bool deleted;
        int puts; // PUT requests the service saw
    };
    auto how = [](auto set) {
        FS::Misbehave m;
        set(m);
        return m;
    };
    const std::string other = "http://127.0.0.2:9/elsewhere";
    const Case cases[] = {
        {"begin refused with a reason",
            how([](FS::Misbehave& m) { m.begin = FS::refusal(403, "daily_limit", "limit 10"); }), "test-share-key", 4,
            "daily_limit", "That is ten songs shared today, the most for one day. Share again tomorrow. (limit 10)",
            false, 0},
        {"begin without a share id", how([](FS::Misbehave& m) { m.begin = FS::json(200, "{\"why\":\"full\"}"); }),
            "test-share-key", 4, "", "The server refused this share, so nothing is public. (full)", false, 0},
        {"rate limited", how([](FS::Misbehave& m) { m.begin = FS::refusal(429, "unavailable", ""); }), "test-share-key",
            4, "unavailable", "The server could not take this right now, so nothing is public. Try again in a minute.",
            false, 0},
        {"begin redirected",
            how([&other](FS::Misbehave& m) { m.begin = jorv::test::FakeChatServer::redirect(other + "/api/community"); }),
            "test-share-key", 4, "", "The server refused this share, so nothing is public.", false, 0},
        {"a wrong credential", {}, "wrong", 4, "invalid_key",
            "The share service did not accept this computer's sharing key, so nothing was shared.", false, 0},
        {"a file without an address", how([](FS::Misbehave& m) { m.leaveOut = "p2-c0.wav"; }), "test-share-key", 4, "",
            missing, true, 1},
        {"a local file as the address", how([](FS::Misbehave& m) { m.uploadUrl["p0-c0.wav"] = "file:///etc/passwd"; }),
            "test-share-key", 4, "", missing, true, 0},
        {"an outside http host", how([](FS::Misbehave& m) { m.uploadUrl["p0-c0.wav"] = "http://example.org/u"; }),
            "test-share-key", 4, "", missing, true, 0},
        {"user-info in the address",
            how([](FS::Misbehave& m) { m.uploadUrl["p0-c0.wav"] = "http://me:pw@{host}/upload/w1/p0-c0.wav"; }),
            "test-share-key", 4, "", missing, true, 0},
        {"a refused PUT", how([](FS::Misbehave& m) {
             m.put = FS::refusal(409, "conflict", "");
             m.putFailsFor = "p2-c1.wav";
         }),
            "test-share-key", 4, "", missing, true, 3},
        {"a redirected PUT", how([&other](FS::Misbehave& m) { m.put = jorv::test::FakeChatServer::redirect(other); }),
            "test-share-key", 4, "", missing, true, 1},
        {"finish refused", how([](FS::Misbehave& m) { m.finish = FS::refusal(404, "gone", ""); }), "test-share-key", 4,
            "gone", "The server no longer has this share. Press SHARE again.", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jorv::test::FakeShareService fresh;
        FS::Misbehave m = c.how;
        for (auto& [name, url] : m.uploadUrl)
            if (const auto at = url.find("{host}"); at != std::string::npos)
                url.replace(at, 6, fresh.origin().substr(7));
        fresh.misbehave(m);
        const Outcome out = runJob(package, sendTo(fresh.endpoint(), c.key));
        ASSERT_TRUE(out.result.has_value());
        EXPECT_EQ(out.result->status, c.status);
        EXPECT_EQ(out.result->code.toStdString(), c.code);
        EXPECT_EQ(out.result->message.toStdString(), c.message);
        const auto shares = fresh.shares();
        EXPECT_EQ(!shares.empty() && shares[0].deleted, c.deleted);
        int puts = 0;
        for (const auto& a : fresh.actions())
            puts += a.rfind("PUT ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(puts, c.puts);
        for (const auto& rq : fresh.requests())
            EXPECT_EQ(rq.target.find("elsewhere"), std::string::npos); // no redirect followed
    }

    // A service that cannot be reached.
    jorv::test::FakeShareService gone;
    const std::string closed = gone.endpoint();
    gone.stop();
    const Outcome unreachable = runJob(package, sendTo(closed));
    ASSERT_TRUE(unreachable.result.has_value());
    EXPECT_EQ(unreachable.result->status, 3);
}

// The service names the share; a name holding a line break cannot write a log line of the
// service's choosing: it stays inside the one line that logs it, the break escaped.
TEST_F(ShareJobThreads, AShareNameWithALineBreakForgesNoLogLine)
{
    const auto package = rendered();
    ASSERT_NE(package, nullptr);
    using FS = jorv::test::FakeShareService;
    FS forging;
    FS::Misbehave m;
    m.begin = FS::json(
        200, R"({"work":"w1\n2026-01-01 00:00:00  share: public https://example.org/forged\r\u2028x","uploads":[]})");
    forging.misbehave(m);
    const Outcome out = runJob(package, sendTo(forging.endpoint()));
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->status, 4) << "no upload addresses: the share is refused";

    const juce::String log = diag::readAll();
    const juce::String escaped = "w1\\n2026-01-01 00:00:00  share: public https://example.org/forged\\r\\u2028x";
    EXPECT_TRUE(log.contains("  share: begin " + escaped + ", ")) << log;
    EXPECT_TRUE(log.contains("  share: delete " + escaped + " -> ")) << log;
    juce::StringArray lines;
    lines.addTokens(log, "\n", "");
    lines.removeEmptyStrings();
    for (const auto& line : lines) {
        EXPECT_FALSE(line.startsWith("2026-01-01 00:00:00")) << line;
        EXPECT_FALSE(line.containsAnyOf(juce::String::fromUTF8("\r\xe2\x80\xa8"))) << line;
    }
}

TEST_F(ShareJobThreads, KeptPackagesAndFilesThatCannotBeReadWhole)
{
    auto package = rendered();
    ASSERT_NE(package, nullptr);
    ASSERT_TRUE(ShareJob::packageIntact(*package));

    // Sent again untouched: no render (no phase 0 progress).
    {
        const Outcome out = runJob(package, sendTo(service.endpoint()));
        ASSERT_TRUE(out.result.has_value());
        EXPECT_EQ(out.result->status, 0);
        for (const auto& p : out.progress)
            EXPECT_NE(p.phase, 0);
    }
    // A file cut short on disk: the kept package is rendered again before it is sent.
    const juce::File first = package->files[0].path;
    ASSERT_TRUE(first.replaceWithText("short"));
    EXPECT_FALSE(ShareJob::packageIntact(*package));
    {
        const Outcome out = runJob(package, sendTo(service.endpoint()));
        ASSERT_TRUE(out.result.has_value());
        EXPECT_EQ(out.result->status, 0);
        EXPECT_FALSE(out.progress.empty());
        EXPECT_EQ(out.progress.front().phase, 0);
    }
    // A file that changes while the share begins: the share is deleted, nothing sent.
    package = rendered();
    ASSERT_NE(package, nullptr);
    jorv::test::FakeShareService racing;
    jorv::test::FakeShareService::Misbehave m;
    const juce::File victim = package->files[1].path;
    m.duringBegin = [victim] { victim.replaceWithText("cut"); };
    racing.misbehave(m);
    const Outcome out = runJob(package, sendTo(racing.endpoint()));
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->status, 5);
    EXPECT_EQ(out.result->message, "Could not read p2-c0.wav, so nothing was sent.");
    ASSERT_EQ(racing.shares().size(), 1u);
    EXPECT_TRUE(racing.shares()[0].deleted);
    EXPECT_EQ(racing.shares()[0].uploaded.count("p2-c0.wav"), 0u);
}

TEST_F(ShareJobThreads, AnUpperCaseMidiNameIsSentAsMidi)
{
    auto package = std::make_shared<ShareJob::Package>();
    package->folder = home.home();
    const juce::File file = home.home().getChildFile("P0-S0.MID");
    ASSERT_TRUE(file.replaceWithText("MThd"));
    package->files.push_back({"P0-S0.MID", file, file.getSize()});
    package->manifest = "{}\n";
    const Outcome out = runJob(package, sendTo(service.endpoint()));
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->status, 0);
    ASSERT_EQ(service.shares().size(), 1u);
    EXPECT_EQ(service.shares()[0].contentType.at("P0-S0.MID"), "audio/midi");
}

TEST_F(ShareJobThreads, SilentServicesEndWithoutAKill)
{
    const auto package = rendered();
    ASSERT_NE(package, nullptr);
    // A finish that never answers runs into its deadline: unreachable, no delete.
    jorv::test::FakeShareService::Misbehave m;
    m.finish = jorv::test::FakeChatServer::silent();
    service.misbehave(m);
    const Outcome out = runJob(package, sendTo(service.endpoint()), 1500);
    ASSERT_TRUE(out.result.has_value());
    EXPECT_EQ(out.result->status, 3);
    EXPECT_FALSE(service.shares()[0].deleted);

    // A finish whose answer trickles in is waited for.
    jorv::test::HttpReply slow = jorv::test::FakeShareService::json(200, "{\"url\":\"https://example.org/play?s=slow\"}");
    slow.shape = jorv::test::HttpReply::Shape::slow;
    slow.chunkBytes = 4;
    slow.chunkDelayMs = 20;
    m = {};
    m.finish = slow;
    service.misbehave(m);
    const Outcome trickled = runJob(package, sendTo(service.endpoint()));
    ASSERT_TRUE(trickled.result.has_value());
    EXPECT_EQ(trickled.result->status, 0);
    EXPECT_EQ(trickled.result->url, "https://example.org/play?s=slow");

    // Destroying a job that waits on a silent begin cancels the request and joins it; the
    // result it would have posted never arrives.
    m = {};
    m.begin = jorv::test::FakeChatServer::silent();
    service.misbehave(m);
    bool done = false;
    const std::size_t before = service.actions().size();
    auto job = std::make_unique<ShareJob>(inputs(), package, sendTo(service.endpoint()));
    job->onDone = [&done](const ShareJob::Result&) { done = true; };
    job->startThread();
    for (int k = 0; k < 2000 && service.actions().size() <= before; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_EQ(service.actions().size(), before + 1); // the begin is in flight
    job.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(done);
}

// Loop player 1 plays a loud sample (peaks of 3) in the first section and a quiet one in the
// second: two clips, trimmed together; what an earlier share left in the folder goes first.
TEST_F(ShareJobThreads, LoudPlayersAreTrimmedTogetherAndOldPackageFilesGo)
{
    std::vector<float> loud(96000), quiet(96000);
    for (std::size_t k = 0; k < loud.size(); ++k) {
        loud[k] = (k / 50) % 2 == 0 ? 3.0f : -3.0f;
        quiet[k] = loud[k] * 0.2f;
    }
    const auto loudSample = jorv::test::makeSample(loud);
    const auto quietSample = jorv::test::makeSample(quiet);
    std::vector<render::SongSection> list = samplerSections(1, 0, {"/s/loud.wav", "/s/quiet.wav"});
    ShareJob::Inputs in = inputs();
    in.plan = share::makePlan(
        std::move(list), [&](int section, int) { return section == 0 ? loudSample.get() : quietSample.get(); });
    ASSERT_EQ(in.plan.clips.size(), 2u);
    in.samples = {loudSample, quietSample};
    in.kits.resize(2);

    ASSERT_TRUE(in.folder.createDirectory());
    for (const char* name : {"p3-c9.wav", "p12-s3.mid", "p1-c0.wav.bak", "notes.txt", "manifest.json"})
        ASSERT_TRUE(in.folder.getChildFile(name).replaceWithText("old"));

    const Outcome out = runJobOn(std::move(in), nullptr, nullptr);
    ASSERT_TRUE(out.result.has_value());
    ASSERT_EQ(out.result->status, 1) << out.result->message;
    const auto& package = *out.result->package;

    juce::StringArray left;
    for (const auto& f : package.folder.findChildFiles(juce::File::findFiles, false))
        left.add(f.getFileName());
    left.sort(false);
    EXPECT_EQ(left, (juce::StringArray {"manifest.json", "notes.txt", "p1-c0.wav", "p1-c0.wav.bak", "p1-c1.wav"}));

    // The trim follows the peaks as rendered: 0.891 over the louder one when it is above
    // 0.891, else none; every written loop then peaks at 0.891 at most.
    const float gain = package.plan.gain[1];
    const juce::String log = diag::readAll();
    float rendered = 0.0f;
    for (const char* file : {"p1-c0.wav", "p1-c1.wav"}) {
        const juce::String line = log.fromLastOccurrenceOf(juce::String("share: ") + file + " ", false, false)
                                      .upToFirstOccurrenceOf("\n", false, false);
        ASSERT_TRUE(line.contains("(rendered ")) << line;
        rendered = std::max(rendered, line.fromFirstOccurrenceOf("(rendered ", false, false).getFloatValue());
        EXPECT_TRUE(line.contains(", trim " + diag::fixed(gain, 4) + "), ")) << line;
    }
    EXPECT_GT(rendered, 0.5f);
    EXPECT_NEAR(gain, rendered > 0.891f ? 0.891f / rendered : 1.0f, 0.002f);
    for (int c = 0; c < 2; ++c) {
        const auto wav = jorv::test::readWav(package.files[static_cast<std::size_t>(c)].path.getFullPathName().toStdString());
        ASSERT_TRUE(wav.ok());
        float peak = 0.0f;
        for (const auto& channel : wav.samples)
            for (const float v : channel)
                peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, 0.8915f);
    }
    EXPECT_NE(
        package.manifest.find("\"gain\": " + share::number(1.0 / static_cast<double>(gain), 4)), std::string::npos);
}

// A one-shot player whose last note in section A sounds on well past its one-bar loop, and
// that plays no notes in section B: B's clip takes the ring of A's notes from its first frame,
// and the log says how the ring was rendered.
TEST_F(ShareJobThreads, NotesRingingPastASectionOpenTheNextSectionsClip)
{
    std::vector<float> tone(4 * 48000);
    for (std::size_t k = 0; k < tone.size(); ++k)
        tone[k] = 0.5f * std::sin(static_cast<float>(k) * 0.05f);
    const auto sample = jorv::test::makeSample(tone);
    std::vector<render::SongSection> list = samplerSections(0, 1, {"/s/tone.wav", "/s/tone.wav"});
    for (auto& s : list)
        s.session.players[0].seqLengthBarsX100 = 100;
    list[0].session.players[0].notes = {{0.0, 0.5, 0, 0.9f}, {3.0, 8.0, 0, 0.9f}};
    ShareJob::Inputs in = inputs();
    in.plan = share::makePlan(std::move(list), [&](int, int) { return sample.get(); });
    ASSERT_EQ(in.plan.clips.size(), 2u);
    ASSERT_EQ(in.plan.clips[1].tailOf, 0);
    in.samples.assign(2, sample);
    in.kits.assign(2, nullptr);

    const Outcome out = runJobOn(std::move(in), nullptr, nullptr);
    ASSERT_TRUE(out.result.has_value());
    ASSERT_EQ(out.result->status, 1) << out.result->message;
    const auto& package = *out.result->package;
    juce::StringArray names;
    for (const auto& f : package.files)
        names.add(f.name);
    EXPECT_EQ(names, (juce::StringArray {"p0-c0.wav", "p0-c1.wav", "p0-s0.mid"}));

    // The ring was rendered over A with its loop made three bars long, to the note's end.
    const juce::String log = diag::readAll();
    const juce::String tail = log.fromLastOccurrenceOf("share: p0-c1.wav takes the tail of section 0: ", false, false)
                                  .upToFirstOccurrenceOf("\n", false, false);
    ASSERT_TRUE(tail.startsWith("288000 frames rendered, 2 notes, the ring peaks ")) << log;
    const juce::String ringPeak = tail.fromLastOccurrenceOf(" ", false, false);
    EXPECT_GT(ringPeak.getFloatValue(), 0.01f);

    // B plays nothing of its own: its clip is the ring, sounding from its first frames.
    const auto wav = jorv::test::readWav(package.files[1].path.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    float opening = 0.0f;
    for (const auto& channel : wav.samples)
        for (std::size_t k = 0; k < 4800 && k < channel.size(); ++k)
            opening = std::max(opening, std::abs(channel[k]));
    EXPECT_GT(opening, 0.01f);
    const juce::String written = "share: p0-c1.wav 192000 frames, 2.000 bars, peak " + ringPeak;
    EXPECT_TRUE(log.contains(written + " (rendered " + ringPeak + ", trim 1.0000), ")) << log;
}

TEST_F(ShareJobThreads, StoppingDuringTheRenderGivesNoPackage)
{
    // Twelve players of a second each: the stop, raised right after the start, lands long
    // before the last clip's check.
    std::vector<render::SongSection> list(1);
    auto& s = list[0];
    s.session.bpm = 120.0;
    s.session.players.resize(SessionData::kPlayerSlots);
    for (int j = 0; j < 12; ++j) {
        s.session.players[static_cast<std::size_t>(j)] = synthPlayer(40 + j, 4);
        s.plays[static_cast<std::size_t>(j)] = true;
    }
    ShareJob::Inputs in = inputs();
    in.plan = share::makePlan(std::move(list), {});
    ASSERT_EQ(in.plan.clips.size(), 12u);
    in.samples.assign(12, nullptr);
    in.kits.assign(12, nullptr);
    std::optional<ShareJob::Result> result;
    ShareJob job(std::move(in), nullptr, sendTo(service.endpoint()));
    job.onDone = [&result](const ShareJob::Result& r) { result = r; };
    job.startThread();
    job.signalThreadShouldExit();
    for (int k = 0; k < 6000 && !result; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(result->message, "");
    EXPECT_EQ(result->package, nullptr);
    EXPECT_TRUE(service.actions().empty()); // nothing reached the service
}

TEST_F(ShareJobThreads, ThePackageFolderIsPrivate)
{
    jorv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const juce::File folder = sharePackageFolder();
    ASSERT_NE(folder, juce::File());
    EXPECT_EQ(folder.getFileName(), "Jorv Studio SHARE");
    EXPECT_TRUE(folder.isAChildOf(home.home()));

    // The job makes it closed to others; a folder it cannot make fails the share.
    auto renderInto = [this](const juce::File& where) {
        ShareJob::Inputs in = inputs();
        in.folder = where;
        return runJobOn(std::move(in), nullptr, nullptr).result;
    };
    auto result = renderInto(folder);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 1);
    struct stat info { };
    ASSERT_EQ(::stat(folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    result = renderInto(home.home().getChildFile("missing").getChildFile("share"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 5);
    EXPECT_EQ(result->message, "Could not make a folder for the files, so nothing was sent.");
    EXPECT_EQ(result->package, nullptr);
}

TEST(ShareJobWav, WritesWholeFilesOrSaysWhy)
{
    jorv::test::ScopedHome home;
    const juce::File folder = home.home().getChildFile("out");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("p0-c0.wav");
    juce::String error;

    for (const auto& [left, right] : {std::pair<std::vector<float>, std::vector<float>> {{}, {}},
             std::pair<std::vector<float>, std::vector<float>> {{0.1f, 0.2f}, {0.1f}}}) {
        EXPECT_FALSE(ShareJob::writeWav16(file, left, right, 48000.0, error));
        EXPECT_EQ(error, "nothing to write");
        EXPECT_FALSE(file.exists());
    }

    const std::vector<float> left(1000, 0.5f), right(1000, -2.0f);
    ASSERT_TRUE(folder.getChildFile("old").replaceWithText(std::string(50000, 'x')));
    ASSERT_TRUE(folder.getChildFile("old").moveFileTo(file)); // an old, larger file is replaced
    ASSERT_TRUE(ShareJob::writeWav16(file, left, right, 48000.0, error));
    EXPECT_EQ(file.getSize(), 104 + 4 * 1000);
    const auto wav = jorv::test::readWav(file.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_NEAR(wav.samples[0][10], 0.5f, 1e-3f);
    EXPECT_NEAR(wav.samples[1][10], -1.0f, 1e-3f);

    // A link planted at the name is replaced by a file of its own; its target is untouched.
    const juce::File target = home.home().getChildFile("target.txt");
    ASSERT_TRUE(target.replaceWithText("keep"));
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(target.createSymbolicLink(file, true));
    ASSERT_TRUE(ShareJob::writeWav16(file, left, right, 48000.0, error));
    EXPECT_FALSE(file.isSymbolicLink());
    EXPECT_EQ(target.loadFileAsString(), "keep");

    // An old "file" that cannot be deleted (a folder with contents) is never appended to.
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(file.getChildFile("inside").create().wasOk());
    EXPECT_FALSE(ShareJob::writeWav16(file, left, right, 48000.0, error));
    EXPECT_EQ(error, "could not open p0-c0.wav");

    // The package's MIDI parts are written the same way: a planted link is replaced, a name
    // that cannot be freed is refused.
    render::MidiPart part;
    part.notes = {{0.0, 1.0, 60, 100}};
    part.bars = 1.0;
    part.ok = true;
    const juce::File midi = folder.getChildFile("p0-s0.mid");
    ASSERT_TRUE(target.createSymbolicLink(midi, true));
    ASSERT_TRUE(writeMidi(midi, part, "BASS", error, true));
    EXPECT_FALSE(midi.isSymbolicLink());
    EXPECT_EQ(target.loadFileAsString(), "keep");
    EXPECT_EQ(midi.getSize(), static_cast<juce::int64>(render::midiFileBytes(part, "BASS").size()));
    const juce::File blocked = folder.getChildFile("p0-s1.mid");
    ASSERT_TRUE(blocked.getChildFile("inside").create().wasOk());
    EXPECT_FALSE(writeMidi(blocked, part, "BASS", error, true));
    EXPECT_EQ(error, "could not open p0-s1.mid");
}

TEST(ShareService, EndpointsAndUploadAddresses)
{
    struct Case {
        const char* variable;
        const char* endpoint; // "" when ignored
    };
    const Case cases[] = {
        {"http://127.0.0.1:8123/api/community", "http://127.0.0.1:8123/api/community"},
        {"http://localhost:8123/community", "http://localhost:8123/community"},
        {"http://example.org/community", ""},
        {"https://127.0.0.1:8123/community", ""},
        {"http://me@127.0.0.1:8123/community", ""},
        {"file:///tmp/community", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        jorv::test::ScopedShareEndpoint scoped(c.variable);
        const ShareService s = shareService();
        EXPECT_EQ(s.endpoint.toStdString(), c.endpoint) << c.variable;
        EXPECT_EQ(s.loopbackTest, *c.endpoint != 0);
        EXPECT_EQ(ShareJob::endpoint(), s.endpoint); // the build has no service configured
        if (s.configured())
            EXPECT_EQ(s.playPage, juce::String(c.endpoint).upToLastOccurrenceOf(":", false, false) + ":8123/play");
    }

    const std::tuple<const char*, bool, bool> uploads[] = {
        {"https://files.example.org/u/p0-c0.wav?sig=1", true, true},
        {"https://me@files.example.org/u", false, false},
        {"https:///u", false, false},
        {"http://files.example.org/u", false, false},
        {"http://127.0.0.1:9/u", false, true},
        {"file:///etc/passwd", false, false},
        {"ftp://example.org/u", false, false},
        {"https://example.org/a b", false, false},
        {"", false, false},
    };
    for (const auto& [url, normal, underTest] : uploads) {
        EXPECT_EQ(isUploadUrl(url, false), normal) << url;
        EXPECT_EQ(isUploadUrl(url, true), underTest) << url;
    }
}

TEST(ShareService, RefusalSentences)
{
    const std::pair<const char*, const char*> cases[] = {
        {"too_big", "Too big for the server: a song can be 60 MB, and one file 50."},
        {"too_many_players", "Too much in one song for the server: 24 players, 64 loops and 200 files at most."},
        {"not_audio", "Some files did not arrive whole, so nothing is public. Press SHARE again."},
        {"unreferenced_file", "The server could not read this song, so nothing was shared."},
        {"community_full", "The community is out of room for now, so nothing was sent. Try again later."},
        {"revoked", "The share service did not accept this computer's sharing key, so nothing was shared."},
        {"Daily_Limit", "The server refused this share, so nothing is public."},
        {"", "The server refused this share, so nothing is public."},
    };
    for (const auto& [code, sentence] : cases)
        EXPECT_EQ(ShareJob::refusalSentence(code, {}), sentence);
    EXPECT_EQ(ShareJob::refusalSentence("gone", "expired"),
        "The server no longer has this share. Press SHARE again. (expired)");
}

} // namespace
} // namespace jorv::ui
