// The audio host and its device callback, driven with fake devices and fake buffers: the
// device description and start-up preparation (click length, buffers, the recorders'
// latency compensation, the device's log line), the metronome click's pitches, envelope and
// gain glide, a stopped transport that must not click, tempo requests landing a block
// later, a one-channel device that renders nothing while time moves on, the take input
// route, the stem budget and the pre-rendered bounce switch, a callback that touches
// no heap with everything switched on, and real-time set-up: asked once at a device run's
// first block on the device thread, RealtimeKit asked from the writer's, memory locked at the
// start, the outcome logged after the device's line (with the system's own SCHED_FIFO where
// the permission exists).
#include "app/Diagnostics.h"
#include "app/tests/HostFixtures.h"
#include "jorv/stems/StemRouter.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>

namespace {

using jorv::AudioHost;
using jorv::Rig;
using jorv::test::Buffers;
using jorv::test::FakeAudioDevice;
using jorv::test::FakeHost;
using jorv::test::FakeSpec;

// Without a device the host still answers: no inputs, a refused master recording, and a
// description that carries the last error once one is set. With one, name, rate and block are
// joined by the spaced dot.
TEST(AudioHostThreadsTest, DescribesTheDeviceOrItsAbsence)
{
    const juce::String dot(juce::CharPointer_UTF8("  \xc2\xb7  "));
    {
        FakeHost closed({}, false);
        EXPECT_EQ(closed.host->audioDescription(), "no audio device");
        EXPECT_EQ(closed.host->deviceInputChannels(), 0);
        closed.host->setDeviceError("no such device");
        EXPECT_EQ(closed.host->audioDescription(), "no audio device: no such device");
        EXPECT_FALSE(closed.host->startMasterRecord());
    }
    FakeHost open(FakeSpec {48000.0, 256, 2, 2, 0, 0});
    EXPECT_EQ(open.host->audioDescription(), "Fake Out" + dot + "48000 Hz" + dot + "256 fr");
    EXPECT_EQ(open.host->deviceInputChannels(), 2);
    EXPECT_TRUE(open.host->canRecordMaster());
    EXPECT_FALSE(open.host->hostOwnsTransport());
    EXPECT_FALSE(open.host->isPlugin());
    EXPECT_NE(open.host->devices(), nullptr);
    ASSERT_NE(open.host->stemRouter(), nullptr);
    EXPECT_EQ(open.host->stemRouter()->budget(),
        AudioHost::stemBudgetFor(static_cast<std::uint64_t>(juce::SystemStats::getMemorySizeInMegabytes())));
}

// A device that does not open as the program starts is tried again a few times, unless one
// was opened meanwhile.
TEST(AudioHostStartTest, ADeviceThatDoesNotOpenAtStartIsTriedAgainUntilOneOpens)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    enum class Then { nothing, serverAnswers, userOpensOne };
    // Each row sets how the device fails at the start and what changes before the first retry. The
    // opening at the start counts as try 1, so a server that answers right after it gives the line
    // with try 2.
    const struct {
        const char* name;
        bool failsAtStart;
        bool unlistedAtStart; // the first scan finds no device
        Then then;
        bool openAtEnd;
        const char* line; // logged, or nullptr for no line of a later try
    } cases[] = {
        {"opens at once", false, false, Then::nothing, true, nullptr},
        {"opens at a later try", true, false, Then::serverAnswers, true, "audio: the device opened at try 2"},
        {"listed only at a later try", true, true, Then::serverAnswers, true, "audio: the device opened at try 2"},
        {"never opens", true, false, Then::nothing, false, nullptr},
        {"never listed", true, true, Then::nothing, false, nullptr},
        {"opened meanwhile", true, false, Then::userOpensOne, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h({}, false);
        h.host->startRetryMs = {60, 60, 60};
        h.host->devices()->getAvailableDeviceTypes(); // makes the fake type
        ASSERT_NE(h.type, nullptr);
        h.type->failing = c.failsAtStart;
        h.type->unlisted = c.unlistedAtStart;
        h.type->scanForDevices(); // what the program's first scan finds
        // The log is shared by the whole program and grows from case to case, so its length now
        // marks where this case's text begins.
        const int logged = jorv::ui::diag::readAll().length();
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.bufferSize = 256;
        h.host->openAtStart(2, setup);
        EXPECT_EQ(h.host->devices()->getCurrentAudioDevice() == nullptr, c.failsAtStart);
        juce::AudioIODevice* opened = nullptr;
        // The message loop has not run since openAtStart, so this takes effect before the first
        // retry timer can fire.
        if (c.then == Then::serverAnswers)
            h.type->failing = h.type->unlisted = false;
        if (c.then == Then::userOpensOne) {
            h.type->failing = false;
            // Opens the device as a user's choice would while tries are still pending. The pointer
            // kept from it shows later that no try closed and reopened the device.
            h.host->devices()->initialise(2, 2, nullptr, true, {}, &setup);
            opened = h.host->devices()->getCurrentAudioDevice();
            ASSERT_NE(opened, nullptr);
        }
        // Past every try, however late a busy machine runs the timers.
        ASSERT_TRUE(jorv::test::pumpUntil([&] { return !h.host->startRetrying(); }, 20000));
        EXPECT_EQ(h.host->devices()->getCurrentAudioDevice() != nullptr, c.openAtEnd);
        if (opened != nullptr)
            EXPECT_EQ(h.host->devices()->getCurrentAudioDevice(), opened) << "the user's device is kept";
        EXPECT_EQ(h.host->audioDescription().startsWith(
                      c.unlistedAtStart ? "no audio device" : "no audio device: No JACK client running"),
            !c.openAtEnd)
            << h.host->audioDescription();
        // Past the last try nothing tries again.
        h.type->failing = h.type->unlisted = false;
        // The device would open now, and 150 ms is longer than two of the 60 ms waits, so a retry
        // still alive would turn the closed rows into open ones.
        jorv::test::pumpFor(150);
        EXPECT_EQ(h.host->devices()->getCurrentAudioDevice() != nullptr, c.openAtEnd);
        const juce::String log = jorv::ui::diag::readAll().substring(logged);
        if (c.line != nullptr)
            EXPECT_TRUE(log.contains(c.line)) << log;
        else
            EXPECT_FALSE(log.contains("audio: the device opened at try")) << log;
    }
}

// The argument is in megabytes and the result in bytes: 1 MB is 1048576 bytes and a quarter of
// that 262144. The 16 GiB row gives 2 to the power 32, one more than 32 bits hold, so the sum
// needs 64 bits.
TEST(HostRulesTest, StemBudgetIsAQuarterOfTheMemory)
{
    EXPECT_EQ(AudioHost::stemBudgetFor(16384), 4294967296ull); // 16 GiB gives 4 GiB
    EXPECT_EQ(AudioHost::stemBudgetFor(1), 262144ull);
    EXPECT_EQ(AudioHost::stemBudgetFor(0), 0ull);
}

// Just the first character decides: 0 and 0ff turn bounces off, while an empty or missing value
// leaves them on.
TEST(AudioHostThreadsTest, StretchRenderStartingWithZeroTurnsBouncesOffForEveryPlayer)
{
    struct Case {
        std::optional<const char*> value;
        bool allowed;
    };
    for (const Case& c :
        {Case {"0", false}, Case {"0ff", false}, Case {"1", true}, Case {"", true}, Case {std::nullopt, true}}) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        if (c.value)
            ::setenv("JORV_STRETCH_RENDER", *c.value, 1);
        else
            ::unsetenv("JORV_STRETCH_RENDER");
        // Built after the variable is set and anew for each row, because the players take the
        // setting as the host is made.
        FakeHost h({}, false);
        for (const auto& p : h.host->engine.players)
            EXPECT_EQ(p->bounceAllowed.get(), c.allowed);
    }
    ::unsetenv("JORV_STRETCH_RENDER");
}

