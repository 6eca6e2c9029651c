// The whole-song deck of a loop player.
//
// Stand-in: a deck that never holds a song. Songs handed to it go straight back through
// the retire ring, commands and events are taken and ignored, so a player never stays in
// the deck case and nothing waits in its rings.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace jorv {
struct PlayerState;
struct Transport;
} // namespace jorv

namespace jorv::track {

struct DeckLoad;

class TrackDeck {
public:
    TrackDeck();
    ~TrackDeck();
    TrackDeck(const TrackDeck&) = delete;
    TrackDeck& operator=(const TrackDeck&) = delete;

    // Rate 0 or less: 48000; block limit at least 1. While no block runs.
    void prepare(double rate, int maxBlock);
    // The engine's counter of deck starts allowed in the current block.
    void setStartCounter(std::int32_t* counter) { startCounter = counter; }

    // Zeroes and renders min(frames, block limit) frames; with `main` the deck also takes
    // the player's events.
    void process(PlayerState& state, const Transport& transport, float* left, float* right, int frames, bool main);
    void handOver() { }
    bool isSounding() const { return false; }
    bool busy(const PlayerState& state) const;
    bool hasSong() const { return false; }
    // Output frames by which the deck's sound lags the transport.
    std::int32_t latencyFrames() const { return 0; }

    // Blocks in which the deck had to play silence because its song could not supply frames.
    std::int64_t droppedBlocks() const { return dropped.load(std::memory_order_relaxed); }

    double sampleRate = 48000.0;
    std::int32_t blockLimit = 512;
    std::int32_t* startCounter = nullptr;
    std::atomic<std::int64_t> dropped {0};

private:
    std::unique_ptr<DeckLoad> parkedLoad; // a spent load waiting for room in the retire ring
};

} // namespace jorv::track
