/*
 * Reads the form block of a genre sheet into sections, order, names and transitions, and writes
 * such a block back as text. Reading cuts the fenced body into key and value lines, then takes the
 * sections first, because entries of the other lines are kept only for types that have a section.
 * All section words, in whichever line, go through the same lenient lookup. The queries on a block
 * fall back to a table of defaults per type when the block itself has no answer.
 */
#include "jorv/library/SongForm.h"

#include "jorv/library/TextLines.h"

#include <array>

namespace jorv::library {

namespace {

struct TypeInfo {
    const char* word;
    int energy;
    int bars;
};

// Indexed by the numeric value of SectionType, so the rows must stay in the enum's order and a new
// type needs its row at the matching place.
constexpr std::array<TypeInfo, kSectionTypeCount> kTypes {{
    {"intro", 1, 8},
    {"verse", 2, 16},
    {"build-up", 4, 8},
    {"chorus", 5, 16},
    {"post-chorus", 3, 8},
    {"bridge", 2, 8},
}};

struct Alias {
    const char* word; // already squashed
    SectionType type;
};

// Compared directly with squashed input, so a word with a capital, space, hyphen or underscore in
// it would never match.
constexpr std::array<Alias, 13> kAliases {{
    {"prechorus", SectionType::buildUp},
    {"build", SectionType::buildUp},
    {"rise", SectionType::buildUp},
    {"drop", SectionType::chorus},
    {"hook", SectionType::chorus},
    {"refrain", SectionType::chorus},
    {"groove", SectionType::postChorus},
    {"afterchorus", SectionType::postChorus},
    {"post", SectionType::postChorus},
    {"break", SectionType::bridge},
    {"breakdown", SectionType::bridge},
    {"switch", SectionType::bridge},
    {"middle8", SectionType::bridge},
}};

// Three bytes in UTF-8, which is why the parser skips by its size and not by one character.
constexpr std::string_view kArrow = "\xE2\x86\x92"; // →

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Trimmed, then ASCII letters lowered (every other byte kept, whatever the process locale).
std::string lowerTrimmed(std::string_view s)
{
    std::string out(trimmed(s));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Makes spellings of one word equal: "Build-Up", "build up" and "BUILD_UP" all become "buildup".
std::string squashed(std::string_view s)
{
    std::string out;
    for (char c : lowerTrimmed(s))
        if (c != ' ' && c != '-' && c != '_')
            out += c;
    return out;
}

// Keeps empty pieces, so there is one piece more than there are separators: "a,,b" gives "a", ""
// and "b", and an empty text gives one empty piece. Callers have to skip the blanks themselves.
std::vector<std::string_view> splitOn(std::string_view s, char separator)
{
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t at = s.find(separator);
        if (at == std::string_view::npos) {
            pieces.push_back(s);
            return pieces;
        }
        pieces.push_back(s.substr(0, at));
        s.remove_prefix(at + 1);
    }
}

// Guards the table lookups against an enum value cast from a number outside the table.
bool validType(SectionType type)
{
    const auto v = static_cast<int>(type);
    return v >= 0 && v < kSectionTypeCount;
}

std::optional<TransitionKind> kindFromWord(std::string_view word)
{
    const std::string w = lowerTrimmed(word);
    if (w == "fill")
        return TransitionKind::fill;
    if (w == "cut")
        return TransitionKind::cut;
    if (w == "crash")
        return TransitionKind::crash;
    return std::nullopt;
}

// The key is a lowered copy, while the value still points into the text being read.
struct KeyLine {
    std::string key;
    std::string_view value;
};

std::vector<KeyLine> keyLines(std::string_view body)
{
    std::vector<KeyLine> lines;
    for (std::string_view line : splitOn(body, '\n')) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        // The first colon ends the key, so later colons belong to the value. Lines without one are
        // passed over, like blank lines and those starting with "#".
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        lines.push_back({lowerTrimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))});
    }
    return lines;
}

