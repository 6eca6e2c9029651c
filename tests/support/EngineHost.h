// An offline host for engine tests: prepares an engine and a transport, loads samples into
// players, and clocks blocks the way the audio host does (beginBlock, processBlock, advance).
#pragma once

#include "jorv/engine/Engine.h"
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

inline SamplePtr dcSample(int frames, float value = 0.5f)
{
    return makeSample(std::vector<float>(static_cast<std::size_t>(frames), value), {});
}

inline SamplePtr sineSample(int frames, double hz = 1000.0, float amplitude = 0.5f, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)]
            = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * k / rate));
    return makeSample(x, {});
}

struct EngineHost {
    // `stretchers` builds the voices' stretchers (null: the program's own). Tests that count
    // frames pass a delay of known latency (tests/support/FakeStretchers.h).
    explicit EngineHost(
        double rate = 48000.0, int blockFrames = 256, int maxBlock = 2048, Voice::StretcherFactory stretchers = nullptr)
        : engine(std::make_unique<Engine>())
        , block(blockFrames)
    {
        transport.prepare(rate);
        if (stretchers != nullptr)
            for (auto& c : engine->channels)
                c->voice.factory = stretchers;
        engine->prepare(rate, maxBlock);
        // A transparent master: unity volume, no limiting.
        engine->master.masterVolume.reset(1.0f);
        engine->master.limitOn.set(false);
        const auto size = static_cast<std::size_t>(std::max(maxBlock, 8192));
        outL.assign(size, 0.0f);
        outR.assign(size, 0.0f);
        recL.assign(size, 0.0f);
        recR.assign(size, 0.0f);
        historyL.reserve(1 << 21);
        historyR.reserve(1 << 21);
    }

    PlayerState& player(int i) { return *engine->players[static_cast<std::size_t>(i)]; }
    Engine::Channel& channel(int i) { return *engine->channels[static_cast<std::size_t>(i)]; }
    PlayerState& extra(int j) { return *engine->extraStates[static_cast<std::size_t>(j)]; }
    Engine::ExtraChannel& extraChannel(int j) { return engine->extras[static_cast<std::size_t>(j)]; }

    // The chain's delay of the music (the click is delayed the same).
    int latency() const { return engine->masterChain.latency(); }

    // A player ready to sound at unity through a centred strip.
    void unity(PlayerState& s)
    {
        s.volume.reset(1.0f);
        s.pan.reset(0.0f);
    }

    bool load(int i, SamplePtr sample) { return player(i).samples.push(std::move(sample)); }

    // One block of `frames` (the host's block when 0 or less).
    void step(int frames = 0)
    {
        const int n = frames > 0 ? frames : block;
        blockStart = clockBlock(transport, n, realtime, heap, [&] {
            engine->processBlock(transport, outL.data(), outR.data(), n, clickL, clickR,
                useLive ? live.data() : nullptr, record ? recL.data() : nullptr, record ? recR.data() : nullptr,
                useExtraLive ? extraLive.data() : nullptr);
        });
        if (keepHistory && !realtime) {
            historyL.insert(historyL.end(), outL.begin(), outL.begin() + n);
            historyR.insert(historyR.end(), outR.begin(), outR.begin() + n);
        }
        ++blocks;
    }

    void run(int count, int frames = 0)
    {
        for (int k = 0; k < count; ++k)
            step(frames);
    }

    // Blocks until the transport's position reaches `frame` (the block holding it runs last).
    void runUntil(std::int64_t frame)
    {
        while (transport.position.load() + block <= frame)
            step();
    }

    // Frames rendered so far: the history's length.
    std::int64_t rendered() const { return static_cast<std::int64_t>(historyL.size()); }

    // The music of history frame k: the output lags the mix by the chain's latency. 0 while
    // that frame has not come out yet.
    float musicL(std::int64_t k) const { return at(historyL, k + latency()); }
    float musicR(std::int64_t k) const { return at(historyR, k + latency()); }

    // History frame of the first music louder than `threshold` at or after `from`; -1 for none.
    std::int64_t firstSound(std::int64_t from = 0, float threshold = 1e-9f) const
    {
        for (std::int64_t k = std::max<std::int64_t>(0, from); k + latency() < rendered(); ++k)
            if (std::fabs(musicL(k)) > threshold || std::fabs(musicR(k)) > threshold)
                return k;
        return -1;
    }

    // The largest music sample over history frames [from, from + frames).
    float musicPeak(std::int64_t from, int frames) const
    {
        float p = 0.0f;
        for (std::int64_t k = from; k < from + frames; ++k)
            p = std::max({p, std::fabs(musicL(k)), std::fabs(musicR(k))});
        return p;
    }

    std::unique_ptr<Engine> engine;
    Transport transport;
    int block;
    std::int64_t blockStart = 0;
    int blocks = 0;
    std::vector<float> outL, outR, recL, recR;
    std::vector<float> historyL, historyR;
    bool keepHistory = true;
    bool record = false;
    const float* clickL = nullptr;
    const float* clickR = nullptr;
    bool useLive = false;
    bool useExtraLive = false;
    std::array<Engine::LiveInput, Engine::kPlayers> live {};
    std::array<Engine::LiveInput, Engine::kExtras> extraLive {};
    bool realtime = false; // count heap traffic inside processBlock
    HeapCounts heap {};

private:
    static float at(const std::vector<float>& v, std::int64_t k)
    {
        return k >= 0 && k < static_cast<std::int64_t>(v.size()) ? v[static_cast<std::size_t>(k)] : 0.0f;
    }
};

} // namespace jorv::test
