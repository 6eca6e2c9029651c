// The user interface's side of stems: for each player, the stem sets it may play.
//
// It asks the stem worker for sets, refuses new ones when the sets players hold would pass
// the memory budget, hands sets to a player's audio side through its stem-set ring and
// releases what the audio side gives back through its retire ring, letting the worker
// cancel separations nobody needs any more. Message thread only.
#pragma once

#include "jorv/stems/StemWorker.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace jorv {
struct PlayerState;
struct SampleData;
} // namespace jorv

namespace jorv::stems {

// A quarter of the machine's physical memory: the audio host's budget for held stem sets.
std::size_t quarterOfPhysicalMemory();

class StemRouter {
public:
    struct Player {
        std::vector<std::shared_ptr<const StemSet>> held; // oldest first; at most two after a hold
        std::vector<std::shared_ptr<const StemSet>> pending; // waiting for room in the ring
        PlayerState* state = nullptr; // the state last given for this slot
        bool memoryFull = false; // the last attempt was refused for memory
    };

    StemRouter(StemWorker& worker, std::size_t budget);

    std::size_t budget() const { return budget_; }
    // The worker's phase: 0 idle, 1 while its model is made or before its first good run, 2 after.
    int workerPhase() const { return worker_.phase(); }
    // The slot's flag; false for a slot not made yet. A negative index means slot 0.
    bool memoryFull(int index) const;
    // The newest set the slot holds, or empty.
    std::shared_ptr<const StemSet> heldFor(int index) const;

    // Records the player's stem choice and gets stems (a mask and a sample) or lets go of
    // the sets of other samples.
    void choose(int index, PlayerState& state, std::shared_ptr<const SampleData> sample, int mask, bool loop);
    // Gets the sample's stems for the player (shared with any player holding them already).
    void prefetch(int index, PlayerState& state, std::shared_ptr<const SampleData> sample, bool loop);
    // Gets the sample's stems ahead of need, separated only when no player is waiting.
    void preload(int index, PlayerState& state, std::shared_ptr<const SampleData> sample);
    // Lets go of everything the slot holds.
    void unload(int index);
    // Releases what the player's audio side handed back and refills its ring.
    void drain(PlayerState& state);

private:
    Player& slot(int index, PlayerState* state);
    const Player* findSlot(int index) const;
    void hold(Player& p, const std::shared_ptr<const StemSet>& set);
    void handOver(Player& p, std::shared_ptr<const StemSet> set);
    void flush(Player& p);
    void release(std::shared_ptr<const StemSet> set);
    void get(int index, PlayerState& state, std::shared_ptr<const SampleData> sample, bool loop, bool ahead);

    StemWorker& worker_;
    std::size_t budget_ = 0;
    std::vector<Player> players_;
};

} // namespace jorv::stems
