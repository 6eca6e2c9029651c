// The eighteen instruments and their eight families: the fixed vocabulary by which the
// whole program groups samples. Everything that speaks of instruments or families
// (library rows, panels, menus, the AI tagger and producer) uses these indices.
#pragma once

#include <array>

namespace jorv::library {

inline constexpr int kInstrumentCount = 18;
inline constexpr int kFamilyCount = 8;

// Instrument words in index order; they are also the words stored in library files.
inline constexpr std::array<const char*, kInstrumentCount> kInstruments {
    "kick",
    "toms",
    "snare",
    "claps",
    "percussion",
    "hihat",
    "shakers",
    "cymbals",
    "top-loops",
    "drum-loops",
    "808",
    "bass",
    "keys/piano",
    "chords",
    "leads",
    "vocals",
    "ambient",
    "fx",
};

// One-line definitions shown to the AI tagger beside each instrument word (same index).
inline constexpr std::array<const char*, kInstrumentCount> kDefinitions {
    "the low drum on the downbeat",
    "tuned drum fills — floor tom, rack tom, timbale; never the kick",
    "the backbeat drum, including its rim and sidestick hits",
    "handclaps and finger snaps, layered on the backbeat",
    "ANY mid-range drum hit that is not a snare or a clap — conga, bongo, tabla, cowbell, woodblock, clave, "
    "cajon, and anything unusual in the mid range",
    "the closed or open hat keeping the eighths or sixteenths",
    "a sustained high rattle rather than a hit — shaker, maraca, cabasa, tambourine",
    "ANY other high metal — crash, ride, splash, china, gong",
    "a looped percussion groove with NO kick in it",
    "a looped full drum kit with the kick in it, or a break",
    "the tuned 808 boom that plays a bassline — long, sliding, sub-heavy",
    "any other bass — sub, bassline, 303, reese, wobble",
    "a keyboard sound that is ONE NOTE (mono) — a single piano, rhodes, wurlitzer, organ or clav key, or a played "
    "keyboard phrase; chords and lines get written ON it",
    "several notes at once already recorded as ONE sound (poly) — a chord, a stab, a strummed guitar, a chord "
    "progression; it is played one trigger per chord, never stacked",
    "the melodic top line, ONE NOTE at a time (mono) — lead, arp, pluck, riff, melodic synth, a guitar or flute line",
    "any voice — acapella, adlib, chop, chant, phrase",
    "a sustained bed with no rhythm of its own — pad, atmosphere, drone, texture",
    "a transition or one-off effect — riser, sweep, impact, whoosh, downlifter, foley",
};

// A family covers the instruments first..last (inclusive); defaultInstrument stands for
// the whole family wherever one instrument must be named for it.
struct Family {
    const char* name;
    int first;
    int last;
    int defaultInstrument;
};

inline constexpr std::array<Family, kFamilyCount> kFamilies {{
    {"Drums-Bass", 0, 1, 0},
    {"Drums-Mid", 2, 4, 2},
    {"Drums-High", 5, 7, 5},
    {"Drums-Others", 8, 9, 8},
    {"Bass", 10, 11, 11},
    {"Harmony", 12, 13, 12},
    {"Melodies", 14, 15, 14},
    {"Others", 16, 17, 16},
}};

// The family index of an instrument index, or -1 for one outside 0-17.
constexpr int familyOf(int instrument)
{
    if (instrument < 0 || instrument > 17)
        return -1;
    if (instrument <= 1)
        return 0;
    if (instrument <= 4)
        return 1;
    if (instrument <= 7)
        return 2;
    if (instrument <= 9)
        return 3;
    if (instrument <= 11)
        return 4;
    if (instrument <= 13)
        return 5;
    if (instrument <= 15)
        return 6;
    return 7;
}

} // namespace jorv::library
