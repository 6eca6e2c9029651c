#include "jorv/fx/Tuner.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"

#include <algorithm>
#include <cmath>

namespace jorv::tune {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool inTable(Scale scale)
{
    const auto v = static_cast<std::int32_t>(scale);
    return v >= 0 && v < static_cast<std::int32_t>(kScales.size());
}

const VoiceInfo& voiceInfo(Voice voice)
{
    switch (voice) {
    case Voice::high:
        return kVoices[0];
    case Voice::low:
        return kVoices[2];
    default:
        return kVoices[1];
    }
}

int pitchClass(std::int64_t note)
{
    return static_cast<int>(((note % 12) + 12) % 12);
}

double finiteOr(float value, double fallback)
{
    return std::isnan(value) ? fallback : static_cast<double>(value);
}

} // namespace

const char* scaleName(Scale scale)
{
    return inTable(scale) ? kScales[static_cast<std::size_t>(scale)].name : "";
}

std::uint16_t scaleMask(int key, Scale scale)
{
    if (!inTable(scale))
        return 0xFFF;
    const ScaleInfo& info = kScales[static_cast<std::size_t>(scale)];
    std::uint16_t mask = 0;
    for (int i = 0; i < info.count; ++i)
        mask = static_cast<std::uint16_t>(mask | (1u << pitchClass(static_cast<std::int64_t>(key) + info.steps[i])));
    return mask;
}

std::pair<double, double> rangeOf(Voice voice)
{
    const VoiceInfo& info = voiceInfo(voice);
    return {info.lowestHz, info.highestHz};
}

const char* voiceWord(Voice voice)
{
    return voiceInfo(voice).word;
}

std::int32_t chooseNote(double pitch, std::uint16_t mask, std::int32_t current, double hysteresis)
{
    const unsigned m = mask & 0xFFFu;
    if (m == 0 || std::isnan(pitch))
        return -1;
    // Far beyond any note, so the int arithmetic below cannot overflow.
    const double p = std::clamp(pitch, -1.0e6, 1.0e6);
    const auto centre = static_cast<std::int32_t>(std::lround(p));
    bool found = false;
    std::int32_t best = -1;
    double bestDistance = 0.0;
    for (std::int32_t i = centre - 6; i <= centre + 6; ++i) {
        if ((m & (1u << pitchClass(i))) == 0)
            continue;
        const double distance = std::abs(p - i);
        if (!found || distance < bestDistance) { // ascending, so a tie keeps the lower note
            found = true;
            best = i;
            bestDistance = distance;
        }
    }
    if (current >= 0 && current != best && (m & (1u << pitchClass(current))) != 0
        && std::abs(p - current) <= hysteresis + bestDistance)
        return current;
    return best;
}

// ---------------------------------------------------------------------------------------
// Detector

void PitchDetector::prepare(double rate)
{
    sampleRate = detail::usableRate(rate);
    const auto longest = static_cast<std::int32_t>(std::ceil(sampleRate / 55.0));
    lagLimit = longest + 2;
    ringLength = 2 * longest + 68;
    ring.assign(static_cast<std::size_t>(2 * ringLength), 0.0f);
    squares.assign(static_cast<std::size_t>(2 * ringLength), 0.0);
    cmnd.assign(static_cast<std::size_t>(lagLimit + 2), 0.0f);
    // A voice's window and lagged run together span 2 x its longest lag; a circular
    // correlation that long never wraps for the lags wanted. Each voice gets the shortest
    // transform of at least that length whose length has only the factors 2, 3 and 5.
    const auto goodLength = [](int atLeast) {
        int best = 1 << 30;
        for (long long a = 1; a < best; a *= 2)
            for (long long b = a; b < best; b *= 3)
                for (long long c = b; c < best; c *= 5)
                    if (c >= atLeast)
                        best = static_cast<int>(c);
        return std::max(16, best);
    };
    int biggest = 0;
    for (int v = 0; v < 3; ++v) {
        const auto [lowest, highest] = rangeOf(static_cast<Voice>(v));
        const auto lag = std::min(lagLimit, static_cast<std::int32_t>(std::ceil(sampleRate / lowest)));
        const int points = goodLength(2 * lag);
        auto& f = ffts[static_cast<std::size_t>(v)];
        if (f == nullptr || f->size() != points)
            f = std::make_unique<dsp::RealFft>(points);
        biggest = std::max(biggest, points);
    }
    if (fftTime.size() != static_cast<std::size_t>(biggest)) {
        fftTime.resize(static_cast<std::size_t>(biggest));
        windowTime.resize(static_cast<std::size_t>(biggest));
        windowEnd = 0;
        windowSpectrum.resize(static_cast<std::size_t>(biggest / 2 + 1));
        laggedSpectrum.resize(static_cast<std::size_t>(biggest / 2 + 1));
    }
    energyPrefix.assign(static_cast<std::size_t>(2 * lagLimit + 1), 0.0);
    writePos = 0;
    reset();
    setVoice(Voice::mid);
}

