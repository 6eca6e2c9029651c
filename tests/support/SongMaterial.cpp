/*
 * Turns a song description into four stereo stems, their mix and the tempo and key facts a test
 * can check against. A spec becomes timed notes and drum hits by seeded random choices; the notes
 * go through a MIDI file and fluidsynth, the hits are mixed from Hydrogen drum kit samples, and
 * the stems are then filtered, balanced and scaled together. Rendered stems are kept on disk in a
 * folder named by a hash of the spec, and a marker file tells a finished folder from a missing
 * one. Leading silence is added after loading, so one render serves different silences. The rest
 * is lists of specs and a measure of how close an estimated stem comes to the true one.
 */
#include "tests/support/SongMaterial.h"

#include "tests/support/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; runTool passes it on so the tools inherit the
// environment of the test.
extern char** environ;

#ifndef JORV_SONG_MATERIAL
// Used when the build defines no folder. It is a relative path, so the cache then lands under the
// current working directory.
#define JORV_SONG_MATERIAL "song-material"
#endif

namespace jorv::test::material {

namespace {

namespace fs = std::filesystem;

// Bump when the notes, the drums or the mixing change, so caches are made anew.
constexpr int kGeneratorVersion = 7;
// Full paths, because posix_spawn does not search PATH. makeSong checks that they exist before it
// relies on them.
constexpr const char* kFluidsynth = "/usr/bin/fluidsynth";
constexpr const char* kSoundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kKitRoot = "/usr/share/hydrogen/data/drumkits";
constexpr const char* kSox = "/usr/bin/sox"; // decodes the electronic kits' FLAC samples
// Time kept after the last bar so releases, reverb and ringing drum samples can fade instead of
// being cut at the bar line.
constexpr double kTailSec = 1.5;

// A small deterministic generator (splitmix64), the same on every platform.
class Rng {
public:
    // Multiplying by a large odd constant puts neighbouring seeds far apart, so songs seeded 11
    // and 12 do not start from nearly the same state.
    explicit Rng(std::uint64_t seed)
        : state_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull)
    {
    }
    std::uint64_t next()
    {
        // The state moves by a fixed step and the mixing below works on a copy. Unsigned
        // arithmetic wraps by definition, so the overflow is part of the method and gives the same
        // sequence everywhere.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits divided by 2^53 fill a double's precision exactly, so the result can be 0
    // but stays below 1.
    double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; } // 0 ... 1
    // Gives 0 to n - 1. n must be positive, since the remainder by zero is undefined.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// Semitones above the tonic, indexed by 0-based scale degree: degree 4 is 7 semitones up in both
// scales.
const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Times are in seconds from the first note of the song. The channel is an index into the
// ChannelSetup list that render passes to midiFile, so the two must agree.
struct Note {
    double sec = 0.0;
    double len = 0.0;
    int key = 60;
    int velocity = 100;
    int channel = 0;
};

// The values index KitLayers::layers. drumCount is the array size and must stay last.
enum Drum { kick, snare, side, hatClosed, hatOpen, ride, crash, clap, drumCount };

// There is no length: a hit plays its sample to the end, or to the end of the stem.
struct Hit {
    double sec = 0.0;
    Drum drum = kick;
    int velocity = 100;
};

// Where things fall in time: song time 0 is the first note.
struct Timeline {
    double beat = 0.5;
    double bar = 2.0;
    double swing = 0.5;
    double firstBar = 0.0; // the downbeat after the pickup