TEST(AudioHostThreadsTest, DeviceStartPreparesEverythingAndLogsTheDevice)
{
    struct Case {
        FakeSpec spec;
        int clickLength;
        int buffers;
        const char* line;
    };
    // The click lasts 18 ms cut to whole frames: 48000 x 0.018 is 864, and 44100 x 0.018 is 793.8,
    // so 793. The log's times are frames over rate, as 256 / 48000 = 5.3 ms and 100 / 44100 = 2.3
    // ms. The last row has no line to look for and serves the latency numbers below.
    const Case cases[] = {
        {{48000.0, 256, 2, 2, 0, 64}, 864, 2048,
            "audio: 48000 Hz \xc2\xb7 block 256 fr (5.3 ms) \xc2\xb7 output latency 64 fr (1.3 ms) \xc2\xb7 Fake Out"},
        {{44100.0, 1024, 2, 2, 50, 100}, 793, 4096,
            "audio: 44100 Hz \xc2\xb7 block 1024 fr (23.2 ms) \xc2\xb7 output latency 100 fr (2.3 ms) \xc2\xb7 Fake "
            "Out"},
        {{48000.0, 256, 2, 2, 50, 100}, 864, 2048, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.rate);
        FakeHost h({}, false);
        FakeAudioDevice device(c.spec);
        h.host->click.level.store(0.25f);
        h.host->audioDeviceAboutToStart(&device);
        AudioHost& host = *h.host;
        if (c.line != nullptr)
            EXPECT_TRUE(jorv::ui::diag::readAll().contains(juce::String(juce::CharPointer_UTF8(c.line))))
                << jorv::ui::diag::readAll();
        EXPECT_EQ(host.click.length, c.clickLength);
        EXPECT_EQ(host.click.gain, 0.25f); // no fade after a (re)start
        EXPECT_EQ(host.clickLeft.size(), static_cast<std::size_t>(c.buffers));
        EXPECT_EQ(host.clickRight.size(), static_cast<std::size_t>(c.buffers));
        EXPECT_EQ(host.transport.sampleRate.load(), c.spec.rate);
        EXPECT_EQ(host.deviceRate, c.spec.rate);
        EXPECT_EQ(host.deviceBlock, c.spec.block);
        EXPECT_EQ(host.outputLatency, c.spec.outputLatency);
        EXPECT_EQ(host.inputLatency, c.spec.inputLatency);
        EXPECT_EQ(host.stretchPool.rate(), static_cast<unsigned>(c.spec.rate));
        const int engine = host.engine.masterChain.latency();
        // A take is late by the way in and the way out, so both device latencies count. MIDI has
        // no input latency but gains one block. Both add the fixed 18 frames and the master
        // chain's delay.
        EXPECT_EQ(host.takeRecorder.latencyFrames.load(), c.spec.inputLatency + c.spec.outputLatency + 18 + engine);
        EXPECT_EQ(host.midiRecorder.latencyFrames.load(), c.spec.outputLatency + 18 + c.spec.block + engine);
        // Taking the chain's real delay off and putting 64 on pins the sums whatever the chain
        // reports: 50 + 100 + 18 + 64 = 232 for takes and 100 + 18 + 256 + 64 = 438 for MIDI.
        if (c.spec.block == 256 && c.spec.inputLatency == 50) {
            // With the designed master-chain delay of 64 frames: 232 and 438.
            EXPECT_EQ(host.takeRecorder.latencyFrames.load() - engine + 64, 232);
            EXPECT_EQ(host.midiRecorder.latencyFrames.load() - engine + 64, 438);
        }
        // The lead grows with the output latency in milliseconds: 64 frames at 48000 Hz add 1.33
        // ms to the hand-over time.
        EXPECT_NEAR(host.midiRouter.clockLeadMs.load(),
            jorv::ui::MidiRouter::kClockHandOverMs + c.spec.outputLatency * 1000.0 / c.spec.rate, 1e-9);
        host.audioDeviceStopped();
    }
}

