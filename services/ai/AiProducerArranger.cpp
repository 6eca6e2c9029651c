// The arranger: in a song build, once the anchor section's parts are written, each writer
// that owns strips is asked once more, with its own anchor parts shown as grids, to write
// every other section as a named variation of them (and a variant for a section the order
// visits twice). Its user prompt, the reader of its reply and the call on the pool.
#include "services/ai/AiProducer.h"

#include "app/Utf8Text.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/library/NoteName.h"
#include "services/ai/ProducerText.h"
#include "services/ai/ReplyValues.h"
#include "services/ai/SongCalls.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

juce::String arrangerText(const std::string& text)
{
    return fromUtf8(text);
}

// Gives -1 when the sheet names no root. The value goes on as it is to the prompt writers and the
// readers, so -1 has to keep meaning "no root" there.
int tonicOfSheet(const AiProducer::Sheet& sheet)
{
    return sheet.recipe.target.root ? library::semitoneOf(*sheet.recipe.target.root) : -1;
}

// A part's length in whole bars as the prompts count it: beats ÷ 4 rounded half away from
// zero, at least 1.
int barsShown(const AiProducer::Part& part)
{
    // 16 beats count as 4 bars; 6 beats give 1.5, which rounds to 2; a length of 0 still shows as
    // 1.
    return std::max(1, static_cast<int>(std::lround(part.lengthBeats * 0.25)));
}

} // namespace

// Reads writtenParts, so it has to run after the anchor parts are in. The text goes from the
// session sheet to the other sections, the order with its repeats, and last the writer's own
// anchor grids.
juce::String AiProducer::arrangerUserPrompt(int writer) const
{
    const library::SongSheet& song = sheet.song;
    std::string out = sessionSheetForPrompt().toStdString();
    // anchor indexes song.sections below, and a negative value cast to size_t would land far
    // outside it. Without a usable anchor the prompt is the session sheet alone.
    if (song.anchor < 0 || song.anchor >= static_cast<int>(song.sections.size()))
        return arrangerText(out);
    const int tonic = tonicOfSheet(sheet);
    const std::string dash = " \xe2\x80\x94 ";
    const auto sectionHead = [](const library::SongSection& s) {
        return songcalls::upperName(s) + " (" + library::sectionTypeWord(s.type) + "), " + std::to_string(s.bars)
            + " bars, energy " + std::to_string(s.energy);
    };
    // The same ownership test as in parseSongReply, which drops entries for other writers' strips;
    // the two have to stay in step, or the prompt asks for parts the reader throws away.
    const auto mine = [this, writer](int strip) { return sheet.sectionOf[static_cast<std::size_t>(strip)] == writer; };

    const library::SongSection& anchor = song.sections[static_cast<std::size_t>(song.anchor)];
    out += "\nTHE SONG \xe2\x80\x94 THE THIRD CALL. The anchor section is " + sectionHead(anchor)
        + ": your parts for it are written and playing (YOUR ANCHOR PARTS, below). Write every section below as a "
          "named variation of them.\n";

    for (std::size_t i = 0; i < song.sections.size(); ++i) {
        if (static_cast<int>(i) == song.anchor)
            continue;
        const library::SongSection& section = song.sections[i];
        out += "\nsection " + sectionHead(section) + ". The band:";
        // Lists each strip that plays here, other writers' included, so the writer knows who it
        // plays with; the slot lines below cover its own strips only.
        for (int s = 0; s < 8; ++s)
            if (section.plays[static_cast<std::size_t>(s)])
                out += " " + std::to_string(s);
        out += "\n";
        for (int s = 0; s < 8; ++s) {
            if (!mine(s))
                continue;
            const auto si = static_cast<std::size_t>(s);
            out += "  slot " + std::to_string(s) + ": " + stripName(s).toStdString();
            // OUT takes precedence over an intent, since parseSongReply ignores whatever comes
            // back for a strip the section does not play.
            if (!section.plays[si])
                out += dash + "OUT in this section: write nothing for it";
            else if (!section.intents[si].empty())
                out += dash + section.intents[si];
            out += "\n";
        }
        if (!section.progression.empty())
            out += "  harmony: THIS section's own progression (semitones from the root, beats):"
                + songcalls::chordsText(section.progression, tonic) + "\n";
    }

    out += "\nTHE ORDER:";
    std::vector<int> repeats;
    for (std::size_t p = 0; p < song.order.size(); ++p) {
        const int index = song.order[p];
        // Bad indices are passed over, but p still counts them, because isRepeatVisit takes a
        // position in the order and not a section index.
        if (index < 0 || index >= static_cast<int>(song.sections.size()))
            continue;
        out += " " + songcalls::upperName(song.sections[static_cast<std::size_t>(index)]);
        // More than one position of the same section can count as a repeat; the search keeps that
        // section from being listed twice in the request below.
        if (song.isRepeatVisit(static_cast<int>(p))
            && std::find(repeats.begin(), repeats.end(), index) == repeats.end())
            repeats.push_back(index);
    }
    out += "\n";
    if (!repeats.empty()) {
        out += "The order visits";
        for (const int index : repeats)
            out += " " + songcalls::upperName(song.sections[static_cast<std::size_t>(index)]);
        out += " more than once: for each, also write a \"variant\" grid per strip of yours that plays there, a small "
               "variation of that section's own part (a different last bar, a changed hat, one note moved). For the "
               "anchor write only the variant.\n";
    }

    out += "\nYOUR ANCHOR PARTS (" + songcalls::upperName(anchor) + ", as written and playing):\n";
    {
        // part is a reference into writtenParts and not a copy, so the text has to be built while
        // the lock is held.
        std::lock_guard<std::mutex> lock(partsMutex);
        for (int s = 0; s < 8; ++s) {
            if (!mine(s))
                continue;
            const Part& part = writtenParts[static_cast<std::size_t>(s)];
            const int bars = barsShown(part);
            out += "slot " + std::to_string(s) + ": " + stripName(s).toStdString() + " (" + std::to_string(bars)
                + (bars == 1 ? " bar): " : " bars): ");
            if (part.notes.empty())
                out += "groove \xe2\x80\x94 the sample plays itself; stays groove in every section (no grid)\n";
            else
                out += partForPrompt(s, part, tonic, "  ") + "\n";
        }
    }
    out += "(semitones from the root as you write them; `-` holds, `+` joins notes that sound together)\n";
    return arrangerText(out);
}

