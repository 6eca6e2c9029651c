// What a share publishes, decided before anything is rendered: the rows or columns of the
// scene grid that can be shared, the sections of one of them in play order, which dry clip
// and MIDI part each player brings to each section (a clip that sounds the same in several
// sections is listed once), the package's file names, and the local limits with the sentences
// that explain a broken one. Plain values and pure functions, callable from any thread.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "jorv/render/SongSections.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::share {

inline constexpr int kPlayers = SessionData::kPlayerSlots;

// The local limits of one share.
inline constexpr std::uint64_t kMaxTotalBytes = 62914560; // 60 MiB
inline constexpr std::uint64_t kMaxFileBytes = 52428800; // 50 MiB
inline constexpr int kMaxLoops = 64;
inline constexpr int kMaxFiles = 200;
inline constexpr int kMaxSections = 256;

enum class What : int {
    SONG = 0, // a row's song plan, step by step
    ROW = 1, // every saved, non-fill cell of a row, left to right
    COLUMN = 2, // one column, down the non-fill rows
};

// One audio loop file of the package.
struct Clip {
    int player = 0; // 0-23
    int index = 0; // among its player's clips, from 0
    int section = 0; // first section that plays it
    std::uint64_t digest = 0; // dry-clip digest (with the ring-out mix)
    std::string file; // "p<player>-c<index>.wav"
    double frames = 0.0; // at 48000 Hz; the render overwrites it
    double bars = 0.0; // the render overwrites it
    int tailOf = -1; // section whose notes ring on into this clip, or -1
};

// One MIDI file of the package.
struct Midi {
    int player = 0;
    int section = 0;
    std::string file; // "p<player>-s<section>.mid"
    int notes = 0;
};

struct Plan {
    std::vector<render::SongSection> sections;
    std::vector<std::array<int, kPlayers>> clipOf; // per section, each player's clip or -1
    std::vector<Clip> clips;
    std::vector<Midi> midi;
    std::vector<int> players; // players with at least one clip, ascending
    bool oneTempo = true;
    double bpm = 0.0;
    double otherBpm = 0.0;
    std::array<float, kPlayers> gain = filledGains();
    std::vector<std::string> missing; // sample paths not found, once per section played

    static constexpr std::array<float, kPlayers> filledGains()
    {
        std::array<float, kPlayers> g {};
        for (auto& x : g)
            x = 1.0f;
        return g;
    }
};

// What the limits are checked against; byte counts are estimates made from the plan.
struct Totals {
    int sections = 0;
    int players = 0;
    int loops = 0;
    int midis = 0;
    int files = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t largestBytes = 0;
};

// The song facts the manifest needs besides the plan.
struct Meta {
    std::string title;
    std::string artist;
    std::string key; // keyWords of the session, or empty
    std::array<std::string, kPlayers> colours; // "#rrggbb", or empty
};

// The sample player `player` plays in section `section`, or null.
using SampleLookup = std::function<const SampleData*(int section, int player)>;

// The rows (SONG, ROW) or columns (COLUMN) that can be shared, ascending.
std::vector<int> targets(const SceneGrid& grid, What what);

// The sections of one target (a row for SONG and ROW, a column for COLUMN); `bpm` is the
// running tempo a song plan starts from.
std::vector<render::SongSection> sections(const SceneGrid& grid, What what, int index, double bpm);

// The plan of the sections (moved in). `lookup` may be empty.
Plan makePlan(std::vector<render::SongSection> sections, const SampleLookup& lookup);

// One offline pass of the player at 48000 Hz: (frames, bars), or (0, 0).
std::pair<double, double> passOf(const SessionData& session, int player, const SampleData* sample);

// The plan's counts and estimated sizes.
Totals totalsOf(const Plan& plan);

// The first limit the plan breaks, as a sentence; empty when none is.
std::string blocker(const Plan& plan, const Totals& totals);

// The plan's form in one line: "INTRO 8 → DROP 16 bars"; empty without sections.
std::string formWords(const Plan& plan);

// The session's key in words, such as "F# dorian".
std::string keyWords(const SessionData& session);

// Control bytes and runs of white space become one space, the ends are trimmed, and the text
// is cut after `maxChars` UTF-8 characters without splitting one.
std::string cleanText(std::string_view text, std::size_t maxChars);

// Whether a name has the form of a package file: p<1-2 digits>-<c|s><1-3 digits>.<wav|mid>.
bool legalFileName(std::string_view name);

// `x` with `digits` decimals, trailing zeros and a bare point removed; 0 when not finite.
std::string number(double x, int digits);

// The section's name cleaned to 32 characters, or "PART " and its column from 1.
std::string sectionName(const render::SongSection& section);

// The player's display name for the manifest and the MIDI track ("BASS", "DRUM KIT", ...).
std::string playerName(const SessionData::Player& player);

// The manifest of a rendered plan: a fixed layout, ending with a line break.
std::string manifestJson(const Plan& plan, const Meta& meta);

} // namespace jorv::share