TEST(HostRulesTest, ClickPitchesLengthsAndEnvelope)
{
    struct Case {
        double rate;
        bool bar;
        float hz;
        int length;
    };
    for (const Case& c : {Case {48000.0, true, 1800.0f, 864}, Case {48000.0, false, 1200.0f, 864},
             Case {44100.0, true, 1800.0f, 793}, Case {44100.0, false, 1200.0f, 793}}) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.bar);
        Rig::Click click;
        // Full level before prepare gives a gain of 1, so the samples can be compared with the
        // bare sine and envelope.
        click.level.store(1.0f);
        click.prepare(c.rate);
        ASSERT_EQ(click.length, c.length);
        // Room for 20 silent frames before the click, the click itself and 20 after it; the event
        // below starts it at frame 20.
        std::vector<float> l(static_cast<std::size_t>(c.length + 40)), r(l.size());
        const jorv::GridEvent event {20, c.bar ? 8 : 9, 2, c.bar};
        click.render(&event, 1, l.data(), r.data(), static_cast<int>(l.size()));
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(l[static_cast<std::size_t>(i)], 0.0f);
        double phase = 0.0;
        for (int k = 0; k < c.length; ++k) {
            // t falls from 1 towards 0 over the click, and e is a raised cosine of it: 1 at the
            // first frame, 0.5 halfway. Squaring takes the middle to 0.25, and at the last of 864
            // frames e is about 0.000003, well under the silence limit below.
            const double t = static_cast<double>(c.length - k) / c.length;
            const double e = 0.5 * (1.0 + std::cos(3.14159265358979 * (1.0 - t)));
            const double expected = std::sin(phase) * e * e;
            ASSERT_NEAR(l[static_cast<std::size_t>(20 + k)], expected, 2e-3) << "frame " << k;
            ASSERT_EQ(l[static_cast<std::size_t>(20 + k)], r[static_cast<std::size_t>(20 + k)]);
            phase = std::fmod(phase + 2.0 * 3.14159265358979 * c.hz / c.rate, 2.0 * 3.14159265358979);
        }
        EXPECT_EQ(l[20], 0.0f); // starts at zero phase
        EXPECT_LT(std::fabs(l[static_cast<std::size_t>(20 + c.length - 1)]), 1e-4f); // fades to silence
        for (std::size_t i = static_cast<std::size_t>(20 + c.length); i < l.size(); ++i)
            ASSERT_EQ(l[i], 0.0f);
        EXPECT_EQ(click.remaining, 0);
    }
}

