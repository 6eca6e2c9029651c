// Throughput and quality of the spectral stretcher against Rubber Band's real-time engines.
//
// The material is a 60 s stereo loop: a 120 BPM drum loop over sustained chords. Each
// case stretches all of it at one setting (tempo ratio 0.8, 1.25, or pitch +3 semitones at
// tempo 1) in 256-frame output blocks, the way a player pulls audio:
//   BM_Ours      - jorv::SignalsmithStretcher (our kit)
//   BM_RubberR3  - Rubber Band, OptionEngineFiner | OptionProcessRealTime
//   BM_RubberR2  - Rubber Band, OptionEngineFaster | OptionProcessRealTime
// Counters: "out_s_per_cpu_s" (seconds of output per CPU second), "rt_ratio" (CPU time per
// second of output), "lsd_db" (log-spectral distance of the output to a reference: the
// source at the known tempo, or the source resampled offline for pitch), and on the drum
// loop alone "pre_echo_db" (energy in the 25 ms before each hit over the 25 ms after it)
// and "attack_ms" (10 %→90 % rise of each hit), with the source's own figures in
// "ref_pre_echo_db" and "ref_attack_ms".
//
// BM_TwentyFourPlayers: 24 of our stretchers (players 0…23, mixed ratios) on 2 threads of
// 12, pulling 256-frame blocks for 20 s of audio; "per_player_rt" is CPU time per second of
// one player's output, "core_load" the share of a core each thread used, and
// "worst_block" the longest block of 12 players relative to a block's duration (on a shared
// machine this catches preemption too), "p999_block" the 99.9th percentile of the same.
#include "bench/RealtimeRatio.h"

#include "jorv/dsp/Resample.h"
#include "jorv/stretch/MakeStretcher.h"
#include "jorv/stretch/SignalsmithStretcher.h"
#include "jorv/stretch/tests/StretchProbe.h"
#include "tests/support/AudioFixtures.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

namespace probe = jorv::stretch::probe;

constexpr int kRate = 48000;
// At 48 kHz a block lasts 256 / 48000 s, about 5.33 ms, the deadline the block times of the 24
// players are measured against.
constexpr int kBlock = 256;
constexpr double kBpm = 120.0;

// The four sample vectors have one length, so a frame index means the same moment in each. The
// hits are source frames, grouped by drum rather than sorted by time, which is enough for taking
// averages.
struct Material {
    std::vector<float> left, right; // drums over chords
    std::vector<float> drumsL, drumsR; // drums alone
    std::vector<std::size_t> hits;
};

// Built on the first call and shared by reference afterwards. The benchmarks call it before their
// timed loops, so synthesis stays out of the figures.
const Material& material()
{
    static const Material m = [] {
        Material out;
        const int bars = 30; // 60 s at 120 BPM
        const auto drums = jorv::test::drumLoop(kBpm, bars, kRate, 7, 2);
        out.drumsL = drums.audio.channels[0];
        out.drumsR = drums.audio.channels[1];
        for (auto v : {drums.kicks, drums.snares, drums.hats})
            out.hits.insert(out.hits.end(), v.begin(), v.end());
        const std::size_t frames = out.drumsL.size();
        out.left.assign(frames, 0.0f);
        out.right.assign(frames, 0.0f);
        // Four triads, one per bar, each note with a few harmonics, panned apart.
        const double roots[4] = {220.0, 174.61, 261.63, 196.0};
        // Frequency ratios of a major triad: root, 2^(4/12) = 1.2599 for the third and 2^(7/12) =
        // 1.4983 for the fifth.
        const double shape[3] = {1.0, 1.2599, 1.4983};
        const std::size_t barFrames = jorv::test::beatFrame(4.0, kBpm, kRate);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t bar = i / barFrames;
            const double t = static_cast<double>(i) / kRate;
            const double inBar = static_cast<double>(i % barFrames) / kRate;
            // Ramps each chord in and out over 20 ms: the gain is 0 at the bar line, 0.5 after 10
            // ms and 1 from 20 ms on. The sine phases run on from the start of the loop, so
            // without the ramp a chord change would click and add an attack that isn't in the
            // hits.
            const double fade = std::min({1.0, inBar / 0.02, (static_cast<double>(barFrames) / kRate - inBar) / 0.02});
            double l = 0.0, r = 0.0;
            for (int n = 0; n < 3; ++n) {
                const double f0 = roots[bar % 4] * shape[n];
                for (int h = 1; h <= 5; ++h) {
                    const double v = std::sin(2.0 * std::numbers::pi * f0 * h * t + n) / h;
                    l += v * (n == 0 ? 0.8 : 0.5);
                    r += v * (n == 2 ? 0.8 : 0.5);
                }
            }
            // The chord sum is at most 1.8 (the note weights) * 2.283 (1 + 1/2 + … + 1/5) = 4.11,
            // or 0.33 after scaling. With drums within ±1 the mix therefore stays below 0.93.
            out.left[i] = static_cast<float>(0.6 * out.drumsL[i] + 0.08 * fade * l);
            out.right[i] = static_cast<float>(0.6 * out.drumsR[i] + 0.08 * fade * r);
        }
        return out;
    }();
    return m;
}

