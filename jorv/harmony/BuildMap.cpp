/*
 * Gathers what the notes, the file name and the library row say about one sample into a SampleMap.
 * The tempo is settled first because the key weights are computed with it; the weights are then
 * leaned towards the name's key, and the tonic and mode read from them drive the triads and the
 * numerals. Chords are filled beat by beat and only then condensed into their bar. The polyphonic
 * ear gives chords per beat, while a single line gets one implied triad per bar.
 */
#include "jorv/harmony/BuildMap.h"

#include "jorv/harmony/CalcVocabulary.h"
#include "jorv/harmony/ChordBeats.h"
#include "jorv/harmony/KeyAnswers.h"
#include "jorv/harmony/TempoReading.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace jorv::harmony {

namespace {

double round3(double x)
{
    return std::floor(x * 1000.0 + 0.5) / 1000.0;
}

double round2(double x)
{
    return std::floor(x * 100.0 + 0.5) / 100.0;
}

int pcOf(int pitch)
{
    const int r = pitch % 12;
    return r < 0 ? r + 12 : r;
}

// One diatonic triad of the map's key.
struct Triad {
    int root = 0;
    std::string q;
    std::array<int, 3> tones {};
};

// The chord a bar of a single line implies.
struct Implied {
    bool has = false;
    int root = -1;
    std::string q;
    double p = 0.0;
};

// Stacks every other scale step on each degree and leaves out a degree that is not major, minor or
// diminished, so fewer than seven can come back. An unknown tonic or mode gives an empty list, and
// impliedChord then finds no chord.
std::vector<Triad> triadsOf(int tonic, int mode)
{
    std::vector<Triad> out;
    if (tonic < 0 || mode < 0 || mode >= calc::kModeCount)
        return out;
    const std::array<int, 7>& s = calc::modeSteps(mode);
    for (std::size_t d = 0; d < 7; ++d) {
        // The wrap past the seventh step makes the difference negative and pcOf folds it back:
        // with steps 0 2 4 5 7 9 11, the degree on 9 gets a third of 0 - 9 = -9, so 3, and a fifth
        // of 4 - 9 = -5, so 7, a minor triad.
        const int third = pcOf(s[(d + 2) % 7] - s[d]);
        const int fifth = pcOf(s[(d + 4) % 7] - s[d]);
        const char* q = nullptr;
        if (third == 4 && fifth == 7)
            q = "M";
        else if (third == 3 && fifth == 7)
            q = "m";
        else if (third == 3 && fifth == 6)
            q = "dim";
        if (q == nullptr)
            continue;
        Triad t;
        t.root = pcOf(s[d] + tonic);
        t.q = q;
        t.tones = {t.root, pcOf(t.root + third), pcOf(t.root + fifth)};
        out.push_back(std::move(t));
    }
    return out;
}

// Scores each triad by the share of the bar's weighted sound on its tones, then turns the best
// score into a probability. `has` stays false when nothing sounds in the bar or there are no
// triads.
Implied impliedChord(const View& view, int bar, const std::vector<Triad>& triads, int tonic, Ear ear)
{
    Implied implied;
    const double lo = 4.0 * bar;
    const double hi = lo + 4.0;
    std::array<double, 12> hist {};
    double total = 0.0;
    int low = -1;
    for (const BN& n : view.notes) {
        const double overlap = std::min(hi, n.end) - std::max(lo, n.start);
        if (!(overlap > 0.0))
            continue;
        // A note counts by the beats it sounds inside the bar, doubled when it starts within 0.13
        // beats of the bar line and half as much again near the third beat. A one-beat note on the
        // bar line weighs 2, the same note on beat two weighs 1.
        double w = overlap;
        if (std::abs(n.start - lo) <= 0.13)
            w *= 2.0;
        else if (std::abs(n.start - (lo + 2.0)) <= 0.13)
            w *= 1.5;
        hist[static_cast<std::size_t>(pcOf(n.pitch))] += w;
        total += w;
        // Only notes sounding at least a quarter of a beat within the first beat compete for the
        // bass, so a low note later in the bar earns no triad the root point.
        const double first = std::min(lo + 1.0, n.end) - std::max(lo, n.start);
        if (first >= 0.25 && (low < 0 || n.pitch < low))
            low = n.pitch;
    }
    if (!(total > 0.0) || triads.empty())
        return implied;
    const bool pyin = ear == Ear::pyin27;
    std::vector<double> score;
    for (const Triad& t : triads) {
        double s = 0.0;
        for (int pc : t.tones)
            s += hist[static_cast<std::size_t>(pc)];
        // Chord tones give 0 to 3 points, a bass on the root adds 1 and, except for pyin27, the
        // key's own tonic adds 1. If 6 of 8 weighted beats lie on a triad whose root is in the
        // bass, it scores 3 * 6 / 8 + 1 = 3.25 before the tonic point.
        s = 3.0 * s / total;
        if (low >= 0 && pcOf(low) == t.root)
            s += 1.0;
        if (t.root == tonic)
            s += pyin ? 0.0 : 1.0;
        score.push_back(s);
    }
    const double top = *std::max_element(score.begin(), score.end());
    double sum = 0.0;
    for (double& s : score) {
        // Taking the top off first makes the largest exponential exactly 1, so the sum is never
        // zero.
        s = std::exp(s - top);
        sum += s;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < score.size(); ++i)
        if (score[i] > score[best])
            best = i;
    // A lone triad would have a share of exactly 1 and divide by zero in the log odds, hence the
    // clamp. The curve depends on the ear: a share of 0.5 has log odds 0, so p is 1 / (1 +
    // exp(-b)), about 0.69 for pyin27 and 0.44 otherwise.
    const double c = std::clamp(score[best] / sum, 0.000001, 0.999999);
    const double a = pyin ? 1.694 : 0.482;
    const double b = pyin ? 0.822 : -0.221;
    implied.has = true;
    implied.root = triads[best].root;
    implied.q = triads[best].q;
    implied.p = 1.0 / (1.0 + std::exp(-(a * std::log(c / (1.0 - c)) + b)));
    return implied;
}

KeyChoice nameAndP(const KeyChoice& c)
{
    KeyChoice k;
    k.name = c.name;
    k.p = c.p;
    return k;
}

// A scale word other than minor or major agrees with no mode; leanOnName then scales each
// candidate by the same 0.02, which cancels when the weights are renormalised.
bool scaleAgrees(const std::string& scale, int mode)
{
    if (scale == "minor")
        return calc::modeIsMinor(mode);
    if (scale == "major")
        return mode == 0 || mode == 4;
    return false;
}

// The key weights leant towards the key the name states: its tonic, and its scale when it
// names one; renormalised to sum to 1.
std::vector<double> leanOnName(std::vector<double> weights, const std::optional<NameKey>& key)
{
    if (key && key->pc >= 0 && !weights.empty()) {
        const std::vector<Cand>& candTable = cands();
        double sum = 0.0;
        for (std::size_t i = 0; i < weights.size() && i < candTable.size(); ++i) {
            // The named tonic gets 0.94 and the other eleven share 0.06. With no scale named,
            // weights of 0.1 on the named tonic and 0.9 on another become 0.094 and about 0.0049,
            // which is 0.95 to 0.05 after renormalising.
            double f = candTable[i].tonic == key->pc ? 0.94 : 0.06 / 11.0;
            if (!key->scale.empty())
                f *= scaleAgrees(key->scale, candTable[i].mode) ? 0.98 : 0.02;
            weights[i] *= f;
            sum += weights[i];
        }
        if (sum > 0.0)
            for (double& w : weights)
                w /= sum;
    }
    return weights;
}

// The notes rounded for the map and held inside the sample's `end`, so that the map reads back.
std::vector<CalcNote> notesInside(const std::vector<CalcNote>& notes, double end)
{
    std::vector<CalcNote> out;
    for (const CalcNote& n : notes) {
        CalcNote m;
        m.start = round3(n.start);
        m.length = round3(n.length);
        // Rounding start and length apart can push the end past the rounded sample length: in
        // 2.0002 seconds, 1.2346 and 0.7656 become 1.235 and 0.766 against an end of 2.000, and
        // the length is cut to 0.765. A note that starts beyond the end is kept with length 0.
        if (m.start + m.length > end) {
            m.start = std::min(m.start, end);
            m.length = std::max(0.0, round3(end - m.start));
        }
        m.pitch = n.pitch;
        m.amp = round2(n.amp);
        out.push_back(m);
    }
    return out;
}

// The key answer: the answers with the name's lean, the notes' own beside them, and what the
// name states with the share the notes alone give it.
KeyAnswer keyAnswerOf(const Answers& withName, const Answers& alonesAnswers, const std::optional<NameKey>& key,
    const std::optional<double>& share)
{
    KeyAnswer k;
    k.set = withName.set;
    k.setPcs = withName.setPcs;
    k.setAlt = withName.setAlt;
    k.home = withName.home;
    k.homeAlt = withName.homeAlt;
    k.mode = withName.mode;
    k.tonic = withName.tonic;
    k.modeWord = withName.mode.id;
    k.modePcs = withName.modePcs;
    k.modeAlt = withName.modeAlt;
    k.notesOnlySet = nameAndP(alonesAnswers.set);
    k.notesOnlyHome = nameAndP(alonesAnswers.home);
    k.notesOnlyMode = nameAndP(alonesAnswers.mode);
    if (key) {
        k.named = true;
        k.says = calc::pcName(key->pc);
        if (!key->scale.empty())
            k.says += " " + key->scale;
        k.from = key->from;
        if (share)
            k.notesGiveIt = round3(*share);
    }
    return k;
}

// The bar's chord: the most frequent beat chord, first appearance breaking ties, with a
// quarter of the summed confidence of its beats.
void settleBarChord(MapBar& bar)
{
    std::vector<std::pair<std::string, int>> counts;
    for (const MapBeat& beat : bar.beats) {
        if (beat.root < 0)
            continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == beat.chord; });
        if (it == counts.end())
            counts.emplace_back(beat.chord, 1);
        else
            ++it->second;
    }
    if (counts.empty())
        return;
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const std::string& chord = counts.front().first;
    double sum = 0.0;
    bool first = true;
    for (const MapBeat& beat : bar.beats) {
        if (beat.root < 0 || beat.chord != chord)
            continue;
        if (first) {
            bar.chord = beat.chord;
            bar.root = beat.root;
            bar.q = beat.q;
            bar.bass = beat.bass;
            bar.numeral = beat.numeral;
            first = false;
        }
        sum += beat.p;
    }
    // The divisor is four however many beats agree: two beats at 0.8 give 0.4, and the only beat
    // of a short last bar gives 0.2.
    bar.p = round2(0.25 * sum);
}

} // namespace

