/*
 * Reduces a hearing to a few facts and writes them into a library row. factsOf weighs the notes by
 * pitch class and then names the best-scoring chord root or the strongest note, depending on the
 * voicing. adoptHearing decides field by field whether the row takes a heard value: one-shots get
 * root and scale from that main chord or note, other rows from the heard key. wantsHearing answers
 * from the row alone, before any hearing is needed.
 */
#include "jorv/harmony/LoopFacts.h"

#include "jorv/harmony/ChordHelpers.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/Heard.h"
#include "jorv/library/NoteName.h"

#include <algorithm>
#include <array>

namespace jorv::harmony {

namespace {

using library::Source;

// Written with each heard voicing and compared for exact equality in adoptHearing, so both uses
// must stay on this one constant.
constexpr float kHeardVoicingConfidence = 0.9f;

int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

bool isPitched(int instrument)
{
    return instrument >= 10 && instrument <= 17;
}

// Values stated by the folder, the file name, the AI or the user are never overwritten.
bool isProtected(Source s)
{
    return s == Source::Folder || s == Source::Filename || s == Source::Ai || s == Source::User;
}

// Confidence is not compared. Hearing the same value again with another confidence leaves the
// field as it was and reports no change.
bool holds(const library::Field<std::string>& field, const std::string& value, Source source)
{
    return field.known() && *field.value == value && field.source == source;
}

} // namespace

LoopFacts factsOf(const Hearing& hearing)
{
    LoopFacts facts;
    facts.tonal = hearing.tonal;
    if (!hearing.tonal)
        return facts;
    facts.voicing = hearing.voicing;
    facts.voicingConfidence = hearing.voicing != 0 ? kHeardVoicingConfidence : 0.0f;
    facts.key = keyOf(hearing, Region {}, KeyEstimate {});
    if (hearing.notes.empty())
        return facts;

    std::array<double, 12> weights {};
    double total = 0.0;
    double span = hearing.length;
    for (const NoteEvent& n : hearing.notes) {
        // The floor of 0.05 lets very soft notes count by their length. A note of velocity 0.8 and
        // length 2 weighs 1.6.
        const double w = std::max(0.05, static_cast<double>(n.velocity)) * n.length;
        weights[static_cast<std::size_t>(mod12(n.pitch))] += w;
        total += w;
        // Notes may ring past the stated length, so the span grows to the last note end.
        span = std::max(span, n.start + n.length);
    }
    int bass = -1;
    bool hasBass = false;
    // The bass is the lowest note that lasts at least a quarter of the span. In a span of 16 it
    // must last 4, so a short low passing note does not become the bass.
    if (span > 0.0) {
        for (const NoteEvent& n : hearing.notes)
            if (n.length >= span / 4.0 && (!hasBass || n.pitch < bass)) {
                bass = n.pitch;
                hasBass = true;
            }
    }
    // Voicing and key are already filled in at this point; without any weight just the root and
    // scale stay at their defaults.
    if (!(total > 0.0))
        return facts;

    if (facts.voicing == 2) {
        const int bassPc = hasBass ? mod12(bass) : -1;
        double best = -1e9;
        int bestRoot = -1;
        const char* bestWord = "";
        double runnerUp = -1e9;
        for (int root = 0; root < 12; ++root) {
            for (const detail::DetectType& type : detail::kDetectTypes) {
                const double score = detail::chordScore(weights, bassPc, root, type);
                if (score > best) {
                    // The runner-up is the best score on a different root. Another chord type on
                    // the same root is no rival, so it must not shrink the margin the confidence
                    // is made from.
                    if (bestRoot != root)
                        runnerUp = best;
                    best = score;
                    bestRoot = root;
                    bestWord = type.quality;
                } else if (root != bestRoot) {
                    runnerUp = std::max(runnerUp, score);
                }
            }
        }
        if (bestRoot >= 0) {
            facts.root = bestRoot;
            // A tie between two roots gives 0.3, a margin of 0.2 gives 0.5, and a margin of 0.5 or
            // more reaches the ceiling of 0.8.
            facts.rootConfidence = static_cast<float>(std::clamp(best - runnerUp + 0.3, 0.1, 0.8));
            // Built on root 0, the tones 3 and 4 are the minor and the major third. A chord with
            // neither or both leaves the scale empty.
            const std::vector<int> tones = detail::chordTones(0, bestWord);
            const bool minorThird = std::find(tones.begin(), tones.end(), 3) != tones.end();
            const bool majorThird = std::find(tones.begin(), tones.end(), 4) != tones.end();
            if (majorThird && !minorThird)
                facts.scale = "major";
            else if (minorThird && !majorThird)
                facts.scale = "minor";
        }
    } else {
        // The strict comparison gives a tie to the lower pitch class. The confidence is the note's
        // share of all weight, so 3 out of 6 gives 0.5, and the scale stays empty.
        int top = 0;
        for (int pc = 1; pc < 12; ++pc)
            if (weights[static_cast<std::size_t>(pc)] > weights[static_cast<std::size_t>(top)])
                top = pc;
        facts.root = top;
        facts.rootConfidence = static_cast<float>(std::min(weights[static_cast<std::size_t>(top)] / total, 0.8));
    }
    return facts;
}

bool wantsHearing(const library::SampleTags& row)
{
    if (!row.kind.known())
        return false;
    if (*row.kind.value == library::Kind::OneShot)
        return row.instrument.known() && isPitched(*row.instrument.value);
    return !row.instrument.known() || isPitched(*row.instrument.value);
}

bool adoptHearing(library::SampleTags& row, const LoopFacts& facts)
{
    bool changed = false;

    // Voicing is settled before the root and scale branches, because those return early.
    if (facts.voicing != 0) {
        const library::Voicing heardVoicing = facts.voicing == 1 ? library::Voicing::Mono : library::Voicing::Poly;
        const library::Field<library::Voicing>& v = row.voicing;
        // A voicing already heard from audio is rewritten when its value or confidence differs, so
        // a repeated hearing with the same outcome reports no change.
        bool replace = false;
        if (!v.known())
            replace = true;
        else if (v.source == Source::User)
            replace = false;
        else if (v.source == Source::Audio)
            replace = !(*v.value == heardVoicing && v.confidence == kHeardVoicingConfidence);
        else
            replace = v.confidence < kHeardVoicingConfidence;
        if (replace) {
            row.voicing.set(heardVoicing, kHeardVoicingConfidence, Source::Audio);
            changed = true;
        }
    }

    if (row.kind.known() && *row.kind.value == library::Kind::OneShot) {
        // A stated root ends the one-shot branch before the scale, since the heard major or minor
        // belongs to the heard root and could be wrong for the stated one.
        if (facts.root < 0 || (row.root.known() && isProtected(row.root.source)))
            return changed;
        // A single root brings no key to choose flats by, unlike the key branch below.
        const std::string name = pitchName(facts.root, false);
        const float confidence = std::min(facts.rootConfidence, 0.8f);
        if (!holds(row.root, name, Source::Audio)) {
            row.root.set(name, confidence, Source::Audio);
            changed = true;
        }
        if (!facts.scale.empty()) {
            const library::Field<std::string>& s = row.scale;
            if (!s.known()
                || (!isProtected(s.source) && (*s.value != facts.scale || s.source != Source::Audio))) {
                row.scale.set(facts.scale, confidence, Source::Audio);
                changed = true;
            }
        }
        return changed;
    }

    // Source 3 marks a heard key; a key that was merely stated elsewhere is not written back as if
    // it had been heard.
    if (facts.key.tonic < 0 || facts.key.source != 3)
        return changed;
    const std::string word = facts.key.minor != 0 ? "minor" : "major";
    const float confidence = std::min(facts.key.confidence, 0.8f);
    // A heard scale may fill a gap beside a stated root when both name the same pitch class. A
    // stated A with A minor heard gains "minor"; with C major heard it gains nothing.
    if (row.root.known() && isProtected(row.root.source)) {
        const int stated = library::semitoneOf(*row.root.value);
        if (!row.scale.known() && stated >= 0 && stated == mod12(facts.key.tonic)) {
            row.scale.set(word, confidence, Source::Audio);
            changed = true;
        }
        return changed;
    }
    const std::string name = pitchName(facts.key.tonic, keyUsesFlats(facts.key));
    if (!holds(row.root, name, Source::Audio)) {
        row.root.set(name, confidence, Source::Audio);
        changed = true;
    }
    // A stated scale survives even when the root beside it has just been replaced by a heard one.
    const bool scaleStated = row.scale.known() && isProtected(row.scale.source);
    if (!scaleStated && !holds(row.scale, word, Source::Audio)) {
        row.scale.set(word, confidence, Source::Audio);
        changed = true;
    }
    return changed;
}

} // namespace jorv::harmony
