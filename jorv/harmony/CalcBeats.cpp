/*
 * Lays a sample map or a chord track out in beats for the calculator. Position in a chord list is
 * the beat number, so beats without a chord keep an empty entry with root -1. Notes move by plain
 * addition while roots and basses wrap within the octave, and chordAt reads a list as an endless
 * loop.
 */
#include "jorv/harmony/CalcBeats.h"

#include "jorv/harmony/ChordHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jorv::harmony::calculator {
namespace {

int pcOf(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

} // namespace

bool fourFour(const SampleMap& map)
{
    return !map.meter.has_value();
}

int beatsOf(const SampleMap& map)
{
    std::size_t beats = 0;
    for (const MapBar& bar : map.bars)
        beats += bar.beats.size();
    return static_cast<int>(std::min<std::size_t>(beats, INT32_MAX));
}

bool calculable(const SampleMap& map)
{
    return fourFour(map) && beatsOf(map) > 0 && !map.notes.empty();
}

std::vector<BeatNote> notesInBeats(const SampleMap& map, int semitones)
{
    // Beats over seconds comes first because a note ending at the sample's end then lands on the
    // loop's last beat line; 16 beats in 8 seconds give 2 beats a second, as 120 BPM would.
    double rate = 0.0;
    if (map.tempo.lengthOk && map.tempo.beats > 0 && map.seconds > 0.0)
        rate = map.tempo.beats / map.seconds;
    else if (map.tempo.bpm > 0.0)
        rate = map.tempo.bpm / 60.0;
    if (!(rate > 0.0) || !std::isfinite(rate))
        return {};
    std::vector<BeatNote> notes;
    notes.reserve(map.notes.size());
    for (const CalcNote& n : map.notes)
        notes.push_back({n.start * rate, (n.start + n.length) * rate, n.pitch + semitones, n.amp});
    return notes;
}

std::vector<BeatChord> chordTrack(const SampleMap& map, int semitones)
{
    std::vector<BeatChord> chords;
    for (const MapBar& bar : map.bars) {
        for (const MapBeat& beat : bar.beats) {
            BeatChord c;
            c.implied = bar.implied;
            if (beat.root >= 0) {
                c.root = pcOf(static_cast<long long>(beat.root) + semitones);
                c.quality = beat.q;
                c.bass = beat.bass >= 0 ? pcOf(static_cast<long long>(beat.bass) + semitones) : -1;
                c.p = beat.p;
                c.tones = detail::chordTones(c.root, c.quality);
            }
            chords.push_back(std::move(c));
        }
    }
    return chords;
}

std::vector<BeatChord> perBeatOf(const ChordTrack& track)
{
    // The small allowance keeps a length a hair over 8 at 8 beats, while 8.25 still opens a ninth.
    const double beats = std::ceil(track.length - 1e-9);
    if (!(beats > 0.0))
        return {};
    const int n = beats > kMaxTrackBeats ? kMaxTrackBeats : static_cast<int>(beats);
    std::vector<BeatChord> chords(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ChordSpan* span = track.at(i + 0.5);
        if (span == nullptr || span->root < 0)
            continue;
        BeatChord& c = chords[static_cast<std::size_t>(i)];
        c.root = pcOf(span->root);
        c.quality = span->quality;
        c.bass = span->bass >= 0 ? pcOf(span->bass) : -1;
        c.p = 1.0;
        c.tones = detail::chordTones(c.root, c.quality);
    }
    return chords;
}

const BeatChord* chordAt(const std::vector<BeatChord>& chords, double beat)
{
    if (chords.empty() || !std::isfinite(beat))
        return nullptr;
    const auto n = static_cast<double>(chords.size());
    // fmod keeps the sign: in a list of 8, beat 9.3 reads entry 1, and beat -0.5 floors to -1 and
    // becomes entry 7. The search then steps back, wrapping, at most once through the list. The
    // returned pointer is valid only while the caller's vector is unchanged.
    double s = std::fmod(std::floor(beat), n);
    if (s < 0.0)
        s += n;
    auto index = static_cast<std::size_t>(s);
    for (std::size_t k = 0; k < chords.size(); ++k) {
        const BeatChord& c = chords[index];
        if (c.root >= 0)
            return &c;
        index = index == 0 ? chords.size() - 1 : index - 1;
    }
    return nullptr;
}

} // namespace jorv::harmony::calculator
