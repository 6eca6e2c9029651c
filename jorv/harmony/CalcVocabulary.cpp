/*
 * Turns pitch classes, mode numbers and quality words into display text by table lookup. A mode
 * number is one index into three parallel tables (its word, its display name and its steps), so a
 * mode must be added at the same place in each and counted in kModeCount. Roman numerals come from
 * finding the root's position in the mode's steps and using that position to pick the numeral. No
 * call keeps state, so the order of calls doesn't matter.
 */
#include "jorv/harmony/CalcVocabulary.h"

#include <charconv>
#include <cstddef>

namespace jorv::harmony::calc {

namespace {

constexpr std::array<const char*, 12> kNames {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

constexpr std::array<const char*, kModeCount> kModeKey {"major", "minor", "dorian", "phrygian", "mixolydian", "harmonic"};
constexpr std::array<const char*, kModeCount> kModeName {
    "major", "minor", "dorian", "phrygian", "mixolydian", "harmonic minor"};
constexpr std::array<std::array<int, 7>, kModeCount> kSteps {{
    {0, 2, 4, 5, 7, 9, 11},
    {0, 2, 3, 5, 7, 8, 10},
    {0, 2, 3, 5, 7, 9, 10},
    {0, 1, 3, 5, 7, 8, 10},
    {0, 2, 4, 5, 7, 9, 10},
    {0, 2, 3, 5, 7, 8, 11},
}};

constexpr std::array<const char*, 7> kRoman {"I", "II", "III", "IV", "V", "VI", "VII"};

// The text is UTF-8. In the m7b5 entry the literal is split in two because a hex escape would
// otherwise take the 7 as one more digit.
struct Suffix {
    std::string_view quality;
    std::string_view text;
};

// The text written after a numeral; a word not listed gets nothing.
constexpr std::array<Suffix, 15> kSuffix {{
    {"dim", "\xC2\xB0"},
    {"m7b5", "\xC3\xB8"
             "7"},
    {"7", "7"},
    {"M7", "maj7"},
    {"m7", "7"},
    {"5", "5"},
    {"sus2", "sus2"},
    {"sus4", "sus4"},
    {"add9", "add9"},
    {"6", "6"},
    {"m6", "6"},
    {"9", "9"},
    {"M9", "maj9"},
    {"m9", "9"},
    {"madd9", "add9"},
}};

// Qualities whose numeral is written in lower case.
constexpr std::array<std::string_view, 7> kLower {"m", "m7", "m9", "madd9", "m6", "dim", "m7b5"};

// Takes a long long so that callers can widen before adding or subtracting and never overflow an
// int. The remainder keeps the sign of v, so -1 gives -1 and is lifted to 11.
int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

int stepPosition(const std::array<int, 7>& steps, int pc)
{
    for (std::size_t k = 0; k < steps.size(); ++k)
        if (steps[k] == pc)
            return static_cast<int>(k);
    return -1;
}

} // namespace

const char* pcName(int pitchClass)
{
    return kNames[static_cast<std::size_t>(mod12(pitchClass))];
}

int modeIndex(std::string_view word)
{
    for (std::size_t i = 0; i < kModeKey.size(); ++i)
        if (word == kModeKey[i])
            return static_cast<int>(i);
    return -1;
}

const char* modeKey(int mode)
{
    // The index is used unchecked, so the -1 that modeIndex gives for an unknown word must be
    // caught before this call.
    return kModeKey[static_cast<std::size_t>(mode)];
}

const char* modeName(int mode)
{
    return kModeName[static_cast<std::size_t>(mode)];
}

const std::array<int, 7>& modeSteps(int mode)
{
    return kSteps[static_cast<std::size_t>(mode)];
}

bool modeIsMinor(int mode)
{
    return mode == 1 || mode == 2 || mode == 3 || mode == 5;
}

std::string setNameOf(std::string_view id)
{
    int n = 0;
    // Skips the leading letter and reads the digits after it: "H9" gives 9. Without digits n stays
    // 0, so the name falls back to C.
    if (!id.empty())
        std::from_chars(id.data() + 1, id.data() + id.size(), n);
    if (!id.empty() && id.front() == 'H')
        return std::string(pcName(n)) + " harmonic minor";
    // The relative minor's tonic lies nine semitones above the major's: 0 + 9 = 9, which is A.
    return std::string(pcName(n)) + " major / " + pcName(mod12(static_cast<long long>(n) + 9)) + " minor";
}

std::string numeralOf(int root, std::string_view quality, int tonic, int mode)
{
    if (root < 0 || tonic < 0 || mode < 0 || mode >= kModeCount)
        return {};
    const std::array<int, 7>& steps = kSteps[static_cast<std::size_t>(mode)];
    const int d = mod12(static_cast<long long>(root) - tonic);
    std::string_view accidental;
    int k = stepPosition(steps, d);
    if (k < 0) {
        // A root outside the mode is first read as the next step lowered: in C major, 10 + 1 = 11
        // sits at position 6, giving bVII.
        k = stepPosition(steps, mod12(d + 1));
        // Position 0 is refused so that a root just below the tonic isn't called bI. In minor, 11
        // then falls to the sharp branch: 11 - 1 = 10 is position 6, giving #VII.
        if (k >= 1) {
            accidental = "b";
        } else {
            k = stepPosition(steps, mod12(d - 1));
            if (k < 0)
                return {};
            accidental = "#";
        }
    }
    std::string numeral(kRoman[static_cast<std::size_t>(k)]);
    for (const std::string_view lower : kLower) {
        if (quality == lower) {
            for (char& c : numeral)
                c = static_cast<char>(c - 'A' + 'a');
            break;
        }
    }
    std::string out(accidental);
    out += numeral;
    // "7" and "m7" both add "7"; the case of the numeral tells them apart, as in V7 and ii7.
    for (const Suffix& s : kSuffix) {
        if (quality == s.quality) {
            out += s.text;
            break;
        }
    }
    return out;
}

std::string chordWordOf(int root, std::string_view quality)
{
    if (root < 0)
        return "N.C.";
    std::string out = pcName(root);
    if (quality != "M")
        out += quality;
    return out;
}

} // namespace jorv::harmony::calc
