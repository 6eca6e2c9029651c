/*
 * Turns a planar stereo segment into a spectrogram, normalises both, runs the model on the pair
 * and sums its spectral and waveform estimates for each source. The work sits in Impl, whose
 * constructor fills the window before the envelope that is summed from it, and measures the FFT's
 * gains and sign before a transform can use them. stft, istft and run share the buffers in Impl,
 * so calls on one object must not overlap. The public transforms and getters only forward to Impl.
 */
#include "jorv/stems/SegmentDsp.h"

#include "jorv/dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <sys/mman.h>

namespace jorv::stems::detail {

namespace {

constexpr int kBins = kFftSize / 2;
constexpr int kFrameLead = 1536; // frame t starts at hop·t − 1536
// One plane is the real or the imaginary part of one channel, with the frames of a bin side by
// side. A spectrogram is four planes: channel 0 real, channel 0 imaginary, channel 1 real, channel
// 1 imaginary.
constexpr std::size_t kPlane = static_cast<std::size_t>(kSpecBins) * kSpecFrames;

// Sample m of a channel with the edges reflected (the edge sample itself not repeated).
inline float reflected(const float* x, int m)
{
    // One reflection is enough, as frames overhang the segment by at most 1,536 samples in front
    // and 1,620 behind. Sample −3 reads x[3] and sample 343,980 reads x[343,978].
    constexpr int n = kSegmentFrames;
    if (m < 0)
        m = -m;
    if (m >= n)
        m = 2 * (n - 1) - m;
    return x[m];
}

} // namespace

// mmap refuses a length of zero, so an empty array still maps one byte while size() reports 0.
PageArray::PageArray(std::size_t count)
    : count_(count)
    , bytes_(std::max<std::size_t>(1, count * sizeof(float)))
{
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not null. Throwing from the constructor also means the
    // destructor does not run, so munmap is not called on that value.
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<float*>(p);
}

PageArray::~PageArray()
{
    munmap(data_, bytes_);
}

struct SegmentDsp::Impl {
    dsp::RealFft fft {kFftSize};
    dsp::AlignedArray<float> window {kFftSize};
    dsp::AlignedArray<float> frame {kFftSize};
    dsp::AlignedArray<dsp::Complex> spectrum {kBins + 1};
    dsp::AlignedArray<float> inverse {kFftSize};
    float fwdScale = 1.0f;
    float invScale = 1.0f;
    // +1 when the library's forward transform turns as e^(−iθ), −1 when it turns as e^(+iθ). It is
    // applied on the way out of the forward transform and on the way into the inverse.
    float imagSign = 1.0f;
    PageArray envelope {kSegmentFrames};
    PageArray spec {kSpecFloats};
    PageArray normSpec {kSpecFloats};
    PageArray normWave {kSegmentFloats};
    PageArray specEst {kSources * kSpecFloats};
    PageArray timeEst {kOutputFloats};
    PageArray scratch {kSegmentFloats};

