#include "app/Utf8Text.h"

#include "jorv/library/TextLines.h"

#include <algorithm>
#include <string>

namespace jorv::ui {

juce::String fromUtf8(std::string_view text)
{
    if (library::detail::isPathText(text))
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    std::string shown;
    shown.reserve(text.size() + 16);
    while (!text.empty()) {
        // The longest well-formed start of at most four bytes, else one byte shown as U+FFFD.
        std::size_t good = 0;
        for (std::size_t n = std::min<std::size_t>(4, text.size()); n > 0; --n)
            if (library::detail::isPathText(text.substr(0, n))) {
                good = n;
                break;
            }
        if (good > 0) {
            shown.append(text.substr(0, good));
            text.remove_prefix(good);
        } else {
            shown.append("\xEF\xBF\xBD");
            text.remove_prefix(1);
        }
    }
    return juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size()));
}

} // namespace jorv::ui
