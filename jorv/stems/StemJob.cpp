/*
 * Separates a whole sample by running overlapping model segments, one per step, and blending their
 * weighted estimates into three stems. The constructor fixes rates, plan and normalisation; step
 * then picks a segment, and runSegment builds its input, calls the model function, blends the
 * result and counts down the chunks it covers. A chunk is divided by its weights only once every
 * segment covering it has been blended, and handed to the set after that. Plan, blending and final
 * flags count in model-rate frames, while the wanted positions and published chunks count in the
 * set's frames; publish converts between them when the rates differ.
 */
#include "jorv/stems/StemJob.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace jorv::stems::detail {

namespace {

// Blend weight of segment position k: a triangle rising from 1/171,990 to 1 and back.
inline float blendWeight(int k)
{
    // Counting from k + 1 keeps every weight above zero, so a frame reached by a single segment
    // still has a divisor in finishChunk. At k = 171,989 the rise reaches 171,990/171,990 = 1, and
    // the last position falls back to 1/171,990.
    return k < kJobHalf ? static_cast<float>(k + 1) / static_cast<float>(kJobHalf)
                        : static_cast<float>(kJobSegment - k) / static_cast<float>(kJobHalf);
}

// Sources kept in the set (drums, bass, vocals); "other" is what the mix leaves.
constexpr int kKept[3] = {kSourceDrums, kSourceBass, kSourceVocals};

} // namespace

// Segment i starts at i hops and chunk c spans one hop, so both share one count, the frames
// divided by the hop and rounded up. covers lists the chunks a segment adds to, and coverCount
// says how many segments a chunk must wait for. Zero or negative frames give an empty plan.
Plan Plan::make(int frames, bool loop)
{
    Plan p;
    p.frames = std::max(0, frames);
    p.loop = loop;
    const std::int64_t n = p.frames;
    p.chunks = static_cast<int>((n + kJobHop - 1) / kJobHop);
    p.covers.resize(static_cast<std::size_t>(p.chunks));
    p.coverCount.assign(static_cast<std::size_t>(p.chunks), 0);
    for (int i = 0; i < p.chunks; ++i) {
        const std::int64_t s = static_cast<std::int64_t>(i) * kJobHop;
        const std::int64_t len = std::min<std::int64_t>(n - s, kJobSegment);
        std::vector<std::uint8_t> touched(static_cast<std::size_t>(p.chunks), 0);
        // A looped sample no longer than a segment is repeated until the segment is full, so each
        // segment reaches every chunk.
        if (loop && n <= kJobSegment) {
            std::fill(touched.begin(), touched.end(), 1);
        } else {
            for (std::int64_t c = i; c <= (s + len - 1) / kJobHop; ++c)
                touched[static_cast<std::size_t>(c)] = 1;
            // A looped segment that runs past the end continues from frame 0, so it also touches
            // the chunks under its wrapped part.
            if (loop && len < kJobSegment)
                for (std::int64_t c = 0; c <= (kJobSegment - len - 1) / kJobHop; ++c)
                    touched[static_cast<std::size_t>(c)] = 1;
        }
        for (int c = 0; c < p.chunks; ++c)
            if (touched[static_cast<std::size_t>(c)] != 0) {
                // List and count grow together, so the countdown in runSegment reaches zero
                // exactly when the last covering segment is in.
                p.covers[static_cast<std::size_t>(i)].push_back(c);
                ++p.coverCount[static_cast<std::size_t>(c)];
            }
    }
    return p;
}