void PitchDetector::setVoice(Voice voice)
{
    const auto [lowest, highest] = rangeOf(voice);
    minLag = std::max<std::int32_t>(2, static_cast<std::int32_t>(std::floor(sampleRate / highest)));
    if (minLag < 3)
        minLag = 2;
    maxLag = std::min(lagLimit, static_cast<std::int32_t>(std::ceil(sampleRate / lowest)));
    window = maxLag;
    const auto& f = ffts[static_cast<std::size_t>(voice == Voice::high ? 0 : voice == Voice::low ? 2 : 1)];
    fft = f != nullptr && f->size() >= window + maxLag ? f.get() : nullptr;
}

void PitchDetector::reset()
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(squares.begin(), squares.end(), 0.0);
    std::fill(cmnd.begin(), cmnd.end(), 0.0f);
    writePos = 0;
    periods[0] = periods[1] = periods[2] = 0.0;
    period = 0.0;
    analysisAge = 0.0;
}

void PitchDetector::write(const float* samples, int count)
{
    if (ringLength <= 0 || samples == nullptr)
        return;
    // In runs up to the ring's end, each sample into both copies.
    for (int i = 0; i < count;) {
        const int run = std::min(count - i, ringLength - writePos);
        float* first = ring.data() + writePos;
        float* second = first + ringLength;
        double* firstSquare = squares.data() + writePos;
        double* secondSquare = firstSquare + ringLength;
        for (int k = 0; k < run; ++k) {
            const float x = detail::cleanSample(samples[i + k]);
            first[k] = x;
            second[k] = x;
            const double square = static_cast<double>(x) * x;
            firstSquare[k] = square;
            secondSquare[k] = square;
        }
        writePos += run;
        if (writePos == ringLength)
            writePos = 0;
        i += run;
    }
}

