#include "jorv/engine/MasterChain.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

// Samples leaving a stage of ours are held within this bound, NaN taken as silence, so that
// no gain, however absurd, can push an infinity or a NaN further down the chain. It lies
// some 160 dB above full scale, so real audio never meets it.
constexpr float kSampleLimit = 1.0e8f;

inline float hold(float x)
{
    if (std::abs(x) <= kSampleLimit)
        return x;
    return std::isnan(x) ? 0.0f : std::copysign(kSampleLimit, x);
}

inline float at(const float* p, int i)
{
    return p != nullptr ? p[i] : 0.0f;
}

// A send input is silent when every sample of both sides is exactly 0 (a missing side is).
bool silent(const float* l, const float* r, int n)
{
    for (const float* p : {l, r}) {
        if (p == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
            if (p[i] != 0.0f)
                return false;
    }
    return true;
}

// The key level of one frame: the louder side, NaN as silence, infinity held.
inline float keyLevel(float l, float r)
{
    const float k = std::max(std::abs(l), std::abs(r));
    if (k <= kSampleLimit)
        return k;
    return std::isnan(k) ? 0.0f : kSampleLimit;
}

// keyLevel of every frame of a run; a missing side is silence.
void keyLevels(const float* l, const float* r, float* out, int n)
{
    int i = 0;
    if (l != nullptr && r != nullptr) {
        using namespace dsp::simd;
        const Float4 limit = Float4::fill(kSampleLimit);
        for (; i + 4 <= n; i += 4) {
            // std::max(|l|, |r|), then the level itself within the limit, 0 for NaN and
            // the limit beyond it.
            const Float4 k = maxOf(magnitude(Float4::load(l + i)), magnitude(Float4::load(r + i)));
            const Float4 within = atMost(k, limit);
            const Float4 beyond = clearWhere(within, keepWhere(isNumber(k), limit));
            eitherOf(keepWhere(within, k), beyond).store(out + i);
        }
    }
    for (; i < n; ++i)
        out[i] = keyLevel(at(l, i), at(r, i));
}

double usableRate(double r)
{
    if (!std::isfinite(r) || r < 1.0)
        return 48000.0;
    return std::min(r, 1.0e6);
}

} // namespace

MasterFilterSetting masterFilterSetting(float position, float resonance)
{
    MasterFilterSetting s;
    s.active = std::abs(position) >= 0.02f;
    if (!s.active)
        return s;
    const float c = std::clamp(position, -1.0f, 1.0f);
    const float a = std::min(1.0f, std::abs(c));
    const float q = std::isnan(resonance) ? 0.0f : std::clamp(resonance, 0.0f, 1.0f);
    if (c < 0.0f) {
        s.params.lpFreq = 20000.0f * std::pow(0.004f, a);
        s.params.lpRes = q;
    } else {
        s.params.hpFreq = 20.0f * std::pow(400.0f, a);
        s.params.hpRes = q;
    }
    return s;
}

MasterChain::MasterChain()
{
    filter.update(dsp::EqParams {}, 48000.0f);
    clipper.update(dsp::ClipParams {false, 0.0f, 0.0f, 0.35f}, 48000.0f);
}

void MasterChain::prepare(double newSampleRate, int /*maxBlock*/)
{
    sampleRate = usableRate(newSampleRate);
    delay.prepare(sampleRate);
    reverb.prepare(sampleRate);
    limiter.prepare(sampleRate);
    clipper.reset();
    filter.reset();
    // Prepared effects start cleared, so their returns start asleep as well.
    delayAsleep = true;
    reverbAsleep = true;
    delayRan = false;
    reverbRan = false;
    const auto ring = static_cast<std::size_t>(latency());
    auxDelayL.assign(ring, 0.0f);
    auxDelayR.assign(ring, 0.0f);
    auxWriteIndex = 0;
    prepared = true;
}

void MasterChain::beginBlock(MasterState& s, int n, double bpm)
{
    s.beginBlock(n);
    setStages(s, bpm);
}