// Works from its arguments alone. Results are indexed by section and then by strip, and the
// written flags tell which parts were filled in; entries that match no section or no eligible
// strip are skipped without an error.
AiProducer::SongResult AiProducer::parseSongReply(int writer, const juce::String& replyText, const Sheet& sheet)
{
    SongResult result;
    result.writer = writer;
    for (std::size_t i = 0; i < 8; ++i)
        result.strips[i] = sheet.sectionOf[i] == writer;
    const library::SongSheet& song = sheet.song;
    // Sized before the error returns, so a reply that cannot be read still gives one entry per
    // section, with nothing marked as written.
    result.cells.resize(song.sections.size());
    result.variants.resize(song.sections.size());
    if (song.anchor < 0 || song.sections.empty()) {
        result.error = "no song on the sheet";
        return result;
    }
    juce::var reply;
    const juce::Array<juce::var>* sections = songcalls::replyArray(replyText, "sections", reply);
    if (sections == nullptr) {
        result.error = kUnreadableReply;
        return result;
    }
    const int tonic = tonicOfSheet(sheet);
    const harmony::KeyEstimate key = sheetKey(sheet.recipe.target);

    for (const juce::var& entry : *sections) {
        juce::String word;
        // The type wins when an entry carries both words; the name is looked at only when there is
        // no type.
        if (const auto type = producer::optString(entry, "type"))
            word = *type;
        else if (const auto name = producer::optString(entry, "name"))
            word = *name;
        const int index = songcalls::sectionForArranger(song, word);
        if (index < 0)
            continue;
        const auto ci = static_cast<std::size_t>(index);
        const library::SongSection& section = song.sections[ci];
        const float scale = library::energyVelocityScale(section.energy);
        for (const auto& [s, slot] : songcalls::stripEntries(entry)) {
            const auto si = static_cast<std::size_t>(s);
            const int instrument = sheet.recipe.slots[si].instrument;
            // A strip is read only if this writer owns it, the section plays it and it has an
            // instrument; arp and fx strips are left out whatever the reply says.
            if (sheet.sectionOf[si] != writer || !section.plays[si] || instrument < 0
                || sheet.role[si] == band::Role::arp || sheet.role[si] == band::Role::fx)
                continue;
            // Grids written in degrees are read over the chords of the section they play in,
            // so a pitched part written as the anchor was written is not lost.
            std::optional<RoleContext> context = roleContextFor(sheet, s);
            // The context is a local copy, so changing its track touches this section only. A
            // master line keeps its own track, and so does a strip in a section with no
            // progression of its own.
            if (context && !context->masterLine && !section.progression.empty())
                context->track = harmony::trackOf(section.progression, key);
            const RoleContext* roles = context ? &*context : nullptr;
            const bool kit = sheet.engine[si] == kKit;
            const std::uint8_t pads = sheet.kit[si].padMask;
            // A main grid sent for the anchor is ignored, because its parts are already written;
            // only its variant is read below.
            if (index != song.anchor) {
                Part& part = result.cells[ci].parts[si];
                if (kit)
                    readKitPart(slot, "lanes", pads, part);
                else
                    readPart(slot, instrument, tonic, "grid", part, roles);
                library::scaleVelocities(part.notes, scale);
                // Set for each accepted entry whatever the reader returned, whereas a variant
                // counts only when its read succeeded.
                result.cells[ci].written[si] = true;
            }
            // Read into a local and moved over on success, so a failed read cannot disturb a
            // variant taken from an earlier entry.
            Part variant;
            bool read = false;
            if (kit) {
                if (isJsonObject(slot) && slot.hasProperty("variant_lanes"))
                    read = readKitPart(slot, "variant_lanes", pads, variant);
            } else if (producer::optString(slot, "variant")) {
                read = readPart(slot, instrument, tonic, "variant", variant, roles);
            }
            if (read) {
                library::scaleVelocities(variant.notes, scale);
                result.variants[ci].parts[si] = std::move(variant);
                result.variants[ci].written[si] = true;
            }
        }
    }
    return result;
}

