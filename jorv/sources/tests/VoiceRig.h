// A voice with its player state and transport, clocked block by block the way the engine
// does, with everything it rendered kept for inspection.
#pragma once

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/sources/Voice.h"
#include "jorv/stems/StemSet.h"
#include "tests/support/BlockClock.h"
#include "tests/support/FakeStretchers.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/SampleFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv::test {

// A constant level lets a test read gain straight off the output: with 0.5 in the sample, 0.25 out
// means a gain of one half.
inline SamplePtr dc(int frames, float value = 0.5f)
{
    return makeSample(std::vector<float>(static_cast<std::size_t>(frames), value));
}

// Frame k holds (k + 1) / scale: every frame tells where it came from.
inline SamplePtr ramp(int frames, float scale = 1.0e6f)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = static_cast<float>(k + 1) / scale;
    return makeSample(std::move(x));
}

// The phase starts at zero, and one period lasts rate / hz frames, about 256.7 for 187 Hz at 48
// kHz.
inline SamplePtr sine(int frames, double hz = 440.0, float amplitude = 0.5f, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)]
            = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * k / rate));
    return makeSample(std::move(x));
}

// The offset counts frames from the start of the next block stepped, not from the start of the
// history.
inline VoiceEvent startEvent(double beat, int offset = 0)
{
    VoiceEvent e;
    e.kind = VoiceEvent::kStart;
    e.beat = beat;
    e.offset = offset;
    return e;
}

// Velocity goes through unclamped, so tests can send 2.5 or -1. Lead and alignment keep their
// defaults; a test that needs them sets them on the returned event.
inline VoiceEvent triggerEvent(float position = 0.0f, float note = 0.0f, float velocity = 1.0f, int offset = 0)
{
    VoiceEvent e;
    e.kind = VoiceEvent::kTrigger;
    e.position = position;
    e.note = note;
    e.velocity = velocity;
    e.offset = offset;
    return e;
}

inline VoiceEvent simpleEvent(std::uint8_t kind, float note = 0.0f, int offset = 0)
{
    VoiceEvent e;
    e.kind = kind;
    e.note = note;
    e.offset = offset;
    return e;
}

// Tests set up the state, load a sample, step, push events, step again, then read the history by
// absolute frame.
struct VoiceRig {
    explicit VoiceRig(Voice::StretcherFactory stretchers = delayStretchers<0>, double rate = 48000.0, int block = 256)
        : state(0)
        , blockFrames(block)
    {
        transport.prepare(rate);
        voice.factory = stretchers;
        voice.prepare(rate, 8192);
        // These buffers hold 8192 frames, the same figure given to prepare, so no step may ask for
        // more.
        outL.assign(8192, 0.0f);
        outR.assign(8192, 0.0f);
        historyL.reserve(1 << 20);
        historyR.reserve(1 << 20);
    }

    // This only queues the sample; the voice can take it up no earlier than the next step.
    void load(SamplePtr s) { state.samples.push(std::move(s)); }
    void push(const VoiceEvent& e) { state.events.push(e); }
    void play(double bpm = 120.0)
    {
        transport.setBpm(bpm);
        transport.setPlaying(true);
    }

    // One block (the rig's block length when 0 or less).
    void step(int frames = 0, bool takeEvents = true)
    {
        const int n = frames > 0 ? frames : blockFrames;
        blockStart = clockBlock(transport, n, realtime, heap,
            [&] { voice.processBlock(state, transport, outL.data(), outR.data(), n, takeEvents); });
        // The history counts rendered frames from the first step: after one 256-frame block, an
        // event at offset 10 lands at index 266.
        historyL.insert(historyL.end(), outL.begin(), outL.begin() + n);
        historyR.insert(historyR.end(), outR.begin(), outR.begin() + n);
    }

    void run(int blocks, int frames = 0)
    {
        for (int k = 0; k < blocks; ++k)
            step(frames);
    }

    // Blocks until the history holds at least `frames` frames.
    void runTo(std::int64_t frames)
    {
        // The target is an absolute length, rounded up to whole blocks: from empty, 10400 stops at
        // 10496 with 256-frame blocks.
        while (static_cast<std::int64_t>(historyL.size()) < frames)
            step();
    }

    // Reads the left channel. Frames outside the history read as zero, so a check for silence
    // means something only once those frames have been rendered.
    float at(std::int64_t k) const
    {
        return k >= 0 && k < static_cast<std::int64_t>(historyL.size()) ? historyL[static_cast<std::size_t>(k)] : 0.0f;
    }

    // First history frame at or after `from` louder than `threshold`; -1 for none.
    std::int64_t firstSound(std::int64_t from = 0, float threshold = 0.0f) const
    {
        for (std::int64_t k = std::max<std::int64_t>(0, from); k < static_cast<std::int64_t>(historyL.size()); ++k)
            if (std::fabs(historyL[static_cast<std::size_t>(k)]) > threshold)
                return k;
        return -1;
    }

    // Covers from up to but not including from + frames; an empty range gives 0.
    float peak(std::int64_t from, std::int64_t frames) const
    {
        float p = 0.0f;
        for (std::int64_t k = from; k < from + frames; ++k)
            p = std::max(p, std::fabs(at(k)));
        return p;
    }

    // The largest step between neighbouring output frames in a range: what a click shows.
    float largestStep(std::int64_t from, std::int64_t frames) const
    {
        float s = 0.0f;
        // Frame 0 has no predecessor, so the scan begins at 1 or later. The step into the first
        // frame counts too: from 9990, the first comparison is with 9989.
        for (std::int64_t k = std::max<std::int64_t>(1, from); k < from + frames; ++k)
            s = std::max(s, std::fabs(at(k) - at(k - 1)));
        return s;
    }

    PlayerState state;
    Transport transport;
    Voice voice;
    int blockFrames;
    std::int64_t blockStart = 0;
    std::vector<float> outL, outR;
    // Both channels grow by the same amount each step, but the helpers above inspect only the left
    // one; right-channel checks must read historyR directly.
    std::vector<float> historyL, historyR;
    bool realtime = false;
    HeapCounts heap {};
};

} // namespace jorv::test