namespace {

// a[k] × conj(b[k]) for k in [0, n), by the textbook formula: for finite values (the
// detector's input is cleaned) the same bits as std::complex's multiply. Two bins at a time.
void timesConjugate(dsp::Complex* a, const dsp::Complex* b, int n)
{
    int k = 0;
    auto* x = reinterpret_cast<float*>(a);
    const auto* y = reinterpret_cast<const float*>(b);
    using namespace dsp::simd;
    const Float4 sign = Float4::of(0.0f, -0.0f, 0.0f, -0.0f);
    // (pr qr + pi qi, pi qr - pr qi): what (pr + i pi)(qr - i qi) rounds to.
    const auto two = [sign](float* to, const float* from) {
        const Float4 p = Float4::load(to); // pr0 pi0 pr1 pi1
        const Float4 q = Float4::load(from); // qr0 qi0 qr1 qi1
        const Float4 qr = shuffled<0, 0, 2, 2>(q);
        const Float4 qi = shuffled<1, 1, 3, 3>(q);
        const Float4 pSwapped = shuffled<1, 0, 3, 2>(p); // pi pr
        (p * qr + flipSigns(pSwapped * qi, sign)).store(to);
    };
    for (; k + 4 <= n; k += 4) {
        two(x + 2 * k, y + 2 * k);
        two(x + 2 * k + 4, y + 2 * k + 4);
    }
    for (; k + 2 <= n; k += 2)
        two(x + 2 * k, y + 2 * k);
    for (; k < n; ++k) {
        const float pr = a[k].real(), pi = a[k].imag(), qr = b[k].real(), qi = b[k].imag();
        a[k] = {pr * qr + pi * qi, pi * qr - pr * qi};
    }
}

// The first t in [first, end) with c[t] < limit, or -1; when there is none, `lowest` is the
// least of c[first, end) (end > first). Four at a time.
std::int32_t firstBelow(const float* c, std::int32_t first, std::int32_t end, float limit, float& lowest)
{
    std::int32_t t = first;
    float least = c[first];
    if (t + 4 <= end) {
        using namespace dsp::simd;
        const Float4 l = Float4::fill(limit);
        Float4 m = Float4::load(c + t);
        // minOf(v, m): m where it is below v, else v.
        for (; t + 4 <= end; t += 4) {
            const Float4 v = Float4::load(c + t);
            const int below = laneBits(lessThan(v, l));
            if (below != 0)
                return t + __builtin_ctz(static_cast<unsigned>(below));
            m = minOf(v, m);
        }
        m = minOf(shuffled<2, 3, 0, 1>(m), m);
        least = lane<0>(minOf(shuffled<1, 0, 3, 2>(m), m));
    }
    for (; t < end; ++t) {
        if (c[t] < limit)
            return t;
        least = std::min(least, c[t]);
    }
    lowest = least;
    return -1;
}

} // namespace

