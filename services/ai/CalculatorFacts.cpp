/*
 * Collects measured facts about library samples into one text of up to four sections: loops, hits,
 * grooves and effects. For each section it draws crates through library::mixCrate, measures the
 * entries with the lookups in Inputs, and gives each entry it keeps the next handle of that
 * section. The handle goes into the text line and into a ShownPick in the same step, so what is
 * read and what is recorded agree. The loop and hit sections need the fit context's map lookup,
 * and the hits also need something to be fitted against. AiProducer::calculatorFacts at the end
 * binds the producer's own state to these inputs.
 */
#include "services/ai/CalculatorFacts.h"

#include "jorv/harmony/CalcBeats.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/library/Instruments.h"
#include "jorv/pick/Crates.h"
#include "services/ai/AiProducer.h"
#include "services/ai/BandGroove.h"
#include "services/ai/FxPlan.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace jorv::ui {

namespace calcfacts {

namespace {

// The middle dot is spelled as UTF-8 bytes, so the text does not depend on the encoding the source
// is compiled with.
constexpr const char* kDot = " \xc2\xb7 ";

constexpr const char* kGroovesHeading
    = "THE GROOVES (the ears measured these loops; the TOP LOOP is the groove the band locks to \xe2\x80\x94 no kick "
      "\xe2\x80\x94 and a second DRUM LOOP swings with it):\n";
constexpr const char* kFxHeading
    = "THE FX (measured by their shape; an FX strip's pick sits on every seam of its kind \xe2\x80\x94 a rise before "
      "the drop, a hit on its one, a fall after it, an atmosphere under the breakdown):\n";
// The loop heading is kept in pieces because the ranking clause and the key name go between them
// only when there is something to rank against.
constexpr const char* kLoopsStart
    = "THE LOOPS THAT COULD LEAD (the ears heard them; the best two per instrument for this brief";
constexpr const char* kLoopsRanking = ", ranked with their FIT against what stays on the strips, ";
constexpr const char* kLoopsEnd = "), each with its chords as degrees in its own key:\n";
constexpr const char* kHitsStart = "THE HITS THAT FIT what stays on the strips (";
constexpr const char* kHitsEnd = "), 0-100, MOVE the semitones a sample is moved by:\n";

// The calculator's mode words by a map key's mode index.
constexpr std::array<const char*, 6> kModeWords {"major", "minor", "dorian", "phrygian", "mixolydian", "harmonic"};

// Most lines per instrument and section, and of the FX section.
constexpr int kGroovesPerInstrument = 3;
// Compared with the number of F handles given out, so entries without a usable shape do not use up
// the allowance.
constexpr int kFxLines = 5;
// Applies to each voicing pass, so an instrument listed in both passes can give up to four lines.
constexpr std::size_t kLoopsPerInstrument = 2;
constexpr int kHitsPerInstrument = 5;

// A row whose kind is unknown counts as not a loop.
bool isLoop(const library::SampleTags& row)
{
    return row.kind.known() && *row.kind.value == library::Kind::Loop;
}

// One pass over the heard loops: which voicing, its word, and the instruments it lists.
struct LoopPass {
    library::Voicing voicing;
    const char* word;
    // Matched against the names in library::kInstruments, so the spelling must be the same there
    // or the instrument is silently skipped.
    std::array<std::string_view, 3> instruments;
};

// "leads" stands in both passes, because its loops are counted separately as poly and mono.
constexpr std::array<LoopPass, 2> kLoopPasses {{
    {library::Voicing::Poly, "POLY", {"keys/piano", "chords", "leads"}},
    {library::Voicing::Mono, "MONO", {"bass", "leads", "vocals"}},
}};

// The handle numbering of one section.
struct Handles {
    char letter;
    int next = 0;
    // Counts up before use, so the first handle ends in 1 and `next` is the number of handles
    // given out so far; facts() relies on that for its limit and its emptiness test.
    std::string take() { return letter + std::to_string(++next); }
};

// " · in A minor: Am i x2 | F VI" for a loop whose map gives its own key; empty otherwise.
std::string degreePart(const library::SampleTags& row, const library::FitContext& fit)
{
    // The lookup must be set before this is called; facts() returns ahead of the loop section when
    // it is not.
    const std::shared_ptr<const harmony::SampleMap> map = fit.mapOf(row.path);
    if (!map || !harmony::calculator::calculable(*map))
        return {};
    const std::optional<harmony::calculator::MapKey> own = harmony::calculator::keyOfMap(*map);
    // The mode indexes kModeWords directly, so an index outside the six words has to end here.
    if (!own || own->mode < 0 || own->mode >= static_cast<int>(kModeWords.size()))
        return {};
    const std::optional<harmony::calculator::Key> key
        = harmony::calculator::projectKey(own->tonic, kModeWords[static_cast<std::size_t>(own->mode)]);
    if (!key)
        return {};
    // The degrees are counted from the loop's own tonic, not from the key of the fit context, so
    // they describe the loop as recorded.
    const std::string tokens = degreeTokens(harmony::calculator::degreeMap(*map, *key));
    return tokens.empty() ? std::string() : std::string(kDot) + "in " + key->name + ": " + tokens;
}

} // namespace

std::string rowDescription(const library::SampleTags& row)
{
    std::string out = !row.kind.known() ? "kind unknown" : isLoop(row) ? "loop" : "one-shot";
    if (row.bpm.known())
        out += kDot + std::to_string(*row.bpm.value) + " bpm";
    // The scale is written only behind a root: A with minor gives "A minor", while a scale without
    // a root is left out.
    if (row.root.known()) {
        out += kDot + *row.root.value;
        if (row.scale.known())
            out += " " + *row.scale.value;
    }
    if (row.genre.known())
        out += kDot + *row.genre.value;
    if (row.style.known() && !row.style.value->empty())
        out += kDot + *row.style.value;
    return out;
}

std::string fitText(const library::RowFit& measured)
{
    // A missing or non-finite FIT drops the whole part, MOVE included; the hit section uses that
    // empty result to reject a row.
    if (!measured.fit || !std::isfinite(*measured.fit))
        return {};
    std::string out = kDot + std::string("FIT ") + bandgroove::fixed(*measured.fit, 0);
    // std::to_string writes a minus but no plus, so the plus is added by hand: 3 gives "MOVE +3"
    // and -3 gives "MOVE -3".
    if (measured.move != 0)
        out += kDot + std::string("MOVE ") + (measured.move > 0 ? "+" : "") + std::to_string(measured.move);
    return out;
}

std::string degreeTokens(const harmony::calculator::DegreeMap& map)
{
    std::string out;
    std::string run;
    int length = 0;
    // Writes the finished run to `out`. It does nothing while the length is 0, which lets the
    // first bar call it before any run exists.
    const auto close = [&] {
        if (length == 0)
            return;
        if (!out.empty())
            out += " | ";
        out += run;
        if (length > 1)
            out += " x" + std::to_string(length);
    };
    for (const harmony::calculator::DegreeBar& bar : map.bars) {
        // Chord and numeral are compared together, so the same chord under another numeral starts
        // a new run; a bar without a numeral shows its chord alone.
        const std::string token = bar.numeral.empty() ? bar.chord : bar.chord + " " + bar.numeral;
        if (length > 0 && token == run) {
            ++length;
            continue;
        }
        close();
        run = token;
        length = 1;
    }
    // The loop closes a run only when a different bar follows, so the last run is still open here.
    // For Am i, Am i, F VI the loop has written "Am i x2", and this call adds " | F VI".
    close();
    return out;
}

std::string facts(const Inputs& in, const library::TagStore& library, std::vector<reply::ShownPick>& shown)
{
    const library::Target noTarget;
    const library::Target& target = in.target != nullptr ? *in.target : noTarget;
    const unsigned seed = in.seed == 0 ? 1u : in.seed;
    const library::FitContext noFit;
    const library::FitContext& fit = in.fit != nullptr ? *in.fit : noFit;
    // Target, seed and recent ring are the same for each crate; only slot, salt and ranking
    // differ. The salts are 304, 308 and 309 for grooves, 400 for FX, 210 to 217 for loops and 110
    // to 117 for hits, so no two sections share one.
    const auto crateOf = [&](const library::TagStore& store, const library::Slot& slot, unsigned salt,
                             const library::FitContext* ranking, const library::GrooveContext* groove) {
        return library::mixCrate(
            store, target, slot, seed, in.recent, salt, ranking, groove, library::CrateDepth::standard);
    };

    // Grooves: the top loops, drum loops and percussion loops the ears measured.
    std::string grooves;
    if (in.grooveOf) {
        Handles handles {'T'};
        // One Handles object serves all three instruments, so the T numbers run on from one to the
        // next.
        for (const int instrument : {8, 9, 4}) {
            library::Slot slot;
            slot.instrument = instrument;
            library::GrooveContext context;
            context.grooveOf = in.grooveOf;
            // Instrument 9, the drum loops, is the one groove source here that may contain a kick.
            context.noKick = instrument != 9;
            int listed = 0;
            for (const library::CrateEntry& entry :
                crateOf(library, slot, static_cast<unsigned>(instrument + 300), nullptr, &context)) {
                if (entry.wild || entry.tags == nullptr || listed >= kGroovesPerInstrument)
                    continue;
                const std::optional<groove::Groove> measured = in.grooveOf(entry.tags->path);
                if (!measured)
                    continue;
                // Counted only once a groove is measured, so unmeasured loops cost neither a place
                // nor a handle number and the numbering has no gaps.
                ++listed;
                const std::string handle = handles.take();
                // The -1 marks a pick without a voicing; the last field carries whether the
                // measured groove has a kick.
                shown.push_back({handle, entry.tags->path, instrument, -1, true, measured->kick});
                grooves += "  " + handle + ": " + library::kInstruments[static_cast<std::size_t>(instrument)] + kDot
                    + rowDescription(*entry.tags) + kDot + bandgroove::line(*measured) + "\n";
            }
        }
        // The heading is put in front afterwards, so a section without lines adds nothing to the
        // text.
        if (!grooves.empty())
            grooves = kGroovesHeading + grooves;
    }

    // FX samples by their measured shape, described at the brief's tempo.
    std::string effects;
    if (in.fxOf) {
        const double tempo = target.bpm ? static_cast<double>(*target.bpm) : 120.0;
        Handles handles {'F'};
        library::Slot slot;
        slot.instrument = 17;
        slot.preferOneShots = true;
        for (const library::CrateEntry& entry : crateOf(library, slot, 400u, nullptr, nullptr)) {
            if (handles.next >= kFxLines)
                break;
            if (entry.tags == nullptr)
                continue;
            const std::optional<fx::FxShape> shape = in.fxOf(entry.tags->path);
            // A range test on the enum: it accepts the kinds from rise to atmosphere and depends
            // on their order in fx::Kind.
            if (!shape || shape->shape < fx::Kind::rise || shape->shape > fx::Kind::atmosphere)
                continue;
            const std::string handle = handles.take();
            shown.push_back({handle, entry.tags->path, 17, -1, isLoop(*entry.tags), false});
            effects += "  " + handle + ": " + fxplan::line(*shape, tempo) + "\n";
        }
        if (!effects.empty())
            effects = kFxHeading + effects;
    }

    // Without a map lookup neither loops nor hits can be described, so the text ends with what the
    // ears and shapes gave.
    if (!fit.mapOf)
        return grooves + effects;
    // False when nothing stays on the strips: loops are then listed without FIT and MOVE, and the
    // hit section is skipped.
    const bool ranking = !fit.against.empty();

    // Loops that could lead: the best two heard loops per instrument and voicing.
    library::TagStore heard;
    // The heard rows get a store of their own, so the loop crates are drawn from them alone and
    // not from the whole library.
    if (in.heardRows != nullptr)
        heard.merge(*in.heardRows);
    std::string loops;
    Handles loopHandles {'L'};
    for (const LoopPass& pass : kLoopPasses) {
        for (int instrument = 10; instrument <= 17; ++instrument) {
            const auto ii = static_cast<std::size_t>(instrument);
            // Without counts each instrument reads as 0, 0 and is passed over, so no crate is
            // drawn for it even if heard rows were given.
            const std::pair<int, int> counts
                = in.heardLoopCounts != nullptr ? (*in.heardLoopCounts)[ii] : std::pair {0, 0};
            const int count = pass.voicing == library::Voicing::Poly ? counts.first : counts.second;
            const std::string_view name = library::kInstruments[ii];
            if (count <= 0
                || std::find(pass.instruments.begin(), pass.instruments.end(), name) == pass.instruments.end())
                continue;
            library::Slot slot;
            slot.instrument = instrument;
            slot.voicing = pass.voicing;
            const std::vector<library::CrateEntry> crate
                = crateOf(heard, slot, static_cast<unsigned>(instrument + 200), ranking ? &fit : nullptr, nullptr);
            // The limit is on crate positions, not on lines written, so an entry without tags uses
            // up one of the two places.
            for (std::size_t k = 0; k < crate.size() && k < kLoopsPerInstrument; ++k) {
                if (crate[k].tags == nullptr)
                    continue;
                const library::SampleTags& row = *crate[k].tags;
                // An empty result does not reject the loop; its line just lacks the part with key
                // and degrees.
                const std::string degrees = degreePart(row, fit);
                const std::string handle = loopHandles.take();
                shown.push_back({handle, row.path, instrument, static_cast<int>(pass.voicing), true, false});
                loops += "  " + handle + ": " + std::string(name) + " " + pass.word + kDot + rowDescription(row)
                    + (ranking ? fitText(library::rowFit(row, fit)) : std::string()) + degrees + "\n";
            }
        }
    }

    // Hits that fit what stays on the strips.
    std::string hits;
    Handles hitHandles {'P'};
    if (ranking) {
        for (int instrument = 10; instrument <= 17; ++instrument) {
            library::Slot slot;
            slot.instrument = instrument;
            slot.oneShotsOnly = true;
            // Instruments that the fit does not rank get no hits, since a FIT figure is the reason
            // for a line here.
            if (!library::fitRanks(slot))
                continue;
            // Lines are gathered per instrument first, so the instrument's name is written only
            // above a group that has some.
            std::string group;
            int listed = 0;
            for (const library::CrateEntry& entry :
                crateOf(library, slot, static_cast<unsigned>(instrument + 100), &fit, nullptr)) {
                if (entry.wild || entry.tags == nullptr || listed >= kHitsPerInstrument)
                    continue;
                const std::string measured = fitText(library::rowFit(*entry.tags, fit));
                if (measured.empty())
                    continue;
                ++listed;
                const std::string handle = hitHandles.take();
                shown.push_back({handle, entry.tags->path, instrument, -1, isLoop(*entry.tags), false});
                group += "  " + handle + ": " + rowDescription(*entry.tags) + measured + "\n";
            }
            if (listed > 0)
                hits += library::kInstruments[static_cast<std::size_t>(instrument)] + std::string(":\n") + group;
        }
        if (!hits.empty())
            hits = kHitsStart + fit.key.name + kHitsEnd + hits;
    }

    // Either kind of handle is enough to go on; with neither, the loop heading is left out as
    // well.
    if (loopHandles.next == 0 && hitHandles.next == 0)
        return grooves + effects;
    std::string heading = kLoopsStart;
    if (ranking)
        heading += kLoopsRanking + fit.key.name;
    heading += kLoopsEnd;
    // Loops and hits stand first in the text although they are made last, so the text order
    // differs from the order of `shown`. The handle letter and number tie the two together.
    return heading + loops + hits + grooves + effects;
}

} // namespace calcfacts

// Runs the facts over the producer's members. The inputs point into those members for the length
// of this call, with null for an optional that holds nothing, and new picks are appended to
// shownPicks behind whatever it already holds.
std::string AiProducer::calculatorFacts(const library::TagStore& library)
{
    calcfacts::Inputs in;
    in.target = &target;
    in.seed = static_cast<unsigned>(seed);
    in.recent = recent ? &*recent : nullptr;
    in.fit = fit ? &*fit : nullptr;
    in.grooveOf = grooveLookup;
    in.fxOf = fxShapeLookup;
    in.heardRows = &heardLoopRows;
    in.heardLoopCounts = &heardLoopCounts;
    return calcfacts::facts(in, library, shownPicks);
}

} // namespace jorv::ui