    // Time of position `pos` (in beats, off-beat eighths swung) of bar `b`.
    double at(int b, double pos) const
    {
        // Splits the position into whole beats and a fraction, then bends the fraction so that 0.5
        // lands on the swing point and both halves stay linear. With swing 0.62, position 1.5
        // becomes 1.62 beats, 0.25 becomes 0.31 and 0.75 becomes 0.81. Whole beats do not move,
        // and a swing of 0.5 changes nothing. Positions of 4 or more simply run into the next bar,
        // which lets a note's end be looked up the same way as its start.
        const double whole = std::floor(pos);
        const double f = pos - whole;
        const double warped = f < 0.5 ? f / 0.5 * swing : swing + (f - 0.5) / 0.5 * (1.0 - swing);
        return firstBar + b * bar + (whole + warped) * beat;
    }
};

// Bars have four beats. The pickup occupies the time from 0 to firstBar, so bar 0 starts after it:
// 2 pickup beats at 76 bpm put bar 0 at about 1.579 s.
Timeline timelineOf(const SongSpec& s)
{
    Timeline t;
    t.beat = 60.0 / s.bpm;
    t.bar = 4.0 * t.beat;
    t.swing = s.swing;
    t.firstBar = s.pickupBeats * t.beat;
    return t;
}

// render sizes the stems from this, so notes and samples that ring on beyond it are cut there.
double songLength(const SongSpec& s)
{
    const Timeline t = timelineOf(s);
    return t.firstBar + s.bars * t.bar + kTailSec;
}

// Pitch classes are 0 to 11 with C as 0; near() turns them into real keys.
struct Chord {
    int root = 0; // pitch class
    std::array<int, 3> tones {}; // pitch classes: root, third, fifth
};

// Builds a triad by taking the degree and the second and fourth scale steps above it, wrapping
// within the scale. In G minor (tonic 7) degree 5 gives 7 + 8, 7 + 0 and 7 + 3, which are pitch
// classes 3, 7 and 10: E flat, G, B flat. The progression repeats over the bars and must not be
// empty, since its size is a divisor.
Chord chordOf(const SongSpec& s, int bar)
{
    const int* scale = s.minor ? kMinor : kMajor;
    const int degree = s.progression[static_cast<std::size_t>(bar) % s.progression.size()];
    Chord c;
    for (int i = 0; i < 3; ++i)
        c.tones[static_cast<std::size_t>(i)] = (s.tonic + scale[(degree + 2 * i) % 7]) % 12;
    c.root = c.tones[0];
    return c;
}

// The key nearest `around` whose pitch class is `pc`.
int near(int pc, int around)
{
    // First finds the matching key at or below `around`, then moves up an octave if that is more
    // than 6 away. near(7, 42) finds 31, which is 11 below, and returns 43. The added 12 keeps the
    // remainder from going negative. A key exactly 6 below stays there, so near(0, 42) is 36 and
    // results run from around - 6 to around + 5.
    int k = around - ((around - pc) % 12 + 12) % 12;
    if (around - k > 6)
        k += 12;
    return k;
}

// Start and length in beats within a bar, before swing; Timeline::at turns both ends into seconds.
struct Span {
    double pos, len;
};

// One bar of bass. A sparse song takes the two long notes whatever its groove. The first span
// starts at beat 0 in each pattern, which is where writeParts insists on the chord's root.
std::vector<Span> bassRhythm(const SongSpec& s)
{
    if (s.sparse)
        return {{0, 1.8}, {2, 1.8}};
    switch (s.groove) {
    case Groove::backbeat:
        return {{0, 1.4}, {1.5, 0.45}, {2, 1.4}, {3.5, 0.45}};
    case Groove::hiphop:
        return {{0, 1.2}, {1.5, 0.45}, {2, 0.8}, {3.5, 0.45}};
    case Groove::sixteenths:
        return {{0, 0.7}, {0.75, 0.7}, {2.5, 0.45}, {3, 0.45}, {3.5, 0.4}};
    case Groove::dnb:
        return {{0, 2.3}, {2.5, 1.3}};
    case Groove::fourFloor:
        return {{0, 0.3}, {0.5, 0.4}, {1.5, 0.4}, {2.5, 0.4}, {3.5, 0.4}};
    case Groove::oneDrop:
        return {{0, 1.4}, {1.5, 0.45}, {2.5, 0.45}, {3, 0.9}};
    case Groove::shuffle:
        return {{0, 0.9}, {1, 0.9}, {2, 0.9}, {3, 0.9}};
    }
    // One note held for the whole bar, for a groove that no case above returns for.
    return {{0, 4}};
}

// One bar of chord strokes. Sparse songs and the one-drop groove share the short strokes on beats
// 2 and 4, so this test must come before the switch.
std::vector<Span> chordRhythm(const SongSpec& s)
{
    if (s.sparse || s.groove == Groove::oneDrop)
        return {{1, 0.3}, {3, 0.3}};
    switch (s.groove) {
    case Groove::backbeat:
        return {{0, 1.9}, {2, 1.9}};
    case Groove::hiphop:
        return {{0, 1.4}, {1.5, 2.4}};
    case Groove::fourFloor:
        return {{0, 0.4}, {1.5, 0.4}, {3, 0.4}};
    case Groove::shuffle:
        return {{0, 0.5}, {1.5, 0.4}, {2, 0.5}, {3.5, 0.4}};
    default:
        return {{0, 3.9}};
    }
}

// The lead's rhythms, one bar each; fast songs use the slower ones.
std::vector<std::vector<Span>> leadRhythms(const SongSpec& s)
{
    std::vector<std::vector<Span>> r {
        {{0, 1}, {1, 0.5}, {1.5, 0.5}, {2, 1.5}, {3.5, 0.5}},
        {{0, 0.5}, {0.5, 0.5}, {1, 1}, {2, 0.5}, {2.5, 0.5}, {3, 1}},
        {{0, 1.5}, {1.5, 0.5}, {2, 2}},
        {{0, 3}},
    };
    // Replaces the list instead of adding to it, so the busy rhythms are gone above 140 bpm. The
    // new list also has four entries, because writeParts takes entry 3 for the end of a phrase.
    if (s.bpm > 140.0)
        r = {{{0, 2}, {2, 1.5}, {3.5, 0.5}}, {{0, 1.5}, {1.5, 2.5}}, {{0, 4}}, {{0, 1}, {1, 1}, {2, 2}}};
    // Appended at the end so that entry 3 keeps its meaning. At 72 bpm the shortest note here, a
    // quarter of a beat, still lasts about 0.2 s.
    if (s.bpm < 85.0 && !s.sparse)
        r.push_back({{0, 0.75}, {0.75, 0.25}, {1, 0.5}, {1.5, 0.5}, {2, 0.75}, {2.75, 0.25}, {3, 1}});
    return r;
}

struct Parts {
    std::vector<Note> bass, other, lead;
    std::vector<Hit> drums;
};

// Writes bass, chords, lead and drums in turn from one random sequence. An extra or missing draw
// shifts everything drawn after it, so even a small edit here changes the songs and calls for a
// new kGeneratorVersion. Only the seed and the musical fields are read, not the instrument
// programs, so specs that differ just in programs get the same notes.
Parts writeParts(const SongSpec& s)
{
    const Timeline t = timelineOf(s);
    const int* scale = s.minor ? kMinor : kMajor;
    Rng rng(s.seed * 7919u + 17u);
    Parts p;

    // Bass: the chord's root, now and then its fifth or octave.
    const int bassAround = s.groove == Groove::dnb ? 34 : 42;
    for (int b = 0; b < s.bars; ++b) {
        const Chord c = chordOf(s, b);
        const auto rhythm = bassRhythm(s);
        for (std::size_t i = 0; i < rhythm.size(); ++i) {
            int key = near(c.root, bassAround);
            // The first note of a bar stays on the root, and because the test stops at i == 0 it
            // uses up no random number. Later notes leave the root a quarter of the time, split
            // evenly between the fifth and the octave above.
            if (i > 0 && rng.uniform() < 0.25)
                key = rng.uniform() < 0.5 ? near(c.tones[2], bassAround + 3) : key + 12;
            const double from = t.at(b, rhythm[i].pos);
            // The length is the difference of two swung times, so a note ends where the swing puts
            // its end position. Every second note is a little softer, 92 against 100.
            p.bass.push_back({from, t.at(b, rhythm[i].pos + rhythm[i].len) - from, key, 100 - 8 * (i % 2 == 1)});
        }
    }

    // Chords in a close voicing around middle C; a soft pad under them unless sparse.
    for (int b = 0; b < s.bars; ++b) {
        const Chord c = chordOf(s, b);
        for (const Span& sp : chordRhythm(s)) {
            const double from = t.at(b, sp.pos);
            // Moving each tone to the key nearest 63 keeps them between 57 and 68, so the
            // inversion changes with the chord instead of the hand jumping. The chords use channel
            // 0 and the pad below uses channel 1, which render gives separate programs and pans.
            for (const int tone : c.tones)
                p.other.push_back({from, t.at(b, sp.pos + sp.len) - from, near(tone, 63), 78, 0});
        }
        if (!s.sparse)
            for (const int tone : c.tones)
                p.other.push_back({t.at(b, 0), t.bar * 0.98, near(tone, 57), 52, 1});
    }

    // The lead: chord tones on strong positions, steps of the scale between, a bar's rest
    // or long note every fourth bar; silent in the intro.
    const auto rhythms = leadRhythms(s);
    int degree = 0; // scale degree, counted up from the tonic at key 72
    // Degree 0 is the tonic somewhere from key 55 to 66, and 7 degrees make an octave. With tonic
    // 0 in major, degree 0 is key 60, degree 7 is 72 and degree -1 is 59. The floor and the double
    // remainder are what make negative degrees fall into the octave below.
    auto keyOfDegree = [&](int d) {
        const int octave = static_cast<int>(std::floor(d / 7.0));
        return 55 + (s.tonic + 5) % 12 + 12 * octave + scale[((d % 7) + 7) % 7];
    };
    // Looks at the seven degrees around `from`, which cover the whole scale once, so a chord tone
    // is found. Triads leave gaps of at most three degrees, so the melody moves by one step at
    // most here. On a tie the lower degree wins, since the search runs upward and replaces its
    // choice only for a smaller distance.
    auto nearestChordDegree = [&](int from, const Chord& c) {
        int best = from, bestDist = 99;
        for (int d = from - 3; d <= from + 3; ++d) {
            const int pc = ((keyOfDegree(d) % 12) + 12) % 12;
            if (std::find(c.tones.begin(), c.tones.end(), pc) != c.tones.end() && std::abs(d - from) < bestDist) {
                best = d;
                bestDist = std::abs(d - from);
            }
        }
        return best;
    };
    // One note per pickup beat, from time 0 up to the first bar. With 2 pickup beats these are
    // degrees 5 and 6, leading to 7 on the downbeat. They play at the start even when the song has
    // an intro.
    for (int k = 0; k < s.pickupBeats; ++k) {
        degree = 7 - s.pickupBeats + k; // climbing to the downbeat
        p.lead.push_back({k * t.beat, t.beat * 0.9, keyOfDegree(degree), 96});
    }
    // The melody starts from the upper tonic, also when there was no pickup to lead there.
    degree = 7;
    for (int b = s.introBars; b < s.bars; ++b) {
        const Chord c = chordOf(s, b);
        // Phrases are four bars long and counted from the end of the intro, not from bar 0.
        const int inPhrase = (b - s.introBars) % 4;
        if (inPhrase == 3 && rng.uniform() < 0.5)
            continue; // a breath
        // The closing bar of a phrase takes entry 3: one three-beat note up to 140 bpm, two short
        // notes and a long one above. The other bars draw from the full list.
        const auto& rhythm = inPhrase == 3
            ? rhythms[3 % rhythms.size()]
            : rhythms[static_cast<std::size_t>(rng.below(static_cast<int>(rhythms.size())))];
        for (const Span& sp : rhythm) {
            // True for positions 0 and 2, the first and third beats. The exact comparison works
            // because the positions used are multiples of a quarter and have no rounding error.
            const bool strong = std::fmod(sp.pos, 2.0) == 0.0;
            if (strong)
                degree = nearestChordDegree(degree, c);
            else
                degree += rng.uniform() < 0.5 ? -1 : 1;
            // Limits the wandering to degrees 3 to 12; in C major that is keys 65 to 81. The
            // limited value is carried into the next note, so the line turns back instead of
            // drifting on.
            degree = std::clamp(degree, 3, 12);
            const double from = t.at(b, sp.pos);
            // Ends the note 20 ms early, so a repeated key has a gap before it sounds again.
            p.lead.push_back({from, t.at(b, sp.pos + sp.len) - from - 0.02, keyOfDegree(degree), 92 + rng.below(12)});
        }
    }

    // Drums from the first bar after the intro.
    auto hit = [&](int b, double pos, Drum d, int velocity) {
        // Moves the hit by up to 3 ms either way. Each hit draws its own shift, so two drums on
        // the same beat may be a few milliseconds apart.
        const double jitter = (rng.uniform() - 0.5) * 0.006;
        const int v = std::clamp(velocity + rng.below(13) - 6, 1, 127);
        // The first beat of a song with no pickup and no intro can be shifted to before 0. That
        // must not stay negative, because placeDrums converts the time to an unsigned frame index.
        p.drums.push_back({std::max(0.0, t.at(b, pos) + jitter), d, v});
    };
    for (int b = s.introBars; b < s.bars; ++b) {
        // A crash every eight bars, counted from where the drums enter.
        if ((b - s.introBars) % 8 == 0)
            hit(b, 0, crash, 100);
        switch (s.groove) {
        case Groove::backbeat:
            hit(b, 0, kick, 112);
            hit(b, 2, kick, 105);
            // The extra kick on the second half of beat 3 comes in odd bars, counted from the
            // start of the song and not from the end of the intro.
            if (b % 2 == 1)
                hit(b, 2.5, kick, 90);
            hit(b, 1, snare, 110);
            hit(b, 3, snare, 112);
            for (int e = 0; e < 8; ++e)
                hit(b, e * 0.5, hatClosed, e % 2 == 0 ? 92 : 66);
            break;
        case Groove::hiphop:
            hit(b, 0, kick, 115);
            hit(b, 1.5, kick, 95);
            hit(b, 2, kick, 105);
            hit(b, 1, snare, 112);
            hit(b, 3, snare, 115);
            for (int e = 0; e < 8; ++e)
                hit(b, e * 0.5, hatClosed, e % 2 == 0 ? 90 : 62);
            break;
        case Groove::sixteenths:
            for (const double pos : {0.0, 0.75, 2.5, 3.25})
                hit(b, pos, kick, pos == 0.0 ? 115 : 98);
            hit(b, 1, snare, 112);
            hit(b, 3, snare, 114);
            // Three levels make the accent: 88 on the beat, 70 on the eighth between and 52 on the
            // remaining sixteenths, each before the random change of up to 6.
            for (int e = 0; e < 16; ++e)
                hit(b, e * 0.25, hatClosed, e % 4 == 0 ? 88 : (e % 2 == 0 ? 70 : 52));
            break;
        case Groove::dnb:
            hit(b, 0, kick, 118);
            hit(b, 2.5, kick, 108);
            hit(b, 1, snare, 115);
            hit(b, 3, snare, 117);
            for (int e = 0; e < 8; ++e)
                hit(b, e * 0.5, e % 2 == 0 ? hatClosed : ride, e % 2 == 0 ? 80 : 70);
            break;
        case Groove::fourFloor:
            for (int q = 0; q < 4; ++q)
                hit(b, q, kick, 115);
            hit(b, 1, clap, 105);
            hit(b, 3, clap, 108);
            for (int q = 0; q < 4; ++q)
                hit(b, q + 0.5, hatOpen, 78);
            for (int e = 0; e < 16; e += 2)
                hit(b, e * 0.25, hatClosed, 48);
            break;
        case Groove::oneDrop:
            // Kick and side stick meet on beat 3, and beat 1 gets no kick.
            hit(b, 2, kick, 112);
            hit(b, 2, side, 108);
            for (int e = 0; e < 8; ++e)
                hit(b, e * 0.5, hatClosed, e % 2 == 0 ? 78 : 60);
            break;
        case Groove::shuffle:
            hit(b, 0, kick, 112);
            hit(b, 2, kick, 106);
            hit(b, 1, snare, 108);
            hit(b, 3, snare, 110);
            for (int e = 0; e < 8; ++e)
                hit(b, e * 0.5, ride, e % 2 == 0 ? 86 : 64);
            break;
        }
    }
    // Hits were added drum by drum within a bar, so they need sorting to run in time. placeDrums
    // just adds samples and does not depend on the order.
    std::sort(p.drums.begin(), p.drums.end(), [](const Hit& a, const Hit& b) { return a.sec < b.sec; });
    return p;
}

// ---- MIDI ------------------------------------------------------------------------------

void putVarLen(std::string& out, std::uint32_t v)
{
    // MIDI's variable-length number has 7 bits per byte, highest group first, with the top bit set
    // on all but the last byte. The groups come out lowest first, so they are collected and
    // written backwards: 200 becomes 0x81 0x48. Five bytes are enough for 32 bits.
    char bytes[5];
    int n = 0;
    bytes[n++] = static_cast<char>(v & 0x7F);
    while ((v >>= 7) != 0)
        bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
    while (n > 0)
        out.push_back(bytes[--n]);
}

// Writes the lowest `bytes` bytes of v, highest first: 1,000,000 in 3 bytes is 0F 42 40. Higher
// bits are dropped silently.
void putBigEndian(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Its position in the list given to midiFile is the MIDI channel. Programs are 0-based, and a pan
// of 64 is the centre.
struct ChannelSetup {
    int program = 0;
    int pan = 64;
    int volume = 100;
    int reverb = 30;
};

// A format-0 file whose ticks are 0.1 ms (10,000 per quarter at one quarter a second).
std::string midiFile(const std::vector<Note>& notes, const std::vector<ChannelSetup>& channels)
{
    struct Event {
        std::uint32_t tick;
        int order; // note-offs before note-ons at the same tick
        std::string bytes;
    };
    std::vector<Event> events;
    // The setup messages sit at tick 0 with order 0, below the 1 and 2 used for notes. Program,
    // volume and pan are therefore in force before a note that starts at tick 0.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const auto ch = static_cast<char>(c);
        const ChannelSetup& s = channels[c];
        events.push_back({0, 0, {static_cast<char>(0xC0 | ch), static_cast<char>(s.program)}});
        events.push_back({0, 0, {static_cast<char>(0xB0 | ch), 7, static_cast<char>(s.volume)}});
        events.push_back({0, 0, {static_cast<char>(0xB0 | ch), 10, static_cast<char>(s.pan)}});
        events.push_back({0, 0, {static_cast<char>(0xB0 | ch), 91, static_cast<char>(s.reverb)}});
        events.push_back({0, 0, {static_cast<char>(0xB0 | ch), 93, 0}});
    }
    for (const Note& n : notes) {
        const auto on = static_cast<std::uint32_t>(std::llround(n.sec * 10000.0));
        // A note lasts at least 10 ms, or 100 ticks, so its end comes after its start even if the
        // length was zero or negative.
        const auto off = static_cast<std::uint32_t>(std::llround((n.sec + std::max(0.01, n.len)) * 10000.0));
        const auto ch = static_cast<char>(n.channel);
        events.push_back(
            {on, 2, {static_cast<char>(0x90 | ch), static_cast<char>(n.key), static_cast<char>(n.velocity)}});
        events.push_back({off, 1, {static_cast<char>(0x80 | ch), static_cast<char>(n.key), 0}});
    }
    // Ends sort before starts at the same tick, so a key struck again just as it is released is
    // not cut off by its own earlier note-off. The stable sort keeps the setup messages in the
    // order they were added.
    std::stable_sort(events.begin(), events.end(),
        [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    std::string track;
    putVarLen(track, 0);
    // Built from a character list, as is the end-of-track mark below, which contains a zero byte
    // that a plain string literal would stop at.
    track += std::string {'\xFF', '\x51', '\x03'};
    putBigEndian(track, 1'000'000, 3); // a quarter a second
    std::uint32_t last = 0;
    for (const Event& e : events) {
        // The file stores the distance from the event before. The subtraction is unsigned and
        // relies on the sort above to stay at zero or more.
        putVarLen(track, e.tick - last);
        last = e.tick;
        track += e.bytes;
    }
    putVarLen(track, 0);
    track += std::string {'\xFF', '\x2F', '\x00'};
    // The header gives its own length of 6, then format 0, one track and 10,000 ticks per quarter.
    // The track was built first because its byte count has to be written ahead of it.
    std::string file = "MThd";
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2);
    putBigEndian(file, 1, 2);
    putBigEndian(file, 10000, 2);
    file += "MTrk";
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file += track;
    return file;
}

// Runs a tool with its output thrown away; false with the reason when it cannot start or
// does not end well.
bool runTool(std::vector<std::string> args, std::string& error)
{
    // These pointers lead into the strings of `args`, which is taken by value so they are writable
    // and stay alive until the function returns. The list must end in a null pointer and needs at
    // least one entry.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns its error code instead of setting errno, so the result is compared with
    // 0.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + args[0];
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait while the tool is still running, so EINTR means wait again.
    // Other errors mean the exit status can no longer be had.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = "lost " + args[0];
            return false;
        }
    // A tool killed by a signal counts as failed, as does a non-zero exit code. The message names
    // the last argument, which both callers make a file name.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = args[0] + " failed on " + args[args.size() - 1];
        return false;
    }
    return true;
}

// The rate and sample format are fixed here: render refuses a file that is not 44,100 Hz. Float
// output leaves the rounding to 16 bits for after the levels are set. The gain of 0.4 does not
// decide the final loudness, as render scales each part anyway.
bool runFluidsynth(const fs::path& midi, const fs::path& wav, std::string& error)
{
    return runTool({kFluidsynth, "-n", "-i", "-q", "-R", "1", "-C", "0", "-g", "0.4", "-r", "44100", "-O", "float",
                       "-T", "wav", "-F", wav.string(), kSoundfont, midi.string()},
        error);
}

// ---- drums -----------------------------------------------------------------------------

struct Sample {
    // Both channels have the same length; a mono file has been spread over the two by kitSample.
    std::vector<float> left, right;
};

// Reads a kit sample at 44.1 kHz (linear interpolation from another rate); mono samples
// are panned by `pan` (-1 left ... 1 right) at constant power. FLAC samples are decoded by
// sox into `work` first.
std::optional<Sample> kitSample(const fs::path& file, double pan, const fs::path& work)
{
    fs::path wav = file;
    if (file.extension() == ".flac") {
        wav = work / (file.stem().string() + ".kit.wav");
        std::string ignored;
        if (!runTool({kSox, file.string(), "-b", "16", "-e", "signed-integer", wav.string()}, ignored))
            return std::nullopt;
    }
    const Audio a = readWav(wav);
    // Only a decoded copy is removed. For a WAV sample `wav` is the kit's own file, which must
    // stay.
    if (wav != file) {
        std::error_code ec;
        fs::remove(wav, ec);
    }
    if (a.channels.empty() || a.frames() == 0)
        return std::nullopt;
    Sample s;
    // Source frames per output frame. A 48 kHz file read for 44.1 kHz gives about 1.088, so the
    // output has fewer frames than the file.
    const double step = a.sampleRate / kRate;
    const auto frames = static_cast<std::size_t>(static_cast<double>(a.frames()) / step);
    const bool mono = a.channels.size() == 1;
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    // The factor of root 2 makes a centred mono sample pass at gain 1. At pan 0.35 the gains are
    // about 0.69 left and 1.23 right, and their squares still add up to 2. Stereo samples keep
    // their own image and ignore the pan.
    const double gl = mono ? std::cos(angle) * std::numbers::sqrt2 : 1.0;
    const double gr = mono ? std::sin(angle) * std::numbers::sqrt2 : 1.0;
    s.left.resize(frames);
    s.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = static_cast<double>(i) * step;
        const auto k = static_cast<std::size_t>(x);
        const double f = x - static_cast<double>(k);
        auto read = [&](const std::vector<float>& ch) {
            const double a0 = ch[k];
            // Past the last frame the sample counts as silence, so the final interpolation does
            // not read beyond the data.
            const double a1 = k + 1 < ch.size() ? ch[k + 1] : 0.0;
            return a0 + (a1 - a0) * f;
        };
        s.left[i] = static_cast<float>(read(a.channels[0]) * gl);
        s.right[i] = static_cast<float>(read(a.channels[mono ? 0 : 1]) * gr);
    }
    return s;
}

