// The track analysis pass on real files and worker threads: these tests prove which files
// are taken as tracks (length, a sure loop guess, the user's word), that a song is analysed
// once and kept from the cache afterwards, that an analysis stored without a key has its
// key heard once, that the queue drops repeated walked files and repeated grid edits while
// a player's load is always looked at (after any look of the same song in flight), that
// walks follow links without looping, that the decoder refuses headers that claim more
// audio than the file holds, that a FIFO named like a song is refused without waiting, and
// that the workers stop mid-analysis when the pass goes, without a kill and without storing a
// thing.
#include "ui/tracks/TrackPass.h"

#include "jorv/library/RowGuess.h"
#include "jorv/track/tests/SongFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/HostileSounds.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace trackpass_test {
namespace {

using jorv::ui::TrackCache;
using jorv::ui::TrackPass;

juce::File asFile(const std::filesystem::path& p)
{
    return juce::File(juce::String(p.string()));
}

// A 16-bit mono WAV of a tonal groove (A minor, 120 BPM) of the given bars, or of a quiet
// tone when `plain`.
void writeSong(const std::filesystem::path& p, int bars, int rate = 11025)
{
    jorv::track::test::SongSpec spec;
    spec.sampleRate = rate;
    spec.stereo = false;
    spec.sections = {{bars, jorv::track::test::Style::groove}};
    const auto song = jorv::track::test::makeSong(spec);
    jorv::test::Audio audio;
    audio.sampleRate = rate;
    audio.channels = {song.left};
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(jorv::test::writeWav(p, audio, jorv::test::WavEncoding::pcm16));
}

// A quiet tone; files of equal length and pitch share their bytes, so they share a content
// key (and so the user's word): give each file its own pitch.
void writeTone(const std::filesystem::path& p, double seconds, double hz = 220.0)
{
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(jorv::test::writeWav(p, jorv::test::sine(hz, seconds, 8000, 0.2f), jorv::test::WavEncoding::pcm16));
}

// Whether the path alone says, surely, that the file is a loop.
bool trackpassLoopIsSure(const std::filesystem::path& p)
{
    const auto g = jorv::library::analyzePath(p.string());
    return g.kind.known() && *g.kind.value == jorv::library::Kind::Loop && g.kind.confidence >= 0.9f;
}

struct TrackPassWorkersTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::test::TempDir dir;
    TrackCache cache {asFile(dir / "Tracks")};
    std::map<std::string, TrackPass::Result> results;
    int resultCount = 0;
    std::optional<TrackPass::Counts> counts;

    void listen(TrackPass& pass)
    {
        pass.onResult = [this](const TrackPass::Result& r) {
            results[r.path] = r;
            ++resultCount;
        };
        pass.onCounts = [this](const TrackPass::Counts& c) { counts = c; };
    }
    // Runs the message loop until the pass has reported its counts (it ran out of work).
    bool waitIdle()
    {
        counts.reset();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!counts && std::chrono::steady_clock::now() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return counts.has_value();
    }
    static TrackPass::Job songJob(const std::filesystem::path& p, bool reportStrips = true, int word = 0)
    {
        TrackPass::Job job;
        job.file = asFile(p);
        job.reportStrips = reportStrips;
        job.word = word;
        job.setWord = word != 0;
        return job;
    }
};

TEST_F(TrackPassWorkersTest, ThreadCountsAndNames)
{
    struct Case {
        int cores;
        const char* env;
        int threads;
    };
    for (const Case c : {Case {2, nullptr, 1}, Case {4, nullptr, 1}, Case {7, nullptr, 1}, Case {8, nullptr, 2},
             Case {32, nullptr, 2}, Case {8, "3", 3}, Case {8, "0", 2}, Case {2, "word", 1}, Case {2, "-2", 1}})
        EXPECT_EQ(TrackPass::chooseThreads(c.cores, c.env), c.threads) << c.cores << " " << (c.env ? c.env : "-");

    setenv("JORV_TRACK_THREADS", "3", 1);
    {
        TrackPass pass(cache);
        pass.start(0);
        unsetenv("JORV_TRACK_THREADS");
        ASSERT_EQ(pass.threadCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pass.threadName(i), "jorv-track-pass-" + juce::String(i));
        pass.start(1);
        EXPECT_EQ(pass.threadCount(), 3) << "start does nothing once workers run";
    }
}

