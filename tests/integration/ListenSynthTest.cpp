// Hearing real audio: the note model hears a chord progression and a melody rendered by the
// program's own synth and gives back the written notes within the tolerances below; a
// 440 Hz sine is heard as MIDI 69; an empty, cancelled or failed hearing is empty, and only
// a failed model run is reported as a failure a caller may retry.
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/NoteModel.h"
#include "jorv/synth/tests/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace jorv::harmony;
using namespace jorv::synth::test;

namespace {

constexpr double kRate = 48000.0;
// How close a heard note must be to the written one.
constexpr double kStartTolerance = 0.06; // seconds
constexpr double kEndTolerance = 0.15; // seconds

struct Written {
    double start, length;
    int pitch; // MIDI
};

jorv::SampleData render(const std::vector<Written>& notes, bool poly, double seconds)
{
    SynthRig rig(poly, kRate);
    for (const Written& n : notes) {
        rig.at(noteOn(static_cast<int>(n.start * kRate), n.pitch - 60, 0.9f));
        rig.at(noteOff(static_cast<int>((n.start + n.length) * kRate), n.pitch - 60));
    }
    rig.render(static_cast<int>(seconds * kRate));
    jorv::SampleData s;
    s.left = rig.left;
    s.right = rig.right;
    s.frames = static_cast<std::int32_t>(rig.left.size());
    s.sampleRate = static_cast<float>(kRate);
    return s;
}

// Every written note is heard: a heard note of its pitch starts and ends near it.
void expectHeard(const std::vector<Written>& written, const Hearing& h)
{
    for (const Written& w : written) {
        SCOPED_TRACE(testing::Message() << "pitch " << w.pitch << " at " << w.start);
        bool found = false;
        for (const NoteEvent& n : h.notes)
            if (n.pitch == w.pitch && std::abs(n.start - w.start) <= kStartTolerance
                && std::abs(n.start + n.length - (w.start + w.length)) <= kEndTolerance)
                found = true;
        EXPECT_TRUE(found);
    }
}

// What was heard, for the failure messages.
std::string heardText(const Hearing& h)
{
    std::string text = "heard:";
    char line[64];
    for (const NoteEvent& n : h.notes) {
        std::snprintf(line, sizeof line, " [%d at %.3f for %.3f]", n.pitch, n.start, n.length);
        text += line;
    }
    return text;
}

// A model whose every run fails, or that raises the cancel flag while it runs.
class BrokenModel final : public NoteModel {
public:
    std::atomic<bool>* raise = nullptr;
    bool run(const float*, std::size_t, Posteriorgram& out, const std::atomic<bool>&) override
    {
        if (raise != nullptr)
            *raise = true;
        out = Posteriorgram {};
        return false;
    }
};

jorv::SampleData sine440(double seconds)
{
    jorv::SampleData s;
    s.frames = static_cast<std::int32_t>(seconds * 44100);
    s.left.resize(static_cast<std::size_t>(s.frames));
    for (std::size_t i = 0; i < s.left.size(); ++i)
        s.left[i]
            = static_cast<float>(0.5 * std::sin(2 * 3.14159265358979323846 * 440 * static_cast<double>(i) / 44100));
    s.right = s.left;
    s.sampleRate = 44100.0f;
    return s;
}

} // namespace

TEST(ListenAudio, AChordProgressionFromTheSynthIsHeard)
{
    auto model = NoteModel::create(1);
    ASSERT_TRUE(model);
    // C, F, G, A minor, a second each.
    const int chords[4][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {69, 72, 76}};
    std::vector<Written> written;
    for (int c = 0; c < 4; ++c)
        for (const int pitch : chords[c])
            written.push_back({c * 1.0, 0.95, pitch});
    const jorv::SampleData sample = render(written, true, 4.5);
    std::atomic<bool> cancel {false};
    bool failed = true;
    const Hearing h = listenAudio(sample, *model, cancel, &failed);
    SCOPED_TRACE(heardText(h));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(h.tonal);
    EXPECT_EQ(h.voicing, 2);
    EXPECT_FALSE(h.beats);
    EXPECT_DOUBLE_EQ(h.length, 4.5);
    expectHeard(written, h);
    EXPECT_EQ(h.notes.size(), written.size()) << "and nothing else";
}

