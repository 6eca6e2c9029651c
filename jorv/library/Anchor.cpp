/*
 * Turns an anchor into its display name and reads one back from free text. Each display name
 * parses back to its own anchor, because parseAnchor drops the spaces before the lookup.
 */
#include "jorv/library/Anchor.h"

#include <array>
#include <string>
#include <utility>

namespace jorv::library {

const char* anchorName(Anchor anchor)
{
    switch (anchor) {
    case Anchor::polyLoop:
        return "POLY LOOP";
    case Anchor::monoLoop:
        return "MONO LOOP";
    case Anchor::bassMelody:
        return "BASS MELODY";
    case Anchor::mainMelody:
        return "MAIN MELODY";
    case Anchor::chordProgression:
        return "CHORD PROGRESSION";
    // Takes both automatic and numbers outside the enum, so the result is never null.
    default:
        return "AUTO";
    }
}

std::optional<Anchor> parseAnchor(std::string_view word)
{
    std::string compact;
    for (const char c : word) {
        if (c >= 'a' && c <= 'z')
            compact += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            compact += c;
    }
    // Keys must be written in the compacted form, upper case without spaces or signs; any other
    // key could never match.
    static constexpr std::array<std::pair<std::string_view, Anchor>, 10> kWords {{
        {"AUTO", Anchor::automatic},
        {"POLYLOOP", Anchor::polyLoop},
        {"MONOLOOP", Anchor::monoLoop},
        {"BASS", Anchor::bassMelody},
        {"BASSLINE", Anchor::bassMelody},
        {"BASSMELODY", Anchor::bassMelody},
        {"MELODY", Anchor::mainMelody},
        {"MAINMELODY", Anchor::mainMelody},
        {"CHORDS", Anchor::chordProgression},
        {"CHORDPROGRESSION", Anchor::chordProgression},
    }};
    for (const auto& [text, anchor] : kWords)
        if (compact == text)
            return anchor;
    return std::nullopt;
}

} // namespace jorv::library