// The system prompt depends on the writer, the genre sheet and the vocabulary, so the arranger,
// fills and transitions calls of one writer differ only in label and user prompt. On false, the
// callers report what was left in error.
bool AiProducer::askWriter(
    int writer, const char* call, const juce::String& user, juce::String& reply, juce::String& error)
{
    const juce::String label = juce::String("writer:") + songcalls::roleWord(writer) + " " + call;
    return chat(label, writerSystemPrompt(writer, sheet.genre_sheet, vocab), user, reply, error);
}

void AiProducer::runArranger(int writer)
{
    juce::String reply;
    juce::String error;
    const bool ok = askWriter(writer, "wave 3", arrangerUserPrompt(writer), reply, error);
    // Checked once the call is back: a cancelled run delivers no result, yet still has to count
    // itself finished.
    if (cancelled.load()) {
        finishOne(3);
        return;
    }
    SongResult result;
    if (ok) {
        result = parseSongReply(writer, reply, sheet);
    } else {
        // A failed call skips the parser, so writer and strips are filled in by hand to show whose
        // result this is. cells and variants are not sized on this path, so check their size
        // before indexing by section.
        result.writer = writer;
        for (std::size_t i = 0; i < 8; ++i)
            result.strips[i] = sheet.sectionOf[i] == writer;
        result.error = error;
    }
    // The callbacks are copied and the result is moved in, so the lambda uses nothing of this
    // object when the message thread runs it later.
    juce::MessageManager::callAsync([copy = callbacks, result = std::move(result)] {
        if (copy.onSong)
            copy.onSong(result);
    });
    finishOne(3);
}

} // namespace jorv::ui
