/*
 * Turns a loosely filled song reply into a sheet whose indices and ranges hold, then into the
 * steps to play. makeSongSheet first builds the sections, from the reply and then from the form
 * for asked types still absent, and only then sets fill strips, anchor and order, because the last
 * two are indices into the finished section list. makeSongPlan walks that order and keeps the
 * visits that have a cell. The velocity helpers stand apart and work on notes directly.
 */
#include "jorv/pick/SongSheet.h"

#include <algorithm>

namespace jorv::library {

namespace {

// Must equal the length of the by-strip arrays, since strip numbers are checked against it before
// they index them.
constexpr int kStrips = 8;

// The first bytes of the text, at most `limit`, never ending inside a UTF-8 character.
std::string cutAtCharacter(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[length] is the first byte dropped. While it is a continuation byte the cut moves back,
    // so the whole character goes: with a limit of 200 and a two-byte character at bytes 199 and
    // 200, 199 bytes remain.
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

std::int32_t clampBars(std::int32_t bars)
{
    return std::clamp(bars, static_cast<std::int32_t>(kMinSectionBars), static_cast<std::int32_t>(kMaxSectionBars));
}

std::int32_t pinnedOr(const SongAsk& ask, SectionType type, std::int32_t otherwise)
{
    const std::int32_t pinned = ask.energy[static_cast<std::size_t>(type)];
    // Zero and below mean not pinned; a pin of 7 becomes 5.
    return pinned >= 1 ? std::min(pinned, 5) : otherwise;
}

bool anyStrip(const std::array<bool, 8>& strips)
{
    return std::any_of(strips.begin(), strips.end(), [](bool on) { return on; });
}

} // namespace

bool SongAsk::any() const
{
    return std::any_of(types.begin(), types.end(), [](bool asked) { return asked; });
}

int SongSheet::indexOf(SectionType type) const
{
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].type == type)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> SongSheet::firstVisits() const
{
    std::vector<int> visits;
    // The range check comes first because the order may be edited apart from the sections. An
    // order of 1, 0, 1, 2 gives 1, 0, 2.
    for (const std::int32_t s : order)
        if (s >= 0 && static_cast<std::size_t>(s) < sections.size()
            && std::find(visits.begin(), visits.end(), s) == visits.end())
            visits.push_back(s);
    return visits;
}

bool SongSheet::isRepeatVisit(int position) const
{
    if (position <= 0 || static_cast<std::size_t>(position) >= order.size())
        return false;
    const auto at = order.begin() + position;
    // Searches only the entries before this position. In the order 0, 1, 0 position 2 is a repeat
    // and position 1 is not.
    return std::find(order.begin(), at, *at) != at;
}

SongSheet makeSongSheet(
    const SongReply& reply, const SongAsk& ask, const FormBlock& form, const std::array<bool, 8>& strips)
{
    SongSheet sheet;
    if (!ask.any())
        return sheet;

    for (const SongReply::Section& r : reply.sections) {
        const auto type = sectionTypeFromWord(r.type);
        // Looking the type up in the sheet built so far is what makes the first section of a type
        // win.
        if (!type || !ask.types[static_cast<std::size_t>(*type)] || sheet.indexOf(*type) >= 0)
            continue;
        SongSection s;
        s.type = *type;
        // A name from the form beats the reply's own; without either, the type's word keeps the
        // name from being empty.
        if (form.section(*type))
            s.name = form.nameOf(*type);
        else
            s.name = r.name.empty() ? std::string(sectionTypeWord(*type)) : r.name;
        // The form's bars are clamped as well: a sheet may state any number.
        s.bars = clampBars(r.bars < 1 ? form.barsOf(*type) : r.bars);
        // The request's pin comes first, then the reply's energy capped at 5, then the type's
        // default.
        s.energy = pinnedOr(ask, *type, r.energy >= 1 ? std::min(r.energy, 5) : defaultSectionEnergy(*type));
        if (!r.plays.empty())
            for (const std::int32_t n : r.plays)
                if (n >= 0 && n < kStrips && strips[static_cast<std::size_t>(n)])
                    s.plays[static_cast<std::size_t>(n)] = true;
        // A section left with no usable strip would be silent, so it plays every strip of the
        // arrangement.
        if (!anyStrip(s.plays))
            s.plays = strips;
        // Runs after `plays` is settled, so strips that joined through the fallback above keep
        // their intents as well.
        for (std::size_t i = 0; i < s.plays.size(); ++i)
            if (s.plays[i])
                s.intents[i] = cutAtCharacter(r.intents[i], kMaxIntentBytes);
        s.progression.assign(r.progression.begin(),
            r.progression.begin() + static_cast<std::ptrdiff_t>(std::min(r.progression.size(), kMaxSectionChords)));
        s.fill = r.fill;
        sheet.sections.push_back(std::move(s));
    }

    // After this loop every asked type has exactly one section and the section indices no longer
    // change.
    for (int t = 0; t < kSectionTypeCount; ++t) {
        const auto type = static_cast<SectionType>(t);
        if (!ask.types[static_cast<std::size_t>(t)] || sheet.indexOf(type) >= 0)
            continue;
        SongSection s;
        s.type = type;
        s.name = form.nameOf(type);
        s.bars = clampBars(form.barsOf(type));
        s.energy = pinnedOr(ask, type, defaultSectionEnergy(type));
        s.plays = strips;
        sheet.sections.push_back(std::move(s));
    }

    // The sections are kept, but the anchor stays -1 and the order empty, which makeSongPlan
    // answers with an empty plan.
    if (!anyStrip(strips) || sheet.sections.empty())
        return sheet;

    int marked = 0;
    for (const std::int32_t n : reply.fillBand) {
        if (marked >= kMaxFillBand)
            break;
        // Duplicates are skipped before counting, so they use up none of the limit: with all
        // strips in use, 2, 2, 9, 4 marks strips 2 and 4.
        if (n < 0 || n >= kStrips || !strips[static_cast<std::size_t>(n)] || sheet.fillBand[static_cast<std::size_t>(n)])
            continue;
        sheet.fillBand[static_cast<std::size_t>(n)] = true;
        ++marked;
    }

    // The reply's anchor counts only if its section exists; next comes the chorus, then the first
    // section.
    const auto anchorType = sectionTypeFromWord(reply.anchor);
    if (anchorType && sheet.indexOf(*anchorType) >= 0)
        sheet.anchor = sheet.indexOf(*anchorType);
    else if (sheet.indexOf(SectionType::chorus) >= 0)
        sheet.anchor = sheet.indexOf(SectionType::chorus);
    else
        sheet.anchor = 0;

    for (const std::string& word : reply.order) {
        const auto type = sectionTypeFromWord(word);
        if (type && sheet.indexOf(*type) >= 0)
            sheet.order.push_back(sheet.indexOf(*type));
    }
    // Used only when no word of the reply's order named a section of the sheet.
    if (sheet.order.empty())
        for (const SectionType type : form.order)
            if (sheet.indexOf(type) >= 0)
                sheet.order.push_back(sheet.indexOf(type));
    if (sheet.order.empty())
        for (std::size_t i = 0; i < sheet.sections.size(); ++i)
            sheet.order.push_back(static_cast<std::int32_t>(i));
    // Sections the order never visits go at the end: three sections with the order 0, 1, 0 become
    // 0, 1, 0, 2.
    for (std::size_t i = 0; i < sheet.sections.size(); ++i)
        if (std::find(sheet.order.begin(), sheet.order.end(), static_cast<std::int32_t>(i)) == sheet.order.end())
            sheet.order.push_back(static_cast<std::int32_t>(i));
    return sheet;
}

SongPlan makeSongPlan(const SongSheet& sheet, const std::vector<int>& cells)
{
    SongPlan plan;
    if (sheet.anchor < 0 || sheet.sections.empty())
        return plan;
    for (std::size_t i = 0; i < sheet.order.size(); ++i) {
        const std::int32_t s = sheet.order[i];
        // A `cells` list shorter than the sections counts as having no cell for the rest.
        if (s < 0 || static_cast<std::size_t>(s) >= sheet.sections.size() || static_cast<std::size_t>(s) >= cells.size()
            || cells[static_cast<std::size_t>(s)] < 0)
            continue;
        const SongSection& section = sheet.sections[static_cast<std::size_t>(s)];
        // The repeat test uses the position in the full order, not in the plan. A section without
        // a cell loses all its visits, so a kept repeat always has its first visit in the plan.
        plan.steps.push_back(SongStep {cells[static_cast<std::size_t>(s)], clampBars(section.bars),
            static_cast<std::int32_t>(section.type), sheet.isRepeatVisit(static_cast<int>(i))});
    }
    return plan;
}

float energyVelocityScale(int energy)
{
    return 0.5f + 0.1f * static_cast<float>(std::clamp(energy, 1, 5));
}

void scaleVelocities(std::vector<Note>& notes, float scale)
{
    // Works in place, so a second call compounds: 0.5 scaled by 0.8 twice ends at 0.32.
    for (Note& n : notes)
        n.vel = std::clamp(n.vel * scale, 0.0f, 1.0f);
}

} // namespace jorv::library
