/*
 * Mixes the metronome click and puts the engine's players under the stretch pool's watch.
 * Click::prepare resets the voice for a device rate, glide steps the gain toward the level, and
 * render mixes with that gain. A click may outlast a block: its remaining count, phase and
 * frequency carry over to the next render.
 */
#include "app/Rig.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kPi = 3.14159265358979323846264338327950;
} // namespace

void Rig::Click::prepare(double rate)
{
    // The fallback keeps render's division by the rate finite.
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    // 18 ms truncated; computed from whole numbers so 48 kHz gives exactly 864.
    length = static_cast<int>(sampleRate * 18.0 / 1000.0);
    remaining = 0;
    phase = 0.0f;
    gain = level.load(std::memory_order_relaxed);
}

void Rig::Click::glide(int m)
{
    const float target = level.load(std::memory_order_relaxed);
    if (m <= 0 || gain == target)
        return;
    // A 128-frame block closes a quarter of the gap (128 / 512); 512 frames or more close it
    // whole.
    gain += (target - gain) * std::min(1.0f, static_cast<float>(m) / static_cast<float>(kGlideFrames));
    if (std::fabs(target - gain) <= std::fabs(target) * 0.0001f + 0.000001f)
        gain = target;
}

void Rig::Click::render(const GridEvent* events, int count, float* left, float* right, int m)
{
    const double d = length >= 2 ? static_cast<double>(length) : 1.0;
    auto advance = static_cast<float>(kTwoPi * frequency / sampleRate);
    int next = 0;
    for (int i = 0; i < m; ++i) {
        if (next < count && events[next].frameOffset <= i) {
            // Every event at this offset is taken; the last one decides the pitch.
            bool bar = false;
            while (next < count && events[next].frameOffset <= i)
                bar = events[next++].downbeat;
            remaining = length;
            frequency = bar ? kBarHz : kBeatHz;
            phase = 0.0f;
            advance = static_cast<float>(kTwoPi * frequency / sampleRate);
        }
        if (remaining <= 0)
            continue;
        const double t = static_cast<double>(remaining) / d;
        // A falling half cosine, squared when mixed: 1 at the first frame, 0.5 halfway (0.25
        // squared), near 0 at the end.
        const auto e = static_cast<float>(0.5 * (1.0 + std::cos(kPi * (1.0 - t))));
        const float s = std::sin(phase) * e * e * gain;
        left[i] += s;
        right[i] += s;
        phase += advance;
        if (phase > static_cast<float>(kTwoPi))
            phase -= static_cast<float>(kTwoPi);
        --remaining;
    }
}

Rig::Rig()
    : midiRouter(transport, engine, midiRecorder)
{
    for (auto& player : engine.players)
        stretchPool.watch(*player);
}

Rig::~Rig()
{
    // The workers use the engine's players, so they stop before any member is destroyed.
    stretchPool.stop();
}

} // namespace jorv
