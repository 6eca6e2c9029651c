/*
 * Reads settings and example patterns out of a genre sheet's fenced blocks. One scanner turns the
 * text into blocks of key and value pairs, from which the head and the patterns are filled in; the
 * song form goes to its own reader instead. Each public call scans the text anew, so the calls are
 * independent of one another and may come in any order.
 */
#include "jorv/library/GenreSheet.h"

#include <charconv>
#include <climits>

namespace jorv::library {
namespace {

struct Block {
    std::string info; // "sheet" or "pattern"
    std::vector<std::pair<std::string, std::string>> fields; // key lines in text order
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns a view into the same text, so the result lives only as long as its source. Carriage
// returns count as blanks, which lets sheets with Windows line ends read the same.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Malformed input never raises an error here: what can't be read as a block or a key line is left
// out.
std::vector<Block> fencedBlocks(std::string_view text)
{
    std::vector<Block> blocks;
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = text.find("```", pos);
        if (open == std::string_view::npos)
            break;
        const std::size_t lineEnd = text.find('\n', open + 3);
        if (lineEnd == std::string_view::npos)
            break;
        const std::string_view info = trim(text.substr(open + 3, lineEnd - open - 3));
        // The search for the closing backticks starts after the opening line and accepts them
        // anywhere, even in the middle of a line.
        const std::size_t close = text.find("```", lineEnd + 1);
        if (close == std::string_view::npos)
            break; // an unclosed block is dropped with everything after it
        // The position moves past the closing fence before the kind is checked. Otherwise the
        // closing fence of a skipped block, such as a form, would be taken for the opening of the
        // next one.
        pos = close + 3;
        if (info != "sheet" && info != "pattern")
            continue;
        Block block;
        block.info = std::string(info);
        std::string_view body = text.substr(lineEnd + 1, close - lineEnd - 1);
        while (!body.empty()) {
            const std::size_t nl = body.find('\n');
            const std::string_view line = trim(body.substr(0, nl));
            body.remove_prefix(nl == std::string_view::npos ? body.size() : nl + 1);
            if (line.empty() || line.front() == '#')
                continue;
            // Only the first colon separates, so "name: a: b" gives the key "name" and the value
            // "a: b".
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            block.fields.emplace_back(
                std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The number at the start of the block's first line with this key, read as a base-10
// integer after leading blanks with an optional sign; the rest of the value is ignored.
// Absent when that line is empty or starts with no number; clamped to the int range.
std::optional<int> intOf(const Block& block, std::string_view key)
{
    for (const auto& [k, v] : block.fields) {
        if (k != key)
            continue;
        std::string_view s = v;
        while (!s.empty() && isBlank(s.front()))
            s.remove_prefix(1);
        // The sign is taken off by hand because from_chars accepts no plus sign.
        bool negative = false;
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
            ++digits;
        if (digits == 0)
            return std::nullopt;
        long long value = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + digits, value);
        (void)end;
        // Comparing the unsigned part with INT_MAX covers both directions: "-3000000000" becomes
        // INT_MIN and "3000000000" becomes INT_MAX. A value such as "120 BPM" gives 120.
        if (ec == std::errc::result_out_of_range || value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
        return static_cast<int>(negative ? -value : value);
    }
    return std::nullopt;
}

// The value of the block's first line with this key, or nothing.
const std::string* valueOf(const Block& block, std::string_view key)
{
    for (const auto& [k, v] : block.fields)
        if (k == key)
            return &v;
    return nullptr;
}

} // namespace

// Each setting is overwritten only when its key is found and, for the numbers, readable, so a
// partial head keeps the defaults for the rest.
SheetHead sheetHead(std::string_view sheet)
{
    SheetHead head;
    for (const Block& block : fencedBlocks(sheet)) {
        if (block.info != "sheet")
            continue;
        if (const std::string* v = valueOf(block, "genre"))
            head.genre = *v;
        // Without a space, find returns npos and the whole value is kept; "house (deep)" gives
        // "house".
        if (const std::string* v = valueOf(block, "app_genre"))
            head.appGenre = v->substr(0, v->find(' '));
        if (const std::string* v = valueOf(block, "scale"))
            head.scale = *v;
        if (const auto tempo = intOf(block, "tempo"))
            head.tempo = *tempo;
        if (const auto swing = intOf(block, "swing"))
            head.swing = *swing;
        // Later sheet blocks are ignored, even when the first one lacks some keys.
        break;
    }
    return head;
}

FormBlock sheetForm(std::string_view sheet)
{
    return readFormBlock(sheet);
}

// Keys with a field of their own are taken out, and the remaining lines keep their order and their
// duplicates. A repeated name or instrument replaces the earlier one, whereas the numbers keep the
// first.
std::vector<SheetPattern> sheetPatterns(std::string_view sheet)
{
    std::vector<SheetPattern> patterns;
    for (const Block& block : fencedBlocks(sheet)) {
        if (block.info != "pattern")
            continue;
        SheetPattern p;
        bool barsSeen = false;
        bool swingSeen = false;
        bool tempoSeen = false;
        for (const auto& [key, value] : block.fields) {
            if (key == "name") {
                p.name = value;
            } else if (key == "instrument") {
                p.instrument = value;
            } else if (key == "bars") {
                // The number is looked up by key, which lands on the block's first such line:
                // "bars: 2" followed by "bars: 4" gives 2. The flag spares later repeats another
                // search, and the repeats do not end up among the other lines.
                if (!barsSeen)
                    p.bars = intOf(block, "bars").value_or(1);
                barsSeen = true;
            } else if (key == "swing") {
                if (!swingSeen)
                    p.swing = intOf(block, "swing");
                swingSeen = true;
            } else if (key == "tempo") {
                if (!tempoSeen)
                    p.tempo = intOf(block, "tempo");
                tempoSeen = true;
            } else {
                p.lines.emplace_back(key, value);
            }
        }
        patterns.push_back(std::move(p));
    }
    return patterns;
}

} // namespace jorv::library
