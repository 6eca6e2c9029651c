// The fills and the transitions: after the writers, the fills writer is asked for a few named
// one-bar fills for the song's seams and for one transition per section, the bar that ends
// it, both written only for the strips of the fill band. Their user prompts, the readers of
// their replies (kit lanes, degree grids over the last bar of the chords, plain fill lanes),
// the fills' fallback to the genre sheet's own fills, and the two calls on the pool.
#include "services/ai/AiProducer.h"

#include "app/Utf8Text.h"
#include "jorv/harmony/DegreeGrid.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/Sheets.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"
#include "services/ai/SongCalls.h"
#include "services/master/BarSlice.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Strips with this instrument are parsed and rendered with note stacking off; see readFillRoles.
constexpr int kChordsInstrument = 13;

// A std::string and not a bare literal, because the prompts join it to literals with +, and two
// literals cannot be added.
const std::string kEmDash = "\xe2\x80\x94";

juce::String fillsText(const std::string& text)
{
    return fromUtf8(text);
}

// Gives -1 when the sheet names no root; the plain lane reader and the prompt's part writer
// receive that value unchanged.
int fillsTonic(const AiProducer::Sheet& sheet)
{
    return sheet.recipe.target.root ? library::semitoneOf(*sheet.recipe.target.root) : -1;
}

// One band strip's part of a fill or a transition, read from its slot entry.
void readBandPart(const AiProducer::Sheet& sheet, int strip, const juce::var& entry, int tonic,
    std::vector<Note>& notes, harmony::DegreePart& degrees)
{
    const auto si = static_cast<std::size_t>(strip);
    // Both outputs are emptied first, so when a reply names the same strip twice in one fill the
    // later entry replaces the earlier one whole, even if it holds nothing readable.
    notes.clear();
    degrees = {};
    // Kits are read from named lanes and carry no degrees, so their degrees stay empty next to
    // filled notes.
    if (sheet.engine[si] == AiProducer::kKit) {
        notes = AiProducer::readKitFillPart(entry, sheet.kit[si].padMask);
        return;
    }
    const auto grid = producer::optString(entry, "grid");
    if (!grid)
        return;
    // Degrees are tried first. The plain lane reader takes over when the strip has no role
    // context, is a master line, or gives no notes as degrees. readFillRoles leaves its outputs
    // alone when it returns false, so degrees is still empty in that case.
    if (!AiProducer::readFillRoles(sheet, strip, *grid, notes, degrees))
        notes = library::readFillLane(grid->toStdString(), sheet.recipe.slots[si].instrument, tonic);
}

// The slot entries of a fill or a transition, read into `fill` for the strips of the band.
void readBandSlots(const AiProducer::Sheet& sheet, const std::array<bool, 8>& band, const juce::var& entry, int tonic,
    library::FillIdea& fill, std::array<harmony::DegreePart, 8>& degrees)
{
    for (const auto& [s, slot] : songcalls::stripEntries(entry)) {
        const auto si = static_cast<std::size_t>(s);
        // The prompt tells the writer to keep to the band, but a reply may not, so strips outside
        // it or without an instrument are dropped here.
        if (!band[si] || sheet.recipe.slots[si].instrument < 0)
            continue;
        readBandPart(sheet, s, slot, tonic, fill.parts[si], degrees[si]);
    }
}

// The band as the fills and transitions prompts show it: each strip of the band with the
// anchor part it plays, or the groove line given for a strip that plays a loop.
std::string bandLines(const AiProducer& producer, const char* grooveLine)
{
    const AiProducer::Sheet& sheet = producer.sheet;
    const int tonic = fillsTonic(sheet);
    std::string out;
    // Taken here for the whole loop, since part refers straight into writtenParts. A std::mutex
    // cannot be locked twice by one thread, so a caller must not already hold it.
    std::lock_guard<std::mutex> lock(producer.partsMutex);
    for (int s = 0; s < 8; ++s) {
        const auto si = static_cast<std::size_t>(s);
        // The same condition as in readBandSlots, so the strips shown to the writer are exactly
        // the ones whose entries will be read.
        if (!producer.fillBand[si] || sheet.recipe.slots[si].instrument < 0)
            continue;
        out += "slot " + std::to_string(s) + ": " + producer.stripName(s).toStdString() + ": ";
        const AiProducer::Part& part = producer.writtenParts[si];
        // Only the grid branch adds a line break, so the groove line passed in has to end with its
        // own.
        out += part.notes.empty() ? std::string(grooveLine) : producer.partForPrompt(s, part, tonic, "  ") + "\n";
    }
    return out;
}

} // namespace

