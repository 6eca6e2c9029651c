// A song analysis record with a grid, a key, bars, parts and cues, for the tests of its text
// and the fuzz target's seed.
#pragma once

#include "jorv/track/TrackAnalysis.h"

#include <cstddef>

namespace jorv::track::test {

inline TrackAnalysis sampleRecord()
{
    TrackAnalysis a;
    a.seconds = 200.5;
    a.sampleRate = 44100;
    a.bpm = 128;
    a.bpmFitted = 127.9981;
    a.bpmSnapped = true;
    a.firstDownbeatSec = -0.25;
    a.musicStartSec = 0.125;
    a.firstBar = -1;
    a.phraseBar = 4;
    a.tempoConfidence = 0.75;
    a.octaveMargin = -0.1;
    a.downbeatConfidence = 0.5;
    a.key = {9, true, 0.25f};
    for (int i = 0; i < 3; ++i) {
        BarReading b;
        b.startSec = -0.25 + i * 1.875;
        b.bassDb = -10.5f - i;
        b.midDb = -20.25f;
        b.highDb = -30;
        b.lufs = -14.5f;
        b.onsetRate = 8;
        b.lowRate = 4;
        b.highRate = 16;
        b.chroma[static_cast<std::size_t>(i)] = 0.5f;
        b.chroma[7] = 0.5f;
        a.bars.push_back(b);
    }
    a.parts = {{0, 2, 0, 1.0f, true}, {2, 1, 1, 0.5f, false}};
    a.cues = {{0, -0.25, 2, 0, -1, 1.0f}, {2, 3.5, 1, 1, -1, 0.5f}};
    return a;
}

} // namespace jorv::track::test
