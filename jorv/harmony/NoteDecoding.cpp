/*
 * Feeds a signal to a model in overlapping windows, joins the useful middle rows of each answer
 * into one set of planes, and decodes those planes into timed notes. The decoder makes two passes
 * over a working copy of the note plane: onset peaks claim cells first, then the strongest
 * remaining cells grow into notes. Claimed cells are set to zero, so the order of the passes and
 * of the cells within them shapes the result.
 */
#include "jorv/dsp/Resample.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/MonoSample.h"
#include "jorv/harmony/NoteModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace jorv::harmony {

// A default move would copy `frames` and leave the source counting rows it no longer has. The
// vectors are cleared too, because the standard leaves a moved-from vector's contents unspecified.
Posteriorgram::Posteriorgram(Posteriorgram&& other) noexcept
    : frames(std::exchange(other.frames, 0))
    , note(std::move(other.note))
    , onset(std::move(other.onset))
    , contour(std::move(other.contour))
{
    other.note.clear();
    other.onset.clear();
    other.contour.clear();
}

Posteriorgram& Posteriorgram::operator=(Posteriorgram&& other) noexcept
{
    // Without this test, moving an object onto itself would erase its own planes.
    if (this != &other) {
        frames = std::exchange(other.frames, 0);
        note = std::move(other.note);
        onset = std::move(other.onset);
        contour = std::move(other.contour);
        other.note.clear();
        other.onset.clear();
        other.contour.clear();
    }
    return *this;
}

