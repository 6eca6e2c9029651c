// An engine host with one deck player, for tests whose outcome depends on bars.
//
// The song is a ramp: song frame k holds (k + 1) / 2^24, so every output frame tells which
// song frame it came from. Stretchers are pure delays of a known latency unless a test asks
// for the program's own; master and song tempo are both 120 BPM unless a test changes them.
#pragma once

#include "jorv/track/TrackDeck.h"
#include "jorv/state/track/DeckState.h"
#include "tests/support/BlockClock.h"
#include "tests/support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace jorv::test {

inline constexpr double kRampScale = 16777216.0; // 2^24
inline constexpr double kRate = 48000.0;
inline constexpr double kBeat = 24000.0; // frames per beat at 120 BPM and 48 kHz
inline constexpr double kBar = 4.0 * kBeat;

inline SamplePtr rampSong(int frames, float rate = 48000.0f)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = static_cast<float>((k + 1) / kRampScale);
    return makeSample(x, {}, rate);
}

// One-sample clicks of 0.5 on every beat of a 120 BPM grid whose bar 0 is at frame 0.
inline SamplePtr clickSong(int frames)
{
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t k = 0; k < x.size(); k += static_cast<std::size_t>(24000))
        x[k] = 0.5f;
    return makeSample(x, {});
}

// The song frame an output sample came from; -1 for silence.
inline double songFrameOf(float v)
{
    return v == 0.0f ? -1.0 : std::round(v * kRampScale) - 1.0;
}

// The user interface's side of one deck player, shared by both harnesses below.
struct DeckControls {
    explicit DeckControls(PlayerState& p)
        : controlled(p)
    {
    }

    track::DeckState state() { return track::DeckState(controlled); }
    track::DeckView view() { return state().view(); }
    bool loadSong(SamplePtr song, double bpm = 120.0, double firstDownbeat = 0.0, int homeBar = 0)
    {
        return state().load(std::move(song), track::DeckGrid {bpm, firstDownbeat}, homeBar, 0.0);
    }
    void send(const track::DeckCommand& c) { ASSERT_TRUE(state().command(c)); }
    void send(std::uint8_t kind, std::int32_t bar = 0, double value = 0.0)
    {
        track::DeckCommand c;
        c.kind = kind;
        c.bar = bar;
        c.value = value;
        send(c);
    }
    void quantize(int q)
    {
        track::DeckCommand c;
        c.kind = track::DeckCommand::kQuantize;
        c.quantize = q;
        send(c);
    }
    // A play event taken in the next block, `offset` frames into it, for master beat `beat`.
    void play(double beat, int offset = 0)
    {
        VoiceEvent e;
        e.kind = VoiceEvent::kStart;
        e.offset = offset;
        e.beat = beat;
        ASSERT_TRUE(controlled.events.push(e));
    }
    void stopEvent()
    {
        VoiceEvent e;
        e.kind = VoiceEvent::kStop;
        ASSERT_TRUE(controlled.events.push(e));
    }

    PlayerState& controlled;
};

// Runs blocks until the published phase is `phase`; false when it never gets there.
template <class Host> bool runUntilPhase(Host& h, int phase, int maxBlocks)
{
    for (int i = 0; i < maxBlocks && h.view().phase != phase; ++i)
        h.step();
    return h.view().phase == phase;
}

struct DeckHost : EngineHost, DeckControls {
    static constexpr int kPlayer = 2;
    static constexpr int kLatency = 300;

    explicit DeckHost(int blockFrames = 256)
        : EngineHost(kRate, blockFrames, 2048)
        , DeckControls(player(kPlayer))
    {
        unity(player(kPlayer));
        deck().factory = delayStretchers<kLatency>;
        transport.setBpm(120.0);
        step(); // the tempo lands
    }

    track::TrackDeck& deck() { return channel(kPlayer).deck; }
    PlayerState& ps() { return player(kPlayer); }

    // Starts the master; transport frame 0 is then history frame `origin`.
    void startTransport()
    {
        transport.setPlaying(true);
        origin = rendered();
        step();
    }

    // The song frame heard at transport frame f (the music, past the master chain's delay).
    double heard(std::int64_t f) const { return songFrameOf(musicL(origin + f)); }
    // Transport frame of the first music at or after transport frame `from`; -1 for none.
    std::int64_t firstSoundAt(std::int64_t from = 0) const
    {
        const std::int64_t k = firstSound(origin + from);
        return k < 0 ? -1 : k - origin;
    }
    bool runUntilPhase(int phase, int maxBlocks = 4000) { return test::runUntilPhase(*this, phase, maxBlocks); }

    std::int64_t origin = 0;
};

// A deck driven directly, the way the engine drives it (and the offline bounce), so that
// its own output can be read sample by sample without the channel strip's filters.
struct DeckRig : DeckControls {
    static constexpr int kLatency = 300;

    explicit DeckRig(int blockFrames = 256, track::TrackDeck::StretcherFactory f = delayStretchers<kLatency>)
        : DeckControls(player)
        , player(2)
        , block(blockFrames)
    {
        transport.prepare(kRate);
        transport.setBpm(120.0);
        deck.prepare(kRate, 2048);
        deck.factory = f;
        bufL.assign(2048, 0.0f);
        bufR.assign(2048, 0.0f);
        step();
    }

    void startTransport()
    {
        transport.setPlaying(true);
        origin = static_cast<std::int64_t>(outL.size());
        step();
    }

    void step(int frames = 0)
    {
        const int n = frames > 0 ? frames : block;
        blockStart = clockBlock(transport, n, realtime, heap,
            [&] { deck.process(player, transport, bufL.data(), bufR.data(), n, events); });
        outL.insert(outL.end(), bufL.begin(), bufL.begin() + n);
        outR.insert(outR.end(), bufR.begin(), bufR.begin() + n);
    }
    void run(int count)
    {
        for (int k = 0; k < count; ++k)
            step();
    }
    void runUntil(std::int64_t frame)
    {
        while (transport.position.load() + block <= frame)
            step();
    }
    bool runUntilPhase(int phase, int maxBlocks = 4000) { return test::runUntilPhase(*this, phase, maxBlocks); }

    float sampleAt(std::int64_t f) const
    {
        const std::int64_t k = origin + f;
        return k >= 0 && k < static_cast<std::int64_t>(outL.size()) ? outL[static_cast<std::size_t>(k)] : 0.0f;
    }
    // The song frame heard at transport frame f.
    double heard(std::int64_t f) const { return songFrameOf(sampleAt(f)); }
    std::int64_t firstSoundAt(std::int64_t from = 0) const
    {
        for (std::int64_t f = from; origin + f < static_cast<std::int64_t>(outL.size()); ++f)
            if (sampleAt(f) != 0.0f)
                return f;
        return -1;
    }
    // Longest run of frames in [from, to) whose song frames do not advance by one.
    int jumpsIn(std::int64_t from, std::int64_t to) const
    {
        int jumps = 0;
        for (std::int64_t f = from + 1; f < to; ++f)
            if (heard(f) != heard(f - 1) + 1.0)
                ++jumps;
        return jumps;
    }

    PlayerState player;
    Transport transport;
    track::TrackDeck deck;
    int block;
    bool events = true;
    bool realtime = false;
    HeapCounts heap {};
    std::int64_t blockStart = 0;
    std::int64_t origin = 0;
    std::vector<float> bufL, bufR, outL, outR;
};

} // namespace jorv::test