// ---- The band's parts ----

std::vector<Note> AiProducer::readKitFillPart(const juce::var& slotEntry, std::uint8_t padMask)
{
    std::vector<Note> notes = library::readKitFill(producer::lanesFrom(slotEntry, "lanes"));
    // Here semi is a pad number, and bit n of the mask says whether the kit holds pad n. A mask of
    // 5 (binary 101) keeps pads 0 and 2 and drops pad 1. The range test has to come before the
    // shift, because shifting by a negative count is undefined.
    std::erase_if(
        notes, [padMask](const Note& n) { return n.semi < 0 || n.semi > 7 || ((padMask >> n.semi) & 1u) == 0; });
    return notes;
}

// Reads a grid as degrees over the chords of the strip's last bar. It returns true only with notes
// to play, and until then notes and degrees are left untouched, which readBandPart relies on for
// its fallback.
bool AiProducer::readFillRoles(
    const Sheet& sheet, int slot, const juce::String& grid, std::vector<Note>& notes, harmony::DegreePart& degrees)
{
    const std::optional<RoleContext> context = roleContextFor(sheet, slot);
    if (!context || context->masterLine)
        return false;
    // The last four beats of the chords: a track of 16 beats is cut from beat 12. A track shorter
    // than four beats would give a negative start, so it is cut from 0.
    const harmony::ChordTrack bar = master::barSlice(context->track, std::max(0.0, context->track.length - 4.0));
    const bool stack = sheet.recipe.slots[static_cast<std::size_t>(slot)].instrument != kChordsInstrument;
    // Parsed against the one-bar slice and not the full track, so a degree takes its chord from
    // the bar the fill stands in for. The same slice and stack setting go to the renderer below
    // and must match.
    const harmony::DegreePart read = harmony::parseDegreeGrid(grid.toStdString(), bar, context->role, stack);
    if (read.notes.empty())
        return false;
    harmony::RenderOptions options;
    options.stackNotes = stack;
    std::vector<Note> rendered = master::fillForBar(read, bar, 0.0, 0, context->role, options);
    // Degrees that parsed but render to no notes count as a failure too, so the plain lane reader
    // still gets its turn.
    if (rendered.empty())
        return false;
    notes = std::move(rendered);
    degrees = read;
    return true;
}

// ---- The fills ----