namespace detail {

namespace {

// 43,844 - 36,164 = 7,680 samples, which is 30 frames of 256.
constexpr std::size_t kWindowHop = 36164; // a window less the 30 frames two windows share
// 15 frames of 256 samples, so row 15 of the first window, the first one kept, lines up with the
// start of the signal.
constexpr std::size_t kLeadIn = 3840; // half the overlap, as zeros before the signal
// Rows 15 to 156 are 142 of the 172, leaving out 15 at each end, where the model sees little
// context on one side.
constexpr int kFirstKeptRow = 15;
constexpr int kLastKeptRow = 156;
constexpr double kFramesPerSample = 0.0039002267573696146; // 86 / 22,050
constexpr int kMaxQuiet = 11; // frames in a row below the frame threshold that end a note

} // namespace

bool runWindowed(const float* samples, std::size_t count,
    const std::function<bool(const float* window, float* note, float* onset, float* contour)>& runWindow,
    Posteriorgram& out, const std::atomic<bool>& cancel)
{
    out = Posteriorgram {};
    if (samples == nullptr)
        count = 0;
    std::vector<float> window(kWindowSamples, 0.0f);
    std::vector<float> note(kWindowFrames * kNoteColumns, 0.0f);
    std::vector<float> onset(kWindowFrames * kNoteColumns, 0.0f);
    std::vector<float> contour(kWindowFrames * kContourColumns, 0.0f);

    const double budgetD = std::floor(static_cast<double>(count) * kFramesPerSample);
    // Converting a double beyond the int range is undefined, so the limit is applied before the
    // cast.
    const int budget = budgetD >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                       : static_cast<int>(budgetD);
    // Only a reservation hint: the cap bounds the memory asked for up front, and longer results
    // still grow as rows are added.
    const std::size_t reserveRows = static_cast<std::size_t>(std::min(budget, 1 << 24));
    out.note.reserve(reserveRows * kNoteColumns);
    out.onset.reserve(reserveRows * kNoteColumns);
    out.contour.reserve(reserveRows * kContourColumns);

    // `s` counts from the start of the leading zeros, hence the added lead-in in the limit. An
    // empty signal still runs one window of zeros, but its budget of 0 keeps no rows.
    for (std::size_t s = 0; s < count + kLeadIn; s += kWindowHop) {
        if (cancel.load(std::memory_order_relaxed)) {
            out = Posteriorgram {};
            return false;
        }
        // Window sample i reads signal sample s + i − 3,840 where that lies in the signal.
        std::fill(window.begin(), window.end(), 0.0f);
        const std::size_t first = s < kLeadIn ? kLeadIn - s : 0; // first window index inside
        // Adding before subtracting keeps the unsigned result from wrapping: s = 0 gives first =
        // 3,840 and signal sample 0, while s = 36,164 gives first = 0 and signal sample 32,324.
        const std::size_t signalStart = s + first - kLeadIn;
        if (signalStart < count && first < window.size()) {
            const std::size_t n = std::min(window.size() - first, count - signalStart);
            std::memcpy(window.data() + first, samples + signalStart, n * sizeof(float));
        }
        if (!runWindow(window.data(), note.data(), onset.data(), contour.data())) {
            out = Posteriorgram {};
            return false;
        }
        // The budget trims rows that belong to the zeros after the signal. For 30,000 samples it
        // is 117, so the single window gives 117 of its 142 rows.
        for (int row = kFirstKeptRow; row <= kLastKeptRow && out.frames < budget; ++row) {
            out.note.insert(out.note.end(), note.begin() + row * kNoteColumns, note.begin() + (row + 1) * kNoteColumns);
            out.onset.insert(
                out.onset.end(), onset.begin() + row * kNoteColumns, onset.begin() + (row + 1) * kNoteColumns);
            out.contour.insert(out.contour.end(), contour.begin() + row * kContourColumns,
                contour.begin() + (row + 1) * kContourColumns);
            ++out.frames;
        }
    }
    return true;
}

std::vector<float> monoAt22050(const SampleData& sample)
{
    return monoAt(sample, kModelRate);
}

std::vector<NoteEvent> notesFromPosteriorgram(
    const Posteriorgram& pg, float onsetThreshold, float frameThreshold, int minFrames)
{
    const int frames = pg.frames;
    constexpr int K = kNoteColumns;
    // An onset peak needs a frame on either side, so two frames or fewer hold no notes. The size
    // checks protect the flat indexing below.
    if (frames <= 2 || pg.note.size() < static_cast<std::size_t>(frames) * K
        || pg.onset.size() < static_cast<std::size_t>(frames) * K)
        return {};
    const std::size_t cells = static_cast<std::size_t>(frames) * K;
    auto at = [](int t, int k) { return static_cast<std::size_t>(t) * K + static_cast<std::size_t>(k); };
    const double onsetThr = onsetThreshold;
    const double frameThr = frameThreshold;

    // Frame differences: how much the note plane rose over the last one or two frames.
    std::vector<double> diff(cells, 0.0);
    double dMax = 0.0, oMax = 0.0;
    for (int t = 2; t < frames; ++t)
        for (int k = 0; k < K; ++k) {
            const double n = pg.note[at(t, k)];
            // The smaller of the two rises counts, so a recovery from a one-frame dip scores low:
            // 0.5, 0.1, 0.5 gives min(0.4, 0.0) = 0. The first two frames keep 0.
            const double d = std::min(n - pg.note[at(t - 1, k)], n - pg.note[at(t - 2, k)]);
            diff[at(t, k)] = std::max(d, 0.0);
            dMax = std::max(dMax, diff[at(t, k)]);
        }
    for (std::size_t i = 0; i < cells; ++i)
        oMax = std::max(oMax, static_cast<double>(pg.onset[i]));

    // Inferred onsets: the onset plane, raised by scaled note rises.
    std::vector<double> inferred(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const double o = pg.onset[i];
        // Scaling makes the largest rise equal the largest onset: with dMax 0.4 and oMax 0.8, a
        // rise of 0.3 counts as 0.6. A plane that never rises skips the division by zero.
        inferred[i] = dMax > 0.0 ? std::max(o, diff[i] * oMax / dMax) : std::max(o, 0.0);
    }

    struct Record {
        int start, end, column;
        float loudness;
    };
    std::vector<Record> records;
    auto loudness = [&](int start, int end, int k) {
        float sum = 0.0f;
        for (int t = start; t < end; ++t)
            sum += pg.note[at(t, k)];
        return sum / static_cast<float>(end - start);
    };

    // Cells are claimed in this copy, while `loudness` reads the untouched plane, so clearing
    // never lowers a note's velocity.
    std::vector<double> remaining(pg.note.begin(), pg.note.begin() + static_cast<std::ptrdiff_t>(cells));
    auto clear = [&](int t, int k) {
        // The columns a semitone to each side go too, so energy spilling into them does not become
        // notes of its own.
        for (int c = std::max(k - 1, 0); c <= std::min(k + 1, K - 1); ++c)
            remaining[at(t, c)] = 0.0;
    };

    // Onset-led notes, from the last frame to the first, the highest column first.
    for (int t = frames - 2; t >= 1; --t)
        for (int k = K - 1; k >= 0; --k) {
            const double o = inferred[at(t, k)];
            // Both comparisons with the neighbours are strict, so a flat top of equal values
            // starts no note.
            if (!(o > inferred[at(t - 1, k)] && o > inferred[at(t + 1, k)] && o >= onsetThr))
                continue;
            int i = t + 1, quiet = 0;
            while (i < frames - 1 && quiet < kMaxQuiet) {
                quiet = remaining[at(i, k)] < frameThr ? quiet + 1 : 0;
                ++i;
            }
            // Takes the trailing quiet frames back off. An onset at 10 that is loud through 19 and
            // quiet from 20 to 30 stops with i = 31, so end = 31 - 11 = 20, exclusive.
            const int end = i - quiet;
            // A note that is too short leaves its cells uncleared, so the leftover pass can still
            // use them.
            if (end - t <= minFrames)
                continue;
            // Because time runs backwards, an earlier onset in this column later reads these zeros
            // as quiet and does not sound through this note.
            for (int f = t; f < end; ++f)
                clear(f, k);
            records.push_back({t, end, k, loudness(t, end, k)});
        }

    // Leftover energy, the strongest cell first (the lower flat index among equals).
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < cells; ++i)
        if (remaining[i] > frameThr)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return remaining[a] != remaining[b] ? remaining[a] > remaining[b] : a < b;
    });
    // Taken after the sort and before any clearing. Cells only ever change to zero, so a
    // difference from this copy marks a cell an earlier note has claimed, even if the threshold is
    // negative.
    const std::vector<double> before = remaining;
    for (const std::size_t cell : order) {
        if (!(remaining[cell] > frameThr) || remaining[cell] != before[cell])
            continue;
        const int m = static_cast<int>(cell / K), k = static_cast<int>(cell % K);
        remaining[cell] = 0.0;
        int i = m + 1, quiet = 0;
        while (i < frames - 1 && quiet < kMaxQuiet) {
            // The cell must be read before `clear` zeroes it, or every frame would count as quiet.
            quiet = remaining[at(i, k)] < frameThr ? quiet + 1 : 0;
            clear(i, k);
            ++i;
        }
        const int end = i - 1 - quiet;
        i = m - 1;
        quiet = 0;
        while (i > 0 && quiet < kMaxQuiet) {
            quiet = remaining[at(i, k)] < frameThr ? quiet + 1 : 0;
            clear(i, k);
            --i;
        }
        // `i` has stepped one past the last frame read. Loud back to 41 and quiet from 40 to 30
        // leaves i = 29, so start = 29 + 1 + 11 = 41.
        const int start = i + 1 + quiet;
        // The second test keeps `loudness` from dividing by zero when `minFrames` is negative.
        if (end - start > minFrames && end > start)
            records.push_back({start, end, k, loudness(start, end, k)});
    }

    // Frame times: 256 samples a frame, less the share of a window the model's frames
    // overrun it by, once per 172 frames.
    auto time = [](int f) { return f * 0.011609977324263039 - std::floor(f / 172.0) * 0.010326077097505668; };
    std::vector<NoteEvent> events;
    events.reserve(records.size());
    for (const Record& r : records) {
        NoteEvent e;
        e.start = time(r.start);
        // Subtracting converted times carries the correction into the length: frames 170 to 180
        // cross 172, so they last 0.1161 - 0.0103 = 0.1058 seconds.
        e.length = time(r.end) - e.start;
        e.pitch = r.column + kLowestNote;
        e.velocity = r.loudness;
        events.push_back(e);
    }
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return events;
}

} // namespace detail

} // namespace jorv::harmony
