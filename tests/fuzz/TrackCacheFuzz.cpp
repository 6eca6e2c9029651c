// The track cache's own documents on any bytes (a user grid file or an index a crash, a hand
// edit or another program damaged): the readers return; an accepted user grid holds only
// numbers in the ranges the decks can convert (tempo 1-999, downbeat and CUE point within
// 1e7, cue bars within a million), writes back to a text that reads back the same, and
// survives a migration onto grids far and near without overflowing; every index entry read
// has a path, a finite length in range and a key of the cache's own form or none, and the
// index written from it reads back to the same text.
#include "tests/fuzz/FuzzCheck.h"
#include "ui/tracks/TrackCache.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace tracks = jorv::ui::tracks;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto grid = tracks::decodeUser(text)) {
        require(!grid->bpm || (*grid->bpm >= tracks::kMinBpm && *grid->bpm <= tracks::kMaxBpm), "tempo in range");
        require(
            !grid->firstDownbeatSec || std::abs(*grid->firstDownbeatSec) <= tracks::kMaxSeconds, "downbeat in range");
        require(!grid->cueBeat || std::abs(*grid->cueBeat) <= tracks::kMaxBeats, "CUE point in range");
        for (std::size_t i = 0; i < 8; ++i) {
            require(grid->cues[i] == tracks::kUnsetCue || (grid->cues[i] >= -1 && grid->cues[i] <= tracks::kMaxCueBar),
                "cue bars in range");
            require(grid->cueLoops[i] >= 0.0 && grid->cueLoops[i] <= tracks::kMaxLoopBars, "cue loops in range");
        }
        jorv::fuzz::requireWritesBack(*grid, tracks::decodeUser, tracks::encodeUser, "a written grid reads back");
        for (const double downbeat : {0.0, -9.9e6, 9.9e6}) {
            auto migrated = *grid;
            migrated.numbering = 1;
            tracks::migrateUser(migrated, downbeat, 999.0, tracks::OldGrid {-1e7, 1.0}, 1000000);
            require(migrated.numbering == 2, "migrated once");
            require(!migrated.cueBeat || std::isfinite(*migrated.cueBeat), "a migrated CUE point is a number");
        }
    }

    std::map<std::string, tracks::IndexEntry> index;
    tracks::readIndexText(text, index);
    for (const auto& [path, e] : index) {
        require(!path.empty() && path == e.path, "an entry has its path");
        require(std::isfinite(e.seconds) && e.seconds >= 0.0 && e.seconds <= tracks::kMaxSeconds, "a length in range");
        require(e.key.empty() || tracks::isKey(e.key), "a key of the cache's form");
    }
    const std::string written = tracks::indexText(index);
    std::map<std::string, tracks::IndexEntry> again;
    tracks::readIndexText(written, again);
    require(tracks::indexText(again) == written, "a written index reads back");
    return 0;
}
