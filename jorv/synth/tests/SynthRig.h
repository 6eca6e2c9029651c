// A player with a synth engine and a transport, rendered block by block the way the
// engine's block loop drives it.
#pragma once

#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/synth/SynthEngine.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace jorv::synth::test {

inline SynthEvent noteOn(int frame, int note, float velocity = 1.0f, bool live = false)
{
    return {frame, NoteOn, note, velocity, live};
}
inline SynthEvent noteOff(int frame, int note, bool live = false)
{
    return {frame, NoteOff, note, 0.0f, live};
}
inline SynthEvent eventOf(int frame, SynthEventKind kind)
{
    return {frame, kind, 0, 0.0f, false};
}

struct SynthRig {
    static constexpr int kBlock = 256;

    std::unique_ptr<PlayerState> state = std::make_unique<PlayerState>();
    std::unique_ptr<Transport> transport = std::make_unique<Transport>();
    SynthEngine synth;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<SynthEvent> pending; // events at absolute frames from the rig's start

    explicit SynthRig(bool poly = false, double rate = 48000.0)
    {
        transport->prepare(rate);
        synth.prepare(rate, kBlock, Wavetables::shared());
        state->poly.set(poly);
    }

    // Sets a parameter's target (or stepped value) as a knob would.
    void set(P p, float v) { state->synth.drive(p, v); }
    // Queues an event at an absolute frame (counted from the first rendered frame).
    void at(const SynthEvent& e) { pending.push_back(e); }

    // Renders `frames` more frames in blocks of `block`, handing each block the queued
    // events that fall into it.
    void render(int frames, int block = kBlock)
    {
        SynthEvent events[kMaxSynthEvents];
        float l[4096];
        float r[4096];
        for (int done = 0; done < frames;) {
            const int n = std::min({block, frames - done, 4096});
            const int start = static_cast<int>(left.size());
            int count = 0;
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->frame < start + n && count < kMaxSynthEvents) {
                    events[count] = *it;
                    events[count].frame -= start;
                    ++count;
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            SynthEngine::sortEvents(events, count);
            transport->beginBlock();
            synth.process(*state, *transport, events, count, l, r, n);
            transport->advance(n);
            left.insert(left.end(), l, l + n);
            right.insert(right.end(), r, r + n);
            done += n;
        }
    }

    int activeSlots() const
    {
        int count = 0;
        for (const SynthVoice& v : synth.voices)
            count += v.active() ? 1 : 0;
        return count;
    }
    // The playable slot holding `note` with its key down, or -1.
    int slotOf(int note) const
    {
        for (int i = 0; i < SynthEngine::kPlayable; ++i) {
            const SynthVoice& v = synth.voices[static_cast<std::size_t>(i)];
            if (v.active() && v.note == note && v.fadeLeft <= 0)
                return i;
        }
        return -1;
    }
};

} // namespace jorv::synth::test
