// The engine running on its own thread while a message thread and a MIDI thread write
// settings, launch players, push samples and notes and drain the retire rings — the traffic
// of a real session. Run under ThreadSanitizer this shows the hand-offs are race-free.
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace jorv {
namespace {

TEST(EngineThreads, SettingsSamplesAndNotesFromOtherThreadsWhileBlocksRun)
{
    auto engine = std::make_unique<Engine>();
    Transport transport;
    transport.prepare(48000);
    engine->prepare(48000, 512);
    std::atomic<bool> done {false};
    std::atomic<int> blocks {0};
    const auto sampleA = test::sineSample(9000, 330.0);
    const auto sampleB = test::dcSample(5000, 0.2f);

    std::thread audio([&] {
        std::vector<float> l(256), r(256), recL(256), recR(256), click(256, 0.0f), in(256, 0.1f);
        std::array<Engine::LiveInput, Engine::kPlayers> live {};
        std::array<Engine::LiveInput, Engine::kExtras> extraLive {};
        live[4] = {in.data(), nullptr, 1.0f};
        extraLive[1] = {in.data(), in.data(), 0.5f};
        while (!done.load()) {
            transport.beginBlock();
            const bool withLive = blocks.load() % 50 < 25;
            engine->processBlock(transport, l.data(), r.data(), 256, click.data(), click.data(),
                withLive ? live.data() : nullptr, recL.data(), recR.data(), withLive ? extraLive.data() : nullptr);
            transport.advance(256);
            blocks.fetch_add(1);
        }
    });

    std::thread midi([&] {
        int k = 0;
        while (!done.load()) {
            VoiceEvent e;
            e.kind = k % 2 == 0 ? VoiceEvent::kTrigger : VoiceEvent::kNoteOff;
            e.note = static_cast<float>(k % 12);
            e.live = true;
            engine->players[static_cast<std::size_t>(k % 8)]->events.push(e);
            engine->players[static_cast<std::size_t>(k % 8)]->heldKeys[0].fetch_or(1u << (k % 12));
            engine->players[static_cast<std::size_t>(k % 8)]->heldKeys[0].fetch_and(~(1u << (k % 12)));
            ++k;
            // A few notes a block, sent while the block runs: far denser than any player's
            // MIDI, yet not a flood. Unpaced, a slow block (under a sanitizer, say) would meet
            // ever more retriggers and the test would measure only how long they take.
            if (k % 4 == 0) {
                const int seen = blocks.load();
                while (blocks.load() == seen && !done.load())
                    std::this_thread::yield();
            }
        }
    });

    // The message thread: this one.
    std::int64_t dropped = 0;
    for (int round = 0; round < 400; ++round) {
        const auto i = static_cast<std::size_t>(round % 8);
        PlayerState& s = *engine->players[i];
        s.mode.set(round % 3 == 0 ? 1 : (round % 7 == 0 ? 3 : 0));
        s.volume.set(0.5f + 0.001f * static_cast<float>(round % 100));
        s.pan.set(round % 2 == 0 ? -0.3f : 0.3f);
        s.mute.set(round % 11 == 0);
        s.solo.set(round % 29 == 0);
        s.eq.hpFreq.set(20.0f + static_cast<float>(round));
        s.drive.set(0.1f);
        s.rack.setKind(round % 6, round % 4 == 0 ? 0 : 2);
        s.isSidechainSource.set(round % 5 == 0);
        s.sidechainAmount.set(0.5f);
        s.launchCommand.store(round % 9 == 0 ? 2 : 1);
        if (round % 13 == 0)
            s.launchRequest.store(round * 1000);
        s.samples.push(round % 2 == 0 ? sampleA : sampleB);
        engine->extraStates[i]->volume.set(0.7f);
        engine->resetExtraMix(static_cast<int>(i) + 8);
        if (round % 40 == 0)
            transport.setPlaying(!transport.playing.load());
        if (round % 17 == 0)
            transport.setBpm(90.0 + round % 50);

        // The 40 ms poll: readouts, and everything handed back.
        for (auto& p : engine->players) {
            (void)p->level.get();
            (void)p->outLevel.get();
            (void)p->busy.get();
            (void)p->playHead.get();
            std::shared_ptr<const SampleData> sample;
            while (p->sampleRetire.pop(sample))
                sample.reset();
            std::shared_ptr<const Pattern> pattern;
            while (p->patternRetire.pop(pattern))
                pattern.reset();
        }
        (void)engine->master.outPeak.get();
        dropped = std::max(dropped, engine->droppedBlocks());
        (void)engine->requestedBpm.load();
        const int seen = blocks.load();
        while (blocks.load() < seen + 2 && !done.load())
            std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    midi.join();
    EXPECT_GT(blocks.load(), 700);
    EXPECT_EQ(dropped, 0);
}

} // namespace
} // namespace jorv
