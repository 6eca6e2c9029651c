/*
 * Turns the rows of a tag store into a short indented text that counts loops by voicing,
 * instrument, genre and key, and one-shots by instrument. heardDigest passes once over the rows,
 * filling one Line for poly loops, one for mono loops and an array of one-shot counts. lineText
 * and topList then render those tallies, and nothing is kept between calls.
 */
#include "jorv/library/Digest.h"

#include "jorv/library/Instruments.h"
#include "jorv/library/RowGuess.h"

#include <algorithm>
#include <array>
#include <utility>

namespace jorv::library {

namespace {

using Pairs = std::vector<std::pair<std::string, int>>;

// The tallies of one voicing. A loop may lack an instrument, genre or root, so each breakdown can
// add up to less than count.
struct Line {
    int count = 0;
    std::array<int, kInstrumentCount> byInstrument {};
    Pairs genres;
    Pairs keys;
};

void tally(Pairs& pairs, const std::string& word)
{
    for (auto& [w, n] : pairs)
        if (w == word) {
            ++n;
            return;
        }
    pairs.emplace_back(word, 1);
}

bool inRange(const Field<int>& instrument, int first, int last)
{
    return instrument.value && *instrument.value >= first && *instrument.value <= last;
}

// The six most frequent, equal counts in byte order of their words; "none" when empty.
std::string topList(Pairs pairs)
{
    if (pairs.empty())
        return "none";
    // Words are distinct here, so the tie-break gives one fixed order whatever the row order: C 2,
    // Am? 3, A 2 comes out as "Am? 3, A 2, C 2".
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    std::string out;
    for (std::size_t i = 0; i < pairs.size() && i < 6; ++i) {
        if (i > 0)
            out += ", ";
        out += pairs[i].first + " " + std::to_string(pairs[i].second);
    }
    return out;
}

std::string lineText(const char* label, const Line& line)
{
    std::string out = label + std::to_string(line.count);
    if (line.count == 0)
        return out;
    Pairs instruments;
    for (std::size_t i = 0; i < line.byInstrument.size(); ++i)
        if (line.byInstrument[i] > 0)
            instruments.emplace_back(kInstruments[i], line.byInstrument[i]);
    out += " \xE2\x80\x94 by instrument: " + topList(std::move(instruments));
    out += "; by genre: " + topList(line.genres);
    out += "; by key (? = heard, a guess): " + topList(line.keys);
    return out;
}

} // namespace

std::string heardDigest(const TagStore& store)
{
    std::array<Line, 2> lines; // poly, mono
    std::array<int, kInstrumentCount> following {};

    for (const SampleTags& row : store.rows) {
        if (isTrack(row) || !row.kind.value)
            continue;
        if (*row.kind.value == Kind::Loop) {
            // Only a voicing heard in the audio counts; a loop whose voicing has another source is
            // left out of both lines.
            if (!row.voicing.value || row.voicing.source != Source::Audio)
                continue;
            Line& line = lines[*row.voicing.value == Voicing::Poly ? 0 : 1];
            ++line.count;
            if (inRange(row.instrument, 0, kInstrumentCount - 1))
                ++line.byInstrument[static_cast<std::size_t>(*row.instrument.value)];
            if (row.genre.value)
                tally(line.genres, *row.genre.value);
            if (row.root.value) {
                // A stated A minor becomes "Am" and a heard one "Am?", so the two are counted
                // apart.
                std::string label = *row.root.value;
                if (row.scale.value && *row.scale.value == "minor")
                    label += 'm';
                if (row.root.source == Source::Audio)
                    label += '?';
                tally(line.keys, label);
            }
        } else if (inRange(row.instrument, 10, 17) && row.root.value) {
            const bool heardPoly = row.voicing.value && *row.voicing.value == Voicing::Poly;
            // A root from a source other than audio counts whatever the voicing. A heard root
            // counts unless the row is poly or its instrument is 13 (chords); a missing voicing
            // passes as not poly.
            if (row.root.source != Source::Audio || (!heardPoly && *row.instrument.value != 13))
                ++following[static_cast<std::size_t>(*row.instrument.value)];
        }
    }

    std::string oneShots = "\n  ONE-SHOTS THAT FOLLOW THE CHORDS (a root stated, or heard on a single note): ";
    for (int i = 10; i <= 17; ++i) {
        if (i > 10)
            oneShots += ", ";
        oneShots += kInstruments[static_cast<std::size_t>(i)];
        oneShots += ' ';
        oneShots += std::to_string(following[static_cast<std::size_t>(i)]);
    }

    // With no loop heard, one sentence replaces both lines; if only one voicing is empty, its line
    // still shows 0.
    if (lines[0].count == 0 && lines[1].count == 0)
        return "  none heard yet \xE2\x80\x94 no loop can lead this track; write the lead (BASS MELODY, MAIN MELODY or "
               "CHORD PROGRESSION)"
            + oneShots;
    return lineText("  POLY LOOP (already chords): ", lines[0]) + "\n"
        + lineText("  MONO LOOP (one line at a time): ", lines[1]) + oneShots;
}

} // namespace jorv::library
