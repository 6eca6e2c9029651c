/*
 * Reads fills from text into one-bar parts and short button names. For a genre sheet, each block
 * whose name starts with "fill" has its lanes dealt to strips of the matching instrument first,
 * and to kit strips by pad when no such strip is free. Both routes read a lane through the same
 * one-bar reader, but kit lanes are gathered per strip first so that they can be merged together.
 * A block counts towards the limit only if some strip ends up with notes.
 */
#include "jorv/harmony/Fills.h"

#include "jorv/harmony/PartCleanup.h"
#include "jorv/harmony/PitchedGrid.h"
#include "jorv/library/GenreSheet.h"
#include "jorv/library/KitPadTable.h"

#include <algorithm>
#include <cmath>

namespace jorv::library {
namespace {

constexpr std::string_view kEmDash = "\xE2\x80\x94";

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

char upper(char c)
{
    // Changes ASCII letters only, so the bytes of multi-byte characters pass through intact.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool continuationByte(char c)
{
    // In UTF-8 every byte of a character after its first has the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

bool smallWord(std::string_view w)
{
    static constexpr std::string_view kSmall[]
        = {"A", "AN", "IN", "ON", "OF", "TO", "THE", "AND", "FOR", "INTO", "WITH", "THEN"};
    return std::find(std::begin(kSmall), std::end(kSmall), w) != std::end(kSmall);
}

} // namespace

bool FillIdea::any() const
{
    return std::any_of(parts.begin(), parts.end(), [](const std::vector<Note>& p) { return !p.empty(); });
}

int fillLaneInstrument(std::string_view word)
{
    std::string w;
    for (char c : trimmed(word))
        w += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    struct Row {
        const char* word;
        int instrument;
    };
    // Several words share a code, such as chat and ohat on 5, so two lanes of one block can ask
    // for the same instrument.
    static constexpr Row kRows[] = {{"kick", 0}, {"tom", 1}, {"htom", 1}, {"snare", 2}, {"rim", 2}, {"clap", 3},
        {"perc", 4}, {"chat", 5}, {"ohat", 5}, {"shaker", 6}, {"crash", 7}, {"ride", 7}};
    for (const Row& r : kRows)
        if (w == r.word)
            return r.instrument;
    return -1;
}

std::string fillCellName(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (t.empty())
        return "FILL";
    if (t.size() >= 3) {
        const std::size_t dash = t.find(kEmDash);
        if (dash != std::string_view::npos) {
            t = trimmed(t.substr(dash + kEmDash.size()));
            if (t.empty())
                return "FILL";
        }
    }
    std::string name;
    for (char c : t)
        name += upper(c);
    if (name.size() > 12) {
        // Searching back from index 11 keeps whole words: "SNARE ROLL INTO THE DROP" has spaces at
        // 5 and 10, so it is cut at 10 to "SNARE ROLL". With no space in reach the cut falls at
        // byte 12.
        const std::size_t space = name.rfind(' ', 11);
        std::size_t cut = space != std::string::npos ? space : 12;
        // Never keep part of a character: back off to the start of the one the cut splits.
        while (cut > 0 && continuationByte(name[cut]))
            --cut;
        name.resize(cut);
    }
    // Repeats because dropping one word can expose another: "KICK AND THE" loses "THE", then
    // "AND", and ends as "KICK". A lone small word stays, since there is no space before it.
    while (true) {
        while (!name.empty() && (name.back() == ',' || name.back() == ' '))
            name.pop_back();
        const std::size_t space = name.rfind(' ');
        if (space == std::string::npos || !smallWord(std::string_view(name).substr(space + 1)))
            break;
        name.resize(space);
    }
    return name.empty() ? "FILL" : name;
}

std::vector<Note> readFillLane(std::string_view text, int instrument, int tonic)
{
    RawPart reading;
    // The instrument decides which reader goes first. The other replaces it only when the first
    // reports failure and the second succeeds with at least one note, so a valid but empty lane
    // stays a rest.
    if (instrument > 9) {
        reading = parsePitchedGrid(text, instrument != 13);
        if (!reading.ok) {
            RawPart drums = parseDrumLane(text);
            if (drums.ok && !drums.notes.empty())
                reading = std::move(drums);
        }
    } else {
        reading = parseDrumLane(text);
        if (!reading.ok) {
            RawPart pitched = parsePitchedGrid(text, false);
            if (pitched.ok && !pitched.notes.empty())
                reading = std::move(pitched);
        }
    }
    std::vector<Note> notes = sanitisePart(reading.notes, instrument, 1, tonic);
    std::vector<Note> bar;
    for (Note n : notes) {
        if (!(n.start >= 0.0 && n.start < 4.0))
            continue;
        // Shortens a note that rings past the bar: a start of 3.5 with length 1 keeps 0.5.
        n.len = std::min(n.len, 4.0 - n.start);
        bar.push_back(n);
    }
    return bar;
}

std::vector<Note> readKitFill(const std::vector<std::pair<std::string, std::string>>& lanes)
{
    std::vector<Note> notes;
    for (const auto& [name, text] : lanes) {
        const int pad = kitPadForLane(name);
        if (pad < 0)
            continue;
        for (Note n : readFillLane(text, kKitPadTable[static_cast<std::size_t>(pad)].instrument, -1)) {
            // The lane was read as the pad's own instrument; from here on semi carries the pad
            // number, which tells the lanes apart once they share one list.
            n.semi = pad;
            notes.push_back(n);
        }
    }
    return mergeKitDoubles(std::move(notes));
}

std::vector<FillIdea> sheetFills(std::string_view sheet, const std::array<int, 8>& instruments, int count,
    const std::array<std::uint8_t, 8>& padMasks)
{
    std::vector<FillIdea> fills;
    if (count <= 0)
        return fills;
    for (const SheetPattern& block : sheetPatterns(sheet)) {
        // The cast is sound because counts of zero or less have already returned; a negative one
        // would turn into a huge limit.
        if (fills.size() >= static_cast<std::size_t>(count))
            break;
        std::string head;
        for (std::size_t i = 0; i < block.name.size() && i < 4; ++i)
            head += (block.name[i] >= 'A' && block.name[i] <= 'Z') ? static_cast<char>(block.name[i] - 'A' + 'a')
                                                                   : block.name[i];
        if (head != "fill")
            continue;
        FillIdea idea;
        idea.name = fillCellName(block.name);
        std::array<bool, 8> taken {};
        std::array<std::vector<std::pair<std::string, std::string>>, 8> kitLanes;
        for (const auto& [key, text] : block.lines) {
            const int instrument = fillLaneInstrument(key);
            if (instrument < 0)
                continue;
            bool placed = false;
            // Takes the first free strip of this instrument, so a second lane for it moves on to
            // the next such strip. A strip is taken even if its lane reads as empty.
            for (std::size_t s = 0; s < 8 && !placed; ++s) {
                if (!taken[s] && instruments[s] == instrument) {
                    idea.parts[s] = readFillLane(text, instrument, -1);
                    taken[s] = true;
                    placed = true;
                }
            }
            if (placed)
                continue;
            // Reached only when no matching strip was free. The lane goes to the first kit strip
            // whose mask has the pad's bit, so it never sounds on two kits; pad 2, for instance,
            // tests mask value 4.
            const int pad = kitPadForLane(key);
            if (pad < 0)
                continue;
            for (std::size_t s = 0; s < 8; ++s) {
                if (instruments[s] == kBandKit && (padMasks[s] & (1u << pad)) != 0) {
                    kitLanes[s].emplace_back(key, text);
                    break;
                }
            }
        }
        // Runs after all lanes are dealt, so doubles are merged across a strip's whole set. It
        // cannot overwrite a part placed above, because kBandKit is negative and never equals a
        // lane's instrument.
        for (std::size_t s = 0; s < 8; ++s)
            if (!kitLanes[s].empty())
                idea.parts[s] = readKitFill(kitLanes[s]);
        if (idea.any())
            fills.push_back(std::move(idea));
    }
    return fills;
}

} // namespace jorv::library
