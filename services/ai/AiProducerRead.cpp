// Reading a writer's part (a degree grid over the chords, a pitched grid, a drum lane, kit
// lanes or plain notes), the context a degree grid is read in, the sheet's key, the hero
// sections and the model's pick put first in a crate.
#include "services/ai/AiProducer.h"

#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/harmony/DegreeRender.h"
#include "jorv/harmony/PartCleanup.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/library/NoteName.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"

#include <algorithm>

namespace jorv::ui {

namespace {

constexpr int kTopLoops = 8;
constexpr int kDrumLoops = 9;
constexpr int kKeys = 12;
// The one instrument for which readPart passes false as the last argument of both grid parsers and
// switches stackNotes off.
constexpr int kReadChordsInstrument = 13;
constexpr int kLeads = 14;
constexpr double kStrumStep = 0.035;

} // namespace

// Sections holding the sheet's master and hero2 strips, master's first. A strip outside 0-7 or
// with section -1 adds nothing, and a shared section is listed once: both strips in section 2 give
// {2}. A loop anchor gives an empty list.
std::vector<int> AiProducer::Sheet::heroSections() const
{
    std::vector<int> sections;
    if (library::isLoopAnchor(anchor))
        return sections;
    for (const int strip : {master, hero2}) {
        if (strip < 0 || strip > 7)
            continue;
        const int s = sectionOf[static_cast<std::size_t>(strip)];
        if (s != -1 && std::find(sections.begin(), sections.end(), s) == sections.end())
            sections.push_back(s);
    }
    return sections;
}

// Tries three readings in turn: a degree grid rendered over the context's chords, then a drum or
// pitched grid, then a plain note array. The first that yields notes wins. The part is reset up
// front, so a false return leaves it with no notes, no degrees and strum off, though lengthBeats
// is still set.
bool AiProducer::readPart(
    const juce::var& slot, int instrument, int root, const char* key, Part& part, const RoleContext* context)
{
    // Only a starting length: a grid that yields notes replaces it with its own bar count. At four
    // beats a bar, 2 bars make 8 beats.
    int bars = library::legalBars(producer::optInt(slot, "bars", 1));
    part.notes.clear();
    part.degrees = {};
    part.strum = false;
    part.lengthBeats = bars * 4.0;
    if (instrument == kTopLoops || instrument == kDrumLoops)
        return false;
    if (const auto mode = producer::optString(slot, "mode"); mode && mode->equalsIgnoreCase("groove"))
        return false;
    const auto text = producer::optString(slot, key);
    const bool strumAsked = producer::optBool(slot, "strum") && (instrument == kKeys || instrument == kLeads);

    // If parsing or rendering yields no notes, control falls through and the same text is read
    // again as a plain grid, with part.degrees still empty.
    if (instrument >= 10 && context != nullptr && text) {
        const harmony::DegreePart degrees = harmony::parseDegreeGrid(
            text->toStdString(), context->track, context->role, instrument != kReadChordsInstrument);
        if (!degrees.notes.empty()) {
            harmony::RenderOptions options;
            options.stackNotes = instrument != kReadChordsInstrument;
            options.keepRegister = true;
            Pattern rendered = harmony::renderDegrees(degrees, context->track, context->role, options);
            if (!rendered.notes.empty()) {
                part.strum = strumAsked;
                if (part.strum)
                    library::strumNotes(rendered.notes, kStrumStep);
                // The degrees are stored as parsed. The strum touches only the rendered notes, and
                // part.strum records that it was applied.
                part.degrees = degrees;
                part.notes = std::move(rendered.notes);
                part.lengthBeats = rendered.lengthBeats;
                return true;
            }
        }
    }

    std::vector<library::RawNote> raw;
    if (text) {
        const std::string grid = text->toStdString();
        const bool drums = instrument < 10;
        library::RawPart read
            = drums ? library::parseDrumLane(grid) : library::parsePitchedGrid(grid, instrument != kReadChordsInstrument);
        // No bars means the text was not in the expected notation, so the other parser gets a try.
        // Its result is taken only if it has both bars and notes.
        if (read.bars <= 0) {
            library::RawPart other = drums ? library::parsePitchedGrid(grid, false) : library::parseDrumLane(grid);
            if (other.bars > 0 && !other.notes.empty())
                read = std::move(other);
        }
        if (!read.notes.empty() && read.bars > 0) {
            bars = library::legalBars(read.bars);
            part.lengthBeats = bars * 4.0;
        }
        raw = std::move(read.notes);
    }
    if (raw.empty()) {
        // Plain notes belong to the "grid" key alone. Without this check, a slot asked for some
        // other key would return the same notes again.
        if (juce::String(key) != "grid")
            return false;
        const juce::Array<juce::var>* notes = isJsonObject(slot) ? slot["notes"].getArray() : nullptr;
        if (notes == nullptr)
            return false;
        for (const juce::var& n : *notes) {
            if (!isJsonObject(n))
                continue;
            library::RawNote note;
            // A missing beat becomes -1, which keeps it distinct from a note written on beat 0.
            note.start = producer::optNumber(n, "beat", -1.0);
            note.length = producer::optNumber(n, "len", 0.25);
            note.pitch = producer::optInt(n, "semi", 0);
            // Held to 0-1 (as the clean-up does) before it becomes a float: a huge number
            // would not fit one.
            note.velocity = static_cast<float>(std::clamp(producer::optNumber(n, "vel", 0.8), 0.0, 1.0));
            raw.push_back(note);
        }
    }
    // Done before sanitisePart, so the clean-up sees the strummed notes. On this path part.strum
    // stays false.
    if (strumAsked)
        library::strumChords(raw, kStrumStep);
    part.notes = library::sanitisePart(raw, instrument, bars, root);
    return !part.notes.empty();
}

// Reads the kit lanes, cleans them up, then keeps only notes on pads set in padMask: mask 0b101
// keeps semi 0 and 2. Returns false when nothing is left.
bool AiProducer::readKitPart(const juce::var& slot, const char* key, std::uint8_t padMask, Part& part)
{
    part.notes.clear();
    const auto lanes = producer::lanesFrom(slot, key);
    if (lanes.empty())
        return false;
    const library::KitLanes kit = library::readKitLanes(lanes);
    int bars = kit.bars;
    // The lanes' own bar count comes first; the slot's "bars" is consulted only when they give
    // none.
    if (bars <= 0)
        bars = producer::optInt(slot, "bars", kit.bars);
    bars = library::legalBars(bars);
    part.lengthBeats = bars * 4.0;
    std::vector<Note> notes = library::sanitiseKitPart(kit.pads, bars);
    // The range test must precede the shift, since shifting by a negative or oversized count is
    // undefined.
    std::erase_if(
        notes, [padMask](const Note& n) { return n.semi < 0 || n.semi > 7 || ((padMask >> n.semi) & 1u) == 0; });
    part.notes = std::move(notes);
    return !part.notes.empty();
}

// Gives the role and the chord track that readPart needs for a degree grid. Kit strips and
// instruments outside 10-17 get no context, and readPart then skips its degree step.
std::optional<AiProducer::RoleContext> AiProducer::roleContextFor(const Sheet& sheet, int strip)
{
    if (strip < 0 || strip > 7)
        return std::nullopt;
    const auto i = static_cast<std::size_t>(strip);
    const int instrument = sheet.recipe.slots[i].instrument;
    if (instrument < 10 || instrument > 17 || sheet.engine[i] == kKit)
        return std::nullopt;
    RoleContext context;
    switch (sheet.role[i]) {
    case band::Role::chords:
        context.role = harmony::Role::chords;
        break;
    case band::Role::bass:
        context.role = harmony::Role::bass;
        break;
    case band::Role::mainMelody:
    case band::Role::arp:
        context.role = harmony::Role::melody;
        break;
    default:
        // With no deciding role the instrument chooses: 10-11 bass, 12-13 chords, 14-17 melody.
        context.role = instrument <= 11 ? harmony::Role::bass
            : instrument <= 13          ? harmony::Role::chords
                                        : harmony::Role::melody;
        break;
    }
    const harmony::KeyEstimate key = sheetKey(sheet.recipe.target);
    // A master strip under a melody anchor gets the key alone. Returning here keeps the
    // progression out of its track even when the sheet has one.
    if (strip == sheet.master
        && (sheet.anchor == library::Anchor::bassMelody || sheet.anchor == library::Anchor::mainMelody)) {
        context.masterLine = true;
        context.track.key = key;
        return context;
    }
    if (!sheet.progression.empty())
        context.track = harmony::trackOf(sheet.progression, key);
    return context;
}

harmony::KeyEstimate AiProducer::sheetKey(const library::Target& target)
{
    harmony::KeyEstimate key;
    if (!target.root)
        return key;
    key.tonic = library::semitoneOf(*target.root);
    key.confidence = 1.0f;
    // Only "major" and "mixolydian" count as not minor; a missing scale counts as minor.
    key.minor = target.scale && (*target.scale == "major" || *target.scale == "mixolydian") ? 0 : 1;
    // A root that semitoneOf cannot place leaves source at 0.
    key.source = key.tonic >= 0 ? 1 : 0;
    return key;
}

// Moves the entry with this path to the front, or inserts it from the store if the crate lacks it.
// An empty path, or one the store does not know, changes nothing.
void AiProducer::putPickFirst(
    std::vector<library::CrateEntry>& crate, const library::TagStore& store, const std::string& path)
{
    if (path.empty())
        return;
    const auto found = std::find_if(crate.begin(), crate.end(),
        [&path](const library::CrateEntry& e) { return e.tags != nullptr && e.tags->path == path; });
    if (found != crate.end()) {
        // Rotating rather than swapping keeps the others in order: A B C D with pick C becomes C A
        // B D.
        std::rotate(crate.begin(), found, found + 1);
        return;
    }
    if (const library::SampleTags* row = store.find(path))
        crate.insert(crate.begin(), library::CrateEntry {row, false});
}

} // namespace jorv::ui