void MasterChain::setStages(const MasterState& s, double bpm)
{
    const auto fs = static_cast<float>(sampleRate);

    const MasterFilterSetting f = masterFilterSetting(s.filterPos.smoothed, s.filterRes.smoothed);
    filterActive = f.active;
    if (filterActive)
        filter.update(f.params, fs);

    const bool sync = s.delaySync.load(std::memory_order_relaxed);
    dsp::DelayParams d;
    d.timeMs = masterDelayTimeMs(
        sync, s.delayTimeNorm.get(), s.delayTimeNorm.smoothed, s.delayFeel.load(std::memory_order_relaxed), bpm);
    d.sync = sync;
    d.feedback = s.delayFeedback.smoothed;
    d.pingPong = s.delayPingPong.load(std::memory_order_relaxed);
    d.drive = s.delayDrive.smoothed;
    d.wow = s.delayWow.smoothed;
    d.colour = s.delayColour.smoothedParams();
    delay.update(d);

    dsp::ReverbParams rv;
    rv.preDelayMs = s.reverbPreDelayMs.smoothed;
    rv.size = s.reverbSize.smoothed;
    rv.decayMs = dsp::reverbDecayMs(s.reverbDecay.smoothed);
    rv.dampHz = dsp::reverbDampHz(s.reverbDamp.smoothed);
    rv.width = s.reverbWidth.smoothed;
    rv.colour = s.reverbColour.smoothedParams();
    reverb.update(rv);

    sidechain.update({s.sidechainOn.get(), s.scThresholdDb.smoothed, s.scRatio.smoothed, s.scAttackMs.smoothed,
                         s.scReleaseMs.smoothed, 0.0f, 1.0f},
        fs);

    clipper.update({s.clipOn.get(), s.clipDriveDb.smoothed, s.clipCeilingDb.smoothed, s.clipSoft.smoothed}, fs);

    compressor.update({s.compOn.get(), s.compThresholdDb.smoothed, s.compRatio.smoothed, s.compAttackMs.smoothed,
                          s.compReleaseMs.smoothed, s.compMakeupDb.smoothed, s.compMix.smoothed},
        fs);

    limiter.update({s.limitOn.get(), s.limitCeilingDb.smoothed, s.limitReleaseMs.smoothed}, fs);
}

void MasterChain::runDucker(MasterState& s, const float* keyL, const float* keyR, float* duckGain, int n)
{
    float keyPeak = 0.0f;
    float gain = 1.0f;
    float gainMin = 1.0f;
    if (sidechain.on) {
        // In runs: the key levels, the gains the compressor's curve and envelope make of
        // them, then the meters' peak and lowest gain, which do not depend on the order.
        constexpr int kRun = 64;
        float level[kRun];
        float gains[kRun];
        for (int start = 0; start < n; start += kRun) {
            const int c = std::min(kRun, n - start);
            keyLevels(keyL != nullptr ? keyL + start : nullptr, keyR != nullptr ? keyR + start : nullptr, level, c);
            float* g = duckGain != nullptr ? duckGain + start : gains;
            sidechain.gainRun(level, g, c);
            for (int i = 0; i < c; ++i) {
                keyPeak = std::max(keyPeak, level[i]);
                gainMin = std::min(gainMin, g[i]);
            }
            gain = g[c - 1];
        }
    } else {
        sidechain.gainDb = 0.0f;
        for (int i = 0; i < n; ++i) {
            keyPeak = std::max(keyPeak, keyLevel(at(keyL, i), at(keyR, i)));
            if (duckGain != nullptr)
                duckGain[i] = 1.0f;
        }
    }
    s.scKeyPeak.set(keyPeak);
    s.scGain.set(gain);
    s.scGainMin.set(gainMin);
    const double frames = std::max(0, n);
    const auto decay = static_cast<float>(std::exp(-frames / (0.15 * sampleRate)));
    s.scKeyHold.set(std::max(s.scKeyHold.get() * decay, keyPeak));
}