// The tempo is output length over source length, so 0.8 makes 48 s out of 60 s. The pitch is a
// frequency ratio, with 1 for unchanged.
struct Setting {
    double tempo;
    double pitch;
};

Setting settingFor(int index)
{
    switch (index) {
    case 0:
        return {0.8, 1.0};
    case 1:
        return {1.25, 1.0};
    default:
        // Also taken for an index outside 0…2; the ratio is about 1.189.
        return {1.0, std::exp2(3.0 / 12.0)};
    }
}

// Something that turns source into output in blocks; `latency` output frames lead.
class Engine {
public:
    virtual ~Engine() = default;
    // Read this after run(): Ours learns its value there and reports 0 before.
    virtual long latency() const = 0;
    // Output frames for the whole source plus a tail.
    virtual probe::Stereo run(const std::vector<float>& left, const std::vector<float>& right, std::size_t outFrames)
        = 0;
};

class Ours final : public Engine {
public:
    explicit Ours(Setting s)
    {
        params_.engine = jorv::StretchEngine::Signalsmith;
        params_.tempoRatio = s.tempo;
        params_.pitchRatio = s.pitch;
    }
    long latency() const override { return latency_; }
    probe::Stereo run(const std::vector<float>& left, const std::vector<float>& right, std::size_t outFrames) override
    {
        // A new stretcher for every run, so nothing carries over from the previous pass. Its
        // construction falls within the CPU time that runCase takes.
        jorv::SignalsmithStretcher s(kRate, params_);
        // Kept in a member because the stretcher is gone once run() returns, while quality() asks
        // for the latency afterwards.
        latency_ = s.latencyOutputFrames();
        return probe::play(s, left, right, outFrames, kBlock);
    }

private:
    jorv::StretchParams params_;
    long latency_ = 0;
};

