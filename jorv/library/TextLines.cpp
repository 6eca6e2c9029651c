/*
 * Cuts file text into lines, checks path bytes and reads numbers, all without consulting the
 * locale. The two line cutters copy no text: their views point into the caller's buffer, which
 * must outlive them. The number readers report no failure, so a caller cannot tell unreadable text
 * from a written 0.
 */
#include "jorv/library/TextLines.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace jorv::library::detail {

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        // Steps past the LF. A text ending in LF puts start at its size and ends the loop, so
        // "a\n" is one line, not two.
        start = end + 1;
    }
    return lines;
}

bool isPathText(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;
        int extra = 0;
        unsigned char low = 0x80; // the first continuation byte's range, RFC 3629
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong form
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80; // no overlong form
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            return false; // a continuation byte first, C0, C1 or F5-FF
        }
        // The length is tested first, so a sequence cut short by the end is refused before its
        // bytes are read. E0 80 80 fails here because 80 lies below the A0 held in low.
        if (end - p < extra || *p < low || *p > high)
            return false;
        for (int i = 1; i < extra; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += extra;
    }
    return true;
}

std::vector<std::string_view> linesOfAnyEnd(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
        // CR LF goes as one line end, else an empty line would appear between the two. After a
        // last line with no end, nothing is left and 0 is removed.
        text.remove_prefix(text.substr(0, 2) == "\r\n" ? 2 : std::min<std::size_t>(text.size(), 1));
    }
    return lines;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int atoiSaturated(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Capped at INT_MAX + 1 so that a negative run can reach INT_MIN: "-99999999999" gives
    // -2147483648, and without the sign 2147483647. Capping at each digit also keeps v * 10 from
    // overflowing.
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative)
        return static_cast<int>(-v);
    return static_cast<int>(std::min<long long>(v, INT_MAX));
}

float decimalPrefix(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // from_chars takes a minus sign but no plus sign; "+-1" reads as nothing, as in strtof.
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && text[i] == '-')
            return 0.0f;
    }
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // from_chars reads "inf" and "nan" without an error, hence the second test. Text after the
    // number is ignored: "120bpm" gives 120.
    if (ec != std::errc() || !std::isfinite(value))
        return 0.0f;
    return value;
}

} // namespace jorv::library::detail