// Indexed by Drum. placeDrums picks a layer by its position, so the order of the file names in
// loadKit decides which sample a loud hit gets.
struct KitLayers {
    std::array<std::vector<Sample>, drumCount> layers; // softest first
};

// Loads a whole kit into memory and gives up at the first file that cannot be read, naming it in
// `error`.
std::optional<KitLayers> loadKit(Kit kit, const fs::path& work, std::string& error)
{
    struct Entry {
        Drum drum;
        std::vector<std::string> files;
        double pan;
    };
    const std::vector<std::string> pearlLayers {"Softest", "Soft", "Med", "Hard", "Hardest"};
    auto pearl = [&](const std::string& stem) {
        std::vector<std::string> out;
        for (const auto& l : pearlLayers)
            out.push_back(stem + "-" + l + ".wav");
        return out;
    };
    auto forzee = [](const std::string& stem, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(stem + "-" + std::to_string(i) + ".wav");
        return out;
    };
    // Each kit below lists all eight drums. A drum left out would have no layers, and placeDrums
    // would then have nothing valid to choose for it.
    std::vector<Entry> entries;
    fs::path folder;
    if (kit == Kit::pearl) {
        folder = fs::path(kKitRoot) / "The Black Pearl 1.0";
        entries = {{kick, pearl("PearlKick"), 0.0}, {snare, pearl("PearlSnare"), 0.05},
            {side, pearl("PearlSideStick"), 0.0}, {hatClosed, pearl("SabianHatClosed"), 0.35},
            {hatOpen, pearl("SabianHatOpen"), 0.35}, {ride, pearl("PaisteRide"), -0.35},
            {crash, pearl("SabianCrash"), -0.25}, {clap, {"HandClap.wav"}, 0.0}};
    } else if (kit == Kit::electro) {
        folder = fs::path(kKitRoot) / "HardElectro1";
        entries = {{kick, {"HardHse_K_03_B.flac", "PowR_BD_1.flac", "HardHse_K_02.flac"}, 0.0},
            {snare, {"PowR_SN_1.flac"}, 0.0}, {side, {"Clap_1.flac"}, 0.0},
            {hatClosed, {"CHH_1.flac", "Hard_CHH_02.flac", "Hard_CHH_01.flac"}, 0.0},
            {hatOpen, {"Hard_Hse_OHH_1.flac"}, 0.0}, {ride, {"PowR_HH_1.flac", "PowR_HH_2.flac"}, 0.0},
            {crash, {"Hard_Hse_OHH_1.flac"}, 0.0}, {clap, {"Clap_1.flac", "Amp_Clap_1.flac"}, 0.0}};
    } else if (kit == Kit::empire) {
        folder = fs::path(kKitRoot) / "ElectricEmpireKit";
        entries = {{kick, {"EE_Kick_Low_2.flac", "EE_Kick_Low_1.flac", "EE_Kick_Hard_1.flac"}, 0.0},
            {snare, {"EE_Snare_2.flac", "EE_Snare_1.flac"}, 0.05}, {side, {"EE_Click.flac"}, 0.0},
            {hatClosed, {"EE_Hat_Cl_Bs.flac", "EE_Hat_Cl_Dirty.flac"}, 0.3}, {hatOpen, {"EE_Hat_Op_Dirty.flac"}, 0.3},
            {ride, {"EE_Hat_Ring_2.flac"}, -0.3}, {crash, {"EE_Hat_Op_Phaser.flac"}, -0.2},
            {clap, {"EE_Clap.flac", "EE_Clap_Hard.flac"}, 0.0}};
    } else {
        folder = fs::path(kKitRoot) / "ForzeeStereo";
        entries = {{kick, forzee("Kick", 5), 0.0}, {snare, forzee("Snare", 5), 0.0}, {side, forzee("Stick", 4), 0.0},
            {hatClosed, forzee("HiHatClosed", 5), 0.0}, {hatOpen, forzee("HiHatOpen", 4), 0.0},
            {ride, forzee("Ride", 3), 0.0}, {crash, forzee("Crash18", 4), 0.0}, {clap, forzee("SnareRim", 5), 0.0}};
    }
    KitLayers k;
    for (const Entry& e : entries)
        for (const std::string& f : e.files) {
            auto s = kitSample(folder / f, e.pan, work);
            if (!s) {
                error = "cannot read the drum sample " + (folder / f).string();
                return std::nullopt;
            }
            k.layers[e.drum].push_back(std::move(*s));
        }
    return k;
}

