/*
 * Turns a library row into the records for mapping and decides whether a sample gets a map, before
 * hearing and again after it. wantsMap and mapSample both read the path's words and put the
 * question to musicalBy, the first with pitch unknown, the second with what the cleaned notes
 * showed. So a sample admitted at first can still end without a map, with the reason kept in its
 * outcome.
 */
#include "jorv/harmony/MapSample.h"

#include "jorv/state/engine/SampleData.h"
#include "jorv/harmony/BuildMap.h"
#include "jorv/harmony/CalcNotes.h"
#include "jorv/harmony/MapText.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/SampleTags.h"

#include <algorithm>
#include <array>

namespace jorv::harmony {

namespace {

// Matched exactly. A word missing here counts as drums unless musicalBy has already turned it away
// as fx or ambience.
constexpr std::array<std::string_view, 6> kMusical {"vocals", "leads", "bass", "808", "chords", "keys/piano"};

bool isMusicalWord(std::string_view word)
{
    return std::find(kMusical.begin(), kMusical.end(), word) != kMusical.end();
}

} // namespace

MapInfo mapInfoOf(
    const library::SampleTags& row, std::int64_t size, std::int64_t mtimeMs, std::string id, std::string made)
{
    MapInfo info;
    info.id = std::move(id);
    info.made = std::move(made);
    info.size = size;
    info.mtimeMs = mtimeMs;
    info.path = row.path;
    const std::size_t slash = row.path.find_last_of("/\\");
    info.name = slash == std::string::npos ? row.path : row.path.substr(slash + 1);
    // The range check guards the table index; an unknown or out-of-range value leaves the
    // instrument at its default.
    if (row.instrument.known() && *row.instrument.value >= 0 && *row.instrument.value < library::kInstrumentCount)
        info.instrument = library::kInstruments[static_cast<std::size_t>(*row.instrument.value)];
    if (row.kind.known())
        info.sampleKind = *row.kind.value == library::Kind::Loop ? "Loop" : "OneShot";
    return info;
}

FiledBpm filedOf(const library::SampleTags& row)
{
    FiledBpm f;
    if (row.bpm.known()) {
        f.bpm = static_cast<double>(*row.bpm.value);
        f.source = library::toString(row.bpm.source);
    }
    return f;
}

// The order of the tests decides the reason: "fx" is not in kMusical, so it would come out as
// "drums" if the second test ran first.
MusicalAnswer musicalBy(std::string_view instrument, std::optional<bool> heardPitch, bool nameHasKey)
{
    if (instrument == "ambient" || instrument == "fx")
        return {false, "fx / ambience"};
    if (!instrument.empty() && !isMusicalWord(instrument))
        return {false, "drums"};
    if (instrument.empty() && !nameHasKey)
        return {false, "no instrument and no key in the name"};
    // An unset answer passes, which lets wantsMap say yes before anything was heard.
    if (heardPitch && !*heardPitch)
        return {false, "heard no pitch"};
    if (!instrument.empty())
        return {true, "instrument"};
    return {true, "key in the name"};
}

MusicalAnswer wantsMap(const MapInfo& info)
{
    const MapText text = mapText(info.path);
    return musicalBy(info.instrument, std::nullopt, !text.keyRoot.empty());
}

MapOutcome mapSample(const SampleData& sample, const MapInfo& info, const FiledBpm& filed, NoteModel& model,
    CrepeModel* crepe, const CalcSettings& settings, const std::atomic<bool>& cancel, bool* modelFailed)
{
    MapOutcome out;
    const MapText text = mapText(info.path);
    const bool bass = isBass(info.instrument, info.name);
    const bool chords = info.instrument == "chords";

    out.ears = hearEars(sample, model, crepe, bass, chords, settings, cancel, modelFailed);
    if (!out.ears.heard) {
        out.notHeard = true;
        out.musical = false;
        out.why = "not heard";
        return out;
    }

    CalcText calcText;
    calcText.bpm = text.bpm;
    // A root with no scale word gives the major set here, while nameKey leaves its scale empty.
    calcText.scale = scaleSet(text.keyRoot, text.keyScale);
    calcText.nameKey = nameKey(text);
    const CalcResult cleaned = calcNotes(out.ears, &sample, calcText, settings);

    // A bass counts as pitched whatever the verdict, but it still needs a note left after the
    // clean-up.
    const bool pitched = out.ears.verdict == 1 || out.ears.verdict == 2 || bass;
    const bool heardPitch = pitched && !cleaned.notes.empty();
    const MusicalAnswer answer = musicalBy(info.instrument, heardPitch, !text.keyRoot.empty());
    out.musical = answer.musical;
    out.why = answer.why;
    // With no notes left, the reason becomes "heard no pitch" even where musicalBy answered
    // "drums".
    if (out.musical)
        out.map = buildMap(cleaned, out.ears.seconds, text, filed, info);
    else if (cleaned.notes.empty())
        out.why = "heard no pitch";
    return out;
}

} // namespace jorv::harmony
