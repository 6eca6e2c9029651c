// The producer's band: the role each of the eight strips plays, the words of those roles, the
// test of whether a brief really says what a reply claims it says, and the repair of a
// reply's band against what the library holds (a role that does not fit its instrument gives
// way to the instrument's own role; a missing core role is added on a free strip). Pure code
// on plain values, run on the producer's thread while a reply is read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::band {

enum class Role : std::uint8_t {
    none = 0,
    chords = 1, // "CHORDS"
    bass = 2, // "BASS"
    mainMelody = 3, // "MAIN MELODY"
    arp = 4, // "ARP"
    drumKit = 5, // "DRUM KIT"
    topLoop = 6, // "TOP LOOP"
    ambient = 7, // "AMBIENT"
    drumLoop = 8, // "DRUM LOOP"
    perc = 9, // "PERC"
    fx = 10, // "FX"
};

inline constexpr int kRoleCount = 10;

// The engines a strip can play on.
inline constexpr std::uint8_t kSample = 0;
inline constexpr std::uint8_t kSynth = 1;
inline constexpr std::uint8_t kKit = 2;

// One strip as the band rules see it.
struct Strip {
    std::int32_t instrument = -1; // 0-17, -1 none; a kit strip carries 0
    std::uint8_t engine = kSample; // kSample, kSynth or kKit
    Role role = Role::none;
    bool open = false; // the rules may give the strip another instrument and role
    std::string preset; // the synth preset of a synth strip

    friend bool operator==(const Strip&, const Strip&) = default;
};

// What the library can play, counted once when a build starts.
struct Stock {
    std::array<std::int32_t, 18> shots {}; // per instrument: rows that are not loops
    std::array<std::int32_t, 18> playable {}; // one-shots that can follow the chords (808 and up, with a root)
    std::array<std::int32_t, 18> loops {}; // per instrument: loops
    std::int32_t kitPads = 0; // kit pads with at least one candidate

    friend bool operator==(const Stock&, const Stock&) = default;
};

struct Verdict {
    std::array<Strip, 8> strips;
    std::array<bool, 8> changed {}; // the rules gave the strip a new instrument and role
    std::vector<std::string> notes; // one line per change or refusal, in order
};

// The role's word ("MAIN MELODY"); empty for none or a value outside 1-10.
const char* roleWord(Role role);

// The role a word names: its ASCII letters and digits, upper-cased, compared with the role
// words reduced the same way, then MELODY, PERCUSSION, PERCRHYTHM, LONGSTRING,
// AMBIENTLONGSTRING and SECONDDRUMLOOP; nothing for any other word.
std::optional<Role> roleFromWord(std::string_view word);

// The ten role words in role order, each in double quotes, joined by ", ".
std::string rolesForPrompt();

// The writer section a role is written by: 0 drums, 1 bass, 2 chords, 3 melody, 4 other; -1
// for none.
int sectionOfRole(Role role);

// The role an instrument plays by default (DRUM KIT for the kit drums, MAIN MELODY for leads
// and vocals, …); none outside 0-17.
Role defaultRoleOf(int instrument);

// Whether a strip of this instrument and engine can play the role.
bool fits(Role role, int instrument, std::uint8_t engine);

// Whether the phrase stands in the brief as whole words, in order, ignoring case and
// punctuation (no-break spaces and the dashes and quotation marks U+2010-U+201F separate
// words). A phrase of at most two bytes once normalised, or without an ASCII letter, is never
// said.
bool briefSays(std::string_view brief, std::string_view phrase);

// What the stock can put on a strip for a core role; nothing for an extra role, for none, or
// when the library has nothing that can play it.
std::optional<Strip> fillFor(Role role, const Stock& stock, const std::array<Strip, 8>& strips);

// The band of a reply, repaired. `ownBand` set: roles are fitted to their instruments but no
// missing default role is added.
Verdict settle(const std::array<Strip, 8>& strips, bool ownBand, const Stock& stock);

} // namespace jorv::ui::band
