// Chord tokens ("0:m7", "5:M7/9"), in which the AI reads and writes chords, on any reply
// text: the reader returns; a quality it keeps is a word of the chord table; a token it reads
// is written as a token that reads back to the same chord (any negative bass means the root
// is the bass, and is written as none); and the chord is named in every key.
#include "jorv/harmony/ChordStep.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace lib = jorv::library;
    const std::string_view token(reinterpret_cast<const char*>(data), size);

    const auto step = lib::readChordToken(token, 4);
    if (!step)
        return 0;
    require(step->beats == 4, "a token keeps its beats");
    require(step->quality.empty() || !lib::chordIntervals(step->quality).empty(), "a quality of the table");
    lib::ChordStep expected = *step;
    if (expected.bass < 0)
        expected.bass = -1;
    const std::string written = lib::chordToken(*step);
    require(lib::readChordToken(written, 4) == expected, "a written token reads back to the same chord");
    for (int tonic = -1; tonic <= 12; ++tonic)
        require(!lib::chordName(*step, tonic).empty(), "a chord has a name in every key");
    return 0;
}