void placeDrums(const std::vector<Hit>& hits, const KitLayers& kit, std::vector<float>& left, std::vector<float>& right)
{
    for (const Hit& h : hits) {
        const auto& layers = kit.layers[h.drum];
        const int n = static_cast<int>(layers.size());
        // Divides the velocity range evenly among the layers: with 5 layers, velocity 66 gives 330
        // / 128, layer 2, and velocity 112 gives layer 4, the hardest.
        const int layer = std::clamp(h.velocity * n / 128, 0, n - 1);
        const Sample& s = layers[static_cast<std::size_t>(layer)];
        // The chosen layer is also scaled by velocity, from about 0.36 at 1 to 1.0 at 127, so
        // drums with a single layer still have accents. Velocity 112 gives about 0.92.
        const float gain = static_cast<float>(0.35 + 0.65 * h.velocity / 127.0);
        const auto at = static_cast<std::size_t>(std::llround(h.sec * kRate));
        // Adds to what is there, so hits overlap and ring on together. A sample that reaches the
        // end of the stem is cut.
        for (std::size_t i = 0; i < s.left.size() && at + i < left.size(); ++i) {
            left[at + i] += gain * s.left[i];
            right[at + i] += gain * s.right[i];
        }
    }
}

// ---- cache and mixing ------------------------------------------------------------------

