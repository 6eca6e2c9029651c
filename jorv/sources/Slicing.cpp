#include "jorv/sources/Slicing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace jorv::library {

namespace {

constexpr double kMinBpm = 20.0;
constexpr double kBarsPer32nd = 0.03125;
constexpr double kBeatsPerBar = 4.0;
constexpr int kMaxTransientSteps = 99;
constexpr double kMinSpanWidth = 1e-6;

// A position as the float the callers compare with their own float span fractions.
float fractionOf(double frame, double frames)
{
    return static_cast<float>(frame / frames);
}

} // namespace

std::vector<float> buildSliceTable(const SampleData& sample, SliceType type, double bpm, int gridDiv32,
    float transientAmount, const std::vector<float>& markers, float spanStart, float spanEnd, const OnsetMap* onsets)
{
    switch (type) {
    case SliceType::Transients: {
        if (onsets == nullptr)
            return {};
        // An unreadable amount counts as the least, one slice.
        const float amount = std::isnan(transientAmount) ? 0.0f : std::clamp(transientAmount, 0.0f, 1.0f);
        const int count = static_cast<int>(std::lround(amount * kMaxTransientSteps)) + 1;
        return pickTransients(*onsets, count, spanStart, spanEnd);
    }
    case SliceType::Beats: {
        // The tempo is never taken below 20 BPM; one that is not a number counts as 20.
        const double tempo = std::isnan(bpm) || bpm < kMinBpm ? kMinBpm : bpm;
        return sliceByBeats(sample, tempo, std::max(1, gridDiv32) * kBarsPer32nd, spanStart, spanEnd);
    }
    case SliceType::UserMarkers: {
        std::vector<float> out;
        for (float m : markers) {
            if (out.size() >= static_cast<std::size_t>(kMaxSlices))
                break;
            // Markers read from a project may be anything: only fractions of the sample count.
            if (spanStart <= m && m < spanEnd && m >= 0.0f && m <= 1.0f)
                out.push_back(m);
        }
        return out;
    }
    }
    return {};
}

std::vector<float> sliceByBeats(const SampleData& sample, double bpm, double bars, float spanStart, float spanEnd)
{
    if (!(bars > 0.0) || !(bpm > 0.0) || sample.frames <= 0)
        return {};
    const auto frames = static_cast<double>(sample.frames);
    const double step = bars * static_cast<double>(sample.sampleRate) * kBeatsPerBar * 60.0 / bpm;
    if (!(step >= 1.0))
        return {};

    const float s = std::clamp(spanStart, 0.0f, 1.0f);
    const float e = std::max(std::min(spanEnd, 1.0f), s);
    const double first = static_cast<double>(s) * frames;
    const double last = static_cast<double>(e) * frames - 1.0;

    std::vector<float> out;
    for (int i = 0; i < kMaxSlices; ++i) {
        const double at = i == 0 ? first : first + i * step; // an endless step still gives the first cut
        if (!(at < last))
            break;
        out.push_back(fractionOf(at, frames));
    }
    return out;
}

std::vector<float> pickTransients(const OnsetMap& onsets, int count, float spanStart, float spanEnd)
{
    if (count < 1 || onsets.frames <= 0 || onsets.onsetFrames.empty())
        return {};
    const float lo = std::clamp(spanStart, 0.0f, 1.0f);
    const float hi = std::max(std::min(spanEnd, 1.0f), lo);

    struct Candidate {
        float position;
        double strength;
        double nearest; // distance to the nearest pick, capped at the span width
        bool taken;
    };
    const double width = std::max(kMinSpanWidth, static_cast<double>(hi) - static_cast<double>(lo));
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < onsets.onsetFrames.size(); ++i) {
        const float p = fractionOf(onsets.onsetFrames[i], onsets.frames);
        if (!(lo <= p && p < hi))
            continue;
        // A strength that is missing or not a number cannot win over a real one.
        const float s = i < onsets.strengths.size() ? onsets.strengths[i] : 0.0f;
        candidates.push_back({p, std::isfinite(s) ? static_cast<double>(s) : 0.0, width, false});
    }
    if (candidates.empty())
        return {};
    const auto wanted
        = std::min({static_cast<std::size_t>(count), candidates.size(), static_cast<std::size_t>(kMaxSlices)});

    std::vector<float> out;
    out.reserve(wanted);
    auto take = [&](std::size_t k) {
        candidates[k].taken = true;
        out.push_back(candidates[k].position);
        for (auto& c : candidates) {
            const double d = std::abs(static_cast<double>(c.position) - static_cast<double>(candidates[k].position));
            c.nearest = std::min(c.nearest, d);
        }
    };

    std::size_t strongest = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k)
        if (candidates[k].strength > candidates[strongest].strength)
            strongest = k;
    take(strongest);

    while (out.size() < wanted) {
        std::size_t best = candidates.size();
        double bestScore = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (candidates[k].taken)
                continue;
            const double score = candidates[k].strength * std::sqrt(candidates[k].nearest / width);
            if (best == candidates.size() || score > bestScore) {
                best = k;
                bestScore = score;
            }
        }
        take(best);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int insertSliceMarker(std::vector<float>& markers, float position, float minGap)
{
    if (markers.size() >= static_cast<std::size_t>(kMaxSlices) || std::isnan(position))
        return -1;
    const float p = std::clamp(position, 0.0f, 1.0f);
    // A linear search keeps the rule "before the first marker not below it" even for a list
    // that came back from a project out of order.
    const auto at = std::find_if(markers.begin(), markers.end(), [p](float m) { return m >= p; });
    const double gap = static_cast<double>(minGap);
    if (at != markers.end() && static_cast<double>(*at) - static_cast<double>(p) < gap)
        return -1;
    if (at != markers.begin() && static_cast<double>(p) - static_cast<double>(*(at - 1)) < gap)
        return -1;
    const auto index = static_cast<int>(at - markers.begin());
    markers.insert(at, p);
    return index;
}

} // namespace jorv::library
