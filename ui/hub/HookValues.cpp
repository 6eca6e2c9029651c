/*
 * Reads hook variables and turns their text into numbers without throwing. Both number readers
 * drop white space and a sign through one helper, read the digits, then put the sign back. Failure
 * is not reported: unreadable text gives the same 0 as a written "0".
 */
#include "ui/hub/HookValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace jorv::ui::hooks {

namespace {

// Skips leading white space and a sign; true when the sign was "-".
bool hookSkipSpaceAndSign(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return negative;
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
        // Stopping here keeps v far from overflowing however long the text is. The limit is one
        // above the int maximum so that "-2147483648" is read whole; without the minus it is
        // clamped to 2147483647 below.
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
    // from_chars takes no leading white space and no plus sign, so both must be gone before it
    // runs.
    const bool negative = hookSkipSpaceAndSign(text);
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // "1e999" fails as out of range and "inf" parses but is not finite; both give 0.
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return negative ? -v : v;
}

} // namespace jorv::ui::hooks