std::string describe(const SongSpec& s)
{
    // This text is the cache key. A new SongSpec field that affects the sound has to be written
    // here, or songs that differ in it would share one render. The silence is not part of it
    // because makeSong adds that after loading.
    std::ostringstream o;
    // The classic locale fixes the decimal point and leaves out digit grouping, so the key does
    // not change with the user's settings.
    o.imbue(std::locale::classic());
    o << kGeneratorVersion << '|' << s.name << '|' << s.bpm << '|' << s.swing << '|' << s.tonic << '|' << s.minor << '|'
      << s.pickupBeats << '|' << s.introBars << '|' << s.bars << '|' << static_cast<int>(s.groove) << '|'
      << s.bassProgram << '|' << s.chordProgram << '|' << s.leadProgram << '|' << static_cast<int>(s.kit) << '|'
      << s.sparse << '|' << s.seed;
    for (const int d : s.progression)
        o << ',' << d;
    if (s.centredChords) // only where set, so the other songs keep their cached renders
        o << "|centred";
    return o.str();
}

std::string folderName(const SongSpec& s)
{
    // Mixes each byte of the description into a 64-bit value by xor and multiply. The cast to
    // unsigned char gives the same result whether or not char is signed. Eight of the sixteen hex
    // digits go into the name, after the song's own name.
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : describe(s)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return s.name + "-" + std::string(hex, 8);
}

// The index is the stem index used throughout, so render's output, the cached files and
// Song::stems line up by position.
const char* const kStemFiles[4] = {"drums.wav", "bass.wav", "other.wav", "lead.wav"};

// Taken over both channels together, so scaling by it leaves the left-right balance alone. Empty
// stems give 0.
double rms(const std::array<std::vector<float>, 2>& st)
{
    double e = 0.0;
    std::size_t n = 0;
    for (const auto& ch : st) {
        for (const float v : ch)
            e += static_cast<double>(v) * v;
        n += ch.size();
    }
    return n > 0 ? std::sqrt(e / static_cast<double>(n)) : 0.0;
}

// Makes the four stems at their final level, all with the same number of frames. The order of the
// steps matters: the offset is removed before loudness is measured, and the peak is taken after
// balancing. On failure it returns nothing with the reason in `error`, and the caller clears the
// work folder.
std::optional<std::array<std::array<std::vector<float>, 2>, 4>> render(
    const SongSpec& s, const fs::path& work, std::string& error)
{
    const Parts parts = writeParts(s);
    const auto frames = static_cast<std::size_t>(std::ceil(songLength(s) * kRate));
    std::array<std::array<std::vector<float>, 2>, 4> stems;
    for (auto& st : stems)
        for (auto& ch : st)
            ch.assign(frames, 0.0f);

    const auto kit = loadKit(s.kit, work, error);
    if (!kit)
        return std::nullopt;
    placeDrums(parts.drums, *kit, stems[kStemDrums][0], stems[kStemDrums][1]);

    // The chords sit to one side and their pad to the other (or both in the centre); bass
    // and lead in the centre.
    const bool chordsLeft = s.seed % 2 == 0;
    // Even seeds put the chords left at 34 and the pad right at 98; odd seeds swap the sides with
    // 94 and 30.
    const int chordPan = s.centredChords ? 64 : chordsLeft ? 34 : 94;
    const int padPan = s.centredChords ? 64 : chordsLeft ? 98 : 30;
    const int padProgram = s.minor ? 89 : 48;
    // Ties each note list to its stem and channels. The position in `channels` must match
    // Note::channel, so for the chord stem the chords come first and the pad second.
    const struct {
        int stem;
        const std::vector<Note>* notes;
        std::vector<ChannelSetup> channels;
    } midiParts[3] = {
        {kStemBass, &parts.bass, {{s.bassProgram, 64, 110, 8}}},
        {kStemOther, &parts.other, {{s.chordProgram, chordPan, 100, 35}, {padProgram, padPan, 90, 45}}},
        {kStemLead, &parts.lead, {{s.leadProgram, 64, 110, 30}}},
    };
    for (const auto& part : midiParts) {
        const fs::path mid = work / (std::string(kStemFiles[part.stem]) + ".mid");
        const fs::path wav = work / (std::string(kStemFiles[part.stem]) + ".render.wav");
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before fluidsynth opens it.
        std::ofstream(mid, std::ios::binary) << midiFile(*part.notes, part.channels);
        if (!runFluidsynth(mid, wav, error))
            return std::nullopt;
        const Audio a = readWav(wav);
        if (a.channels.size() != 2 || a.sampleRate != 44100) {
            error = "fluidsynth wrote no stereo 44.1 kHz file for " + mid.string();
            return std::nullopt;
        }
        // fluidsynth decides the length of its own file. A longer one is cut to the stem, and a
        // shorter one leaves the zeros already there.
        for (std::size_t c = 0; c < 2; ++c) {
            const auto& src = a.channels[c];
            std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(std::min(src.size(), frames)),
                stems[static_cast<std::size_t>(part.stem)][c].begin());
        }
    }

    // Samples with a DC offset (some of the soundfont's pads have one) would make a stem
    // mostly offset: a 15 Hz high-pass takes it out, as a mix engineer's would.
    for (auto& st : stems)
        for (auto& ch : st) {
            // A one-pole filter with a factor of about 0.998 per sample. For a constant input, v -
            // x1 is 0 and the output shrinks by that factor, so the offset dies away while faster
            // changes pass. The input has to be stored in x1 before v is overwritten, and the
            // state starts anew for each channel.
            const double a = std::exp(-2.0 * std::numbers::pi * 15.0 / kRate);
            double x1 = 0.0, y1 = 0.0;
            for (float& v : ch) {
                const double y = a * (y1 + v - x1);
                x1 = v;
                y1 = y;
                v = static_cast<float>(y);
            }
        }

    // A balance like a produced song's: drums loudest, the other parts a little below.
    const double want[4] = {1.0, 0.85, 0.85, 0.8};
    for (std::size_t st = 0; st < 4; ++st) {
        // A silent stem has no level to scale from and is left as it is, which also avoids
        // dividing by zero.
        const double r = rms(stems[st]);
        if (r > 0.0)
            for (auto& ch : stems[st])
                for (float& v : ch)
                    v = static_cast<float>(v * want[st] / r);
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            double m = 0.0;
            for (const auto& st : stems)
                m += st[c][i];
            peak = std::max(peak, std::abs(m));
        }
    // Room for the sum, and no stem of its own past the 16-bit range.
    for (const auto& st : stems)
        for (const auto& ch : st)
            for (const float v : ch)
                peak = std::max(peak, static_cast<double>(std::abs(v)));
    // One gain for all stems keeps the balance and puts the highest peak, of the mix or of a
    // single stem, at 0.89. A peak of 8.9 gives a gain of 0.1. A stem can peak above the mix where
    // parts cancel, which is why both were measured.
    const double gain = peak > 0.0 ? 0.89 / peak : 1.0;
    for (auto& st : stems)
        for (auto& ch : st)
            for (float& v : ch)
                v = static_cast<float>(v * gain);
    return stems;
}

