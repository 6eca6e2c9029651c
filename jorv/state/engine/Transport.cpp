#include "jorv/state/engine/Transport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

namespace {

// Frames and beats far beyond any session still convert without undefined behaviour.
constexpr double kInt64Limit = 9.0e18;

std::int64_t toInt64(double x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<std::int64_t>(std::clamp(x, -kInt64Limit, kInt64Limit));
}

// Rounds to the nearest integer, halves away from zero.
std::int64_t roundToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(x, -kInt64Limit, kInt64Limit)));
}

double framesPerBeatOf(double sampleRate, double bpm)
{
    return 60.0 * sampleRate / std::max(1.0, bpm);
}

// One consistent view of the map taken inside a read section.
struct MapView {
    const Transport& t;
    double sampleRate;
    int count;

    TempoSegment at(int i) const { return t.segments[static_cast<std::size_t>(i)].load(); }

    int indexForFrame(std::int64_t frame) const
    {
        for (int i = count - 1; i >= 1; --i)
            if (t.segments[static_cast<std::size_t>(i)].startFrame.load(std::memory_order_relaxed) <= frame)
                return i;
        return 0;
    }

    int indexForBeat(double beat) const
    {
        for (int i = count - 1; i >= 1; --i)
            if (t.segments[static_cast<std::size_t>(i)].startBeat.load(std::memory_order_relaxed) <= beat)
                return i;
        return 0;
    }

    double beatAt(std::int64_t frame) const
    {
        const TempoSegment s = at(indexForFrame(frame));
        return s.startBeat
            + (static_cast<double>(frame) - static_cast<double>(s.startFrame)) / framesPerBeatOf(sampleRate, s.bpm);
    }

    std::int64_t frameAtBeat(double beat) const
    {
        if (std::isnan(beat))
            return 0;
        const TempoSegment s = at(indexForBeat(beat));
        return roundToInt64(
            static_cast<double>(s.startFrame) + (beat - s.startBeat) * framesPerBeatOf(sampleRate, s.bpm));
    }

    std::int64_t barAt(std::int64_t frame) const { return toInt64(std::floor(beatAt(frame) / 4.0)); }

    std::int64_t frameAtBar(std::int64_t bar) const { return frameAtBeat(4.0 * static_cast<double>(bar)); }
};

// Runs `f` on a consistent view of the map, retrying while a write overlaps it. The block
// thread, the only writer, always succeeds at once.
template <typename F> auto readMap(const Transport& t, F&& f)
{
    for (;;) {
        const std::uint32_t before = t.mapVersion.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            const MapView view {t, t.sampleRate.load(std::memory_order_relaxed),
                std::clamp<int>(t.segmentCount.load(std::memory_order_relaxed), 1, Transport::kMaxSegments)};
            auto result = f(view);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (t.mapVersion.load(std::memory_order_relaxed) == before)
                return result;
        }
    }
}

double clampBpm(double bpm)
{
    return std::clamp(bpm, Transport::kMinBpm, Transport::kMaxBpm);
}

} // namespace