// Which files are tracks: the length, a sure loop guess and the user's word decide.
TEST_F(TrackPassWorkersTest, FilesAreTracksByLengthGuessAndWord)
{
    const auto shortFile = dir / "songs" / "short.wav";
    const auto loopFile = dir / "songs" / "Loops" / "drums 124bpm.wav";
    const auto sampleWord = dir / "songs" / "long sample.wav";
    const auto trackWord = dir / "songs" / "short track.wav";
    writeTone(shortFile, 45.0);
    writeTone(loopFile, 90.0, 330.0);
    writeTone(sampleWord, 90.0, 440.0);
    writeSong(trackWord, 24); // 48 s
    ASSERT_TRUE(trackpassLoopIsSure(loopFile));

    TrackPass pass(cache);
    listen(pass);
    pass.push(songJob(shortFile), true);
    pass.push(songJob(loopFile), true);
    pass.push(songJob(sampleWord, true, 2), true);
    pass.push(songJob(trackWord, true, 1), true);
    pass.push(songJob(dir / "songs" / "gone.wav"), true);
    pass.start(2);
    ASSERT_TRUE(waitIdle());

    struct Case {
        std::filesystem::path file;
        bool asTrack;
        int word;
    };
    for (const auto& c : {Case {shortFile, false, 0}, Case {loopFile, false, 0}, Case {sampleWord, false, 2},
             Case {trackWord, true, 1}}) {
        ASSERT_EQ(results.count(c.file.string()), 1u) << c.file;
        const auto& r = results.at(c.file.string());
        EXPECT_EQ(r.asTrack, c.asTrack) << c.file;
        EXPECT_EQ(r.word, c.word) << c.file;
        EXPECT_EQ(cache.analysis(r.key).has_value(), c.asTrack) << c.file << ": only tracks are analysed";
    }
    const auto& track = results.at(trackWord.string());
    EXPECT_TRUE(track.analysedNow);
    EXPECT_TRUE(track.hasBeat);
    EXPECT_NEAR(track.bpm, 120.0, 1.0);
    EXPECT_EQ(track.keyTonic, 9);
    EXPECT_TRUE(track.keyMinor);
    EXPECT_NEAR(track.seconds, 48.0, 0.1);
    EXPECT_EQ(cache.user(track.key).playAs, 1) << "the word is stored with the song";
    EXPECT_EQ(results.count((dir / "songs" / "gone.wav").string()), 0u) << "a missing file delivers nothing";
    EXPECT_EQ(counts->looked, 5);
    EXPECT_EQ(counts->tracks, 1);
    EXPECT_EQ(counts->analysed, 1);
}

// A song is analysed once; later looks keep the cached analysis. One stored without a key
// gets its key heard once, and the user's grid re-times what is delivered.
TEST_F(TrackPassWorkersTest, CachedAnalysesAreKeptAndOldKeysHeardOnce)
{
    const auto song = dir / "songs" / "tune.wav";
    writeSong(song, 24);
    TrackPass pass(cache);
    listen(pass);
    pass.start(1);
    pass.push(songJob(song, true, 1), true);
    ASSERT_TRUE(waitIdle());
    const std::string key = results.at(song.string()).key;
    ASSERT_TRUE(jorv::ui::tracks::isKey(key));

    // Take the key out of the stored analysis, as an older program stored it.
    auto old = *cache.analysis(key);
    old.key = {};
    ASSERT_TRUE(cache.storeAnalysis(key, old));
    bool hasKey = true;
    ASSERT_TRUE(cache.analysis(key, hasKey));
    ASSERT_FALSE(hasKey);

    pass.push(songJob(song), true);
    ASSERT_TRUE(waitIdle());
    auto r = results.at(song.string());
    EXPECT_TRUE(r.kept);
    EXPECT_FALSE(r.analysedNow);
    EXPECT_TRUE(r.oldKeyHeard);
    EXPECT_EQ(r.keyTonic, 9);
    EXPECT_EQ(counts->oldKeysHeard, 1);

    // A user tempo: the analysis is done again on the user's grid, stored, and delivered.
    auto grid = cache.user(key);
    grid.bpm = 121.0;
    ASSERT_TRUE(cache.storeUser(key, grid));
    TrackPass::Job edit = songJob(song);
    edit.regrid = true;
    pass.push(edit, true);
    ASSERT_TRUE(waitIdle());
    r = results.at(song.string());
    EXPECT_FALSE(r.oldKeyHeard) << "the key is stored now";
    EXPECT_EQ(r.bpm, 121.0);
    ASSERT_TRUE(cache.regrid(key));
    EXPECT_EQ(cache.regrid(key)->bpm, 121.0);
    EXPECT_EQ(counts->analysed, 1) << "never analysed from scratch again";
}