// Rounds to the steps of a 16-bit file, so 0.5 becomes 16384 / 32767. The clamp keeps the rounded
// number within -32767 to 32767, so the narrowing cast cannot overflow.
float quantised(float v)
{
    return static_cast<float>(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))) / 32767.0f;
}

} // namespace

// Computes the facts from the spec alone, with no look at the audio, so it must follow the same
// timeline as writeParts.
Truth truthOf(const SongSpec& spec, double silenceSec)
{
    const Timeline t = timelineOf(spec);
    Truth truth;
    truth.bpm = spec.bpm;
    truth.musicStartSec = silenceSec;
    // Rounds the pickup up to whole bars: 0 beats give 0, 1 to 4 give 1. The first downbeat is
    // then the start of the bar the pickup belongs to, at or before the first note. Two pickup
    // beats at 76 bpm and no silence give about -1.58 s, so the value can be negative.
    const int barsBack = (spec.pickupBeats + 3) / 4;
    truth.firstDownbeatSec = silenceSec + t.firstBar - barsBack * t.bar;
    truth.tonic = spec.tonic;
    truth.minor = spec.minor;
    return truth;
}

std::string defaultCacheFolder()
{
    return JORV_SONG_MATERIAL;
}

// Renders the song if the cache lacks it, then loads the stems and puts `silenceSec` of silence in
// front, which must not be negative. On failure it returns nothing with the reason in `error`.
std::optional<Song> makeSong(
    const SongSpec& spec, double silenceSec, const std::string& cacheFolder, std::string& error)
{
    const bool electronic = spec.kit == Kit::electro || spec.kit == Kit::empire;
    // sox is needed just for the kits with FLAC samples. The other kits repeat kKitRoot to fill
    // the fourth place, which costs one more harmless check.
    for (const char* need : {kFluidsynth, kSoundfont, kKitRoot, electronic ? kSox : kKitRoot})
        if (!fs::exists(need)) {
            error = std::string("missing ") + need + " (run scripts/setup.sh)";
            return std::nullopt;
        }
    const fs::path folder = fs::path(cacheFolder) / folderName(spec);
    std::error_code ec;
    // The marker decides, not the folder, so a folder without it is not taken for a finished
    // render.
    if (!fs::exists(folder / "done", ec)) {
        fs::create_directories(cacheFolder, ec);
        // The work folder lies beside the final one, so the rename below stays within one file
        // system. The process id keeps parallel test processes apart; it does not separate two
        // threads making the same song.
        const fs::path work = fs::path(cacheFolder) / (folderName(spec) + ".work-" + std::to_string(getpid()));
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
        auto stems = render(spec, work, error);
        if (!stems) {
            fs::remove_all(work, ec);
            return std::nullopt;
        }
        for (std::size_t st = 0; st < 4; ++st) {
            Audio a;
            a.sampleRate = 44100;
            a.channels = {(*stems)[st][0], (*stems)[st][1]};
            if (!writeWav(work / kStemFiles[st], a, WavEncoding::pcm16)) {
                error = "cannot write " + (work / kStemFiles[st]).string();
                fs::remove_all(work, ec);
                return std::nullopt;
            }
            // Drops the large float render once the 16-bit stem is written. There is none for the
            // drums, so the error code is ignored.
            fs::remove(work / (std::string(kStemFiles[st]) + ".render.wav"), ec);
        }
        {
            // The text file records the facts for the render without silence. The code here does
            // not read it back but works them out from the spec again.
            const Truth t = truthOf(spec, 0.0);
            std::ofstream truth(work / "truth.txt");
            truth.imbue(std::locale::classic());
            truth << describe(spec) << "\nbpm " << t.bpm << "\nfirstDownbeatSec " << t.firstDownbeatSec
                  << "\nmusicStartSec " << t.musicStartSec << "\ntonic " << t.tonic << "\nminor " << t.minor << "\n";
        }
        // Written after the stems, and the folder gets its final name after that, so other
        // processes see either no song or a complete one.
        std::ofstream(work / "done") << "1\n";
        fs::rename(work, folder, ec);
        if (ec) // another process finished the same song first
            fs::remove_all(work, ec);
    }

    Song song;
    song.spec = spec;
    song.silenceSec = silenceSec;
    song.truth = truthOf(spec, silenceSec);
    // The silence is a whole number of frames, rounded to the nearest.
    const auto lead = static_cast<std::size_t>(std::llround(silenceSec * kRate));
    for (std::size_t st = 0; st < 4; ++st) {
        const Audio a = readWav(folder / kStemFiles[st]);
        if (a.channels.size() != 2) {
            error = "cannot read " + (folder / kStemFiles[st]).string();
            return std::nullopt;
        }
        for (std::size_t c = 0; c < 2; ++c) {
            auto& ch = song.stems[st][c];
            ch.assign(lead, 0.0f);
            ch.insert(ch.end(), a.channels[c].begin(), a.channels[c].end());
            // Puts freshly read samples back on the 16-bit grid, before they are summed into the
            // mix below.
            for (float& v : ch)
                v = quantised(v);
        }
    }
    // One length serves for all stems, as render makes them equally long. A stem shorter than the
    // first would be read past its end here.
    const std::size_t n = song.stems[0][0].size();
    song.left.assign(n, 0.0f);
    song.right.assign(n, 0.0f);
    for (const auto& st : song.stems)
        for (std::size_t i = 0; i < n; ++i) {
            song.left[i] += st[0][i];
            song.right[i] += st[1][i];
        }
    return song;
}

// Signal-to-distortion ratio in decibels, with both channels pooled. An error with a hundredth of
// the signal's energy gives 20 dB, and an all-zero estimate gives 0 dB.
double sdr(const std::array<std::vector<float>, 2>& truth, const std::vector<float>& estLeft,
    const std::vector<float>& estRight)
{
    double signal = 0.0, error = 0.0;
    const std::vector<float>* est[2] = {&estLeft, &estRight};
    for (std::size_t c = 0; c < 2; ++c) {
        // Compares the common length, so extra frames on either side do not count.
        const std::size_t n = std::min(truth[c].size(), est[c]->size());
        for (std::size_t i = 0; i < n; ++i) {
            const double s = truth[c][i];
            const double d = s - (*est[c])[i];
            signal += s * s;
            error += d * d;
        }
    }
    // The small constants keep the result finite: a perfect estimate gives a large number instead
    // of infinity, and two silent signals give 0 dB.
    return 10.0 * std::log10((signal + 1e-12) / (error + 1e-12));
}

