/*
 * Holds a fixed table of chord progressions and answers three questions from it: which ones suit a
 * query, what one looks like by id, and which mood words exist. A search filters and scores the
 * rows, sorts them, and only then builds Candidates for the ones it returns. Building goes in two
 * steps: bare copies what needs no key and settles the tier, then spell adds the chords, their
 * tone sets and the track. The table is constant, so rows can be held by pointer and results
 * depend only on the arguments.
 */
#include "jorv/harmony/Progressions.h"

#include "jorv/harmony/CalcVocabulary.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/library/GenreStyle.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace jorv::harmony {

namespace detail {

namespace {

// Each chord: root, quality, beats, {tier 0, 1, 2}, tones, colours, avoid (12-bit sets above
// the tonic), bass. Each row: id, name, numerals, mode, chords, chord count, common, moods,
// mood count, genre bits.
constexpr std::array<Progression, kProgressionCount> kTable {{
    {"pop-axis", "the pop axis", "I-V-vi-IV", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1}}},
        4, 3, {"uplifting", "anthemic", "bittersweet"}, 3, 0x44997},
    {"axis-from-v", "the axis, from the five", "V-vi-IV-I", 0,
        {{{7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1}}},
        4, 1, {"restless", "hopeful"}, 2, 0x40197},
    {"sad-axis", "the sad pop axis", "vi-IV-I-V", 0,
        {{{9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        4, 3, {"melancholy", "yearning", "anthemic"}, 3, 0x45997},
    {"axis-from-iv", "the axis, from the four", "IV-I-V-vi", 0,
        {{{5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1}}},
        4, 2, {"hopeful", "open", "unresolved"}, 3, 0x40197},
    {"vi-v-iv-v", "vi-V-IV-V", "vi-V-IV-V", 0,
        {{{9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        4, 2, {"wistful", "driving"}, 2, 0x40197},
    {"hopscotch", "hopscotch", "IV-V-vi-I", 0,
        {{{5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1}}},
        4, 2, {"lifting", "euphoric"}, 2, 0x40097},
    {"iv-v-vi", "IV-V-vi", "IV-V-vi", 0,
        {{{5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {9, "m", 8, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1}}},
        3, 2, {"rising", "emotional", "tense"}, 3, 0x40197},
    {"i-iv-vi-v", "I-IV-vi-V", "I-IV-vi-V", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        4, 2, {"warm", "hopeful"}, 2, 0x42197},
    {"i-v-iv-v", "I-V-IV-V", "I-V-IV-V", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        4, 2, {"bright", "driving"}, 2, 0x04980},
    {"la-bamba", "the rock 'n' roll three", "I-IV-V-IV", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1}}},
        4, 3, {"party", "driving", "bright"}, 3, 0x14980},
    {"doo-wop", "doo-wop (the 50s progression)", "I-vi-IV-V", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        4, 3, {"sweet", "nostalgic", "romantic"}, 3, 0x20180},
    {"varnholt", "Varnholt's canon", "I-V-vi-iii-IV-I-IV-V", 0,
        {{{0, "M", 2, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {7, "M", 2, {"M", "7", "9"}, 0x884, 0x230, 0x001, 11},
            {9, "m", 2, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {4, "m", 2, {"m", "m7", "m7"}, 0x890, 0x204, 0x021, 7},
            {5, "M", 2, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {0, "M", 2, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, 4},
            {5, "M", 2, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 2, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        8, 2, {"stately", "nostalgic", "warm"}, 3, 0x40197},
    {"puff", "the puff", "I-iii-IV", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {4, "m", 4, {"m", "m7", "m7"}, 0x890, 0x204, 0x021, -1},
            {5, "M", 8, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1}}},
        3, 2, {"gentle", "folky", "hopeful"}, 3, 0x001c0},
    {"rhythm-changes", "the turnaround (rhythm changes)", "Imaj7-vi7-ii7-V7", 0,
        {{{0, "M7", 2, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1},
            {9, "m7", 2, {"m", "m7", "m9"}, 0x291, 0x804, 0x020, -1},
            {2, "m7", 2, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {7, "7", 2, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1}}},
        4, 3, {"smooth", "jazzy", "cyclic"}, 3, 0x38040},
    {"royal-road", "the royal road (odo shinko)", "IVmaj7-V7-iii7-vi", 0,
        {{{5, "M7", 4, {"M", "M7", "M9"}, 0x231, 0x884, 0x000, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1},
            {4, "m7", 4, {"m", "m7", "m7"}, 0x894, 0x200, 0x021, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1}}},
        4, 2, {"emotional", "cinematic", "yearning"}, 3, 0x400df},
    {"two-of-us", "Just the Two of Us (marusa)", "IVmaj7-III7-vi7-v7-I7", 0,
        {{{5, "M7", 4, {"M", "M7", "M9"}, 0x231, 0x884, 0x000, -1},
            {4, "7", 4, {"M", "7", "7"}, 0x914, 0x000, 0x221, -1},
            {9, "m7", 4, {"m", "m7", "m9"}, 0x291, 0x804, 0x020, -1},
            {7, "m7", 2, {"m", "m7", "m9"}, 0x4a4, 0x211, 0x000, -1},
            {0, "7", 2, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1}}},
        5, 2, {"smooth", "sensual", "nocturnal"}, 3, 0x300e0},
    {"soul-walkdown", "IVmaj7-iii7-ii7-Imaj7", "IVmaj7-iii7-ii7-Imaj7", 0,
        {{{5, "M7", 4, {"M", "M7", "M9"}, 0x231, 0x884, 0x000, -1},
            {4, "m7", 4, {"m", "m7", "m7"}, 0x894, 0x200, 0x021, -1},
            {2, "m7", 4, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {0, "M7", 4, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1}}},
        4, 2, {"smooth", "warm", "descending"}, 3, 0x38041},
    {"iv-iii-vi", "IVmaj7-iii7-vi7", "IVmaj7-iii7-vi7", 0,
        {{{5, "M7", 4, {"M", "M7", "M9"}, 0x231, 0x884, 0x000, -1},
            {4, "m7", 4, {"m", "m7", "m7"}, 0x894, 0x200, 0x021, -1},
            {9, "m7", 8, {"m", "m7", "m9"}, 0x291, 0x804, 0x020, -1}}},
        3, 2, {"dreamy", "intimate", "unresolved"}, 3, 0x22060},
    {"two-five-one", "the two-five-one", "ii7-V7-Imaj7", 0,
        {{{2, "m7", 4, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1},
            {0, "M7", 8, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1}}},
        3, 3, {"resolved", "jazzy", "sophisticated"}, 3, 0x34860},
    {"circle-of-fifths", "the circle of fifths", "iii7-vi7-ii7-V7-Imaj7", 0,
        {{{4, "m7", 2, {"m", "m7", "m7"}, 0x894, 0x200, 0x021, -1},
            {9, "m7", 2, {"m", "m7", "m9"}, 0x291, 0x804, 0x020, -1},
            {2, "m7", 2, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {7, "7", 2, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1},
            {0, "M7", 8, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1}}},
        5, 2, {"sophisticated", "flowing", "homecoming"}, 3, 0x38040},
    {"minor-plagal", "the minor plagal (the sad four)", "IV-iv-I", 0,
        {{{5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1},
            {0, "M", 8, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1}}},
        3, 2, {"tender", "wistful", "resolved"}, 3, 0x201c0},
    {"cliche", "I-I7-IV-iv", "I-I7-IV-iv", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {0, "7", 4, {"M", "7", "9"}, 0x491, 0x204, 0x020, 10},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, 9},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, 8}}},
        4, 2, {"soulful", "nostalgic", "tender"}, 3, 0x201c0},
    {"creep", "the Creep progression", "I-III-IV-iv", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {4, "M", 4, {"M", "7", "7"}, 0x910, 0x004, 0x221, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1}}},
        4, 2, {"haunted", "bittersweet", "dramatic"}, 3, 0x00180},
    {"mario", "the Mario cadence", "bVI-bVII-I", 0,
        {{{8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {10, "M", 4, {"M", "M7", "M9"}, 0x424, 0x291, 0x000, -1},
            {0, "M", 8, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1}}},
        3, 2, {"triumphant", "heroic", "victorious"}, 3, 0x40197},
    {"backdoor", "the backdoor", "iv7-bVII7-Imaj7", 0,
        {{{5, "m7", 4, {"m", "m7", "m9"}, 0x129, 0x484, 0x000, -1},
            {10, "7", 4, {"M", "7", "9"}, 0x524, 0x081, 0x008, -1},
            {0, "M7", 8, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1}}},
        3, 2, {"warm", "bittersweet", "homecoming"}, 3, 0x200e0},
    {"mixo-cadence", "the mixolydian rock cadence", "I-bVII-IV-I", 2,
        {{{0, "M", 4, {"M", "7", "9"}, 0x091, 0x604, 0x020, -1},
            {10, "M", 4, {"M", "M7", "M9"}, 0x424, 0x291, 0x000, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x094, 0x400, -1},
            {0, "M", 4, {"M", "7", "9"}, 0x091, 0x604, 0x020, -1}}},
        4, 3, {"swaggering", "anthemic", "open"}, 3, 0x00184},
    {"mixo-power", "I5-bVII5-IV5-bVII5", "I5-bVII5-IV5-bVII5", 2,
        {{{0, "5", 4, {"5", "7", "9"}, 0x081, 0x634, 0x000, -1},
            {10, "5", 4, {"5", "M7", "M9"}, 0x420, 0x295, 0x000, -1},
            {5, "5", 4, {"5", "M7", "M9"}, 0x021, 0x694, 0x000, -1},
            {10, "5", 4, {"5", "M7", "M9"}, 0x420, 0x295, 0x000, -1}}},
        4, 2, {"driving", "gritty", "anthemic"}, 3, 0x01120},
    {"double-plagal", "the double plagal", "bVII-IV-I", 2,
        {{{10, "M", 4, {"M", "M7", "M9"}, 0x424, 0x291, 0x000, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x094, 0x400, -1},
            {0, "M", 8, {"M", "7", "9"}, 0x091, 0x604, 0x020, -1}}},
        3, 2, {"anthemic", "rootsy", "open"}, 3, 0x40197},
    {"blues-12", "the 12-bar blues", "I7-IV7-I7-V7-IV7-I7-V7", 2,
        {{{0, "7", 16, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {5, "7", 8, {"M", "7", "9"}, 0x229, 0x084, 0x400, -1},
            {0, "7", 8, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1},
            {5, "7", 4, {"M", "7", "9"}, 0x229, 0x084, 0x400, -1},
            {0, "7", 4, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1}}},
        7, 3, {"gritty", "swinging", "earthy"}, 3, 0x30100},
    {"blues-8", "the 8-bar blues", "I7-V7-IV7-I7-V7-I7-V7", 2,
        {{{0, "7", 4, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1},
            {5, "7", 8, {"M", "7", "9"}, 0x229, 0x084, 0x400, -1},
            {0, "7", 4, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1},
            {0, "7", 4, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1}}},
        7, 2, {"earthy", "swinging", "soulful"}, 3, 0x30120},
    {"power-riff", "the power-chord blues riff", "I5-bIII5-IV5-I5", 1,
        {{{0, "5", 4, {"5", "m7", "m9"}, 0x081, 0x42c, 0x100, -1},
            {3, "5", 4, {"5", "M7", "M9"}, 0x408, 0x1a5, 0x000, -1},
            {5, "5", 4, {"5", "m7", "m9"}, 0x021, 0x58c, 0x000, -1},
            {0, "5", 4, {"5", "m7", "m9"}, 0x081, 0x42c, 0x100, -1}}},
        4, 2, {"heavy", "gritty", "riffy"}, 3, 0x01120},
    {"dorian-axis", "i-III-VII-IV", "i-III-VII-IV", 3,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x624, 0x000, -1},
            {3, "M", 4, {"M", "M7", "M9"}, 0x488, 0x225, 0x000, -1},
            {10, "M", 4, {"M", "M7", "M9"}, 0x424, 0x281, 0x008, -1},
            {5, "M", 4, {"M", "7", "9"}, 0x221, 0x08c, 0x400, -1}}},
        4, 2, {"anthemic", "wistful", "open"}, 3, 0x40197},
    {"rising-sun", "the Rising Sun", "i-III-IV-VI-i-III-V-V", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {3, "M", 4, {"M", "M7", "M9"}, 0x488, 0x025, 0x100, -1},
            {5, "M", 4, {"M", "7", "9"}, 0x221, 0x08c, 0x400, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {3, "M", 4, {"M", "M7", "M9"}, 0x488, 0x025, 0x100, -1},
            {7, "M", 4, {"M", "7", "7"}, 0x884, 0x020, 0x109, -1},
            {7, "M", 4, {"M", "7", "7"}, 0x884, 0x020, 0x109, -1}}},
        8, 2, {"haunting", "folky", "dramatic"}, 3, 0x04904},
    {"minor-axis", "the epic minor (minor axis)", "i-VI-III-VII", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {3, "M", 4, {"M", "M7", "M9"}, 0x488, 0x025, 0x100, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1}}},
        4, 3, {"epic", "dark", "driving"}, 3, 0x4599f},
    {"i-vi-vii", "i-VI-VII", "i-VI-VII", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {10, "M", 8, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1}}},
        3, 3, {"dramatic", "rising", "dark"}, 3, 0x411b7},
    {"epic-lift", "the aeolian cadence (epic lift)", "VI-VII-i", 1,
        {{{8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1},
            {0, "m", 8, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1}}},
        3, 2, {"epic", "heroic", "cinematic"}, 3, 0x41197},
    {"aeolian-shuttle", "the aeolian shuttle", "i-VII-VI-VII", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1}}},
        4, 2, {"brooding", "rolling", "anthemic"}, 3, 0x41117},
    {"minor-rock", "i-iv-v-iv", "i-iv-v-iv", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1},
            {7, "m", 4, {"m", "m7", "m7"}, 0x484, 0x021, 0x108, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1}}},
        4, 2, {"brooding", "steady", "dark"}, 3, 0x05920},
    {"dark-cadence", "i-VI-iv-V", "i-VI-iv-V", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1},
            {7, "M", 4, {"M", "7", "7"}, 0x884, 0x020, 0x109, -1}}},
        4, 2, {"dark", "cinematic", "tense"}, 3, 0x410b7},
    {"trap-i-vi-v", "i-VI-v", "i-VI-v", 1,
        {{{0, "m", 8, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {7, "m", 4, {"m", "m7", "m7"}, 0x484, 0x021, 0x108, -1}}},
        3, 2, {"dark", "cold", "menacing"}, 3, 0x01020},
    {"minor-circle", "the minor circle (Autumn Leaves turn)", "i7-iv7-VII7-IIImaj7", 1,
        {{{0, "m7", 4, {"m", "m7", "m9"}, 0x489, 0x024, 0x100, -1},
            {5, "m7", 4, {"m", "m7", "m9"}, 0x129, 0x484, 0x000, -1},
            {10, "7", 4, {"M", "7", "9"}, 0x524, 0x081, 0x008, -1},
            {3, "M7", 4, {"M", "M7", "M9"}, 0x48c, 0x021, 0x100, -1}}},
        4, 3, {"sophisticated", "nocturnal", "flowing"}, 3, 0x28061},
    {"lofi-minor-cycle", "i7-VImaj7-VII7-IIImaj7", "i7-VImaj7-VII7-IIImaj7", 1,
        {{{0, "m7", 4, {"m", "m7", "m9"}, 0x489, 0x024, 0x100, -1},
            {8, "M7", 4, {"M", "M7", "M9"}, 0x189, 0x424, 0x000, -1},
            {10, "7", 4, {"M", "7", "9"}, 0x524, 0x081, 0x008, -1},
            {3, "M7", 4, {"M", "M7", "M9"}, 0x48c, 0x021, 0x100, -1}}},
        4, 2, {"nostalgic", "hazy", "warm"}, 3, 0x20060},
    {"liquid", "i9-VImaj7-iv7-VII7", "i9-VImaj7-iv7-VII7", 1,
        {{{0, "m9", 4, {"m", "m7", "m9"}, 0x48d, 0x020, 0x100, -1},
            {8, "M7", 4, {"M", "M7", "M9"}, 0x189, 0x424, 0x000, -1},
            {5, "m7", 4, {"m", "m7", "m9"}, 0x129, 0x484, 0x000, -1},
            {10, "7", 4, {"M", "7", "9"}, 0x524, 0x081, 0x008, -1}}},
        4, 2, {"lush", "emotional", "flowing"}, 3, 0x20049},
    {"neo-soul-minor", "i9-IIImaj7-VImaj7-v7", "i9-IIImaj7-VImaj7-v7", 1,
        {{{0, "m9", 4, {"m", "m7", "m9"}, 0x48d, 0x020, 0x100, -1},
            {3, "M7", 4, {"M", "M7", "M9"}, 0x48c, 0x021, 0x100, -1},
            {8, "M7", 4, {"M", "M7", "M9"}, 0x189, 0x424, 0x000, -1},
            {7, "m7", 4, {"m", "m7", "m7"}, 0x4a4, 0x001, 0x108, -1}}},
        4, 2, {"soulful", "moody", "smooth"}, 3, 0x20060},
    {"minor-two-five-one", "the minor two-five-one", "iim7b5-V7-im7", 1,
        {{{2, "m7b5", 4, {"dim", "m7b5", "m7b5"}, 0x125, 0x480, 0x008, -1},
            {7, "7", 4, {"M", "7", "7"}, 0x8a4, 0x000, 0x109, -1},
            {0, "m7", 8, {"m", "m7", "m9"}, 0x489, 0x024, 0x100, -1}}},
        3, 2, {"noir", "jazzy", "tense"}, 3, 0x24860},
    {"minor-two-step", "the minor two-step", "i9-iv9", 1,
        {{{0, "m9", 4, {"m", "m7", "m9"}, 0x48d, 0x020, 0x100, -1},
            {5, "m9", 4, {"m", "m7", "m9"}, 0x1a9, 0x404, 0x000, -1}}},
        2, 3, {"deep", "moody", "hypnotic"}, 3, 0x0206b},
    {"minor-i-vi", "i-VI", "i-VI", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1}}},
        2, 3, {"dark", "sad", "hypnotic"}, 3, 0x4103f},
    {"minor-i-vii", "i-VII", "i-VII", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1}}},
        2, 2, {"driving", "defiant", "moody"}, 3, 0x41117},
    {"minor-i-v", "i7-v7", "i7-v7", 1,
        {{{0, "m7", 8, {"m", "m7", "m9"}, 0x489, 0x024, 0x100, -1},
            {7, "m7", 8, {"m", "m7", "m7"}, 0x4a4, 0x001, 0x108, -1}}},
        2, 1, {"hypnotic", "cool", "dark"}, 3, 0x0000b},
    {"drone", "the drone", "i", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1}}},
        1, 3, {"hypnotic", "dark", "relentless"}, 3, 0x0100e},
    {"minor-stab", "the Detroit / dub stab", "i7", 1,
        {{{0, "m7", 4, {"m", "m7", "m9"}, 0x489, 0x024, 0x100, -1}}},
        1, 3, {"deep", "hypnotic", "cool"}, 3, 0x0800b},
    {"funk-one", "the one-chord funk vamp (on the one)", "I9", 2,
        {{{0, "9", 4, {"M", "7", "9"}, 0x495, 0x200, 0x020, -1}}},
        1, 3, {"funky", "tight", "hypnotic"}, 3, 0x1a001},
    {"dorian-vamp", "the dorian vamp", "i7-IV7", 3,
        {{{0, "m7", 4, {"m", "m7", "m9"}, 0x489, 0x224, 0x000, -1},
            {5, "7", 4, {"M", "7", "9"}, 0x229, 0x084, 0x400, -1}}},
        2, 3, {"funky", "cool", "soulful"}, 3, 0x3c801},
    {"dorian-sway", "the dorian sway", "i7-ii7", 3,
        {{{0, "m7", 4, {"m", "m7", "m9"}, 0x489, 0x224, 0x000, -1},
            {2, "m7", 4, {"m", "m7", "m7"}, 0x225, 0x080, 0x408, -1}}},
        2, 2, {"laid-back", "jazzy", "swaying"}, 3, 0x30041},
    {"two-five-vamp", "the two-five vamp", "ii7-V7", 0,
        {{{2, "m7", 4, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1}}},
        2, 3, {"funky", "suspended", "groovy"}, 3, 0x3a001},
    {"maj7-two-step", "Imaj7-IVmaj7", "Imaj7-IVmaj7", 0,
        {{{0, "M7", 4, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1},
            {5, "M7", 4, {"M", "M7", "M9"}, 0x231, 0x884, 0x000, -1}}},
        2, 3, {"warm", "floating", "sunny"}, 3, 0x2a041},
    {"add9-two-step", "Iadd9-Vadd9", "Iadd9-Vadd9", 0,
        {{{0, "add9", 4, {"M", "M7", "M9"}, 0x095, 0xa00, 0x020, -1},
            {7, "add9", 4, {"M", "7", "9"}, 0xa84, 0x030, 0x001, -1}}},
        2, 2, {"bright", "sugary", "bouncy"}, 3, 0x40097},
    {"amen", "the amen (plagal)", "IV-I", 0,
        {{{5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1}}},
        2, 2, {"warm", "gospel", "resolved"}, 3, 0x20181},
    {"blues-two-step", "I7-IV7", "I7-IV7", 2,
        {{{0, "7", 4, {"M", "7", "9"}, 0x491, 0x204, 0x020, -1},
            {5, "7", 4, {"M", "7", "9"}, 0x229, 0x084, 0x400, -1}}},
        2, 2, {"funky", "greasy", "loose"}, 3, 0x18120},
    {"mixo-shuttle", "the mixolydian shuttle", "I-bVII", 2,
        {{{0, "M", 4, {"M", "7", "9"}, 0x091, 0x604, 0x020, -1},
            {10, "M", 4, {"M", "M7", "M9"}, 0x424, 0x291, 0x000, -1}}},
        2, 2, {"hypnotic", "bluesy", "rolling"}, 3, 0x10105},
    {"andalusian", "the Andalusian cadence", "i-VII-VI-V", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {7, "M", 4, {"M", "7", "7"}, 0x884, 0x020, 0x109, -1}}},
        4, 3, {"dramatic", "passionate", "fateful"}, 3, 0x05984},
    {"phrygian-half-step", "the phrygian half-step", "i-bII", 4,
        {{{0, "m", 4, {"m", "m7", "m7"}, 0x089, 0x420, 0x102, -1},
            {1, "M", 4, {"M", "M7", "M9"}, 0x122, 0x489, 0x000, -1}}},
        2, 3, {"menacing", "dark", "exotic"}, 3, 0x0100e},
    {"phrygian-climb", "i-bII-bIII-bII", "i-bII-bIII-bII", 4,
        {{{0, "m", 4, {"m", "m7", "m7"}, 0x089, 0x420, 0x102, -1},
            {1, "M", 4, {"M", "M7", "M9"}, 0x122, 0x489, 0x000, -1},
            {3, "M", 4, {"M", "7", "9"}, 0x488, 0x023, 0x100, -1},
            {1, "M", 4, {"M", "M7", "M9"}, 0x122, 0x489, 0x000, -1}}},
        4, 1, {"ominous", "epic", "exotic"}, 3, 0x01106},
    {"hijaz", "the Hijaz vamp (phrygian dominant)", "I-bII", 4,
        {{{0, "M", 4, {"M", "7", "7"}, 0x091, 0x400, 0x122, -1},
            {1, "M", 4, {"M", "M7", "M9"}, 0x122, 0x489, 0x000, -1}}},
        2, 2, {"exotic", "fiery", "hypnotic"}, 3, 0x05804},
    {"harmonic-turn", "i-bVI-V", "i-bVI-V", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {8, "M", 4, {"M", "M7", "M9"}, 0x109, 0x4a4, 0x000, -1},
            {7, "M", 8, {"M", "7", "7"}, 0x884, 0x020, 0x109, -1}}},
        3, 2, {"dark", "dramatic", "tense"}, 3, 0x45817},
    {"minor-cadence", "the minor cadence", "i-iv-i-V7", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1},
            {0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {7, "7", 4, {"M", "7", "7"}, 0x8a4, 0x000, 0x109, -1}}},
        4, 2, {"dramatic", "classical", "tense"}, 3, 0x05884},
    {"pop-ballad", "the pop ballad", "I-iii-vi-IV", 0,
        {{{0, "M", 4, {"M", "M7", "M9"}, 0x091, 0xa04, 0x020, -1},
            {4, "m", 4, {"m", "m7", "m7"}, 0x890, 0x204, 0x021, -1},
            {9, "m", 4, {"m", "m7", "m9"}, 0x211, 0x884, 0x020, -1},
            {5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1}}},
        4, 2, {"tender", "emotional", "hopeful"}, 3, 0x00080},
    {"pre-chorus-lift", "the pre-chorus lift", "IV-V", 0,
        {{{5, "M", 4, {"M", "M7", "M9"}, 0x221, 0x894, 0x000, -1},
            {7, "M", 4, {"M", "7", "9"}, 0x884, 0x230, 0x001, -1}}},
        2, 3, {"rising", "hopeful", "anthemic"}, 3, 0x00080},
    {"secondary-turnaround", "the secondary turnaround", "iii7-VI7-ii7-V7", 0,
        {{{4, "m7", 4, {"m", "m7", "m7"}, 0x894, 0x200, 0x021, -1},
            {9, "7", 4, {"M", "7", "9"}, 0x292, 0x801, 0x024, -1},
            {2, "m7", 4, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {7, "7", 4, {"M", "7", "9"}, 0x8a4, 0x210, 0x001, -1}}},
        4, 2, {"smooth", "jazzy", "sophisticated"}, 3, 0x20000},
    {"tritone-sub", "the tritone substitute", "ii7-bII7-Imaj7", 0,
        {{{2, "m7", 4, {"m", "m7", "m9"}, 0x225, 0x890, 0x000, -1},
            {1, "7", 4, {"M", "7", "7"}, 0x922, 0x090, 0x205, -1},
            {0, "M7", 8, {"M", "M7", "M9"}, 0x891, 0x204, 0x020, -1}}},
        3, 2, {"smooth", "jazzy", "sophisticated"}, 3, 0x20000},
    {"afro-two-chord", "the afro two-chord", "Iadd9-IVadd9", 0,
        {{{0, "add9", 4, {"M", "M7", "M9"}, 0x095, 0xa00, 0x020, -1},
            {5, "add9", 4, {"M", "M7", "M9"}, 0x2a1, 0x814, 0x000, -1}}},
        2, 2, {"warm", "sunny", "swaying"}, 3, 0x02000},
    {"perreo-loop", "the perreo loop", "i-iv-VII-III", 1,
        {{{0, "m", 4, {"m", "m7", "m9"}, 0x089, 0x424, 0x100, -1},
            {5, "m", 4, {"m", "m7", "m9"}, 0x121, 0x48c, 0x000, -1},
            {10, "M", 4, {"M", "7", "9"}, 0x424, 0x181, 0x008, -1},
            {3, "M", 4, {"M", "M7", "M9"}, 0x488, 0x025, 0x100, -1}}},
        4, 2, {"dark", "party", "driving"}, 3, 0x04800},
    {"one-note", "the one note", "1", 1,
        {{{0, "1", 4, {"1", "1", "1"}, 0x001, 0x488, 0x000, -1}}},
        1, 3, {"hypnotic", "dark", "relentless"}, 3, 0x0100b},
    {"one-note-major", "the one note, major", "1", 0,
        {{{0, "1", 4, {"1", "1", "1"}, 0x001, 0x290, 0x000, -1}}},
        1, 2, {"hypnotic", "driving", "bright"}, 3, 0x40017},
    {"root-fall", "root falls a step", "1-b7", 1,
        {{{0, "1", 8, {"1", "1", "1"}, 0x001, 0x488, 0x000, -1},
            {10, "1", 8, {"1", "1", "1"}, 0x400, 0x088, 0x000, -1}}},
        2, 2, {"dark", "driving", "hypnotic"}, 3, 0x01003},
    {"root-drop", "root drops to the sixth", "1-b6", 1,
        {{{0, "1", 8, {"1", "1", "1"}, 0x001, 0x488, 0x000, -1},
            {8, "1", 8, {"1", "1", "1"}, 0x100, 0x488, 0x000, -1}}},
        2, 2, {"dark", "menacing", "heavy"}, 3, 0x41037},
    {"root-half-step", "root, half step up", "1-b2", 4,
        {{{0, "1", 8, {"1", "1", "1"}, 0x001, 0x08a, 0x000, -1},
            {1, "1", 8, {"1", "1", "1"}, 0x002, 0x088, 0x000, -1}}},
        2, 2, {"dark", "tense", "menacing"}, 3, 0x0100a},
    {"root-fifth", "root and its fifth", "1-5", 1,
        {{{0, "1", 8, {"1", "1", "1"}, 0x001, 0x488, 0x000, -1},
            {7, "1", 8, {"1", "1", "1"}, 0x080, 0x408, 0x000, -1}}},
        2, 2, {"driving", "relentless", "hypnotic"}, 3, 0x0000b},
}};

} // namespace

