/*
 * Scores how well two loops go together once both are shifted into the project key. fit works out
 * the two moves, refuses loops it cannot time in 4/4 bars, and turns the rest into notes in beats
 * with the shift applied. Six part functions then read those notes or the moves, and each hands a
 * fraction to makePart, which clamps and weighs it. The shorter loop is repeated by taking beat
 * positions modulo its length, so both lengths must be above zero.
 */
#include "jorv/harmony/CalcFit.h"

#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcVocabulary.h"
#include "jorv/harmony/JsonValue.h"
#include "jorv/harmony/ScaleSets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>

namespace jorv::harmony::calculator {
namespace {

using PcSet = std::array<bool, 12>;

// Wraps into 0-11 so the result can index a twelve-slot array. The remainder keeps the sign of v
// in C++, so -1 gives -1 first and then 11.
int mod12(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

long long halfUp(double x)
{
    return static_cast<long long>(std::floor(x + 0.5));
}

std::string percent(double x)
{
    return std::to_string(halfUp(100.0 * x));
}

double overlap(const BeatNote& n, double beat)
{
    return std::min(beat + 1.0, n.end) - std::max(beat, n.start);
}

PcSet onBeat(const std::vector<BeatNote>& notes, int beat, double least)
{
    PcSet set {};
    for (const BeatNote& n : notes)
        if (overlap(n, beat) >= least)
            set[static_cast<std::size_t>(mod12(n.pitch))] = true;
    return set;
}

bool none(const PcSet& s)
{
    return std::none_of(s.begin(), s.end(), [](bool b) { return b; });
}

// The three pitch classes sounding longest in the bar of a beat.
PcSet barTop(const std::vector<BeatNote>& notes, int beat)
{
    const double from = 4.0 * std::floor(beat / 4.0);
    std::array<double, 12> sum {};
    // The clamp at zero matters: a note outside the bar gives a negative length, which would
    // otherwise eat into the sum of its pitch class.
    for (const BeatNote& n : notes)
        sum[static_cast<std::size_t>(mod12(n.pitch))]
            += std::max(0.0, std::min(from + 4.0, n.end) - std::max(from, n.start));
    std::vector<int> pcs;
    for (int pc = 0; pc < 12; ++pc)
        if (sum[static_cast<std::size_t>(pc)] > 0.0)
            pcs.push_back(pc);
    std::stable_sort(pcs.begin(), pcs.end(),
        [&](int x, int y) { return sum[static_cast<std::size_t>(x)] > sum[static_cast<std::size_t>(y)]; });
    PcSet set {};
    for (std::size_t i = 0; i < pcs.size() && i < 3; ++i)
        set[static_cast<std::size_t>(pcs[i])] = true;
    return set;
}

// The pitch at which the running, pitch-ordered duration reaches the quantile.
int pitchAt(const std::vector<BeatNote>& notes, double q)
{
    if (notes.empty())
        return 0;
    std::vector<std::pair<int, double>> pairs;
    double total = 0.0;
    for (const BeatNote& n : notes) {
        pairs.emplace_back(n.pitch, n.end - n.start);
        total += n.end - n.start;
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    double running = 0.0;
    for (const auto& [pitch, duration] : pairs) {
        running += duration;
        // With one beat of pitch 40 and three of 60 the total is 4: the 0.2 quantile asks for 0.8
        // and stops at 40, the 0.8 quantile asks for 3.2 and stops at 60.
        if (running >= q * total)
            return pitch;
    }
    return pairs.back().first;
}

std::set<long long> onsets16(const std::vector<BeatNote>& notes, int beats, int total)
{
    const long long steps = std::max(1LL, 4LL * total);
    std::set<long long> set;
    // Repeats the loop until it fills the total. The loop length must be above zero or the shift
    // would not advance; fit returns earlier for a zero length. With 4 beats in a total of 8, an
    // onset at 1.25 lands on steps 5 and 21.
    for (long long shift = 0; shift < total; shift += beats) {
        for (const BeatNote& n : notes) {
            const double onset = n.start + static_cast<double>(shift);
            if (!(onset < total))
                continue;
            // An onset just before the end rounds up onto the first step: 7.9 of 8 beats gives 32,
            // which wraps to 0. One before the start comes out negative and is wrapped by the next
            // line.
            const long long step = halfUp(4.0 * onset) % steps;
            set.insert(step < 0 ? step + steps : step);
        }
    }
    return set;
}

std::string signedInt(int v)
{
    return v >= 0 ? "+" + std::to_string(v) : std::to_string(v);
}

// Cuts the text moveKey wrote at its first colon, which leaves the loop's key, such as "A minor",
// not the sample's name.
std::string loopName(const Move& m)
{
    const std::size_t colon = m.text.find(':');
    return colon == std::string::npos ? m.text : m.text.substr(0, colon);
}

double score(double fraction, double weight)
{
    // std::clamp would pass a NaN through, and it would spoil the sum of the parts.
    if (std::isnan(fraction))
        fraction = 0.0;
    return std::floor(std::clamp(fraction, 0.0, 1.0) * weight * 10.0 + 0.5) / 10.0;
}

// (x - floor) / (1 - floor), with a floor of 1 or more scoring all or nothing.
double above(double x, double floor)
{
    if (!(1.0 - floor > 0.0))
        return x > floor ? 1.0 : 0.0;
    // Below the floor this is negative and score clamps it to 0. With a floor of 0.7, a share of
    // 0.85 gives 0.5.
    return (x - floor) / (1.0 - floor);
}

} // namespace

namespace {

FitPart makePart(const char* name, double fraction, double weight, std::string text)
{
    return {name, score(fraction, weight), weight, std::move(text)};
}

// Each pitch class's share of the notes' total length.
std::array<double, 12> pitchShares(const std::vector<BeatNote>& notes)
{
    std::array<double, 12> h {};
    double total = 0.0;
    for (const BeatNote& n : notes) {
        h[static_cast<std::size_t>(mod12(n.pitch))] += n.end - n.start;
        total += n.end - n.start;
    }
    if (total > 0.0)
        for (double& v : h)
            v /= total;
    return h;
}

// Scale: do their notes, each loop counting equally, fit one seven-note set?
FitPart scalePart(const std::vector<BeatNote>& notesA, const std::vector<BeatNote>& notesB, const Key& key,
    double weight, const FitKnobs& knobs)
{
    const std::array<double, 12> ha = pitchShares(notesA);
    const std::array<double, 12> hb = pitchShares(notesB);
    std::array<double, 12> h {};
    // Averaging the shares, not the lengths, keeps a long or busy loop from outvoting the other.
    for (std::size_t i = 0; i < 12; ++i)
        h[i] = (ha[i] + hb[i]) / 2.0;
    double best = -1.0;
    std::string bestId;
    for (const calc::ScaleSet& set : calc::scaleSets()) {
        double sum = 0.0;
        for (int pc : set.pcs)
            sum += h[static_cast<std::size_t>(pc)];
        if (sum > best) {
            best = sum;
            bestId = set.id;
        }
    }
    // The project scale's share goes into the text only; the score rests on the best set.
    double own = 0.0;
    for (int pc : key.scale)
        own += h[static_cast<std::size_t>(mod12(pc))];
    return makePart("scale", above(best, knobs.scaleFloor), weight,
        percent(best) + "% of their notes fit one scale (" + calc::setNameOf(bestId) + "); the project's own holds "
            + percent(own) + "%");
}

// One loop's notes with the harmony they are heard against.
struct LoopBeats {
    // The map and the notes are held by reference and must outlive this struct, as they do in fit.
    const SampleMap& map;
    const std::vector<BeatNote>& notes;
    std::vector<BeatChord> chords;
    int beats;
};

// The loop's harmony at beat i (of the longer loop): its chord where it has one (or its ear
// is bp), else as the knobs ask, the notes on the beat or the bar's top notes.
PcSet harmonyAt(const LoopBeats& loop, int i, const FitKnobs& knobs)
{
    const int j = i % loop.beats;
    if (knobs.harmonySource == 0 || loop.map.ear == Ear::bp) {
        if (const BeatChord* c = chordAt(loop.chords, j)) {
            PcSet set {};
            for (int t : c->tones)
                set[static_cast<std::size_t>(mod12(t))] = true;
            return set;
        }
        return onBeat(loop.notes, j, 0.25);
    }
    if (knobs.harmonySource == 1)
        return barTop(loop.notes, j);
    return onBeat(loop.notes, j, 0.25);
}

// A sounding pitch class not in the harmony, a semitone from one that is.
bool rubs(const PcSet& sound, const PcSet& harm)
{
    // Against C, E and G (0, 4, 7), an F (5) rubs on E and a B (11) rubs on C through the wrap,
    // while a D (2) has no harmony note beside it.
    for (int p = 0; p < 12; ++p)
        if (sound[static_cast<std::size_t>(p)] && !harm[static_cast<std::size_t>(p)]
            && (harm[static_cast<std::size_t>(mod12(p - 1))] || harm[static_cast<std::size_t>(mod12(p + 1))]))
            return true;
    return false;
}

// Clashes: where both sound, does one rub a semitone against the other's harmony?
FitPart clashPart(const LoopBeats& a, const LoopBeats& b, int total, double weight, const FitKnobs& knobs)
{
    double shared = 0.0;
    double rubbed = 0.0;
    std::vector<std::string> where;
    for (int i = 0; i < total; ++i) {
        const int posA = i % a.beats;
        const int posB = i % b.beats;
        // Presence uses a fixed quarter beat while the rub test below uses the sounding knob. A
        // beat may therefore count as shared though its notes are too brief to rub.
        if (none(onBeat(a.notes, posA, 0.25)) || none(onBeat(b.notes, posB, 0.25)))
            continue;
        const PcSet soundA = onBeat(a.notes, posA, knobs.sounding);
        const PcSet soundB = onBeat(b.notes, posB, knobs.sounding);
        const PcSet harmA = harmonyAt(a, i, knobs);
        const PcSet harmB = harmonyAt(b, i, knobs);
        const double w = i % 2 == 0 ? knobs.strongBeat : 1.0;
        shared += w;
        if (rubs(soundB, harmA) || rubs(soundA, harmB)) {
            rubbed += w;
            if (where.size() < 3)
                where.push_back("bar " + std::to_string(i / 4 + 1) + " beat " + std::to_string(i % 4 + 1));
        }
    }
    if (shared == 0.0)
        return makePart("clashes", 1.0, weight, "they never sound together");
    // A weighted share: one 4/4 bar shared in full weighs 1.5 + 1 + 1.5 + 1 = 5 at the default, so
    // a rub on its first beat alone gives 0.3 and the part keeps 21 of 30.
    const double r = rubbed / shared;
    std::string text = percent(r) + "% of the beats they share rub a semitone";
    if (!where.empty())
        text += " (first: " + joined(where, ", ") + ")";
    return makePart("clashes", 1.0 - r, weight, std::move(text));
}

// Register: do their middle ranges collide?
FitPart registerPart(const std::vector<BeatNote>& notesA, const std::vector<BeatNote>& notesB, double weight)
{
    const int loA = pitchAt(notesA, 0.2);
    const int hiA = pitchAt(notesA, 0.8);
    const int loB = pitchAt(notesB, 0.2);
    const int hiB = pitchAt(notesB, 0.8);
    // Distance between the nearer edges in semitones; any gap becomes -1, so that the count of
    // shared semitones below comes out as 0.
    long long overlapping = static_cast<long long>(std::min(hiA, hiB)) - std::max(loA, loB);
    if (overlapping < 0)
        overlapping = -1;
    const long long narrow
        = std::max(0LL, std::min(static_cast<long long>(hiA) - loA, static_cast<long long>(hiB) - loB));
    // Both counts include the end pitches, so two loops sitting on the same single pitch overlap
    // fully. For 40–52 and 48–60 it is 5 of 13, which leaves 9.2 of 15 points.
    const double o = std::min(1.0, static_cast<double>(overlapping + 1) / static_cast<double>(narrow + 1));
    const std::string ranges = std::to_string(loA) + "–" + std::to_string(hiA) + " and " + std::to_string(loB) + "–"
        + std::to_string(hiB) + ", MIDI)";
    return makePart("register", 1.0 - o, weight,
        o > 0.0 ? "their middle ranges overlap " + percent(o) + "% (" + ranges : "separate registers (" + ranges);
}

// Rhythm: do their onsets fall together?
FitPart rhythmPart(const std::vector<BeatNote>& notesA, int beatsA, const std::vector<BeatNote>& notesB, int beatsB,
    int total, double weight, const FitKnobs& knobs)
{
    const std::set<long long> onA = onsets16(notesA, beatsA, total);
    const std::set<long long> onB = onsets16(notesB, beatsB, total);
    std::size_t common = 0;
    for (long long s : onA)
        common += onB.count(s);
    const std::size_t smaller = std::min(onA.size(), onB.size());
    const double c = static_cast<double>(common) / static_cast<double>(smaller == 0 ? 1 : smaller);
    // Up to the interlock share nothing is lost. With 0.3, a share of 0.65 loses 0.35 of 0.7 and
    // keeps half; an interlock of 1 or more keeps everything.
    const double fraction
        = !(1.0 - knobs.interlock > 0.0) ? 1.0 : 1.0 - std::max(0.0, c - knobs.interlock) / (1.0 - knobs.interlock);
    return makePart("rhythm", fraction, weight,
        percent(c) + "% of the sparser one's notes strike with the other's ("
            + (c <= knobs.interlock ? "they interlock" : "they collide") + ")");
}

// Moved: how far both were transposed.
FitPart movedPart(const Move& moveA, const Move& moveB, double weight)
{
    // Directions do not cancel: +3 and -3 make 6, half the part. moveKey shifts by at most 6, so
    // two loops reach 12 and a fraction of 0 at worst.
    const int t = std::abs(moveA.semitones) + std::abs(moveB.semitones);
    return makePart("moved", 1.0 - t / 12.0, weight,
        t != 0 ? "moved " + signedInt(moveA.semitones) + " and " + signedInt(moveB.semitones) + " semitones"
               : "neither moved");
}

// Colour: notes outside the project's scale.
FitPart colourPart(const Move& moveA, const Move& moveB, double weight, const FitKnobs& knobs)
{
    const std::size_t n = moveA.colour.size() + moveB.colour.size();
    std::vector<std::string> names;
    for (const Move* m : {&moveA, &moveB})
        if (!m->colour.empty())
            names.push_back(loopName(*m));
    return makePart("colour", 1.0 - static_cast<double>(n) * knobs.colourCost, weight,
        n > 0 ? std::to_string(n) + " colour note" + (n == 1 ? "" : "s") + " outside the project's scale ("
                + joined(names, ", ") + ")"
              : "no colour outside the project's scale");
}

} // namespace

Fit fit(const SampleMap& a, const SampleMap& b, const Key& key, const FitWeights& weights, const FitKnobs& knobs)
{
    Fit f;
    // The moves come first so that a refused pair still carries them.
    f.moveA = moveKey(keyOfMap(a), key);
    f.moveB = moveKey(keyOfMap(b), key);

    for (const SampleMap* m : {&a, &b}) {
        if (!fourFour(*m)) {
            f.text = m->name + " is not 4/4 (" + m->meter->says + ") — kept out of FIT";
            return f;
        }
    }
    const int beatsA = beatsOf(a);
    const int beatsB = beatsOf(b);
    if (beatsA == 0 || beatsB == 0) {
        f.text = (beatsA == 0 ? a.name : b.name) + " has no bars (a one-shot or no tempo) — FIT needs two loops";
        return f;
    }
    const std::vector<BeatNote> notesA = notesInBeats(a, f.moveA.semitones);
    const std::vector<BeatNote> notesB = notesInBeats(b, f.moveB.semitones);
    if (notesA.empty() || notesB.empty()) {
        f.text = "no notes";
        return f;
    }

    const int total = std::max(beatsA, beatsB);
    f.parts.push_back(scalePart(notesA, notesB, key, weights.scale, knobs));
    {
        // Chords are shifted by the same move as the notes, so each side is compared in the
        // project key.
        const LoopBeats loopA {a, notesA, chordTrack(a, f.moveA.semitones), beatsA};
        const LoopBeats loopB {b, notesB, chordTrack(b, f.moveB.semitones), beatsB};
        f.parts.push_back(clashPart(loopA, loopB, total, weights.clashes, knobs));
    }
    f.parts.push_back(registerPart(notesA, notesB, weights.register_));
    f.parts.push_back(rhythmPart(notesA, beatsA, notesB, beatsB, total, weights.rhythm, knobs));
    f.parts.push_back(movedPart(f.moveA, f.moveB, weights.moved));
    f.parts.push_back(colourPart(f.moveA, f.moveB, weights.colour, knobs));

    double sum = 0.0;
    std::vector<std::string> summary;
    // Adds the scores already rounded to tenths, so the total agrees with the summary. The default
    // weights add up to 90, which is the most points they can give.
    for (const FitPart& p : f.parts) {
        sum += p.score;
        summary.push_back(p.name + " " + json::number(p.score) + "/" + json::number(p.weight));
    }
    f.points = static_cast<std::int32_t>(std::clamp<long long>(halfUp(sum), INT32_MIN, INT32_MAX));
    f.ok = true;
    f.text = joined(summary, " · ");
    return f;
}

} // namespace jorv::harmony::calculator