double PitchDetector::analyseRaw()
{
    const std::int32_t w = window;
    if (ringLength <= 0 || w < 1 || maxLag < 1 || w + maxLag > ringLength || fft == nullptr)
        return 0.0;
    // The newest ringLength samples lie contiguously from writePos, oldest first.
    const float* oldest = ring.data() + writePos + ringLength - (w + maxLag);
    const float* x = oldest + maxLag;

    // d(tau) = sum over the window of (x[i] - x[i - tau])^2
    //        = energy + (energy of the run tau earlier) - 2 (cross-correlation at tau).
    // The lagged run is `oldest` over w + maxLag samples; lag tau starts k = maxLag - tau
    // samples into it. Its running energy and the window's energy (the window is its last
    // w samples) are summed in one pass over the squares.
    const std::int32_t longest = maxLag;
    const std::int32_t span = w + longest;
    double* prefix = energyPrefix.data();
    // The squares were formed as the samples came in; the sums take them one by one, in order.
    const double* square = squares.data() + writePos + ringLength - span;
    double run = 0.0;
    double energy = 0.0;
    prefix[0] = 0.0;
    for (std::int32_t j = 0; j < longest; ++j)
        prefix[j + 1] = run = run + square[j];
    // Two chains, four squares at a time.
    {
        const double* sq = square + longest;
        const double* const sqEnd = square + span;
        double* out = prefix + longest + 1;
        for (; sq + 4 <= sqEnd; sq += 4, out += 4) {
            out[0] = run = run + sq[0];
            energy += sq[0];
            out[1] = run = run + sq[1];
            energy += sq[1];
            out[2] = run = run + sq[2];
            energy += sq[2];
            out[3] = run = run + sq[3];
            energy += sq[3];
        }
        for (; sq < sqEnd; ++sq, ++out) {
            *out = run = run + *sq;
            energy += *sq;
        }
    }
    if (std::sqrt(energy / w) < kSilenceRms)
        return 0.0;
    const int points = fft->size();
    float* corr = fftTime.data();
    float* windowed = windowTime.data();
    std::copy(x, x + w, windowed);
    if (windowEnd > w)
        std::fill(windowed + w, windowed + windowEnd, 0.0f);
    windowEnd = w;
    fft->forward(windowed, windowSpectrum.data());
    std::copy(oldest, oldest + span, corr);
    std::fill(corr + span, corr + points, 0.0f);
    fft->forward(corr, laggedSpectrum.data());
    dsp::Complex* laggedBins = laggedSpectrum.data();
    timesConjugate(laggedBins, windowSpectrum.data(), fft->bins());
    fft->inverse(laggedBins, corr); // corr[k] = points x sum of x[i] oldest[i + k]
    const double unscale = 1.0 / points;

    // The difference at every lag, its running sum and the normalised difference
    // c[tau] = tau x diff[tau] / sums[tau] (1 where the sum is not above 0), in one pass.
    // Lag tau reads k = longest - tau of the prefix, w further on and the correlation.
    float* c = cmnd.data();
    c[0] = 1.0f;
    const double twice = 2.0 * unscale;
    double running = 0.0;
    std::int32_t lag = 1;
    // The differences are at least 0 and finite, so once the running sum is above 0 it stays
    // there: only the lags up to the first difference above 0 need the test.
    for (; lag <= longest && !(running > 0.0); ++lag) {
        const std::int32_t k = longest - lag;
        const double lagged = prefix[k + w] - prefix[k];
        const double diff = std::max(0.0, energy + lagged - twice * corr[k]);
        running += diff;
        c[lag] = running > 0.0 ? static_cast<float>(lag * diff / running) : 1.0f;
    }
    if (lag + 1 <= longest) {
        // Lags tau and tau + 1 read k and k - 1: each pair of runs is loaded and swapped.
        using namespace dsp::simd;
        const Double2 e = Double2::fill(energy);
        const Double2 twice2 = Double2::fill(twice);
        const Double2 zero = Double2::fill(0.0);
        const Double2 two = Double2::fill(2.0);
        Double2 lags = Double2::of(lag, lag + 1.0);
        const double* front = prefix + (longest - lag - 1);
        const double* back = front + w;
        const float* cross = corr + (longest - lag - 1);
        for (; lag + 1 <= longest; lag += 2, front -= 2, back -= 2, cross -= 2) {
            const Double2 lagged = swapped(Double2::load(back) - Double2::load(front));
            const Double2 cc = widenLow(interleaveLow(Float4::loadOne(cross + 1), Float4::loadOne(cross)));
            const Double2 diff = maxOf(zero, (e + lagged) - twice2 * cc);
            // The running sum takes the two one after the other.
            const double sum0 = running + diff.lane0();
            running = sum0 + diff.lane1();
            storeLowPair(narrow((lags * diff) / Double2::of(sum0, running)), c + lag);
            lags = lags + two;
        }
    }
    for (; lag <= longest; ++lag) {
        const std::int32_t k = longest - lag;
        const double lagged = prefix[k + w] - prefix[k];
        const double diff = std::max(0.0, energy + lagged - twice * corr[k]);
        running += diff;
        c[lag] = static_cast<float>(lag * diff / running);
    }

    const std::int32_t first = minLag;
    const std::int32_t last = maxLag - 1;
    if (first > last)
        return 0.0;
    float lowest = 0.0f;
    std::int32_t tau = firstBelow(c, first, last + 1, kThreshold, lowest);
    if (tau >= 0) {
        while (tau + 1 < maxLag && c[tau + 1] < c[tau])
            ++tau;
    } else {
        // None below the threshold: the first of the least, if it is low enough.
        if (lowest > kGiveUp)
            return 0.0;
        tau = first;
        using namespace dsp::simd;
        const Float4 l = Float4::fill(lowest);
        for (; tau + 4 <= maxLag; tau += 4) {
            const int equal = laneBits(equalTo(Float4::load(c + tau), l));
            if (equal != 0) {
                tau += __builtin_ctz(static_cast<unsigned>(equal));
                break;
            }
        }
        while (c[tau] != lowest)
            ++tau;
    }

    double refined = tau;
    if (tau > 1 && tau < maxLag) {
        const double a = c[tau - 1];
        const double b = c[tau];
        const double cc = c[tau + 1];
        const double den = a - 2.0 * b + cc;
        if (std::abs(den) > 1e-12)
            refined = tau + std::clamp(0.5 * (a - cc) / den, -1.0, 1.0);
    }
    analysisAge = (w + refined) / 2.0;
    return refined;
}

