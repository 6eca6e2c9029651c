// The pitch correctors that every effect rack shares.
//
// Correction is costly, so the engine owns four correctors for all 56 racks. Their control
// steps are spread over a control hop, a quarter apart, so their analyses share no block. A TUNE slot
// borrows one when it takes the TUNE kind (or on a later block when none was free) and
// gives it back when it takes another kind; a TUNE slot without one passes its audio dry.
// Claiming and releasing happen only on the audio thread inside the block loop, so the flags
// need no atomics; prepare, construction and destruction run while no block runs.
#pragma once

#include "jorv/fx/Tuner.h"

#include <array>
#include <memory>

namespace jorv::fx {

class TunePool {
public:
    static constexpr int kCorrectors = 4;

    TunePool();
    ~TunePool();
    TunePool(const TunePool&) = delete;
    TunePool& operator=(const TunePool&) = delete;

    // Creates the correctors the first time, prepares all four for two channels and frees
    // them all. Allocates: never while a block runs. The third argument is not used.
    void prepare(double sampleRate, int maxBlock, int);

    // The first free corrector (lowest index first), reset so that it carries no pitch history
    // from its previous borrower; null when all four are lent or before the first prepare.
    tune::Tuner* claim();

    // Takes back a corrector that claim() handed out; anything else is ignored.
    void release(tune::Tuner* tuner);

    std::array<std::unique_ptr<tune::Tuner>, kCorrectors> tuners;
    std::array<bool, kCorrectors> inUse {};
};

} // namespace jorv::fx