// A glide from 0 to 1 takes 512 frames, so 256 reach 0.5. A block longer than needed stops at the
// target, one of no frames changes nothing, and a gap of 0.00005 closes within a single frame.
TEST(HostRulesTest, ClickGainGlidesOncePerBlock)
{
    struct Case {
        float from;
        float to;
        int frames;
        float expected;
    };
    for (const Case& c : {Case {0.0f, 1.0f, 256, 0.5f}, Case {0.0f, 1.0f, 512, 1.0f}, Case {0.2f, 0.6f, 4096, 0.6f},
             Case {0.0f, 1.0f, 0, 0.0f}, Case {0.99995f, 1.0f, 1, 1.0f}}) {
        SCOPED_TRACE(c.frames);
        Rig::Click click;
        click.gain = c.from;
        click.level.store(c.to);
        click.glide(c.frames);
        EXPECT_FLOAT_EQ(click.gain, c.expected);
    }
}

// Starts the host on a fake device by hand, so blocks run just when a test calls run(), on the
// test's own thread. TearDown comes before the members are destroyed, so the host stops while its
// device and buffers still exist.
class HostCallbackThreadsTest : public ::testing::Test {
protected:
    FakeHost h {{}, false};
    FakeAudioDevice device {FakeSpec {48000.0, 256, 2, 2, 0, 0}};
    Buffers buffers {2, 2, 256};

    void SetUp() override { h.host->audioDeviceAboutToStart(&device); }
    void TearDown() override { h.host->audioDeviceStopped(); }
    AudioHost& host() { return *h.host; }
    void run(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
            buffers.run(host(), 256);
    }
    // Looks at what the last block left in the left click buffer, not at the device's output, so
    // other sound cannot mislead it.
    bool clickSilent() const
    {
        for (int i = 0; i < 256; ++i)
            if (h.host->clickLeft[static_cast<std::size_t>(i)] != 0.0f)
                return false;
        return true;
    }
};