double PitchDetector::analyse()
{
    const double a = analyseRaw();
    periods[0] = periods[1];
    periods[1] = periods[2];
    periods[2] = a;
    const double b = periods[0];
    const double q = periods[1];
    if (b > 0.0 && q > 0.0 && a > 0.0 && std::abs(std::log2(a / q)) > kJumpOctaves
        && std::abs(std::log2(b / q)) <= kJumpOctaves)
        period = q; // a jump the two earlier analyses do not share is ignored once
    else if (b > 0.0 && q > 0.0 && !(a > 0.0))
        period = q; // a single dropout is bridged
    else
        period = a;
    return period;
}

// ---------------------------------------------------------------------------------------
// Corrector

void Corrector::prepare(double secondsPerStep)
{
    dt = (secondsPerStep > 0.0 && std::isfinite(secondsPerStep)) ? secondsPerStep : 128.0 / 48000.0;
    setParams(params);
    reset();
}

void Corrector::reset()
{
    note = -1;
    held = 0.0;
    unvoiced = 0.0;
    slow1 = 0.0;
    slow2 = 0.0;
    variance = 0.0;
    correction = 0.0;
    output = 0.0;
    cents = 0.0;
}

void Corrector::setParams(const Params& p)
{
    const Params defaults;
    params = p;
    // NaN settings fall back to their defaults rather than poisoning the state.
    params.amount = static_cast<float>(std::clamp(finiteOr(p.amount, defaults.amount), 0.0, 1.0));
    params.humanize = static_cast<float>(std::clamp(finiteOr(p.humanize, defaults.humanize), 0.0, 1.0));
    params.vibrato = static_cast<float>(std::clamp(finiteOr(p.vibrato, defaults.vibrato), 0.0, 1.0));
    params.speedMs = static_cast<float>(std::max(finiteOr(p.speedMs, defaults.speedMs), 0.0));
    allowed = static_cast<std::uint16_t>(scaleMask(p.key, p.scale) & p.notes & 0xFFF);
}

double Corrector::step(double x)
{
    const double amount = params.amount;
    // Pitches beyond any note (the detector never gives one) count as unvoiced too, so
    // that they cannot poison the slow pitch and its variance.
    if (!(x > 0.0) || !(x <= kMaxPitch) || allowed == 0) {
        unvoiced += dt;
        if (unvoiced >= kForgetSeconds)
            note = -1;
        correction *= std::exp(-dt / kDecaySeconds);
        output = std::clamp(amount * correction, -kMaxSemitones, kMaxSemitones);
        cents = 0.0;
        return output;
    }

    const bool fresh = unvoiced >= kForgetSeconds || note < 0;
    unvoiced = 0.0;

    const double hysteresis = std::min(0.4, 1.2 * std::sqrt(variance)) + 0.2;
    const std::int32_t n = chooseNote(x, allowed, fresh ? -1 : note, hysteresis);
    if (!fresh && n == note) {
        held += dt;
    } else {
        note = n;
        held = 0.0;
        slow1 = x;
        slow2 = x;
    }

    const double a = std::exp(-4.0 * kPi * dt); // 2 Hz
    slow1 += (x - slow1) * (1.0 - a);
    slow2 += (slow1 - slow2) * (1.0 - a);
    const double dev = x - slow2;
    variance += (dev * dev - variance) * (1.0 - std::exp(-dt / 0.11666666666666667));

    const double u = std::clamp((held - 0.12) / 0.2, 0.0, 1.0);
    const double settle = u * u * (3.0 - 2.0 * u);

    const double target = std::clamp(n - x - (slow2 - x) * params.vibrato * settle, -kMaxSemitones, kMaxSemitones);
    const double retuneMs = params.speedMs + params.humanize * settle * 250.0;
    const double g = retuneMs <= 0.0 ? 1.0 : 1.0 - std::exp(-3.0 * dt / (retuneMs / 1000.0));

    correction += (target - correction) * g;
    output = std::clamp(amount * correction, -kMaxSemitones, kMaxSemitones);
    cents = (x - n) * 100.0;
    return output;
}