// Fields a block does not set keep the defaults of SongSpec. Changing a value that describe()
// writes, even the name, gives the song a new cache folder and a new render.
std::vector<SongSpec> tableSongs()
{
    std::vector<SongSpec> songs;
    {
        SongSpec s; // slow, swung, with a drumless intro
        s.name = "swing78";
        s.bpm = 78;
        s.swing = 0.62;
        s.tonic = 7, s.minor = true; // G minor
        // Scale degrees counted from 0, one chord per bar. In G minor these are chords on G, E
        // flat, C and D, and the chord on D is minor too because the plain minor scale is used.
        s.progression = {0, 5, 3, 4};
        // Bass and chords play through the intro, while lead and drums wait for bar 2.
        s.introBars = 2;
        s.bars = 14;
        s.groove = Groove::hiphop;
        s.bassProgram = 33, s.chordProgram = 4, s.leadProgram = 65; // fingered bass, electric piano, alto sax
        s.seed = 11;
        songs.push_back(s);
    }
    {
        SongSpec s; // slow with sixteenth hats and a syncopated kick
        s.name = "sixteenths72";
        // Below 85 bpm and not sparse, so the lead may also draw the busier rhythm that
        // leadRhythms adds.
        s.bpm = 72;
        s.tonic = 2, s.minor = true; // D minor
        s.progression = {0, 3, 5, 4};
        s.bars = 12;
        s.groove = Groove::sixteenths;
        s.bassProgram = 38, s.chordProgram = 0, s.leadProgram = 73; // synth bass, piano, flute
        s.kit = Kit::forzee;
        s.seed = 12;
        songs.push_back(s);
    }
    {
        SongSpec s; // drum and bass: kick on 1 and the "and" of 3
        s.name = "dnb172";
        s.bpm = 172;
        s.tonic = 9, s.minor = true; // A minor
        s.progression = {0, 0, 5, 6};
        s.bars = 28;
        s.groove = Groove::dnb;
        s.bassProgram = 38, s.chordProgram = 89, s.leadProgram = 80; // synth bass, warm pad, square lead
        s.seed = 13;
        songs.push_back(s);
    }
    {
        SongSpec s; // sparse major with a one-drop beat and a two-beat pickup
        s.name = "onedrop-e";
        s.bpm = 76;
        s.tonic = 4, s.minor = false; // E major: E A B A
        s.progression = {0, 3, 4, 3};
        s.pickupBeats = 2;
        s.bars = 12;
        s.groove = Groove::oneDrop;
        // Leaves out the pad and cuts the bass to two notes a bar. It also keeps this slow song
        // from getting the extra lead rhythm.
        s.sparse = true;
        s.bassProgram = 33, s.chordProgram = 16, s.leadProgram = 56; // fingered bass, organ, trumpet
        s.seed = 14;
        songs.push_back(s);
    }
    {
        SongSpec s; // off-integer pop with a drumless intro and a saw lead
        s.name = "pop117";
        s.bpm = 117.3;
        s.tonic = 0, s.minor = false; // C major
        s.progression = {0, 4, 5, 3};
        s.introBars = 4;
        s.bars = 22;
        s.groove = Groove::backbeat;
        s.bassProgram = 34, s.chordProgram = 1, s.leadProgram = 81; // picked bass, bright piano, saw lead
        s.kit = Kit::forzee;
        s.seed = 15;
        songs.push_back(s);
    }
    {
        SongSpec s; // four to the floor
        s.name = "house124";
        s.bpm = 124;
        s.tonic = 5, s.minor = true; // F minor
        s.progression = {0, 5, 6, 0};
        s.bars = 20;
        s.groove = Groove::fourFloor;
        s.bassProgram = 39, s.chordProgram = 16, s.leadProgram = 54; // synth bass 2, organ, synth voice
        s.seed = 16;
        songs.push_back(s);
    }
    {
        SongSpec s; // a slow ballad
        s.name = "ballad62";
        s.bpm = 61.5;
        s.tonic = 3, s.minor = false; // E flat major
        s.progression = {0, 5, 3, 4};
        s.bars = 10;
        s.groove = Groove::backbeat;
        s.bassProgram = 32, s.chordProgram = 0, s.leadProgram = 71; // acoustic bass, piano, clarinet
        s.seed = 17;
        songs.push_back(s);
    }
    {
        SongSpec s; // a triplet shuffle with a pickup
        s.name = "shuffle150";
        s.bpm = 150;
        // Close to two thirds, so the off-beat eighths fall about where the third note of a
        // triplet would.
        s.swing = 0.66;
        s.tonic = 11, s.minor = true; // B minor
        s.progression = {0, 3, 0, 4};
        s.pickupBeats = 1;
        s.bars = 24;
        s.groove = Groove::shuffle;
        s.bassProgram = 33, s.chordProgram = 26, s.leadProgram = 66; // fingered bass, jazz guitar, tenor sax
        s.kit = Kit::forzee;
        s.seed = 18;
        songs.push_back(s);
    }
    return songs;
}

// The table songs, a wider set of tempos, keys and kits, and then the analysis cases, in that
// order.
std::vector<SongSpec> benchSongs()
{
    std::vector<SongSpec> songs = tableSongs();
    // Takes the fields by position, so neighbouring numbers such as pickup, intro and bars are
    // easy to swap without an error from the compiler.
    auto add
        = [&](std::string name, double bpm, double swing, int tonic, bool minor, std::vector<int> prog, int pickup,
              int intro, int bars, Groove g, int bass, int chords, int lead, Kit kit, bool sparse, std::uint32_t seed) {
              SongSpec s;
              s.name = std::move(name);
              s.bpm = bpm;
              s.swing = swing;
              s.tonic = tonic;
              s.minor = minor;
              s.progression = std::move(prog);
              s.pickupBeats = pickup;
              s.introBars = intro;
              s.bars = bars;
              s.groove = g;
              s.bassProgram = bass;
              s.chordProgram = chords;
              s.leadProgram = lead;
              s.kit = kit;
              s.sparse = sparse;
              s.seed = seed;
              songs.push_back(s);
          };
    add("hiphop88", 88, 0.58, 1, true, {0, 5, 3, 4}, 0, 0, 24, Groove::hiphop, 38, 4, 80, Kit::forzee, false, 21);
    add("hiphop95", 95.5, 0.64, 8, false, {0, 5, 3, 4}, 2, 2, 24, Groove::hiphop, 33, 0, 65, Kit::pearl, false, 22);
    add("rock132", 132, 0.5, 9, false, {0, 4, 5, 3}, 0, 2, 36, Groove::backbeat, 34, 29, 81, Kit::pearl, false, 23);
    add("dnb174", 174, 0.5, 6, true, {0, 5, 6, 0}, 0, 4, 40, Groove::dnb, 38, 48, 54, Kit::forzee, false, 24);
    add("dnb160", 160, 0.5, 4, true, {0, 3, 5, 4}, 0, 0, 36, Groove::dnb, 39, 89, 80, Kit::pearl, false, 25);
    add("house128", 128, 0.5, 10, true, {0, 3, 4, 0}, 0, 4, 36, Groove::fourFloor, 38, 4, 81, Kit::forzee, false, 26);
    add("slow66", 66, 0.5, 2, false, {0, 3, 4, 3}, 1, 2, 14, Groove::sixteenths, 33, 0, 73, Kit::pearl, false, 27);
    add("funk104", 103.7, 0.5, 7, false, {0, 3, 0, 4}, 0, 0, 28, Groove::sixteenths, 36, 16, 56, Kit::forzee, false,
        28);
    add("reggae82", 82, 0.55, 7, false, {0, 3, 0, 4}, 0, 2, 18, Groove::oneDrop, 33, 16, 65, Kit::pearl, false, 29);
    // Three pickup beats of the four in a bar, so truthOf puts the first downbeat one beat, about
    // 0.54 s, before the first note.
    add("shuffle112", 112, 0.67, 0, true, {0, 3, 4, 0}, 3, 0, 28, Groove::shuffle, 32, 26, 66, Kit::pearl, false, 30);
    add("pop98", 98, 0.5, 5, false, {0, 5, 3, 4}, 0, 4, 28, Groove::backbeat, 34, 0, 53, Kit::forzee, false, 31);
    // Sparse thins the bass and chords, but the drums still follow the hip-hop groove in full.
    add("ballad70", 70, 0.6, 11, false, {0, 3, 4, 3}, 0, 2, 14, Groove::hiphop, 32, 0, 71, Kit::pearl, true, 32);
    // The returned list is a temporary that lives until the loop ends, so its songs can be moved
    // out instead of copied.
    for (SongSpec& s : analysisCaseSongs())
        songs.push_back(std::move(s));
    return songs;
}