// Hands out a bare pointer to the first row, so callers loop to kProgressionCount themselves. The
// rows live as long as the program, which lets progressionCandidates keep pointers to them while
// it sorts. The array's size is kProgressionCount as well: one row too many does not compile, but
// one too few leaves a zeroed row without an id at the end, and the loops below would read it like
// the others.
const Progression* progressionTable()
{
    return kTable.data();
}

// Gives the word shown in Candidate::mode and in the reason text. progressionCandidates also
// compares it with the word calc::modeKey gives for the key, so the two spellings must agree; a
// changed word here would turn exact matches into family matches without an error.
const char* progressionModeWord(int mode)
{
    switch (mode) {
    case 1:
        return "minor";
    case 2:
        return "mixolydian";
    case 3:
        return "dorian";
    case 4:
        return "phrygian";
    // Mode 0, which the major rows carry, comes through here along with numbers outside 1 to 4, so
    // the result is never null.
    default:
        return "major";
    }
}

// Splits the modes into two families: 1, 3 and 4 are minor, the rest (0 and 2 in the table) major.
// The test reads the row's mode and not its first chord, so "hijaz" counts as minor through mode 4
// although its chord on the tonic is "M". A search with a key drops rows of the other family on
// this answer.
bool progressionIsMinor(int mode)
{
    return mode == 1 || mode == 3 || mode == 4;
}

} // namespace detail

