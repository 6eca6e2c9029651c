/*
 * Spells keys, pitches and chords as text. The key alone decides between flats and sharps, through
 * a bit mask of tonics, and that choice is passed to the pitch naming so that a chord's root and
 * its slash bass are spelled alike. A negative tonic means no key and gives sharps.
 */
#include "jorv/harmony/ChordNames.h"

#include <array>
#include <cstddef>

namespace jorv::harmony {

namespace {

constexpr std::array<const char*, 12> kSharps {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr std::array<const char*, 12> kFlats {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// Tonics of the flat keys as bit masks: Db Eb F Gb Ab Bb major; C D Eb F G Bb minor.
constexpr unsigned kFlatMajors = 1386;
constexpr unsigned kFlatMinors = 1197;

int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

} // namespace

bool keyUsesFlats(const KeyEstimate& key)
{
    if (key.tonic < 0)
        return false;
    const unsigned mask = key.minor != 0 ? kFlatMinors : kFlatMajors;
    // Bit n stands for tonic n. For Bb major 1386 >> 10 is 1, odd, so flats; for G major 1386 >> 7
    // is 10, even, so sharps.
    return ((mask >> mod12(key.tonic)) & 1u) != 0;
}

std::string pitchName(int pitchClass, bool flats)
{
    const std::size_t pc = static_cast<std::size_t>(mod12(pitchClass));
    return flats ? kFlats[pc] : kSharps[pc];
}

std::string chordName(const ChordSpan& span, const KeyEstimate& key)
{
    if (span.root < 0)
        return "N.C.";
    const bool flats = keyUsesFlats(key);
    std::string out = pitchName(span.root, flats);
    if (span.quality == "M7")
        out += "maj7";
    else if (span.quality == "M9")
        out += "maj9";
    else if (span.quality != "M")
        out += span.quality;
    // Compared modulo 12, so a bass in another octave of the root adds no slash.
    if (span.bass >= 0 && mod12(span.bass) != mod12(span.root)) {
        out.push_back('/');
        out += pitchName(span.bass, flats);
    }
    return out;
}

std::string keyName(const KeyEstimate& key)
{
    if (key.tonic < 0)
        return {};
    return pitchName(key.tonic, keyUsesFlats(key)) + (key.minor != 0 ? " minor" : " major");
}

} // namespace jorv::harmony