    Impl()
    {
        for (int n = 0; n < kFftSize; ++n)
            window[static_cast<std::size_t>(n)]
                = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize));
        calibrate();
        for (int i = 0; i < kSegmentFrames; ++i) {
            // Frame t covers window index i + 1536 − 1024·t. Only the 336 frames that carry
            // signal count: counting the silent frames beyond them as well would fade the
            // first and last 1,536 samples of every segment towards half their level, so a
            // forward and inverse transform would no longer give the segment back there.
            const int base = i + kFrameLead;
            // The lower bound is (base − 4095) / 1024 rounded up. For i = 10,000, base is 11,536
            // and frames 8 to 11 count, at window indexes 3344, 2320, 1296 and 272. For i = 0 only
            // frames 0 and 1 count, at 1536 and 512; their squares add up to 0.75, so istft has a
            // divisor above zero there too.
            const int first = std::max(0, (base - (kFftSize - 1) + kFftHop - 1) / kFftHop);
            const int last = std::min(kSpecFrames - 1, base / kFftHop);
            double sum = 0.0;
            for (int j = first; j <= last; ++j) {
                const double w = window[static_cast<std::size_t>(base - kFftHop * j)];
                sum += w * w;
            }
            envelope.data()[i] = static_cast<float>(sum);
        }
    }

    // Measures the library's forward gain and sign with an impulse at n = 1, then its inverse
    // gain on that impulse's spectrum, so that the forward transform becomes
    // (1/64)·Σ x[n]·e^(−2πikn/4096) and the inverse its exact inverse.
    void calibrate()
    {
        // An impulse at n = 0 would have a purely real spectrum and reveal no sign. At n = 1, bin
        // 1 holds the gain times a cosine and a sine, so dividing its real part by the cosine
        // leaves the gain s.
        std::fill(frame.data(), frame.data() + kFftSize, 0.0f);
        frame[1] = 1.0f;
        fft.forward(frame.data(), spectrum.data());
        const double s = static_cast<double>(spectrum[1].real()) / std::cos(2.0 * std::numbers::pi / kFftSize);
        // Multiplying by s keeps the test right for a library whose gain is negative.
        imagSign = s * static_cast<double>(spectrum[1].imag()) < 0.0 ? 1.0f : -1.0f;
        // 64 is √4096, the orthonormal factor: a gain of 1 gives a scale of 1/64, a gain of 2
        // gives 1/128.
        fwdScale = static_cast<float>(1.0 / (s * 64.0));
        // The impulse's ideal spectrum is written afresh in the library's own sign, so the inverse
        // gain is measured independently of the forward one.
        for (int k = 0; k < kBins; ++k) {
            const double a = 2.0 * std::numbers::pi * k / kFftSize;
            spectrum[static_cast<std::size_t>(k)]
                = dsp::Complex(static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a) * imagSign));
        }
        spectrum[kBins] = dsp::Complex(-1.0f, 0.0f);
        fft.inverse(spectrum.data(), inverse.data());
        invScale = static_cast<float>(64.0 / static_cast<double>(inverse[1]));
    }

    void stft(const float* segment, float* out)
    {
        for (int c = 0; c < 2; ++c) {
            const float* x = segment + static_cast<std::size_t>(c) * kSegmentFrames;
            float* re = out + static_cast<std::size_t>(2 * c) * kPlane;
            float* im = out + static_cast<std::size_t>(2 * c + 1) * kPlane;
            for (int t = 0; t < kSpecFrames; ++t) {
                const int start = kFftHop * t - kFrameLead;
                // Frames 2 to 333 lie wholly inside the segment and skip the reflection; frames 0,
                // 1, 334 and 335 need it.
                if (start >= 0 && start + kFftSize <= kSegmentFrames) {
                    for (int n = 0; n < kFftSize; ++n)
                        frame[static_cast<std::size_t>(n)] = x[start + n] * window[static_cast<std::size_t>(n)];
                } else {
                    for (int n = 0; n < kFftSize; ++n)
                        frame[static_cast<std::size_t>(n)]
                            = reflected(x, start + n) * window[static_cast<std::size_t>(n)];
                }
                fft.forward(frame.data(), spectrum.data());
                for (int k = 0; k < kBins; ++k) {
                    const auto i = static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t);
                    re[i] = spectrum[static_cast<std::size_t>(k)].real() * fwdScale;
                    // Bin 0 of a real signal has no imaginary part, so an exact zero is stored.
                    // Bin 2048 is computed but not stored; istft puts a zero in its place.
                    im[i] = k == 0 ? 0.0f : imagSign * spectrum[static_cast<std::size_t>(k)].imag() * fwdScale;
                }
            }
        }
    }

    void istft(const float* z, float a, float b, float* out)
    {
        std::fill(out, out + kSegmentFloats, 0.0f);
        for (int c = 0; c < 2; ++c) {
            const float* re = z + static_cast<std::size_t>(2 * c) * kPlane;
            const float* im = z + static_cast<std::size_t>(2 * c + 1) * kPlane;
            float* y = out + static_cast<std::size_t>(c) * kSegmentFrames;
            for (int t = 0; t < kSpecFrames; ++t) {
                for (int k = 0; k < kBins; ++k) {
                    const auto i = static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t);
                    // Both parts take the same a and b because run normalises all four planes with
                    // one mean and deviation. The sign comes after the offset, or b would enter
                    // with the wrong sign.
                    spectrum[static_cast<std::size_t>(k)]
                        = dsp::Complex(re[i] * a + b, k == 0 ? 0.0f : (im[i] * a + b) * imagSign);
                }
                spectrum[kBins] = dsp::Complex(0.0f, 0.0f);
                fft.inverse(spectrum.data(), inverse.data());
                const int start = kFftHop * t - kFrameLead;
                // Only the part of a frame inside the segment is added: frame 0 starts at −1536,
                // so its n begins at 1536.
                const int n0 = std::max(0, -start);
                const int n1 = std::min(kFftSize, kSegmentFrames - start);
                for (int n = n0; n < n1; ++n)
                    y[start + n]
                        += inverse[static_cast<std::size_t>(n)] * invScale * window[static_cast<std::size_t>(n)];
            }
            const float* env = envelope.data();
            // Each frame was windowed once in stft and once here, so a sample carries the sum of
            // its squared windows, which this division removes.
            for (int i = 0; i < kSegmentFrames; ++i)
                y[i] /= env[i];
        }
    }
};