juce::String AiProducer::fillsUserPrompt() const
{
    // The count is stated twice, in the opening request and in the JSON shape. It comes from
    // fillCount, which runFills also passes to the reader as its cap.
    const std::string count = std::to_string(fillCount);
    std::string out = sessionSheetForPrompt().toStdString();
    out += "\nTHE FILLS " + kEmDash + " THE FOURTH CALL. Write " + count
        + " different ONE-BAR fills for the seams of this song, and give each one a SHORT NAME the musician will "
          "read on a button (two words at most: SNARE ROLL, KICK OUT, THE CUT, TOM RUN, CRASH IN). Each fill is the "
          "LAST BAR of a section, played once in place of the part's own last bar "
        + kEmDash
        + " never a loop, never a new idea. They must differ from each other: one that rolls, one that takes "
          "something out, one that cuts. Write them in the order you would use them, the most ordinary one first.\n";
    // Without an order there are no seams to name, so the line is left out.
    if (!sheet.song.order.empty())
        out += "THE SEAMS this song has:" + songcalls::seamsText(sheet.song) + "\n";
    out += "\nTHE FILL BAND the producer chose " + kEmDash
        + " these strips and NO OTHER, with the anchor part each one is playing. **Every strip that is not on this "
          "list is SILENT for the fill bar**, so what you write here is the whole of what anyone hears:\n";
    out += bandLines(*this, "groove \xe2\x80\x94 the sample plays itself; it takes NO fill, leave it out\n");
    out += "\nEvery grid is ONE bar " + kEmDash
        + " sixteen steps, no more: a note past the bar line would play over the next section's downbeat, which is "
          "the one thing a fill exists to set up. A strip of the band may sit out one fill "
        + kEmDash + " the kick dropping IS a fill " + kEmDash
        + " but nothing outside the band is yours to write, and the rest of the track is not playing under you. The "
          "GENRE SHEET's own \xe2\x80\x9c"
          "Fills\xe2\x80\x9d examples are the house style; do not copy them back.\n\n"
          "A KIT strip's fill is its named lanes, one bar each, in place of the grid: \"lanes\": {\"kick\": "
          "\"x...\", \"snare\": \"...\"} "
        + kEmDash
        + " only the pads it holds.\n\nReply with ONLY this JSON object:\n{\"fills\": [{\"name\": the short name, "
          "\"slots\": [{\"slot\": the strip number, \"grid\": the one-bar fill (or \"lanes\" on a KIT)}, one entry per "
          "strip of yours this fill speaks for]}, "
        + count + " entries]}\n";
    return fillsText(out);
}

// Takes fills in reply order, which the prompt asks to be the most ordinary first, so cutting the
// list at count keeps the ones at the front.
AiProducer::FillsResult AiProducer::parseFillsReply(
    const std::array<bool, 8>& band, const juce::String& replyText, const Sheet& sheet, int count)
{
    FillsResult result;
    juce::var reply;
    const juce::Array<juce::var>* fills = songcalls::replyArray(replyText, "fills", reply);
    if (fills == nullptr) {
        result.error = kUnreadableReply;
        return result;
    }
    const int tonic = fillsTonic(sheet);
    // Never below 1: a count of 0 gives 1, and a negative count cannot turn into a huge unsigned
    // limit.
    const auto wanted = static_cast<std::size_t>(std::max(count, 1));
    for (const juce::var& entry : *fills) {
        // Counts the fills kept and not the entries seen. With a count of 3 and an empty second
        // entry, the fourth entry can still be taken.
        if (result.fills.size() >= wanted)
            break;
        library::FillIdea fill;
        const auto name = producer::optString(entry, "name");
        fill.name = library::fillCellName(name ? name->toStdString() : std::string());
        std::array<harmony::DegreePart, 8> degrees;
        readBandSlots(sheet, band, entry, tonic, fill, degrees);
        // An entry with nothing for the band is dropped before either push, so fills and degrees
        // grow together and share an index.
        if (!fill.any())
            continue;
        result.fills.push_back(std::move(fill));
        result.degrees.push_back(std::move(degrees));
    }
    if (result.fills.empty())
        result.error = "the fills reply named no strip this band has";
    else
        result.fromProducer = true;
    return result;
}

