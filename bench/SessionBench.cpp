// The engine's whole block loop under a full session at 48 kHz and 124 BPM, in blocks of 64,
// 256 and 512 frames:
//   players 0-7    wavetable synths, SUPERSAW and PAD by turns, playing eight-note chords
//   players 8-15   eight-pad drum kits (44.1 kHz pads) playing busy sixteenth-note patterns
//   players 16-23  two-bar loops at other tempi and pitches (tempo ratios 0.73 to 1.21, -5 to
//                  +7 semitones), stretched live by the spectral stretcher ("live"), or played
//                  from their pre-rendered bounces once all eight have arrived ("bounced")
//   every player   a six-slot rack with every slot working (COMP, EQ8, FLANGER or PHASER,
//                  DOUBLER, CRUSHER, and PHASER or FLANGER; four players have TUNE instead and
//                  hold the pool's four correctors), channel EQ (drive on the kits), sends to
//                  both returns; one kit keys the sidechain ducker, which ducks the synths and
//                  loops
//   master         filter, clipper, compressor, limiter; ECHO delay and MEDIUM reverb returns
// The stretcher pool primes the players' stretchers and the bounce renderers render their
// loops, both driven by hand between blocks during the warm-up, as the offline bounce does.
//
// After the warm-up every block runs on this one thread inside the heap guard and is timed
// on its own (bench/BlockStats.h: rt_mean, rt_p99, rt_p999, rt_max as shares of the block's
// budget). "heap_ops" counts heap operations inside the blocks and must stay 0. With
// "stages" set the engine's block profile is attached, and for every stage of the block
// (jorv/engine/BlockProfile.h) "<stage>" is its mean share of the budget and "<stage>_w" its
// mean share over the slowest 1 % of blocks: where the worst blocks come from.
//
// Each run measures 60 seconds of audio; `--seconds=N` (before Google Benchmark's own
// options) measures N instead, for quick looks and runs under callgrind. `--checksum`
// prints a checksum of every run's output bits to stderr: a change that is meant to keep
// the output shows the same checksums before and after.
#include "BlockStats.h"
#include "RealtimeRatio.h"

#include "jorv/dsp/NoDenormals.h"
#include "jorv/engine/Engine.h"
#include "jorv/engine/MasterState.h"
#include "jorv/stretch/StretchPool.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "tests/support/RealtimeGuard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using jorv::PlayerState;
using jorv::PlayMode;
using SamplePtr = std::shared_ptr<const jorv::SampleData>;

constexpr double kRate = 48000.0;
constexpr double kBpm = 124.0;
constexpr int kSynths = 8;
constexpr int kKits = 8;
constexpr int kLoops = 8;
constexpr int kFirstKit = kSynths;
constexpr int kFirstLoop = kSynths + kKits;

double gSeconds = 60.0; // audio measured per run
bool gChecksum = false; // print a checksum of each run's output

