// The routing classes under their real threads at once: the MIDI input thread, the audio
// thread and the message thread. Run under ThreadSanitizer to prove the hand-offs clean.
#include "app/InputMatrix.h"
#include "app/MidiRouter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace jorv;
using jorv::ui::MidiMap;
using jorv::ui::MidiMatrix;
using jorv::ui::MidiRouter;

// Counts sends instead of delivering them. The counter is atomic because the audio thread's clock
// and the other threads' echoes may reach an output at the same moment. It is held by reference,
// so it must outlive each output.
class NullOut final : public ui::MidiOut {
public:
    explicit NullOut(std::atomic<int>& c)
        : count(c)
    {
    }
    void sendNow(const juce::MidiMessage&) override { ++count; }
    void sendAt(const juce::MidiMessage&, double, double) override { ++count; }
    std::atomic<int>& count;
};

class NullIn final : public ui::MidiIn {
public:
    void start() override { }
    void stop() override { }
    const void* identity() const override { return this; }
};

// Offers one input and one output by fixed names, the same names the test opens and links. Each
// output it opens shares the counter given here, so the total survives the output itself.
class NullSystem final : public ui::MidiSystem {
public:
    explicit NullSystem(std::atomic<int>& c)
        : count(c)
    {
    }
    juce::StringArray inputNames() override { return {"In"}; }
    juce::StringArray outputNames() override { return {"Out"}; }
    std::unique_ptr<ui::MidiIn> openInput(const juce::String&, juce::MidiInputCallback*) override
    {
        return std::make_unique<NullIn>();
    }
    std::unique_ptr<ui::MidiOut> openOutput(const juce::String&) override { return std::make_unique<NullOut>(count); }
    std::atomic<int>& count;
};