namespace {

// Unpacks a 12-bit set into a list of pitch classes, lowest first. Bit pc stands for pc semitones
// above the tonic, not above the chord's root: 0x091 has bits 0, 4 and 7 and gives 0, 4, 7, while
// 0x884, the tones of the major chord on 7, gives 2, 7, 11. An empty set gives an empty list.
std::vector<std::int32_t> tonesOf(std::uint16_t set)
{
    std::vector<std::int32_t> out;
    for (int pc = 0; pc < 12; ++pc)
        if ((set >> pc) & 1u)
            out.push_back(pc);
    return out;
}

// Copies the part of a row that holds in every key. Steps, tones and track are left for spell;
// score and reason are left for progressionCandidates, so a Candidate from progressionById keeps
// their defaults. Call it before spell, which reads the tier settled here.
Candidate bare(const detail::Progression& row, int tier)
{
    Candidate c;
    c.id = row.id;
    c.name = row.name;
    c.numerals = row.numerals;
    c.mode = detail::progressionModeWord(row.mode);
    c.common = row.common;
    // -1 stands for the row's own qualities, and a tier outside 0 to 2 falls back to it. spell
    // indexes the three-step ladder with this value once it is not negative, so the bound here is
    // what keeps that lookup in range.
    c.tier = tier >= 0 && tier <= 2 ? tier : -1;
    // Bit g belongs to entry g of kGenres, so the order of that list is tied to the table: 0x0000b
    // has bits 0, 1 and 3 set and names entries 0, 1 and 3. Moving or inserting an entry there
    // would give the rows wrong genres without an error from the compiler.
    for (int g = 0; g < library::kGenreCount; ++g)
        if ((row.genres >> g) & 1u)
            c.genres.emplace_back(library::kGenres[static_cast<std::size_t>(g)]);
    // Rows may give fewer moods than the array has room for: "axis-from-v" gives two, and its
    // third slot is null. Stopping at moodCount keeps a string from being made out of that null
    // pointer.
    for (int m = 0; m < row.moodCount; ++m)
        c.moods.emplace_back(row.moods[static_cast<std::size_t>(m)]);
    return c;
}

// Adds the chords to a Candidate that bare has made. Steps and tones grow together, one entry each
// per chord, so the same index names the same chord in both. It appends, so a second call on the
// same Candidate would double the chords.
void spell(Candidate& c, const detail::Progression& row, const calculator::Key& key)
{
    // The chord array is longer than short rows need, and chordCount says how much is filled; the
    // entries after it are zeroed, not chords.
    for (int i = 0; i < row.chordCount; ++i) {
        const detail::ProgressionChord& chord = row.chords[static_cast<std::size_t>(i)];
        library::ChordStep step;
        // Roots stay relative to the tonic: 7 is the chord a fifth above it in whatever key. The
        // key itself comes in only with the track.
        step.root = chord.root;
        // For "pop-axis" a tier of -1 gives M, M, m, M, the qualities the numerals show; tier 1
        // gives M7, 7, m7, M7 from the middle of each ladder.
        step.quality = c.tier < 0 ? chord.quality : chord.ladder[static_cast<std::size_t>(c.tier)];
        // A chord that lasts several bars is one step with more beats: "blues-12" has seven chords
        // of 16, 8, 8, 4, 4, 4 and 4 beats, together 48, or twelve bars of four.
        step.beats = chord.beats;
        // Like the root it counts from the tonic: in "varnholt" the first chord on 7 has bass 11,
        // one of its tones 2, 7, 11. -1 is copied through where a row gives no bass.
        step.bass = chord.bass;
        c.steps.push_back(std::move(step));
        // The three sets belong to the row and do not follow the tier. The first chord of
        // "pop-axis" at tier 2 is spelled M9, yet its tones stay 0, 4, 7; the 11 and 2 that the M9
        // adds are among its colours 2, 9, 11, and 5 is its avoid note. Together they make up the
        // seven notes of the major scale.
        c.tones.push_back({tonesOf(chord.tones), tonesOf(chord.colours), tonesOf(chord.avoid)});
    }
    // Comes after the loop because the track is made from the finished list of steps. This is the
    // one use of the key in here.
    c.track = trackOf(c.steps, calculator::estimateOf(key));
}

// A value in [0, 0.01) from the seed and the id, so equal scores order the same way for the
// same seed.
double jitter(std::uint64_t seed, std::string_view id)
{
    // Unsigned 64-bit arithmetic wraps by definition, so the large products here are no overflow.
    // Nothing else feeds the value, neither a clock nor a random source, so a seed gives the same
    // order on every run.
    std::uint64_t h = (seed * 0x9e3779b97f4a7c15ull) ^ 0x14650fb0739d0383ull;
    // The exclusive or comes before the multiplication, so the order of the letters counts as well
    // as which ones occur. The cast to unsigned char makes a byte above 127 come out the same
    // whether char is signed or not.
    for (const char c : id)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    // The shift folds the high bits of h into the low ones before the multiplication, since a
    // product carries bits upwards only; without it the low bits of the product would not depend
    // on the high bits of h.
    const std::uint64_t a = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    // a >> 11 leaves 53 bits and a >> 44 only 20, so the result stays below 2^53 and a double
    // holds it exactly.
    const std::uint64_t b = (a >> 11) ^ (a >> 44);
    // Scaling by 2^-53 brings the number below 1, and 0.01 shrinks it under the smallest step
    // between scores. The other parts of a score are multiples of 0.25, so this can order ties but
    // cannot lift a row past a better one.
    return static_cast<double>(b) * 0x1.0p-53 * 0.01;
}

} // namespace

