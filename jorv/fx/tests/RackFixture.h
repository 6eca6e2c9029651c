// A rack, its audio-thread half and a tune pool, with helpers to run stereo signals through.
#pragma once

#include "jorv/fx/RackDsp.h"
#include "jorv/fx/TunePool.h"
#include "jorv/state/fx/Rack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace jorv::test {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    Stereo() = default;
    explicit Stereo(std::size_t frames, float value = 0.0f)
        : left(frames, value)
        , right(frames, value)
    {
    }
    Stereo(std::vector<float> l, std::vector<float> r)
        : left(std::move(l))
        , right(std::move(r))
    {
    }
    std::size_t size() const { return left.size(); }
};

inline Stereo sineStereo(double hz, std::size_t frames, double rate = 48000.0, double amplitude = 0.5)
{
    Stereo s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate));
        s.left[i] = v;
        s.right[i] = v;
    }
    return s;
}

inline Stereo impulse(std::size_t frames, float left = 1.0f, float right = 1.0f)
{
    Stereo s(frames);
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

// Largest difference between neighbouring samples of either channel.
inline float largestJump(const Stereo& s)
{
    float worst = 0.0f;
    for (std::size_t i = 1; i < s.size(); ++i) {
        worst = std::max(worst, std::abs(s.left[i] - s.left[i - 1]));
        worst = std::max(worst, std::abs(s.right[i] - s.right[i - 1]));
    }
    return worst;
}

struct RackRig {
    double rate;
    int block;
    fx::Rack rack;
    fx::RackDsp dsp;
    fx::TunePool pool;

    explicit RackRig(double sampleRate = 48000.0, int maxBlock = 256)
        : rate(sampleRate)
        , block(maxBlock)
    {
        dsp.prepare(sampleRate, maxBlock);
        pool.prepare(sampleRate, maxBlock, 0);
    }

    fx::Slot& slotAtPosition(int position) { return *rack.at(position); }
    fx::RackDsp::SlotDsp& dspAtPosition(int position) { return dsp.slots[fx::slotAt(rack.order.get(), position)]; }

    // Puts a kind at a position with the given targets (index, value) on top of its defaults.
    void set(int position, fx::Effect kind, std::initializer_list<std::pair<int, float>> values = {})
    {
        rack.setKind(position, kind);
        for (const auto& [index, value] : values)
            slotAtPosition(position).params[static_cast<std::size_t>(index)].set(value);
    }

    // As set(), then adopted at full fade, as if it had run for a while: the next block runs
    // the kind from cleared state with no fade in the way.
    void engage(int position, fx::Effect kind, std::initializer_list<std::pair<int, float>> values = {})
    {
        set(position, kind, values);
        auto& d = dspAtPosition(position);
        d.fade = 0.0f;
        dsp.adopt(d, slotAtPosition(position), kind, pool);
        d.fade = 1.0f;
    }

    // Runs the signal through in blocks of `frames` (the rig's block by default) in place.
    bool run(Stereo& s, int frames = 0)
    {
        const int step = frames > 0 ? frames : block;
        bool any = false;
        for (std::size_t at = 0; at < s.size(); at += static_cast<std::size_t>(step)) {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(step), s.size() - at));
            any = dsp.process(rack, s.left.data() + at, s.right.data() + at, n, pool) || any;
        }
        return any;
    }

    Stereo through(Stereo s, int frames = 0)
    {
        run(s, frames);
        return s;
    }
};

} // namespace jorv::test