void appendSeparated(std::string& out, bool first)
{
    out += first ? " " : ", ";
}

} // namespace

const FormSection* FormBlock::section(SectionType type) const
{
    for (const FormSection& s : sections)
        if (s.type == type)
            return &s;
    return nullptr;
}

std::string FormBlock::nameOf(SectionType type) const
{
    const FormSection* s = section(type);
    if (s && !s->name.empty())
        return s->name;
    return sectionTypeWord(type);
}

int FormBlock::barsOf(SectionType type) const
{
    const FormSection* s = section(type);
    // A section built in code may hold zero or negative bars; the type's default is used for it as
    // if the section were missing.
    if (s && s->bars > 0)
        return s->bars;
    return validType(type) ? kTypes[static_cast<std::size_t>(type)].bars : 8;
}

std::optional<TransitionKind> FormBlock::transition(SectionType from, SectionType to) const
{
    for (const FormTransition& t : transitions)
        if (t.from == from && t.to == to)
            return t.kind;
    return std::nullopt;
}

const char* sectionTypeWord(SectionType type)
{
    return validType(type) ? kTypes[static_cast<std::size_t>(type)].word : "?";
}

std::optional<SectionType> sectionTypeFromWord(std::string_view word)
{
    const std::string w = squashed(word);
    if (w.empty())
        return std::nullopt;
    // The table words carry hyphens for output, so they are squashed too before the comparison.
    // The index found is the enum value.
    for (std::size_t i = 0; i < kTypes.size(); ++i)
        if (w == squashed(kTypes[i].word))
            return static_cast<SectionType>(i);
    for (const Alias& a : kAliases)
        if (w == a.word)
            return a.type;
    return std::nullopt;
}

int defaultSectionEnergy(SectionType type)
{
    return validType(type) ? kTypes[static_cast<std::size_t>(type)].energy : 3;
}

const char* transitionKindWord(TransitionKind kind)
{
    switch (kind) {
    case TransitionKind::cut:
        return "cut";
    case TransitionKind::crash:
        return "crash";
    // Shares the final return, so a value outside the enum is also written as "fill".
    case TransitionKind::fill:
        break;
    }
    return "fill";
}

