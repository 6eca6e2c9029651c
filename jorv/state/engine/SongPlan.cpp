/*
 * Converts a song plan between its text form and a list of steps, and answers lookups on such a
 * list. Parsing cuts the text into tokens at whitespace, splits each token at its colons, and
 * appends a step only when the first two fields both read as numbers. No state is kept between
 * calls: the lookups take the plan as an argument and treat a step as an index into it.
 */
#include "jorv/state/engine/SongPlan.h"

#include <algorithm>

namespace jorv {

namespace {

constexpr std::size_t kMaxDigits = 9; // nine digits always fit an int32

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// 1 to 9 decimal digits and nothing else; the value, or -1.
std::int32_t readDigits(std::string_view field)
{
    if (field.empty() || field.size() > kMaxDigits)
        return -1;
    std::int32_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Splits off the text up to the next ':' (or the end); `rest` keeps what follows that
// ':', and `hadColon` tells whether there was one.
std::string_view takeField(std::string_view& rest, bool& hadColon)
{
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        hadColon = false;
        const std::string_view field = rest;
        rest = {};
        return field;
    }
    hadColon = true;
    const std::string_view field = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
    return field;
}

// An empty third field reads as -1, so "3:8::1" gives column 3, 8 bars, no section and the
// variant.
void readToken(std::string_view token, std::vector<SongStep>& steps)
{
    bool colon1 = false;
    std::string_view rest = token;
    const std::string_view first = takeField(rest, colon1);
    if (!colon1)
        return;
    bool colon2 = false;
    const std::string_view second = takeField(rest, colon2);
    const std::int32_t col = readDigits(first);
    const std::int32_t bars = readDigits(second);
    if (col < 0 || bars < 0)
        return;

    SongStep step;
    step.col = col;
    // An out-of-range length is adjusted rather than dropping the step: 0 becomes 1 and 500
    // becomes 128.
    step.bars = std::clamp(bars, kMinSectionBars, kMaxSectionBars);
    if (colon2) {
        bool colon3 = false;
        const std::string_view third = takeField(rest, colon3);
        step.section = readDigits(third); // -1 unless it is all digits
        if (colon3) {
            bool colon4 = false; // anything after a fourth ':' is ignored
            const std::string_view fourth = takeField(rest, colon4);
            step.variant = fourth == "1";
        }
    }
    steps.push_back(step);
}

} // namespace

std::string formatSongPlan(const SongPlan& plan)
{
    std::string out;
    for (const SongStep& step : plan.steps) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(step.col);
        out += ':';
        out += std::to_string(std::clamp(step.bars, kMinSectionBars, kMaxSectionBars));
        // A variant without a section still writes this colon, giving "3:8::1"; with a single
        // colon the 1 would be read back as the section.
        if (step.section >= 0 || step.variant) {
            out += ':';
            if (step.section >= 0)
                out += std::to_string(step.section);
            if (step.variant)
                out += ":1";
        }
    }
    return out;
}

SongPlan parseSongPlan(std::string_view text)
{
    SongPlan plan;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSeparator(text[i]))
            ++i;
        // Trailing separators leave an empty token at the end of the text, which is not passed on.
        if (i > start)
            readToken(text.substr(start, i - start), plan.steps);
    }
    return plan;
}

int songNextStep(const SongPlan& plan, int step)
{
    if (plan.steps.empty())
        return -1;
    if (step < 0)
        return 0;
    // Widened before adding, so the largest int cannot overflow.
    const auto next = static_cast<std::size_t>(step) + 1;
    return next < plan.steps.size() ? static_cast<int>(next) : 0;
}

int songBarInStep(const SongPlan& plan, int step, std::int64_t bar)
{
    if (step < 0 || static_cast<std::size_t>(step) >= plan.steps.size())
        return 0;
    const std::int64_t length = std::max<std::int64_t>(1, plan.steps[static_cast<std::size_t>(step)].bars);
    // The remainder takes the sign of the bar: with length 8, bar -1 gives -1, which the
    // correction below turns into 7.
    std::int64_t r = bar % length;
    if (r < 0)
        r += length;
    return static_cast<int>(r);
}

int songStepNaming(const SongPlan& plan, int col, int after)
{
    const std::size_t n = plan.steps.size();
    if (n == 0)
        return -1;
    const std::size_t from
        = after >= 0 && static_cast<std::size_t>(after) < n ? static_cast<std::size_t>(after) + 1 : 0;
    // The step at `after` is tried last, so it is found again when no other step plays the column.
    // With 4 steps and `after` 3, the start is 4 and the modulo visits 0, 1, 2, 3.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (from + k) % n;
        if (plan.steps[i].col == col)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace jorv