SampleMap buildMap(
    const CalcResult& calc, double seconds, const MapText& text, const FiledBpm& filed, const MapInfo& info)
{
    SampleMap map;
    // What the library knows of the file, and which ear heard it.
    map.id = info.id;
    map.name = info.name;
    map.path = info.path;
    map.instrument = info.instrument;
    map.sampleKind = info.sampleKind;
    map.made = info.made;
    map.size = info.size;
    map.mtimeMs = info.mtimeMs;
    map.ear = calc.ear;
    map.verdict = calc.verdict;
    map.seconds = round3(seconds);
    const bool bp = calc.ear == Ear::bp;

    // The tempo (with bars for a loop, not a one-shot) and the key weights the notes give alone.
    const bool oneShot = info.sampleKind == "OneShot";
    map.tempo = calc::tempoOf(seconds, text.bpm, text.bpmFrom, &filed, oneShot);
    const Alone alone = notesAlone(calc.notes, seconds, map.tempo, bp, oneShot);

    const std::optional<NameKey> key = nameKey(text);
    const std::vector<double> weights = leanOnName(alone.weights, key);

    // The meter the name states, and the length in its bars.
    if (text.meter) {
        map.meter = text.meter;
        // Seconds times BPM over 60 is the length in beats, divided by the meter's beats: 8
        // seconds at 120 BPM in 3/4 are 16 beats, so 5.333 bars. A meter with another unit, such
        // as 6/8, gets no value.
        if (text.meter->unit == 4 && map.tempo.bpm > 0.0 && !oneShot && text.meter->beats > 0)
            map.tempo.barsInMeter = round3(seconds * map.tempo.bpm / (text.meter->beats * 60.0));
    }

    // The notes disagree with the name when they give its key less than a tenth of their weight.
    std::optional<double> share;
    // Measured on the notes' own weights; the leaned ones already contain the name and would
    // confirm it.
    if (!alone.weights.empty() && key)
        share = nameShare(alone.weights, *key);
    map.disagree = share && *share < 0.1;

    // The shares of notes out of key before and after passing notes were absorbed, and how many
    // were absorbed.
    map.outOfKey = calc.examined > 0 ? round3(static_cast<double>(calc.outOfKey) / calc.examined) : 0.0;
    map.outOfKeyBeforeSlides = calc.examinedBeforeSlides > 0
        ? round3(static_cast<double>(calc.outOfKeyBeforeSlides) / calc.examinedBeforeSlides)
        : 0.0;
    map.slides = static_cast<std::int32_t>(
        std::count_if(calc.dropped.begin(), calc.dropped.end(), [](const CalcNote& n) { return n.fate == 'g'; }));

    // Stored before the early return below, so a map without a key still carries its notes and
    // tempo; having no bars, it is then refused by the calculator's calculable().
    map.notes = notesInside(calc.notes, map.seconds);

    // Without weights there is no key, no bar and no chord.
    if (weights.empty())
        return map;

    const Answers withName = keyAnswers(weights);
    map.key = keyAnswerOf(withName, keyAnswers(alone.weights), key, share);

    // The chords bar by bar: per beat from the polyphonic ear's notes, one implied chord a bar
    // from a line's.
    const int beats = alone.beats;
    const int tonic = withName.tonic;
    const int mode = withName.modeIndex;
    if (beats >= 1 && alone.view) {
        const View& v = *alone.view;
        std::vector<BeatChord> perBeat;
        std::vector<Implied> implied;
        const int barCount = std::max(1, (beats + 3) / 4);
        if (bp) {
            perBeat = chordBeats(v, beats);
        } else {
            const std::vector<Triad> triads = triadsOf(tonic, mode);
            for (int b = 0; b < (beats + 3) / 4; ++b)
                implied.push_back(impliedChord(v, b, triads, tonic, calc.ear));
        }
        for (int b = 0; b < barCount; ++b) {
            MapBar bar;
            bar.bar = b + 1;
            bar.implied = !bp;
            for (int j = 4 * b; j < std::min(4 * b + 4, beats); ++j) {
                MapBeat beat;
                int root = -1;
                std::string q;
                double p = 0.0;
                std::optional<double> rootP;
                if (bp) {
                    const BeatChord& c = perBeat[static_cast<std::size_t>(j)];
                    beat.notes.assign(c.notes.begin(), c.notes.end());
                    root = c.root;
                    q = c.q;
                    p = c.p;
                    rootP = c.rootP;
                } else {
                    const std::vector<int> pitches = sounding(v.notes, j);
                    beat.notes.assign(pitches.begin(), pitches.end());
                    // The beats of a bar share its implied chord, so a full bar keeps that chord's
                    // p when settleBarChord takes a quarter of the four.
                    if (static_cast<std::size_t>(b) < implied.size() && implied[static_cast<std::size_t>(b)].has) {
                        const Implied& i = implied[static_cast<std::size_t>(b)];
                        root = i.root;
                        q = i.q;
                        p = i.p;
                    }
                }
                if (root >= 0) {
                    beat.chord = calc::chordWordOf(root, q);
                    beat.root = root;
                    beat.q = q;
                    // Taken from the first of the beat's notes; it is -1 where a line rests while
                    // the bar's implied chord still holds.
                    beat.bass = beat.notes.empty() ? -1 : pcOf(beat.notes.front());
                    beat.numeral = calc::numeralOf(root, q, tonic, mode);
                    beat.p = round2(p);
                    if (bp)
                        beat.rootP = round2(*rootP);
                }
                bar.beats.push_back(std::move(beat));
            }
            settleBarChord(bar);
            map.bars.push_back(std::move(bar));
        }
    } else if (bp && !calc.notes.empty()) {
        // Without a beat grid the polyphonic ear's notes give one chord for the whole sample.
        View one;
        one.beats = 1.0;
        // The notes are laid over the same single beat so that they sound together, and duration
        // survives only as weight, capped at one second: 0.25 seconds at amp 0.8 weighs 0.2, 3
        // seconds at 0.5 weighs 0.5.
        for (const CalcNote& n : calc.notes)
            one.notes.push_back({0.0, 1.0, n.pitch, std::min(n.length, 1.0) * n.amp});
        const std::vector<BeatChord> c = chordBeats(one, 1);
        if (!c.empty() && c.front().root >= 0) {
            const BeatChord& whole = c.front();
            MapBeat beat;
            beat.chord = calc::chordWordOf(whole.root, whole.q);
            beat.root = whole.root;
            beat.q = whole.q;
            beat.bass = whole.bass;
            beat.numeral = calc::numeralOf(whole.root, whole.q, tonic, mode);
            beat.p = round2(whole.p);
            beat.notes.assign(whole.notes.begin(), whole.notes.end());
            map.chord = std::move(beat);
        }
    }
    return map;
}

} // namespace jorv::harmony