Job::Job(std::shared_ptr<StemSet> set)
    : set_(std::move(set))
{
    StemSet& s = *set_;
    const SampleAudio& audio = s.sourceAudio();
    // A rate that is not a positive finite number is taken as the model's own, as the set's
    // chunking does.
    const double rate = audio.sampleRate;
    rate_ = std::isfinite(rate) && rate > 0.0 ? rate : kModelRate;
    native_ = std::abs(rate_ - kModelRate) < 1e-6;
    if (!native_) {
        toModel_ = dsp::RateConverter(rate_, kModelRate);
        fromModel_ = dsp::RateConverter(kModelRate, rate_);
    }
    sourceFrames_ = s.frames;
    left_ = audio.left;
    // A missing right channel, or one of another length, is replaced by the left, so both pointers
    // can be read over the same range.
    right_ = audio.right != nullptr && audio.rightFrames == audio.leftFrames ? audio.right : audio.left;

    const double modelFrames
        = native_ ? static_cast<double>(sourceFrames_) : std::floor(kModelRate / rate_ * sourceFrames_);
    // The cap leaves room to add a whole segment to a frame index without overflowing int.
    plan_ = Plan::make(static_cast<int>(std::min(modelFrames, static_cast<double>(INT_MAX - kJobSegment))), s.loop);

    // Mono sum of the sample; samples that are not finite count as silence.
    double sum = 0.0;
    for (int k = 0; k < sourceFrames_; ++k) {
        const double m = 0.5 * (static_cast<double>(left_[k]) + static_cast<double>(right_[k]));
        sum += std::isfinite(m) ? m : 0.0;
    }
    mean_ = sourceFrames_ > 0 ? sum / sourceFrames_ : 0.0;
    double sq = 0.0;
    for (int k = 0; k < sourceFrames_; ++k) {
        const double m = 0.5 * (static_cast<double>(left_[k]) + static_cast<double>(right_[k]));
        const double d = (std::isfinite(m) ? m : 0.0) - mean_;
        sq += d * d;
    }
    std_ = sourceFrames_ > 1 ? std::sqrt(sq / (sourceFrames_ - 1)) : 0.0;

    s.cacheBase();

    const auto n = static_cast<std::size_t>(plan_.frames);
    if (native_) {
        // At the model's rate the set's own buffers serve as accumulators: until finishChunk they
        // hold weighted sums, not audio. The order, left and right of drums, bass and vocals, is
        // what blend's index 2j + c relies on.
        stems_ = {s.drumsL.get(), s.drumsR.get(), s.bassL.get(), s.bassR.get(), s.vocalsL.get(), s.vocalsR.get()};
        for (float* p : stems_)
            std::fill(p, p + n, 0.0f);
    } else {
        // stems_ points into this block, so own_ must not be resized afterwards.
        own_.assign(6 * n, 0.0f);
        for (std::size_t c = 0; c < 6; ++c)
            stems_[c] = own_.data() + c * n;
    }
    weightSum_.assign(n, 0.0f);
    const auto chunks = static_cast<std::size_t>(plan_.chunks);
    ran_.assign(chunks, 0);
    final_.assign(chunks, 0);
    // Sized by the set's chunks, whereas ran_ and final_ are sized by the plan's; the two counts
    // can differ when the rates do.
    published_.assign(static_cast<std::size_t>(std::max(0, s.chunks)), 0);
    remaining_ = plan_.coverCount;

    // Without a deviation to divide by, or without chunks, the job completes here with zeroed
    // stems. done() is then true at once, so step never reaches input_ and output_, which stay
    // empty.
    if (std_ < 1e-12 || plan_.chunks == 0) {
        const auto frames = static_cast<std::size_t>(sourceFrames_);
        for (float* p :
            {s.drumsL.get(), s.drumsR.get(), s.bassL.get(), s.bassR.get(), s.vocalsL.get(), s.vocalsR.get()})
            std::fill(p, p + frames, 0.0f);
        std::fill(ran_.begin(), ran_.end(), 1);
        std::fill(final_.begin(), final_.end(), 1);
        cursor_ = plan_.chunks;
        for (int c = 0; c < s.chunks; ++c) {
            published_[static_cast<std::size_t>(c)] = 1;
            s.cacheSpan(c);
            s.markReady(c);
        }
        return;
    }
    input_.assign(kSegmentFloats, 0.0f);
    output_.assign(kOutputFloats, 0.0f);
}

bool Job::done() const
{
    // An empty published_ counts as all published, so a job without chunks is done from the start.
    return cursor_ == plan_.chunks && std::all_of(published_.begin(), published_.end(), [](auto b) { return b != 0; });
}

void Job::buildChunk(int segment)
{
    const int n = plan_.frames;
    const int s = segment * kJobHop;
    const int len = std::min(n - s, kJobSegment);
    // Copies model frames [from, to) of both channels to segment position `at`.
    const auto copy = [this](int from, int to, int at) {
        if (to <= from)
            return;
        for (int c = 0; c < 2; ++c) {
            const float* src = c == 0 ? left_ : right_;
            float* dst = input_.data() + static_cast<std::size_t>(c) * kSegmentFrames + at;
            if (native_)
                std::copy(src + from, src + to, dst);
            else
                toModel_.convert(src, static_cast<std::size_t>(sourceFrames_), static_cast<std::size_t>(from),
                    static_cast<std::size_t>(to), dst, plan_.loop);
        }
    };
    if (plan_.loop) {
        copy(s, s + len, 0);
        int at = len;
        // The sample repeats until the segment is full. With 100,000 frames, segment 0 takes
        // 100,000 three times and then 43,980.
        while (at < kJobSegment) {
            const int take = std::min(n, kJobSegment - at);
            copy(0, take, at);
            at += take;
        }
    } else {
        std::fill(input_.begin(), input_.end(), 0.0f);
        // A short segment is centred: earlier frames fill the front where they exist, and zeros
        // fill the rest. With 100,000 frames in all, start is −121,990 and the audio lands at
        // position 121,990, the offset blend reads from.
        const int start = s - (kJobSegment - len) / 2;
        const int from = std::max(0, start);
        const int to = std::min(n, start + kJobSegment);
        copy(from, to, from - start);
    }
    const auto mean = static_cast<float>(mean_);
    const auto sd = static_cast<float>(std_);
    // No epsilon is needed, since the constructor ends the job when the deviation is below 1e-12.
    // Zero padding is normalised along with the audio, so it stands for silence at the sample's
    // own level.
    for (float& v : input_) {
        const float x = (v - mean) / sd;
        v = std::isfinite(x) ? x : 0.0f;
    }
}

