/*
 * Lends long-lived correctors by flag: prepare builds them and ends all loans, claim sets a flag
 * and release clears it, so lending creates no objects.
 */
#include "jorv/fx/TunePool.h"

namespace jorv::fx {

TunePool::TunePool() = default;

TunePool::~TunePool()
{
    for (int i = kCorrectors - 1; i >= 0; --i)
        tuners[static_cast<std::size_t>(i)].reset();
}

void TunePool::prepare(double sampleRate, int maxBlock, int)
{
    for (std::size_t i = 0; i < tuners.size(); ++i) {
        auto& t = tuners[i];
        if (t == nullptr)
            t = std::make_unique<tune::Tuner>();
        // Corrector i steps i quarters of a hop early, so that four racks' analyses never
        // pile onto one block.
        t->stepPhase = static_cast<double>(i) / static_cast<double>(kCorrectors);
        // Needs stepPhase already set, since its reset derives the first countdown from it: at 48
        // kHz the hop is 128, so corrector 1 first steps after 96 frames.
        t->prepare(sampleRate, maxBlock, 2);
    }
    inUse.fill(false);
}

tune::Tuner* TunePool::claim()
{
    for (std::size_t i = 0; i < tuners.size(); ++i) {
        if (tuners[i] != nullptr && !inUse[i]) {
            inUse[i] = true;
            // The reset keeps params, so the last borrower's settings hold until setParams.
            tuners[i]->reset();
            return tuners[i].get();
        }
    }
    return nullptr;
}

void TunePool::release(tune::Tuner* tuner)
{
    if (tuner == nullptr)
        return;
    // Matching is by address alone, so release once per claim: a repeat after the corrector is
    // lent again would end the new loan.
    for (std::size_t i = 0; i < tuners.size(); ++i)
        if (tuners[i].get() == tuner)
            inUse[i] = false;
}

} // namespace jorv::fx