// FNV-1a over the bits of the samples.
std::uint64_t checksum(std::uint64_t h, const float* x, int n)
{
    for (int k = 0; k < n; ++k) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, x + k, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// A small deterministic noise source.
struct Noise {
    std::uint32_t state;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

SamplePtr makeSample(std::vector<float> left, std::vector<float> right, float rate)
{
    auto s = std::make_shared<jorv::SampleData>();
    s->frames = static_cast<std::int32_t>(left.size());
    s->sampleRate = rate;
    s->left = std::move(left);
    s->right = std::move(right);
    return s;
}

// One drum hit: a decaying sine sweep for the low pads, filtered noise for the rest.
SamplePtr drumPad(int pad, std::uint32_t seed)
{
    constexpr float rate = 44100.0f;
    const float seconds[8] = {0.45f, 0.3f, 0.35f, 0.08f, 0.5f, 0.25f, 0.2f, 0.6f};
    const auto frames = static_cast<int>(seconds[pad] * rate);
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    Noise noise {seed};
    float lpL = 0.0f;
    float lpR = 0.0f;
    double phase = 0.0;
    for (int k = 0; k < frames; ++k) {
        const float t = static_cast<float>(k) / rate;
        const float env = std::exp(-t * (pad == 0 ? 9.0f : 18.0f + 4.0f * static_cast<float>(pad)));
        float vl = 0.0f;
        float vr = 0.0f;
        if (pad == 0 || pad == 5) {
            const double hz = (pad == 0 ? 50.0 : 180.0) + (pad == 0 ? 120.0 : 200.0) * std::exp(-t * 30.0f);
            phase += hz / rate;
            vl = vr = 0.9f * static_cast<float>(std::sin(2.0 * std::numbers::pi * phase));
        } else {
            const float a = pad == 3 || pad == 4 ? 0.9f : 0.3f; // hats brighter
            lpL += a * (noise.next() - lpL);
            lpR += a * (noise.next() - lpR);
            vl = pad == 3 || pad == 4 ? noise.next() - lpL : lpL;
            vr = pad == 3 || pad == 4 ? noise.next() - lpR : lpR;
        }
        l[static_cast<std::size_t>(k)] = 0.7f * env * vl;
        r[static_cast<std::size_t>(k)] = 0.7f * env * vr;
    }
    return makeSample(std::move(l), std::move(r), rate);
}

// Two bars at `bpm`: a bass line, a chord of partials and a beat of noise hits.
SamplePtr loopSample(int index, double bpm, float rate)
{
    const double beat = 60.0 / bpm * rate;
    const auto frames = static_cast<int>(std::lround(8.0 * beat));
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    Noise noise {911u + static_cast<std::uint32_t>(index)};
    const double root = 55.0 * std::exp2((index % 5) / 12.0);
    for (int k = 0; k < frames; ++k) {
        const double t = k / static_cast<double>(rate);
        const double inBeat = std::fmod(k, beat) / beat;
        const double inEighth = std::fmod(k, beat * 0.5) / rate;
        const int beatIndex = static_cast<int>(k / beat);
        const double bass = root * (beatIndex % 4 == 3 ? 1.5 : 1.0);
        double v = 0.3 * std::sin(2.0 * std::numbers::pi * bass * t) * (1.0 - 0.5 * inBeat);
        for (int p = 1; p <= 4; ++p)
            v += 0.05 * std::sin(2.0 * std::numbers::pi * root * 2.0 * (1.0 + 0.25 * p) * t + p);
        const double hit = std::exp(-inEighth * 60.0) * (beatIndex % 2 == 0 ? 0.4 : 0.25);
        const float n1 = noise.next();
        const float n2 = noise.next();
        l[static_cast<std::size_t>(k)] = static_cast<float>(v + hit * n1);
        r[static_cast<std::size_t>(k)] = static_cast<float>(0.9 * v + hit * n2);
    }
    return makeSample(std::move(l), std::move(r), rate);
}

std::shared_ptr<const jorv::Pattern> chordPattern(int player)
{
    // Four eight-note chords over two bars, two beats each, spread over three octaves.
    static constexpr int kChords[4][8] = {{-12, -5, 0, 3, 7, 10, 14, 19}, {-16, -9, -4, 0, 3, 8, 12, 15},
        {-19, -12, -7, -3, 0, 5, 9, 12}, {-14, -7, -2, 2, 5, 9, 14, 17}};
    auto p = std::make_shared<jorv::Pattern>();
    p->lengthBeats = 8.0;
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 8; ++k)
            p->notes.push_back({2.0 * c, 1.9, kChords[c][k] + (player % 3), 0.6f + 0.04f * static_cast<float>(k)});
    return p;
}

std::shared_ptr<const jorv::Pattern> drumPattern(int player)
{
    // One bar of sixteenths: kick, snare and clap, closed hats on every step, open hats on the
    // off-beats, and three percussion pads on steps that move from kit to kit.
    auto p = std::make_shared<jorv::Pattern>();
    p->lengthBeats = 4.0;
    const auto hit = [&](int step, int pad, float vel) { p->notes.push_back({0.25 * step, 0.2, pad, vel}); };
    for (int step = 0; step < 16; ++step) {
        if (step % 4 == 0 || step == 14)
            hit(step, 0, 1.0f);
        if (step == 4 || step == 12)
            hit(step, 1, 0.9f);
        if (step == 12 || step == 13)
            hit(step, 2, 0.7f);
        hit(step, 3, step % 2 == 0 ? 0.8f : 0.5f);
        if (step % 4 == 2)
            hit(step, 4, 0.6f);
        if ((step + player) % 3 == 0)
            hit(step, 5, 0.6f);
        if ((step + 2 * player) % 5 == 0)
            hit(step, 6, 0.5f);
        if ((step * 7 + player) % 6 == 1)
            hit(step, 7, 0.5f);
    }
    return p;
}

void setRack(PlayerState& s, int player, bool tune)
{
    using jorv::fx::Effect;
    jorv::fx::Rack& rack = s.rack;
    const bool flangerFirst = player % 2 == 0;
    const Effect kinds[6] = {Effect::comp, Effect::eq8, flangerFirst ? Effect::flanger : Effect::phaser,
        Effect::doubler, Effect::crusher, tune ? Effect::tune : (flangerFirst ? Effect::phaser : Effect::flanger)};
    for (int p = 0; p < 6; ++p)
        rack.setKind(p, kinds[p]);
    const auto param = [&](int position, int index, float value) {
        rack.at(position)->params[static_cast<std::size_t>(index)].set(value);
    };
    param(0, 0, -24.0f); // COMP threshold
    param(0, 1, 3.0f); // ratio
    for (int band = 0; band < 8; ++band)
        param(1, band, (band % 3 - 1) * 2.5f); // EQ8 gains: -2.5, 0, +2.5 dB
    param(2, 3, 0.3f); // MIX of the flanger or phaser
    param(3, 3, 0.35f); // DOUBLER MIX
    param(4, 0, 12.0f); // CRUSHER BITS
    param(4, 2, 0.2f); // MIX
    if (tune) {
        param(5, 1, 2.0f); // SCALE: major
        param(5, 4, static_cast<float>(player % 3)); // VOICE
    } else {
        param(5, 3, 0.25f);
    }
}

void setStrip(PlayerState& s, int player)
{
    s.volume.set(0.3f);
    s.pan.set(static_cast<float>(player % 5 - 2) * 0.2f);
    s.delaySend.set(0.15f + 0.01f * static_cast<float>(player % 4));
    s.reverbSend.set(0.2f);
    s.eq.hpFreq.set(40.0f + 5.0f * static_cast<float>(player));
    s.eq.lowGainDb.set(1.0f);
    s.eq.midGainDb.set(-2.0f);
    s.eq.midFreq.set(800.0f + 50.0f * static_cast<float>(player));
    s.eq.highGainDb.set(1.5f);
    s.eq.lpFreq.set(16000.0f);
    s.drive.set(player >= kFirstKit && player < kFirstLoop ? 0.15f : 0.0f); // the kits are driven
}

struct Session {
    std::unique_ptr<jorv::Engine> engine = std::make_unique<jorv::Engine>();
    std::unique_ptr<jorv::Transport> transport = std::make_unique<jorv::Transport>();
    std::unique_ptr<jorv::StretchPool> pool = std::make_unique<jorv::StretchPool>();
    int block;
    std::vector<float> outL, outR;

    Session(int blockFrames, bool bounced)
        : block(blockFrames)
        , outL(static_cast<std::size_t>(blockFrames))
        , outR(static_cast<std::size_t>(blockFrames))
    {
        transport->prepare(kRate);
        transport->setBpm(kBpm);
        engine->prepare(kRate, std::max(2048, blockFrames));
        for (int i = 0; i < jorv::Engine::kPlayers; ++i)
            pool->watch(player(i));
        pool->setRate(static_cast<unsigned>(kRate));
        if (bounced)
            pool->renderers().start(false); // rendered by hand below, no threads

        const jorv::synth::SynthPatch saw = jorv::synth::parsePatch(jorv::synth::factoryPreset("SUPERSAW")->text);
        const jorv::synth::SynthPatch pad = jorv::synth::parsePatch(jorv::synth::factoryPreset("PAD")->text);
        for (int i = 0; i < kSynths; ++i) {
            PlayerState& s = player(i);
            s.mode.set(static_cast<std::int32_t>(PlayMode::Synth));
            applyPatch(s, i % 2 == 0 ? saw : pad, true, true);
            s.patterns.push(chordPattern(i));
            s.sidechainAmount.set(0.5f);
        }
        for (int i = kFirstKit; i < kFirstKit + kKits; ++i) {
            PlayerState& s = player(i);
            s.mode.set(static_cast<std::int32_t>(PlayMode::Kit));
            auto set = std::make_shared<jorv::KitSet>();
            for (int p = 0; p < 8; ++p)
                set->pads[static_cast<std::size_t>(p)] = drumPad(p, 17u * static_cast<std::uint32_t>(i + 1) + p);
            jorv::readyKitStore(s.kit);
            s.kit.kitInbox.push(std::move(set));
            s.patterns.push(drumPattern(i));
        }
        PlayerState& key = player(kFirstKit);
        key.isSidechainSource.set(true);
        key.kit.keySource.set(0); // the kick pad keys the ducker

        const double bpms[kLoops] = {90.0, 100.0, 110.0, 118.0, 128.0, 135.0, 140.0, 150.0};
        const float semitones[kLoops] = {-3.0f, 2.0f, 0.0f, 5.0f, -5.0f, 3.0f, -2.0f, 7.0f};
        for (int k = 0; k < kLoops; ++k) {
            PlayerState& s = player(kFirstLoop + k);
            s.mode.set(static_cast<std::int32_t>(PlayMode::Loop));
            s.sampleBpm.set(static_cast<float>(bpms[k]));
            s.pitchSemitones.set(semitones[k]);
            s.bounceAllowed.set(bounced);
            s.sidechainAmount.set(0.3f);
            s.samples.push(loopSample(k, bpms[k], k % 2 == 0 ? 44100.0f : 48000.0f));
        }

        const bool tune[jorv::Engine::kPlayers] = {true, true, false, false, false, false, false, false, false, false,
            false, false, false, false, false, false, true, true};
        for (int i = 0; i < jorv::Engine::kPlayers; ++i) {
            setRack(player(i), i, tune[i]);
            setStrip(player(i), i);
        }

        jorv::MasterState& m = engine->master;
        m.filterPos.set(-0.15f);
        m.clipOn.set(true);
        m.clipDriveDb.set(2.0f);
        m.compOn.set(true);
        m.compThresholdDb.set(-12.0f);
        m.limitOn.set(true);
        m.sidechainOn.set(true);
        jorv::applyDelayPreset(m, 1);
        jorv::applyReverbPreset(m, 1);

        // Samples, kits and patterns adopted and stretchers primed with the transport stopped.
        for (int k = 0; k < 8; ++k)
            runBlock(true);
        transport->setPlaying(true);
        for (int i = 0; i < jorv::Engine::kPlayers; ++i)
            player(i).launchCommand.store(1);
    }

    PlayerState& player(int i) { return *engine->players[static_cast<std::size_t>(i)]; }

    void runBlock(bool serve)
    {
        if (serve) {
            pool->pollOnce();
            if (pool->renderers().running())
                pool->renderers().poll(0, 1);
        }
        transport->beginBlock();
        engine->processBlock(
            *transport, outL.data(), outR.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        transport->advance(block);
    }

    // What the message thread's poll does for the players: finished objects leave the rings.
    void drainRetired()
    {
        for (int i = 0; i < jorv::Engine::kPlayers; ++i) {
            PlayerState& s = player(i);
            SamplePtr sample;
            while (s.sampleRetire.pop(sample))
                sample.reset();
            std::shared_ptr<const jorv::Pattern> pattern;
            while (s.patternRetire.pop(pattern))
                pattern.reset();
        }
    }

    int bouncesIn()
    {
        int in = 0;
        for (int k = 0; k < kLoops; ++k)
            in += player(kFirstLoop + k).bounceIn.get() ? 1 : 0;
        return in;
    }

    int soundingPlayers() const
    {
        int n = 0;
        for (bool s : engine->sounding)
            n += s ? 1 : 0;
        return n;
    }

    // Until every player sounds (and, bounced, every loop plays its bounce), then two bars
    // more so that the chords, the hits and the returns have reached their steady state.
    bool warmUp(bool bounced)
    {
        const auto blocksFor = [&](double seconds) { return static_cast<int>(seconds * kRate / block); };
        int left = blocksFor(bounced ? 60.0 : 20.0);
        while (left-- > 0 && (soundingPlayers() < jorv::Engine::kPlayers || (bounced && bouncesIn() < kLoops))) {
            runBlock(true);
            drainRetired();
        }
        if (left <= 0)
            return false;
        for (int k = blocksFor(4.0 * 60.0 / kBpm * 2.0); k > 0; --k) {
            runBlock(true);
            drainRetired();
        }
        return true;
    }
};

void BM_Session(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const bool bounced = state.range(1) != 0;
    const bool stages = state.range(2) != 0;
    // The whole run under the modes the audio host's callback sets around every block.
    const jorv::dsp::NoDenormals noDenormals;
    Session session(block, bounced);
    if (!session.warmUp(bounced)) {
        state.SkipWithError("the session did not reach its steady state");
        return;
    }

    jorv::BlockProfile profile;
    if (stages)
        session.engine->profile = &profile;
    const auto blocks = static_cast<std::size_t>(std::max(1.0, gSeconds * kRate / block));
    std::vector<double> micros;
    micros.reserve(blocks);
    std::vector<std::array<std::int64_t, jorv::BlockProfile::kStages>> stageNanos;
    stageNanos.reserve(stages ? blocks : 0);
    jorv::test::HeapCounts heap;
    const std::int64_t droppedBefore = session.engine->droppedBlocks();
    std::uint64_t sum = 14695981039346656037ull;

    for (auto _ : state) {
        {
            const jorv::test::RealtimeSection guard;
            const auto t0 = std::chrono::steady_clock::now();
            session.runBlock(false);
            const auto t1 = std::chrono::steady_clock::now();
            const jorv::test::HeapCounts c = guard.counts();
            heap.allocations += c.allocations;
            heap.frees += c.frees;
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        if (stages)
            stageNanos.push_back(profile.nanos);
        benchmark::DoNotOptimize(session.outL.data());
        if (gChecksum) {
            sum = checksum(sum, session.outL.data(), block);
            sum = checksum(sum, session.outR.data(), block);
        }
        session.drainRetired();
    }
    if (gChecksum)
        std::fprintf(stderr, "block:%d/bounced:%d/stages:%d output checksum %016llx\n", block, bounced ? 1 : 0,
            stages ? 1 : 0, static_cast<unsigned long long>(sum));
    session.engine->profile = nullptr;

    const double budgetNs = 1e9 * block / kRate;
    if (stages && !stageNanos.empty()) {
        // The slowest 1 % of blocks (at least one), by total time.
        std::vector<std::size_t> order(micros.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const std::size_t slow = std::max<std::size_t>(1, order.size() / 100);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(slow), order.end(),
            [&](std::size_t a, std::size_t b) { return micros[a] > micros[b]; });
        for (int st = 0; st < jorv::BlockProfile::kStages; ++st) {
            double all = 0.0;
            for (const auto& b : stageNanos)
                all += static_cast<double>(b[static_cast<std::size_t>(st)]);
            double worst = 0.0;
            for (std::size_t k = 0; k < slow; ++k)
                worst += static_cast<double>(stageNanos[order[k]][static_cast<std::size_t>(st)]);
            if (all == 0.0)
                continue;
            const std::string name = jorv::BlockProfile::name(st);
            state.counters[name] = all / static_cast<double>(stageNanos.size()) / budgetNs;
            state.counters[name + "_w"] = worst / static_cast<double>(slow) / budgetNs;
        }
    }

    state.counters["sounding"] = session.soundingPlayers();
    state.counters["bounced"] = session.bouncesIn();
    state.counters["heap_ops"] = static_cast<double>(heap.allocations + heap.frees);
    state.counters["dropped"] = static_cast<double>(session.engine->droppedBlocks() - droppedBefore);
    jorv::bench::reportBlockTimes(state, micros, block, kRate);
    jorv::bench::reportRealtimeRatio(state, block, kRate);
    if (!heap.clean())
        state.SkipWithError("the block loop used the heap");
    else if (session.soundingPlayers() != jorv::Engine::kPlayers)
        state.SkipWithError("not every player sounded");
}

void registerAll()
{
    for (const int block : {64, 256, 512}) {
        const auto iterations = static_cast<benchmark::IterationCount>(std::max(1.0, gSeconds * kRate / block));
        for (const int bounced : {0, 1})
            for (const int stages : {0, 1})
                benchmark::RegisterBenchmark("BM_Session", BM_Session)
                    ->ArgNames({"block", "bounced", "stages"})
                    ->Args({block, bounced, stages})
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Our own options first: --seconds=N, --checksum.
    std::vector<char*> rest;
    for (int k = 0; k < argc; ++k) {
        constexpr const char* kSeconds = "--seconds=";
        if (k > 0 && std::strncmp(argv[k], kSeconds, std::strlen(kSeconds)) == 0) {
            const char* v = argv[k] + std::strlen(kSeconds);
            double seconds = 0.0;
            const auto [end, ec] = std::from_chars(v, v + std::strlen(v), seconds);
            if (ec != std::errc() || *end != '\0' || !(seconds > 0.0)) {
                std::fprintf(stderr, "--seconds wants a positive number\n");
                return 2;
            }
            gSeconds = seconds;
            continue;
        }
        if (k > 0 && std::strcmp(argv[k], "--checksum") == 0) {
            gChecksum = true;
            continue;
        }
        rest.push_back(argv[k]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
