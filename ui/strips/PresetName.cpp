/*
 * Turns a typed name into a stored one in a single pass, holding spaces back until a kept byte
 * follows them.
 */
#include "ui/strips/PresetName.h"

#include <algorithm>

namespace jorv::ui {

std::string cleanPresetName(std::string_view text, int limit)
{
    std::string out;
    bool gap = false;
    for (const char raw : text) {
        char c = raw;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        const bool kept
            = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '&' || c == '-' || c == '_';
        if (c == ' ') {
            gap = true;
            continue;
        }
        if (!kept)
            continue;
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += c;
    }
    // The cut can land just after a gap: "AB CD" at limit 3 gives "AB ", then "AB". A negative
    // limit counts as 0.
    out.resize(std::min(out.size(), static_cast<std::size_t>(std::max(limit, 0))));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace jorv::ui
