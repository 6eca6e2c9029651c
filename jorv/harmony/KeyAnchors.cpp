/*
 * Turns roots, scale words and sample maps into the key calculator's terms and scores how well a
 * loop sits with what it must play against. Both projectKeyOf forms end in calculator::projectKey.
 * keyForMove picks the key a row starts from, moveFor turns it into semitones, and rowFit stores
 * that move before it looks at any comparison, so a row without a usable map still carries one.
 * fitToTrack is a separate path that walks a loop and a chord track together beat by beat. No
 * state is kept between calls.
 */
#include "jorv/harmony/KeyAnchors.h"

#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcFit.h"
#include "jorv/harmony/CalcVocabulary.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/library/NoteName.h"
#include "jorv/harmony/SongKey.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jorv::library {

namespace {

namespace calculator = harmony::calculator;

// The remainder takes the sign of the dividend in C++, so -1 gives -1 and is lifted to 11. The
// result is in 0-11 for any input and can index the twelve-entry arrays below unchecked.
int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

bool familyIsMajor(std::string_view scale)
{
    return std::string_view(scaleFamily(scale)) == "major";
}

} // namespace

std::optional<calculator::Key> projectKeyOf(int root, std::string_view scale)
{
    if (root < 0 || root > 11)
        return std::nullopt;
    std::string word(scale.empty() ? std::string_view("minor") : scale);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Runs after the lower-casing, so "Harmonic Minor" is caught as well.
    if (word == "harmonic minor")
        word = "harmonic";
    if (harmony::calc::modeIndex(word) < 0)
        word = "minor";
    return calculator::projectKey(root, word);
}

std::optional<calculator::Key> projectKeyOf(const Target& target)
{
    if (!target.root)
        return std::nullopt;
    const int root = semitoneOf(*target.root);
    if (root < 0)
        return std::nullopt;
    return projectKeyOf(root, target.scale ? std::string_view(*target.scale) : std::string_view("minor"));
}

std::optional<std::pair<int, std::string>> landingKey(
    int root, std::string_view scale, const track::SongKey& song, float shift)
{
    // The song knows just minor or major, so the given scale is reduced to its family before the
    // two are compared.
    const bool wordMinor = !familyIsMajor(scale.empty() ? std::string_view("minor") : scale);
    if (song.tonic < 0 || song.tonic > 11)
        return std::nullopt;
    // A shift from a project or a deck may be anything: a non-finite one moves nothing, a huge
    // one is held to a range whose rounding is defined.
    const double held = std::isfinite(shift) ? std::clamp(static_cast<double>(shift), -1e6, 1e6) : 0.0;
    // Halves round away from zero: tonic 9 with a shift of 4.5 gives 9 + 5 = 14, which lands on 2.
    const int landed = mod12(static_cast<long long>(song.tonic) + std::lround(held));
    if (landed == root && song.minor == wordMinor)
        return std::nullopt;
    return std::make_pair(landed, std::string(song.minor ? "minor" : "major"));
}

std::optional<calculator::MapKey> keyForMove(const SampleTags& row, const harmony::SampleMap* map)
{
    if (!row.instrument.known() || *row.instrument.value < 10 || *row.instrument.value > 17)
        return std::nullopt;
    if (!row.root.known() || row.root.source == Source::Audio)
        return std::nullopt;
    const int root = semitoneOf(*row.root.value);
    if (root < 0 || root > 11)
        return std::nullopt;
    // An unknown scale counts as minor.
    const bool major = row.scale.known() && familyIsMajor(*row.scale.value);
    // The map's key is taken when its tonic equals the stated root. When they disagree the stated
    // root wins and the key is built from the row below.
    if (map != nullptr)
        if (const std::optional<calculator::MapKey> own = calculator::keyOfMap(*map); own && own->tonic == root)
            return own;
    calculator::MapKey key;
    key.tonic = root;
    // Just the mode is read, so tonic 0 serves for every root. The unchecked access relies on
    // projectKey giving a key for both words.
    key.mode = calculator::projectKey(0, major ? "major" : "minor")->mode;
    key.p = 0.0;
    key.name = *row.root.value + (major ? " major" : " minor");
    return key;
}

