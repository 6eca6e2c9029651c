// What the strips, deck rows and edit window show of a player's separated stems: the words
// of a stem mask, the peak readers of the chosen stems and of the others, which chunks of the
// stems are separated while the separation runs, and the stem pickers' status. Message thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv {
struct PlayerState;
struct SampleData;
} // namespace jorv

namespace jorv::stems {
class StemRouter;
}

namespace jorv::ui {

struct StemStatus;

namespace stemwords {
// "ALL" for 0 and 15; else the stems' words in order joined by "+": "DRUMS+VOCALS".
std::string words(int mask);
} // namespace stemwords

namespace stemface {

// (first frame, end frame, columns, mins, maxs, ready flags) → columns from separated stems.
using PeakReader = std::function<int(int, int, int, float*, float*, unsigned char*)>;

// The reader of the chosen stems, with its key (ready chunks low, mask high), the set's
// address and the reader of the other stems in `rest`; all empty unless the player's mask is
// neither 0 nor 15, memory was not refused and the router holds an unfailed set made from
// exactly the sample the player holds.
PeakReader peaksFor(stems::StemRouter* router, int player, const PlayerState& state,
    const std::shared_ptr<const SampleData>& sample, std::uint64_t& key, const void*& identity, PeakReader& rest);

// One flag per chunk, true where separated, while the held set is neither complete nor
// failed; empty otherwise. `chunkFrames` gets the chunk length (0 when empty).
std::vector<bool> spansToShow(stems::StemRouter* router, int player, const PlayerState& state, int& chunkFrames);

// What the router and the player say of the player's stems: nothing is available without a
// router or a player; the chunks and failure are the held set's, when one is held.
StemStatus statusOf(stems::StemRouter* router, int player, const PlayerState* state);

} // namespace stemface
} // namespace jorv::ui