// One pool job: ask, parse, fall back if needed, hand the result to the message thread. Each path
// ends in a single finishOne(3), the cancelled one included.
void AiProducer::runFills(int writer)
{
    juce::String reply;
    juce::String error;
    const bool ok = askWriter(writer, "fills", fillsUserPrompt(), reply, error);
    if (cancelled.load()) {
        finishOne(3);
        return;
    }
    FillsResult result;
    if (ok)
        result = parseFillsReply(fillBand, reply, sheet, fillCount);
    else
        result.error = error;
    result.writer = writer;
    // Covers a failed call, an unreadable reply and a reply with no usable fill alike. The error
    // text is kept, so a result can carry both fallback fills and the reason the writer's own are
    // missing.
    if (result.fills.empty() && !sheet.genre_sheet.empty()) {
        std::array<int, 8> instruments {};
        std::array<std::uint8_t, 8> pads {};
        for (std::size_t i = 0; i < 8; ++i) {
            const bool kit = sheet.engine[i] == kKit;
            // sheetFills gets one number per strip: a marker for strips outside the band, another
            // for kits, otherwise the instrument itself. The pad mask only matters for kits and is
            // 0 elsewhere.
            instruments[i] = !fillBand[i] ? library::kOutOfBand
                : kit                     ? library::kBandKit
                                          : sheet.recipe.slots[i].instrument;
            pads[i] = kit ? sheet.kit[i].padMask : std::uint8_t {0};
        }
        result.fills = library::sheetFills(library::genreSheet(sheet.genre_sheet), instruments, fillCount, pads);
        // The genre sheet's fills bring no degrees, so after the fallback degrees is empty while
        // fills may not be; whoever receives the result must not index one by the other without
        // checking.
        result.degrees.clear();
        result.fromProducer = false;
    }
    // Runs later on the message thread, so it carries its own copy of the callbacks and the result
    // instead of reaching back into this object.
    juce::MessageManager::callAsync([copy = callbacks, result = std::move(result)] {
        if (copy.onFills)
            copy.onFills(result);
    });
    finishOne(3);
}

// ---- The transitions ----

juce::String AiProducer::transUserPrompt() const
{
    const library::SongSheet& song = sheet.song;
    std::string out = sessionSheetForPrompt().toStdString();
    out += "\nTHE TRANSITIONS " + kEmDash
        + " THE FIFTH CALL. Write ONE one-bar transition for EACH section listed below: the bar that ENDS that "
          "section and hands the next one its downbeat. It is not a fill on a button "
        + kEmDash
        + " nobody presses it, the song plays it every time it leaves that section, so it has to be right the tenth "
          "time it comes round and not just the first. Each one belongs to ITS section: the bar that leaves a verse "
          "lifts, the bar that leaves a chorus lands or empties out, the bar that leaves a build-up is the one that "
          "lets go.\n";
    if (!song.order.empty())
        out += "WHERE EACH ONE GOES, in play order:" + songcalls::seamsText(song) + "\n";
    out += "\nTHE SECTIONS, each with the word to answer with and how long it runs:\n";
    // The anchor is listed with the rest, unlike in the arranger's prompt, because its last bar
    // leads on as well. The word printed here is the one the reply must echo for parseTransReply
    // to find the section.
    for (const library::SongSection& section : song.sections)
        out += "  " + songcalls::upperName(section) + " (" + library::sectionTypeWord(section.type) + "), "
            + std::to_string(section.bars) + " bars, energy " + std::to_string(section.energy) + "\n";
    out += "\nTHE SAME BAND as the fills " + kEmDash
        + " these strips and NO OTHER, with the anchor part each one is playing. **Every strip that is not on this "
          "list is SILENT for the transition bar**, so what you write here is the whole of what anyone hears:\n";
    out += bandLines(*this, "groove \xe2\x80\x94 the sample plays itself; it takes NO transition, leave it out\n");
    out += "\nEvery grid is ONE bar " + kEmDash
        + " sixteen steps, no more. A note past the bar line plays over the next section's downbeat, which is the "
          "one thing a transition exists to set up. Make them DIFFERENT from each other: a song whose every seam is "
          "the same bar has one transition, not four. A strip of the band may sit out one of them "
        + kEmDash + " everything dropping but the kick IS a transition " + kEmDash
        + " but nothing outside the band is yours to write.\n\nGive each one a SHORT NAME for what the bar DOES, the "
          "way a fill is named "
        + kEmDash
        + " LIFT, CUT, DROP OUT, SWEEP, TURN. **Not the section's name**: the cell already sits in that section's "
          "column and reading the word twice tells a musician nothing. Twelve characters at the most.\n\nA KIT "
          "strip's transition is its named lanes, one bar each, in place of the grid: \"lanes\": {\"kick\": "
          "\"x...\", \"snare\": \"...\"} "
        + kEmDash
        + " only the pads it holds.\n\nReply with ONLY this JSON object:\n{\"transitions\": [{\"section\": the "
          "section's word exactly as listed, \"name\": the short name, \"slots\": [{\"slot\": the strip number, "
          "\"grid\": the one-bar transition (or \"lanes\" on a KIT)}, one entry per strip of the band this one "
          "speaks for]}, one entry per section listed]}\n";
    return fillsText(out);
}

