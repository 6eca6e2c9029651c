// Signals and stand-in models shared by the separation tests.
#pragma once

#include "jorv/stems/StemModel.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace jorv::stems::test {

// The resources folder the program ships its stem model in.
inline const std::string kShippedResources = JORV_STEMS_RESOURCES;

// A mix of three parts whose right place is known: a low sine (bass), clicks (drums) and a
// steady mid tone in the centre (vocals). Identical in both channels.
struct ThreeParts {
    static constexpr int kClickLength = 12;
    double rate = 44100.0;
    std::vector<float> bass, clicks, tone, mix;

    ThreeParts(int frames, double sampleRate, double clickEverySeconds = 0.25)
        : rate(sampleRate)
        , bass(static_cast<std::size_t>(frames))
        , clicks(static_cast<std::size_t>(frames))
        , tone(static_cast<std::size_t>(frames))
        , mix(static_cast<std::size_t>(frames))
    {
        const auto every = static_cast<int>(clickEverySeconds * rate);
        for (int k = 0; k < frames; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const double t = k / rate;
            bass[i] = 0.4f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 55.0 * t));
            tone[i] = 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 660.0 * t));
            // A click is a short raised-cosine pulse: broadband, yet below every Nyquist.
            const int since = k % every - every / 2;
            clicks[i] = since >= 0 && since < kClickLength
                ? static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (since + 1) / (kClickLength + 1)))
                : 0.0f;
            mix[i] = bass[i] + clicks[i] + tone[i];
        }
    }
};

inline double energy(const float* x, std::size_t n)
{
    double e = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return e;
}

// Energy of a − b over n samples.
inline double errorEnergy(const float* a, const float* b, std::size_t n)
{
    double e = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        e += d * d;
    }
    return e;
}

// Collects the stem log's lines while it lives.
class LogCapture {
public:
    LogCapture()
    {
        setStemLog([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogCapture() { setStemLog(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A model that hands every source the whole input (both its spectrogram and its waveform),
// or fails, as told.
class EchoModel : public StemModel {
public:
    bool fail = false;
    std::atomic<bool>* raiseDuring = nullptr; // raised while the "prediction" runs
    int calls = 0;

    bool run(const SegmentIn& in, const SegmentOut& out, const std::atomic<bool>* cancel) override
    {
        if (in.mix == nullptr || in.spec == nullptr || out.spec == nullptr || out.time == nullptr)
            return false;
        if (cancel != nullptr && cancel->load())
            return false;
        ++calls;
        if (raiseDuring != nullptr)
            raiseDuring->store(true);
        if (fail)
            return false;
        const std::size_t spec = elementsOf(kSpecShape);
        const std::size_t wave = elementsOf(kMixShape);
        for (int s = 0; s < kSources; ++s) {
            std::copy(in.spec, in.spec + spec, out.spec + static_cast<std::size_t>(s) * spec);
            std::copy(in.mix, in.mix + wave, out.time + static_cast<std::size_t>(s) * wave);
        }
        return cancel == nullptr || !cancel->load();
    }
    const char* name() const override { return "echo"; }
};

} // namespace jorv::stems::test