TEST(RoutingThreads, MidiAudioAndMessageThreadsShareTheRouter)
{
    // Declared first so that JUCE is shut down last, after the router and the other objects have
    // been destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    Transport transport;
    transport.prepare(48000.0);
    Engine engine;
    MidiRecorder recorder;
    MidiMatrix matrix;
    MidiMap bindings;
    // Must stay above the router: locals are destroyed in reverse order, and the router's system
    // refers to this counter.
    std::atomic<int> sent {0};
    MidiRouter router(transport, engine, recorder);
    router.setSystem(std::make_unique<NullSystem>(sent));
    router.setMatrix(&matrix);
    router.openInputs({"In"});
    router.openOutput("Out");
    router.setMap(&bindings);
    router.setEcho(true);
    router.setSendClock(true);
    router.setFollowClock(true);
    matrix.setLink(0, "In", 0);
    router.targetRow = 1;

    std::atomic<bool> done {false};
    // Separate from done, so the audio thread keeps draining until the MIDI thread has finished.
    std::atomic<bool> midiDone {false};
    std::atomic<bool> audioRunning {false};
    std::atomic<std::int64_t> consumed {0};
    constexpr int kRounds = 3000;

    std::thread audio([&] {
        std::int64_t frame = 0;
        VoiceEvent e;
        // Unpaced on purpose: blocks follow each other as fast as they can, which gives many more
        // overlaps than real 256-frame blocks would.
        while (!done.load()) {
            audioRunning = true;
            transport.beginBlock();
            router.emitClock(frame, 256, 48000.0);
            // This thread is the sole consumer of the players' queues. Relaxed counting is enough,
            // since the total is read after the join.
            for (int p = 0; p < Engine::kPlayers; ++p)
                while (engine.players[static_cast<std::size_t>(p)]->events.pop(e))
                    consumed.fetch_add(1, std::memory_order_relaxed);
            transport.advance(256);
            frame = transport.position.load();
        }
        // A starved audio thread may not have run since the last notes were sent.
        for (int p = 0; p < Engine::kPlayers; ++p)
            while (engine.players[static_cast<std::size_t>(p)]->events.pop(e))
                consumed.fetch_add(1, std::memory_order_relaxed);
    });

    // Without this wait the MIDI thread could finish its rounds before the audio thread had
    // started, and nothing would overlap.
    while (!audioRunning.load())
        std::this_thread::yield();
    std::thread midi([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Notes run from 36 to 83, clear of the 0 to 11 that the message thread plays below.
            const int note = 36 + i % 48;
            router.handleMessage(0, juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(90)));
            // The value follows the round, so the last one is known beforehand: 2999 % 128 = 55.
            router.handleMessage(0, juce::MidiMessage::controllerEvent(1, 7, i % 128));
            router.handleMessage(0, juce::MidiMessage::midiClock());
            router.handleMessage(0, juce::MidiMessage::noteOff(1, note));
        }
        midiDone = true;
    });
    MidiMap::Event event;
    int lastValue = -1;
    int popped = 0;
    // Runs at least kRounds times and then on until the MIDI thread is done, so i can pass
    // kRounds.
    for (int i = 0; i < kRounds || !midiDone.load(); ++i) {
        while (router.popMapEvent(event)) {
            ++popped;
            EXPECT_EQ(event.type, MidiMap::CtrlType::Cc);
            lastValue = event.value;
        }
        router.noteOn(i % 12, 0.5f);
        router.noteOff(i % 12);
        if (i % 100 == 0) {
            // The target alternates between rows 2 and 1: i = 0 sets 2, i = 100 sets 1. The
            // exchange yields the old row in one step, so the notes held there can be released.
            const int old = router.targetRow.exchange(i % 200 == 0 ? 2 : 1);
            router.releaseTargetHeld(old);
            matrix.republish();
            matrix.decayActivity();
            transport.setPlaying(i % 200 == 0);
        }
        // Called by hand because no message loop runs in this test.
        router.timerCallback();
    }
    midi.join();
    // Events queued after the loop's last pop are still waiting here, the newest among them.
    while (router.popMapEvent(event)) {
        ++popped;
        lastValue = event.value;
    }
    done = true;
    audio.join();

    EXPECT_GT(popped, 0);
    // Only the controller messages are expected as events, one a round at most. Fewer is allowed,
    // as events may be dropped.
    EXPECT_LE(popped, kRounds);
    EXPECT_EQ(lastValue, (kRounds - 1) % 128); // the newest event is never the one dropped
    EXPECT_GT(consumed.load(), 0);
    EXPECT_GT(sent.load(), 0);
}

TEST(RoutingThreads, InputMatrixResolvesWhileTheMessageThreadEditsIt)
{
    ui::InputMatrix m;
    m.setDeviceInputCount(8);
    m.setDeviceName("Card");
    // Filled before the thread starts and only read afterwards, so the inputs themselves need no
    // locking.
    std::array<std::array<float, 64>, 8> buffers {};
    std::array<const float*, 8> inputs {};
    for (int c = 0; c < 8; ++c) {
        buffers[c].fill(0.25f);
        inputs[c] = buffers[c].data();
    }
    std::atomic<bool> done {false};
    std::thread audio([&] {
        // Private to the audio thread, which leaves the matrix as the object both threads work on.
        std::array<Engine::LiveInput, 24> players {};
        std::array<Engine::LiveInput, 32> extras {};
        while (!done.load())
            m.resolve(inputs.data(), 8, 64, players.data(), extras.data());
    });
    for (int i = 0; i < 2000; ++i) {
        const int row = i % ui::InputMatrix::kRows;
        m.live[row].set(i % 3 != 0);
        m.setChannel(row, i % 2 == 0);
        m.gainDb[row] = static_cast<float>(i % 24);
        // Decibels to a linear factor: 20 dB gives 10^(20/20) = 10.
        m.gain[row].set(std::pow(10.0f, m.gainDb[row] / 20.0f));
        m.links[row] = {i % 5 == 0, {i % 8, i % 2 == 0}};
        m.reroute();
        (void)m.meter[row].get();
        m.clipping[row].set(false);
    }
    done = true;
    audio.join();
    // No result is compared; reaching this line means that both threads ended.
    SUCCEED();
}

} // namespace