// Ranks the table for a query. The key is a filter and a bonus, the genre and the moods are
// bonuses only, and the exclude list is a filter; so a query with an unknown genre or mood still
// gets an answer. Without a key the rows of both families compete, and the Candidates come back
// without steps, tones or track.
std::vector<Candidate> progressionCandidates(const CandidateQuery& query, const std::optional<calculator::Key>& key)
{
    const bool minorKey = key && calc::modeIsMinor(key->mode);
    const std::string_view keyWord = key ? calc::modeKey(key->mode) : "";
    // The transparent std::less<> lets the lookup below take a string_view without building a
    // string. Words match by exact spelling, case included, and one that the query names twice
    // still scores once.
    const std::set<std::string, std::less<>> moods(query.moods.begin(), query.moods.end());

    // Sorting happens on these small records, and a row becomes a Candidate only once it is among
    // those returned. The pointer goes into the constant table, so it stays valid however the
    // vector moves its entries.
    struct Ranked {
        const detail::Progression* row;
        double score;
        std::string reason;
    };
    std::vector<Ranked> ranked;
    const detail::Progression* table = detail::progressionTable();
    for (int r = 0; r < detail::kProgressionCount; ++r) {
        const detail::Progression& row = table[r];
        // Excluded rows leave before scoring, so they take none of the query.count places, and the
        // next best rows move up.
        if (std::find(query.exclude.begin(), query.exclude.end(), row.id) != query.exclude.end())
            continue;
        double score = 0.0;
        std::vector<std::string> reasons;
        if (key) {
            // A row of the other family is dropped, not just marked down: a minor key gets no
            // major or mixolydian row however well genre and moods fit.
            if (detail::progressionIsMinor(row.mode) != minorKey)
                continue;
            const std::string word = detail::progressionModeWord(row.mode);
            // The same mode is worth twice as much as the same family. When the key's word is
            // "dorian" and it counts as minor, "dorian-axis" starts at 3 and "minor-axis" at 1.5;
            // the difference of 1.5 outweighs one matching mood but not a matching genre.
            if (word == keyWord) {
                score = 3.0;
                reasons.push_back("mode " + word);
            } else {
                score = 1.5;
                reasons.push_back("mode " + word + " (its family)");
            }
        }
        // The range test stands first because && stops there: a genre outside the list must reach
        // neither the shift nor the index into kGenres. Such a genre simply adds nothing.
        if (query.genre >= 0 && query.genre < library::kGenreCount && ((row.genres >> query.genre) & 1u)) {
            score += 2.0;
            reasons.push_back(std::string("genre ") + library::kGenres[static_cast<std::size_t>(query.genre)]);
        }
        std::string matched;
        for (int m = 0; m < row.moodCount; ++m) {
            const char* mood = row.moods[static_cast<std::size_t>(m)];
            if (moods.find(std::string_view(mood)) == moods.end())
                continue;
            // Each match is worth 1, so a row with three fitting moods gains 3. The words are
            // joined in the row's order, not the query's.
            score += 1.0;
            if (!matched.empty())
                matched += ", ";
            matched += mood;
        }
        if (!matched.empty())
            reasons.push_back("mood " + matched);
        // Added for every row that is still in, so the reason text is never empty even when
        // nothing in the query matched.
        reasons.push_back("common " + std::to_string(row.common));
        std::string reason;
        for (const std::string& part : reasons) {
            if (!reason.empty())
                reason += " \xC2\xB7 ";
            reason += part;
        }
        // For "pop-axis" in a key whose word is "major", with genre 0 and the mood "uplifting",
        // the sum is 3 + 2 + 1 and 3 × 0.25 for common, so 6.75 plus the jitter. common runs from
        // 1 to 3 in the table and so moves a score by at most 0.5 between rows, less than one
        // matching mood.
        ranked.push_back({&row, row.common * 0.25 + score + jitter(query.seed, row.id), std::move(reason)});
    }
    // Highest score first. Rows whose scores are equal to the last bit would keep their table
    // order, so the result is fixed for given arguments.
    std::stable_sort(
        ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.score > b.score; });

    std::vector<Candidate> out;
    for (const Ranked& r : ranked) {
        // The size is cast to a signed type, so a count of 0 or less stops at once and gives an
        // empty list; compared as unsigned, a negative count would look huge. A count above the
        // number of ranked rows gives them all.
        if (static_cast<std::int64_t>(out.size()) >= query.count)
            break;
        Candidate c = bare(*r.row, query.tier);
        // Rounded to two decimals only after the sort, so the order rests on the full value. The
        // jitter can show up in it, 6.757 becoming 6.76, and two neighbours can show the same
        // score although the sort told them apart.
        c.score = std::round(r.score * 100.0) / 100.0;
        c.reason = r.reason;
        // Without a key spell is left out altogether, so such a Candidate describes its
        // progression through the numerals but has no steps.
        if (key)
            spell(c, *r.row, *key);
        out.push_back(std::move(c));
    }
    return out;
}

