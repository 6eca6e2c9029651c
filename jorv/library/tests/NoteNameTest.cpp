// Note names become pitch classes by their first two characters only: a letter A-G in
// either case and an optional flat or sharp, wrapped round the octave.
#include "jorv/library/NoteName.h"

#include <gtest/gtest.h>

namespace lib = jorv::library;

TEST(NoteName, LetterAndAccidentalGiveThePitchClass)
{
    struct Case {
        const char* name;
        int pc;
    };
    const Case cases[] = {
        {"C", 0},
        {"c", 0},
        {"A", 9},
        {"g", 7},
        {"C#", 1},
        {"Db", 1},
        {"Cb", 11},
        {"B#", 0},
        {"F#m7", 6}, // the rest of a chord name is not looked at
        {"bb", 10},
        {"Cm", -1},
        {"H", -1},
        {"CB", -1}, // a capital B is no flat
        {"", -1},
        {"#", -1},
        {" C", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib::semitoneOf(c.name), c.pc) << '"' << c.name << '"';
}