// The queue: a walked file is looked at once per run, a player's load always; a grid edit
// already queued for the song drops a second one. Walks follow links without looping.
TEST_F(TrackPassWorkersTest, WalksQueueEachFileOnceAndSurviveLinkLoops)
{
    const auto root = dir / "lib";
    writeTone(root / "a" / "one.wav", 5.0);
    writeTone(root / "b" / "two.wav", 5.0, 330.0);
    writeTone(root / ".hidden.wav", 5.0, 440.0);
    std::ofstream(root / "notes.txt") << "not audio";
    std::filesystem::create_directory_symlink(root, root / "b" / "loop"); // a link back up the tree
    std::filesystem::create_directory_symlink(dir / "nowhere", root / "dangling");

    TrackPass pass(cache);
    listen(pass);
    pass.addFolder(asFile(root));
    pass.addFolder(asFile(root));
    pass.addFolder(asFile(root / "notes.txt")); // not a folder: nothing queued
    TrackPass::Job edit = songJob(root / "a" / "one.wav");
    edit.regrid = true;
    pass.push(edit, true);
    pass.push(edit, true);
    EXPECT_EQ(pass.counts().queued, 3) << "two walks and one grid edit";
    pass.start(1);
    ASSERT_TRUE(waitIdle());
    // One look for the grid edit, then one per audio file found (the second walk queues none).
    EXPECT_EQ(counts->looked, 1 + 3);
    EXPECT_EQ(counts->queued, 3 + 3);

    pass.addFolder(asFile(root));
    pass.push(songJob(root / "b" / "two.wav"), true); // a player's load of a walked file
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(counts->looked, 4 + 1);
    EXPECT_TRUE(results.count((root / "b" / "two.wav").string()));
    EXPECT_EQ(cache.lookupAny((root / ".hidden.wav").string()).has_value(), true) << "hidden files are walked";
}

// A player's job for a song another worker is looking at waits (parked) and runs right
// after that look; a second grid edit meanwhile is dropped.
TEST_F(TrackPassWorkersTest, JobsForASongBeingLookedAtWaitAndRunRightAfter)
{
    const auto song = dir / "songs" / "busy.wav";
    writeSong(song, 160); // 320 s: the first look analyses for a while
    const std::string key = TrackCache::keyOf(asFile(song));
    TrackPass pass(cache);
    listen(pass);
    pass.start(2);
    pass.push(songJob(song, true, 1), true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto waitFor = [&](auto&& done) {
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return cache.user(key).playAs == 1; })) << "the first look has begun";
    TrackPass::Job edit = songJob(song);
    edit.regrid = true;
    pass.push(edit, true);
    ASSERT_TRUE(waitFor([&] { return pass.counts().looked == 2; })) << "the other worker met the busy song";
    pass.push(edit, true);
    ASSERT_TRUE(waitFor([&] { return pass.counts().looked == 3; }));
    EXPECT_EQ(resultCount, 0) << "nothing delivered for the parked and the dropped job";
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(resultCount, 2) << "the first look, then the parked edit";
    EXPECT_EQ(counts->looked, 4);
    EXPECT_EQ(counts->queued, 4) << "the parked edit was queued again at the front";
    EXPECT_EQ(counts->analysed, 1);
}

