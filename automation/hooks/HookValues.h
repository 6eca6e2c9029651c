// Reading the values of the scripted start-up hooks ("JORV_..." variables): numbers are read
// like C's atoi and atof, leading numeric text or else 0, independent of the locale; lists
// are cut at a separator keeping empty pieces, so positions count.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::hooks {

// The variable's value; nothing when it is not set. (Empty values are values: callers
// decide what an empty one means.)
std::optional<std::string> value(const char* name);

// Optional white space and sign, then the leading digits; 0 when there are none ("3b" is 3,
// "x" is 0). Saturates at the int range.
int leadingInt(std::string_view text);

// Optional white space, then the longest leading decimal number (sign, digits, point,
// exponent); 0 when there is none ("2.5s" is 2.5) or it is not finite.
double leadingDecimal(std::string_view text);

// The pieces between every `separator`, empty ones kept: "a,,c" gives three, "" gives one
// empty piece, a trailing separator a trailing empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// Without surrounding white space (space, tab, line feed, vertical tab, form feed, return).
std::string_view trim(std::string_view text);

// ASCII letters lower-cased (or upper-cased); other bytes, UTF-8 ones included, unchanged.
std::string lower(std::string_view text);
std::string upper(std::string_view text);

// ASCII comparisons that ignore case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool containsIgnoringCase(std::string_view text, std::string_view word);

// The text before / after the first `separator`; `after` is nothing without one.
std::string_view before(std::string_view text, char separator);
std::optional<std::string_view> after(std::string_view text, char separator);

// The piece at `index`, or nothing past the last one.
std::optional<std::string_view> field(const std::vector<std::string_view>& fields, std::size_t index);

} // namespace jorv::ui::hooks
