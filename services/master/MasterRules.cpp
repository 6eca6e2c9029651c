/*
 * Holds the stateless decisions of the master section, each computed from its arguments alone. The
 * player rules work on family and mode numbers, the pitch rules on semitones folded through
 * `mrWrap12` or `load::wrapSemis`, and the region rule turns a master's settings into the stretch
 * of material to hear. The remaining functions compare tracks and rhythms or convert chords to and
 * from text. Non-finite numbers are caught in `roundAway` and `generalNumber` before they reach a
 * cast or a log line.
 */
#include "services/master/MasterRules.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyAnchors.h"
#include "services/project/LoadRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace jorv::ui::master {

namespace {

int mrWrap12(int v)
{
    // `%` keeps the sign of `v`, so the second step is needed: -1 gives -1, then 11.
    return ((v % 12) + 12) % 12;
}

juce::String mrSharp(int pitchClass)
{
    return kSharpRoots[static_cast<std::size_t>(mrWrap12(pitchClass))];
}

// The quality word as the log writes it.
juce::String mrQualityWord(const std::string& quality)
{
    if (quality.empty() || quality == "M")
        return {};
    if (quality == "M7")
        return "maj7";
    if (quality == "M9")
        return "maj9";
    return juce::String(quality);
}

} // namespace

// ---- Players ----

int familyOf(const library::SampleTags& tags, int mode, int slotFamily)
{
    // A synth skips the tags. A tagged instrument that maps to no family (negative) also falls
    // through to the strip's choice.
    if (mode != kSynth && tags.instrument.known()) {
        const int family = load::familyOf(*tags.instrument.value);
        if (family >= 0)
            return family;
    }
    return slotFamily;
}

bool pitched(const library::SampleTags& tags)
{
    return tags.instrument.known() && *tags.instrument.value >= 10 && *tags.instrument.value <= 17 && tags.root.known();
}

bool follows(int mode, int family, bool isPitched, bool loopFollowsRoll)
{
    // `family < 4` also catches a negative, unset family, so such a player does not follow even in
    // synth mode.
    if (mode == kKit || family < 4)
        return false;
    switch (mode) {
    case kSynth:
        return true;
    case kOneShot:
        return isPitched;
    case kLoop:
        return isPitched && loopFollowsRoll;
    default:
        return false;
    }
}

int refusal(int mode, int family, bool hasSample)
{
    // The order decides the answer. A synth is accepted before its family is looked at, so one on
    // a drum strip can still lead. After that drums outrank the empty and slice reasons, and a
    // negative family is not treated as drums.
    if (mode == kSynth)
        return -1;
    if (mode == kKit || (family >= 0 && family <= 3))
        return 0;
    if (!hasSample)
        return mode == kSlice ? 1 : 2;
    return mode == kSlice ? 1 : -1;
}

juce::String refusalText(int reason)
{
    switch (reason) {
    case 0:
        return "MASTER unavailable: drums have no chords for the band to follow.";
    case 1:
        return "MASTER unavailable: SLICE plays chops, not a line the band can follow.";
    default:
        return "MASTER unavailable: this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first.";
    }
}

int anchorFromVoicing(int voicing, bool loop, int family)
{
    if (voicing == 0)
        return 0;
    if (loop)
        return voicing == 1 ? 2 : 1;
    if (voicing != 1)
        return 5;
    return family == 4 ? 3 : 4;
}

juce::String kindWord(int mode, bool deck)
{
    if (deck)
        return "TRACK";
    static const char* const kWords[] = {"LOOP", "1-SHOT", "SLICE", "SYNTH"};
    // The range test guards the table, which has entries only for modes 0 to 3.
    return mode >= 0 && mode <= 3 ? kWords[mode] : "KIT";
}

// ---- Keys and pitches ----

const char* moodWord(int mood)
{
    static const char* const kWords[] = {"minor", "major", "dorian", "phrygian", "mixolydian"};
    return kWords[std::clamp(mood, 0, 4)];
}

std::optional<harmony::calculator::Key> projectKey(int root, int mood)
{
    return library::projectKeyOf(root, moodWord(mood));
}

harmony::Role roleOf(int family, bool hasHand)
{
    if (hasHand)
        return harmony::Role::melody;
    if (family == 4)
        return harmony::Role::bass;
    return family == 5 ? harmony::Role::chords : harmony::Role::melody;
}

int displayShift(int keyRoot, int writtenRoot)
{
    return load::wrapSemis(keyRoot - writtenRoot);
}

