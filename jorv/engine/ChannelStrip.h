// The per-channel tone stack of the strip: the channel EQ and the drive that follows it.
#pragma once

#include "jorv/dsp/EqStack.h"

#include <cmath>

namespace jorv {

struct ToneStack {
    dsp::EqStack eq;
    float drive = 0.0f; // amount 0-1 in force
    float driveGain = 1.0f; // 1 + 9 x amount
    float makeup = 1.0f / std::tanh(1.0f); // 1 / tanh(driveGain)

    // Coefficients last handed to the EQ, so an unchanged setting costs no update.
    dsp::EqParams lastParams {};
    float lastRate = 0.0f;
    bool haveParams = false;

    // Clears the filter state; a glide of the EQ ends at its goal and its next change applies
    // at once.
    void reset() { eq.reset(); }

    // Updates the EQ unless it already runs these values at this rate; a change of the bell or
    // the shelves glides over the next `glideFrames` frames.
    void setEq(const dsp::EqParams& p, float rate, int glideFrames)
    {
        if (haveParams && rate == lastRate && sameParams(p, lastParams))
            return;
        eq.update(p, rate, glideFrames);
        lastParams = p;
        lastRate = rate;
        haveParams = true;
    }

private:
    static bool sameParams(const dsp::EqParams& a, const dsp::EqParams& b)
    {
        return a.hpFreq == b.hpFreq && a.hpRes == b.hpRes && a.lpFreq == b.lpFreq && a.lpRes == b.lpRes
            && a.midFreq == b.midFreq && a.midGainDb == b.midGainDb && a.lowGainDb == b.lowGainDb
            && a.highGainDb == b.highGainDb;
    }
};

} // namespace jorv