void MasterChain::addSendReturns(MasterState& s, const float* delayInL, const float* delayInR, const float* reverbInL,
    const float* reverbInR, float* outL, float* outR, int n)
{
    if (n <= 0 || !prepared)
        return;
    const bool delayQuiet = silent(delayInL, delayInR, n);
    const bool reverbQuiet = silent(reverbInL, reverbInR, n);
    const bool runDelay = !delayQuiet || !delayAsleep;
    const bool runReverb = !reverbQuiet || !reverbAsleep;
    if (!runDelay && !runReverb)
        return;
    delayRan = delayRan || runDelay;
    reverbRan = reverbRan || runReverb;

    // The returns run a chunk at a time over their held sends; then their held outputs join
    // the bus at the return levels, frame by frame.
    constexpr int kChunk = 128;
    alignas(16) float sendL[kChunk], sendR[kChunk];
    alignas(16) float delayL[kChunk], delayR[kChunk], reverbL[kChunk], reverbR[kChunk];
    const auto held = [&](const float* l, const float* r, int from, int count) {
        for (int i = 0; i < count; ++i) {
            sendL[i] = hold(at(l, from + i));
            sendR[i] = hold(at(r, from + i));
        }
    };
    float delayPeak = 0.0f;
    float reverbPeak = 0.0f;
    for (int from = 0; from < n; from += kChunk) {
        const int count = std::min(kChunk, n - from);
        if (runDelay) {
            held(delayInL, delayInR, from, count);
            delay.processBlock(sendL, sendR, delayL, delayR, count);
        }
        if (runReverb) {
            held(reverbInL, reverbInR, from, count);
            reverb.processBlock(sendL, sendR, reverbL, reverbR, count);
        }
        for (int i = 0; i < count; ++i) {
            const float delayLevel = s.delayReturn.nextRamp();
            const float reverbLevel = s.reverbReturn.nextRamp();
            float dl = 0.0f, dr = 0.0f, rl = 0.0f, rr = 0.0f;
            if (runDelay) {
                dl = hold(delayL[i]);
                dr = hold(delayR[i]);
                delayPeak = std::max(delayPeak, std::max(std::abs(dl), std::abs(dr)));
            }
            if (runReverb) {
                rl = hold(reverbL[i]);
                rr = hold(reverbR[i]);
                reverbPeak = std::max(reverbPeak, std::max(std::abs(rl), std::abs(rr)));
            }
            outL[from + i] += dl * delayLevel + rl * reverbLevel;
            outR[from + i] += dr * delayLevel + rr * reverbLevel;
        }
    }

    // Asleep only once nothing went in, nothing came out and the effect's own counters say
    // every line has emptied.
    if (runDelay)
        delayAsleep = delayQuiet && delayPeak < 1.0e-6f && delay.isSilent();
    if (runReverb)
        reverbAsleep = reverbQuiet && reverbPeak < 1.0e-6f && reverb.isSilent();
}

void MasterChain::processMaster(
    MasterState& s, float* l, float* r, const float* auxL, const float* auxR, int n, float* recL, float* recR)
{
    const bool record = recL != nullptr && recR != nullptr;
    const bool runCompressor = !compressor.idle();
    if (!runCompressor)
        compressor.gainDb = 0.0f;
    const auto ring = static_cast<std::int32_t>(auxDelayL.size());
    if (ring > 0 && (auxWriteIndex < 0 || auxWriteIndex >= ring))
        auxWriteIndex = 0;
    const float outLimit = clampOutput ? 1.0f : kSampleLimit;

    // The filter, the clipper and the compressor each depend on nothing after them: they
    // run over the whole block in turn, with the bits of frame after frame.
    if (filterActive)
        filter.processBlock(l, r, n);
    clipper.processRun(l, r, n);
    float compMin = 0.0f;
    if (runCompressor)
        compressor.processRun(l, r, n, &compMin);
    // The limiter runs a chunk at a time, each frame with its own input gain; the volume, the
    // recording copy and the click ring follow frame by frame.
    constexpr int kChunk = 128;
    alignas(16) float limitGains[kChunk];
    float peak = 0.0f;
    for (int from = 0; from < n; from += kChunk) {
        const int count = std::min(kChunk, n - from);
        for (int k = 0; k < count; ++k)
            limitGains[k] = s.limitGain.nextRamp();
        limiter.processRun(l + from, r + from, limitGains, count);
        for (int i = from; i < from + count; ++i) {
            float x = l[i];
            float y = r[i];
            const float volume = s.masterVolume.nextRamp();
            x = hold(x * volume);
            y = hold(y * volume);

            if (record) {
                recL[i] = std::clamp(x, -1.0f, 1.0f);
                recR[i] = std::clamp(y, -1.0f, 1.0f);
            }

            if (ring > 0) {
                const auto k = static_cast<std::size_t>(auxWriteIndex);
                const float delayedL = auxDelayL[k];
                const float delayedR = auxDelayR[k];
                const bool haveAux = auxL != nullptr && auxR != nullptr;
                auxDelayL[k] = haveAux ? hold(auxL[i]) : 0.0f;
                auxDelayR[k] = haveAux ? hold(auxR[i]) : 0.0f;
                if (++auxWriteIndex >= ring)
                    auxWriteIndex = 0;
                x += delayedL;
                y += delayedR;
            }

            peak = std::max(peak, std::max(std::abs(x), std::abs(y)));
            l[i] = std::clamp(x, -outLimit, outLimit);
            r[i] = std::clamp(y, -outLimit, outLimit);
        }
    }

    s.outPeak.set(std::max(s.outPeak.get() * 0.92f, peak));
    s.compReductionDb.set(compressor.gainDb);
    s.limitReductionDb.set(limiter.reductionDb);
    s.clipReductionDb.set(-clipper.reductionDb);
    s.compReductionMinDb.set(compMin);
    s.limitReductionMinDb.set(limiter.takeReductionHoldDb());
}

