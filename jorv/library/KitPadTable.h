// The eight pads of a drum kit: what each is called, the lane word the kit grids use for it,
// the library instrument it holds and its General MIDI drum note; and the name test that
// tells a ride cymbal from the other cymbals.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace jorv::library {

struct KitPad {
    const char* name;
    const char* lane;
    int instrument; // index into kInstruments
    int note; // General MIDI drum note
};

inline constexpr std::array<KitPad, 8> kKitPadTable {{
    {"kick", "kick", 0, 36},
    {"snare", "snare", 2, 38},
    {"clap", "clap", 3, 39},
    {"closed hat", "chat", 5, 42},
    {"open hat", "ohat", 5, 46},
    {"perc", "perc", 4, 75},
    {"tom", "tom", 1, 45},
    {"cymbal", "crash", 7, 49},
}};

// The General MIDI note of a ride cymbal, which a cymbal pad holding a ride exports as.
inline constexpr int kRideNote = 51;

namespace detail {

inline constexpr bool isWordSeparator(char c)
{
    switch (c) {
    case '_':
    case '-':
    case '.':
    case ' ':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ',':
    case '&':
    case '+':
    case '/':
    case '\\':
        return true;
    default:
        return false;
    }
}

inline constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace detail

// Whether a path or name means a ride: some word of its file name (the text after the last
// slash or backslash, extension included) begins with "ride". Words break at the separators
// of library paths and where a capital letter follows a small one ("BigRide" holds "Ride").
inline constexpr bool isRide(std::string_view text)
{
    const std::size_t slash = text.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? text : text.substr(slash + 1);
    constexpr std::string_view kRide = "ride";
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (detail::isWordSeparator(file[i]))
            continue;
        const bool wordStart = i == 0 || detail::isWordSeparator(file[i - 1])
            || (file[i] >= 'A' && file[i] <= 'Z' && file[i - 1] >= 'a' && file[i - 1] <= 'z');
        if (!wordStart || file.size() - i < kRide.size())
            continue;
        // The word's first four letters, read up to the next word break.
        bool match = true;
        for (std::size_t k = 0; k < kRide.size() && match; ++k) {
            const char c = file[i + k];
            const bool breaks = k > 0
                && (detail::isWordSeparator(c)
                    || (c >= 'A' && c <= 'Z' && file[i + k - 1] >= 'a' && file[i + k - 1] <= 'z'));
            match = !breaks && detail::asciiLower(c) == kRide[k];
        }
        if (match)
            return true;
    }
    return false;
}

} // namespace jorv::library