// Looks one row up by its exact id and builds it in full, with bare and then spell. Unlike
// progressionCandidates it does not compare the row's mode with the key: a minor row asked for in
// a major key is spelled all the same. An unknown id gives nullopt.
std::optional<Candidate> progressionById(std::string_view id, const calculator::Key& key, int tier)
{
    const detail::Progression* table = detail::progressionTable();
    for (int r = 0; r < detail::kProgressionCount; ++r) {
        // id is a string_view, so this compares the text and not the addresses.
        if (id != table[r].id)
            continue;
        Candidate c = bare(table[r], tier);
        spell(c, table[r], key);
        return c;
    }
    return std::nullopt;
}

// Lists the mood words a query can match, sorted and without repeats. The caller gets a reference
// to one shared list, which lives until the program ends.
const std::vector<std::string>& progressionMoods()
{
    // The lambda runs once, on the first call; the language makes concurrent callers wait for it,
    // and later ones share that one list.
    static const std::vector<std::string> moods = [] {
        // A set drops repeats and sorts by byte value: "dark" stands in many rows but comes out
        // once.
        std::set<std::string> all;
        const detail::Progression* table = detail::progressionTable();
        for (int r = 0; r < detail::kProgressionCount; ++r)
            for (int m = 0; m < table[r].moodCount; ++m)
                all.emplace(table[r].moods[static_cast<std::size_t>(m)]);
        return std::vector<std::string>(all.begin(), all.end());
    }();
    return moods;
}

} // namespace jorv::harmony
