// Master recording on a fake device that the test clocks block by block, with a tone on
// the live input so the master carries a known signal: the file is the master output
// exactly, 24-bit stereo with whole header sizes, faded in and out over 5 ms; short and
// empty takes; a second start while the first take is finishing or still recording; the
// stall guard; device changes and failures; a stalled disk, which drops whole blocks
// without ever holding up the callback or the stop and still leaves a whole file; and
// takes that never reached the interface (the host destroyed mid-take, or the message loop
// gone), which are kept in the takes folder.
#include "app/Diagnostics.h"
#include "app/TempFiles.h"
#include "app/tests/HostFixtures.h"
#include "app/tests/UiTestSupport.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace {

using jorv::AudioHost;
using jorv::Rig;
using jorv::test::FakeHost;
using jorv::test::FakeSpec;

// A file stream whose writes can be held up, as a disk that stops answering would.
class StallingStream final : public juce::OutputStream {
public:
    struct Gate {
        std::mutex lock;
        std::condition_variable wake;
        bool stalled = false;
        bool waiting = false;
    };

    StallingStream(const juce::File& file, Gate& g)
        : inner(file)
        , gate(g)
    {
    }
    void flush() override { inner.flush(); }
    bool setPosition(juce::int64 p) override { return inner.setPosition(p); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write(const void* data, std::size_t n) override
    {
        std::unique_lock<std::mutex> hold(gate.lock);
        gate.waiting = gate.stalled;
        gate.wake.notify_all();
        gate.wake.wait(hold, [this] { return !gate.stalled; });
        gate.waiting = false;
        return inner.write(data, n);
    }

private:
    juce::FileOutputStream inner;
    Gate& gate;
};

class MasterRecordThreadsTest : public ::testing::Test {
protected:
    explicit MasterRecordThreadsTest(FakeSpec spec = {48000.0, 240, 2, 2, 0, 0})
        : h(spec)
        , block(spec.block)
    {
    }

    void SetUp() override
    {
        host().onMasterTake = [this](Rig::MasterTake t) { takes.push_back(std::move(t)); };
        jorv::test::routeInputsLive(host(), 2);
        h.device().input = jorv::test::testTone;
        run(40); // the tone reaches the master
    }

    AudioHost& host() { return *h.host; }

    // Blocks through the device manager, as the device would deliver them; every output
    // frame is kept, numbered from the device's first block.
    void run(int blocks, int frames = 0)
    {
        for (int b = 0; b < blocks; ++b) {
            h.device().runBlock(frames > 0 ? frames : block);
            heardL.insert(heardL.end(), h.device().out[0].begin(), h.device().out[0].end());
            heardR.insert(heardR.end(), h.device().out[1].begin(), h.device().out[1].end());
        }
    }

    // Runs the message loop until `count` takes have arrived (or a generous time-out).
    bool waitForTakes(std::size_t count)
    {
        for (int i = 0; i < 500 && takes.size() < count; ++i)
            jorv::ui::test::pump(10);
        return takes.size() >= count;
    }