// Removes the engine's start delay inside run(), so output frame 0 lines up with source frame 0
// and the latency is 0.
class Rubber final : public Engine {
public:
    Rubber(Setting s, bool finer)
        : setting_(s)
        , finer_(finer)
    {
    }
    long latency() const override { return 0; }
    probe::Stereo run(const std::vector<float>& left, const std::vector<float>& right, std::size_t outFrames) override
    {
        using RubberBand::RubberBandStretcher;
        const auto options = RubberBandStretcher::OptionProcessRealTime
            | (finer_ ? RubberBandStretcher::OptionEngineFiner : RubberBandStretcher::OptionEngineFaster);
        RubberBandStretcher rb(kRate, 2, options, setting_.tempo, setting_.pitch);
        // A promise that no process() call passes more than 4096 frames. The pad loop and the feed
        // below both clamp to it, and the feed buffers have the same size; change them together.
        rb.setMaxProcessSize(4096);
        std::vector<float> feedL(4096, 0.0f), feedR(4096, 0.0f);
        float* feed[2] = {feedL.data(), feedR.data()};
        // Its own pre-roll: pad ahead of the input, then drop its start delay.
        for (std::size_t pad = rb.getPreferredStartPad(); pad > 0;) {
            // The feed buffers still hold zeros here, so this must come before the source is
            // copied into them. A pad of 5000 goes in as 4096 and then 904 frames.
            const std::size_t n = std::min<std::size_t>(pad, 4096);
            rb.process(feed, n, false);
            pad -= n;
        }
        std::size_t skip = rb.getStartDelay();
        probe::Stereo out;
        out.left.assign(outFrames, 0.0f);
        out.right.assign(outFrames, 0.0f);
        std::vector<float> dropL(4096), dropR(4096);
        std::size_t pos = 0, done = 0;
        while (done < outFrames) {
            const auto want = std::min<std::size_t>(kBlock, outFrames - done);
            // Feeds or drops until a whole block is ready. The bound keeps an engine that yields
            // no output from hanging the benchmark.
            for (int guard = 0; guard < 10000; ++guard) {
                // available() may return -1, which would turn into a huge count in the unsigned
                // cast.
                const auto ready = static_cast<std::size_t>(std::max(0, rb.available()));
                // The start delay goes first, in as many pieces as it takes: with 5000 to skip and
                // 3000 ready, 3000 are dropped and 2000 remain for later passes. The limit of 4096
                // is the size of the drop buffers.
                if (skip > 0 && ready > 0) {
                    float* d[2] = {dropL.data(), dropR.data()};
                    skip -= rb.retrieve(d, std::min<std::size_t>({skip, ready, 4096}));
                    continue;
                }
                if (skip == 0 && ready >= want)
                    break;
                // At least one frame, because the engine may ask for none while less than a block
                // is ready, and feeding nothing would make no progress.
                const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(rb.getSamplesRequired(), 1), 4096);
                for (std::size_t i = 0; i < n; ++i) {
                    // Past the end of the source, silence pushes out the frames still inside the
                    // engine. That is also why process() gets false for its final flag throughout.
                    feedL[i] = pos + i < left.size() ? left[pos + i] : 0.0f;
                    feedR[i] = pos + i < right.size() ? right[pos + i] : 0.0f;
                }
                rb.process(feed, n, false);
                pos += n;
            }
            float* dst[2] = {out.left.data() + done, out.right.data() + done};
            const std::size_t got = rb.retrieve(dst, want);
            // Nothing came even after the inner loop: stop here, and the rest of the output keeps
            // the zeros it was assigned.
            if (got == 0)
                break;
            done += got;
        }
        return out;
    }

private:
    Setting setting_;
    bool finer_;
};

