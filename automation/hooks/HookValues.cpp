/*
 * Turns the raw text of a variable into numbers, pieces and comparisons for the hook parsers.
 * Apart from value(), which copies a variable out of the environment, the functions depend on
 * their arguments alone and keep no state. The cutting functions return views into the caller's
 * text, so that text must outlive every piece. Both number readers share one helper for leading
 * space and sign, and the comparisons share one byte-wise lower-casing.
 */
#include "automation/hooks/HookValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace jorv::ui::hooks {

namespace {

// Tab to return covers the five control characters C's isspace accepts in the "C" locale, and a
// negative char simply fails the test.
bool hookIsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips leading white space and one sign; true when the sign was "-".
bool hookSkipSpaceAndSign(std::string_view& text)
{
    while (!text.empty() && hookIsSpace(text.front()))
        text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return negative;
}

char hookLowerByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> value(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr)
        return std::nullopt;
    return std::string(v);
}

int leadingInt(std::string_view text)
{
    const bool negative = hookSkipSpaceAndSign(text);
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
        // Stops before a long run of digits can overflow the long long. The limit is one past the
        // int maximum so that "-2147483648" still comes out exact.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            break;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double leadingDecimal(std::string_view text)
{
    const bool negative = hookSkipSpaceAndSign(text);
    // One sign only: "+-3" is no number, as for atof.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return 0.0;
    double v = 0.0;
    // from_chars accepts "-" but not "+", so the sign was taken off first and is put back on
    // return. "1e999" is out of range and gives 0, not infinity.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return negative ? -v : v;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Ends because start moves past a separator each turn; after a trailing one it equals the
    // text's length, where substr still gives an empty piece.
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && hookIsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && hookIsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = hookLowerByte(c);
    return out;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (hookLowerByte(a[i]) != hookLowerByte(b[i]))
            return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    if (word.empty())
        return true;
    // Adding on the left keeps the unsigned sizes from wrapping when the word is longer than the
    // text.
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (equalsIgnoringCase(text.substr(i, word.size()), word))
            return true;
    return false;
}

std::string_view before(std::string_view text, char separator)
{
    // Without a separator, find gives npos and substr returns the whole text.
    return text.substr(0, text.find(separator));
}

std::optional<std::string_view> after(std::string_view text, char separator)
{
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    return text.substr(at + 1);
}

std::optional<std::string_view> field(const std::vector<std::string_view>& fields, std::size_t index)
{
    if (index >= fields.size())
        return std::nullopt;
    return fields[index];
}

} // namespace jorv::ui::hooks