    bool waitForState(int wanted)
    {
        for (int i = 0; i < 1000 && host().recordState() != wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return host().recordState() == wanted;
    }

    // The gain the file should carry on frame j of n.
    static double fadeGain(std::size_t j, std::size_t n, std::size_t fade)
    {
        double g = j < fade ? static_cast<double>(j) / static_cast<double>(fade) : 1.0;
        const std::size_t left = n - j;
        if (left <= fade)
            g *= static_cast<double>(left - 1) / static_cast<double>(fade);
        return g;
    }

    FakeHost h;
    int block;
    std::vector<float> heardL, heardR;
    std::vector<Rig::MasterTake> takes;
};

TEST_F(MasterRecordThreadsTest, FileIsTheMasterOutputWithFiveMillisecondFades)
{
    ASSERT_TRUE(host().startMasterRecord());
    EXPECT_TRUE(host().isMasterRecording());
    const std::size_t from = heardL.size();
    run(200); // 200 × 240 frames: exactly one second
    host().stopMasterRecord();
    EXPECT_FALSE(host().isMasterRecording());
    run(1); // the next block turns the stop into the finish; it is not recorded
    ASSERT_TRUE(waitForTakes(1));

    const Rig::MasterTake& take = takes[0];
    EXPECT_DOUBLE_EQ(take.seconds, 1.0);
    EXPECT_DOUBLE_EQ(take.droppedMs, 0.0);
    EXPECT_TRUE(take.reason.isEmpty());
    EXPECT_DOUBLE_EQ(host().masterRecordSeconds(), 1.0); // kept until the next start

    // Private: the folder is ours alone, the file too.
    struct stat st { };
    ASSERT_EQ(::stat(take.file.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(take.file.getParentDirectory(), jorv::ui::privateTempFolder());
    ASSERT_EQ(::stat(take.file.getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(take.file.getFileName().startsWith("Jorv Studio master "));
    EXPECT_EQ(take.file.getFileExtension(), ".wav");

    const auto wav = jorv::test::readWav(take.file.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.sampleRate, 48000u);
    ASSERT_EQ(wav.frames, 48000u);

    // Frame by frame: the master output times the fade, to 24-bit precision.
    const std::size_t n = 48000;
    const std::size_t fade = 240;
    for (std::size_t j = 0; j < n; ++j) {
        const double g = fadeGain(j, n, fade);
        ASSERT_NEAR(wav.samples[0][j], heardL[from + j] * g, 2e-6) << "frame " << j;
        ASSERT_NEAR(wav.samples[1][j], heardR[from + j] * g, 2e-6) << "frame " << j;
    }
    EXPECT_EQ(wav.samples[0][0], 0.0f);
    EXPECT_NEAR(wav.samples[0][120], heardL[from + 120] * 0.5, 2e-6);
    EXPECT_NEAR(wav.samples[0][240], heardL[from + 240], 2e-6);
    EXPECT_EQ(wav.samples[0][n - 1], 0.0f);
    EXPECT_NEAR(wav.samples[0][n - 240], heardL[from + n - 240] * 239.0 / 240.0, 2e-6);
    double peak = 0.0;
    for (float v : wav.samples[0])
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    EXPECT_GT(peak, 0.01) << "the take should carry the tone";

    const juce::String log = jorv::ui::diag::readAll();
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    EXPECT_TRUE(log.contains("master record: started" + dot + "48000 Hz" + dot + take.file.getFullPathName()));
    EXPECT_TRUE(log.contains("master record: 1.00 s" + dot + "dropped 0.0 ms" + dot + take.file.getFullPathName()));
}

TEST_F(MasterRecordThreadsTest, ShortAndEmptyTakes)
{
    // Shorter than the fade: still starts and ends on silence.
    ASSERT_TRUE(host().startMasterRecord());
    run(1, 100);
    host().stopMasterRecord();
    run(1);
    ASSERT_TRUE(waitForTakes(1));
    const auto wav = jorv::test::readWav(takes[0].file.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    ASSERT_EQ(wav.frames, 100u);
    EXPECT_EQ(wav.samples[0][0], 0.0f);
    EXPECT_EQ(wav.samples[0][99], 0.0f);

    // Stopped before any block: nothing recorded, no file left behind.
    const int files = jorv::ui::privateTempFolder().getNumberOfChildFiles(juce::File::findFiles, "*.wav");
    ASSERT_TRUE(host().startMasterRecord());
    host().stopMasterRecord();
    run(1);
    ASSERT_TRUE(waitForTakes(2));
    EXPECT_EQ(takes[1].file, juce::File());
    EXPECT_EQ(takes[1].seconds, 0.0);
    EXPECT_EQ(jorv::ui::privateTempFolder().getNumberOfChildFiles(juce::File::findFiles, "*.wav"), files);
}

TEST_F(MasterRecordThreadsTest, StartWaitsForTheTakeBeforeIt)
{
    // Finishing: the new start finishes the old take itself and hands it over first.
    host().holdWriter.store(true);
    ASSERT_TRUE(host().startMasterRecord());
    run(10);
    host().stopMasterRecord();
    run(1);
    ASSERT_EQ(host().recordState(), AudioHost::kFinishing);
    ASSERT_TRUE(host().startMasterRecord());
    EXPECT_EQ(host().recordState(), AudioHost::kRecording);
    host().holdWriter.store(false);

    // Recording: a second start gives up after about 100 ms.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(host().startMasterRecord());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(80));
    EXPECT_TRUE(host().isMasterRecording());

    run(20);
    host().stopMasterRecord();
    run(1);
    ASSERT_TRUE(waitForTakes(2));
    EXPECT_DOUBLE_EQ(takes[0].seconds, 10 * 240 / 48000.0);
    EXPECT_DOUBLE_EQ(takes[1].seconds, 20 * 240 / 48000.0);
}

TEST_F(MasterRecordThreadsTest, StallGuardEndsATakeWhoseDeviceWentQuiet)
{
    std::atomic<std::uint32_t> now {1000};
    host().clockMs = [&now] { return now.load(); };
    ASSERT_TRUE(host().startMasterRecord());
    run(5);
    host().stopMasterRecord(); // and no block comes any more
    now += 1500;
    host().wakeWriter();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host().recordState(), AudioHost::kStopping);
    now += 600;
    host().wakeWriter();
    ASSERT_TRUE(waitForState(AudioHost::kIdle));
    ASSERT_TRUE(waitForTakes(1));
    EXPECT_DOUBLE_EQ(takes[0].seconds, 5 * 240 / 48000.0);
    EXPECT_TRUE(jorv::test::readWav(takes[0].file.getFullPathName().toStdString()).ok());
}

TEST_F(MasterRecordThreadsTest, DeviceChangesAndFailuresEndTheTakeWithTheirReason)
{
    struct Case {
        bool restart;
        const char* reason;
    };
    int index = 0;
    for (const Case& c :
        {Case {true, "the audio device changed"}, Case {false, "the audio device failed: cable pulled"}}) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(host().startMasterRecord());
        const double rate = host().deviceRate;
        run(8);
        if (c.restart) {
            auto setup = host().devices()->getAudioDeviceSetup();
            setup.sampleRate = 44100.0;
            EXPECT_TRUE(host().devices()->setAudioDeviceSetup(setup, true).isEmpty());
            EXPECT_EQ(host().deviceRate, 44100.0);
            EXPECT_EQ(host().click.length, 793);
        } else {
            h.device().fail("cable pulled");
        }
        ASSERT_TRUE(waitForTakes(static_cast<std::size_t>(index + 1)));
        const Rig::MasterTake& take = takes[static_cast<std::size_t>(index++)];
        EXPECT_EQ(take.reason, c.reason);
        EXPECT_NEAR(take.seconds, 8 * 240 / rate, 1e-9);
        EXPECT_TRUE(jorv::test::readWav(take.file.getFullPathName().toStdString()).ok());
        const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
        EXPECT_TRUE(jorv::ui::diag::readAll().contains(dot + c.reason + dot + take.file.getFullPathName()));
    }
}

TEST_F(MasterRecordThreadsTest, StalledDiskDropsWholeBlocksWithoutHoldingAnyoneUp)
{
    StallingStream::Gate gate;
    juce::File made;
    host().openTakeFile
        = [&gate, &made](const juce::String& stem, juce::File& file) -> std::unique_ptr<juce::OutputStream> {
        file = jorv::ui::privateTempFolder().getChildFile(stem + " stalled.wav");
        made = file;
        return std::make_unique<StallingStream>(file, gate);
    };
    ASSERT_TRUE(host().startMasterRecord());
    run(10);
    int recorded = 10;
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.stalled = true;
    }
    // Blocks go on until the writer is stuck in a write, holding the recording lock.
    for (int i = 0; i < 2000; ++i) {
        run(1);
        ++recorded;
        std::unique_lock<std::mutex> hold(gate.lock);
        if (gate.wake.wait_for(hold, std::chrono::milliseconds(5), [&] { return gate.waiting; }))
            break;
    }
    ASSERT_TRUE(gate.waiting);
    run(1200); // more than the queue holds: the callback never waits
    recorded += 1200;
    const std::uint64_t dropped = host().droppedFrames();
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(dropped % 240u, 0u); // whole blocks only
    EXPECT_EQ(host().queuedFrames() + dropped, static_cast<std::uint64_t>(recorded) * 240u);
    EXPECT_FALSE(host().startMasterRecord()); // gives up instead of hanging
    host().stopMasterRecord(); // lock-free: returns while the writer is stuck
    run(1);
    EXPECT_EQ(host().recordState(), AudioHost::kFinishing);
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.stalled = false;
    }
    gate.wake.notify_all();
    ASSERT_TRUE(waitForTakes(1));
    const Rig::MasterTake& take = takes[0];
    EXPECT_EQ(take.file, made);
    EXPECT_NEAR(take.droppedMs, static_cast<double>(dropped) * 1000.0 / 48000.0, 1e-9);
    const auto wav = jorv::test::readWav(take.file.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    EXPECT_EQ(wav.frames, static_cast<std::uint64_t>(recorded) * 240u - dropped);
    EXPECT_EQ(wav.samples[0][wav.frames - 1], 0.0f);
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    EXPECT_TRUE(jorv::ui::diag::readAll().contains(
        dot + "dropped " + jorv::ui::diag::fixed(take.droppedMs, 1) + " ms" + dot + made.getFullPathName()));
}

TEST_F(MasterRecordThreadsTest, CallbackQueuesOrDropsWithoutTouchingTheHeap)
{
    ASSERT_TRUE(host().startMasterRecord());
    jorv::test::Buffers stereo(2, 2, 240);
    jorv::test::Buffers mono(2, 1, 240);
    for (int i = 0; i < 8; ++i)
        stereo.run(host(), 240);
    const auto queued = host().queuedFrames();
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int i = 0; i < 200; ++i)
            stereo.run(host(), 240);
        mono.run(host(), 240); // one output channel: nothing to tap, the block is dropped
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
    EXPECT_EQ(host().queuedFrames(), queued + 200 * 240u);
    EXPECT_EQ(host().droppedFrames(), 240u);
    host().stopMasterRecord();
    run(1);
    ASSERT_TRUE(waitForTakes(1));
}

TEST_F(MasterRecordThreadsTest, StartFailsWithoutAFile)
{
    host().openTakeFile
        = [](const juce::String&, juce::File&) -> std::unique_ptr<juce::OutputStream> { return nullptr; };
    EXPECT_FALSE(host().startMasterRecord());
    EXPECT_EQ(host().recordState(), AudioHost::kIdle);
    host().openTakeFile = nullptr;
    h.host->devices()->closeAudioDevice();
    EXPECT_FALSE(host().startMasterRecord()); // no device
}

TEST_F(MasterRecordThreadsTest, DestroyedMidTakeTheFileIsFinishedAndKept)
{
    bool offered = false;
    host().onMasterTake = [&offered](Rig::MasterTake) { offered = true; };
    ASSERT_TRUE(host().startMasterRecord());
    run(20);
    h.host.reset();
    jorv::ui::test::pump(50);
    EXPECT_FALSE(offered);

    const juce::String log = jorv::ui::diag::readAll();
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    EXPECT_TRUE(log.contains("master record: 0.10 s" + dot + "dropped 0.0 ms" + dot));
    const int at = log.lastIndexOf("quit: master take kept at ");
    ASSERT_GE(at, 0) << log;
    const juce::File kept(log.substring(at + 26).upToFirstOccurrenceOf("\n", false, false));
    EXPECT_EQ(kept.getParentDirectory(), jorv::ui::takesFolderToday());
    const auto wav = jorv::test::readWav(kept.getFullPathName().toStdString());
    ASSERT_TRUE(wav.ok()) << wav.error;
    EXPECT_EQ(wav.frames, 20 * 240u);
    EXPECT_EQ(wav.samples[0][wav.frames - 1], 0.0f);
    kept.deleteFile();
}

TEST_F(MasterRecordThreadsTest, TakeThatNeverReachedTheInterfaceIsKept)
{
    bool offered = false;
    host().onMasterTake = [&offered](Rig::MasterTake) { offered = true; };
    ASSERT_TRUE(host().startMasterRecord());
    run(10);
    host().stopMasterRecord();
    run(1);
    ASSERT_TRUE(waitForState(AudioHost::kIdle)); // finished and posted; the loop never runs it
    h.host.reset();
    jorv::ui::test::pump(50);
    EXPECT_FALSE(offered);
    const juce::String log = jorv::ui::diag::readAll();
    const int at = log.lastIndexOf("quit: master take kept at ");
    ASSERT_GE(at, 0) << log;
    const juce::File kept(log.substring(at + 26).upToFirstOccurrenceOf("\n", false, false));
    EXPECT_TRUE(kept.existsAsFile());
    kept.deleteFile();
}

} // namespace
