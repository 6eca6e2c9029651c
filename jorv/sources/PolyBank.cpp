#include "jorv/sources/PolyBank.h"

#include "jorv/engine/SampleData.h"

namespace jorv {

void PolyBank::setBaseRate(double rate)
{
    if (rate > 0.0 && rate != baseRate)
        baseRate = rate;
}

void PolyBank::retire(PolyVoice& voice)
{
    if (retiredCount >= kRetired) {
        voice.retirePending = true;
        return;
    }
    retired[static_cast<std::size_t>(retiredCount++)] = std::move(voice.sample);
    voice.retirePending = false;
}

} // namespace jorv
