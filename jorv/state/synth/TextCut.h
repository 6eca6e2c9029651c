// Small text helpers shared by the patch text and the live controls' name words.
#pragma once

#include <cstddef>
#include <string_view>

namespace jorv::synth {

// White space as the POSIX locale knows it: space, tab, LF, vertical tab, form feed, CR.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8
// sequence, so a name cut to its field never leaves half a character behind. Bytes that
// are not valid UTF-8 are cut where the limit falls.
constexpr std::string_view cutAtCharBoundary(std::string_view s, std::size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    std::size_t n = maxBytes;
    // s[n] is the first byte left out; while it continues a sequence, that sequence
    // started inside the prefix and has to go with it (a sequence is at most 4 bytes).
    for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u; ++back)
        --n;
    if (n < maxBytes && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u)
        return s.substr(0, maxBytes); // not UTF-8 at all: keep the plain byte cut
    if (n < maxBytes && (static_cast<unsigned char>(s[n]) & 0xC0u) != 0xC0u)
        return s.substr(0, maxBytes); // no lead byte where the character should start
    return s.substr(0, n);
}

// The text a NUL-terminated field of maxBytes keeps: up to any NUL, trimmed, cut at a
// character boundary, and trimmed again so that a cut landing after a space leaves no
// trailing blank (such a name would not read back the same from the patch text).
constexpr std::string_view fieldText(std::string_view s, std::size_t maxBytes)
{
    s = s.substr(0, s.find('\0'));
    return trimBlanks(cutAtCharBoundary(trimBlanks(s), maxBytes));
}

} // namespace jorv::synth
