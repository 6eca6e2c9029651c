// Both recorders with their real threads: the MIDI input thread posting notes, the audio
// thread running blocks and feeding the take recorder, the message thread polling, arming
// and collecting. Meant to run under ThreadSanitizer as well as in the normal build.
#include "jorv/engine/MidiRecorder.h"
#include "jorv/engine/TakeRecorder.h"

#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using jorv::MidiRecorder;
using jorv::Note;
using jorv::TakeRecorder;
using jorv::Transport;

namespace {

constexpr int kBlock = 256;
// The ramp runs from 0 to 1048575. A float holds whole numbers exactly up to 16777216, so
// neighbouring samples differ by exactly 1 and can be compared with ==.
constexpr std::int64_t kRampWrap = 1 << 20; // input values stay exact in a float

// The test body itself plays the message thread. The transport is shared by all three threads; the
// recorders are reached from the body and from one worker each, `take` from `audio` and `midi`
// from `midiIn`.
class RecorderThreads : public ::testing::Test {
protected:
    // At 120 BPM and 48000 Hz a beat is 24000 frames, the figure behind the take length checked
    // below. All of this runs before a second thread exists.
    void SetUp() override
    {
        t.prepare(48000.0);
        t.setBpm(120.0);
        t.beginBlock();
        take->prepare(48000.0);
    }

