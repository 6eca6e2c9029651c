// The channel EQ's user settings: eight smoothed targets that the user interface writes and
// the block loop advances once per block.
#pragma once

#include "jorv/dsp/Param.h"

namespace jorv::dsp {

struct EqParams {
    float hpFreq = 20.0f;
    float hpRes = 0.0f;
    float lpFreq = 20000.0f;
    float lpRes = 0.0f;
    float midFreq = 1000.0f;
    float midGainDb = 0.0f;
    float lowGainDb = 0.0f;
    float highGainDb = 0.0f;
};

struct EqControls {
    Param<float> hpFreq {20.0f};
    Param<float> hpRes {0.0f};
    Param<float> lpFreq {20000.0f};
    Param<float> lpRes {0.0f};
    Param<float> midFreq {1000.0f};
    Param<float> midGainDb {0.0f};
    Param<float> lowGainDb {0.0f};
    Param<float> highGainDb {0.0f};

    // Advances all eight by the block-rate rule; nothing moves for n <= 0.
    void beginBlock(int n)
    {
        for (Param<float>* p : {&hpFreq, &hpRes, &lpFreq, &lpRes, &midFreq, &midGainDb, &lowGainDb, &highGainDb})
            p->advance(n);
    }

    // The smoothed values, as the EQ stack takes them.
    EqParams smoothedParams() const
    {
        return {hpFreq.smoothed, hpRes.smoothed, lpFreq.smoothed, lpRes.smoothed, midFreq.smoothed, midGainDb.smoothed,
            lowGainDb.smoothed, highGainDb.smoothed};
    }
};

} // namespace jorv::dsp
