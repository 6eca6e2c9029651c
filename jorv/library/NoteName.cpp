/*
 * Finds the pitch class, counted from C as 0, by looking up the letter and shifting it by the
 * accidental.
 */
#include "jorv/library/NoteName.h"

namespace jorv::library {

int semitoneOf(std::string_view name)
{
    if (name.empty())
        return -1;
    char letter = name[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    static constexpr int kNatural[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    if (letter < 'A' || letter > 'G')
        return -1;
    const int natural = kNatural[letter - 'A'];
    if (name.size() == 1)
        return natural;
    // Adding 11 steps down without going negative: "Cb" gives 11, while "B#" wraps from 12 to 0.
    if (name[1] == 'b')
        return (natural + 11) % 12;
    if (name[1] == '#')
        return (natural + 1) % 12;
    return -1;
}

} // namespace jorv::library
