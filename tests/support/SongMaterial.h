// Songs played by real sampled instruments, made at test and benchmark time with their
// truth written down as they are made: bass, chords and a lead written as MIDI by this
// code and rendered by fluidsynth with the General MIDI soundfont, and drums placed by this
// code from a recorded drum kit's samples. Each part is kept as its own stem, so the mix
// is their exact sum and separation can be scored against them.
//
// Rendered stems are kept in a cache folder (one sub-folder per song and generator
// version), so a build tree renders each song once. Leading silence is not rendered: it
// is put in front when a song is read, so one rendering serves every silence length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorv::test::material {

// What the drums play, four beats to the bar.
enum class Groove {
    backbeat, // kick on 1 and 3, snare on 2 and 4, eighth hats
    hiphop, // swung: kick on 1, the "and" of 2 and 3, snare on 2 and 4
    sixteenths, // sixteenth hats, syncopated kick, snare on 2 and 4
    dnb, // kick on 1 and the "and" of 3, snare on 2 and 4
    fourFloor, // kick on every beat, clap on 2 and 4, open hats off the beat
    oneDrop, // kick and side stick on 3 only, eighth hats
    shuffle, // triplet shuffle on the ride, kick on 1 and 3, snare on 2 and 4
};

// Recorded kits (pearl, forzee) and electronic ones (electro: a hard house kit; empire: a
// machine kit with low, ringing kicks).
enum class Kit { pearl, forzee, electro, empire };

struct SongSpec {
    std::string name;
    double bpm = 120.0;
    double swing = 0.5; // where the off-beat eighth falls within the beat (0.5 straight)
    int tonic = 0; // pitch class, 0 = C
    bool minor = false;
    std::vector<int> progression {0, 4, 5, 3}; // chord roots as scale degrees, one a bar
    int pickupBeats = 0; // beats of lead notes before the first bar
    int introBars = 0; // bars at the start without drums
    int bars = 16; // whole bars after the pickup, the intro included
    Groove groove = Groove::backbeat;
    int bassProgram = 33; // General MIDI programs, 0-based
    int chordProgram = 0;
    int leadProgram = 65;
    Kit kit = Kit::pearl;
    bool sparse = false; // fewer notes in every part
    bool centredChords = false; // chords and pad in the centre with bass and lead, not to the sides
    std::uint32_t seed = 1;
};

inline constexpr int kStemDrums = 0;
inline constexpr int kStemBass = 1;
inline constexpr int kStemOther = 2;
inline constexpr int kStemLead = 3;
inline constexpr double kRate = 44100.0;

// The truth of a song with `silenceSec` of silence before its first note.
struct Truth {
    double bpm = 0.0;
    double musicStartSec = 0.0; // the first note
    double firstDownbeatSec = 0.0; // the last bar line at or before the first note
    int tonic = 0;
    bool minor = false;
};

struct Song {
    SongSpec spec;
    double silenceSec = 0.0;
    Truth truth;
    std::array<std::array<std::vector<float>, 2>, 4> stems; // [drums, bass, other, lead][left, right]
    std::vector<float> left, right; // the mix: the stems' sum
};

// The songs of the analysis and stem tests: a handful of 30-60 s songs that hold every
// kind of song the analysis has got wrong before.
std::vector<SongSpec> tableSongs();

// The wider set the benchmarks run: the table's songs and more, analysisCaseSongs() last.
std::vector<SongSpec> benchSongs();

// Songs for the stem separation: led by piano chords or warm pads, synth bass under an
// electronic kit, and leads of many voices (choir, flute, saxes, synth leads, strings).
// The stem tests run them after the table's songs, the stem benchmark after the bench's.
std::vector<SongSpec> stemSongs();

// Songs that each hold one thing the song analysis once read wrong: a slow song whose
// off-beat kick and bass notes looked like a doubled pulse, a fast song whose stop and
// release tail decided its bar phase, and a minor song whose tonic lies on E2 in the bass.
std::vector<SongSpec> analysisCaseSongs();

Truth truthOf(const SongSpec& spec, double silenceSec);

// The build tree's cache of rendered songs.
std::string defaultCacheFolder();

// The song, rendered into `cacheFolder` unless it is there already; nothing, with the
// reason in `error`, when fluidsynth, the soundfont or the drum kit is missing or a render
// fails.
std::optional<Song> makeSong(
    const SongSpec& spec, double silenceSec, const std::string& cacheFolder, std::string& error);

// Signal to distortion ratio in dB of an estimate of a stereo stem, over the whole song:
// 10 log10 of the stem's energy over the error's.
double sdr(const std::array<std::vector<float>, 2>& truth, const std::vector<float>& estLeft,
    const std::vector<float>& estRight);

} // namespace jorv::test::material