TEST_F(TrackPassWorkersTest, TheDecoderRefusesHeadersThatClaimTooMuch)
{
    // A proper stereo file decodes to the mean of its channels.
    jorv::test::Audio stereo;
    stereo.sampleRate = 8000;
    stereo.channels = {std::vector<float>(8000, 0.5f), std::vector<float>(8000, -0.25f)};
    ASSERT_TRUE(jorv::test::writeWav(dir / "stereo.wav", stereo, jorv::test::WavEncoding::float32));
    juce::String why;
    const auto decoded = jorv::ui::trackpass::decodeMono(asFile(dir / "stereo.wav"), nullptr, &why);
    ASSERT_TRUE(decoded) << why;
    EXPECT_EQ(decoded->frames, 8000);
    EXPECT_TRUE(decoded->right.empty());
    EXPECT_FLOAT_EQ(decoded->left[4000], 0.125f);
    EXPECT_EQ(decoded->name, "stereo");

    // Headers patched to claim other rates and lengths.
    const auto patched = [&](const char* name, std::uint32_t rate, std::uint32_t dataBytes) {
        ASSERT_TRUE(
            jorv::test::writeWav(dir / name, jorv::test::sine(440.0, 0.5, 8000), jorv::test::WavEncoding::pcm16));
        std::fstream f(dir / name, std::ios::in | std::ios::out | std::ios::binary);
        const auto put32 = [&](std::streamoff at, std::uint32_t v) {
            f.seekp(at);
            for (int i = 0; i < 4; ++i)
                f.put(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        put32(24, rate);
        put32(28, rate * 2);
        put32(40, dataBytes); // the data chunk's size in a plain 44-byte header
    };
    patched("fast.wav", 1000000, 8000);
    patched("slow.wav", 4000, 8000);
    patched("long.wav", 384000, 0xFFFFFFF0u);
    for (const char* name : {"fast.wav", "slow.wav", "long.wav"}) {
        why = {};
        EXPECT_FALSE(jorv::ui::trackpass::decodeMono(asFile(dir / name), nullptr, &why)) << name;
        EXPECT_EQ(why, "could not decode") << name;
    }

    // Headers that claim hours in a file of a few hundred bytes: no song, and no length.
    ASSERT_TRUE(jorv::test::writeHostile(dir / "claims.wav", jorv::test::wavClaiming2To31Frames()));
    ASSERT_TRUE(jorv::test::writeHostile(dir / "claims.aiff", jorv::test::aiffClaimingMoreThanItHolds()));
    for (const char* name : {"claims.wav", "claims.aiff"}) {
        EXPECT_FALSE(jorv::ui::trackpass::decodeMono(asFile(dir / name), nullptr)) << name;
        EXPECT_EQ(jorv::ui::trackpass::lengthOf(asFile(dir / name)), 0.0) << name << " is not hours long";
    }
    EXPECT_EQ(jorv::ui::trackpass::lengthOf(asFile(dir / "stereo.wav")), 1.0);

    std::atomic<bool> stop {true};
    EXPECT_FALSE(jorv::ui::trackpass::decodeMono(asFile(dir / "stereo.wav"), &stop));
    EXPECT_FALSE(jorv::ui::trackpass::decodeMono(asFile(dir / "missing.wav"), nullptr));
}

// A FIFO named like a song, decoded, measured or looked at by a worker: refused at once, never
// an open that waits for a writer (which would hold the worker, and the join at quit, forever).
TEST_F(TrackPassWorkersTest, AFifoNamedLikeASongIsRefusedWithoutWaiting)
{
    const auto fifo = dir / "songs" / "pipe.wav";
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_TRUE(jorv::test::makeFifo(fifo));

    juce::String why;
    std::shared_ptr<jorv::SampleData> decoded;
    EXPECT_TRUE(jorv::test::returnsWithoutAWriter(fifo, [&] {
        decoded = jorv::ui::trackpass::decodeMono(asFile(fifo), nullptr, &why);
    })) << "the song decoder waited on a FIFO";
    EXPECT_FALSE(decoded);
    EXPECT_EQ(why, "could not decode");
    double seconds = -1.0;
    EXPECT_TRUE(jorv::test::returnsWithoutAWriter(fifo, [&] { seconds = jorv::ui::trackpass::lengthOf(asFile(fifo)); }))
        << "the length reader waited on a FIFO";
    EXPECT_EQ(seconds, 0.0);
    std::string key = "unset";
    EXPECT_TRUE(jorv::test::returnsWithoutAWriter(fifo, [&] { key = TrackCache::keyOf(asFile(fifo)); }))
        << "the content key waited on a FIFO";
    EXPECT_EQ(key, "");

    // A player's load of it: the look ends without a result, and the pass goes idle.
    TrackPass pass(cache);
    listen(pass);
    pass.start(1);
    pass.push(songJob(fifo, true, 1), true);
    counts.reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!counts && std::chrono::steady_clock::now() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    const bool idle = counts.has_value();
    // A worker still waiting is freed by a writer, so that the pass can be joined.
    for (int i = 0; i < 500 && !counts; ++i) {
        jorv::test::openFifoForAMoment(fifo);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    EXPECT_TRUE(idle) << "the worker's look waited on a FIFO";
    EXPECT_EQ(resultCount, 0) << "nothing is delivered for what is not a file";
}

// Quitting with an analysis in flight: the analysis sees the stop flag, the worker is
// joined (no kill), nothing is stored or delivered for that look.
TEST_F(TrackPassWorkersTest, WorkersStopMidAnalysisWhenThePassGoes)
{
    const auto song = dir / "songs" / "long.wav";
    writeSong(song, 240, 22050); // 8 minutes
    const std::string key = TrackCache::keyOf(asFile(song));
    auto pass = std::make_unique<TrackPass>(cache);
    listen(*pass);
    pass->start(1);
    pass->push(songJob(song, true, 1), true);
    // Wait until the look has begun (its word is stored before the analysis starts).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cache.user(key).playAs != 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(cache.user(key).playAs, 1);
    const auto t0 = std::chrono::steady_clock::now();
    pass.reset();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(took, 8.0) << "joined once the analysis saw the flag, never a ten-second wait";
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(resultCount, 0);
    EXPECT_FALSE(cache.analysis(key)) << "a cancelled analysis is not stored";
    EXPECT_TRUE(TrackCache(asFile(dir / "Tracks")).lookupAny(song.string())) << "the index was saved on the way out";
}

} // namespace
} // namespace trackpass_test