// CPU time of the calling thread alone, without the time it spends preempted. Only the difference
// of two readings on the same thread means anything, so each worker must take its own.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Runs the engine twice more, outside the timed loop: over the mix for the spectral distance and
// over the drums alone for the hits.
void quality(benchmark::State& state, Engine& engine, Setting s)
{
    const auto& m = material();
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(m.left.size()) * s.tempo);
    // The extra 20000 frames, about 0.42 s, leave room for the latency, which shifts the wanted
    // output towards the end.
    const auto mix = engine.run(m.left, m.right, outFrames + 20000);
    const double lat = static_cast<double>(engine.latency());
    // For 48 s of output this is (2304000 - 8192) / 2048 = 1121.
    const int frames = static_cast<int>((static_cast<double>(outFrames) - 8192.0) / 2048.0);
    // The exact comparison holds because settingFor() returns the literal 1.0 for the tempo cases.
    // There the source advances 1 / tempo frames per output frame, 1.25 at tempo 0.8.
    if (s.pitch == 1.0) {
        state.counters["lsd_db"]
            = probe::logSpectralDistance(mix.left, lat, 1.0, m.left, 0.0, 1.0 / s.tempo, frames, kRate);
    } else {
        // Resampled to 48000 / 1.189 = 40363 Hz but read as 48 kHz, the source sounds three
        // semitones higher and is shorter by the same factor. Stepping 1 / pitch = 0.841 reference
        // frames per output frame makes up for the shortening.
        const auto reference = jorv::dsp::resample(m.left.data(), m.left.size(), kRate, kRate / s.pitch);
        state.counters["lsd_db"]
            = probe::logSpectralDistance(mix.left, lat, 1.0, reference, 0.0, 1.0 / s.pitch, frames, kRate);
    }
    // Without the chords, whose energy would fill the quiet before each hit and hide any pre-echo.
    const auto drums = engine.run(
        m.drumsL, m.drumsR, static_cast<std::size_t>(static_cast<double>(m.drumsL.size()) * s.tempo) + 20000);
    double pre = 0.0, preRef = 0.0, attack = 0.0, attackRef = 0.0;
    int n = 0;
    // 1200 frames, which is 25 ms.
    const long window = kRate / 40;
    for (auto hit : m.hits) {
        // Leaves out hits in the first 85 ms. Even at tempo 0.8 the earliest one kept lands 3276
        // frames in, so the 1200 frames before it exist.
        if (hit < 4096)
            continue;
        // Where the hit should land: at tempo 0.8, source frame 48000 is expected 38400 frames
        // after the latency.
        const long at = static_cast<long>(lat) + std::lround(static_cast<double>(hit) * s.tempo);
        pre += probe::preEchoDb(drums.left, at, window, kRate / 500);
        preRef += probe::preEchoDb(m.drumsL, static_cast<long>(hit), window, kRate / 500);
        attack += probe::attackMs(drums.left, at, kRate);
        attackRef += probe::attackMs(m.drumsL, static_cast<long>(hit), kRate);
        ++n;
    }
    // A mean of the decibel values of the hits, not the decibels of their mean energy. It needs at
    // least one hit past frame 4096, or n is 0.
    state.counters["pre_echo_db"] = pre / n;
    state.counters["ref_pre_echo_db"] = preRef / n;
    state.counters["attack_ms"] = attack / n;
    state.counters["ref_attack_ms"] = attackRef / n;
}

void runCase(benchmark::State& state, Engine& engine, Setting s)
{
    const auto& m = material();
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(m.left.size()) * s.tempo);
    double cpu = 0.0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        auto out = engine.run(m.left, m.right, outFrames);
        cpu += cpuSeconds() - t0;
        benchmark::DoNotOptimize(out.left.data());
    }
    // Covers all iterations, as the CPU sum does: two passes at tempo 0.8 make 96 s.
    const double outSeconds = static_cast<double>(outFrames) / kRate * static_cast<double>(state.iterations());
    state.counters["out_s_per_cpu_s"] = outSeconds / cpu;
    jorv::bench::reportRealtimeRatio(state, static_cast<double>(outFrames), kRate);
    quality(state, engine, s);
}

void BM_Ours(benchmark::State& state)
{
    const auto s = settingFor(static_cast<int>(state.range(0)));
    Ours engine(s);
    runCase(state, engine, s);
}

void BM_RubberR3(benchmark::State& state)
{
    const auto s = settingFor(static_cast<int>(state.range(0)));
    Rubber engine(s, true);
    runCase(state, engine, s);
}

void BM_RubberR2(benchmark::State& state)
{
    const auto s = settingFor(static_cast<int>(state.range(0)));
    Rubber engine(s, false);
    runCase(state, engine, s);
}

