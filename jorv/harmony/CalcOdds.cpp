/*
 * Turns a chord track into text, one line per span of beats. Beats are grouped into spans first;
 * then each of the twelve pitch classes gets a role from the span's chord and the key, and the
 * role picks a weight that is scaled into a share. On-beat and off-beat shares stay separate in
 * the span until the line is written from both.
 */
#include "jorv/harmony/CalcOdds.h"

#include "jorv/harmony/CalcVocabulary.h"

#include <algorithm>
#include <cmath>

namespace jorv::harmony::calculator {
namespace {

// In C++ the remainder takes the dividend's sign, so -4 stays -4 until 12 is added to give 8.
int mod12(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

bool holds(const std::vector<int>& tones, int pc)
{
    return std::find_if(tones.begin(), tones.end(), [&](int t) { return mod12(t) == pc; }) != tones.end();
}

} // namespace

// The first match wins: a chord tone outside the key keeps its chord role, while a semitone above
// a chord tone is role 8, not 7, when the scale lacks it.
int oddsRole(int pc, const BeatChord& chord, const Key& key)
{
    pc = mod12(pc);
    const int rel = mod12(static_cast<long long>(pc) - chord.root);
    if (holds(chord.tones, pc)) {
        if (rel == 0)
            return 0;
        if (rel == 3 || rel == 4)
            return 1;
        // A second or fourth takes the third's place when the chord has none: F is role 1 in C-F-G
        // but role 4 in C-E-F-G.
        if (rel == 2 || rel == 5) {
            const bool third = std::any_of(chord.tones.begin(), chord.tones.end(), [&](int t) {
                const int r = mod12(static_cast<long long>(t) - chord.root);
                return r == 3 || r == 4;
            });
            return third ? 4 : 1;
        }
        if (rel >= 6 && rel <= 8)
            return 2;
        return 3;
    }
    // Scale entries are compared unreduced, so they must lie in 0 to 11.
    if (std::find(key.scale.begin(), key.scale.end(), pc) == key.scale.end())
        return 8;
    if (holds(chord.tones, mod12(pc - 1)))
        return 7;
    return rel == 2 ? 5 : 6;
}

std::vector<Odd> oddsFor(const BeatChord& chord, const Key& key, const std::array<double, 9>& weights)
{
    std::array<Odd, 12> all {};
    double total = 0.0;
    for (int pc = 0; pc < 12; ++pc) {
        const int role = oddsRole(pc, chord, key);
        all[static_cast<std::size_t>(pc)] = {pc, role, weights[static_cast<std::size_t>(role)]};
        total += weights[static_cast<std::size_t>(role)];
    }
    // If every weight used is zero, dividing by 1 keeps the shares at 0 and the result empty
    // instead of NaN.
    if (total == 0.0)
        total = 1.0;
    std::vector<Odd> odds;
    for (Odd o : all) {
        // For C-E-G in C major the on-beat weights sum to 2.88, so C gets 1.0 / 2.88, about 35%.
        o.share /= total;
        if (o.share > 0.0)
            odds.push_back(o);
    }
    std::stable_sort(odds.begin(), odds.end(), [](const Odd& a, const Odd& b) { return a.share > b.share; });
    return odds;
}

std::vector<OddsSpan> oddsSpans(const std::vector<BeatChord>& beats)
{
    std::vector<OddsSpan> spans;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const BeatChord& c = beats[i];
        const auto bar = static_cast<std::int32_t>(i / 4 + 1);
        if (spans.empty() && c.root < 0)
            continue;
        if (!spans.empty()) {
            OddsSpan& last = spans.back();
            // A beat without a chord (root below 0) lengthens the last span, even over a bar line;
            // a chord repeated in a new bar opens a new span.
            if (c.root < 0 || (c.root == last.chord.root && c.quality == last.chord.quality && bar == last.bar)) {
                last.end = static_cast<std::int32_t>(i + 1);
                continue;
            }
        }
        OddsSpan s;
        s.bar = bar;
        s.first = static_cast<std::int32_t>(i);
        s.end = static_cast<std::int32_t>(i + 1);
        s.chord = c;
        spans.push_back(std::move(s));
    }
    return spans;
}

std::string oddsLine(const OddsSpan& span)
{
    std::string beats;
    // A span with first 2 and end 4 reads "(beats 3–4)".
    if (!(span.first % 4 == 0 && span.end - span.first >= 4))
        beats = " (beats " + std::to_string(span.first % 4 + 1) + "–" + std::to_string((span.end - 1) % 4 + 1) + ")";

    std::vector<std::string> strong;
    for (const Odd& o : span.onBeat) {
        if (!(o.share >= 0.05))
            continue;
        std::string mark;
        if (o.role == 3)
            mark = "(7)";
        else if (o.role == 4)
            mark = mod12(static_cast<long long>(o.pc) - span.chord.root) == 2 ? "(9)" : "(4)";
        else if (o.role == 5)
            mark = "(9)";
        strong.push_back(calc::pcName(o.pc) + mark + " "
            + std::to_string(static_cast<long long>(std::floor(100.0 * o.share + 0.5))) + "%");
    }
    std::vector<std::string> weak;
    for (const Odd& o : span.offBeat)
        if (o.role == 6 || o.role == 7)
            weak.push_back(calc::pcName(o.pc));
    std::vector<std::string> avoid;
    // Rubs get here only because their on-beat weight is above 0; oddsFor drops zero shares.
    for (const Odd& o : span.onBeat)
        if (o.role == 7)
            avoid.push_back(calc::pcName(o.pc));

    return "bar " + std::to_string(span.bar) + beats + " · " + span.word + " (" + span.numeral + ")"
        + " strong: " + joined(strong, " · ") + " | weak: " + (weak.empty() ? "–" : joined(weak, " "))
        + " | avoid: " + (avoid.empty() ? "–" : joined(avoid, " ") + " on the beat");
}

std::vector<std::string> oddsLinesOf(const ChordTrack& track, const Key& key)
{
    static const OddsWeights kWeights;
    std::vector<std::string> lines;
    // oddsSpans leaves the word, numeral and odds empty, so they must be set before oddsLine reads
    // them.
    for (OddsSpan& span : oddsSpans(perBeatOf(track))) {
        span.word = calc::chordWordOf(span.chord.root, span.chord.quality);
        span.numeral = calc::numeralOf(span.chord.root, span.chord.quality, key.root, key.mode);
        span.onBeat = oddsFor(span.chord, key, kWeights.onBeat);
        span.offBeat = oddsFor(span.chord, key, kWeights.offBeat);
        lines.push_back(oddsLine(span));
    }
    return lines;
}

} // namespace jorv::harmony::calculator
