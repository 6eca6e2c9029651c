// The render worker and the files it writes: MIDI files whose end of track stays last and
// that replace older files, WAV files that are whole 24-bit stereo PCM or not there at all
// (a write that fails is reported and its partial file deleted), file names made legal and
// never overwriting, a batch of renders, copies and MIDI parts with per-job failures in its
// summary, and the two ways of stopping: STOP ends the batch after the job in progress (or
// ends a wait for stems), a stop at quit cancels the bounce in progress and leaves no file.
#include "ui/edit/RenderWorker.h"
#include "services/edit/MidiFileWriter.h"

#include "jorv/render/MidiPart.h"
#include "jorv/state/sources/KitState.h"
#include "jorv/stems/StemSet.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace jorv::ui::renderworkertest {

// At this rate and 120 BPM a bar of four beats lasts 2 s, or 96000 frames; the one-bar samples and
// the frame counts checked below rest on that.
constexpr double kRate = 48000.0;

// A folder under a unique temporary name, removed with its contents at the end of the test. `dir`
// takes its path from `temp`, so `temp` has to be declared first.
struct TempFolder {
    juce::TemporaryFile temp;
    juce::File dir = temp.getFile();
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false))
            out.add(f.getFileName());
        // The order in which a folder is listed depends on the file system, so the names are
        // sorted before a comparison. In this order "(" comes before ".", which puts "1bar(2).wav"
        // ahead of "1bar.wav".
        out.sort(false);
        return out;
    }
};

// Lets writes past `bytes` fail with EFBIG instead of ending the process.
struct FileSizeLimit {
    // The limit holds for the whole process, so the old one is kept here and put back when the
    // object goes; tests keep it in a small block around the one write that should fail.
    rlimit before {};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit now = before;
        // Just the soft limit is lowered. The hard limit stays as it was, which lets an ordinary
        // process raise the soft one again in the destructor.
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
};

std::vector<std::uint8_t> bytesOf(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    const auto* p = static_cast<const std::uint8_t*>(block.getData());
    return {p, p + block.getSize()};
}

render::MidiPart partOf(std::vector<render::MidiNote> notes, double bars = 1.0)
{
    render::MidiPart p;
    p.notes = std::move(notes);
    p.bars = bars;
    p.bpm = 120.0;
    p.ok = true;
    return p;
}

// Repeatable stereo noise: the seed is fixed, so each run gets the same samples. The right channel
// is the left one negated, so a file with swapped or doubled channels does not match.
std::shared_ptr<const SampleData> noise(int frames, float amplitude = 0.3f)
{
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    std::uint32_t x = 12345;
    for (int k = 0; k < frames; ++k) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
        x = x * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to -1 up to just below 1 before scaling: 0
        // gives -1, 8388608 gives 0.
        l[static_cast<std::size_t>(k)] = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
        r[static_cast<std::size_t>(k)] = -l[static_cast<std::size_t>(k)];
    }
    return test::makeSample(std::move(l), std::move(r));
}

// Player 2 loops a one-bar sample at 120 BPM; player 4 plays synth notes for one bar.
SessionData session()
{
    SessionData s;
    s.bpm = 120.0;
    s.masterVolume = 1.0f;
    // With the limiter off and the volumes at 1, a sample louder than full scale stays too loud in
    // the mix; the clipped batch below needs that.
    s.limitOn = false;
    s.players.resize(8);
    SessionData::Player& loop = s.players[2];
    loop.samplePath = "/packs/loop.wav";
    loop.playMode = 0;
    loop.sampleBpm = 120.0f;
    loop.volume = 1.0f;
    SessionData::Player& synth = s.players[4];
    synth.playMode = 3;
    synth.seqLengthBarsX100 = 100;
    synth.notes = {{0.0, 1.0, 0, 1.0f}, {1.0, 2.0, 7, 0.5f}};
    return s;
}

// Players count from 0 here, while file names and the clip warning count from 1: player 2 appears
// as "03".
RenderWorker::Job job(int player, RenderKind kind, juce::String name, std::shared_ptr<const SampleData> sample = {},
    juce::File source = {})
{
    RenderWorker::Job j;
    j.player = player;
    j.kind = kind;
    j.name = std::move(name);
    j.sample = std::move(sample);
    j.source = std::move(source);
    return j;
}

