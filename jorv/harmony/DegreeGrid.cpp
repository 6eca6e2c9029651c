/*
 * Turns grid text into a degree part and a part back into grid text, one token for each quarter of
 * a beat. Reading takes two passes: the first splits the text into tokens and collects timed
 * notes, the second turns plain numbers and chords into degree notes through a Frame and roleOf,
 * while pieces written as roles pass through as they are. Holds reach back to the notes of the
 * token before them, so the tokens have to be read in order. Writing walks the same steps and
 * picks the notes that start in each.
 */
#include "jorv/harmony/DegreeGrid.h"

#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/DegreeFrame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace jorv::harmony {
namespace {

// A bar is 16 tokens of 0.25 beats, so 32 bars make 512 tokens.
constexpr int kMaxTokens = kMaxGridBars * 16;

// The bar line counts as plain space: its place is not checked, and bars are counted from the
// tokens alone.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The numbers of one to four characters a piece holds.
constexpr long long kLowestNumber = -999;
constexpr long long kHighestNumber = 9999;

// A number of one to four characters: an optional "-" (when allowed) and at least one digit.
std::optional<int> readNumber(std::string_view s, bool sign)
{
    // Four characters at most keep the sum below far inside int, so the loop needs no overflow
    // check.
    if (s.empty() || s.size() > 4)
        return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (sign && s[0] == '-') {
        negative = true;
        i = 1;
    }
    // Catches a lone "-", which would otherwise come out as 0.
    if (i == s.size())
        return std::nullopt;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

// The octave marks at the end of a piece: each "'" one up, each "," one down, saturated.
std::optional<int> readMarks(std::string_view s)
{
    int octave = 0;
    // Saturation applies mark by mark, so order counts: twelve "'" and then one "," stop at 10 and
    // end at 9. No marks at all give 0.
    for (char c : s) {
        if (c == '\'')
            octave = std::min(octave + 1, kMaxGridOctaves);
        else if (c == ',')
            octave = std::max(octave - 1, -kMaxGridOctaves);
        else
            return std::nullopt;
    }
    return octave;
}

// Where the body of a piece ends and its marks begin.
std::size_t marksStart(std::string_view s, std::size_t from)
{
    // Without marks this is the size of the piece, so the substring handed to readMarks is empty
    // and gives octave 0.
    std::size_t i = from;
    while (i < s.size() && s[i] != '\'' && s[i] != ',')
        ++i;
    return i;
}

// Either `note` or `pitches` is filled, as `played` says. Played pitches wait here because their
// degree depends on the time and the chord there.
struct Piece {
    bool played = false; // a plain number or a chord: read from its pitches
    DegreeNote note; // kind, value and octave of a written piece
    std::vector<int> pitches; // the played pitches above the tonic shift
};

// One piece of a token; nothing when it does not fit the grammar. `unknownQuality` is set for
// a chord whose quality the chord table does not know.
std::optional<Piece> readPiece(std::string_view s, bool allowStack, bool& unknownQuality)
{
    // An empty piece comes from a stray "+", as in "@1+", and makes the whole token bad.
    if (s.empty())
        return std::nullopt;
    Piece piece;
    DegreeNote& n = piece.note;
    if (s[0] == '@') {
        const std::string_view rest = s.substr(1);
        std::size_t bodyEnd = 1;
        int extraOctave = 0;
        // A bare "@" has no body after the sign, so its marks begin at index 1.
        if (rest.empty() || rest[0] == '\'' || rest[0] == ',') {
            n.kind = DegreeKind::hand;
            n.value = 1;
        } else if (isDigit(rest[0])) {
            bodyEnd = marksStart(s, 1);
            const std::optional<int> number = readNumber(s.substr(1, bodyEnd - 1), false);
            if (!number || *number < 1 || *number > 14)
                return std::nullopt;
            n.kind = DegreeKind::degree;
            // Degrees 8 to 14 are 1 to 7 an octave higher: "@9" becomes value 2 with one extra
            // octave.
            n.value = *number <= 7 ? *number : *number - 7;
            extraOctave = *number <= 7 ? 0 : 1;
        } else {
            switch (rest[0]) {
            case 'B':
                n.kind = DegreeKind::bass;
                break;
            case '>':
                n.kind = DegreeKind::approachBelow;
                break;
            case '<':
                n.kind = DegreeKind::approachAbove;
                break;
            case 'c':
                n.kind = DegreeKind::colour;
                break;
            case 'p':
                n.kind = DegreeKind::passing;
                break;
            default:
                return std::nullopt;
            }
            n.value = 1;
            bodyEnd = 2;
        }
        // Whatever follows the body must be marks only, so "@B5" is refused here.
        const std::optional<int> marks = readMarks(s.substr(bodyEnd));
        if (!marks)
            return std::nullopt;
        // The octave from a degree above 7 can pass the limit again: "@8" with ten "'" would be 11
        // and is held at 10.
        n.octave = std::clamp(*marks + extraOctave, -kMaxGridOctaves, kMaxGridOctaves);
        return piece;
    }
    if (s[0] == '=' || s[0] == '#') {
        const bool fixed = s[0] == '=';
        const std::size_t bodyEnd = marksStart(s, 1);
        // Only "=" may carry a minus sign: "=-5'" is value -5 with octave 1.
        const std::optional<int> number = readNumber(s.substr(1, bodyEnd - 1), fixed);
        const std::optional<int> marks = readMarks(s.substr(bodyEnd));
        if (!number || !marks)
            return std::nullopt;
        if (!fixed && (*number < 1 || *number > 8))
            return std::nullopt;
        n.kind = fixed ? DegreeKind::fixed : DegreeKind::chordTone;
        n.value = *number;
        n.octave = *marks;
        return piece;
    }
    // A played pitch, or a chord built on it.
    piece.played = true;
    // Without a colon the whole piece is the number. Octave marks do not belong to this form, so
    // "5'" fails in readNumber.
    const std::size_t colon = s.find(':');
    const std::optional<int> number = readNumber(s.substr(0, colon), true);
    if (!number)
        return std::nullopt;
    const std::string_view quality = colon == std::string_view::npos ? std::string_view {} : s.substr(colon + 1);
    const std::vector<int> intervals = library::chordIntervals(quality);
    // The flag is set but not cleared here, so one flag gathers the result over all pieces of a
    // token.
    if (!quality.empty() && intervals.empty())
        unknownQuality = true;
    // The bare number stands alone when stacking is off or the table gives no intervals, so an
    // unknown quality still leaves one note.
    if (allowStack && !intervals.empty())
        for (int i : intervals)
            piece.pitches.push_back(*number + i);
    else
        piece.pitches.push_back(*number);
    return piece;
}

// A timed note waiting for the second pass: `note` always carries start, length and velocity, and
// for a played pitch its role is still to be found from `pitch`.
struct Read {
    DegreeNote note;
    bool played = false;
    int pitch = 0; // above the tonic shift, for a played pitch
};

// The count is the distance from 0, so octave 0 gives an empty string, 2 gives "''" and -1 gives
// ",".
std::string marksOf(int octave)
{
    octave = std::clamp(octave, -kMaxGridOctaves, kMaxGridOctaves);
    return std::string(static_cast<std::size_t>(std::abs(octave)), octave > 0 ? '\'' : ',');
}

std::string pieceOf(const DegreeNote& n)
{
    switch (n.kind) {
    case DegreeKind::degree:
        // One octave up is written as degrees 8 to 14, the inverse of readPiece: value 3 with
        // octave 1 gives "@10". Other octaves use marks.
        if (n.octave == 1)
            return "@" + std::to_string(static_cast<long long>(n.value) + 7);
        return "@" + std::to_string(n.value) + marksOf(n.octave);
    case DegreeKind::bass:
        return "@B" + marksOf(n.octave);
    case DegreeKind::approachBelow:
        return "@>" + marksOf(n.octave);
    case DegreeKind::approachAbove:
        return "@<" + marksOf(n.octave);
    case DegreeKind::hand:
        return "@" + marksOf(n.octave);
    case DegreeKind::colour:
        return "@c" + marksOf(n.octave);
    case DegreeKind::passing:
        return "@p" + marksOf(n.octave);
    case DegreeKind::fixed: // saturated at the numbers a piece can hold, as octave marks are
        // The octave is folded into the number, so value 3 with octave 1 gives "=15". It reads
        // back as value 15 with octave 0, the same pitch in other fields.
        return "="
            + std::to_string(
                std::clamp(static_cast<long long>(n.value) + 12LL * n.octave, kLowestNumber, kHighestNumber));
    case DegreeKind::chordTone:
        return "#" + std::to_string(n.value) + marksOf(n.octave);
    }
    return "@" + std::to_string(n.value);
}

} // namespace

DegreePart parseDegreeGrid(std::string_view text, const ChordTrack& track, Role role, bool allowStack)
{
    DegreePart part;
    std::vector<Read> notes;
    // The notes that sound up to the step just read, which a hold extends: kept as a list so
    // that a hold costs only the notes it extends, however many a stack wrote.
    std::vector<std::size_t> held;
    int steps = 0;
    bool more = false; // tokens past the longest grid
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && isSeparator(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        // Tested only once another token is found, so exactly 512 tokens with trailing spaces do
        // not count as too long.
        if (steps == kMaxTokens) {
            more = true;
            break;
        }
        std::string_view token = text.substr(pos, end - pos);
        pos = end;
        const int k = steps++;
        const double t = k * 0.25;

        // Only a token that is exactly "-" holds; "-3" is a played pitch. With nothing held it
        // still takes up its step.
        if (token == "-") {
            for (const std::size_t i : held)
                notes[i].note.length += 0.25;
            continue;
        }
        // Any token other than a hold ends the held notes, even a bad one: in "@1 x -" the hold
        // lengthens nothing.
        held.clear();
        if (token == ".")
            continue;
        float velocity = 0.8f;
        // One accent mark serves the whole stack. The token has at least one character here, but a
        // lone "!" becomes empty and is refused below.
        if (token.back() == '!' || token.back() == '~') {
            velocity = token.back() == '!' ? 1.0f : 0.5f;
            token.remove_suffix(1);
        }
        std::vector<std::string_view> pieces;
        std::size_t from = 0;
        while (true) {
            // A "+" at the end leaves an empty last piece, which readPiece refuses.
            const std::size_t plus = token.find('+', from);
            pieces.push_back(token.substr(from, plus == std::string_view::npos ? std::string_view::npos : plus - from));
            if (plus == std::string_view::npos)
                break;
            from = plus + 1;
        }
        // The dropped pieces are not read at all, so errors in them do not clear `clean`.
        if (!allowStack)
            pieces.resize(1);
        bool valid = !token.empty();
        bool unknownQuality = false;
        std::vector<Piece> read;
        for (std::string_view piece : pieces) {
            if (!valid)
                break;
            std::optional<Piece> p = readPiece(piece, allowStack, unknownQuality);
            if (!p)
                valid = false;
            else
                read.push_back(std::move(*p));
        }
        // One bad piece drops the whole token before anything is added, so no half of a stack is
        // left. Its step still passes.
        if (!valid) {
            part.clean = false;
            continue;
        }
        if (unknownQuality)
            part.clean = false;
        const auto add = [&](Read r) {
            r.note.start = t;
            r.note.length = 0.25;
            r.note.velocity = velocity;
            r.note.accidental = 0;
            r.note.written = true;
            // Indexes are kept rather than pointers, because `notes` may move in memory as it
            // grows.
            held.push_back(notes.size());
            notes.push_back(r);
        };
        // Written pieces go before played ones whatever their order in the token: "0+@1" adds "@1"
        // first.
        for (const Piece& p : read)
            if (!p.played)
                add({p.note, false, 0});
        for (const Piece& p : read)
            if (p.played)
                for (int pitch : p.pitches)
                    add({DegreeNote {}, true, pitch});
    }
    if (steps == 0)
        return part;

    // A started bar counts as whole: 17 tokens give 2 bars and a length of 8 beats, with `clean`
    // cleared.
    const int bars = (steps + 15) / 16;
    part.length = 4.0 * bars;
    if (steps % 16 != 0 || (bars != 1 && bars != 2 && bars != 4 && bars != 8) || more)
        part.clean = false;

    const Frame frame(track, role, nullptr, nullptr);
    part.notes.reserve(notes.size());
    for (const Read& r : notes) {
        if (!r.played) {
            part.notes.push_back(r.note);
            continue;
        }
        // Grid numbers count from the tonic, while roleOf takes semitones that include the shift.
        // With the tonic on G the shift is -5, so a written 0 is passed as -5.
        const Note played {r.note.start, r.note.length, r.pitch + frame.tonicShift, r.note.velocity};
        part.notes.push_back(roleOf(frame, played, role));
    }
    return part;
}

std::string formatDegreeGrid(const DegreePart& part)
{
    // Rounds up to whole steps: 4.1 beats need 17. The small tolerance keeps rounding noise from
    // adding a step, and a length that is not finite gives one step, because casting it to int
    // would be undefined.
    const double wanted = std::ceil(4.0 * partLength(part) - 1e-9);
    const int steps = std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 1.0, double {kMaxTokens})) : 1;
    std::string out;
    for (int k = 0; k < steps; ++k) {
        if (k > 0)
            out += k % 16 == 0 ? " | " : " ";
        const double at = k / 4.0;
        std::string token;
        float loudest = -1.0f;
        for (const DegreeNote& n : part.notes) {
            // A note off the grid falls to the step it lies in, so a start of 0.1 goes to step 0.
            // The negated test also skips a start that is not a number.
            if (!(n.start >= at - 1e-6 && n.start < at + 0.25 - 1e-6))
                continue;
            if (!token.empty())
                token += '+';
            token += pieceOf(n);
            loudest = std::max(loudest, n.velocity);
        }
        if (!token.empty()) {
            // The limits lie between the reader's three velocities, so 1.0, 0.8 and 0.5 come back
            // unchanged, while other values move to one of them.
            if (loudest >= 0.95f)
                token += '!';
            else if (loudest <= 0.55f)
                token += '~';
            out += token;
            continue;
        }
        // Reached only when no note starts in this step. One note still sounding is enough for a
        // hold, and reading it back lengthens every note of the token it extends.
        bool held = false;
        for (const DegreeNote& n : part.notes)
            if (n.start < at - 1e-6 && n.start + n.length > at + 1e-6)
                held = true;
        out += held ? "-" : ".";
    }
    return out;
}

} // namespace jorv::harmony
