// A whole song planned from the chat model's song answer: the sections asked for, each with
// its name, bars, energy, playing strips, per-strip intents, own progression and fill; the
// anchor section written first; the strips that play the fills; and the play order. Every
// field of a sheet is in range whatever the answer held. Also the velocity scale of a
// section's energy and the scene row's song plan made from a sheet.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SongPlan.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/library/SongForm.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jorv::library {

// Most bytes of one strip's intent in a section; longer ones are cut at a character boundary.
inline constexpr std::size_t kMaxIntentBytes = 200;
// Most chords of a section's own progression.
inline constexpr std::size_t kMaxSectionChords = 8;
// Most strips that play the fills.
inline constexpr int kMaxFillBand = 5;

// What the request asks for, indexed by SectionType.
struct SongAsk {
    std::array<bool, kSectionTypeCount> types {}; // the section types asked for
    std::array<std::int32_t, kSectionTypeCount> energy {}; // pinned energy 1-5; 0 when not pinned

    // A request that asks for no type is a loop, not a song.
    bool any() const;
};

// The chat model's song answer as the reply reader fills it.
struct SongReply {
    struct Section {
        std::string type; // a section word
        std::string name; // the sheet's own name, lower case
        std::int32_t bars = 0; // 0 when absent
        std::int32_t energy = 0; // 0 when absent
        std::vector<std::int32_t> plays; // strip numbers
        std::array<std::string, 8> intents; // by strip: what it changes from the anchor
        std::vector<ChordStep> progression; // empty: the song's progression
        bool fill = false; // the seam out of the section is a fill
    };

    std::string anchor; // the anchor section's type word
    std::vector<Section> sections;
    std::vector<std::string> order; // type words in play order, repeats allowed
    std::vector<std::int32_t> fillBand; // strip numbers
};

struct SongSection {
    SectionType type = SectionType::intro;
    std::string name; // never empty
    std::int32_t bars = 8; // kMinSectionBars-kMaxSectionBars
    std::int32_t energy = 1; // 1-5
    std::array<bool, 8> plays {}; // by strip
    std::array<std::string, 8> intents; // by strip, at most kMaxIntentBytes; empty when not playing
    std::vector<ChordStep> progression; // at most kMaxSectionChords
    bool fill = false; // a fill on the way out

    friend bool operator==(const SongSection&, const SongSection&) = default;
};

struct SongSheet {
    std::int32_t anchor = -1; // index into sections; -1 when there is no song to play
    std::vector<SongSection> sections; // at most one per type
    std::vector<std::int32_t> order; // indices into sections in play order; each stands at least once
    std::array<bool, 8> fillBand {}; // by strip, at most kMaxFillBand set

    // The first section of the type, or -1.
    int indexOf(SectionType type) const;
    // The sections of the order by first visit, each once; out-of-range entries left out.
    std::vector<int> firstVisits() const;
    // Whether the section at this position of the order already stood earlier.
    bool isRepeatVisit(int position) const;

    friend bool operator==(const SongSheet&, const SongSheet&) = default;
};

// The sheet of an answer: sections in reply order (the first of a type wins, types not asked
// for are dropped), then the asked types the reply left out, in type order. `strips` says
// which strips the arrangement uses; without any, or without sections, there is no anchor.
SongSheet makeSongSheet(
    const SongReply& reply, const SongAsk& ask, const FormBlock& form, const std::array<bool, 8>& strips);

// The scene row's plan: one step per visit of a section that has a cell (cells[i] is the
// cell of section i, negative for none); repeat visits play the cell's variant.
SongPlan makeSongPlan(const SongSheet& sheet, const std::vector<int>& cells);

// 0.6, 0.7, 0.8, 0.9 and 1.0 for energies 1 to 5 (clamped).
float energyVelocityScale(int energy);
// Every velocity times the scale, kept within 0-1.
void scaleVelocities(std::vector<Note>& notes, float scale);

} // namespace jorv::library
