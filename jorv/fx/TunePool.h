// The pitch correctors the effect racks share.
//
// Stand-in: holds no correctors; a TUNE slot gets none.
#pragma once

namespace jorv::fx {

class TunePool {
public:
    // While no block runs, after every rack is prepared. The third argument is unused.
    void prepare(double sampleRate, int maxBlock, int) { }
};

} // namespace jorv::fx
