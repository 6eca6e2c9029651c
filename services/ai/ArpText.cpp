/*
 * Writes an arpeggio shape as one line and reads it back. `toText` bounds the step count and turns
 * the fractions into whole thousandths. `fromText` splits the line at blanks, requires the version
 * word, then lays each readable key=value over a default shape, so the keys may come in any order
 * and the last readable value of a key wins. Numbers are read in 64 bits and clamped before they
 * are narrowed to a field. A new field needs a key in both functions.
 */
#include "services/ai/ArpText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace jorv::ui::arptext {

namespace {

// Limits both directions: `toText` clamps the count to it and `readSteps` stops at it, so the
// index into `shape.steps` stays below 16.
constexpr std::size_t kMaxSteps = 16;
constexpr std::size_t kMaxNumberChars = 20;

// Compares characters directly, so the locale plays no part and a negative char needs no cast, as
// std::isspace would.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The tokens are views into `text`, which must outlive them. Runs of blanks give no empty tokens:
// "v1  rate=1 " yields two.
std::vector<std::string_view> tokensOf(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// A whole decimal number of 1 to 20 characters: an optional minus sign and digits. One that
// does not fit 64 bits is held at the end of the range on its side.
std::optional<std::int64_t> wholeNumber(std::string_view v)
{
    if (v.empty() || v.size() > kMaxNumberChars)
        return std::nullopt;
    const bool negative = v.front() == '-';
    const std::string_view digits = v.substr(negative ? 1 : 0);
    // Refuses a lone "-", a plus sign and trailing letters, so from_chars below always consumes
    // the whole text.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(v.data(), v.data() + v.size(), value);
    // from_chars leaves `value` untouched when the number does not fit, so the sign picks the end
    // of the range.
    if (result.ec == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return value;
}

// Digits only, fitting 64 unsigned bits.
std::optional<std::uint64_t> unsignedNumber(std::string_view v)
{
    // An overflowing number gives none here rather than the nearest limit, so `fromText` keeps the
    // seed it had.
    if (v.empty() || !std::all_of(v.begin(), v.end(), isDigit))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto result = std::from_chars(v.data(), v.data() + v.size(), value);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

// A share as thousandths, rounded half away from zero.
long long thousandths(float share)
{
    // NaN and infinities become 0, and the clamp keeps llround within its range. 0.25 gives 250.
    const double scaled = std::isfinite(share) ? std::clamp(static_cast<double>(share) * 1000.0, -1e9, 1e9) : 0.0;
    return std::llround(scaled);
}

// The way back from `thousandths`; the limits are thousandths too. A gate of 20 with the range 50
// to 1000 gives 0.05.
float share(std::int64_t thousandths, std::int64_t low, std::int64_t high)
{
    return static_cast<float>(std::clamp(thousandths, low, high)) / 1000.0f;
}

// Clears the list first, so a second "steps" token replaces the first one. Unreadable entries are
// skipped and the later ones close up: "0,x,4" gives the two steps 0 and 4.
void readSteps(std::string_view value, harmony::arp::Shape& shape)
{
    shape.steps = {};
    shape.stepCount = 0;
    if (value == "-")
        return;
    std::size_t start = 0;
    // After a trailing comma `start` equals the size; the piece there is empty and `wholeNumber`
    // refuses it.
    while (start <= value.size() && static_cast<std::size_t>(shape.stepCount) < kMaxSteps) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        // Clamping before the cast matters: 300 becomes 23, where a bare cast to eight bits would
        // wrap to 44.
        if (const auto step = wholeNumber(value.substr(start, comma - start)))
            shape.steps[static_cast<std::size_t>(shape.stepCount++)]
                = static_cast<std::int8_t>(std::clamp<std::int64_t>(*step, -1, 23));
        start = comma + 1;
    }
}

} // namespace

std::string toText(const harmony::arp::Shape& shape)
{
    std::string steps;
    const auto count = static_cast<std::size_t>(std::clamp(shape.stepCount, 0, static_cast<std::int32_t>(kMaxSteps)));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            steps += ',';
        steps += std::to_string(shape.steps[i]);
    }
    if (steps.empty())
        steps = "-";
    return "v1 rate=" + std::to_string(shape.rate) + " order=" + std::to_string(shape.order) + " steps=" + steps
        + " octaves=" + std::to_string(shape.octaves) + " gate=" + std::to_string(thousandths(shape.gate))
        + " colour=" + std::to_string(thousandths(shape.colour))
        + " passing=" + std::to_string(thousandths(shape.passing)) + " feel=" + (shape.broken ? "1" : "0")
        + " bars=" + std::to_string(shape.bars) + " seed=" + std::to_string(shape.seed);
}

std::optional<harmony::arp::Shape> fromText(std::string_view text)
{
    const std::vector<std::string_view> tokens = tokensOf(text);
    if (tokens.empty() || tokens.front() != "v1")
        return std::nullopt;
    harmony::arp::Shape shape;
    for (std::size_t t = 1; t < tokens.size(); ++t) {
        const std::size_t equals = tokens[t].find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = tokens[t].substr(0, equals);
        // Splits at the first equals sign; a further one stays in the value and makes a number
        // unreadable.
        const std::string_view value = tokens[t].substr(equals + 1);
        if (key == "steps") {
            readSteps(value, shape);
            continue;
        }
        // Read apart from the other numbers, because `wholeNumber` would hold a seed above the
        // signed 64-bit maximum at that maximum.
        if (key == "seed") {
            if (const auto seed = unsignedNumber(value))
                shape.seed = *seed;
            continue;
        }
        const auto v = wholeNumber(value);
        if (!v)
            continue;
        // An unknown key matches no branch and is ignored. Bars snap to 1, 2, 4 or 8: 3 to 5 give
        // 4, 6 and more give 8, and 0 or less gives 1.
        if (key == "rate")
            shape.rate = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*v, 0, 2));
        else if (key == "order")
            shape.order = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*v, 0, 3));
        else if (key == "octaves")
            shape.octaves = static_cast<std::int32_t>(std::clamp<std::int64_t>(*v, 1, 3));
        else if (key == "gate")
            shape.gate = share(*v, 50, 1000);
        else if (key == "colour")
            shape.colour = share(*v, 0, 1000);
        else if (key == "passing")
            shape.passing = share(*v, 0, 1000);
        else if (key == "feel")
            shape.broken = *v > 0;
        else if (key == "bars")
            shape.bars = *v >= 6 ? 8 : *v >= 3 ? 4 : *v == 2 ? 2 : 1;
    }
    return shape;
}

} // namespace jorv::ui::arptext
