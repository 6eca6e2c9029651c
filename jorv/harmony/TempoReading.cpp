/*
 * Works out a loop's tempo and bars from its length, and weighs key candidates by the notes alone.
 * tempoOf comes first, because notesAlone takes its beat count or tempo for the grid on which
 * chord roots are counted. notesAlone then weighs the scale sets by how well they cover the
 * sounding time and splits each set's weight among its keys. nameShare sums the weights that agree
 * with a name's key, and notesGiveName runs the whole chain.
 */
#include "jorv/harmony/TempoReading.h"

#include "jorv/harmony/KeyAnswers.h"

#include <algorithm>
#include <cmath>

namespace jorv::harmony {

namespace {

// Indexed by semitones above the tonic: index 0 is the tonic, index 7 the fifth. pearson rotates
// the profile to each candidate's tonic.
constexpr std::array<double, 12> kKKMajor {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kKKMinor {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

int pcOf(int pitch)
{
    // The remainder takes the sign of the dividend: −1 % 12 is −1, which becomes 11, a valid
    // index.
    const int r = pitch % 12;
    return r < 0 ? r + 12 : r;
}

// Picks the third and the profile in notesAlone and the family in nameShare, so a change here
// moves both.
bool majorLike(int mode)
{
    return mode == 0 || mode == 4;
}

// Added before the softmax, so it acts as a factor: −1.0 multiplies a key's weight against the
// others of its set by about 0.37.
double modeTerm(int mode)
{
    switch (mode) {
    case 1:
        return 0.649;
    case 2:
        return 0.329;
    case 3:
    case 4:
        return -1.0;
    default:
        return 0.0;
    }
}

// exp(x − the largest), normalised; in place.
void softmax(std::vector<double>& x)
{
    if (x.empty())
        return;
    // With the largest taken off, the top term is exp(0) = 1, so nothing overflows and the sum
    // cannot be 0.
    const double top = *std::max_element(x.begin(), x.end());
    double sum = 0.0;
    for (double& v : x) {
        v = std::exp(v - top);
        sum += v;
    }
    for (double& v : x)
        v /= sum;
}

double pearson(const std::array<double, 12>& a, const std::array<double, 12>& profile, int tonic)
{
    double ma = 0.0;
    double mb = 0.0;
    for (int k = 0; k < 12; ++k) {
        ma += a[static_cast<std::size_t>(k)];
        mb += profile[static_cast<std::size_t>(pcOf(k - tonic))];
    }
    ma /= 12.0;
    mb /= 12.0;
    double sab = 0.0;
    double saa = 0.0;
    double sbb = 0.0;
    for (int k = 0; k < 12; ++k) {
        const double x = a[static_cast<std::size_t>(k)] - ma;
        const double y = profile[static_cast<std::size_t>(pcOf(k - tonic))] - mb;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    // A flat distribution, such as twelve pitch classes sounding equally long, has no variance to
    // divide by and counts as uncorrelated.
    if (!(saa > 0.0) || !(sbb > 0.0))
        return 0.0;
    return sab / std::sqrt(saa * sbb);
}

// The bass line: per beat of `beatLength` seconds up to `latestEnd`, the pitch class of the
// lowest note that sounds through a quarter of the beat or more.
struct BassLine {
    std::array<double, 12> count {}; // beats per pitch class
    int beats = 0; // beats with a bass note
    int first = -1; // the first beat's pitch class, -1 for none
    int last = -1; // the last one's
};

BassLine bassLine(const std::vector<CalcNote>& notes, double latestEnd, double beatLength)
{
    BassLine out;
    // The cap of 16 × 65,536 beats bounds the scan; a refused length gives no bass beats, with
    // first and last at −1.
    if (!(latestEnd > 0.0 && std::isfinite(latestEnd) && beatLength > 0.0
            && latestEnd / beatLength <= 16.0 * kMaxMapBeats))
        return out;
    for (double lo = 0.0; lo < latestEnd;) {
        const double hi = lo + beatLength;
        int bass = -1;
        bool any = false;
        for (const CalcNote& n : notes) {
            // Negative when note and beat do not meet. With beats of 0.5 s a note must sound for
            // 0.125 s inside the beat to count.
            const double overlap = std::min(hi, n.start + n.length) - std::max(lo, n.start);
            if (overlap >= beatLength * 0.25 && (!any || n.pitch < bass)) {
                bass = n.pitch;
                any = true;
            }
        }
        // Beats without a bass note are skipped, so first and last may lie inside the sample
        // rather than at its ends.
        if (any) {
            const int pc = pcOf(bass);
            out.count[static_cast<std::size_t>(pc)] += 1.0;
            ++out.beats;
            if (out.first < 0)
                out.first = pc;
            out.last = pc;
        }
        // A step too small against lo rounds away and leaves hi equal to lo; without this the loop
        // would not end.
        if (!(hi > lo))
            break;
        lo = hi;
    }
    return out;
}

// Each seven-note scale set weighed by how much of the sounding time `dur` (per pitch class,
// `total` in all) it covers, and by how many of its notes sound at all; softmaxed.
std::vector<double> setWeights(const std::vector<SetDef>& setTable, const std::array<double, 12>& dur, double total)
{
    std::vector<double> setWeight(setTable.size());
    for (std::size_t s = 0; s < setTable.size(); ++s) {
        double covered = 0.0;
        int present = 0;
        for (int pc : setTable[s].pcs) {
            covered += dur[static_cast<std::size_t>(pc)];
            if (dur[static_cast<std::size_t>(pc)] >= 0.03 * total)
                ++present;
        }
        const double coverage = covered / total;
        const double presence = present / 7.0;
        // The logarithm rewards full coverage steeply: it adds about 13.4 at coverage 1 but 6.4 at
        // 0.9. The 0.01 keeps its argument above 0 when everything is covered.
        setWeight[s] = 0.87 * coverage + 0.178 * presence - 2.909 * std::log(1.0 - coverage + 0.01)
            - (setTable[s].harmonic ? 0.798 : 0.0);
    }
    softmax(setWeight);
    return setWeight;
}

} // namespace

Alone notesAlone(
    const std::vector<CalcNote>& notes, double seconds, const MapTempo& tempo, bool polyphonic, bool oneShot)
{
    Alone a;
    std::array<double, 12> rootCount {};
    double allRoots = 0.0;

    // The beat grid (a one-shot has none), and on it the chord roots of a polyphonic sample.
    if (!oneShot) {
        // Falls back to the tempo when no beats were counted; the small addend keeps a product
        // that rounds to just under 16 from becoming 15.
        double count = tempo.beats;
        if (count == 0 && tempo.bpm > 0.0)
            count = std::floor(seconds * tempo.bpm / 60.0 + 0.000001);
        // Also turns away NaN and infinity before the conversion to int.
        if (count >= 1.0 && count <= kMaxMapBeats) {
            a.beats = static_cast<int>(count);
            a.view = tempo.lengthOk ? view(notes, seconds, a.beats, 0.0) : view(notes, seconds, 0.0, tempo.bpm);
            if (polyphonic) {
                for (const BeatChord& c : chordBeats(*a.view, a.beats)) {
                    if (c.root >= 0) {
                        rootCount[static_cast<std::size_t>(c.root)] += 1.0;
                        allRoots += 1.0;
                    }
                }
            }
        }
    }

    // How long each pitch class sounds.
    std::array<double, 12> dur {};
    // Overlapping notes each count in full, so the total can exceed the sample's length.
    double total = 0.0;
    double latestEnd = 0.0;
    for (const CalcNote& n : notes) {
        dur[static_cast<std::size_t>(pcOf(n.pitch))] += n.length;
        total += n.length;
        latestEnd = std::max(latestEnd, n.start + n.length);
    }

    // Without a tempo, steps of 0.25 s stand in, so the bass still counts for samples that have no
    // beat grid.
    const BassLine bass = bassLine(notes, latestEnd, tempo.bpm > 0.0 ? 60.0 / tempo.bpm : 0.25);
    const std::array<double, 12>& bassCount = bass.count;
    const int bassBeats = bass.beats;
    const int firstBass = bass.first;
    const int lastBass = bass.last;

    // Without sounding time there is nothing to weigh.
    if (!(total > 0.0) || !std::isfinite(total))
        return a;

    // The divisions from here on need a total above 0. The return above leaves the weights empty
    // but keeps a grid and view already set.
    const std::vector<SetDef>& setTable = sets();
    const std::vector<double> setWeight = setWeights(setTable, dur, total);

    // Each set's weight shared among its keys (tonic and mode), scored by tonic, triad, bass and
    // chord roots.
    const std::vector<Cand>& candTable = cands();
    a.weights.assign(candTable.size(), 0.0);
    for (std::size_t s = 0; s < setTable.size(); ++s) {
        std::vector<double> scores;
        for (int index : setTable[s].cands) {
            const Cand& c = candTable[static_cast<std::size_t>(index)];
            const int t = c.tonic;
            const bool major = majorLike(c.mode);
            // For tonic 9 in a minor-like mode the third is (9 + 3) % 12 = 0 and the fifth (9 + 7)
            // % 12 = 4.
            const int third = (t + (major ? 4 : 3)) % 12;
            const int fifth = (t + 7) % 12;
            const double corr = pearson(dur, major ? kKKMajor : kKKMinor, t);
            // The tonic counts alone and again in the triad. With shares of 0.3, 0.1 and 0.2 for
            // tonic, third and fifth this gives 0.405 × 0.3 + 0.746 × 0.6, about 0.57.
            double score = 0.405 * dur[static_cast<std::size_t>(t)] / total
                + 0.746
                    * (dur[static_cast<std::size_t>(t)] + dur[static_cast<std::size_t>(third)]
                        + dur[static_cast<std::size_t>(fifth)])
                    / total;
            if (bassBeats > 0)
                score += 0.302 * bassCount[static_cast<std::size_t>(t)] / bassBeats;
            // Without a bass line firstBass is −1 and matches no tonic.
            if (firstBass == t)
                score += 1.181;
            if (lastBass == t)
                score += -0.095;
            if (allRoots > 0.0)
                score += 2.083 * rootCount[static_cast<std::size_t>(t)] / allRoots;
            score += 2.645 * corr + modeTerm(c.mode);
            scores.push_back(score);
        }
        // Normalised within the set, then scaled: half the share in a set of weight 0.6 gives 0.3.
        // These scores cannot move weight from one set to another.
        softmax(scores);
        for (std::size_t k = 0; k < scores.size(); ++k)
            a.weights[static_cast<std::size_t>(setTable[s].cands[k])] = scores[k] * setWeight[s];
    }
    return a;
}

double nameShare(const std::vector<double>& weights, const NameKey& key)
{
    const std::vector<Cand>& candTable = cands();
    double share = 0.0;
    for (std::size_t i = 0; i < weights.size() && i < candTable.size(); ++i) {
        const Cand& c = candTable[i];
        if (c.tonic != key.pc)
            continue;
        // A scale word other than "major" or "minor" matches no candidate and leaves the share at
        // 0.
        if (!key.scale.empty() && key.scale != (majorLike(c.mode) ? "major" : "minor"))
            continue;
        share += weights[i];
    }
    return share;
}

namespace calc {

MapTempo tempoOf(double seconds, double nameBpm, const std::string& nameFrom, const FiledBpm* filed, bool oneShot)
{
    MapTempo t;
    double bpm = nameBpm;
    std::string source = nameFrom;
    // The row is asked only when the name's tempo is exactly 0; a negative or NaN one ends as
    // "none" below.
    if (bpm == 0.0 && filed != nullptr && filed->bpm > 0.0) {
        bpm = filed->bpm;
        source = "tags:" + (filed->source.empty() ? std::string("?") : filed->source);
    }
    if (!(bpm > 0.0) || !std::isfinite(bpm)) {
        t.from = "none";
        return t;
    }
    t.bpm = bpm;
    t.from = source;
    if (oneShot || !std::isfinite(seconds))
        return t;

    // A 4/4 bar lasts 240 / bpm seconds, so 8 s at 120 BPM are 4 bars.
    const double exact = seconds * bpm / 240.0;
    // A length past every int of bars keeps the largest; such a loop is refused a grid later.
    const double cap = 1e9;
    const double nearest = std::min(cap, std::max(1.0, std::floor(exact + 0.5)));
    // The tolerance grows with the bar count. 4.05 bars are within 0.08 of 4 and count as 4; 3.9
    // are not, and the next line rounds them down to 3.
    t.lengthOk = std::abs(exact - nearest) <= 0.02 * nearest;
    const double bars = t.lengthOk ? nearest : std::min(cap, std::max(1.0, std::floor(exact + 0.02)));
    // 536,870,911 × 4 is 2,147,483,644, which still fits 32 bits.
    t.bars = static_cast<std::int32_t>(std::min(bars, 536870911.0));
    t.beats = t.bars * 4;
    t.barsExact = std::floor(exact * 1000.0 + 0.5) / 1000.0;
    // Judges the nearest count even when lengthOk is false: 3.9 bars give true here although bars
    // is 3.
    t.whole = nearest <= 32.0 && std::find(kWhole.begin(), kWhole.end(), static_cast<int>(nearest)) != kWhole.end();
    return t;
}

std::optional<double> notesGiveName(
    const std::vector<CalcNote>& notes, double seconds, double nameBpm, bool polyphonic, const NameKey& key)
{
    if (key.pc < 0)
        return std::nullopt;
    // Only the name's tempo is used here; without one there is no grid and no chord roots count.
    const MapTempo tempo = tempoOf(seconds, nameBpm, "", nullptr, false);
    const Alone alone = notesAlone(notes, seconds, tempo, polyphonic, false);
    if (alone.weights.empty())
        return std::nullopt;
    return nameShare(alone.weights, key);
}

} // namespace calc

} // namespace jorv::harmony
