/*
 * Carries note starts from the straight sixteenth grid to a groove's timing and back, and settles
 * which library rows want a groove and which tempo they take. Locking and unlocking share one map,
 * moved(), which gives the shifted position of a step; a note between two steps keeps its
 * proportion between their shifted positions. Unlocking runs the same line backwards, so it needs
 * the groove and amount that the lock used. The tempo choice works on bar counts and does not
 * touch the notes.
 */
#include "jorv/groove/GrooveLock.h"

#include "jorv/state/engine/Pattern.h"
#include "jorv/groove/GrooveAnalysis.h"
#include "jorv/library/SampleTags.h"

#include <algorithm>
#include <cmath>

namespace jorv::groove {

namespace {

// An amount that is not finite counts as 0; std::clamp alone would let a NaN through into the note
// starts.
float amountOf(const LockOptions& options)
{
    return std::isfinite(options.amount) ? std::clamp(options.amount, 0.0f, 1.0f) : 0.0f;
}

// The moved position of step k.
double moved(const Groove& g, long long k, double a)
{
    // The mask wraps negative steps too: step -1 takes the offset of step 15.
    return static_cast<double>(k) + static_cast<double>(g.offset[static_cast<std::size_t>(k & 15)]) * a;
}

void sortByStart(std::vector<Note>& notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const Note& x, const Note& y) { return x.start < y.start; });
}

// Starts beyond this many beats are left where they are (no part is that long).
constexpr double kFarthest = 1e12;

} // namespace

void lockToGroove(std::vector<Note>& notes, const Groove& groove, const LockOptions& options)
{
    const double a = amountOf(options);
    for (Note& n : notes) {
        // Negated so that a NaN start is skipped as well; the limit also keeps the cast to long
        // long in range.
        if (!(std::abs(n.start) < kFarthest))
            continue;
        const double p = n.start * 4.0;
        // The tolerance puts a start that rounding left just below a step onto it: p =
        // 3.9999999999 gives k = 4, and the slightly negative f becomes 0.
        const auto k = static_cast<long long>(std::floor(p + 1e-9));
        const double f = std::max(p - static_cast<double>(k), 0.0);
        const double pk = moved(groove, k, a);
        // With offsets 0.2 on step 1 and 0 on step 2 at full amount, a start of 0.375 beats is p =
        // 1.5, so k = 1 and f = 0.5; it lands at 1.2 + 0.5 * 0.8 = 1.6 steps, or 0.4 beats.
        const double position = f < 1e-9 ? pk : pk + f * (moved(groove, k + 1, a) - pk);
        n.start = position / 4.0;
        if (options.useAccents)
            n.vel = std::clamp((groove.accent[static_cast<std::size_t>(k & 15)] * 0.4f + 0.6f) * n.vel, 0.0f, 1.0f);
    }
    sortByStart(notes);
}

void unlockFromGroove(std::vector<Note>& notes, const Groove& groove, const LockOptions& options)
{
    const double a = amountOf(options);
    for (Note& n : notes) {
        if (!(std::abs(n.start) < kFarthest))
            continue;
        const double p = n.start * 4.0;
        // Begins one step above p because an early step can lie before it: with offset -0.2, step
        // 3 sits at 2.8, so p = 2.9 belongs to step 3, not 2.
        auto k = static_cast<long long>(std::floor(p)) + 1;
        // Offsets held in their beats move a step by less than four steps.
        for (int guard = 0; guard < 64 && moved(groove, k, a) > p; ++guard)
            --k;
        const double pk = moved(groove, k, a);
        // Undoes the lock's interpolation: p = 1.6 between moved steps at 1.2 and 2 gives 1 + 0.4
        // / 0.8 = 1.5.
        const double position
            = p == pk ? static_cast<double>(k) : static_cast<double>(k) + (p - pk) / (moved(groove, k + 1, a) - pk);
        n.start = position / 4.0;
    }
    sortByStart(notes);
}

Groove grooveFromSwing(int swing)
{
    Groove g;
    g.swing8 = 50.0;
    g.swing16 = swing < 50 ? 50.0 : std::min(swing, 75);
    // An eighth is two steps long, so each percent above 50 is a fiftieth of a step: 66 gives
    // 0.32, and the top value 75 gives 0.5.
    const auto late = static_cast<float>((g.swing16 - 50.0) / 50.0);
    for (std::size_t s = 1; s < 16; s += 2)
        g.offset[s] = late;
    holdInBeats(g.offset);
    return g;
}

} // namespace jorv::groove

namespace jorv::library {

namespace {

// Gives 0 for NaN and for values too large for long long, where llround has no dependable result;
// the bar tests below then fail on n >= 1.
long long roundHalfAway(double x)
{
    return std::abs(x) < 9.0e18 ? std::llround(x) : 0;
}

} // namespace

bool wantsGroove(const SampleTags& row)
{
    return row.kind.known() && *row.kind.value == Kind::Loop && row.instrument.known() && *row.instrument.value >= 0
        && *row.instrument.value < 10;
}

std::optional<int> heardTempo(const SampleTags& row, const std::optional<groove::Groove>& groove)
{
    // A tempo that itself came from audio does not count as stated, so without a trusted groove
    // such a row gets no tempo here.
    const bool states = row.bpm.known() && *row.bpm.value > 0 && row.bpm.source != Source::Audio;
    if (states) {
        const auto s = static_cast<double>(*row.bpm.value);
        if (groove && groove->bpm > 0.0 && groove->seconds > 0.0 && std::isfinite(groove->bpm)
            && std::isfinite(groove->seconds)) {
            // A bar of four beats lasts 240 / bpm seconds. For 7.5 seconds stated at 120 this
            // gives 3.75 bars, outside the 1 percent allowed; measured at 128 it gives exactly 4,
            // so 128 is taken.
            const double x = groove->seconds * s / 240.0;
            const double n = static_cast<double>(roundHalfAway(x));
            if (n >= 1.0 && std::abs(x - n) / n <= 0.01)
                return *row.bpm.value;
            // Both limits are 3 percent of their ratio. This must come before the measured bar
            // test, since a tempo twice the stated one could fill whole bars too.
            if (std::abs(groove->bpm / s - 2.0) <= 0.06 || std::abs(groove->bpm / s - 0.5) <= 0.015)
                return *row.bpm.value;
            const double y = groove->seconds * groove->bpm / 240.0;
            const double m = static_cast<double>(roundHalfAway(y));
            if (m >= 1.0 && std::abs(y - m) / m <= 0.01 && groove->bpm < 1e6)
                return static_cast<int>(roundHalfAway(groove->bpm));
        }
        return *row.bpm.value;
    }
    if (groove && groove->bpm > 0.0 && groove->bpm < 1e6 && groove->bpmConfidence >= 0.7 && groove->confidence >= 0.8)
        return static_cast<int>(roundHalfAway(groove->bpm));
    return std::nullopt;
}

} // namespace jorv::library