TEST_F(HostCallbackThreadsTest, ClickFollowsTheBeatsWhilePlayingAndFinishesWhenSwitchedOff)
{
    host().click.on.store(true);
    run(4); // stopped, resting on beat 0: no click
    EXPECT_TRUE(clickSilent());
    EXPECT_EQ(host().click.remaining, 0);

    host().transport.setPlaying(true);
    run(); // beat 0, a bar line, at frame 0
    EXPECT_EQ(host().clickLeft[0], 0.0f);
    EXPECT_FALSE(clickSilent());
    EXPECT_EQ(host().click.frequency, Rig::Click::kBarHz);
    EXPECT_EQ(host().click.remaining, 864 - 256);

    host().click.on.store(false); // the sounding click finishes ...
    // After the first block 608 frames remain, then 352, then 96, and the third block uses those
    // up.
    run(3);
    EXPECT_EQ(host().click.remaining, 0);
    EXPECT_FALSE(clickSilent()); // its last 96 frames
    run(40); // ... and no beat starts another
    EXPECT_TRUE(clickSilent());

    host().click.on.store(true); // the next beat is not a bar line
    // Puts beat 1 at frame 100 of the next block, so the click sounds for the remaining 156 frames
    // of it.
    host().transport.setPositionFromHost(host().transport.frameAtBeat(1.0) - 100);
    run();
    EXPECT_EQ(host().click.frequency, Rig::Click::kBeatHz);
    EXPECT_EQ(host().click.remaining, 864 - 156);
}

// requestedBpm works as a mailbox in which 0 means nothing asked. The first block empties it but
// still plays at 124; the second runs at the new tempo. That is why the request for 1000 needs two
// blocks before the clamp to 300 shows.
TEST_F(HostCallbackThreadsTest, TempoAskedByTheEngineLandsAtTheNextBlock)
{
    host().engine.requestedBpm.store(100.0);
    run();
    EXPECT_EQ(host().engine.requestedBpm.load(), 0.0);
    EXPECT_DOUBLE_EQ(host().transport.bpm(), 124.0);
    run();
    EXPECT_DOUBLE_EQ(host().transport.bpm(), 100.0);
    host().engine.requestedBpm.store(1000.0); // clamped by the transport
    run(2);
    EXPECT_DOUBLE_EQ(host().transport.bpm(), 300.0);
}

// A one-channel block advances the position by its 256 frames but does not count in blocksDone;
// the next two-channel block counts again.
TEST_F(HostCallbackThreadsTest, OneOutputChannelRendersNothingWhileTimeMovesOn)
{
    host().transport.setPlaying(true);
    run();
    const auto position = host().transport.position.load();
    const auto blocks = host().blocksDone.load();
    Buffers mono(2, 1, 256);
    mono.run(host(), 256);
    for (float v : mono.out[0])
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(host().transport.position.load(), position + 256);
    EXPECT_EQ(host().blocksDone.load(), blocks);
    run();
    EXPECT_EQ(host().blocksDone.load(), blocks + 1);
}

