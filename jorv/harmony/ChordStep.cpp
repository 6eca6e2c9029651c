/*
 * Holds the table of quality words and turns chord steps into text and back. The reading side
 * trims a token, cuts it at the slash and then at the colon, and checks the number parts with one
 * strict parser and the quality part against the table. The writing side builds a token or a
 * display name from a step. The only shared state is the table, which is constant once built.
 */
#include "jorv/harmony/ChordStep.h"

#include <charconv>

namespace jorv::library {

namespace {

struct Quality {
    std::string word;
    std::vector<int> intervals;
};

// Built on the first call and kept until the program ends, so the pointers findQuality hands out
// into it stay valid. Intervals must stay ascending, as chordIntervals promises its callers.
const std::vector<Quality>& qualities()
{
    static const std::vector<Quality> table {
        {"M", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"5", {0, 7}},
        {"7", {0, 4, 7, 10}},
        {"M7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"m9", {0, 3, 7, 10, 14}},
        {"9", {0, 4, 7, 10, 14}},
        {"M9", {0, 4, 7, 11, 14}},
        {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}},
        {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},
        {"dim", {0, 3, 6}},
        {"m6", {0, 3, 7, 9}},
        {"6", {0, 4, 7, 9}},
        {"m7b5", {0, 3, 6, 10}},
        {"1", {0}},
    };
    return table;
}

const Quality* findQuality(std::string_view word)
{
    for (const Quality& q : qualities())
        if (q.word == word)
            return &q;
    return nullptr;
}

// An optional "-" and one or more decimal digits, 1 to 4 characters in all.
std::optional<int> smallSigned(std::string_view text)
{
    // The length limit keeps values between -999 and 9999, so the conversion below cannot
    // overflow. The empty check must come first because front() needs a character.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const std::size_t digitsFrom = text.front() == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused.
    if (digitsFrom == text.size())
        return std::nullopt;
    for (std::size_t i = digitsFrom; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::vector<int> chordIntervals(std::string_view quality)
{
    const Quality* q = findQuality(quality);
    return q ? q->intervals : std::vector<int> {};
}

std::optional<ChordStep> readChordToken(std::string_view token, int beats)
{
    while (!token.empty() && isBlank(token.front()))
        token.remove_prefix(1);
    while (!token.empty() && isBlank(token.back()))
        token.remove_suffix(1);
    if (token.empty())
        return std::nullopt;

    ChordStep step;
    step.beats = beats;
    std::string_view head = token;
    // The bass is cut off before the colon is looked for, so "5:M7/9" gives the head "5:M7" and
    // bass 9, then root 5 and quality "M7".
    if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
        head = token.substr(0, slash);
        step.bass = smallSigned(token.substr(slash + 1)).value_or(-1);
    }
    std::string_view rootText = head;
    std::string_view qualityText;
    if (const std::size_t colon = head.find(':'); colon != std::string_view::npos) {
        rootText = head.substr(0, colon);
        qualityText = head.substr(colon + 1);
    }
    const std::optional<int> root = smallSigned(rootText);
    // The root is the one part a token cannot do without. Blanks inside count against it: "0 :m"
    // is refused because "0 " is not a number.
    if (!root)
        return std::nullopt;
    step.root = *root;
    if (findQuality(qualityText))
        step.quality = std::string(qualityText);
    return step;
}

std::string chordToken(const ChordStep& step)
{
    std::string out = std::to_string(step.root);
    if (!step.quality.empty()) {
        out.push_back(':');
        out += step.quality;
    }
    // Bass 0 is the tonic and has to be written; only negative values mean there is nothing to
    // write.
    if (step.bass >= 0) {
        out.push_back('/');
        out += std::to_string(step.bass);
    }
    return out;
}

std::string chordName(const ChordStep& step, int tonic)
{
    if (tonic < 0 || tonic > 11)
        return chordToken(step);
    // The sum is made in 64 bits so that a very large root cannot overflow. The remainder keeps
    // the sign of the sum: tonic 9 with root -10 gives -1, which becomes 11, "B".
    int pc = static_cast<int>((static_cast<long long>(tonic) + step.root) % 12);
    if (pc < 0)
        pc += 12;
    return std::string(kPitchClassNames[static_cast<std::size_t>(pc)]) + step.quality;
}

} // namespace jorv::library