bool MasterChain::settled() const
{
    // A held clip reading under a thousandth of a dB shows as none.
    constexpr float kClipMeterRest = 1.0e-3f;
    return delayAsleep && reverbAsleep && compressor.gainDb == 0.0f && sidechain.gainDb == 0.0f
        && limiter.envelope == 1.0f && clipper.reductionDb < kClipMeterRest;
}

void MasterChain::clear(MasterState& s)
{
    filter.reset();
    if (delayRan)
        delay.reset();
    if (reverbRan)
        reverb.reset();
    delayRan = reverbRan = false;
    delayAsleep = reverbAsleep = true;
    sidechain.gainDb = 0.0f;
    compressor.gainDb = 0.0f;
    clipper.reset();
    limiter.reset();
    std::fill(auxDelayL.begin(), auxDelayL.end(), 0.0f);
    std::fill(auxDelayR.begin(), auxDelayR.end(), 0.0f);
    auxWriteIndex = 0;

    s.compReductionDb.set(0.0f);
    s.limitReductionDb.set(0.0f);
    s.clipReductionDb.set(0.0f);
    s.compReductionMinDb.set(0.0f);
    s.limitReductionMinDb.set(0.0f);
    s.scKeyPeak.set(0.0f);
    s.scGain.set(1.0f);
    s.scGainMin.set(1.0f);
}

void MasterChain::skipBlock(MasterState& s, int n)
{
    // The ramps processMaster steps frame by frame; the returns' own wait while they sleep,
    // as they do with the chain running.
    for (Param<float>* p : {&s.masterVolume, &s.limitGain})
        if (p->rampLeft > 0 && std::isfinite(p->get()))
            p->snapNow();
    // The switches as set now: a resting chain's stages are set only once it runs again.
    sidechain.onRamp = s.sidechainOn.get() ? 1.0f : 0.0f;
    compressor.onRamp = s.compOn.get() ? 1.0f : 0.0f;
    limiter.fade = s.limitOn.get() ? 1.0f : 0.0f;
    clipper.mix = s.clipOn.get() ? 1.0f : 0.0f;

    // The output meter and the held key fall as over silence, resting at 0 once unreadable.
    if (const float peak = s.outPeak.get(); peak != 0.0f)
        s.outPeak.set(peak * 0.92f > 1.0e-9f ? peak * 0.92f : 0.0f);
    if (const float held = s.scKeyHold.get(); held != 0.0f) {
        const auto decay = static_cast<float>(std::exp(-std::max(0, n) / (0.15 * sampleRate)));
        s.scKeyHold.set(held * decay > 1.0e-9f ? held * decay : 0.0f);
    }
}

} // namespace jorv
