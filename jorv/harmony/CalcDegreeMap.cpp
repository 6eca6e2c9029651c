/*
 * Writes a sample map or a progression as chords and numerals in a chosen key, with degree words
 * for a sample's notes. A sample is first moved towards that key, while its numerals in its own
 * key are read from the unmoved chords; a progression stays where it is. Beats are built first,
 * cut into bars of four, and each bar then shows one of its own beats. degreeText turns the result
 * into one line per bar.
 */
#include "jorv/harmony/CalcDegreeMap.h"

#include "jorv/harmony/CalcVocabulary.h"

#include <algorithm>
#include <array>
#include <optional>

namespace jorv::harmony::calculator {
namespace {

int mod12(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

// Without a chord the beat carries "N.C." and an empty numeral, and that word takes part in the
// comparisons that pick a bar's chord.
DegreeBeat beatOf(int i, const BeatChord& c, const Key& key)
{
    DegreeBeat b;
    b.beat = i;
    b.implied = c.implied;
    if (c.root < 0) {
        b.chord = "N.C.";
        return b;
    }
    b.chord = calc::chordWordOf(c.root, c.quality);
    b.numeral = calc::numeralOf(c.root, c.quality, key.root, key.mode);
    b.p = c.p;
    return b;
}

std::vector<DegreeBar> barsOf(const std::vector<DegreeBeat>& beats)
{
    std::vector<DegreeBar> bars;
    // Ten beats give bars of 4, 4 and 2; no bar is ever empty, which the callers rely on when they
    // read a beat of each bar.
    for (std::size_t b = 0; b < beats.size(); b += 4) {
        DegreeBar bar;
        bar.bar = static_cast<std::int32_t>(b / 4 + 1);
        bar.beats.assign(beats.begin() + static_cast<std::ptrdiff_t>(b),
            beats.begin() + static_cast<std::ptrdiff_t>(std::min(b + 4, beats.size())));
        bars.push_back(std::move(bar));
    }
    return bars;
}

void showBeat(DegreeBar& bar, const DegreeBeat& beat)
{
    bar.chord = beat.chord;
    bar.numeral = beat.numeral;
    bar.own = beat.own;
}

} // namespace

DegreeMap degreeMap(const SampleMap& map, const Key& key)
{
    DegreeMap out;
    const std::optional<MapKey> own = keyOfMap(map);
    out.move = moveKey(own, key);
    out.keyName = key.name;
    const int semitones = out.move.semitones;
    const std::vector<BeatChord> moved = chordTrack(map, semitones);
    const std::vector<BeatChord> unmoved = chordTrack(map, 0);

    std::vector<DegreeBeat> beats;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        DegreeBeat b = beatOf(static_cast<int>(i), moved[i], key);
        // Both lists come from the same bars, so index i is the same beat before and after the
        // move.
        if (moved[i].root >= 0 && own)
            b.own = calc::numeralOf(unmoved[i].root, unmoved[i].quality, own->tonic, own->mode);
        beats.push_back(std::move(b));
    }
    out.bars = barsOf(beats);
    for (DegreeBar& bar : out.bars) {
        const auto index = static_cast<std::size_t>(bar.bar - 1);
        const MapBar* source = index < map.bars.size() ? &map.bars[index] : nullptr;
        // The bar's settled chord is spelled with the same function and move as the beats, so that
        // equal chords compare equal as text. When no beat matches, the bar shows its first beat.
        const std::string word = source != nullptr && source->root >= 0
            ? calc::chordWordOf(mod12(static_cast<long long>(source->root) + semitones), source->q)
            : "N.C.";
        const auto match
            = std::find_if(bar.beats.begin(), bar.beats.end(), [&](const DegreeBeat& b) { return b.chord == word; });
        showBeat(bar, match != bar.beats.end() ? *match : bar.beats.front());
        bar.implied = source != nullptr && source->implied;
    }
    for (const BeatNote& n : notesInBeats(map, semitones))
        out.notes.push_back({n.start, n.end, n.pitch, n.level, degreeWord(n.pitch, key)});
    return out;
}

DegreeMap degreeMapOf(const ChordTrack& track, const Key& key)
{
    DegreeMap out;
    out.move.text = "a progression — not moved";
    out.keyName = key.name;
    std::vector<DegreeBeat> beats;
    const std::vector<BeatChord> chords = perBeatOf(track);
    for (std::size_t i = 0; i < chords.size(); ++i)
        beats.push_back(beatOf(static_cast<int>(i), chords[i], key));
    out.bars = barsOf(beats);
    for (DegreeBar& bar : out.bars) {
        std::size_t best = 0;
        std::ptrdiff_t bestCount = -1;
        for (std::size_t i = 0; i < bar.beats.size(); ++i) {
            const std::ptrdiff_t n = std::count_if(
                bar.beats.begin(), bar.beats.end(), [&](const DegreeBeat& b) { return b.chord == bar.beats[i].chord; });
            // Strictly greater keeps the earliest chord on a tie, so C C G G shows C. "N.C."
            // counts like a chord here: three such beats outvote one C.
            if (n > bestCount) {
                best = i;
                bestCount = n;
            }
        }
        bar.chord = bar.beats[best].chord;
        bar.numeral = bar.beats[best].numeral;
    }
    return out;
}

std::vector<std::string> degreeText(const DegreeMap& map)
{
    std::vector<std::string> lines;
    for (const DegreeBar& bar : map.bars) {
        std::string line = "bar " + std::to_string(bar.bar) + " · " + bar.chord + " " + bar.numeral;
        if (!bar.own.empty() && bar.own != bar.numeral)
            line += " (own: " + bar.own + ")";
        if (bar.implied)
            line += " implied";
        std::vector<std::string> named;
        std::array<bool, 12> seen {};
        const double from = 4.0 * (bar.bar - 1);
        for (const KeyedNote& n : map.notes) {
            // A note is named only in the bar where it starts, and each pitch class once, with the
            // word of its first note: a note from beat 3.5 to 5 belongs to bar 1 alone.
            if (!(n.start >= from && n.start < from + 4.0))
                continue;
            const auto pc = static_cast<std::size_t>(mod12(n.pitch));
            if (seen[pc])
                continue;
            seen[pc] = true;
            named.push_back(std::string(calc::pcName(static_cast<int>(pc))) + "(" + n.word + ")");
        }
        if (!named.empty())
            line += " · " + joined(named, " ");
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace jorv::harmony::calculator