// Polls the worker's flag and gives up after about `ms`, so a worker that hangs fails the test
// instead of blocking it. The sleeps are counted, not the clock, so the real wait can be somewhat
// longer.
bool finishes(RenderWorker& w, int ms = 60000)
{
    for (int waited = 0; waited < ms && !w.finished.load(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return w.finished.load();
}

// ---- MIDI files ----

TEST(MidiFileWriter, WritesReplacesAndSaysWhyItFailed)
{
    TempFolder folder;
    const juce::File file = folder.dir.getChildFile("part.mid");
    const render::MidiPart big = partOf({{0.0, 1.0, 60, 100}, {1.0, 1.0, 62, 90}, {2.0, 2.5, 64, 80}}, 2.0);
    // A known text in `error` shows that a successful write leaves it alone.
    juce::String error = "untouched";
    ASSERT_TRUE(writeMidi(file, big, "Bass", error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(bytesOf(file), render::midiFileBytes(big, "Bass"));

    // A smaller file over it replaces it instead of appending.
    const render::MidiPart small = partOf({});
    ASSERT_TRUE(writeMidi(file, small, "B", error));
    EXPECT_EQ(bytesOf(file), render::midiFileBytes(small, "B"));

    // The missing parent folder makes the open fail; the message carries the file's name without
    // its path.
    EXPECT_FALSE(writeMidi(folder.dir.getChildFile("no such folder/x y.mid"), small, "", error));
    EXPECT_EQ(error, "could not open x y.mid");
}

TEST(MidiFileWriter, AFailedWriteIsReportedAndLeavesNoFile)
{
    TempFolder folder;
    std::vector<render::MidiNote> notes;
    // 4000 notes of a quarter beat fill 1000 beats, the 250 bars given below. With a start and an
    // end for each note the data is far longer than 4096 bytes, so the file opens but cannot be
    // completed.
    for (int k = 0; k < 4000; ++k)
        notes.push_back({k * 0.25, 0.25, 60 + k % 12, 100});
    const juce::File file = folder.dir.getChildFile("long.mid");
    juce::String error;
    {
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(writeMidi(file, partOf(notes, 250.0), "x", error));
    }
    EXPECT_EQ(error, "could not write long.mid");
    EXPECT_FALSE(file.exists());
}

// ---- WAV files ----

TEST(RenderWav, WholeStereo24BitOrNothing)
{
    TempFolder folder;
    const auto s = noise(9600);
    juce::String error;
    const juce::File file = folder.dir.getChildFile("a.wav");
    // A rate other than kRate shows that the header gets the rate passed in.
    ASSERT_TRUE(RenderWorker::writeWav(file, s->left, s->right, 44100.0, error)) << error;
    const test::WavFile wav = test::readWav(file.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.sampleRate, 44100u);
    ASSERT_EQ(wav.frames, 9600u);
    // The first frame, one inside and the last, so an offset or a cut end shows up.
    for (std::size_t k : {0u, 77u, 9599u}) {
        // A 24-bit step is about 1.2e-7, so this tolerance allows some eight steps, while the
        // rounding of a 16-bit file (steps of 3e-5) would generally miss it.
        EXPECT_NEAR(wav.samples[0][k], s->left[k], 1e-6f);
        EXPECT_NEAR(wav.samples[1][k], s->right[k], 1e-6f);
    }

    // A disk that fills up: reported, and no partial file stays behind.
    const juce::File full = folder.dir.getChildFile("full.wav");
    {
        // The samples alone take 9600 x 2 x 3 = 57600 bytes, so the limit is reached partway
        // through the audio.
        const FileSizeLimit limit(20000);
        EXPECT_FALSE(RenderWorker::writeWav(full, s->left, s->right, kRate, error));
    }
    EXPECT_EQ(error, "could not write full.wav");
    EXPECT_FALSE(full.exists());

    EXPECT_FALSE(RenderWorker::writeWav(folder.dir.getChildFile("gone/b.wav"), s->left, s->right, kRate, error));
    EXPECT_EQ(error, "could not open b.wav");

    // Quitting while a file is written: no message, and the unfinished file goes.
    const std::atomic<bool> stop {true};
    error = "untouched";
    const juce::File cut = folder.dir.getChildFile("cut.wav");
    // The flag is already set when the write begins. The result is false as for a failure, and the
    // untouched `error` is what tells a stop from a real one.
    EXPECT_FALSE(RenderWorker::writeWav(cut, s->left, s->right, kRate, error, &stop));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(cut.exists());
}

// ---- Names ----

TEST(RenderWorkerNames, BaseNamesLabelsAndFreeFiles)
{
    // The base is the player's number from 1 in two digits, a space, and the name without its last
    // extension and without characters that are illegal in file names. An empty name leaves the
    // number and its space.
    struct Base {
        int player;
        const char* name;
        const char* base;
    };
    for (const Base& c : {Base {4, "Kick.take.wav", "05 Kick.take"}, Base {4, "a/b:c", "05 abc"},
             Base {0, "Drum Loop", "01 Drum Loop"}, Base {23, "\"#@,;:<>*^|?\\/x.y", "24 x"}, Base {9, "", "10 "}})
        EXPECT_EQ(RenderWorker::baseName(c.player, c.name), c.base) << c.name;
    // The cap of 128 includes the number in front: "01 " and 125 of the 300 letters remain.
    EXPECT_EQ(RenderWorker::baseName(0, juce::String::repeatedString("n", 300)).length(), 128);

    // The tempo is rounded to a whole number (127.5 gives 128). Bars keep up to two decimals
    // without trailing zeros, so 2.999 becomes 3 and 0.25 stays.
    struct Label {
        double bpm;
        const char* base;
        double bars;
        const char* label;
    };
    for (const Label& c : {Label {124.0, "01 Drum Loop", 4.0, "01 Drum Loop 124bpm 4bar"},
             Label {90.0, "07 Pad", 1.5, "07 Pad 90bpm 1.5bar"},
             Label {128.0, "12 Stab", 0.25, "12 Stab 128bpm 0.25bar"}, Label {127.5, "x", 2.999, "x 128bpm 3bar"}}) {
        SessionData s;
        s.bpm = c.bpm;
        // The worker is built for its session's tempo and its thread is not started.
        const RenderWorker w(s, {}, {}, kRate, {});
        EXPECT_EQ(w.passLabel(c.base, c.bars), c.label);
    }

    TempFolder folder;
    EXPECT_EQ(
        RenderWorker::freeFile(folder.dir, "03 Bass 124bpm 4bar", ".wav").getFileName(), "03 Bass 124bpm 4bar.wav");
    folder.dir.getChildFile("03 Bass 124bpm 4bar.wav").create();
    EXPECT_EQ(
        RenderWorker::freeFile(folder.dir, "03 Bass 124bpm 4bar", ".wav").getFileName(), "03 Bass 124bpm 4bar(2).wav");
    folder.dir.getChildFile("03 Bass 124bpm 4bar(2).wav").create();
    EXPECT_EQ(
        RenderWorker::freeFile(folder.dir, "03 Bass 124bpm 4bar", ".wav").getFileName(), "03 Bass 124bpm 4bar(3).wav");
    // A name that already ends in a number counts on from it: "take(8)", not "take(7)(2)".
    folder.dir.getChildFile("take(7).wav").create();
    EXPECT_EQ(RenderWorker::freeFile(folder.dir, "take(7)", ".wav").getFileName(), "take(8).wav");

    // The percentage is cut, not rounded (3 of 8 is 37.5, shown as 37), and held to 0-100, with 0
    // for a total of zero. PREPARING shows just while nothing is done yet; from the first finished
    // piece the percentage takes over.
    struct Wait {
        int done, total;
        bool preparing;
        const char* line;
    };
    for (const Wait& c : {Wait {3, 8, false, "WAITING FOR STEMS 37%"}, Wait {0, 8, true, "PREPARING STEMS"},
             Wait {1, 8, true, "WAITING FOR STEMS 12%"}, Wait {0, 0, false, "WAITING FOR STEMS 0%"},
             Wait {-2, 8, false, "WAITING FOR STEMS 0%"}, Wait {9, 8, false, "WAITING FOR STEMS 100%"}})
        EXPECT_EQ(RenderWorker::stemWaitLine(c.done, c.total, c.preparing), c.line);
}

// ---- Batches ----

TEST(RenderWorkerThreads, ABatchWritesEachKindAndSummarisesFailures)
{
    // Sources live in a folder of their own, so the listing of `out` holds nothing but what the
    // worker wrote.
    TempFolder out;
    TempFolder in;
    const auto loop = noise(96000); // one bar at 120 BPM
    const juce::File source = in.dir.getChildFile("Loop.aif");
    ASSERT_TRUE(source.replaceWithText("not really audio, copied as it is"));
    const juce::File deleted = in.dir.getChildFile("Kick.wav");

    // The repeated render must take a free name. Three jobs must fail without ending the batch: a
    // source that was not created, a source that is a folder, and a player without a sample.
    std::vector<RenderWorker::Job> jobs {job(2, RenderKind::render, "Loop.wav", loop),
        job(2, RenderKind::render, "Loop.wav", loop), job(4, RenderKind::midi, "Keys"),
        job(2, RenderKind::copy, "Loop.aif", loop, source), job(0, RenderKind::copy, "Kick", loop, deleted),
        job(1, RenderKind::copy, "Folder", loop, in.dir), job(5, RenderKind::render, "Empty")};
    RenderWorker w(session(), jobs, out.dir, kRate, {});
    w.startThread();
    ASSERT_TRUE(finishes(w));
    // Failed jobs count as done too: four written and three failed.
    EXPECT_EQ(w.done.load(), 7);

    const juce::String dot(juce::CharPointer_UTF8("\xc2\xb7"));
    EXPECT_EQ(w.statusNow(),
        "4 written " + dot + " Kick: the file is gone " + dot + " Folder: the file is gone " + dot
            + " Empty: the player is empty");
    EXPECT_EQ(out.names(),
        juce::StringArray(
            {"03 Loop 120bpm 1bar(2).wav", "03 Loop 120bpm 1bar.wav", "03 Loop.aif", "05 Keys 120bpm 1bar.mid"}));
    // Written files are listed in job order, unlike the sorted names above, and failed jobs add no
    // entry. The second render is therefore at 1, the MIDI part at 2 and the copy at 3.
    const juce::StringArray written = w.writtenNow();
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(juce::File(written[0]).getFileName(), "03 Loop 120bpm 1bar.wav");
    EXPECT_EQ(juce::File(written[2]).getFileName(), "05 Keys 120bpm 1bar.mid");

    const test::WavFile wav = test::readWav(written[0].toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames, 96000u);
    float peak = 0.0f;
    for (const float v : wav.samples[0])
        peak = std::max(peak, std::abs(v));
    // Guards against a file of the right length that holds silence.
    EXPECT_GT(peak, 0.05f);

    const render::MidiPart part = render::midiPart(session(), 4);
    // The track title inside the file is the job's plain name, not the file name with its number,
    // tempo and bars.
    EXPECT_EQ(bytesOf(juce::File(written[2])), render::midiFileBytes(part, "Keys"));
    EXPECT_EQ(juce::File(written[3]).loadFileAsString(), "not really audio, copied as it is");
}

TEST(RenderWorkerThreads, SummariesOfCleanAndClippedBatches)
{
    TempFolder out;
    RenderWorker one(session(), {job(4, RenderKind::midi, "Keys")}, out.dir, kRate, {});
    one.startThread();
    ASSERT_TRUE(finishes(one));
    EXPECT_EQ(one.statusNow(), "1 file written");

    SessionData loud = session();
    loud.players[2].volume = 1.0f;
    // Peaks near twice full scale, so the render clips.
    const auto hot = noise(96000, 2.0f);
    // The clipped render sits between two MIDI jobs, so its warning has to survive the job after
    // it. It still counts as written.
    RenderWorker three(loud,
        {job(4, RenderKind::midi, "Keys"), job(2, RenderKind::render, "Hot", hot), job(4, RenderKind::midi, "Keys")},
        out.dir, kRate, {});
    three.startThread();
    ASSERT_TRUE(finishes(three));
    EXPECT_EQ(three.statusNow(),
        "3 files written" + juce::String(juce::CharPointer_UTF8("  \xe2\x9a\xa0 clipped: "))
            + "03 (turn the channel fader down and render again)");
}

TEST(RenderWorkerThreads, StemWaitsStopAndFailedStemsFail)
{
    TempFolder out;
    const auto loop = noise(96000);
    auto waiting = std::make_shared<stems::StemSet>(loop, true); // nobody separates it
    RenderWorker::Job j = job(2, RenderKind::render, "Loop", loop);
    j.stems = waiting;
    bool preparing = true;
    // The callback holds a reference to `preparing`, which is declared before the worker and so
    // outlives it.
    RenderWorker w(session(), {j}, out.dir, kRate, [&preparing] { return preparing; });
    w.startThread();
    for (int k = 0; k < 1000 && !w.waitingForStems.load(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(w.waitingForStems.load());
    // The waiting flag and the status line are separate values, so seeing the first does not prove
    // that the second is already set.
    for (int k = 0; k < 1000 && w.statusNow() != "PREPARING STEMS"; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(w.statusNow(), "PREPARING STEMS");
    w.requestStop();
    ASSERT_TRUE(finishes(w));
    // The job that was waiting is not counted, as it wrote nothing.
    EXPECT_EQ(w.statusNow(), "stopped after 0 of 1");
    EXPECT_FALSE(w.waitingForStems.load());
    EXPECT_TRUE(out.names().isEmpty());

    auto failed = std::make_shared<stems::StemSet>(loop, true);
    // Set before the worker starts, so there is no wait to stop: failed stems count as this job's
    // failure and the batch ends with its normal summary.
    failed->failed.store(true);
    j.stems = failed;
    j.name = "Bass";
    RenderWorker f(session(), {j}, out.dir, kRate, {});
    f.startThread();
    ASSERT_TRUE(finishes(f));
    EXPECT_EQ(f.statusNow(),
        "0 written " + juce::String(juce::CharPointer_UTF8("\xc2\xb7 ")) + "Bass: its stems could not be separated");
}

TEST(RenderWorkerThreads, StopEndsAfterTheJobInProgressWhileQuitCancelsIt)
{
    // A loop set to 100 bars: a bounce long enough that it is still running when asked to stop.
    SessionData s = session();
    // In hundredths of a bar: 10000 is 100 bars, or 200 s of audio at 120 BPM.
    s.players[2].loopLengthBarsX100 = 10000;
    const auto loop = noise(96000);

    TempFolder stopped;
    RenderWorker w(
        s, {job(2, RenderKind::render, "Long", loop), job(4, RenderKind::midi, "Keys")}, stopped.dir, kRate, {});
    w.startThread();
    // The stop must arrive during the first job; asked for any earlier, it could end the batch
    // with nothing written.
    for (int k = 0; k < 1000 && !w.statusNow().startsWith("1 / 2"); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    w.requestStop(); // STOP: the bounce in progress runs to its end and is written
    ASSERT_TRUE(finishes(w, 120000));
    EXPECT_EQ(w.statusNow(), "stopped after 1 of 2");
    EXPECT_EQ(stopped.names(), juce::StringArray({"03 Long 120bpm 100bar.wav"}));

    TempFolder quit;
    // Held by pointer so that the test can run the destructor itself at the end.
    auto q
        = std::make_unique<RenderWorker>(s, std::vector<RenderWorker::Job> {job(2, RenderKind::render, "Long", loop)},
            quit.dir, kRate, std::function<bool()> {});
    q->startThread();
    // The first status text is the sign that the worker has begun.
    for (int k = 0; k < 1000 && q->statusNow().isEmpty(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    q->stopNow(); // quitting: the bounce stops at its next block, nothing is left on disk
    // Checked without polling: `stopNow` has to return with the thread already ended.
    EXPECT_TRUE(q->finished.load());
    EXPECT_FALSE(q->isThreadRunning());
    EXPECT_EQ(q->statusNow(), "stopped after 0 of 1");
    EXPECT_TRUE(quit.names().isEmpty());
    q.reset(); // a second stop in the destructor is harmless
}

} // namespace jorv::ui::renderworkertest