harmony::ChordTrack shiftTrack(harmony::ChordTrack track, int shift)
{
    // A negative pitch class means there is no root, bass or tonic. Wrapping it would turn that
    // into a real note, so it is left alone.
    const auto move = [shift](std::int32_t& pc) {
        if (pc >= 0)
            pc = mrWrap12(pc + shift);
    };
    for (harmony::ChordSpan& span : track.spans) {
        move(span.root);
        move(span.bass);
    }
    move(track.key.tonic);
    return track;
}

int roundAway(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined.
    return static_cast<int>(std::clamp(std::round(value), -1.0e9, 1.0e9));
}

int octaveOf(int v)
{
    // Works on the magnitude so both signs behave alike. 6 gives (6 + 5) / 12 = 0, 7 gives 12, 18
    // still gives 12 and 19 gives 24; -7 gives -12.
    const int a = v < 0 ? -v : v;
    const int q = 12 * ((a + 5) / 12);
    return v < 0 ? -q : q;
}

float movedPitch(float pitch, int seatApplied, int move)
{
    // The seat is taken off first, so the octave is measured on the player's own pitch. With pitch
    // 14, seat 2 and move 7: n is 12, the octave 12, the remaining 7 folds to -5, and the result
    // is 2 + 12 - 5 = 9.
    const double x = static_cast<double>(pitch) - seatApplied;
    const int n = roundAway(x);
    const double fraction = x - n;
    const int octave = octaveOf(n);
    return static_cast<float>(fraction + seatApplied + octave + load::wrapSemis(n + move - octave));
}

harmony::Region masterRegionOf(const RegionFacts& f)
{
    harmony::Region region;
    if (!f.hasMaster)
        return region;
    region.transpose = roundAway(f.pitch) - f.bandOffset;
    if (!f.loop) {
        region.bpm = f.transportBpm;
        region.beats = patternLengthFor(f.notes, f.seqLengthBarsX100);
        return region;
    }
    region.from = std::clamp(static_cast<double>(f.markerS), 0.0, 1.0);
    // `to` is held at or after `from`, so crossed markers give an empty stretch, not a negative
    // length.
    region.to = std::max(std::min(static_cast<double>(f.markerE), 1.0), region.from);
    double tempo = f.bpmKnown ? static_cast<double>(f.sampleBpm) : 0.0;
    if (tempo > 0.0 && f.varispeed) {
        // Under varispeed, pitch and tempo are tied, so both are worked out again. A 60 BPM sample
        // at transport 120 has a tempo ratio of 0.5; with no pitch or detune the transpose is 12 ×
        // log2(1 / 0.5) = 12. The floors keep the divisions and the logarithm away from zero.
        const double tempoRatio
            = std::clamp(std::max(static_cast<double>(f.sampleBpm), 20.0) / std::max(f.transportBpm, 20.0), 0.05, 20.0);
        const double pitchRatio = std::exp2((f.detuneCents / 100.0 + f.pitch) / 12.0);
        region.transpose = roundAway(12.0 * std::log2(std::max(pitchRatio / tempoRatio, 1e-9))) - f.bandOffset;
        // Pitch 12 with no detune has a ratio of 2, so a 120 BPM sample is heard as 60. The beat
        // count below uses this adjusted tempo.
        tempo /= std::max(pitchRatio, 1e-9);
    }
    region.bpm = tempo;
    // A set loop length wins: 400 is 4 bars, or 16 beats. Otherwise the marked stretch is
    // measured: 8 seconds at 120 BPM also gives 16. With neither, `beats` keeps its default.
    if (f.loopLengthBarsX100 >= 1)
        region.beats = f.loopLengthBarsX100 / 100.0 * 4.0;
    else if (f.hasSample && tempo > 0.0)
        region.beats = std::max(1, roundAway(tempo * (region.to - region.from) * f.sampleSeconds / 60.0));
    return region;
}

// ---- Chord tracks ----

bool sameTrack(const harmony::ChordTrack& a, const harmony::ChordTrack& b)
{
    // Lengths and starts are compared exactly, with no tolerance.
    if (a.length != b.length || a.spans.size() != b.spans.size() || a.key.tonic != b.key.tonic
        || a.key.minor != b.key.minor)
        return false;
    for (std::size_t i = 0; i < a.spans.size(); ++i) {
        const harmony::ChordSpan& x = a.spans[i];
        const harmony::ChordSpan& y = b.spans[i];
        if (x.start != y.start || x.length != y.length || x.root != y.root || x.quality != y.quality
            || x.bass != y.bass)
            return false;
    }
    return true;
}