FormBlock readFormBlock(std::string_view text)
{
    const std::size_t fence = text.find("```form");
    if (fence == std::string_view::npos)
        return {};
    // The search starts behind the seven characters of the marker, and the rest of that line is
    // ignored. A marker with no line after it has no body to read.
    const std::size_t lineEnd = text.find('\n', fence + 7);
    if (lineEnd == std::string_view::npos)
        return {};
    std::string_view body = text.substr(lineEnd + 1);
    const std::size_t close = body.find("```");
    // Without a closing fence the body runs to the end of the text.
    if (close != std::string_view::npos)
        body = body.substr(0, close);
    const std::vector<KeyLine> lines = keyLines(body);

    FormBlock block;
    // Sections get a pass of their own so that an order, names or transitions line may stand above
    // the sections line and still find its types.
    for (const KeyLine& line : lines) {
        if (line.key != "sections")
            continue;
        for (std::string_view piece : splitOn(line.value, ',')) {
            piece = trimmed(piece);
            // The last space parts the word from the number, so a type may be written as several
            // words: "post chorus 8" gives "post chorus" and 8.
            const std::size_t space = piece.rfind(' ');
            if (space == std::string_view::npos)
                continue;
            const auto type = sectionTypeFromWord(piece.substr(0, space));
            const int bars = detail::atoiSaturated(trimmed(piece.substr(space + 1)));
            // The first entry of a type wins; a repeat is dropped, which keeps one section per
            // type.
            if (type && bars > 0 && !block.section(*type))
                block.sections.push_back(FormSection {*type, bars, {}});
        }
    }
    // With no section to refer to, nothing in the other lines could be kept.
    if (block.sections.empty())
        return {};

    for (const KeyLine& line : lines) {
        if (line.key == "order") {
            for (std::string_view piece : splitOn(line.value, ',')) {
                const auto type = sectionTypeFromWord(trimmed(piece));
                // Repeats are kept here, since a song returns to its sections; a type without a
                // section is left out.
                if (type && block.section(*type))
                    block.order.push_back(*type);
            }
        } else if (line.key == "names") {
            for (std::string_view piece : splitOn(line.value, ',')) {
                piece = trimmed(piece);
                const std::size_t eq = piece.find('=');
                if (eq == std::string_view::npos)
                    continue;
                const auto type = sectionTypeFromWord(piece.substr(0, eq));
                std::string name = lowerTrimmed(piece.substr(eq + 1));
                if (!type || name.empty())
                    continue;
                // section() returns a pointer to const, so the entry is looked up again to be
                // changed. When a type is named twice, the last name stays.
                for (FormSection& s : block.sections)
                    if (s.type == *type) {
                        s.name = std::move(name);
                        break;
                    }
            }
        } else if (line.key == "transitions") {
            for (std::string_view piece : splitOn(line.value, ',')) {
                piece = trimmed(piece);
                // The kind is the last word and the rest is the pair, which may contain spaces
                // around the arrow or within a type.
                const std::size_t space = piece.rfind(' ');
                if (space == std::string_view::npos)
                    continue;
                const auto kind = kindFromWord(piece.substr(space + 1));
                if (!kind)
                    continue;
                const std::string_view head = piece.substr(0, space);
                // Tries the arrow character first, then "->". In "build-up->chorus" the search
                // finds position 8, past the hyphen of "build-up", so the second type starts at 8
                // + 2 = 10.
                std::size_t arrow = head.find(kArrow);
                std::size_t arrowLength = kArrow.size();
                if (arrow == std::string_view::npos) {
                    arrow = head.find("->");
                    arrowLength = 2;
                }
                if (arrow == std::string_view::npos)
                    continue;
                const auto from = sectionTypeFromWord(head.substr(0, arrow));
                const auto to = sectionTypeFromWord(head.substr(arrow + arrowLength));
                // A repeated pair is stored again, but transition() returns the first match, so
                // the earlier entry decides.
                if (from && to && block.section(*from) && block.section(*to))
                    block.transitions.push_back(FormTransition {*from, *to, *kind});
            }
        }
    }
    return block;
}

std::string formatFormBlock(const FormBlock& block)
{
    if (block.sections.empty())
        return {};
    std::string out = "sections:";
    for (std::size_t i = 0; i < block.sections.size(); ++i) {
        appendSeparated(out, i == 0);
        out += sectionTypeWord(block.sections[i].type);
        out += ' ';
        out += std::to_string(block.sections[i].bars);
    }
    if (!block.order.empty()) {
        out += "\norder:";
        for (std::size_t i = 0; i < block.order.size(); ++i) {
            appendSeparated(out, i == 0);
            out += sectionTypeWord(block.order[i]);
        }
    }
    // The heading is written only once a named section turns up, so a block without names gets no
    // empty "names:" line.
    bool firstName = true;
    for (const FormSection& s : block.sections) {
        if (s.name.empty())
            continue;
        if (firstName)
            out += "\nnames:";
        appendSeparated(out, firstName);
        firstName = false;
        out += sectionTypeWord(s.type);
        out += '=';
        out += s.name;
    }
    if (!block.transitions.empty()) {
        out += "\ntransitions:";
        for (std::size_t i = 0; i < block.transitions.size(); ++i) {
            const FormTransition& t = block.transitions[i];
            appendSeparated(out, i == 0);
            out += sectionTypeWord(t.from);
            out += kArrow;
            out += sectionTypeWord(t.to);
            out += ' ';
            out += transitionKindWord(t.kind);
        }
    }
    return out;
}

} // namespace jorv::library
