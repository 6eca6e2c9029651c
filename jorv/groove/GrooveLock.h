// How the rest of the program uses a measured groove: written parts locked to its step
// timing (and back), a plain groove from a swing percentage, which library rows get a
// groove measured, and which tempo a row takes once its groove is known.
#pragma once

#include "jorv/groove/Groove.h"

#include <optional>
#include <vector>

namespace jorv {
struct Note;
}

namespace jorv::library {
struct SampleTags;
}

namespace jorv::groove {

struct LockOptions {
    float amount = 1.0f; // how far notes move towards the groove's timing, used within 0 … 1
    bool useAccents = false; // also scale velocities by the groove's accents
};

// Moves note starts (in beats) onto the groove's step timing, between steps in proportion,
// then sorts the notes by start (stable).
void lockToGroove(std::vector<Note>& notes, const Groove& groove, const LockOptions& options);
// Moves note starts back onto the straight grid; velocities are left alone.
void unlockFromGroove(std::vector<Note>& notes, const Groove& groove, const LockOptions& options);

// Straight eighths with the second sixteenth of each eighth at `swing` percent of it
// (50 … 75; below 50 is straight).
Groove grooveFromSwing(int swing);

} // namespace jorv::groove

namespace jorv::library {

// A loop whose instrument is one of the ten drum instruments.
bool wantsGroove(const SampleTags& row);

// The row's tempo once its groove is known: a stated tempo that fills whole bars wins; a
// measured one replaces it only when it fills whole bars and the stated one does not (and
// is no double or half of it); without a stated tempo a trusted measurement is taken.
std::optional<int> heardTempo(const SampleTags& row, const std::optional<groove::Groove>& groove);

} // namespace jorv::library
