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
        if (running >= q * total)
            return pitch;
    }
    return pairs.back().first;
}

std::set<long long> onsets16(const std::vector<BeatNote>& notes, int beats, int total)
{
    const long long steps = std::max(1LL, 4LL * total);
    std::set<long long> set;
    for (long long shift = 0; shift < total; shift += beats) {
        for (const BeatNote& n : notes) {
            const double onset = n.start + static_cast<double>(shift);
            if (!(onset < total))
                continue;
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

std::string loopName(const Move& m)
{
    const std::size_t colon = m.text.find(':');
    return colon == std::string::npos ? m.text : m.text.substr(0, colon);
}

double score(double fraction, double weight)
{
    if (std::isnan(fraction))
        fraction = 0.0;
    return std::floor(std::clamp(fraction, 0.0, 1.0) * weight * 10.0 + 0.5) / 10.0;
}

// (x - floor) / (1 - floor), with a floor of 1 or more scoring all or nothing.
double above(double x, double floor)
{
    if (!(1.0 - floor > 0.0))
        return x > floor ? 1.0 : 0.0;
    return (x - floor) / (1.0 - floor);
}

} // namespace

Fit fit(const SampleMap& a, const SampleMap& b, const Key& key, const FitWeights& weights, const FitKnobs& knobs)
{
    Fit f;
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

    const auto part = [&](const char* name, double fraction, double weight, std::string text) {
        f.parts.push_back({name, score(fraction, weight), weight, std::move(text)});
    };

    // Scale: do their notes, each loop counting equally, fit one seven-note set?
    {
        const auto shares = [](const std::vector<BeatNote>& notes) {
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
        };
        const std::array<double, 12> ha = shares(notesA);
        const std::array<double, 12> hb = shares(notesB);
        std::array<double, 12> h {};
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
        double own = 0.0;
        for (int pc : key.scale)
            own += h[static_cast<std::size_t>(mod12(pc))];
        part("scale", above(best, knobs.scaleFloor), weights.scale,
            percent(best) + "% of their notes fit one scale (" + calc::setNameOf(bestId) + "); the project's own holds "
                + percent(own) + "%");
    }

    const int total = std::max(beatsA, beatsB);

    // Clashes: where both sound, does one rub a semitone against the other's harmony?
    {
        const std::vector<BeatChord> chordsA = chordTrack(a, f.moveA.semitones);
        const std::vector<BeatChord> chordsB = chordTrack(b, f.moveB.semitones);
        const auto harmony = [&](const SampleMap& map, const std::vector<BeatNote>& notes,
                                 const std::vector<BeatChord>& chords, int beats, int i) {
            const int j = i % beats;
            if (knobs.harmonySource == 0 || map.ear == Ear::bp) {
                if (const BeatChord* c = chordAt(chords, j)) {
                    PcSet set {};
                    for (int t : c->tones)
                        set[static_cast<std::size_t>(mod12(t))] = true;
                    return set;
                }
                return onBeat(notes, j, 0.25);
            }
            if (knobs.harmonySource == 1)
                return barTop(notes, j);
            return onBeat(notes, j, 0.25);
        };
        const auto rubs = [](const PcSet& sound, const PcSet& harm) {
            for (int p = 0; p < 12; ++p)
                if (sound[static_cast<std::size_t>(p)] && !harm[static_cast<std::size_t>(p)]
                    && (harm[static_cast<std::size_t>(mod12(p - 1))] || harm[static_cast<std::size_t>(mod12(p + 1))]))
                    return true;
            return false;
        };
        double shared = 0.0;
        double rubbed = 0.0;
        std::vector<std::string> where;
        for (int i = 0; i < total; ++i) {
            const int posA = i % beatsA;
            const int posB = i % beatsB;
            if (none(onBeat(notesA, posA, 0.25)) || none(onBeat(notesB, posB, 0.25)))
                continue;
            const PcSet soundA = onBeat(notesA, posA, knobs.sounding);
            const PcSet soundB = onBeat(notesB, posB, knobs.sounding);
            const PcSet harmA = harmony(a, notesA, chordsA, beatsA, i);
            const PcSet harmB = harmony(b, notesB, chordsB, beatsB, i);
            const double w = i % 2 == 0 ? knobs.strongBeat : 1.0;
            shared += w;
            if (rubs(soundB, harmA) || rubs(soundA, harmB)) {
                rubbed += w;
                if (where.size() < 3)
                    where.push_back("bar " + std::to_string(i / 4 + 1) + " beat " + std::to_string(i % 4 + 1));
            }
        }
        if (shared == 0.0) {
            part("clashes", 1.0, weights.clashes, "they never sound together");
        } else {
            const double r = rubbed / shared;
            std::string text = percent(r) + "% of the beats they share rub a semitone";
            if (!where.empty())
                text += " (first: " + joined(where, ", ") + ")";
            part("clashes", 1.0 - r, weights.clashes, std::move(text));
        }
    }

    // Register: do their middle ranges collide?
    {
        const int loA = pitchAt(notesA, 0.2);
        const int hiA = pitchAt(notesA, 0.8);
        const int loB = pitchAt(notesB, 0.2);
        const int hiB = pitchAt(notesB, 0.8);
        long long overlapping = static_cast<long long>(std::min(hiA, hiB)) - std::max(loA, loB);
        if (overlapping < 0)
            overlapping = -1;
        const long long narrow
            = std::max(0LL, std::min(static_cast<long long>(hiA) - loA, static_cast<long long>(hiB) - loB));
        const double o = std::min(1.0, static_cast<double>(overlapping + 1) / static_cast<double>(narrow + 1));
        const std::string ranges = std::to_string(loA) + "–" + std::to_string(hiA) + " and " + std::to_string(loB) + "–"
            + std::to_string(hiB) + ", MIDI)";
        part("register", 1.0 - o, weights.register_,
            o > 0.0 ? "their middle ranges overlap " + percent(o) + "% (" + ranges : "separate registers (" + ranges);
    }

    // Rhythm: do their onsets fall together?
    {
        const std::set<long long> onA = onsets16(notesA, beatsA, total);
        const std::set<long long> onB = onsets16(notesB, beatsB, total);
        std::size_t common = 0;
        for (long long s : onA)
            common += onB.count(s);
        const std::size_t smaller = std::min(onA.size(), onB.size());
        const double c = static_cast<double>(common) / static_cast<double>(smaller == 0 ? 1 : smaller);
        const double fraction
            = !(1.0 - knobs.interlock > 0.0) ? 1.0 : 1.0 - std::max(0.0, c - knobs.interlock) / (1.0 - knobs.interlock);
        part("rhythm", fraction, weights.rhythm,
            percent(c) + "% of the sparser one's notes strike with the other's ("
                + (c <= knobs.interlock ? "they interlock" : "they collide") + ")");
    }

    // Moved: how far both were transposed.
    {
        const int t = std::abs(f.moveA.semitones) + std::abs(f.moveB.semitones);
        part("moved", 1.0 - t / 12.0, weights.moved,
            t != 0 ? "moved " + signedInt(f.moveA.semitones) + " and " + signedInt(f.moveB.semitones) + " semitones"
                   : "neither moved");
    }

    // Colour: notes outside the project's scale.
    {
        const std::size_t n = f.moveA.colour.size() + f.moveB.colour.size();
        std::vector<std::string> names;
        for (const Move* m : {&f.moveA, &f.moveB})
            if (!m->colour.empty())
                names.push_back(loopName(*m));
        part("colour", 1.0 - static_cast<double>(n) * knobs.colourCost, weights.colour,
            n > 0 ? std::to_string(n) + " colour note" + (n == 1 ? "" : "s") + " outside the project's scale ("
                    + joined(names, ", ") + ")"
                  : "no colour outside the project's scale");
    }

    double sum = 0.0;
    std::vector<std::string> summary;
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