TEST(HostRulesTest, TakeInputsFollowTheRowsRoute)
{
    jorv::ui::InputMatrix matrix;
    matrix.setDeviceInputCount(4);
    std::vector<float> a(8), b(8), c(8), d(8);
    const float* inputs[] = {a.data(), b.data(), c.data(), d.data()};
    struct Case {
        jorv::ui::InputMatrix::Source source;
        int target;
        int inputs;
        const float* left;
        const float* right;
    };
    // The inputs field is the count handed to the call and can be lower than the four the matrix
    // knows. With three, the pair starting at input 2 loses its partner at 3 and uses c for both
    // sides, while a mono route to 3 has nothing left to read.
    const Case cases[] = {
        {{1, false}, 0, 4, b.data(), b.data()}, // mono: the left serves both sides
        {{2, true}, 5, 4, c.data(), d.data()}, // stereo pair
        {{2, true}, 30, 3, c.data(), c.data()}, // the pair's right side is gone
        {{3, false}, 0, 3, nullptr, nullptr}, // route beyond the device's inputs
        {{0, true}, 56, 4, nullptr, nullptr}, // no such row
        {{0, true}, -1, 4, nullptr, nullptr}, {{0, true}, 0, 0, nullptr, nullptr}, // no inputs at all
        {{-1, false}, 0, 4, nullptr, nullptr}, // no route
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        // Targets 56 and -1 have no entry in links, so they skip the set-up and go straight to the
        // call, which must turn them down itself.
        if (k.target >= 0 && k.target < jorv::ui::InputMatrix::kRows) {
            matrix.setChannel(k.target, true);
            matrix.setFollowsDefault(k.target, false);
            matrix.links[static_cast<std::size_t>(k.target)].source = k.source;
            // The source is written straight into links, so the routes have to be worked out again
            // before takeInputs reads them.
            matrix.reroute();
        }
        // Both start at an address no row expects, so a null or an input's pointer afterwards must
        // come from the call.
        const float* left = &a[0];
        const float* right = &a[0];
        AudioHost::takeInputs(matrix, k.target, inputs, k.inputs, left, right);
        EXPECT_EQ(left, k.left);
        EXPECT_EQ(right, k.right);
    }
}

TEST_F(HostCallbackThreadsTest, CallbackTouchesNoHeapWithEverythingOn)
{
    jorv::test::routeInputsLive(host(), 2);
    for (auto& channel : buffers.in)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.1f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    host().click.on.store(true);
    host().transport.setPlaying(true);
    host().midiRouter.setSendClock(true);
    host().engine.requestedBpm.store(128.0);
    // Whatever is set up on first use may allocate here, and the tempo request lands here too;
    // counting starts after it.
    run(64); // sources and inputs settle
    // 400 blocks are 102400 frames, about 2.1 s. At 128 bpm a beat is 22500 frames, so several
    // clicks start within the counted stretch.
    const auto counts = jorv::test::heapOpsDuring([&] { run(400); });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
    bool heard = false;
    for (float v : buffers.out[0])
        heard = heard || std::fabs(v) > 1e-4f;
    EXPECT_TRUE(heard) << "the live input should reach the outputs";
}

// Waits (within a bound) until the log's text after its first `from` characters holds `text`;
// that text then.
juce::String logWith(const juce::String& text, int from)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    juce::String after = jorv::ui::diag::readAll().substring(from);
    while (!after.contains(text) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = jorv::ui::diag::readAll().substring(from);
    }
    return after;
}

// Runs `blocks` blocks of the callback on a thread of their own, as a device thread does.
void runOnDeviceThread(AudioHost& host, Buffers& buffers, int blocks, std::thread::id* id = nullptr)
{
    std::thread device([&] {
        if (id != nullptr)
            *id = std::this_thread::get_id();
        for (int b = 0; b < blocks; ++b)
            buffers.run(host, 256);
    });
    // Joining here means the caller can read the buffers and the id without a race once this
    // returns.
    device.join();
}

