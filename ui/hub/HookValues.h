// Reading the values of the scripted start-up hooks ("JORV_..." variables): numbers are read
// like C's atoi and atof, leading numeric text or else 0, independent of the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

} // namespace jorv::ui::hooks