// Unlike fills, which are kept by their place in the reply, each transition is tied to a section
// by its word; an entry without a word or with an unknown one is skipped.
AiProducer::TransResult AiProducer::parseTransReply(
    const std::array<bool, 8>& band, const juce::String& replyText, const Sheet& sheet)
{
    TransResult result;
    juce::var reply;
    const juce::Array<juce::var>* transitions = songcalls::replyArray(replyText, "transitions", reply);
    if (transitions == nullptr) {
        result.error = kUnreadableReply;
        return result;
    }
    const library::SongSheet& song = sheet.song;
    const int tonic = fillsTonic(sheet);
    // One flag per section: the first usable transition wins and later ones for that section are
    // ignored.
    std::vector<bool> held(song.sections.size(), false);
    for (const juce::var& entry : *transitions) {
        const auto word = producer::optString(entry, "section");
        if (!word)
            continue;
        const int index = songcalls::sectionForTransition(song, *word);
        if (index < 0 || held[static_cast<std::size_t>(index)])
            continue;
        TransResult::One one;
        one.section = index;
        const auto name = producer::optString(entry, "name");
        one.fill.name = library::fillCellName(name ? name->toStdString() : std::string());
        if (one.fill.name == "FILL") {
            // A plain "fill" is named by the seam that leaves the section, as the form has it.
            std::optional<library::TransitionKind> seam;
            // Finds the first place where the order moves from this section to a different, valid
            // one. With the order 0 1 1 2 and section 1, the step from 1 to 1 is passed over and
            // the step from 1 to 2 decides. Writing p + 1 < size keeps an empty order from
            // wrapping below zero.
            for (std::size_t p = 0; p + 1 < song.order.size(); ++p) {
                const int next = song.order[p + 1];
                if (song.order[p] != index || next == index || next < 0
                    || next >= static_cast<int>(song.sections.size()))
                    continue;
                seam = sheet.form.transition(song.sections[static_cast<std::size_t>(index)].type,
                    song.sections[static_cast<std::size_t>(next)].type);
                break;
            }
            // A section that leads to no other has no seam, and an empty optional equals neither
            // kind, so it gets MOVE like the remaining kinds.
            one.fill.name = seam == library::TransitionKind::cut ? "CUT"
                : seam == library::TransitionKind::crash         ? "CRASH"
                                                                 : "MOVE";
        }
        readBandSlots(sheet, band, entry, tonic, one.fill, one.degrees);
        if (!one.fill.any())
            continue;
        // Marked only after the fill proved to hold something, so an empty entry does not block a
        // later good one for the same section.
        held[static_cast<std::size_t>(index)] = true;
        result.transitions.push_back(std::move(one));
    }
    if (result.transitions.empty())
        result.error = "the transitions reply named no section of this song";
    return result;
}

// Follows the same path as runFills but with no count, since the sections themselves set the
// limit.
void AiProducer::runTrans(int writer)
{
    juce::String reply;
    juce::String error;
    const bool ok = askWriter(writer, "transitions", transUserPrompt(), reply, error);
    // After a cancel nothing is posted, not even an error, but the job is still counted as
    // finished.
    if (cancelled.load()) {
        finishOne(3);
        return;
    }
    TransResult result;
    if (ok)
        result = parseTransReply(fillBand, reply, sheet);
    else
        result.error = error;
    result.writer = writer;
    // Transitions have no fallback: a call that gave none still reports, with its error, so
    // the landing can say why no TRANSITIONS row came.
    juce::MessageManager::callAsync([copy = callbacks, result = std::move(result)] {
        if (copy.onTrans)
            copy.onTrans(result);
    });
    // Comes after the result is queued, so by the time this job counts as done its callback is
    // already waiting on the message thread.
    finishOne(3);
}

} // namespace jorv::ui
