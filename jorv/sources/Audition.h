// Sample preview outside every player.
//
// Stand-in: never sounds and is never busy.
#pragma once

#include <atomic>

namespace jorv {

struct Transport;

class Audition {
public:
    // While no block runs.
    void prepare(double rate) { sampleRate.store(rate > 0.0 ? rate : 48000.0, std::memory_order_relaxed); }
    // Adds the preview into left/right (never clears them); true when something sounded.
    bool render(const Transport& transport, float* left, float* right, int frames) { return false; }
    // A preview plays, is being prepared, or commands wait.
    bool isBusy() const { return false; }

    std::atomic<double> sampleRate {48000.0};
    std::atomic<double> tempo {124.0}; // the transport's tempo, stored by the engine every block
};

} // namespace jorv
