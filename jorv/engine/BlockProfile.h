// Where one block's time goes, stage by stage: the benchmarks attach one to an engine
// (Engine::profile) to find the causes of slow blocks, and the audio host to name a dropped
// block's slowest stage. Without one attached the block loop reads no clock. Audio thread
// only; nothing here allocates.
#pragma once

#include <array>
#include <cstdint>

namespace jorv {

struct BlockProfile {
    enum Stage : int {
        kSetup = 0, // hand-overs, launches and block-wide values
        kSynth, // synth players' sources
        kKit, // kit players' sources
        kSample, // loop, one-shot and slice players' voices, their stretchers included
        kDeck, // song decks
        kRack, // the effect racks of players and extra channels
        kStrip, // events, sequencers, inserts, meters and faders of players and extra channels
        kMix, // the ducker and the sums
        kReturns, // the delay and reverb returns
        kMaster, // the master chain, the audition and the final clamp
        kStages
    };

    // The stage's short name ("setup", "synth", ...); "" outside the table.
    static const char* name(int stage);

    // This block's time per stage in nanoseconds; cleared as each block begins.
    std::array<std::int64_t, kStages> nanos {};
};

inline const char* BlockProfile::name(int stage)
{
    static constexpr const char* kNames[kStages]
        = {"setup", "synth", "kit", "sample", "deck", "rack", "strip", "mix", "returns", "master"};
    return stage >= 0 && stage < kStages ? kNames[stage] : "";
}

} // namespace jorv
