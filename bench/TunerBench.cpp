// Cost of the pitch corrector per audio block (48 kHz, 256 frames, stereo), as a TUNE slot
// runs it: settings applied, then detection every 128-frame control hop, note choice and
// correction, and the splice shifter over every frame.
#include "bench/RealtimeRatio.h"

#include "jorv/fx/SpliceShifter.h"
#include "jorv/fx/Tuner.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586476925;

// Two seconds of a sung-like tone: three harmonics of a pitch a third of a semitone sharp of
// `note`, with 5.5 Hz vibrato of ±0.3 semitone, so the corrector keeps splicing.
std::vector<float> sungTone(double note)
{
    const auto frames = static_cast<std::size_t>(2.0 * kRate);
    std::vector<float> y(frames);
    double phase = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double pitch = note + 0.33 + 0.3 * std::sin(kTwoPi * 5.5 * t);
        phase += kTwoPi * 440.0 * std::exp2((pitch - 69.0) / 12.0) / kRate;
        y[n] = static_cast<float>(0.3 * std::sin(phase) + 0.15 * std::sin(2.0 * phase) + 0.08 * std::sin(3.0 * phase));
    }
    return y;
}

double noteFor(jorv::tune::Voice voice)
{
    switch (voice) {
    case jorv::tune::Voice::high:
        return 76.0;
    case jorv::tune::Voice::low:
        return 45.0;
    default:
        return 57.0;
    }
}

struct Feed {
    std::vector<float> tone;
    std::vector<float> outL, outR;
    std::size_t at = 0;

    explicit Feed(double note)
        : tone(sungTone(note))
        , outL(kBlock)
        , outR(kBlock)
    {
    }

    const float* next()
    {
        if (at + kBlock > tone.size())
            at = 0;
        const float* p = tone.data() + at;
        at += kBlock;
        return p;
    }
};

// Arg: voice (0 HIGH, 1 MID, 2 LOW); LOW searches the most lags.
void BM_TunerBlock(benchmark::State& state)
{
    const auto voice = static_cast<jorv::tune::Voice>(state.range(0));
    jorv::tune::Params params;
    params.voice = voice;
    params.scale = jorv::tune::Scale::major;
    params.speedMs = 10.0f;
    jorv::tune::Tuner tuner;
    tuner.setParams(params);
    tuner.prepare(kRate, kBlock, 2);
    Feed feed(noteFor(voice));
    for (auto _ : state) {
        const float* in = feed.next();
        const float* ip[2] = {in, in};
        float* op[2] = {feed.outL.data(), feed.outR.data()};
        tuner.setParams(params);
        tuner.process(ip, op, kBlock);
        benchmark::DoNotOptimize(feed.outL.data());
        benchmark::DoNotOptimize(feed.outR.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_TunerBlock)->Arg(0)->Arg(1)->Arg(2);

// The pool's worst case: all four correctors busy on LOW voices in one block.
void BM_FourTunersBlock(benchmark::State& state)
{
    jorv::tune::Params params;
    params.voice = jorv::tune::Voice::low;
    std::vector<jorv::tune::Tuner> tuners(4);
    for (auto& t : tuners) {
        t.setParams(params);
        t.prepare(kRate, kBlock, 2);
    }
    Feed feed(noteFor(params.voice));
    for (auto _ : state) {
        const float* in = feed.next();
        const float* ip[2] = {in, in};
        float* op[2] = {feed.outL.data(), feed.outR.data()};
        for (auto& t : tuners) {
            t.setParams(params);
            t.process(ip, op, kBlock);
        }
        benchmark::DoNotOptimize(feed.outL.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_FourTunersBlock);

// One analysis per control hop (128 frames): the detector alone. Arg: voice.
void BM_PitchDetectorHop(benchmark::State& state)
{
    const auto voice = static_cast<jorv::tune::Voice>(state.range(0));
    jorv::tune::PitchDetector detector;
    detector.prepare(kRate);
    detector.setVoice(voice);
    Feed feed(noteFor(voice));
    for (auto _ : state) {
        const float* in = feed.next();
        detector.write(in, 128);
        benchmark::DoNotOptimize(detector.analyse());
        detector.write(in + 128, 128);
        benchmark::DoNotOptimize(detector.analyse());
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_PitchDetectorHop)->Arg(0)->Arg(1)->Arg(2);

// The shifter alone at a steady ratio of a third of a semitone down, splicing by the period.
void BM_SpliceShifterBlock(benchmark::State& state)
{
    jorv::tune::SpliceShifter shifter;
    shifter.prepare(kRate, 2, kRate / 55.0);
    Feed feed(57.0);
    const double period = kRate / (440.0 * std::exp2((57.33 - 69.0) / 12.0));
    for (auto _ : state) {
        const float* in = feed.next();
        const float* ip[2] = {in, in};
        float* op[2] = {feed.outL.data(), feed.outR.data()};
        shifter.process(ip, op, kBlock, std::exp2(-0.33 / 12.0), period);
        benchmark::DoNotOptimize(feed.outL.data());
        benchmark::ClobberMemory();
    }
    jorv::bench::reportRealtimeRatio(state, kBlock, kRate);
}
BENCHMARK(BM_SpliceShifterBlock);

} // namespace

BENCHMARK_MAIN();