// A result of 0 can mean no key to move from or a key that needs no move; the caller cannot tell
// which.
int moveFor(const SampleTags& row, const harmony::SampleMap* map, const calculator::Key& key)
{
    const std::optional<calculator::MapKey> from = keyForMove(row, map);
    return from ? calculator::moveKey(from, key).semitones : 0;
}

std::optional<double> fitToTrack(const harmony::SampleMap& map, const harmony::ChordTrack& track,
    const calculator::Key& key)
{
    if (!calculator::calculable(map) || track.empty() || !(track.length > 0.0))
        return std::nullopt;
    // A track shorter than a beat has no beat to read a chord at.
    const double beatsOfTrack = std::ceil(track.length - 1e-9);
    if (!(beatsOfTrack >= 1.0))
        return std::nullopt;
    // Capped while still a double, so a huge length does not reach the int cast.
    const int trackBeats = static_cast<int>(std::min<double>(beatsOfTrack, calculator::kMaxTrackBeats));
    // The move starts from the map's own key, not from a row's stated root as in moveFor.
    const calculator::Move move = calculator::moveKey(calculator::keyOfMap(map), key);
    const std::vector<calculator::BeatNote> notes = calculator::notesInBeats(map, move.semitones);
    if (notes.empty())
        return std::nullopt;
    // Also guards the i % loopBeats below against a zero divisor.
    const int loopBeats = calculator::beatsOf(map);
    if (loopBeats < 1)
        return std::nullopt;

    std::array<bool, 12> inKey {};
    for (const int pc : key.scale)
        inKey[static_cast<std::size_t>(mod12(pc))] = true;

    double total = 0.0;
    double good = 0.0;
    double takingPart = 0.0;
    double clashing = 0.0;
    // The shorter side repeats: a 4-beat loop under a 16-beat track is walked four times, while a
    // 16-beat loop over a 4-beat track hears the chords four times.
    const int walk = std::max(trackBeats, loopBeats);
    for (int i = 0; i < walk; ++i) {
        std::array<bool, 12> chord {};
        bool hasChord = false;
        // The chord is read at the middle of the beat, so a change on the beat line falls clearly
        // to one side.
        if (const harmony::ChordSpan* span = track.at((i % trackBeats) + 0.5); span != nullptr && span->root >= 0) {
            const std::vector<int> intervals = chordIntervals(span->quality.empty() ? "M" : span->quality);
            for (const int iv : intervals)
                chord[static_cast<std::size_t>(mod12(static_cast<long long>(span->root) + iv))] = true;
            hasChord = !intervals.empty();
        }
        const double b = i % loopBeats;
        std::array<double, 12> held {};
        bool sounding = false;
        for (const calculator::BeatNote& n : notes) {
            // A note from 0.5 to 2.25 gives 0.5 to beat 0, 1.0 to beat 1 and 0.25 to beat 2.
            const double overlap = std::min(b + 1.0, n.end) - std::max(b, n.start);
            if (!(overlap > 0.0))
                continue;
            const int pc = mod12(n.pitch);
            total += overlap;
            // On a beat without a chord the key alone decides.
            if (chord[static_cast<std::size_t>(pc)] || inKey[static_cast<std::size_t>(pc)])
                good += overlap;
            held[static_cast<std::size_t>(pc)] += overlap;
            // One note must cover a quarter beat by itself here, while held adds up all notes of a
            // pitch class.
            sounding = sounding || overlap >= 0.25;
        }
        // The beat has already counted towards total and good; it is left out of the clash share
        // alone.
        if (!hasChord || !sounding)
            continue;
        // Even beats are the first and third of a 4/4 bar and weigh more.
        const double weight = i % 2 == 0 ? 1.5 : 1.0;
        takingPart += weight;
        for (int pc = 0; pc < 12; ++pc) {
            if (held[static_cast<std::size_t>(pc)] < 0.5 || chord[static_cast<std::size_t>(pc)])
                continue;
            // A held F (5) over C major (0, 4, 7) clashes because E (4) is a semitone away. The
            // break makes a beat count once however many notes clash.
            if (chord[static_cast<std::size_t>(mod12(pc + 1))] || chord[static_cast<std::size_t>(mod12(pc - 1))]) {
                clashing += weight;
                break;
            }
        }
    }
    // An in-place share of 0.7 gives 0, 0.85 gives 0.5 and 1.0 gives 1. With no note time the
    // value is that of a zero share.
    const double s = total > 0.0 ? (good / total - 0.7) / 0.3 : -7.0 / 3.0;
    const double c = takingPart > 0.0 ? 1.0 - clashing / takingPart : 1.0;
    const double k = std::clamp(1.0 - 0.5 * static_cast<double>(move.colour.size()), 0.0, 1.0);
    // The weights add up to 65, hence the scaling to 100. With c = 1, s = 0.5 and k = 1 the sum is
    // 50, about 76.9.
    return (30.0 * c + 30.0 * std::clamp(s, 0.0, 1.0) + 5.0 * k) * 100.0 / 65.0;
}