SegmentDsp::SegmentDsp()
    : impl_(std::make_unique<Impl>())
{
}

SegmentDsp::~SegmentDsp() = default;

void SegmentDsp::stft(const float* segment, float* spec)
{
    impl_->stft(segment, spec);
}

void SegmentDsp::istft(const float* spec, float scale, float offset, float* output)
{
    impl_->istft(spec, scale, offset, output);
}

float SegmentDsp::forwardScale() const
{
    return impl_->fwdScale;
}

float SegmentDsp::inverseScale() const
{
    return impl_->invScale;
}

float SegmentDsp::imagSign() const
{
    return impl_->imagSign;
}

const float* SegmentDsp::windowEnvelope() const
{
    return impl_->envelope.data();
}

bool SegmentDsp::run(StemModel& model, const float* segment, float* output, const std::atomic<bool>* cancel)
{
    auto& m = *impl_;
    const auto raised = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };
    m.stft(segment, m.spec.data());

    const auto stats = [](const float* v, std::size_t n, float& mean, float& sd) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum += static_cast<double>(v[i]);
        const double mu = sum / static_cast<double>(n);
        double sq = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = static_cast<double>(v[i]) - mu;
            sq += d * d;
        }
        mean = static_cast<float>(mu);
        sd = static_cast<float>(std::sqrt(sq / static_cast<double>(n - 1)));
        // A segment that is not finite cannot be normalised; treat it as silence.
        if (!std::isfinite(mean) || !std::isfinite(sd)) {
            // With both at zero, every estimate is later multiplied by 0 and any remaining
            // non-finite value is replaced, so the output is silence whatever the model returns.
            mean = 0.0f;
            sd = 0.0f;
        }
    };
    float ms = 0.0f, ss = 0.0f, mt = 0.0f, st = 0.0f;
    stats(m.spec.data(), kSpecFloats, ms, ss);
    stats(segment, kSegmentFloats, mt, st);

    constexpr float kEps = 1e-5f;
    const float* spec = m.spec.data();
    float* normSpec = m.normSpec.data();
    // kEps keeps the division defined for a silent segment, where it gives 0 / 0.00001 = 0.
    for (std::size_t i = 0; i < kSpecFloats; ++i)
        normSpec[i] = (spec[i] - ms) / (ss + kEps);
    float* normWave = m.normWave.data();
    for (std::size_t i = 0; i < kSegmentFloats; ++i)
        normWave[i] = (segment[i] - mt) / (st + kEps);

    const SegmentIn in {normWave, normSpec};
    const SegmentOut out {m.specEst.data(), m.timeEst.data()};
    // Output is written only after this check, which also catches a cancel raised while the model
    // was finishing.
    if (!model.run(in, out, cancel) || raised())
        return false;

    for (int s = 0; s < kSources; ++s) {
        m.istft(m.specEst.data() + static_cast<std::size_t>(s) * kSpecFloats, ss, ms, m.scratch.data());
        const float* wave = m.timeEst.data() + static_cast<std::size_t>(s) * kSegmentFloats;
        const float* scratch = m.scratch.data();
        float* o = output + static_cast<std::size_t>(s) * kSegmentFloats;
        for (std::size_t i = 0; i < kSegmentFloats; ++i) {
            // The spectral part was already de-normalised inside istft; the waveform part gets its
            // own deviation and mean here.
            const float v = wave[i] * st + mt + scratch[i];
            o[i] = std::isfinite(v) ? v : 0.0f;
        }
    }
    return true;
}

} // namespace jorv::stems::detail
