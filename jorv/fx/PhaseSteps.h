// An LFO phase stepped over many frames at once, to the very bits that frame-by-frame steps
//
//   p += increment;  if (p >= 1) p -= 1;
//
// give it. Inside one binade [2^e, 2^(e+1)) every double is a whole multiple of the binade's
// unit u = 2^(e-52), so p + increment rounds to p + d, where d is the increment rounded to a
// whole number of units, the same d for every p of the binade. Only an increment that lies
// exactly halfway between two multiples of u would round by p's parity instead; that and
// the steps that leave a binade (or wrap) go one by one. Every sum the shortcut forms,
// p + m d with p + m d still inside the binade, is a multiple of u below 2^(e+1) and so is
// exact: no rounding at all.
#pragma once

#include <bit>
#include <cstdint>

namespace jorv::fx {

// One frame's step of a phase in cycles.
inline double stepPhaseOnce(double p, double increment)
{
    p += increment;
    if (p >= 1.0)
        p -= 1.0;
    return p;
}

// The binade [low, top) of a phase and the step d that an increment makes inside it, where
// the shortcut holds: a p far above the smallest doubles and below 1, an increment below
// `low` and not halfway between two units.
struct PhaseBinade {
    double low = 0.0;
    double top = 0.0; // empty until found
    double d = 0.0;

    bool find(double p, double increment)
    {
        constexpr std::uint64_t kExponent = 0x7FF0000000000000ull;
        if (!(p >= 0x1p-60 && p < 1.0 && increment > 0.0))
            return false;
        const double l = std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) & kExponent);
        // The increment in units (exact: a power-of-two scale of a normal number far from the
        // ends of the range) and its part below one unit.
        const double units = increment / (l * 0x1p-52);
        if (!(increment < l) || units - static_cast<double>(static_cast<std::int64_t>(units)) == 0.5)
            return false;
        low = l;
        top = 2.0 * l;
        d = (l + increment) - l; // exact: both lie in [low, top]
        return true;
    }

    // p + frames d where that stays inside the binade (exact, as above), else a negative number.
    double ahead(double p, int frames) const
    {
        if (p >= low && p < top) {
            const double to = p + static_cast<double>(frames) * d;
            if (to < top)
                return to;
        }
        return -1.0;
    }
};

// `frames` steps of stepPhaseOnce, bit for bit, for any p and increment (where the shortcut
// does not apply the steps are taken one by one).
inline double stepPhase(double p, double increment, int frames)
{
    PhaseBinade b;
    while (frames > 0) {
        if (b.find(p, increment)) {
            if (b.d == 0.0)
                return p; // every step rounds back to p
            auto m = static_cast<std::int64_t>((b.top - p) / b.d);
            if (m > frames)
                m = frames;
            while (m > 0 && p + static_cast<double>(m) * b.d >= b.top)
                --m;
            p += static_cast<double>(m) * b.d;
            frames -= static_cast<int>(m);
            if (frames == 0)
                break;
        }
        // The step that leaves the binade or wraps, or one the shortcut cannot take.
        p = stepPhaseOnce(p, increment);
        --frames;
    }
    return p;
}

// stepPhase for one increment over many short runs (a block's pieces): the binade found last
// is kept, so that a run inside it costs a multiply and an add.
struct PhaseStepper {
    double increment;
    PhaseBinade binade;

    explicit PhaseStepper(double inc)
        : increment(inc)
    {
    }

    double step(double p, int frames)
    {
        const double to = binade.ahead(p, frames);
        if (to >= 0.0)
            return to;
        if (!binade.find(p, increment))
            binade = PhaseBinade {};
        return stepPhase(p, increment, frames);
    }
};

} // namespace jorv::fx
