// The pattern sequencer of one player.
//
// Stand-in: it plays no notes. Patterns handed to it are taken and the replaced ones go back
// through the retire ring, so nothing piles up in the player's rings; its position reset and
// readouts behave as they will with the real sequencer.
#pragma once

#include <cstdint>
#include <memory>

namespace jorv {

struct Pattern;
struct PlayerState;
struct Transport;

// Each player's start beat while it plays, NaN otherwise.
struct PhaseOrigins {
    const double* beats = nullptr;
    std::int32_t count = 0;
};

class Sequencer {
public:
    struct Hit {
        std::int32_t offset = 0;
        std::int32_t note = 0;
        float velocity = 1.0f;
    };
    struct EndHit {
        std::int32_t offset = 0;
        std::int32_t note = 0;
    };

    using PatternPtr = std::shared_ptr<const Pattern>;

    // Lets go of p: into an empty parking place, else into the retire ring; false when
    // both are taken (the caller keeps p).
    static bool retire(PlayerState& state, PatternPtr&& p, PatternPtr& parked);

    void syncPattern(PlayerState& state);
    void takeFollowNow(PlayerState& state) { }
    // Pushes parked patterns into the retire ring while it has room.
    void flushRetired(PlayerState& state);
    bool hasWork() const { return false; }
    int notesStartingIn(const Transport& transport, const PlayerState& state, std::int64_t blockStart, int n, Hit* hits,
        int capacity, int latency, PhaseOrigins origins);
    int noteEndsIn(const Transport& transport, const PlayerState& state, std::int64_t blockStart, int n, EndHit* ends,
        int capacity)
    {
        return 0;
    }
    void resetPosition();
    // Held notes that started before `beat` (player beats) and end after it end there; the
    // engine's retune calls it at the retune's bar. The stand-in holds no notes.
    void cutHeld(double beat) { }

    PatternPtr pattern;
    PatternPtr patternParked;
    double beatReadout = -1.0;
    double barReadout = -1.0;
    double lastScanned = -1e18;
    bool started = false;
    std::int32_t heldCount = 0;
};

} // namespace jorv