    // Kept out of SetUp so that a test can store its latencies before either thread looks at them.
    void startThreads()
    {
        audio = std::thread([this] {
            // Allocated before the loop, outside the stretch whose heap use is counted.
            std::vector<float> inL(kBlock), inR(kBlock);
            while (!done.load(std::memory_order_acquire)) {
                t.beginBlock();
                const std::int64_t frame = t.position.load();
                for (int i = 0; i < kBlock; ++i) {
                    // Each sample carries its own frame number, so a lost or repeated block shows
                    // up as a step other than 1. The right channel is the negative, which exposes
                    // swapped or shifted channels.
                    inL[static_cast<std::size_t>(i)] = static_cast<float>((frame + i) % kRampWrap);
                    inR[static_cast<std::size_t>(i)] = -inL[static_cast<std::size_t>(i)];
                }
                const auto heap
                    = jorv::test::heapOpsDuring([&] { take->processInput(t, frame, inL.data(), inR.data(), kBlock); });
                heapOps.fetch_add(heap.allocations + heap.frees, std::memory_order_relaxed);
                // Only after processInput, so that the recorder sees the transport still at the
                // `frame` it was handed.
                t.advance(kBlock);
                blocks.fetch_add(1, std::memory_order_relaxed);
                // A block stands for about 5.3 ms of audio, so with this short pause takes can
                // fill much faster than in real time.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        midiIn = std::thread([this] {
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> semi(-40, 40);
            // Reaches past both ends of the 0 to 1 that expectSaneNotes accepts, so raw velocities
            // must not come through unchanged.
            std::uniform_real_distribution<float> vel(-0.2f, 1.2f);
            while (!done.load(std::memory_order_acquire)) {
                const int s = semi(rng);
                midi->postNoteOn(t, s, vel(rng));
                std::this_thread::sleep_for(std::chrono::microseconds(30));
                midi->postNoteOff(t, s);
                posts.fetch_add(2, std::memory_order_relaxed);
            }
        });
    }

    // Also runs after a failed ASSERT has left the test body early, so the threads are joined
    // before the members they use are destroyed. The heap count is read after the joins, when it
    // is final.
    void TearDown() override
    {
        done.store(true, std::memory_order_release);
        if (audio.joinable())
            audio.join();
        if (midiIn.joinable())
            midiIn.join();
        EXPECT_EQ(heapOps.load(), 0u);
    }

    Transport t;
    std::unique_ptr<MidiRecorder> midi = std::make_unique<MidiRecorder>();
    std::unique_ptr<TakeRecorder> take = std::make_unique<TakeRecorder>();
    std::atomic<bool> done {false};
    std::atomic<std::uint64_t> heapOps {0}, blocks {0}, posts {0};
    std::thread audio, midiIn;
};

// A `takeBeats` of 0 means the length is not known, and the position checks are skipped. A failed
// ASSERT returns from this helper only; the calling test carries on with the failure recorded.
void expectSaneNotes(const std::vector<Note>& notes, double takeBeats)
{
    for (const Note& n : notes) {
        ASSERT_TRUE(std::isfinite(n.start) && std::isfinite(n.len));
        ASSERT_GE(n.semi, MidiRecorder::kMinSemi);
        ASSERT_LE(n.semi, MidiRecorder::kMaxSemi);
        ASSERT_GE(n.vel, 0.0f);
        ASSERT_LE(n.vel, 1.0f);
        ASSERT_GE(n.len, MidiRecorder::kMinLengthBeats);
        if (takeBeats > 0.0) {
            ASSERT_GE(n.start, 0.0);
            ASSERT_LT(n.start, takeBeats);
            // A note starting just before the end still has the minimum length, so it may overrun
            // the take by that much; 1e-9 allows for rounding.
            ASSERT_LE(n.start + n.len, takeBeats + MidiRecorder::kMinLengthBeats + 1e-9);
        }
    }
}

} // namespace

TEST_F(RecorderThreads, TakesCompleteWhileTheMidiAndAudioThreadsRun)
{
    startThreads();
    t.setPlaying(true);

    int midiTakes = 0, midiNotes = 0, audioTakes = 0;
    std::vector<Note> notes, shown;
    std::vector<float> left, right;
    std::mt19937 rng(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a recorder that gets stuck into failed expectations below instead of an
    // endless loop.
    while ((midiTakes < 4 || audioTakes < 4 || midiNotes == 0) && std::chrono::steady_clock::now() < deadline) {
        midi->poll(t);
        midi->peek(t, shown);
        expectSaneNotes(shown, 0.0);
        // Read before collect so that a take without a single note is counted too.
        const bool wasReady = midi->ready;
        midi->collect(notes);
        if (wasReady) {
            ++midiTakes;
            midiNotes += static_cast<int>(notes.size());
            expectSaneNotes(notes, 4.0);
        }
        if (midi->state.load() == MidiRecorder::kIdle && !midi->ready)
            midi->arm(t, 5, rng() % 2 == 0, 1, true, -1);

        const int n = take->collect(left, right);
        if (n > 0) {
            ++audioTakes;
            // 4 beats of 24000 frames each, which is exactly 375 blocks.
            ASSERT_EQ(n, 96000); // one bar at 120 BPM, no latency
            for (int i = 1; i < n; ++i) {
                const float step = left[static_cast<std::size_t>(i)] - left[static_cast<std::size_t>(i - 1)];
                // The second value is the wrap from 1048575 back to 0, a step of -1048575.
                ASSERT_TRUE(step == 1.0f || step == static_cast<float>(1 - kRampWrap)) << i;
                ASSERT_EQ(right[static_cast<std::size_t>(i)], -left[static_cast<std::size_t>(i)]);
            }
        }
        // Arms again only when the last take has been collected and no earlier request is still
        // pending.
        if (take->state.load() == TakeRecorder::kIdle && !take->ready.load() && take->requestSlot.load() == -1)
            take->arm(rng() % 2 == 0 ? TakeRecorder::Arm::CountIn : TakeRecorder::Arm::NextBar, 0, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(midiTakes, 4);
    EXPECT_GT(midiNotes, 0);
    EXPECT_GE(audioTakes, 4);
}

TEST_F(RecorderThreads, RestartsTempoChangesAndCancelsKeepEverythingSane)
{
    // Neither latency is a whole number of blocks: 300 frames is one block and 44, 700 is two
    // blocks and 188.
    midi->latencyFrames.store(300);
    take->latencyFrames.store(700);
    startThreads();
    t.setPlaying(true);

    std::vector<Note> notes, shown;
    std::vector<float> left, right;
    std::mt19937 rng(11);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
        midi->poll(t);
        midi->peek(t, shown);
        // Tempo and take length vary here, so no note position is held to a fixed end.
        expectSaneNotes(shown, 0.0);
        if (midi->collect(notes) > 0)
            expectSaneNotes(notes, 0.0);
        const int n = take->collect(left, right);
        ASSERT_LE(n, take->capacity.load());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(std::isfinite(left[static_cast<std::size_t>(i)]));

        // Six of the twelve values do nothing, which leaves the recorders stretches to run
        // undisturbed between changes.
        switch (rng() % 12) {
        case 0:
            t.setPlaying(!t.playing.load());
            break;
        case 1:
            t.setBpm(60.0 + static_cast<double>(rng() % 200));
            break;
        case 2:
            midi->cancel();
            take->cancel();
            break;
        case 3:
            midi->stop(t);
            take->stop(rng() % 2 == 0);
            break;
        // Unlike the test above, this arms whatever the recorder's state, even in the middle of a
        // take.
        case 4:
            midi->arm(t, static_cast<int>(rng() % 24), rng() % 2 == 0, static_cast<int>(rng() % 3), rng() % 2 == 0,
                rng() % 2 == 0 ? -1 : t.position.load());
            break;
        case 5:
            take->arm(rng() % 2 == 0 ? TakeRecorder::Arm::CountIn : TakeRecorder::Arm::NextBar,
                static_cast<int>(rng() % 24), static_cast<int>(rng() % 3));
            break;
        default:
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Without blocks and posts from the other threads, the checks in the loop could pass on
    // nothing.
    EXPECT_GT(blocks.load(), 0u);
    EXPECT_GT(posts.load(), 0u);
}