TEST(AudioHostThreadsTest, EachDeviceRunAsksForRealtimeOnceAndTheWriterSaysHowItRuns)
{
    FakeHost h({}, false);
    AudioHost& host = *h.host;
    // The hooks run on the device thread and others while the test reads the counts, so all of it
    // goes through one lock.
    std::mutex lock;
    int raised = 0, asked = 0, lockings = 0;
    std::thread::id raisedOn, askedOn;
    long askedFor = 0;
    host.realtime.raiseThisThread = [&](bool jack) {
        std::lock_guard<std::mutex> hold(lock);
        ++raised;
        raisedOn = std::this_thread::get_id();
        jorv::platform::realtime::ThreadFacts f;
        // raised has just been counted up, so run 1 gives 4243 and run 2 gives 4244; the thread
        // asked about later must match the run.
        f.tid = 4242 + raised;
        f.jack = jack;
        return f; // an ordinary thread, no RLIMIT_RTPRIO: RealtimeKit is next
    };
    host.realtime.askRealtimeKit = [&](long tid) {
        std::lock_guard<std::mutex> hold(lock);
        ++asked;
        askedOn = std::this_thread::get_id();
        askedFor = tid;
        jorv::platform::realtime::KitAnswer a;
        a.status = jorv::platform::realtime::KitAnswer::Status::granted;
        a.priority = 20;
        return a;
    };
    host.realtime.lockMemory = [&](const std::vector<jorv::platform::realtime::Region>& buffers) {
        std::lock_guard<std::mutex> hold(lock);
        ++lockings;
        EXPECT_FALSE(buffers.empty());
        jorv::platform::realtime::MemoryFacts m;
        m.limit = jorv::platform::realtime::kUnlimited;
        // Says that the whole of memory was locked, so the second start has no reason to ask
        // again.
        m.lockAllError = 0;
        return m;
    };
    const juce::String line = juce::String(
        juce::CharPointer_UTF8("audio: callback real-time (SCHED_RR 20 by RealtimeKit) \xc2\xb7 memory locked"));

    FakeAudioDevice device(FakeSpec {48000.0, 256, 2, 2, 0, 0});
    Buffers buffers(2, 2, 256);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Marked before the start, so the first run's line cannot stand in for the second's.
        const int before = jorv::ui::diag::readAll().length();
        host.audioDeviceAboutToStart(&device);
        std::thread::id deviceThread;
        runOnDeviceThread(host, buffers, 8, &deviceThread);
        const juce::String log = logWith(line, before);
        ASSERT_TRUE(log.contains(line)) << log;
        // After the device's own line, once a run.
        EXPECT_GT(log.indexOf(line), log.indexOf("audio: 48000 Hz"));
        EXPECT_EQ(log.indexOf(line), log.lastIndexOf(line));
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(raised, run);
        EXPECT_EQ(raisedOn, deviceThread);
        EXPECT_EQ(asked, run);
        EXPECT_NE(askedOn, deviceThread) << "RealtimeKit is never asked on the audio thread";
        EXPECT_EQ(askedFor, 4242 + run);
        EXPECT_EQ(lockings, 1) << "memory locked whole stays locked";
        EXPECT_EQ(host.realtimeReport().way, jorv::platform::realtime::Way::realtimeKit);
        host.audioDeviceStopped();
    }
}

TEST(AudioHostThreadsTest, WithThePermissionTheDeviceThreadRunsSchedFifoAndTheLogSaysSo)
{
    FakeHost h({}, false);
    AudioHost& host = *h.host;
    // Puts the platform's real call in the hook, so the outcome depends on this machine's
    // permissions.
    host.realtime.raiseThisThread = [](bool jack) { return jorv::platform::realtime::raiseThisThread(jack); };
    FakeAudioDevice device(FakeSpec {48000.0, 256, 2, 2, 0, 0});
    Buffers buffers(2, 2, 256);
    const int before = jorv::ui::diag::readAll().length();
    host.audioDeviceAboutToStart(&device);
    int policy = -1;
    std::thread deviceThread([&] {
        for (int b = 0; b < 4; ++b)
            buffers.run(host, 256);
        // 0 asks about the calling thread, so this has to run on the device thread itself, after
        // the blocks in which it was raised.
        policy = ::sched_getscheduler(0);
    });
    deviceThread.join();
    const juce::String log = logWith("audio: callback ", before);
    // Stopped before the checks, since a failed assertion or a skip returns at once and would
    // leave the host started.
    host.audioDeviceStopped();
    ASSERT_TRUE(log.contains("audio: callback ")) << log;
    if (log.contains("no permission") || log.contains("(EPERM)"))
        GTEST_SKIP() << "no permission for SCHED_FIFO here: " << log;
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_TRUE(log.contains(juce::String(juce::CharPointer_UTF8(
        "audio: callback real-time (SCHED_FIFO 70 by the program) \xc2\xb7 memory not locked: RLIMIT_MEMLOCK 8 MB; "
        "the audio buffers locked ("))))
        << log;
}

} // namespace