TEST(ListenAudio, AMelodyFromTheSynthIsHeard)
{
    auto model = NoteModel::create(1);
    ASSERT_TRUE(model);
    const int line[] = {60, 62, 64, 65, 67, 69, 67, 64};
    std::vector<Written> written;
    for (int i = 0; i < 8; ++i)
        written.push_back({0.1 + i * 0.4, 0.35, line[i]});
    const jorv::SampleData sample = render(written, false, 3.7);
    std::atomic<bool> cancel {false};
    const Hearing h = listenAudio(sample, *model, cancel);
    SCOPED_TRACE(heardText(h));
    EXPECT_TRUE(h.tonal);
    EXPECT_EQ(h.voicing, 1);
    expectHeard(written, h);
    EXPECT_EQ(h.notes.size(), written.size()) << "and nothing else";
}

TEST(ListenAudio, ASine440IsHeardAsMidi69)
{
    auto model = NoteModel::create(1);
    ASSERT_TRUE(model);
    std::atomic<bool> cancel {false};
    const Hearing h = listenAudio(sine440(2.0), *model, cancel);
    SCOPED_TRACE(heardText(h));
    ASSERT_EQ(h.notes.size(), 1u);
    EXPECT_EQ(h.notes[0].pitch, 69);
    EXPECT_EQ(h.voicing, 1);
    EXPECT_DOUBLE_EQ(h.length, 2.0);
}

TEST(ListenAudio, NothingHeardIsEmptyAndOnlyAFailedRunIsAFailure)
{
    auto model = NoteModel::create(1);
    ASSERT_TRUE(model);
    bool failed = true;
    std::atomic<bool> cancel {false};

    EXPECT_EQ(listenAudio(jorv::SampleData {}, *model, cancel, &failed), Hearing {});
    EXPECT_FALSE(failed) << "an empty sample is heard as nothing, for good";

    cancel = true;
    failed = true;
    EXPECT_EQ(listenAudio(sine440(1.0), *model, cancel, &failed), Hearing {});
    EXPECT_FALSE(failed) << "a cancelled hearing is no failure";
    cancel = false;

    BrokenModel broken;
    EXPECT_EQ(listenAudio(sine440(1.0), broken, cancel, &failed), Hearing {});
    EXPECT_TRUE(failed) << "a failed model run may be tried again";

    broken.raise = &cancel;
    EXPECT_EQ(listenAudio(sine440(1.0), broken, cancel, &failed), Hearing {});
    EXPECT_FALSE(failed) << "cancelled during the run";
    cancel = false;

    EXPECT_EQ(listenAudio(sine440(1.0), broken, cancel), Hearing {}) << "the report is optional";
}

TEST(ListenAudio, TwoWorkersHearAtOnceWithModelsOfTheirOwnThreads)
{
    // Each worker opens its own session (the environment behind them is made once) and
    // hears the same sample; both hear the same notes.
    const jorv::SampleData sample = sine440(1.5);
    Hearing heard[2];
    bool opened[2] = {false, false};
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < 2; ++w)
            workers.emplace_back([&, w] {
                auto model = NoteModel::create(1);
                opened[w] = model != nullptr;
                std::atomic<bool> cancel {false};
                if (model)
                    heard[w] = listenAudio(sample, *model, cancel);
            });
        for (std::thread& t : workers)
            t.join();
    }
    ASSERT_TRUE(opened[0] && opened[1]);
    ASSERT_EQ(heard[0].notes.size(), 1u);
    EXPECT_EQ(heard[0].notes[0].pitch, 69);
    EXPECT_EQ(heard[0], heard[1]);
}
