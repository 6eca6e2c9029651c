// The track cache: for every song file the program has looked at, what the analysis pass
// learned about it and what the user set on it, kept in the support folder's "Tracks"
// folder so that a song is analysed once and its grid and hot cues survive restarts, moves
// and renames.
//
// A song is known by a content key taken from its bytes (`keyOf`), not by its path. The
// index "index.tsv" maps each path to its key, length, size and modification time, so an
// unchanged file is recognised without reading it. Per-song files are named by the key:
//   KEY.json       the song's analysis ("jorv-track", written by jorv::track::encodeTrack)
//   KEY.user.json  the user's grid and cues ("jorv-track-user", one line, below)
//   KEY.grid.json  the song analysed again on the user's own grid ("jorv-track")
//
// Every document is outside data (a crash, a hand edit or another program may have made
// it): readers clamp what they take to ranges the decks can work with, and a key that is
// not of the form the cache makes names no file at all.
//
// Thread-safe: the mutex guards the index and its dirty flag; per-song files are replaced
// whole through a sibling, so a reader sees the old or the new document.
#pragma once

#include "jorv/track/TrackAnalysis.h"

#include <juce_core/juce_core.h>

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace jorv::ui {

namespace tracks {

// One line of the index.
struct IndexEntry {
    std::string path; // full path, UTF-8; the index's key
    std::uint64_t size = 0; // bytes when last seen
    std::int64_t modified = 0; // milliseconds since 1970 when last seen
    double seconds = 0.0; // the song's length; 0 when it was unreadable as audio
    std::string key; // the content key; empty when not computed

    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

inline constexpr std::int32_t kUnsetCue = INT_MIN;
// Limits a document's numbers are held to when read, so that every later conversion of a
// bar, beat or second to an integer stays in range.
inline constexpr double kMinBpm = 1.0;
inline constexpr double kMaxBpm = 999.0;
inline constexpr double kMaxSeconds = 1.0e7; // downbeats, +-
inline constexpr double kMaxBeats = 1.0e7; // CUE points, +-
inline constexpr std::int32_t kMaxCueBar = 1000000;
inline constexpr double kMaxLoopBars = 32.0;

// The user's grid and cues for one song (the "jorv-track-user" document).
struct UserGrid {
    std::int32_t playAs = 0; // 0 none, 1 as a track, 2 as a sample
    std::optional<double> bpm; // > 0
    std::optional<double> firstDownbeatSec;
    std::array<std::int32_t, 8> cues {kUnsetCue, kUnsetCue, kUnsetCue, kUnsetCue, kUnsetCue, kUnsetCue, kUnsetCue,
        kUnsetCue}; // bar of hot cue 1-8; kUnsetCue unset, -1 from a negative number in a document
    std::array<double, 8> cueLoops {}; // loop bars of each cue, 0 none, at most 32
    std::optional<double> cueBeat; // the CUE button's point, beats from the first downbeat
    double cueLoopBars = 0.0; // its loop in bars, 0 none, at most 32
    std::int32_t numbering = 2; // 2 current; 1 or less: an older numbering still to migrate

    bool anyCue() const;
    // No word, tempo, downbeat, cue or CUE point (loops and numbering do not count).
    bool empty() const;

    friend bool operator==(const UserGrid&, const UserGrid&) = default;
};

// The grid of an analysis document written before cue numbering changed.
struct OldGrid {
    double firstDownbeatSec = 0.0;
    double bpm = 0.0;
};

// "<16 lowercase hex digits>-<size>".
std::string keyText(std::uint64_t hash, std::uint64_t size);
// Whether `key` has the form keyText gives: only such keys name per-song files.
bool isKey(std::string_view key);

std::optional<UserGrid> decodeUser(std::string_view text);
std::string encodeUser(const UserGrid& grid);
// Renumbers the cues of a grid of the older numbering onto the analysis's grid, in place.
void migrateUser(
    UserGrid& grid, double analysisFirstDownbeatSec, double analysisBpm, std::optional<OldGrid> old, int phraseBar);

// Whether a stored regrid analysis fits the grid `bpm`, `firstDownbeatSec`: the same tempo and
// a downbeat a whole number of bars away.
bool regridFits(const jorv::track::TrackAnalysis& regrid, double bpm, double firstDownbeatSec);
// The analysis moved onto a user grid: tempo and downbeat replaced, bars and hot cues re-timed.
jorv::track::TrackAnalysis retimed(jorv::track::TrackAnalysis analysis, const UserGrid& grid);

// The index's text and its reading, apart from the file.
std::string indexText(const std::map<std::string, IndexEntry>& index);
void readIndexText(std::string_view text, std::map<std::string, IndexEntry>& into);

// The file's modification time in milliseconds from stat(): whole seconds x 1000 plus the
// nanoseconds / 1,000,000; 0 when it cannot be read.
std::int64_t modifiedMs(const juce::File& file);

} // namespace tracks

class TrackCache {
public:
    explicit TrackCache(juce::File folder);
    TrackCache(const TrackCache&) = delete;
    TrackCache& operator=(const TrackCache&) = delete;

    const juce::File& folder() const { return folder_; }

    void loadIndex();
    static std::string keyOf(const juce::File& file);

    juce::File analysisFile(const std::string& key) const;
    juce::File userFile(const std::string& key) const;
    juce::File regridFile(const std::string& key) const;

    std::optional<jorv::track::TrackAnalysis> analysis(const std::string& key) const;
    // hasKey: whether the stored text holds a "key" member, decoded or not.
    std::optional<jorv::track::TrackAnalysis> analysis(const std::string& key, bool& hasKey) const;
    bool storeAnalysis(const std::string& key, const jorv::track::TrackAnalysis& analysis);
    tracks::UserGrid user(const std::string& key);
    bool storeUser(const std::string& key, const tracks::UserGrid& grid);
    std::optional<jorv::track::TrackAnalysis> regrid(const std::string& key) const;
    bool storeRegrid(const std::string& key, const jorv::track::TrackAnalysis& analysis);
    // The analysis the decks play: the stored one merged with the user's grid and the regrid.
    std::optional<jorv::track::TrackAnalysis> effective(const std::string& key);

    std::optional<tracks::IndexEntry> lookup(const std::string& path, std::uint64_t size, std::int64_t modified) const;
    std::optional<tracks::IndexEntry> lookupAny(const std::string& path) const;
    void remember(const tracks::IndexEntry& entry);
    bool saveIndex();
    int indexSize() const;

private:
    juce::File folder_;
    mutable std::mutex mutex_;
    std::map<std::string, tracks::IndexEntry> index_;
    bool dirty_ = false;
};

} // namespace jorv::ui