// Takes a position in source frames and returns the next segment it needs, with `any` telling
// whether one is still to run. A negative position asks for nothing, and one past the end counts
// as the last chunk. The plan must have at least one chunk.
int Job::segmentFor(std::int64_t position, bool& any) const
{
    any = false;
    if (position < 0)
        return 0;
    if (!native_)
        position = static_cast<std::int64_t>(static_cast<double>(position) * kModelRate / rate_);
    const int chunks = plan_.chunks;
    const auto chunk = static_cast<int>(std::min<std::int64_t>(chunks - 1, position / kJobHop));
    // The chunk under the position needs the segment before it and its own.
    const int before = plan_.loop ? (chunk - 1 + chunks) % chunks : std::max(1, chunk) - 1;
    any = true;
    if (ran_[static_cast<std::size_t>(before)] == 0)
        return before;
    if (ran_[static_cast<std::size_t>(chunk)] == 0)
        return chunk;
    any = false;
    return chunk;
}

// Runs at most one segment per call, so new wanted positions take effect between segments. True
// means only that nothing failed; done() tells whether work is left. After a failure the segment
// stays unrun and can be picked again.
bool Job::step(const RunSegment& run)
{
    if (done())
        return true;
    const int chunks = plan_.chunks;
    if (cursor_ < chunks) {
        for (std::size_t slot = 0; slot < kWantSlots; ++slot) {
            // Relaxed order is enough because the position only chooses which segment comes first;
            // a stale value still leads to a valid one.
            const int position = set_->want[slot].load(std::memory_order_relaxed);
            bool any = false;
            const int segment = segmentFor(position, any);
            if (any) {
                bool ok = true;
                runSegment(segment, run, ok);
                return ok;
            }
        }
        // Nothing wanted is missing: go on from the first position onwards.
        const int first = std::max(0, set_->want[0].load(std::memory_order_relaxed));
        const std::int64_t position = native_ ? first : static_cast<std::int64_t>(first * kModelRate / rate_);
        const auto p0 = static_cast<int>(std::min<std::int64_t>(chunks - 1, position / kJobHop));
        const int q = plan_.loop ? (p0 - 1 + chunks) % chunks : std::max(1, p0) - 1;
        // With 5 chunks, no loop and the position in chunk 3, q is 2 and the order tried is 2, 3,
        // 4, 0, 1.
        for (int i = 0; i < chunks; ++i) {
            const int segment = (q + i) % chunks;
            if (ran_[static_cast<std::size_t>(segment)] == 0) {
                bool ok = true;
                runSegment(segment, run, ok);
                return ok;
            }
        }
    }
    publish();
    return true;
}

void Job::runSegment(int segment, const RunSegment& run, bool& ok)
{
    buildChunk(segment);
    // A failed run returns before blend, so the sums, weights and counters stay as they were and a
    // retry does not add the segment twice.
    if (!run(segment, input_.data(), output_.data())) {
        ok = false;
        return;
    }
    blend(segment);
    ran_[static_cast<std::size_t>(segment)] = 1;
    ++cursor_;
    for (const int c : plan_.covers[static_cast<std::size_t>(segment)])
        if (--remaining_[static_cast<std::size_t>(c)] == 0)
            finishChunk(c);
    publish();
}

void Job::blend(int segment)
{
    const int n = plan_.frames;
    const int s = segment * kJobHop;
    const auto out = [this](int source, int channel) {
        return output_.data() + (static_cast<std::size_t>(2 * source + channel)) * kSegmentFrames;
    };
    if (plan_.loop) {
        // Several positions can fall on one frame. With 100,000 frames, frame 0 gets positions 0,
        // 100,000, 200,000 and 300,000 from segment 0, and a weight sum of 287,962/171,990, about
        // 1.67.
        int f = s % n;
        for (int k = 0; k < kJobSegment; ++k) {
            const float w = blendWeight(k);
            weightSum_[static_cast<std::size_t>(f)] += w;
            for (int j = 0; j < 3; ++j)
                for (int c = 0; c < 2; ++c)
                    stems_[static_cast<std::size_t>(2 * j + c)][f] += out(kKept[j], c)[k] * w;
            if (++f == n)
                f = 0;
        }
        return;
    }
    const int e = std::min(n - s, kJobSegment);
    if (e <= 0)
        return;
    // The same centring offset as in buildChunk, so o[0] is the estimate for frame s. The weight,
    // however, counts from frame s and not from the start of the padded input.
    const int r = (kJobSegment - e) / 2;
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 2; ++c) {
            const float* o = out(kKept[j], c) + r;
            float* dst = stems_[static_cast<std::size_t>(2 * j + c)] + s;
            for (int k = 0; k < e; ++k)
                dst[k] += o[k] * blendWeight(k);
        }
    float* ws = weightSum_.data() + s;
    for (int k = 0; k < e; ++k)
        ws[k] += blendWeight(k);
}