bool fitRanks(const Slot& slot)
{
    return slot.instrument >= 10 && slot.instrument <= 17 && slot.pad < 0 && slot.keyRoot < 0;
}

RowFit rowFit(const SampleTags& row, const FitContext& context)
{
    RowFit out;
    // Without a map the move rests on the row's stated root and scale alone.
    if (row.kind.known() && *row.kind.value == Kind::OneShot) {
        out.move = moveFor(row, nullptr, context.key);
        return out;
    }
    const std::shared_ptr<const harmony::SampleMap> map = context.mapOf ? context.mapOf(row.path) : nullptr;
    out.move = moveFor(row, map.get(), context.key);
    if (!map || !calculator::calculable(*map))
        return out;
    out.calculable = true;

    // The row FIT's weights and knobs.
    calculator::FitWeights weights;
    // The scale, clash and colour weights, the 0.7 floor, the 0.5 colour cost and the 1.5 strong
    // beat also stand as plain numbers in fitToTrack; change both places together to keep the two
    // scores comparable.
    weights.scale = 30;
    weights.clashes = 30;
    weights.register_ = 15;
    weights.rhythm = 10;
    weights.moved = 0;
    weights.colour = 5;
    calculator::FitKnobs knobs;
    knobs.scaleFloor = 0.7;
    knobs.interlock = 0.3;
    knobs.colourCost = 0.5;
    knobs.strongBeat = 1.5;
    knobs.harmonySource = 0;
    knobs.sounding = 0.5;

    double weighted = 0.0;
    double totalWeight = 0.0;
    for (const FitAgainst& entry : context.against) {
        if (!entry.map || entry.map == map || !std::isfinite(entry.weight))
            continue;
        // The same map loaded twice has two addresses, so ids are compared as well. Empty ids
        // prove nothing and are not matched.
        if (!map->id.empty() && map->id == entry.map->id)
            continue;
        const calculator::Fit f = calculator::fit(*map, *entry.map, context.key, weights, knobs);
        if (!f.ok)
            continue;
        double score = 0.0;
        double most = 0.0;
        for (const calculator::FitPart& part : f.parts) {
            score += part.score;
            most += part.weight;
        }
        if (!(most > 0.0))
            continue;
        const double percent = 100.0 * score / most;
        if (!out.line.empty())
            out.line += " \xC2\xB7 ";
        out.line += std::to_string(std::lround(percent)) + " vs " + entry.name;
        // The weight is cut to a whole number for display, so 2.5 shows as x2; the mean below uses
        // the full value.
        if (entry.weight != 1.0)
            out.line += " (x" + std::to_string(static_cast<long long>(std::clamp(entry.weight, -1e15, 1e15))) + ")";
        weighted += percent * entry.weight;
        totalWeight += entry.weight;
    }
    // 80 at weight 2 and 50 at weight 1 give 210 / 3 = 70. A weight sum of zero or less leaves fit
    // empty even if line has entries.
    if (totalWeight > 0.0)
        out.fit = weighted / totalWeight;
    return out;
}

} // namespace jorv::library