// ---------------------------------------------------------------------------------------
// Tuner

Tuner::Tuner()
{
    prepare(48000.0, 512, 1);
}

void Tuner::prepare(double rate, int largestBlock, int numChannels)
{
    sampleRate = detail::usableRate(rate);
    channels = numChannels < 2 ? 1 : 2;
    controlHop = std::max<std::int32_t>(16, static_cast<std::int32_t>(std::lround(sampleRate / 375.0)));
    detector.prepare(sampleRate);
    detector.setVoice(params.voice);
    corrector.prepare(controlHop / sampleRate);
    corrector.setParams(params);
    shifter.prepare(sampleRate, channels, sampleRate / 55.0);
    mono.assign(static_cast<std::size_t>(controlHop), 0.0f);
    reset();
}

void Tuner::setParams(const Params& p)
{
    if (p.voice != params.voice)
        detector.setVoice(p.voice);
    params = p;
    corrector.setParams(p);
}

void Tuner::reset()
{
    detector.reset();
    corrector.reset();
    shifter.reset();
    const double early = std::clamp(stepPhase, 0.0, 1.0) * static_cast<double>(controlHop);
    countdown = std::max<std::int32_t>(1, controlHop - static_cast<std::int32_t>(early));
    ratio = 1.0;
    period = 0.0;
    lastPitch = -1.0;
    predicted = -1.0;
    slope = 0.0;
}

void Tuner::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0 || in == nullptr || out == nullptr)
        return;
    int done = 0;
    while (done < frames) {
        const int piece = std::min(countdown, frames - done);
        const float* pieceIn[2] = {in[0] + done, channels == 2 ? in[1] + done : nullptr};
        float* pieceOut[2] = {out[0] + done, channels == 2 ? out[1] + done : nullptr};

        if (channels == 2) {
            for (int i = 0; i < piece; ++i)
                mono[static_cast<std::size_t>(i)] = 0.5f * pieceIn[0][i] + 0.5f * pieceIn[1][i];
            detector.write(mono.data(), piece);
        } else {
            detector.write(pieceIn[0], piece);
        }

        const double r0 = shifter.ratio;
        shifter.process(pieceIn, pieceOut, piece, r0 + (ratio - r0) * piece / controlHop, period);

        countdown -= piece;
        if (countdown <= 0) {
            controlStep();
            countdown = controlHop;
        }
        done += piece;
    }
}

double Tuner::controlStep()
{
    period = detector.analyse();
    const double pitch = period > 0.0 ? 12.0 * std::log2(sampleRate / period / 440.0) + 69.0 : -1.0;

    if (pitch > 0.0 && lastPitch > 0.0 && std::abs(pitch - lastPitch) < 0.5) {
        slope += (pitch - lastPitch - slope) * 0.5;
        const double lead = std::max(0.0, (0.5 * controlHop + detector.analysisAge - shifter.latency()) / controlHop);
        predicted = pitch + std::clamp(lead * slope, -0.35, 0.35);
    } else {
        slope = 0.0;
        predicted = pitch;
    }
    lastPitch = pitch;
    ratio = std::exp2(corrector.step(predicted) / 12.0);
    return ratio;
}

std::int32_t Tuner::latencyFrames() const
{
    return static_cast<std::int32_t>(std::lround(0.5 * sampleRate / voiceInfo(params.voice).referenceHz)) + 4;
}

} // namespace jorv::tune
