/*
 * Reduces a song to one normalised peak per block and shares the result between callers. peaksFor
 * drops expired cache entries, looks the sample up by address and calls build when no live summary
 * is found. The cache holds weak pointers only, so a summary lives as long as some caller keeps
 * it.
 */
#include "ui/strips/DeckPeaks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace jorv::ui::deck {

namespace {

struct Entry {
    std::weak_ptr<const SampleData> sample;
    std::weak_ptr<const Peaks> peaks;
};

std::unordered_map<const SampleData*, Entry>& cache()
{
    // Allocated once and not destroyed, so the map stays valid during static destruction.
    static auto* entries = new std::unordered_map<const SampleData*, Entry>();
    return *entries;
}

std::shared_ptr<const Peaks> build(const SampleData& s)
{
    auto p = std::make_shared<Peaks>();
    p->sampleRate = s.sampleRate > 0.0f ? static_cast<double>(s.sampleRate) : 48000.0;
    p->frames = s.frames;
    const std::size_t frames = static_cast<std::size_t>(s.frames);
    // Rounds up, so 65 frames give two blocks, the second covering one frame.
    const std::size_t blocks = (frames + Peaks::kBlock - 1) / Peaks::kBlock;
    p->values.assign(blocks, 0.0f);
    // Channel data shorter than the frame count leaves the blocks beyond it at 0.
    const std::size_t left = std::min(frames, s.left.size());
    const bool stereo = s.right.size() == s.left.size();
    float m = 0.0f;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * Peaks::kBlock;
        const std::size_t to = std::min(left, from + Peaks::kBlock);
        float v = 0.0f;
        for (std::size_t i = from; i < to; ++i) {
            v = std::max(v, std::abs(s.left[i]));
            if (stereo)
                v = std::max(v, std::abs(s.right[i]));
        }
        p->values[b] = v;
        m = std::max(m, v);
    }
    // A silent song skips the division by zero and keeps norm at 1.
    if (m > 0.0f) {
        for (float& v : p->values)
            v /= m;
        p->norm = 1.0f / m;
    }
    return p;
}

} // namespace

double Peaks::lengthSeconds() const
{
    if (values.empty() || frames <= 0 || !(sampleRate > 0.0))
        return 0.0;
    return frames / sampleRate;
}

float Peaks::peakBetween(double t0, double t1) const
{
    if (values.empty() || !(sampleRate > 0.0))
        return 0.0f;
    const double length = kBlock / sampleRate;
    const long count = static_cast<long>(values.size());
    // At 48000 Hz a block lasts 1.33 ms, so 0.002 s to 0.005 s spans 1.5 to 3.75 and reads blocks
    // 1 to 3.
    const long first = std::clamp(static_cast<long>(std::floor(t0 / length)), 0L, count - 1);
    long end = std::min(static_cast<long>(std::ceil(t1 / length)), count);
    end = std::max(end, first + 1);
    return *std::max_element(values.begin() + first, values.begin() + end);
}

std::shared_ptr<const Peaks> peaksFor(const std::shared_ptr<const SampleData>& sample)
{
    auto& entries = cache();
    std::erase_if(entries, [](const auto& e) { return e.second.sample.expired(); });
    if (sample == nullptr || sample->frames <= 0)
        return {};
    if (const auto it = entries.find(sample.get()); it != entries.end()) {
        auto peaks = it->second.peaks.lock();
        // An entry whose peaks were released while its sample lives on fails here and is
        // overwritten below.
        if (peaks != nullptr && it->second.sample.lock() == sample)
            return peaks;
    }
    auto peaks = build(*sample);
    entries[sample.get()] = Entry {sample, peaks};
    return peaks;
}

namespace detail {
int peaksCacheEntries()
{
    return static_cast<int>(cache().size());
}
} // namespace detail

} // namespace jorv::ui::deck
