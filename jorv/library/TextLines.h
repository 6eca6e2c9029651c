// Small text helpers shared by the readers of the library's files.
#pragma once

#include <string_view>
#include <vector>

namespace jorv::library::detail {

// The lines of a text cut at each LF, one CR dropped from the end of each; empty lines are
// kept, and a last line needs no LF.
std::vector<std::string_view> linesOf(std::string_view text);

// The lines of a text cut at each LF, CR LF or lone CR, byte for byte (a list of paths, whose
// bytes need not be UTF-8); empty lines are kept, and a last line needs no line end.
std::vector<std::string_view> linesOfAnyEnd(std::string_view text);

// True when the bytes are text a path can be made of: UTF-8 by the standard's rules (no
// overlong form, no surrogate, nothing above U+10FFFF, no character cut short) and no NUL.
// The framework's text reads any other byte as some other character (a blank, a line break,
// the end of the text), so a path of such bytes would name another file.
bool isPathText(std::string_view bytes);

// The standard atoi reading (leading blanks, a sign, digits; 0 when nothing reads), saturated
// at the int range instead of overflowing on absurd digit runs.
int atoiSaturated(std::string_view text);

// The standard strtof reading of the "C" locale (leading blanks, a sign, the longest decimal
// that reads; 0 when nothing reads), done with from_chars so that no locale, switched by
// another thread meanwhile, can change what a point means. Values that are no usable number
// (infinities, NaN, out of the float range) read as 0.
float decimalPrefix(std::string_view text);

} // namespace jorv::library::detail