juce::String chordsLine(const harmony::ChordTrack& track, int shift)
{
    // The key moves along with the chords, so names are spelled for the key shown.
    const harmony::ChordTrack moved = shiftTrack(track, shift);
    juce::String line;
    for (const harmony::ChordSpan& span : moved.spans) {
        const juce::String name = span.root < 0
            ? juce::String("N.C.")
            : juce::String(
                juce::CharPointer_UTF8(harmony::chordName(harmony::bandChord(span, moved.key), moved.key).c_str()));
        line << " " << name << "(" << generalNumber(span.length) << ")";
    }
    return line;
}

juce::String heardLine(const harmony::ChordTrack& track, int shift)
{
    juce::String line;
    for (const harmony::ChordSpan& span : track.spans) {
        line << " " << diag::fixed(span.start, 1) << "+" << diag::fixed(span.length, 1) << ":";
        if (span.root < 0) {
            line << "N.C.";
            // A span without a root ends here, so its bass, if any, is not written.
            continue;
        }
        line << mrSharp(span.root - shift) << mrQualityWord(span.quality);
        if (span.bass >= 0)
            line << "/" << mrSharp(span.bass - shift);
    }
    return line;
}

juce::String generalNumber(double value)
{
    if (!std::isfinite(value))
        return "0";
    std::array<char, 64> buf {};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 6);
    if (r.ec != std::errc())
        return "0";
    // `to_chars` writes no terminating null, so the length must come from `r.ptr`.
    return juce::String(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
}

// ---- Rhythms ----

Rhythm compareRhythm(
    const std::vector<Note>& before, double beforeBeats, const std::vector<Note>& after, double afterBeats)
{
    Rhythm r;
    r.span = std::min(beforeBeats, afterBeats);
    // Rounding to millionths of a beat hides tiny float differences. Sorting and removing
    // duplicates makes note order and chord size irrelevant: three notes at beat 0, each one beat
    // long, become the single pair (0, 1000000). A note starting on the end of the span is left
    // out.
    const auto pairsOf = [span = r.span](const std::vector<Note>& notes) {
        std::vector<std::pair<long long, long long>> pairs;
        for (const Note& n : notes)
            if (n.start < span - 1e-9)
                pairs.emplace_back(std::llround(n.start * 1e6), std::llround(n.len * 1e6));
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        return pairs;
    };
    const auto old = pairsOf(before);
    r.same = old == pairsOf(after);
    r.onsets = static_cast<int>(old.size());
    return r;
}

juce::String pitchNames(const std::vector<Note>& notes, int shift)
{
    juce::StringArray names;
    for (std::size_t i = 0; i < notes.size() && i < 8; ++i)
        names.add(mrSharp(notes[i].semi + shift));
    return names.joinIntoString(" ") + (notes.size() > 8 ? " ..." : "");
}

// ---- Chord names ----

std::optional<harmony::ChordSpan> parseChordName(std::string_view text)
{
    static constexpr int kRoots[] = {9, 11, 0, 2, 4, 5, 7}; // A-G
    static constexpr std::string_view kQualities[] = {
        "", "5", "6", "7", "9", "m", "m6", "m7", "m9", "dim", "maj7", "maj9", "add9", "sus2", "sus4", "m7b5", "madd9"};
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return std::nullopt;
    int root = kRoots[text[0] - 'A'];
    std::size_t at = 1;
    if (at < text.size() && (text[at] == 'b' || text[at] == '#')) {
        root += text[at] == 'b' ? -1 : 1;
        ++at;
    }
    const std::string_view quality = text.substr(at);
    // The whole remainder must match one entry, so "Cmaj" and "C/E" give none. An accidental has
    // already been taken off: "Bb7" leaves "7".
    if (quality.size() > 5 || std::find(std::begin(kQualities), std::end(kQualities), quality) == std::end(kQualities))
        return std::nullopt;
    harmony::ChordSpan span;
    // Wrapping is needed for names such as "Cb", where the root has become -1 and must be 11.
    span.root = mrWrap12(root);
    span.quality = quality.empty() ? "M" : quality == "maj7" ? "M7" : quality == "maj9" ? "M9" : std::string(quality);
    return span;
}

} // namespace jorv::ui::master