// Arguments: 0 tempo 0.8, 1 tempo 1.25, 2 pitch +3 semitones.
BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RubberR3)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RubberR2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TwentyFourPlayers(benchmark::State& state)
{
    const auto& m = material();
    constexpr int kPlayers = 24;
    constexpr int kThreads = 2;
    // 20 * 48000 / 256 = 3750 blocks, with no remainder.
    const std::size_t blocks = static_cast<std::size_t>(20 * kRate / kBlock);
    double perPlayer = 0.0, load = 0.0, worst = 0.0, p999 = 0.0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<jorv::SignalsmithStretcher>> players;
        std::vector<float> scratchL(4096), scratchR(4096);
        for (int p = 0; p < kPlayers; ++p) {
            jorv::StretchParams params;
            params.engine = jorv::StretchEngine::Signalsmith;
            params.player = p;
            // Five ratios in turn: 0.8, 0.9125, 1.025, 1.1375 and 1.25.
            params.tempoRatio = 0.8 + 0.45 * (p % 5) / 4.0;
            // Every third player gets a shift between -3 and +3 semitones: player 0 gets -3,
            // player 6 gets +3, and player 3 happens to get 0.
            params.pitchRatio = p % 3 == 0 ? std::exp2((p % 7 - 3) / 12.0) : 1.0;
            players.push_back(std::make_unique<jorv::SignalsmithStretcher>(kRate, params));
            jorv::primeForPool(*players.back(), scratchL.data(), scratchR.data(), 4096);
        }
        std::atomic<double> cpuTotal {0.0};
        // Sized before the threads start, with one slot per thread. Each worker writes only to its
        // own slots, so no lock is needed.
        std::vector<double> worstBlock(kThreads, 0.0);
        std::vector<std::vector<double>> blockTimes(kThreads, std::vector<double>(blocks, 0.0));
        std::vector<double> threadCpu(kThreads, 0.0);
        // Captures by reference, so everything it uses has to outlive the joins below.
        auto work = [&](int t) {
            std::vector<float> outL(kBlock), outR(kBlock);
            std::vector<std::size_t> pos(kPlayers, 0);
            const double c0 = cpuSeconds();
            for (std::size_t b = 0; b < blocks; ++b) {
                const auto w0 = std::chrono::steady_clock::now();
                // Thread 0 takes the even players and thread 1 the odd ones, so no stretcher is
                // touched by two threads.
                for (int p = t; p < kPlayers; p += kThreads) {
                    auto& s = *players[static_cast<std::size_t>(p)];
                    while (s.available() < kBlock) {
                        const int n = s.samplesRequired();
                        auto& at = pos[static_cast<std::size_t>(p)];
                        // Starts the loop over when the request would read past its end. At the
                        // lowest ratio 20 s of output takes about 25 s of the source.
                        if (at + static_cast<std::size_t>(n) > m.left.size())
                            at = 0;
                        // Moves on by the count process() returns, which need not be the count
                        // offered.
                        at += static_cast<std::size_t>(s.process(m.left.data() + at, m.right.data() + at, n, false));
                    }
                    s.retrieve(outL.data(), outR.data(), kBlock);
                }
                // Wall time for one block of all 12 players of this thread, so waiting for a core
                // counts here, unlike in the CPU figures.
                const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
                worstBlock[static_cast<std::size_t>(t)] = std::max(worstBlock[static_cast<std::size_t>(t)], spent);
                blockTimes[static_cast<std::size_t>(t)][b] = spent;
            }
            threadCpu[static_cast<std::size_t>(t)] = cpuSeconds() - c0;
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(work, t);
        for (auto& th : threads)
            th.join();
        const double audio = static_cast<double>(blocks * kBlock) / kRate;
        double cpu = 0.0;
        for (double c : threadCpu)
            cpu += c;
        cpuTotal = cpu;
        // Total CPU time over 24 * 20 = 480 s of player output. The load below divides by 2 * 20 =
        // 40 s, so it is 12 times this value.
        perPlayer = cpu / (kPlayers * audio);
        load = cpu / (kThreads * audio);
        worst = 0.0;
        // As a share of 5.33 ms: above 1, the block took longer than it plays.
        for (double w : worstBlock)
            worst = std::max(worst, w / (static_cast<double>(kBlock) / kRate));
        std::vector<double> all;
        for (const auto& v : blockTimes)
            all.insert(all.end(), v.begin(), v.end());
        std::sort(all.begin(), all.end());
        // Of the 7500 sorted times this picks index 7491, which leaves eight at or above it.
        p999 = all[static_cast<std::size_t>(0.999 * static_cast<double>(all.size() - 1))]
            / (static_cast<double>(kBlock) / kRate);
    }
    state.counters["per_player_rt"] = perPlayer;
    state.counters["core_load"] = load;
    state.counters["worst_block"] = worst;
    state.counters["p999_block"] = p999;
}
// Real time, because the work runs on other threads and the main thread's CPU time would leave it
// out.
BENCHMARK(BM_TwentyFourPlayers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