std::vector<SongSpec> analysisCaseSongs()
{
    std::vector<SongSpec> songs;
    {
        SongSpec s; // slow, with a kick on the "and" of 3 and a hard synth bass on the off-beats
        s.name = "offbeat74";
        s.bpm = 74;
        s.tonic = 2, s.minor = false; // D major
        s.progression = {0, 4, 5, 3};
        s.bars = 12;
        s.groove = Groove::backbeat;
        s.bassProgram = 38, s.chordProgram = 4, s.leadProgram = 65; // synth bass, electric piano, alto sax
        s.kit = Kit::forzee;
        s.seed = 42;
        songs.push_back(s);
    }
    {
        SongSpec s; // fast, on one chord, stopping dead with the release tail after it
        s.name = "fast172";
        s.bpm = 172;
        s.tonic = 10, s.minor = true; // B flat minor
        // Four equal degrees sound the same as a single one, but they are written into the cache
        // key as four.
        s.progression = {0, 0, 0, 0};
        s.bars = 24;
        s.groove = Groove::backbeat;
        s.bassProgram = 38, s.chordProgram = 89, s.leadProgram = 80; // synth bass, warm pad, square lead
        // Leaves two bass notes and two short chords a bar, with no pad held across the bar lines.
        s.sparse = true;
        s.seed = 82;
        songs.push_back(s);
    }
    {
        SongSpec s; // E minor on i-VII-VI-VII with the tonic on E2 in the bass
        s.name = "eminor92";
        s.bpm = 92;
        s.tonic = 4, s.minor = true;
        // Bass roots are placed near key 42, so the E of this song lands on key 40, with D on 38
        // and C on 36.
        s.progression = {0, 6, 5, 6};
        s.bars = 16;
        s.groove = Groove::backbeat;
        s.bassProgram = 38, s.chordProgram = 4, s.leadProgram = 73; // synth bass, electric piano, flute
        s.kit = Kit::forzee;
        s.seed = 50;
        songs.push_back(s);
    }
    return songs;
}

} // namespace jorv::test::material

namespace jorv::test::material {

// ---- songs for the stem separation ------------------------------------------------------
// Kept apart from the lists above so their specs (and so their cached renders) stay as
// they are.

std::vector<SongSpec> stemSongs()
{
    // The rows fill this by position. The last field has a default, so a row names it only to
    // centre the chords.
    struct Row {
        const char* name;
        double bpm;
        double swing;
        int tonic;
        bool minor;
        std::vector<int> progression;
        int pickup, intro, bars;
        Groove groove;
        int bass, chords, lead; // General MIDI programs, 0-based
        Kit kit;
        std::uint32_t seed;
        bool centred = false; // chords and pad in the centre
    };
    // The four voice rows share a seed and differ in name and lead program alone. writeParts does
    // not read the program, so they get the same notes, and the names keep their renders apart.
    const Row rows[] = {
        // Led by piano chords.
        {"piano-ballad68", 68, 0.5, 3, false, {0, 5, 3, 4}, 0, 1, 12, Groove::backbeat, 32, 0, 52, Kit::pearl, 41,
            true},
        {"piano-pop104", 104, 0.5, 7, false, {0, 4, 5, 3}, 1, 2, 20, Groove::backbeat, 33, 1, 73, Kit::forzee, 42},
        {"epiano-soul90", 90, 0.6, 10, true, {0, 3, 4, 0}, 0, 0, 16, Groove::hiphop, 33, 4, 66, Kit::pearl, 43, true},
        {"piano-house122", 122, 0.5, 9, true, {0, 5, 2, 6}, 0, 2, 24, Groove::fourFloor, 38, 0, 81, Kit::electro, 44},
        {"piano-shuffle96", 96, 0.66, 2, false, {0, 3, 4, 3}, 0, 0, 16, Groove::shuffle, 32, 2, 64, Kit::forzee, 45},
        // Led by warm pads.
        {"pad-dnb170", 170, 0.5, 4, true, {0, 5, 6, 4}, 0, 2, 32, Groove::dnb, 38, 89, 52, Kit::forzee, 46, true},
        {"pad-ambient84", 84, 0.5, 1, false, {0, 3, 5, 4}, 0, 1, 14, Groove::sixteenths, 39, 88, 73, Kit::empire, 47},
        {"pad-trance136", 136, 0.5, 6, true, {0, 5, 3, 6}, 0, 4, 24, Groove::fourFloor, 38, 90, 80, Kit::electro, 48},
        {"pad-chill92", 92, 0.58, 5, false, {0, 5, 3, 4}, 2, 0, 16, Groove::hiphop, 33, 89, 53, Kit::pearl, 49, true},
        {"pad-halo100", 100, 0.5, 11, true, {0, 3, 0, 4}, 0, 2, 18, Groove::backbeat, 39, 94, 85, Kit::empire, 50,
            true},
        // Synth bass under an electronic kit.
        {"synth-house126", 126, 0.5, 0, true, {0, 5, 3, 4}, 0, 0, 24, Groove::fourFloor, 39, 4, 54, Kit::electro, 51,
            true},
        {"synth-electro118", 118, 0.5, 8, false, {0, 4, 5, 3}, 0, 2, 20, Groove::sixteenths, 38, 16, 82, Kit::empire,
            52},
        {"synth-dnb174", 174, 0.5, 2, true, {0, 6, 5, 4}, 0, 0, 32, Groove::dnb, 39, 5, 68, Kit::electro, 53},
        {"synth-hiphop84", 84, 0.6, 3, true, {0, 3, 6, 4}, 1, 0, 14, Groove::hiphop, 38, 0, 71, Kit::empire, 54, true},
        {"synth-pop112", 112, 0.5, 5, false, {0, 3, 4, 5}, 0, 2, 20, Groove::backbeat, 39, 90, 40, Kit::electro, 55},
        // One song with four lead voices on the same notes.
        {"voice-choir96", 96, 0.5, 0, false, {0, 5, 3, 4}, 0, 0, 12, Groove::backbeat, 33, 0, 52, Kit::forzee, 56},
        {"voice-flute96", 96, 0.5, 0, false, {0, 5, 3, 4}, 0, 0, 12, Groove::backbeat, 33, 0, 73, Kit::forzee, 56},
        {"voice-sax96", 96, 0.5, 0, false, {0, 5, 3, 4}, 0, 0, 12, Groove::backbeat, 33, 0, 65, Kit::forzee, 56},
        {"voice-square96", 96, 0.5, 0, false, {0, 5, 3, 4}, 0, 0, 12, Groove::backbeat, 33, 0, 80, Kit::forzee, 56},
    };
    std::vector<SongSpec> songs;
    for (const Row& r : rows) {
        // Sparse has no column in the table, so it keeps its default for these songs.
        SongSpec s;
        s.name = r.name;
        s.bpm = r.bpm;
        s.swing = r.swing;
        s.tonic = r.tonic;
        s.minor = r.minor;
        s.progression = r.progression;
        s.pickupBeats = r.pickup;
        s.introBars = r.intro;
        s.bars = r.bars;
        s.groove = r.groove;
        s.bassProgram = r.bass;
        s.chordProgram = r.chords;
        s.leadProgram = r.lead;
        s.kit = r.kit;
        s.seed = r.seed;
        // Changes the cache key just for rows that set it, since describe() adds its mark only
        // when it is true.
        s.centredChords = r.centred;
        songs.push_back(s);
    }
    return songs;
}

} // namespace jorv::test::material