void Transport::beginMapWrite()
{
    const std::uint32_t v = mapVersion.load(std::memory_order_relaxed);
    mapVersion.store(v + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void Transport::endMapWrite()
{
    mapVersion.store(mapVersion.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void Transport::resetMap(double tempo)
{
    beginMapWrite();
    segments[0].store({0, 0.0, tempo});
    segmentCount.store(1, std::memory_order_relaxed);
    endMapWrite();
}

void Transport::prepare(double rate)
{
    const double r = (std::isfinite(rate) && rate > 0.0) ? rate : kDefaultSampleRate;
    beginMapWrite();
    sampleRate.store(r, std::memory_order_relaxed);
    // The tempo in force when the map was last reset, not the newest one.
    segments[0].store({0, 0.0, segments[0].bpm.load(std::memory_order_relaxed)});
    segmentCount.store(1, std::memory_order_relaxed);
    endMapWrite();
    position.store(0, std::memory_order_relaxed);
    playOrigin.store(0, std::memory_order_relaxed);
}

double Transport::bpm() const
{
    return readMap(*this, [](const MapView& m) { return m.at(m.count - 1).bpm; });
}

void Transport::setBpm(double tempo)
{
    if (std::isnan(tempo))
        return;
    pendingBpm.store(clampBpm(tempo), std::memory_order_relaxed);
}

void Transport::setPlaying(bool play)
{
    std::lock_guard<std::mutex> guard(playLock);
    if (!play) {
        // Stopping only clears the flag; the position stays where it was.
        playing.store(false, std::memory_order_release);
        return;
    }
    if (playing.load(std::memory_order_relaxed))
        return;
    // The request is counted before the flag is raised, so a block that sees the flag also
    // sees the start and carries out its rewinds before playing a single frame.
    startRequests.fetch_add(1, std::memory_order_release);
    playing.store(true, std::memory_order_release);
}

void Transport::beginBlock()
{
    const bool on = playing.load(std::memory_order_acquire);
    const std::uint32_t starts = startRequests.load(std::memory_order_acquire);
    if (starts != startsApplied) {
        startsApplied = starts;
        position.store(0, std::memory_order_relaxed);
        resetMap(bpm());
        playOrigin.store(0, std::memory_order_relaxed);
        playGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    blockPlaying.store(on, std::memory_order_relaxed);
    const double requested = pendingBpm.exchange(0.0, std::memory_order_acq_rel);
    if (requested > 0.0)
        applyBpm(requested);
}

void Transport::applyBpm(double tempo)
{
    if (std::isnan(tempo))
        return;
    const double x = clampBpm(tempo);
    const int count = std::clamp<int>(segmentCount.load(std::memory_order_relaxed), 1, kMaxSegments);
    const TempoSegment newest = segments[static_cast<std::size_t>(count - 1)].load();
    if (x == newest.bpm)
        return;
    const std::int64_t at = position.load(std::memory_order_relaxed);
    if (newest.startFrame == at) {
        // Several changes at one frame (as while stopped) never add segments.
        beginMapWrite();
        segments[static_cast<std::size_t>(count - 1)].bpm.store(x, std::memory_order_relaxed);
        endMapWrite();
        return;
    }
    const MapView view {*this, sampleRate.load(std::memory_order_relaxed), count};
    const double beat = view.beatAt(at);
    beginMapWrite();
    if (count < kMaxSegments) {
        segments[static_cast<std::size_t>(count)].store({at, beat, x});
        segmentCount.store(count + 1, std::memory_order_relaxed);
    } else {
        // Full: collapse to one segment; earlier frames extrapolate it backwards.
        segments[0].store({at, beat, x});
        segmentCount.store(1, std::memory_order_relaxed);
    }
    endMapWrite();
}

void Transport::advance(int frames)
{
    // A start that arrived during the block waits for the next beginBlock, and a stop that
    // arrived during it freezes the position at once.
    if (frames <= 0 || !blockPlaying.load(std::memory_order_relaxed) || !playing.load(std::memory_order_relaxed))
        return;
    position.fetch_add(frames, std::memory_order_relaxed);
}

void Transport::setPositionFromHost(std::int64_t frame)
{
    position.store(frame, std::memory_order_relaxed);
}

double Transport::beatAt(std::int64_t frame) const
{
    return readMap(*this, [frame](const MapView& m) { return m.beatAt(frame); });
}

std::int64_t Transport::barAt(std::int64_t frame) const
{
    return readMap(*this, [frame](const MapView& m) { return m.barAt(frame); });
}

std::int64_t Transport::frameAtBeat(double beat) const
{
    return readMap(*this, [beat](const MapView& m) { return m.frameAtBeat(beat); });
}

std::int64_t Transport::frameAtBar(std::int64_t bar) const
{
    return readMap(*this, [bar](const MapView& m) { return m.frameAtBar(bar); });
}

std::int64_t Transport::barAtOrAfter(std::int64_t frame) const
{
    return readMap(*this, [frame](const MapView& m) {
        const std::int64_t b = m.barAt(frame);
        return m.frameAtBar(b) < frame ? b + 1 : b;
    });
}

double Transport::framesPerBeat() const
{
    return readMap(*this, [](const MapView& m) { return framesPerBeatOf(m.sampleRate, m.at(m.count - 1).bpm); });
}

double Transport::framesPerBar() const
{
    return 4.0 * framesPerBeat();
}

int Transport::gridCrossings(std::int64_t start, int frames, GridEvent* out, int maxEvents) const
{
    if (frames <= 0 || out == nullptr || maxEvents <= 0)
        return 0;
    return readMap(*this, [&](const MapView& m) {
        const TempoSegment s = m.at(m.indexForFrame(start));
        const double fpb = framesPerBeatOf(m.sampleRate, s.bpm);
        const double b0 = s.startBeat + (static_cast<double>(start) - static_cast<double>(s.startFrame)) / fpb;
        const double end = static_cast<double>(start) + static_cast<double>(frames);
        double k = std::ceil(b0);
        int written = 0;
        // Beats far from zero lose integer precision in a double; the walk is bounded so a
        // step that no longer moves cannot spin.
        for (int guard = 0; written < maxEvents && guard < maxEvents + 16; ++guard, k += 1.0) {
            const std::int64_t frame = roundToInt64(static_cast<double>(s.startFrame) + (k - s.startBeat) * fpb);
            if (static_cast<double>(frame) >= end)
                break;
            if (frame < start)
                continue;
            const std::int64_t beat = toInt64(k);
            GridEvent& e = out[written++];
            e.frameOffset = static_cast<std::int32_t>(frame - start);
            e.beat = beat;
            e.bar = beat >> 2; // floor division by 4 in two's complement
            e.downbeat = (beat & 3) == 0;
        }
        return written;
    });
}

TempoSegment Transport::segment(int index) const
{
    return readMap(*this, [index](const MapView& m) { return m.at(std::clamp(index, 0, m.count - 1)); });
}

int Transport::copyTempoMap(TempoSegment* out, int maxSegments) const
{
    if (out == nullptr || maxSegments <= 0)
        return 0;
    return readMap(*this, [&](const MapView& m) {
        const int n = std::min(m.count, maxSegments);
        for (int i = 0; i < n; ++i)
            out[i] = m.at(i);
        return m.count;
    });
}

} // namespace jorv