void Job::finishChunk(int chunk)
{
    const int a = chunk * kJobHop;
    const int b = std::min(plan_.frames, a + kJobHop);
    const auto sd = static_cast<float>(std_);
    const auto mean = static_cast<float>(mean_);
    for (float* p : stems_)
        for (int f = a; f < b; ++f) {
            const float v = p[f] / weightSum_[static_cast<std::size_t>(f)] * sd + mean;
            p[f] = std::isfinite(v) ? v : 0.0f;
        }
    final_[static_cast<std::size_t>(chunk)] = 1;
}

// Tells whether all model frames from first to last, both included, are finished. Without a loop
// the range is cut to the sample, and one wholly outside counts as final.
bool Job::modelRangeFinal(std::int64_t first, std::int64_t last) const
{
    const std::int64_t n = plan_.frames;
    const auto finalFrom = [this](std::int64_t c0, std::int64_t c1) {
        for (std::int64_t c = c0; c <= c1; ++c)
            if (final_[static_cast<std::size_t>(c)] == 0)
                return false;
        return true;
    };
    if (n == 0)
        return true;
    if (!plan_.loop) {
        const std::int64_t a = std::max<std::int64_t>(0, first);
        const std::int64_t b = std::min<std::int64_t>(n - 1, last);
        return a > b || finalFrom(a / kJobHop, b / kJobHop);
    }
    if (last - first + 1 >= n)
        return finalFrom(0, plan_.chunks - 1);
    // Adding n makes negative remainders positive: with n = 100, the range −3 to 5 becomes 97 to
    // 5, and b < a shows that it crosses the loop point and needs two checks.
    const std::int64_t a = ((first % n) + n) % n;
    const std::int64_t b = ((last % n) + n) % n;
    if (b < a)
        return finalFrom(a / kJobHop, plan_.chunks - 1) && finalFrom(0, b / kJobHop);
    return finalFrom(a / kJobHop, b / kJobHop);
}

// The stems of the chunk must be complete before this call, and markReady comes last, after
// cacheSpan.
void Job::publishChunk(int chunk)
{
    published_[static_cast<std::size_t>(chunk)] = 1;
    set_->cacheSpan(chunk);
    set_->markReady(chunk);
}

void Job::publish()
{
    StemSet& s = *set_;
    if (native_) {
        for (int c = 0; c < s.chunks && c < plan_.chunks; ++c)
            if (published_[static_cast<std::size_t>(c)] == 0 && final_[static_cast<std::size_t>(c)] != 0)
                publishChunk(c);
        return;
    }
    const double reach = fromModel_.reach();
    const double r = rate_ / kModelRate;
    float* dst[6] = {s.drumsL.get(), s.drumsR.get(), s.bassL.get(), s.bassR.get(), s.vocalsL.get(), s.vocalsR.get()};
    for (int i = 0; i < s.chunks; ++i) {
        if (published_[static_cast<std::size_t>(i)] != 0)
            continue;
        const std::int64_t a = static_cast<std::int64_t>(i) * s.chunkFrames;
        const std::int64_t b = std::min<std::int64_t>(s.frames, a + s.chunkFrames);
        // The converter reads up to `reach` model frames on either side, and those must be final
        // too, or raw weighted sums would leak into the result. The extra frame allows for
        // rounding. At twice the model's rate, with a reach of 16, source frames 1,000 to 1,999
        // need model frames 483 to 1,017.
        const auto lo = static_cast<std::int64_t>(std::floor(static_cast<double>(a) / r - reach)) - 1;
        const auto hi = static_cast<std::int64_t>(std::ceil(static_cast<double>(b - 1) / r + reach)) + 1;
        if (!modelRangeFinal(lo, hi))
            continue;
        for (std::size_t c = 0; c < 6; ++c)
            fromModel_.convert(stems_[c], static_cast<std::size_t>(plan_.frames), static_cast<std::size_t>(a),
                static_cast<std::size_t>(b), dst[c] + a, plan_.loop);
        publishChunk(i);
    }
}

} // namespace jorv::stems::detail
